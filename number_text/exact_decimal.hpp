#pragma once
// The exact decimal value that a field text denotes, for the computations that
// must not round it to a double first: "1.500e9" is 15 * 10^8 exactly.

#include <string>
#include <string_view>

#include "number_text/number_format.hpp"

namespace number_text {

enum class TNumber_Kind { Finite, Infinite, Not_A_Number };

// A finite value is (-1 if Negative) * Digits * 10^Exponent; Digits has no
// leading zero and is empty for zero.
struct TExact_Decimal {
  TNumber_Kind Kind = TNumber_Kind::Finite;
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

// Reads text with exactly the rules of Text_To_Float (the same texts are valid
// and the same raise EConvertError), keeping every digit:
//   "1.500e9" -> 1500 * 10^6     "200.0e6" -> 2000 * 10^5     "-.5" -> -5 * 10^-1
//   "0.000" -> 0                 "Inf" -> Infinite            "nan" -> Not_A_Number
// An exponent beyond 100,000 in magnitude is cut there, as Text_To_Float does.
TExact_Decimal Text_To_Exact_Decimal(std::string_view text, const TNumber_Format& format);

// Finite and above zero: "1e-400" is, though its double is 0.
inline bool Is_Positive(const TExact_Decimal& decimal) {
  return decimal.Kind == TNumber_Kind::Finite && !decimal.Negative && !decimal.Digits.empty();
}

}  // namespace number_text
