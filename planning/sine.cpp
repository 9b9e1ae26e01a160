#include "planning/sine.hpp"

#include <array>
#include <cmath>

#include "planning/sine_simd.hpp"

namespace planning {

namespace {

void Library_Sine(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) s[k] = std::sin(x[k]);
}

bool Everywhere() { return true; }

// SLEEF's AVX2 code also uses FMA instructions.
bool Has_Avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool Has_Avx512() { return __builtin_cpu_supports("avx512f"); }

constexpr std::array<TSine_Variant, 3> Variants = {{
    {"SleefAvx512", Sleef_Sine_Avx512, Has_Avx512},
    {"SleefAvx2", Sleef_Sine_Avx2, Has_Avx2},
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
