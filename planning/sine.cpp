#include "planning/sine.hpp"

#include <array>
#include <cmath>

#include "planning/sine_simd.hpp"

namespace planning {

namespace {

void Library_Sine(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) s[k] = std::sin(x[k]);
}

// SLEEF's sines are within one unit in the last place, but unlike the C
// library's not always exactly +-1.0 where the correctly rounded sine is (at
// x = 0x1.09629a9db743cp+24 it gives the double above -1.0). Only a result of
// +-1.0 or its neighbour can be such a case; those few take the C library's sine.
template <TSine_Function Vector_Sine>
void With_Library_Crests(const double* x, double* s, std::size_t count) {
  constexpr double Below_One = 1.0 - 0x1p-53;
  Vector_Sine(x, s, count);
  for (std::size_t k = 0; k < count; ++k)
    if (std::fabs(s[k]) >= Below_One) [[unlikely]]
      s[k] = std::sin(x[k]);
}

bool Everywhere() { return true; }

// SLEEF's AVX2 code also uses FMA instructions.
bool Has_Avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool Has_Avx512() { return __builtin_cpu_supports("avx512f"); }

constexpr std::array<TSine_Variant, 3> Variants = {{
    {"SleefAvx512", With_Library_Crests<Sleef_Sine_Avx512>, Has_Avx512},
    {"SleefAvx2", With_Library_Crests<Sleef_Sine_Avx2>, Has_Avx2},
    {"Glibc", Library_Sine, Everywhere},
}};

}  // namespace

std::span<const TSine_Variant> Sine_Variants() { return Variants; }

TSine_Function Table_Sine() {
  static const TSine_Function chosen = [] {
    for (const auto& variant : Variants)
      if (variant.Usable()) return variant.Function;
    return Library_Sine;
  }();
  return chosen;
}

}  // namespace planning
