#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "number_text/conversions.hpp"
#include "number_text/exact_decimal.hpp"
#include "platform/errors.hpp"

namespace number_text {

namespace {

constexpr std::size_t Max_Length = 255;
constexpr int Max_Digits = 19;        // M < 10^19 fits in 64 bits
constexpr int Exponent_Cap = 100000;  // the exponent stops growing here
constexpr int Zero_Below = -1000;     // D <= this gives zero at once
constexpr int Infinity_From = 1000;   // D >= this gives infinity at once

// Steps 1 to 5: the separator checks, the first decimal separator made '.',
// the blanks trimmed, into out. Empty when the text is invalid before its
// grammar is read.
std::optional<std::string_view> Normalise(std::string_view s, const TNumber_Format& format,
                                          std::array<char, Max_Length>& out) {
  const char decimal = format.Decimal_Separator;
  const char thousands = format.Thousands_Separator;
  if (thousands != decimal && s.find(thousands) != std::string_view::npos) return std::nullopt;
  if (decimal != '.' && s.find('.') != std::string_view::npos) return std::nullopt;
  const std::size_t point = s.find(decimal);
  // The separator itself may be a blank (a space), so trim what the text reads
  // after the replacement.
  auto blank = [&](std::size_t i) { return i != point && static_cast<unsigned char>(s[i]) <= 0x20; };
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && blank(first)) ++first;
  while (last > first && blank(last - 1)) --last;
  const std::size_t length = last - first;
  if (length > Max_Length) return std::nullopt;
  std::memcpy(out.data(), s.data() + first, length);
  if (point >= first && point < last) out[point - first] = '.';
  return std::string_view(out.data(), length);
}

bool Equals_Ignoring_Case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((text[i] | 0x20) != lower_word[i]) return false;
  return true;
}

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// A text that the grammar accepts, in pieces that view the trimmed text.
struct TNumber_Parts {
  TNumber_Kind Kind = TNumber_Kind::Finite;
  bool Negative = false;
  std::string_view Integer_Digits;
  std::string_view Fraction_Digits;
  int Exponent = 0;  // stops growing at Exponent_Cap
};

// The decimal number M * 10^D, with M rounded to 19 significant digits.
struct TDecimal {
  std::uint64_t M = 0;
  int D = 0;
};

// Reads digits [pos, end) of a run into the decimal; in_fraction says whether
// each position after the point lowers D.
class TDigit_Reader {
public:
  void Add(char c, bool in_fraction) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (Taken == 0 && digit == 0) {  // not significant, but a fraction position counts
      if (in_fraction) --Value.D;
      return;
    }
    if (Taken < Max_Digits) {
      Value.M = Value.M * 10 + digit;
      ++Taken;
      if (in_fraction) --Value.D;
    } else {
      if (!in_fraction) ++Value.D;
      if (Taken++ == Max_Digits)
        Round_Digit = digit;
      else
        Sticky |= digit != 0;
    }
  }

  // The 20th digit and later ones round M half to even.
  TDecimal Finish() {
    if (Round_Digit > 5 || (Round_Digit == 5 && (Sticky || (Value.M & 1) != 0))) ++Value.M;
    return Value;
  }

private:
  TDecimal Value;
  int Taken = 0;
  unsigned Round_Digit = 0;
  bool Sticky = false;
};

// Exactly representable powers of ten: the fast path's scale.
constexpr std::array<double, 23> Exact_Powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// M * 10^D rounded once to the nearest double, ties to even; M > 0.
double To_Double(TDecimal value) {
  // Both M and 10^|D| are exact doubles here, so one IEEE operation rounds the
  // exact quotient or product correctly (Clinger's fast path).
  constexpr std::uint64_t Exact_Integer_Limit = std::uint64_t{1} << 53;
  if (value.M <= Exact_Integer_Limit && value.D >= -22 && value.D <= 22) {
    const auto m = static_cast<double>(value.M);
    return value.D < 0 ? m / Exact_Powers[static_cast<std::size_t>(-value.D)]
                       : m * Exact_Powers[static_cast<std::size_t>(value.D)];
  }
  // "<M, at most 20 digits>e<-999..999>": 25 bytes at most.
  constexpr std::size_t M_Digits = 20;
  char text[32];
  char* end = std::to_chars(text, text + M_Digits, value.M).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, value.D).ptr;
  double result = 0;
  if (std::from_chars(text, end, result).ec == std::errc::result_out_of_range)
    // Only a result that rounds to zero or to infinity is out of range, and M
    // has at most 20 digits, so the sign of D tells which.
    result = value.D > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return result;
}

// Step 6 on the trimmed text: its parts, or empty when invalid.
std::optional<TNumber_Parts> Scan(std::string_view t) {
  TNumber_Parts parts;
  std::size_t pos = 0;
  if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) parts.Negative = t[pos++] == '-';
  const std::string_view rest = t.substr(pos);
  if (rest.empty()) return std::nullopt;
  if (Equals_Ignoring_Case(rest, "inf")) {
    parts.Kind = TNumber_Kind::Infinite;
    return parts;
  }
  if (Equals_Ignoring_Case(rest, "nan")) {
    parts.Kind = TNumber_Kind::Not_A_Number;
    return parts;
  }
  const std::size_t integer_start = pos;
  while (pos < t.size() && Is_Digit(t[pos])) ++pos;
  parts.Integer_Digits = t.substr(integer_start, pos - integer_start);
  if (pos < t.size() && t[pos] == '.') {
    const std::size_t fraction_start = ++pos;
    while (pos < t.size() && Is_Digit(t[pos])) ++pos;
    parts.Fraction_Digits = t.substr(fraction_start, pos - fraction_start);
  }
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    const bool has_sign = pos < t.size() && (t[pos] == '+' || t[pos] == '-');
    if (has_sign) exponent_negative = t[pos++] == '-';
    const std::size_t first_digit = pos;
    for (; pos < t.size() && Is_Digit(t[pos]); ++pos)
      if (parts.Exponent < Exponent_Cap) parts.Exponent = parts.Exponent * 10 + (t[pos] - '0');
    if (!has_sign && pos == first_digit) return std::nullopt;  // a marker needs something after it
    if (exponent_negative) parts.Exponent = -parts.Exponent;
  }
  if (pos != t.size()) return std::nullopt;
  return parts;
}

// Step 7: the double nearest to the parts.
double Value_Of(const TNumber_Parts& parts) {
  const double sign = parts.Negative ? -1.0 : 1.0;
  if (parts.Kind == TNumber_Kind::Infinite) return sign * std::numeric_limits<double>::infinity();
  if (parts.Kind == TNumber_Kind::Not_A_Number) return std::numeric_limits<double>::quiet_NaN();
  TDigit_Reader digits;
  for (const char c : parts.Integer_Digits) digits.Add(c, false);
  for (const char c : parts.Fraction_Digits) digits.Add(c, true);
  TDecimal value = digits.Finish();
  value.D += parts.Exponent;
  if (value.M == 0 || value.D <= Zero_Below) return sign * 0.0;
  if (value.D >= Infinity_From) return sign * std::numeric_limits<double>::infinity();
  return sign * To_Double(value);
}

// Steps 1 to 6; the parts view buffer.
TNumber_Parts Parts_Of(std::string_view text, const TNumber_Format& format, std::array<char, Max_Length>& buffer) {
  if (const auto trimmed = Normalise(text, format, buffer)) {
    if (const auto parts = Scan(*trimmed)) return *parts;
  }
  throw platform::EConvertError(platform::EConvertError::TKind::Float, text);
}

}  // namespace

double Text_To_Float(std::string_view text, const TNumber_Format& format) {
  std::array<char, Max_Length> buffer;
  return Value_Of(Parts_Of(text, format, buffer));
}

double Text_To_Float(std::string_view text) { return Text_To_Float(text, Number_Format()); }

TExact_Decimal Text_To_Exact_Decimal(std::string_view text, const TNumber_Format& format) {
  std::array<char, Max_Length> buffer;
  const TNumber_Parts parts = Parts_Of(text, format, buffer);
  TExact_Decimal value;
  value.Kind = parts.Kind;
  value.Negative = parts.Negative;
  value.Digits.append(parts.Integer_Digits).append(parts.Fraction_Digits);
  value.Digits.erase(0, value.Digits.find_first_not_of('0'));
  value.Exponent = parts.Exponent - static_cast<int>(parts.Fraction_Digits.size());
  return value;
}

}  // namespace number_text
