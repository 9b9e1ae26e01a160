#include "planning/sine.hpp"

#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/errors.hpp"

#include "planning/sine_simd.hpp"

namespace planning {

void Library_Sine(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) s[k] = std::sin(x[k]);
}

namespace {

bool Everywhere() { return true; }

#ifdef QUARNEL_SIMD
// SLEEF's AVX2 code also uses FMA instructions.
bool Has_Avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool Has_Avx512() { return __builtin_cpu_supports("avx512f"); }

constexpr std::array<TSine_Variant, 3> Variants = {{
    {"avx512", Sleef_Sine_Avx512, Has_Avx512, 3.5},
    {"avx2", Sleef_Sine_Avx2, Has_Avx2, 3.5},
    {"scalar", Library_Sine, Everywhere, 1.0},
}};
#else
constexpr std::array<TSine_Variant, 1> Variants = {{
    {"scalar", Library_Sine, Everywhere, 1.0},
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

void Free_Sine_Caches() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }

std::optional<bool> Sine_Rounds_To_Minus_One(double x) {
  // pi / 2 in four parts; the first three have at most 22 significant bits,
  // so q * part is exact for |q| < 2^31.
  constexpr double Part_1 = 0x1.921fbp+0;
  constexpr double Part_2 = 0x1.5110bp-22;
  constexpr double Part_3 = 0x1.184698p-44;
  constexpr double Part_4 = 0x1.3198a2e037073p-69;
  constexpr double Two_Over_Pi = 0x1.45f306dc9c883p-1;
  const double q = std::nearbyint(x * Two_Over_Pi);
  if (!(std::fabs(q) < 0x1p31)) return std::nullopt;
  const auto quarter = static_cast<std::int64_t>(q);
  if ((quarter % 4 + 4) % 4 != 3) return std::nullopt;
  // d = x - q pi / 2: the first two subtractions are exact (their operands lie
  // within a factor 2 of each other for |d| < 1e-7), the last two err by at
  // most 2^-52 |d|, and the parts miss pi / 2 by 1e-37, so d is within 2^-51
  // relative of the exact value (2e-28 absolute at most).
  const double d = (((x - q * Part_1) - q * Part_2) - q * Part_3) - q * Part_4;
  if (!(std::fabs(d) < 1e-7)) return std::nullopt;
  // sin x = -cos d, so 1 + sin x = 2 sin^2(d / 2) = d^2 / 2 (1 - d^2 / 12 ...),
  // which rounds to -1.0 below 2^-54, half a unit of the doubles above -1.
  // d * d is within 2^-49 relative; the edge is left to MPFR.
  constexpr double Edge = 0x1p-53;
  const double d_squared = d * d;
  if (d_squared < Edge * (1.0 - 0x1p-40)) return true;
  if (d_squared > Edge * (1.0 + 0x1p-40)) return false;
  return std::nullopt;
}

}  // namespace planning
