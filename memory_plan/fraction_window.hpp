#pragma once
// The first denominator from a bound on that has a fraction strictly inside
// an open interval: what the plan's search jumps to. A size m beats an error
// E on a tone of ratio a (periods m a) exactly when some n / m lies strictly
// inside (a (1 - E), a (1 + E)).
//   (1/3, 1/2), from 1   -> 5   (2/5)
//   (1/3, 1/2), from 6   -> 7   (3/7)
//   [0, 1/10),  from 1   -> 11  (1/11; the end 0 itself is outside)
//   (1/2, 1),   from 1   -> 3   (2/3; 1/2 and 2/2 are the ends, outside)

#include <gmpxx.h>

namespace memory_plan {

// The smallest m >= least with an integer n, lower m < n < upper m.
// Requires 0 <= lower < upper and least >= 1.
mpz_class First_Denominator_Inside(const mpq_class& lower, const mpq_class& upper, const mpz_class& least);

}  // namespace memory_plan
