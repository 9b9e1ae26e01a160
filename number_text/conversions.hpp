#pragma once
// The four field conversions: how the window's texts become numbers and how
// results become texts. Field texts are UTF-8 byte strings; a byte outside ASCII
// never forms part of a number. No C or C++ locale-dependent function is used:
// the separators are arguments (or the process-wide settings read at the call).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "number_text/number_format.hpp"

namespace number_text {

// Text_To_Float: a field text to a double, or EConvertError
// "\"<text>\" is an invalid float" with the text exactly as given.
//
//   thousands separator anywhere (when it differs from the decimal one) -> invalid
//   '.' anywhere while the decimal separator is another byte          -> invalid
//   the first decimal separator becomes '.'; bytes 0x00..0x20 are trimmed from
//   both ends; more than 255 bytes left                                -> invalid
//   grammar: [+|-] ( "inf" | "nan" (any case) | digits [. digits] [(e|E) [+|-] digits] )
//     "1.5"  -> 1.5        "."  -> 0         "-."  -> -0       "e5" -> 0
//     "1e+"  -> 1          "1e" -> invalid   "1.5.2" -> invalid "0x10" -> invalid
//     "1e400" -> +inf      "1e-400" -> 0     "-inf" -> -inf    "nan", "-nan" -> NaN
//     "Infinity" -> invalid                  "" / "+" -> invalid
//   value: the first 19 significant digits form M, later digits round M half to
//   even, M * 10^D is rounded once to the nearest double (ties to even). Never
//   raises a floating-point error: overflow gives inf, underflow 0 or a subnormal.
double Text_To_Float(std::string_view text, const TNumber_Format& format);
double Text_To_Float(std::string_view text);  // with Number_Format()

// Text_To_Integer: a field text to a 32-bit signed integer, or EConvertError
// "\"<text>\" is an invalid integer". Does not depend on the separators.
//
//   leading blanks and tabs skipped; [+|-]; prefix "$" "x" "X" "0x" "0X" (16),
//   "&" (8), "%" (2); at least one digit of the base, nothing after it
//     " 42" -> 42   "42 " -> invalid   "$1F", "x1F", "0x1f" -> 31   "&17" -> 15
//     "%101" -> 5   "&8", "1F", "3.5", "", "-", "$" -> invalid
//   magnitude limits 2^63-1 (decimal), 2^63 (decimal with '-'), 2^64-1 (others);
//   within them the value wraps to its low 32 bits:
//     "2147483648" -> -2147483648   "4294967295" -> -1   "-9223372036854775808" -> 0
//     "9223372036854775808" -> invalid
std::int32_t Text_To_Integer(std::string_view text);

// The three patterns of Format_Fixed; the value is the number of decimals.
enum class TFixed_Pattern : int {
  Decimals_6 = 6,  // "#0.000000"
  Decimals_4 = 4,  // "#0.0000"
  Decimals_3 = 3,  // "#0.000"
  Decimals_2 = 2,  // "#0.00"
};

// The longest text Format_Fixed writes: a sign, 17 integer digits, the
// separator and 6 decimals (26); the exponent form is at most 22
// ("-1.23456789012346E-308").
inline constexpr std::size_t Format_Fixed_Max = 32;

// Format_Fixed: a double to text with a fixed number of decimals, rounded half
// away from zero on the value's 17-significant-digit form. NaN raises EInvalidOp.
//   7.5 -> "7.500000"  2.675 -> "2.67" (#0.00)  -0.001 -> "-0.00"  -0 -> "0.00"
//   |x| >= 1e17 -> short exponent form: 1e17 -> "1E17", -2.5e18 -> "-2.5E18",
//   1.2345678901234568e17 -> "1.23456789012346E17"; +inf -> "+Inf", -inf -> "-Inf"
// Writes into buffer (at least Format_Fixed_Max bytes), returns the length.
std::size_t Format_Fixed(char* buffer, TFixed_Pattern pattern, double value, const TNumber_Format& format);
std::string Format_Fixed(TFixed_Pattern pattern, double value);  // with Number_Format()

// value in fixed notation with decimals decimals (0 .. 400), correctly rounded
// (std::to_chars, which never reads the C locale that a window toolkit may
// set), the point written as decimal_separator: 54.06, 1, ',' -> "54,1".
// For the program's own figures, not the fields' "#0.00" patterns.
std::string Fixed_Text(double value, int decimals, char decimal_separator);

// Integer_To_Text: plain decimal digits, a '-' before a negative value's
// magnitude; no plus sign, padding or separators. "0" for zero.
inline constexpr std::size_t Integer_To_Text_Max = 20;  // "-9223372036854775808"
std::size_t Integer_To_Text(char* buffer, std::int64_t value);
std::size_t Integer_To_Text(char* buffer, std::uint64_t value);
std::string Integer_To_Text(std::int64_t value);
std::string Integer_To_Text(std::uint64_t value);

}  // namespace number_text
