// Format_Fixed with all three patterns on a double made of the first 8 input
// bytes; the 9th byte, if any, picks the separator pair. Checked:
//  - NaN raises EInvalidOp; infinities give "+Inf" / "-Inf";
//  - below 1e17 the text is [-]digits, the separator, exactly d decimals, with
//    a minus sign exactly for negative non-zero x; from 1e17 on it is the short
//    exponent form [-]d[.ddd]E<exponent>;
//  - the exact decimal value of the text lies within half a unit of its last
//    place plus half a unit of x's 17th significant digit (the two roundings),
//    computed in exact rationals;
//  - the text reads back by Text_To_Float exactly as the slow reader reads it;
//  - the text is, byte for byte, that of a slow reference: MPFR's correctly
//    rounded 17 digits, then the digit rounding done on a string.

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/reference_reader.hpp"
#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

using number_text::TFixed_Pattern;
using number_text::TNumber_Format;

constexpr std::array<TFixed_Pattern, 3> Patterns = {TFixed_Pattern::Decimals_6, TFixed_Pattern::Decimals_4,
                                                    TFixed_Pattern::Decimals_2};

std::string Describe(double x, int decimals) {
  char detail[96];
  std::snprintf(detail, sizeof detail, "x = %.17g (%a), %d decimals", x, x, decimals);
  return detail;
}

// An exact rational, freed on every path out.
class TRational {
public:
  TRational() { mpq_init(Value); }
  ~TRational() { mpq_clear(Value); }
  TRational(const TRational&) = delete;
  TRational& operator=(const TRational&) = delete;
  mpq_ptr Get() { return Value; }

private:
  mpq_t Value;
};

void Set_Power_Of_Ten(mpq_ptr out, long k) {
  mpz_t power;
  mpz_init(power);
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::labs(k)));
  mpq_set_z(out, power);
  if (k < 0) mpq_inv(out, out);
  mpz_clear(power);
}

// k with 10^k <= magnitude < 10^(k+1); magnitude finite and non-zero.
long Decimal_Exponent(double magnitude) {
  TRational x, power;
  mpq_set_d(x.Get(), magnitude);
  auto k = static_cast<long>(std::floor(std::log10(magnitude)));
  for (;;) {
    Set_Power_Of_Ten(power.Get(), k);
    if (mpq_cmp(power.Get(), x.Get()) > 0) {
      --k;
      continue;
    }
    Set_Power_Of_Ten(power.Get(), k + 1);
    if (mpq_cmp(power.Get(), x.Get()) <= 0) {
      ++k;
      continue;
    }
    return k;
  }
}

// digits * 10^scale into out.
void Set_Decimal(mpq_ptr out, const std::string& digits, long scale, bool negative) {
  TRational power;
  Set_Power_Of_Ten(power.Get(), scale);
  mpz_t m;
  mpz_init_set_str(m, digits.c_str(), 10);
  if (negative) mpz_neg(m, m);
  mpq_set_z(out, m);
  mpq_mul(out, out, power.Get());
  mpz_clear(m);
}

// |text - x| <= 0.5 * 10^last_place + 0.5 * 10^(k - 16), k the decimal
// exponent of x: the rounding to 17 digits plus the rounding at the text's
// last place.
bool Within_Bound(mpq_ptr text_value, double x, long last_place) {
  TRational difference, bound, part;
  mpq_set_d(difference.Get(), x);
  mpq_sub(difference.Get(), text_value, difference.Get());
  mpq_abs(difference.Get(), difference.Get());
  Set_Power_Of_Ten(bound.Get(), last_place);
  if (x != 0.0) {
    Set_Power_Of_Ten(part.Get(), Decimal_Exponent(std::fabs(x)) - 16);
    mpq_add(bound.Get(), bound.Get(), part.Get());
  }
  mpq_set_ui(part.Get(), 1, 2);
  mpq_mul(bound.Get(), bound.Get(), part.Get());
  return mpq_cmp(difference.Get(), bound.Get()) <= 0;
}

// |x| as 17 significant digits, rounded to nearest with ties to even, and E,
// the number of digits before the point; "" and 0 for zero.
std::pair<std::string, long> Seventeen_Digits(double magnitude) {
  if (magnitude == 0.0) return {"", 0};
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, magnitude, MPFR_RNDN);
  char digits[32];
  mpfr_exp_t e = 0;
  mpfr_get_str(digits, &e, 10, 17, value, MPFR_RNDN);
  mpfr_clear(value);
  return {digits, static_cast<long>(e)};
}

// Keeps the first kept digits of digits (zeros beyond its end), adding one in
// the last kept place when the next digit is 5 or more; a carry out of the
// first digit gives "1" and raises e. Trailing zeros go.
std::string Round_Half_Up(const std::string& digits, long kept, long& e) {
  if (kept < 0) return "";
  auto digit = [&](long i) { return i < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0'; };
  std::string result;
  for (long i = 0; i < kept; ++i) result += digit(i);
  if (digit(kept) >= '5') {
    long i = kept - 1;
    for (; i >= 0 && result[static_cast<std::size_t>(i)] == '9'; --i) result[static_cast<std::size_t>(i)] = '0';
    if (i < 0) {
      result = "1";
      ++e;
    } else {
      ++result[static_cast<std::size_t>(i)];
    }
  }
  while (!result.empty() && result.back() == '0') result.pop_back();
  return result;
}

std::string Reference_Format_Fixed(double x, int decimals, char separator) {
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  const std::string sign = x < 0.0 ? "-" : "";
  const auto [digits, e17] = Seventeen_Digits(std::fabs(x));
  long e = e17;
  const std::string kept = Round_Half_Up(digits, std::min(e + decimals, 18L), e);
  if (e >= 18) {
    long exponent = e17 - 1;
    std::string mantissa = Round_Half_Up(digits, 15, exponent);
    std::string text = sign + mantissa[0];
    if (mantissa.size() > 1) text += separator + mantissa.substr(1);
    return text + "E" + std::to_string(exponent);
  }
  std::string text = sign;
  std::string rest = kept;
  if (e <= 0) {
    text += '0';
    rest = std::string(static_cast<std::size_t>(-e), '0') + kept;
  } else {
    std::string integer = kept.substr(0, std::min<std::size_t>(kept.size(), static_cast<std::size_t>(e)));
    integer.resize(static_cast<std::size_t>(e), '0');
    text += integer;
    rest = kept.size() > integer.size() ? kept.substr(integer.size()) : "";
  }
  rest.resize(static_cast<std::size_t>(decimals), '0');
  return text + separator + rest;
}

bool All_Digits(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// "[-]iii<sep>fff" with exactly decimals fraction digits and no superfluous
// leading zero; the sign exactly for a negative non-zero x.
void Check_Fixed(std::string_view text, double x, int decimals, char separator, const std::string& about) {
  std::string_view t = text;
  const bool minus = t.starts_with('-');
  if (minus) t.remove_prefix(1);
  if (minus != (x < 0.0)) fuzz::Fail("Format_Fixed sign", text, about);
  const std::size_t point = t.find(separator);
  if (point == std::string_view::npos) fuzz::Fail("Format_Fixed without separator", text, about);
  const std::string_view integer = t.substr(0, point);
  const std::string_view fraction = t.substr(point + 1);
  if (!All_Digits(integer) || integer.size() > 17 || (integer.size() > 1 && integer[0] == '0'))
    fuzz::Fail("Format_Fixed integer part", text, about);
  if (fraction.size() != static_cast<std::size_t>(decimals) || !All_Digits(fraction))
    fuzz::Fail("Format_Fixed fraction part", text, about);
  TRational value;
  Set_Decimal(value.Get(), std::string(integer) + std::string(fraction), -decimals, minus);
  if (!Within_Bound(value.Get(), x, -decimals)) fuzz::Fail("Format_Fixed value", text, about);
}

// "[-]d[<sep>ddd]E<exponent>": 15 significant digits at most, no trailing
// zero in the fraction, an exponent of at least 17 without '+' or leading zero.
void Check_Exponent_Form(std::string_view text, double x, char separator, const std::string& about) {
  std::string_view t = text;
  const bool minus = t.starts_with('-');
  if (minus) t.remove_prefix(1);
  if (minus != (x < 0.0)) fuzz::Fail("Format_Fixed exponent form sign", text, about);
  const std::size_t marker = t.find('E');
  if (marker == std::string_view::npos || marker == 0) fuzz::Fail("Format_Fixed exponent form", text, about);
  const std::string_view exponent = t.substr(marker + 1);
  std::string digits(1, t[0]);
  if (t[0] < '1' || t[0] > '9') fuzz::Fail("Format_Fixed exponent form first digit", text, about);
  if (marker > 1) {
    const std::string_view fraction = t.substr(2, marker - 2);
    if (t[1] != separator || !All_Digits(fraction) || fraction.size() > 14 || fraction.back() == '0')
      fuzz::Fail("Format_Fixed exponent form digits", text, about);
    digits += fraction;
  }
  if (!All_Digits(exponent) || exponent[0] == '0' || exponent.size() > 3)
    fuzz::Fail("Format_Fixed exponent", text, about);
  const long e = std::stol(std::string(exponent));
  if (e < 17) fuzz::Fail("Format_Fixed exponent form below 1e17", text, about);
  TRational value;
  Set_Decimal(value.Get(), digits, e - static_cast<long>(digits.size() - 1), minus);
  if (!Within_Bound(value.Get(), x, Decimal_Exponent(std::fabs(x)) - 14))
    fuzz::Fail("Format_Fixed exponent form value", text, about);
}

void Check_Read_Back(std::string_view text, const TNumber_Format& format, const std::string& about) {
  const std::optional<double> want = fuzz::Reference_Text_To_Float(text, format);
  if (!want) fuzz::Fail("Format_Fixed wrote a text that is no number", text, about);
  try {
    const double got = number_text::Text_To_Float(text, format);
    if (!fuzz::Same_Double(got, *want)) fuzz::Fail("Format_Fixed text reads back wrong", text, about);
  } catch (const platform::EConvertError&) {
    fuzz::Fail("Format_Fixed text does not read back", text, about);
  }
}

void Check_Pattern(double x, TFixed_Pattern pattern, const TNumber_Format& format) {
  const int decimals = static_cast<int>(pattern);
  const std::string about = Describe(x, decimals);
  // On the heap at exactly the promised size, so that AddressSanitizer sees
  // any byte written beyond it.
  const auto buffer = std::make_unique<char[]>(number_text::Format_Fixed_Max);
  std::size_t length = 0;
  try {
    length = number_text::Format_Fixed(buffer.get(), pattern, x, format);
  } catch (const platform::EInvalidOp& error) {
    if (!std::isnan(x)) fuzz::Fail("Format_Fixed raises for a number", {}, about);
    if (error.Message() != "Invalid floating point operation") fuzz::Fail("EInvalidOp message", error.Message());
    return;
  }
  if (std::isnan(x)) fuzz::Fail("Format_Fixed formats a NaN", {}, about);
  if (length > number_text::Format_Fixed_Max) fuzz::Fail("Format_Fixed length", {}, about);
  const std::string_view text(buffer.get(), length);
  const std::string want = Reference_Format_Fixed(x, decimals, format.Decimal_Separator);
  if (text != want) fuzz::Fail("Format_Fixed text", text, about + ", want " + want);
  if (std::isinf(x)) return;
  if (std::fabs(x) < 1e17)
    Check_Fixed(text, x, decimals, format.Decimal_Separator, about);
  else
    Check_Exponent_Form(text, x, format.Decimal_Separator, about);
  Check_Read_Back(text, format, about);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  const double x = std::bit_cast<double>(bits);
  // Only the pairs whose texts read back: a separator that is a sign or a
  // blank at the end changes how the text reads.
  const TNumber_Format format = fuzz::Pick_Format(size > 8 ? static_cast<std::uint8_t>(data[8] % 5) : 0);
  for (const TFixed_Pattern pattern : Patterns) Check_Pattern(x, pattern, format);
  return 0;
}
