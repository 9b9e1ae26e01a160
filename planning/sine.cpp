#include "planning/sine.hpp"

#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/errors.hpp"

#ifdef QUARNEL_SIMD
#include "planning/sine_simd.hpp"
#endif

namespace planning {

namespace {

void Library_Sine(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) s[k] = std::sin(x[k]);
}

bool Everywhere() { return true; }

#ifdef QUARNEL_SIMD
// SLEEF's AVX2 code also uses FMA instructions.
bool Has_Avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool Has_Avx512() { return __builtin_cpu_supports("avx512f"); }

constexpr std::array<TSine_Variant, 3> Variants = {{
    {"avx512", Sleef_Sine_Avx512, Has_Avx512},
    {"avx2", Sleef_Sine_Avx2, Has_Avx2},
    {"scalar", Library_Sine, Everywhere},
}};
#else
constexpr std::array<TSine_Variant, 1> Variants = {{
    {"scalar", Library_Sine, Everywhere},
}};
#endif

std::string Names(std::span<const TSine_Variant> variants) {
  std::string names;
  for (const auto& variant : variants) names.append(names.empty() ? "" : ", ").append(variant.Name);
  return names;
}

}  // namespace

std::span<const TSine_Variant> Sine_Variants() { return Variants; }

const TSine_Variant& Choose_Sine(std::span<const TSine_Variant> variants, const char* name) {
  // An empty value counts as unset, as "QUARNEL_SINE= quarnel-cli" means.
  const std::string_view wanted = name == nullptr ? "" : name;
  for (const auto& variant : variants) {
    if (wanted.empty() ? !variant.Usable() : variant.Name != wanted) continue;
    if (!variant.Usable()) throw platform::ESine_Variant(platform::ESine_Variant::TKind::Unusable, wanted, "");
    return variant;
  }
  // Reached without a name only if no variant runs here, which "scalar" rules out.
  throw platform::ESine_Variant(platform::ESine_Variant::TKind::Unknown, wanted, Names(variants));
}

const TSine_Variant& Table_Sine() {
  // A failed initialisation is tried again on the next call, which raises again.
  static const TSine_Variant& chosen = Choose_Sine(Variants, std::getenv("QUARNEL_SINE"));
  return chosen;
}

double Rounded_Sine(double x) {
  // mpfr_sin rounds correctly to the 53 bits of its result; the conversion
  // back is exact, since the result is a double's value (a subnormal result
  // arises only as the sine of a subnormal x, which rounds to x itself).
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);  // exact: 53 bits hold every double
  mpfr_sin(value, value, MPFR_RNDN);
  const double s = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return s;
}

}  // namespace planning
