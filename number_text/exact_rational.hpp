#pragma once
// Rates as exact rationals (GMP), for the computations that must not round a
// text's value to a double first: a tone's whole periods in a memory, and the
// divisor of its table, rounded once from the exact quotient.

#include <cstdint>
#include <string>
#include <string_view>

#include <gmpxx.h>

#include "number_text/exact_decimal.hpp"

namespace number_text {

// The exact value of a finite decimal.
mpq_class Exact_Value(const TExact_Decimal& decimal);

// A rate text's exact value and its double.
struct TExact_Rate {
  mpq_class Exact;
  double Value = 0.0;
};

// A rate text as the fields read it, which must be a positive finite number
// whose double is neither 0 nor infinite; raises the conversion error of a
// text that is no number, EPlanError naming what ("the clock rate", "tone 2")
// otherwise.
TExact_Rate Read_Exact_Rate(std::string_view what, std::string_view text);

// The double nearest to an exact value, ties to even; beyond the largest
// double, an infinity.
double Nearest_Double(const mpq_class& value);

}  // namespace number_text
