#pragma once
// The peak of the signal a DAC plays from a table: the periodic band-limited
// interpolation of its N samples (their spectrum zero-padded, the Nyquist bin
// of an even N split between +N/2 and -N/2), looked at on a grid of L N
// points a period. The signal is a trigonometric polynomial of degree at most
// N / 2; by Bernstein's inequality a maximum lies within 1 / (2 L) samples of
// a grid point and falls by at most pi^2 / (8 L^2) of the peak between them:
// with L = 16 the peak found is within 0.042 dB of the true one.
//
// Grid point n L + j is sample n of the spectrum turned by exp(2 pi i k j / (L N)):
// L inverse transforms of N points, so the cost is L N log N and the memory
// about 40 bytes a word, never L N doubles at once.

#include <cstdint>
#include <span>

namespace crest_factor {

inline constexpr std::uint32_t Oversampling = 16;

// The largest |x(t)| of the interpolation of samples (at least 2), on the
// grid of Oversampling points a sample. Raises std::bad_alloc when the
// transforms' memory does not fit.
double Band_Limited_Peak(std::span<const double> samples);

}  // namespace crest_factor
