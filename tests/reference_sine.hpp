#pragma once
// MPFR's sine of a double rounded to 53 bits, a reference that the tests and
// the fuzz targets hold the table's sines against: correctly rounded to
// nearest, or in another direction to bracket the exact value.

#include <mpfr.h>

namespace tests {

inline double Reference_Sine(double x, mpfr_rnd_t direction = MPFR_RNDN) {
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);  // exact: 53 bits hold every double
  mpfr_sin(value, value, direction);
  const double s = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return s;
}

}  // namespace tests
