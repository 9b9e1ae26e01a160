// Built with -mavx2 -mfma. Nothing inline from other headers may be used here:
// the linker could keep its AVX2 copy for processors without it.
#include <sleef.h>

#include "planning/sine_simd.hpp"

namespace planning {

void Sleef_Sine_Avx2(const double* x, double* s, std::size_t count) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d range = _mm256_set1_pd(Sleef_Range);
  for (std::size_t k = 0; k < count; k += 4) {
    const __m256d v = _mm256_loadu_pd(x + k);
    _mm256_storeu_pd(s + k, Sleef_sind4_u35avx2(v));
    if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, v), range, _CMP_GT_OQ)) != 0)
      Library_Sine(x + k, s + k, 4);
  }
}

}  // namespace planning
