/*
 * Turns number texts into values the slow, exact way, so that fuzz targets have an answer to hold
 * the fast conversions against. A float text is first brought to '.' as its decimal point, trimmed
 * and stripped of its sign; then it is split into digit runs, cut to 19 significant digits and
 * rounded to binary64 with big-number arithmetic. Integer texts take a separate path through a
 * base prefix and a 128-bit accumulator. Malformed text comes back as an empty optional, whereas a
 * broken property ends the process.
 */
#include "fuzz/reference_reader.hpp"

#include <gmp.h>
#include <mpfr.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "platform/text.hpp"

namespace fuzz {

namespace {

using number_text::TNumber_Format;

// The order matters: a caller that keeps its selector below 5 gets only pairs whose decimal
// separator is '.' or ','. Equal separators in a pair switch off the thousands check in the float
// reader.
constexpr std::array<TNumber_Format, 8> Formats = {{
    {'.', ','},
    {',', '.'},
    {',', ' '},
    {'.', '.'},
    {',', ','},
    {'.', ' '},
    {' ', ' '},
    {'\'', '-'},
}};

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// Returns pos itself when no digit stands there, so an empty run is no error here; pos may equal
// t.size().
std::size_t Digit_Run(std::string_view t, std::size_t pos) {
  while (pos < t.size() && Is_Digit(t[pos])) ++pos;
  return pos;
}

// The parts of a decimal number as written: digits before and after the
// point, and the exponent as read with its cap.
struct TWritten {
  // Both views point into the reader's own copy of the text and must not outlive it.
  std::string_view Integer_Digits;
  std::string_view Fraction_Digits;
  long Exponent = 0;
};

// The exponent digits are read while the value is below 100000; later ones
// must be digits but change nothing.
long Capped_Exponent(std::string_view digits) {
  // The value stays at or below 999999 however many digits follow: "1234567" gives 123456. That is
  // still far beyond what 255 characters of digits could bring back into range.
  long value = 0;
  for (const char c : digits)
    if (value < 100000) value = value * 10 + (c - '0');
  return value;
}

// Either digit run may be empty, so "." reads as zero. "1e" is refused, but "1e+" passes with
// exponent 0. Anything left over after the exponent refuses the whole text.
std::optional<TWritten> Read_Number(std::string_view t) {
  TWritten written;
  std::size_t pos = Digit_Run(t, 0);
  written.Integer_Digits = t.substr(0, pos);
  if (pos < t.size() && t[pos] == '.') {
    const std::size_t end = Digit_Run(t, pos + 1);
    written.Fraction_Digits = t.substr(pos + 1, end - pos - 1);
    pos = end;
  }
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    if (pos == t.size()) return std::nullopt;
    bool negative = false;
    if (t[pos] == '+' || t[pos] == '-') negative = t[pos++] == '-';
    const std::size_t end = Digit_Run(t, pos);
    written.Exponent = Capped_Exponent(t.substr(pos, end - pos));
    if (negative) written.Exponent = -written.Exponent;
    pos = end;
  }
  if (pos != t.size()) return std::nullopt;
  return written;
}

// M * 10^D to binary64, rounded once: MPFR's exponent range set to that of
// binary64 and mpfr_subnormalize for the subnormals, which takes the first
// rounding's direction into account so that nothing is rounded twice.
double Round_To_Double(const mpz_t m, long d) {
  // MPFR's mantissas lie in [0.5, 1), so the smallest subnormal, 2^-1074, has exponent -1073, and
  // the largest finite double has exponent 1024.
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t r;
  mpfr_init2(r, 53);
  mpz_t power;
  mpz_init(power);
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::labs(d)));
  int ternary = 0;
  if (d >= 0) {
    mpz_mul(power, power, m);
    ternary = mpfr_set_z(r, power, MPFR_RNDN);
  } else {
    mpq_t q;
    mpq_init(q);
    mpq_set_num(q, m);
    mpq_set_den(q, power);
    mpq_canonicalize(q);
    ternary = mpfr_set_q(r, q, MPFR_RNDN);
    mpq_clear(q);
  }
  mpfr_subnormalize(r, ternary, MPFR_RNDN);
  const double value = mpfr_get_d(r, MPFR_RNDN);
  mpz_clear(power);
  mpfr_clear(r);
  // The exponent range is library state that outlasts this call; it is opened to the widest, not
  // put back to what it was.
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  return value;
}

// The magnitude of a decimal number: significant digits S (leading zeros
// gone), M its first 19 rounded half to even by the rest, D the power of ten.
double Magnitude(const TWritten& written) {
  std::string all(written.Integer_Digits);
  all += written.Fraction_Digits;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return 0.0;
  const std::string significant = all.substr(first);
  const std::size_t taken = std::min<std::size_t>(significant.size(), 19);
  // For "123.45e3", M is 12345 and D is 3 - 2 + 0 = 1, giving 123450. Digits beyond the 19th raise
  // D by one each.
  const long d = written.Exponent - static_cast<long>(written.Fraction_Digits.size()) +
                 static_cast<long>(significant.size() - taken);
  mpz_t m;
  mpz_init_set_str(m, significant.substr(0, taken).c_str(), 10);
  if (significant.size() > 19) {
    const char r = significant[19];
    const bool later_non_zero = significant.find_first_not_of('0', 20) != std::string::npos;
    // A carry up to 10^19 needs no change of D, since M is an integer and not a fixed-width digit
    // string.
    if (r > '5' || (r == '5' && (later_non_zero || mpz_odd_p(m)))) mpz_add_ui(m, m, 1);
  }
  double value = 0.0;
  // M lies between 1 and 10^19, so these cut-offs are exact: from 10^1000 on everything overflows,
  // and at most 10^-981 rounds to zero. They also keep huge powers of ten from being computed.
  if (d >= 1000)
    value = std::numeric_limits<double>::infinity();
  else if (d > -1000)
    value = Round_To_Double(m, d);
  mpz_clear(m);
  return value;
}

// The value of a digit of bases up to 16, 99 for any other byte.
unsigned Digit_Value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  // Exceeds each base, so the caller's single test against the base also rejects non-digits.
  return 99;
}

// The base a prefix selects, and the prefix's length.
std::pair<unsigned, std::size_t> Prefix(std::string_view t) {
  if (t.starts_with("0x") || t.starts_with("0X")) return {16, 2};
  if (t.starts_with('$') || t.starts_with('x') || t.starts_with('X')) return {16, 1};
  if (t.starts_with('&')) return {8, 1};
  if (t.starts_with('%')) return {2, 1};
  return {10, 0};
}

}  // namespace

TNumber_Format Pick_Format(std::uint8_t selector) noexcept { return Formats[selector % Formats.size()]; }

std::optional<double> Reference_Text_To_Float(std::string_view text, const TNumber_Format& format) {
  const char decimal = format.Decimal_Separator;
  const char thousands = format.Thousands_Separator;
  if (decimal != thousands && text.find(thousands) != std::string_view::npos) return std::nullopt;
  // A '.' already in the text would otherwise pass for the decimal point after the replacement
  // below.
  if (decimal != '.' && text.find('.') != std::string_view::npos) return std::nullopt;
  std::string s(text);
  // Only the first separator is replaced, so "1,2,3" becomes "1.2,3" and fails later. This comes
  // before trimming: with a blank as decimal separator, " 5" becomes ".5" and reads as 0.5.
  if (const std::size_t point = s.find(decimal); point != std::string::npos) s[point] = '.';
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && blank(s[first])) ++first;
  while (last > first && blank(s[last - 1])) --last;
  std::string_view t = std::string_view(s).substr(first, last - first);
  if (t.size() > 255) return std::nullopt;

  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  const std::string word = platform::Lower_Case(t);
  // The sign is dropped here, so "-nan" gives the same NaN as "nan".
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  double magnitude = 0.0;
  if (word == "inf") {
    magnitude = std::numeric_limits<double>::infinity();
  } else {
    const auto written = Read_Number(t);
    if (!written) return std::nullopt;
    magnitude = Magnitude(*written);
  }
  return negative ? -magnitude : magnitude;
}

std::optional<std::int32_t> Reference_Text_To_Integer(std::string_view s) {
  // Leading blanks count towards this limit, unlike in the float reader, which measures after
  // trimming.
  if (s.size() > 255) return std::nullopt;
  std::string_view t = s;
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // The prefix follows the sign: "-$10" is base 16 and gives -16.
  const auto [base, prefix_length] = Prefix(t);
  t.remove_prefix(prefix_length);
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  // 128 bits hold every magnitude up to the limit times the base plus a digit.
  unsigned __int128 magnitude = 0;
  // Prefixed numbers may fill 64 bits; decimal ones must fit a signed 64-bit integer, whose
  // negative side reaches one further.
  const unsigned __int128 limit = base != 10 ? ~std::uint64_t{0} : (std::uint64_t{1} << 63) - (negative ? 0 : 1);
  for (const char c : t) {
    const unsigned digit = Digit_Value(c);
    if (digit >= base) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  // Keeps the low 32 bits of the two's complement value, so 4294967295 gives -1 and 4294967296
  // gives 0.
  const auto low = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
  return static_cast<std::int32_t>(low);
}

// Comparing bits tells -0.0 from +0.0; NaNs match whatever their sign or payload.
bool Same_Double(double a, double b) noexcept {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Callers rely on this not returning: some dereference an optional right after the check that
// calls it.
void Fail(std::string_view property, std::string_view text, std::string_view detail) {
  std::fprintf(stderr, "property broken: %.*s\n  text (%zu bytes): \"", static_cast<int>(property.size()),
               property.data(), text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a printed \x41 cannot be mistaken for those four characters
    // in the text.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\')
      std::fputc(byte, stderr);
    else
      std::fprintf(stderr, "\\x%02X", byte);
  }
  std::fprintf(stderr, "\"\n  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace fuzz
