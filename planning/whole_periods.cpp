/*
 * Rounds exact GMP ratios to whole period counts, so no precision is lost beforehand.
 */
#include "planning/whole_periods.hpp"

namespace planning {

mpz_class Nearest_Whole(const mpq_class& value) {
  mpz_class whole, rest;
  mpz_fdiv_qr(whole.get_mpz_t(), rest.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
  const int half = cmp(mpz_class(rest * 2), value.get_den());
  // Floored division keeps rest non-negative: 5/2 gives 2, 7/2 gives 4.
  if (half > 0 || (half == 0 && mpz_odd_p(whole.get_mpz_t()))) ++whole;
  return whole;
}

mpz_class Periods(std::uint32_t size, const mpq_class& ratio) {
  return Nearest_Whole(mpq_class(ratio.get_num() * size, ratio.get_den()));
}

}  // namespace planning
