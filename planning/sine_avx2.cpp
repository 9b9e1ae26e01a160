// Built with -mavx2 -mfma. Nothing inline from other headers may be used here:
// the linker could keep its AVX2 copy for processors without it.
#include <sleef.h>

#include "planning/sine_simd.hpp"

namespace planning {

void Sleef_Sine_Avx2(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; k += 4) _mm256_storeu_pd(s + k, Sleef_sind4_u10avx2(_mm256_loadu_pd(x + k)));
}

}  // namespace planning
