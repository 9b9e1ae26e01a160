#pragma once
// The table's amplitudes in bulk: a = ceil(s * g + h) with h = (2^bits - 1) / 2,
// g = h * A and s the correctly rounded sine of x = (i * 6.283185307179586) / D
// + phi, each operation rounded by itself (see sine_shape.hpp). The variant's
// vector sine serves every word except those it could round to another
// amplitude; they take Rounded_Sine.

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

// Amplitudes of lines first .. first + count - 1 into amplitudes; returns how
// many words took the correctly rounded sine of MPFR (a handful at most in a
// table of millions). shape.Bits lies in 1..16, shape.Amplitude in (0, 1], and
// no line in the range fails (D is neither zero nor a NaN, and neither phi nor
// any x overflows).
std::uint32_t Fill_Amplitudes(const TSine_Variant& sine, double D, const TSine_Shape& shape, std::uint32_t first,
                              std::uint32_t count, std::uint16_t* amplitudes);

}  // namespace planning
