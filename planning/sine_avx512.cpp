// Built with -mavx512f. Nothing inline from other headers may be used here:
// the linker could keep its AVX-512 copy for processors without it.
#include <sleef.h>

#include "planning/sine_simd.hpp"

namespace planning {

void Sleef_Sine_Avx512(const double* x, double* s, std::size_t count) {
  const __m512d range = _mm512_set1_pd(Sleef_Range);
  for (std::size_t k = 0; k < count; k += 8) {
    const __m512d v = _mm512_loadu_pd(x + k);
    _mm512_storeu_pd(s + k, Sleef_sind8_u35avx512f(v));
    if (_mm512_cmp_pd_mask(_mm512_abs_pd(v), range, _CMP_GT_OQ) != 0) Library_Sine(x + k, s + k, 8);
  }
}

}  // namespace planning
