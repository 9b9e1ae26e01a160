#pragma once
// The table's amplitudes in bulk: a = ceil(s * g + h) with h = (2^bits - 1) / 2,
// g = h * A and s the correctly rounded sine of x = (i * 6.283185307179586) / D
// + phi, each operation rounded by itself (see sine_shape.hpp). The variant's
// vector sine serves every word except those it could round to another
// amplitude; they take Rounded_Sine.

#include <cmath>
#include <cstdint>

#include "planning/sine.hpp"
#include "planning/sine_shape.hpp"

namespace planning {

// Adding and subtracting 2^52 rounds a y in [0, 2^51) to its nearest whole number.
inline constexpr double Round_Shift = 0x1p52;

// ceil(y) for y in [-0.5, 2^31): its nearest whole number, one more if y lies
// above it; written so that a loop of them is vectorised.
inline std::int32_t Ceiling(double y) {
  const double whole = (y + Round_Shift) - Round_Shift;
  return static_cast<std::int32_t>(whole) + (y - whole > 0.0 ? 1 : 0);
}

// Where the variant's y can round to another amplitude than the correctly
// rounded sine's y*. Both come from the same x (the computed double, phase
// added: the sines' errors are relative to that x, whatever rounding made it)
// and the same g = h * A (one rounded product, at most h since A <= 1); only
// the sines differ. Let s be the variant's sine, within u units in the last
// place of sin x, and s* the correctly rounded one, within half a unit. For
// |sin x| < 1 a unit is at most 2^-53, so |s - s*| <= (u + 0.5) * 2^-53, and
// the exact products s * g and s* * g differ by at most (u + 0.5) g * 2^-53.
// Each of y = (s * g) + h and y* rounds twice: the product by at most
// 2^-53 * g, the sum, at most 2h, by at most 2^-53 * 2h. (A product that
// underflows, for a tiny A, errs by 2^-1075 at most, and both sums are then
// h.) So |y - y*| <= ((u + 2.5) g + 4h) * 2^-53 <= (6.5 + u) h * 2^-53.
// The ceilings differ only if a whole number k lies in [min(y, y*), max(y, y*)),
// and then |y - k| <= |y - y*|: every y farther than that from a whole number
// has the amplitude of y*. The product is exact (h has at most 16 significant
// bits, 6.5 + u a few). For 9 bits and u = 3.5 that is 2.8e-13; every crest
// and trough of a full-scale sine lies that near 2h or 0.
inline double Near_Whole(double h, double u) { return h * ((6.5 + u) * 0x1p-53); }

// Distance of y in [0, 2h], or a little beyond, from its nearest whole number;
// exact, since y lies within a factor 2 of that number or the number is 0.
inline double Off_Whole(double y) { return std::fabs(y - ((y + Round_Shift) - Round_Shift)); }

// Values that the amplitude loops take at a time, a multiple of Sine_Lanes.
inline constexpr std::uint32_t Ceiling_Block = 512;

// What turns values v (a sine, or a sum of tones) into amplitudes: y = (v *
// Scale) + Half, each operation rounded by itself.
struct TCeiling_Terms {
  double Scale;  // g for one tone, c for a sum
  double Half;   // h
  double Near;   // a y this near a whole number may round to another amplitude
  double Top;    // 2h - 0.5: above it every y has the amplitude 2h
};

// x[k] = ((first + k) 2 pi / D) + phase for the words first .. first + valid -
// 1 of a block of Ceiling_Block, the last repeated to the block's end so that
// the loops after it have fixed lengths. Built for the vector units the
// processor has, each build giving the same bits.
void Block_X(std::uint32_t first, std::uint32_t valid, double D, double phase, double* x);

// The amplitudes of Ceiling_Block values: ceil(y) kept within 0 .. 2h; returns
// whether any y lies within Near of a whole number below Top. Built for the
// vector units the processor has, each build giving the same bits.
bool Block_Ceilings(const double* v, const TCeiling_Terms& terms, std::uint16_t* amplitudes);

// Amplitudes of lines first .. first + count - 1 into amplitudes; returns how
// many words took the correctly rounded sine of MPFR (a handful at most in a
// table of millions). shape.Bits lies in 1..16, shape.Amplitude in (0, 1], and
// no line in the range fails (D is neither zero nor a NaN, and neither phi nor
// any x overflows).
std::uint32_t Fill_Amplitudes(const TSine_Variant& sine, double D, const TSine_Shape& shape, std::uint32_t first,
                              std::uint32_t count, std::uint16_t* amplitudes);

}  // namespace planning
