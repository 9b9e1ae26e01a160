#pragma once
// The double-precision sine of the table. Every variant is within one unit in
// the last place and gives exactly +-1.0 where the correctly rounded sine does;
// tests check each against a correctly rounded reference. Variants may differ
// in the last bit, so one process uses one variant for every amplitude.

#include <cstddef>
#include <span>
#include <string_view>

namespace planning {

// Sines are taken in groups of this many (one AVX-512 register).
inline constexpr std::size_t Sine_Lanes = 8;

// s[k] = sine(x[k]) for k < count; count is a multiple of Sine_Lanes and every
// x[k] is finite.
using TSine_Function = void (*)(const double* x, double* s, std::size_t count);

struct TSine_Variant {
  std::string_view Name;
  TSine_Function Function;
  bool (*Usable)();  // whether this processor runs it
};

// Every variant built in, the fastest first; the C library's comes last and
// runs everywhere.
std::span<const TSine_Variant> Sine_Variants();

// The variant used for the table: the first usable one.
TSine_Function Table_Sine();

}  // namespace planning
