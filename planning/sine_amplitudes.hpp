#pragma once
// The table's amplitudes in bulk: a = ceil(s * h + h) with h = (2^bits - 1) / 2
// and s the correctly rounded sine of x = (i * 6.283185307179586) / D, each
// operation rounded by itself. The variant's vector sine serves every word
// except those it could round to another amplitude; they take Rounded_Sine.

#include <cstdint>

#include "planning/sine.hpp"

namespace planning {

inline constexpr double Two_Pi = 6.283185307179586;  // the double nearest to 2 pi

// h = (2^bits - 1) / 2, exact in a double: 255.5 for the window's 9 bits.
constexpr double Half_Range(int bits) { return static_cast<double>((1 << bits) - 1) / 2.0; }

// Amplitudes of lines first .. first + count - 1 into amplitudes; returns how
// many words took the correctly rounded sine of MPFR (a handful at most in a
// table of millions). bits lies in 1..16, and no line
// in the range fails (D is neither zero nor a NaN, and no x overflows).
std::uint32_t Fill_Amplitudes(const TSine_Variant& sine, double D, int bits, std::uint32_t first, std::uint32_t count,
                              std::uint16_t* amplitudes);

}  // namespace planning
