#include "planning/sine_amplitudes.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace planning {

namespace {

constexpr std::uint32_t Block = Ceiling_Block;  // amplitudes computed together
static_assert(Block % Sine_Lanes == 0 && Block % 16 == 0);

// The constants of a table's formula, each computed once as sine_shape.hpp
// defines it.
struct TTerms {
  double Phase;  // phi
  double Half;   // h
  double Swing;  // g = h * A
};

struct TBlock {
  alignas(64) std::array<double, Block> X{};
  alignas(64) std::array<double, Block> S{};
  std::array<std::uint16_t, Block> A{};
};

[[gnu::always_inline]] inline void X_Loop(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x) {
  for (std::uint32_t k = 0; k < Block; ++k)
    x[k] = static_cast<double>(first + (k < valid ? k : valid - 1)) * Two_Pi / D + phase;
}

// The amplitudes of y = v * Scale + Half. A sine a few units from the exact
// one may lie beyond +-1 (a sum, beyond its peak). Above, it can give a y
// above 2h, whose y* lies in (2h - 1, 2h]: the amplitude is 2h. Below, it
// gives a y just below h - g, which near 0 takes the slow path; the ceiling
// there is 0 already (y > -0.25, so its nearest whole number is 0). The
// ceiling is y's nearest whole number, one more if y lies above it, kept as a
// double: every step is exact. The conditions are combined with & rather than
// &&, which would be a branch in each word.
[[gnu::always_inline]] inline bool Ceilings_Loop(const double* v, const TCeiling_Terms& terms,
                                                 std::uint16_t* amplitudes) {
  const double scale = terms.Scale, h = terms.Half, near = terms.Near, top = terms.Top, most = 2.0 * h;
  std::uint32_t any = 0;
  for (std::uint32_t k = 0; k < Ceiling_Block; ++k) {
    const double y = v[k] * scale + h;
    const double whole = (y + Round_Shift) - Round_Shift;
    const double off = y - whole;
    const double ceiling = off > 0.0 ? whole + 1.0 : whole;
    amplitudes[k] = static_cast<std::uint16_t>(static_cast<std::int32_t>(std::min(std::max(ceiling, 0.0), most)));
    any += static_cast<std::uint32_t>(std::fabs(off) <= near) & static_cast<std::uint32_t>(y < top);
  }
  return any != 0;
}

// The loops around the sine, each also built for the vector units that the
// processor may have and chosen once at run time (a resolver run by the
// loader would run before a sanitizer's start). Every operation in them is
// exact or rounded by itself, so each build gives the same bits.
struct TBlock_Loops {
  void (*X)(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x);
  bool (*Ceilings)(const double* v, const TCeiling_Terms& terms, std::uint16_t* amplitudes);
};

void X_Default(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x) {
  X_Loop(first, valid, D, phase, x);
}
bool Ceilings_Default(const double* v, const TCeiling_Terms& terms, std::uint16_t* amplitudes) {
  return Ceilings_Loop(v, terms, amplitudes);
}

#ifdef __x86_64__
[[gnu::target("avx2")]] void X_Avx2(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x) {
  X_Loop(first, valid, D, phase, x);
}
[[gnu::target("avx2")]] bool Ceilings_Avx2(const double* v, const TCeiling_Terms& terms, std::uint16_t* amplitudes) {
  return Ceilings_Loop(v, terms, amplitudes);
}
[[gnu::target("avx512f")]] void X_Avx512(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x) {
  X_Loop(first, valid, D, phase, x);
}

constexpr __mmask8 All_8 = 0xFF;
constexpr __mmask16 All_16 = 0xFFFF;

// Ceilings_Loop's terms in vector registers.
struct TCeiling_Vectors {
  __m512d Scale, Half, Near, Top, Most;
};

// Ceilings_Loop for 8 values, the ceilings as 32-bit integers; the lanes near
// a whole number below Top are added to near. Written out: the compiler's
// own vectors of the loop mix mask widths and spill. The zero-masked forms
// with every lane set are the plain operations, which GCC 12 builds from an
// undefined register that it then warns of.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m256i Ceilings_8(const double* v, const TCeiling_Vectors& t,
                                                                         __mmask8& near) {
  const __m512d shift = _mm512_set1_pd(Round_Shift), zero = _mm512_setzero_pd();
  const __m512d y = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(v), t.Scale), t.Half);
  const __m512d whole = _mm512_sub_pd(_mm512_add_pd(y, shift), shift);
  const __m512d off = _mm512_sub_pd(y, whole);
  const __m512d ceiling =
      _mm512_mask_add_pd(whole, _mm512_cmp_pd_mask(off, zero, _CMP_GT_OQ), whole, _mm512_set1_pd(1.0));
  near |= _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(y, t.Top, _CMP_LT_OQ), _mm512_abs_pd(off), t.Near, _CMP_LE_OQ);
  return _mm512_maskz_cvttpd_epi32(All_8,
                                   _mm512_maskz_min_pd(All_8, _mm512_maskz_max_pd(All_8, ceiling, zero), t.Most));
}

[[gnu::target("avx512f")]] bool Ceilings_Avx512(const double* v, const TCeiling_Terms& terms,
                                                std::uint16_t* amplitudes) {
  const TCeiling_Vectors t{_mm512_set1_pd(terms.Scale), _mm512_set1_pd(terms.Half), _mm512_set1_pd(terms.Near),
                           _mm512_set1_pd(terms.Top), _mm512_set1_pd(2.0 * terms.Half)};
  __mmask8 near = 0;
  for (std::uint32_t k = 0; k < Ceiling_Block; k += 16) {
    const __m256i low = Ceilings_8(v + k, t, near);
    const __m256i high = Ceilings_8(v + k + 8, t, near);
    const __m512i both = _mm512_maskz_inserti64x4(All_8, _mm512_castsi256_si512(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(amplitudes + k), _mm512_maskz_cvtepi32_epi16(All_16, both));
  }
  return near != 0;
}
#endif

const TBlock_Loops& Block_Loops() {
  static const TBlock_Loops loops = [] {
#ifdef __x86_64__
    if (__builtin_cpu_supports("avx512f")) return TBlock_Loops{X_Avx512, Ceilings_Avx512};
    if (__builtin_cpu_supports("avx2")) return TBlock_Loops{X_Avx2, Ceilings_Avx2};
#endif
    return TBlock_Loops{X_Default, Ceilings_Default};
  }();
  return loops;
}

// The amplitude of a word whose y lies within Near_Whole of a whole number
// below 2h, as the formula defines it with the correctly rounded sine. At a
// trough of a full-scale sine (g = h) y* is within 2 Near_Whole of 0, so the
// amplitude is 0 for a correctly rounded sine of exactly -1.0 and 1 for any
// other (the double above -1.0 already gives y* > 0): that is settled without
// MPFR. A smaller swing puts the trough at h - g, near 0 only for an A within
// a few units of 1, and MPFR decides there. Returns whether MPFR was needed.
bool Slow_Amplitude(double x, double y, const TTerms& terms, std::uint16_t& amplitude) {
  if (y < 0.5 && terms.Swing == terms.Half) {
    if (const auto minus_one = Sine_Rounds_To_Minus_One(x)) {
      amplitude = *minus_one ? 0 : 1;
      return false;
    }
  }
  amplitude = static_cast<std::uint16_t>(Ceiling(Rounded_Sine(x) * terms.Swing + terms.Half));
  return true;
}

// Amplitudes into block.A from block.X, of which the first valid count;
// returns how many of those took Rounded_Sine.
std::uint32_t Block_Amplitudes(const TSine_Variant& sine, const TTerms& terms, std::uint32_t valid, TBlock& block) {
  sine.Function(block.X.data(), block.S.data(), Block);
  const double h = terms.Half;
  const double near = Near_Whole(h, sine.Ulps);
  // Near 2h no word needs the slow path: y* lies in (2h - 1, 2h] (y* is at
  // most g + h <= 2h), so its amplitude is 2h, which the ceilings give for
  // every y there.
  const double top = 2.0 * h - 0.5;
  if (!Block_Ceilings(block.S.data(), {terms.Swing, h, near, top}, block.A.data())) [[likely]]
    return 0;
  std::uint32_t rounded = 0;
  for (std::uint32_t k = 0; k < valid; ++k) {
    const double y = block.S[k] * terms.Swing + h;
    if (Off_Whole(y) <= near && y < top) rounded += Slow_Amplitude(block.X[k], y, terms, block.A[k]) ? 1u : 0u;
  }
  return rounded;
}

}  // namespace

void Block_X(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x) {
  Block_Loops().X(first, valid, D, phase, x);
}

bool Block_Ceilings(const double* v, const TCeiling_Terms& terms, std::uint16_t* amplitudes) {
  return Block_Loops().Ceilings(v, terms, amplitudes);
}

std::uint32_t Fill_Amplitudes(const TSine_Variant& sine, double D, const TSine_Shape& shape, std::uint32_t first,
                              std::uint32_t count, std::uint16_t* amplitudes) {
  assert(shape.Bits >= 1 && shape.Bits <= 16);
  assert(shape.Amplitude > 0.0 && shape.Amplitude <= 1.0);
  if (count == 0) return 0;
  const TTerms terms{Phase_Radians(shape.Phase_Degrees), Half_Range(shape.Bits), Swing(shape)};
  std::uint32_t slow = 0;
  TBlock block;
  for (std::uint32_t done = 0, valid = 0; done < count; done += valid) {
    valid = std::min(Block, count - done);
    Block_X(first + done, valid, D, terms.Phase, block.X.data());
    slow += Block_Amplitudes(sine, terms, valid, block);
    std::memcpy(amplitudes + done, block.A.data(), valid * sizeof block.A[0]);
  }
  return slow;
}

}  // namespace planning
