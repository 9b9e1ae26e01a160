/*
 * Transforms the samples once, then runs one inverse transform for each of the Oversampling shifts
 * within a sample and keeps the largest magnitude over them all. The spectrum stays in bin and is
 * copied to turned each round, because the complex-to-real transform may overwrite its input.
 */
#include "crest_factor/band_limited_peak.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <vector>

#include "crest_factor/fftw_planner.hpp"

namespace crest_factor {

namespace {

constexpr double Two_Pi = 6.283185307179586;

}  // namespace

double Band_Limited_Peak(std::span<const double> samples) {
  assert(samples.size() >= 2);
  const int n = static_cast<int>(samples.size());
  const std::size_t bins = samples.size() / 2 + 1;
  auto real = Fftw_Array<double>(samples.size());
  auto spectrum = Fftw_Array<fftw_complex>(bins);
  auto turned = Fftw_Array<fftw_complex>(bins);
  // Declared outside the locked block: if planning throws, the lock is released before a plan's
  // deleter takes the same non-recursive mutex.
  TFftw_Plan forward, inverse;
  {
    const std::lock_guard lock(Fftw_Planner_Mutex());
    forward = Planned(fftw_plan_dft_r2c_1d(n, real.get(), spectrum.get(), FFTW_ESTIMATE));
    inverse = Planned(fftw_plan_dft_c2r_1d(n, turned.get(), real.get(), FFTW_ESTIMATE));
  }
  std::copy(samples.begin(), samples.end(), real.get());
  fftw_execute(forward.get());
  // The unnormalised inverse gives N x; each step turns bin k by 2 pi k / (L N).
  std::vector<std::complex<double>> step(bins), bin(bins);
  const double grid = static_cast<double>(Oversampling) * static_cast<double>(n);
  for (std::size_t k = 0; k < bins; ++k) {
    step[k] = std::polar(1.0, Two_Pi * static_cast<double>(k) / grid);
    bin[k] = {spectrum[k][0], spectrum[k][1]};
  }
  double peak = 0.0;
  for (std::uint32_t j = 0; j < Oversampling; ++j) {
    for (std::size_t k = 0; k < bins; ++k) {
      turned[k][0] = bin[k].real();
      turned[k][1] = bin[k].imag();
      // The turns accumulate, so round j sees bin k turned j times: with N = 4, bin 1 moves by 2
      // pi / 64 a round.
      bin[k] *= step[k];
    }
    // The Nyquist bin of an even N stays real: cos of its turn, the split's.
    if (samples.size() % 2 == 0) turned[bins - 1][1] = 0.0;
    fftw_execute(inverse.get());
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(real[static_cast<std::size_t>(i)]));
  }
  return peak / static_cast<double>(n);
}

}  // namespace crest_factor
