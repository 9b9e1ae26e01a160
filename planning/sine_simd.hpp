#pragma once
// SLEEF's 1.0-ULP vector sines, each in a source file of its own built for its
// instruction set; call one only where the processor has it.

#include <cstddef>

namespace planning {

void Sleef_Sine_Avx2(const double* x, double* s, std::size_t count);
void Sleef_Sine_Avx512(const double* x, double* s, std::size_t count);

}  // namespace planning
