#include "planning/sine_amplitudes.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

namespace planning {

namespace {

constexpr std::uint32_t Block = 512;  // amplitudes computed together, a multiple of Sine_Lanes
static_assert(Block % Sine_Lanes == 0);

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

// The amplitude of y = s * g + h. A sine a few units from the exact one may lie
// beyond +-1. Above 1.0 it can give a y above 2h, whose y* lies in (2h - 1, 2h]:
// the amplitude is 2h. Below -1.0 it gives a y just below h - g, which near 0
// takes the slow path.
std::uint16_t Amplitude(double y, std::int32_t most) {
  const std::int32_t ceiling = Ceiling(y);
  return static_cast<std::uint16_t>(ceiling < most ? ceiling : most);
}

// x of lines first .. first + valid - 1, and the last of them repeated to the
// end of the block, so that the loops have fixed lengths.
[[gnu::always_inline]] inline void X_Loop(std::uint32_t first, std::uint32_t valid, double D, double phase,
                                          TBlock& block) {
  for (std::uint32_t k = 0; k < Block; ++k)
    block.X[k] = static_cast<double>(first + (k < valid ? k : valid - 1)) * Two_Pi / D + phase;
}

// The amplitudes of the block's sines; returns how many of them lie within
// near of a whole number below top. The conditions are combined with & rather
// than &&, which would be a branch in each word.
[[gnu::always_inline]] inline std::uint32_t Ceilings_Loop(const TTerms& terms, double near, double top, TBlock& block) {
  const double h = terms.Half;
  const double g = terms.Swing;
  const auto most = static_cast<std::int32_t>(2.0 * h);
  std::uint32_t any = 0;
  for (std::uint32_t k = 0; k < Block; ++k) {
    const double y = block.S[k] * g + h;
    block.A[k] = Amplitude(y, most);
    any += static_cast<std::uint32_t>(Off_Whole(y) <= near) & static_cast<std::uint32_t>(y < top);
  }
  return any;
}

// The two loops around the sine, each also built for the vector units that
// the processor may have and chosen once at run time (a resolver run by the
// loader would run before a sanitizer's start). Every operation in them is
// exact or rounded by itself, so each build gives the same bits.
struct TBlock_Loops {
  void (*X)(std::uint32_t first, std::uint32_t valid, double D, double phase, TBlock& block);
  std::uint32_t (*Ceilings)(const TTerms& terms, double near, double top, TBlock& block);
};

void X_Default(std::uint32_t first, std::uint32_t valid, double D, double phase, TBlock& block) {
  X_Loop(first, valid, D, phase, block);
}
std::uint32_t Ceilings_Default(const TTerms& terms, double near, double top, TBlock& block) {
  return Ceilings_Loop(terms, near, top, block);
}

#ifdef __x86_64__
[[gnu::target("avx2")]] void X_Avx2(std::uint32_t first, std::uint32_t valid, double D, double phase, TBlock& block) {
  X_Loop(first, valid, D, phase, block);
}
[[gnu::target("avx2")]] std::uint32_t Ceilings_Avx2(const TTerms& terms, double near, double top, TBlock& block) {
  return Ceilings_Loop(terms, near, top, block);
}
[[gnu::target("avx512f")]] void X_Avx512(std::uint32_t first, std::uint32_t valid, double D, double phase,
                                         TBlock& block) {
  X_Loop(first, valid, D, phase, block);
}
[[gnu::target("avx512f")]] std::uint32_t Ceilings_Avx512(const TTerms& terms, double near, double top, TBlock& block) {
  return Ceilings_Loop(terms, near, top, block);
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
  // most g + h <= 2h), so its amplitude is 2h, which Amplitude gives for
  // every y there.
  const double top = 2.0 * h - 0.5;
  if (Block_Loops().Ceilings(terms, near, top, block) == 0) [[likely]]
    return 0;
  std::uint32_t rounded = 0;
  for (std::uint32_t k = 0; k < valid; ++k) {
    const double y = block.S[k] * terms.Swing + h;
    if (Off_Whole(y) <= near && y < top) rounded += Slow_Amplitude(block.X[k], y, terms, block.A[k]) ? 1u : 0u;
  }
  return rounded;
}

}  // namespace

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
    Block_Loops().X(first + done, valid, D, terms.Phase, block);
    slow += Block_Amplitudes(sine, terms, valid, block);
    std::memcpy(amplitudes + done, block.A.data(), valid * sizeof block.A[0]);
  }
  return slow;
}

}  // namespace planning
