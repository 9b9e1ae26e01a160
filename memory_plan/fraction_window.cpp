#include "memory_plan/fraction_window.hpp"

#include <cassert>

namespace memory_plan {

namespace {

// The interval (a / b, c / d), all four positive but a, which may be 0.
struct TWindow {
  mpz_class A, B, C, D;
};

// Whether the least integer above m a / b is below m c / d.
bool Holds_Fraction(const TWindow& window, const mpz_class& m) {
  mpz_class n = m * window.A;
  mpz_fdiv_q(n.get_mpz_t(), n.get_mpz_t(), window.B.get_mpz_t());
  ++n;
  return n * window.D < m * window.C;
}

mpz_class First_Inside(TWindow window, const mpz_class& least) {
  if (Holds_Fraction(window, least)) return least;
  // Moving both ends by a whole number keeps the denominators that fit.
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), window.A.get_mpz_t(), window.B.get_mpz_t());
  window.A -= whole * window.B;
  window.C -= whole * window.D;
  // Now lower < 1; an upper end above 1 would have held n = least. So every
  // fraction inside lies in (0, 1] and n < m.
  mpz_class m;
  if (window.A == 0) {
    // 0 < n < m c / d first holds for n = 1 at m = floor(d / c) + 1.
    mpz_fdiv_q(m.get_mpz_t(), window.D.get_mpz_t(), window.C.get_mpz_t());
    return m + 1;
  }
  // n / m inside (a / b, c / d) is m / n inside (d / c, b / a). A numerator n
  // below least c / d has its denominators below least, as least itself
  // failed; from there on the least m of each n grows with n.
  mpz_class least_n = least * window.C;
  mpz_cdiv_q(least_n.get_mpz_t(), least_n.get_mpz_t(), window.D.get_mpz_t());
  const mpz_class n = First_Inside({window.D, window.C, window.B, window.A}, least_n);
  m = n * window.D;
  mpz_fdiv_q(m.get_mpz_t(), m.get_mpz_t(), window.C.get_mpz_t());
  return m + 1;
}

}  // namespace

mpz_class First_Denominator_Inside(const mpq_class& lower, const mpq_class& upper, const mpz_class& least) {
  assert(lower >= 0 && lower < upper && least >= 1);
  return First_Inside({lower.get_num(), lower.get_den(), upper.get_num(), upper.get_den()}, least);
}

}  // namespace memory_plan
