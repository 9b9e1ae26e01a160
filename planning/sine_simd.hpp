#pragma once
// SLEEF's 3.5-ULP vector sines, each in a source file of its own built for its
// instruction set; call one only where the processor has it. SLEEF bounds
// their error for |x| <= 1e14 only; beyond, they take Library_Sine.

#include <cstddef>

namespace planning {

inline constexpr double Sleef_Range = 1e14;

void Sleef_Sine_Avx2(const double* x, double* s, std::size_t count);
void Sleef_Sine_Avx512(const double* x, double* s, std::size_t count);

// The C library's sine, within 1 unit in the last place for every finite x.
void Library_Sine(const double* x, double* s, std::size_t count);

}  // namespace planning
