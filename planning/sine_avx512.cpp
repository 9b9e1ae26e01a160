// Built with -mavx512f. Nothing inline from other headers may be used here:
// the linker could keep its AVX-512 copy for processors without it.
#include <sleef.h>

#include "planning/sine_simd.hpp"

namespace planning {

void Sleef_Sine_Avx512(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; k += 8) _mm512_storeu_pd(s + k, Sleef_sind8_u10avx512f(_mm512_loadu_pd(x + k)));
}

}  // namespace planning
