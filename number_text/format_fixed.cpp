#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "number_text/conversions.hpp"
#include "platform/checked_math.hpp"

namespace number_text {

namespace {

constexpr int Significant = 17;         // digits of the decimal form
constexpr int Max_Kept = 18;            // K, the digits kept at d decimals, is capped here
constexpr int Exponent_Form_From = 18;  // E >= 18 exactly when |x| >= 1e17
constexpr int Exponent_Digits = 15;     // the short exponent form's precision

// |x| as 17 significant digits, rounded to nearest, ties to even: Digits[0 ..
// Count) with Count <= 17 (trailing zeros may be dropped), and E, the number of
// digits before the point in ordinary notation. Zero has no digits and E = 0.
struct TDigits {
  std::array<char, Significant + 1> Digits{};
  int Count = 0;
  int E = 0;
};

TDigits Decimal_Form(double magnitude) {
  TDigits form;
  if (magnitude == 0.0) return form;
  // "d.dddddddddddddddde-ddd": 23 bytes at most.
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, Significant - 1).ptr;
  form.Digits[0] = text[0];
  std::copy(text + 2, text + 2 + Significant - 1, form.Digits.begin() + 1);
  form.Count = Significant;
  int exponent = 0;
  const char* e = text + 2 + Significant - 1 + 1;  // past the 'e'
  std::from_chars(*e == '+' ? e + 1 : e, end, exponent);
  form.E = exponent + 1;
  return form;
}

void Drop_Trailing_Zeros(TDigits& form) {
  while (form.Count > 0 && form.Digits[static_cast<std::size_t>(form.Count - 1)] == '0') --form.Count;
}

// Keeps the first kept digits, adding one unit in the last kept place when the
// next digit is 5 or more (half away from zero); digits past Count are zeros.
// A carry out of the first digit leaves the single digit 1 and raises E.
void Round_Half_Up(TDigits& form, int kept) {
  if (kept < 0) {
    form.Count = 0;
    return;
  }
  const bool up = kept < form.Count && form.Digits[static_cast<std::size_t>(kept)] >= '5';
  form.Count = std::min(form.Count, kept);
  if (up) {
    int i = kept - 1;
    for (; i >= 0 && form.Digits[static_cast<std::size_t>(i)] == '9'; --i)
      form.Digits[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++form.Digits[static_cast<std::size_t>(i)];
    } else {
      form.Digits[0] = '1';
      form.Count = 1;
      ++form.E;
    }
  }
  Drop_Trailing_Zeros(form);
}

char Digit_At(const TDigits& form, int i) { return i < form.Count ? form.Digits[static_cast<std::size_t>(i)] : '0'; }

// "-d.dddE<exponent>": the 17 digits rounded half up at the 15th.
std::size_t Exponent_Form(char* out, TDigits form, bool negative, char separator) {
  Round_Half_Up(form, Exponent_Digits);
  char* p = out;
  if (negative) *p++ = '-';
  *p++ = Digit_At(form, 0);
  if (form.Count > 1) {
    *p++ = separator;
    p = std::copy(form.Digits.begin() + 1, form.Digits.begin() + form.Count, p);
  }
  *p++ = 'E';
  p = std::to_chars(p, out + Format_Fixed_Max, form.E - 1).ptr;
  return static_cast<std::size_t>(p - out);
}

// "-iii.fff" with exactly decimals fraction digits.
std::size_t Fixed_Form(char* out, const TDigits& form, bool negative, int decimals, char separator) {
  char* p = out;
  if (negative) *p++ = '-';
  int next = 0;  // the next digit of form to write
  if (form.E <= 0) {
    *p++ = '0';
  } else {
    for (; next < form.E; ++next) *p++ = Digit_At(form, next);
  }
  *p++ = separator;
  for (int i = 0; i < decimals; ++i) {
    // Before the first digit stand -E zeros when E < 0.
    const int position = i + std::min(form.E, 0);
    *p++ = position < 0 ? '0' : Digit_At(form, next++);
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t Format_Fixed(char* buffer, TFixed_Pattern pattern, double value, const TNumber_Format& format) {
  // An ordered comparison with zero: a NaN raises EInvalidOp here. Negative
  // zero is not below zero and so gets no sign.
  const bool negative = platform::Less(value, 0.0);
  const char separator = format.Decimal_Separator;
  if (std::isinf(value)) {
    buffer[0] = negative ? '-' : '+';
    std::copy_n("Inf", 3, buffer + 1);
    return 4;
  }
  const TDigits exact = Decimal_Form(std::fabs(value));
  const int decimals = static_cast<int>(pattern);
  TDigits rounded = exact;
  Round_Half_Up(rounded, std::min(exact.E + decimals, Max_Kept));
  if (rounded.E >= Exponent_Form_From) return Exponent_Form(buffer, exact, negative, separator);
  return Fixed_Form(buffer, rounded, negative, decimals, separator);
}

std::string Format_Fixed(TFixed_Pattern pattern, double value) {
  char buffer[Format_Fixed_Max];
  return {buffer, Format_Fixed(buffer, pattern, value, Number_Format())};
}

std::string Fixed_Text(double value, int decimals, char decimal_separator) {
  // At most 309 integer digits (the largest double) or "0.", and 400 decimals.
  std::array<char, 720> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals).ptr;
  std::string result(text.data(), end);
  std::replace(result.begin(), result.end(), '.', decimal_separator);
  return result;
}

}  // namespace number_text
