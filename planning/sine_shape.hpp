#pragma once
// The shape of the table's sine: its word width, the phase of word 0 and the
// fraction of full scale it swings. Word i of a table for divisor D is
//   x = (i * 2pi) / D + phi   with phi = (Phase_Degrees * pi) / 180
//   y = s * (h * Amplitude) + h, s the double nearest to sin x
//   a = ceil(y)
// each operation one rounded double operation, h = (2^Bits - 1) / 2. Phase 0
// and amplitude 1 give the window's table: x + 0.0 is x (or +0.0 for -0.0,
// whose sine gives the same y), and h * 1.0 is h.

#include <cmath>
#include <limits>

namespace planning {

// The word width of the window's table: amplitudes 0..511.
inline constexpr int Default_Bits = 9;

// The word widths offered to users: one bit would centre a swing of 0.5 on
// code 1, so that every word but an exact trough is 1.
inline constexpr int Min_Bits = 2;
inline constexpr int Max_Bits = 16;

// The amplitudes offered: a fraction of full scale, above 0 and at most 1.
constexpr bool Amplitude_Allowed(double amplitude) { return amplitude > 0.0 && amplitude <= 1.0; }

inline constexpr double Pi = 3.141592653589793;      // the double nearest to pi
inline constexpr double Two_Pi = 6.283185307179586;  // the double nearest to 2 pi

struct TSine_Shape {
  int Bits = Default_Bits;     // 1..16
  double Phase_Degrees = 0.0;  // finite
  double Amplitude = 1.0;      // 0 < Amplitude <= 1
};

// h = (2^bits - 1) / 2, exact in a double: 255.5 for the window's 9 bits.
constexpr double Half_Range(int bits) { return static_cast<double>((1 << bits) - 1) / 2.0; }

// phi in radians; unchecked: an overflow for |degrees| beyond 5.7e307 is the
// caller's to rule out (platform::Multiply does).
constexpr double Phase_Radians(double degrees) { return degrees * Pi / 180.0; }

// The phases offered: those whose radians are finite, |degrees| up to about
// 5.7e307 (degrees * pi overflows beyond).
inline bool Phase_Allowed(double degrees) { return std::fabs(degrees * Pi) <= std::numeric_limits<double>::max(); }

// h * A, the swing to either side of h; at most h, since A <= 1.
constexpr double Swing(const TSine_Shape& shape) { return Half_Range(shape.Bits) * shape.Amplitude; }

}  // namespace planning
