#pragma once
// Phases that keep the played signal's peak low: the tones' periodic sum,
// looked at on a grid of G points a period, G the least power of two of at
// least 32 times the highest tone's periods (16 points a Nyquist interval, so
// the peak on the grid is within 0.042 dB of the true one, as
// band_limited_peak.hpp proves). From the start phases (Schroeder's), the
// search first clips: the signal is clipped below its peak and transformed
// back, each tone keeping its amplitude and taking the clipped spectrum's
// phase. It then minimises the Lp norm of the grid's values for p = 4, 8, ...
// 1024 by L-BFGS, the gradient in closed form through one transform. The
// phases of the lowest peak seen are kept.
//
// The same inputs give the same phases on every processor when the iteration
// cap ends the search: one thread, FFTW without SIMD codelets, no C library
// function in the loop (phases turn by Cayley's rational rotation), and the
// first and last conversions between degrees and the unit circle taken
// correctly rounded.

#include <cstdint>
#include <vector>

#include "planning/sine_table.hpp"

namespace crest_factor {

// A sum's tones as the search takes them: periods n_k (distinct, at least 1),
// amplitudes a_k (positive) and start phases P_k in degrees, in the sum's
// sine convention a_k sin(2 pi n_k t + P_k pi / 180).
struct TCrest_Tones {
  std::vector<std::uint32_t> Periods;
  std::vector<double> Amplitudes;
  std::vector<double> Start_Degrees;
};

// What the search found: phases in degrees, 0 <= P_k < 360, and the peak on
// its grid of the sum of the tones' amplitudes at those phases.
struct TCrest_Result {
  std::vector<double> Degrees;
  double Peak = 0.0;
  std::uint32_t Iterations = 0;  // the search's steps taken, at most Crest_Iteration_Cap
};

// The steps the search takes at most: the clipping's and the L-BFGS's.
std::uint32_t Crest_Iteration_Cap();

// The search, stopped after seconds (measured from the call, checked between
// steps) or at the iteration cap. Tells progress (Phasing) the steps done
// of the cap; progress may raise to end it. Raises std::bad_alloc when the
// grid does not fit.
TCrest_Result Lowest_Crest_Phases(const TCrest_Tones& tones, double seconds, const planning::TProgress& progress = {});

// The peak on the search's grid of the tones at the given phases in degrees.
double Grid_Peak(const TCrest_Tones& tones, const std::vector<double>& degrees);

}  // namespace crest_factor
