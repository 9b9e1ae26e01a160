#pragma once
// The double-precision sines of the table. Every variant is within a few units
// in the last place of the exact sine, so variants may differ in the last bits;
// the table takes the correctly rounded sine wherever those bits could change
// an amplitude, so that every variant gives the same table.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace planning {

// Sines are taken in groups of this many (one AVX-512 register).
inline constexpr std::size_t Sine_Lanes = 8;

// s[k] = sine(x[k]) for k < count; count is a multiple of Sine_Lanes and every
// x[k] is finite.
using TSine_Function = void (*)(const double* x, double* s, std::size_t count);

struct TSine_Variant {
  std::string_view Name;  // as QUARNEL_SINE names it
  TSine_Function Function;
  bool (*Usable)();   // whether this processor runs it
  double Ulps = 1.0;  // its bound on |s - sin x|, in units in the last place of sin x
};

// Every variant built in, the fastest first; "scalar", the C library's, comes
// last and runs everywhere. The vector ones are built on x86-64 only.
std::span<const TSine_Variant> Sine_Variants();

// The variant of variants that name chooses: for a null or empty name the
// first usable one. Raises ESine_Variant for a name that is none of them, or
// one that this processor cannot run.
const TSine_Variant& Choose_Sine(std::span<const TSine_Variant> variants, const char* name);

// The variant of this process: Choose_Sine of the environment variable
// QUARNEL_SINE, decided on the first call that succeeds. The shells call it at
// start, so that a bad name stops them before any command.
const TSine_Variant& Table_Sine();

// The double nearest to the exact sine of a finite x. Slow: for the few words
// where the variant's last bit matters.
double Rounded_Sine(double x);

// Frees what Rounded_Sine keeps for the calling thread (MPFR's constants);
// a thread that may have called it calls this before it ends.
void Free_Sine_Caches();

// Whether Rounded_Sine(x) is -1.0, for an x within 1e-7 of a trough of the
// sine (3 pi / 2 + 2 pi j), decided without MPFR; nothing when x is elsewhere,
// beyond 3e9, or too close to the edge to decide cheaply.
std::optional<bool> Sine_Rounds_To_Minus_One(double x);

}  // namespace planning
