/*
 * Carries rate texts into exact GMP rationals and back to doubles, reading each text both ways so
 * that a value lost to the double's range is told apart from one that is not positive.
 */
#include "number_text/exact_rational.hpp"

#include <mpfr.h>

#include <cmath>
#include <cstdlib>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace number_text {

mpq_class Exact_Value(const TExact_Decimal& decimal) {
  if (decimal.Digits.empty()) return 0;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(decimal.Exponent)));
  mpq_class value(mpz_class(decimal.Digits, 10));
  // The power is built from the exponent's magnitude, so its sign picks the operation: Digits 15
  // with Exponent -1 gives 15 / 10 = 3/2.
  value = decimal.Exponent < 0 ? mpq_class(value / power) : mpq_class(value * power);
  value.canonicalize();
  return decimal.Negative ? mpq_class(-value) : value;
}

TExact_Rate Read_Exact_Rate(std::string_view what, std::string_view text) {
  const double value = Text_To_Float(text);
  const auto decimal = Text_To_Exact_Decimal(text, Number_Format());
  // 1e-400 is positive but its double is 0, and 1e400 gives infinity; the check below would report
  // both as not positive.
  if (Is_Positive(decimal) && (value == 0.0 || std::isinf(value)))
    throw platform::EPlanError::Beyond_Double(what, text, value != 0.0);
  if (!(std::isfinite(value) && value > 0.0)) throw platform::EPlanError::Not_Positive(what, text);
  return {Exact_Value(decimal), value};
}

double Nearest_Double(const mpq_class& value) {
  mpfr_t rounded;
  mpfr_init2(rounded, 53);
  mpfr_set_q(rounded, value.get_mpq_t(), MPFR_RNDN);
  const double result = mpfr_get_d(rounded, MPFR_RNDN);
  mpfr_clear(rounded);
  return result;
}

}  // namespace number_text
