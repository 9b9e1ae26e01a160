#include "spectrum/purity.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <set>

namespace spectrum {

namespace {

constexpr std::uint64_t Last_Harmonic = 10;

// 10 log10(numerator / denominator) for powers: +inf when the denominator is
// zero, -inf when only the numerator is.
double Decibels(double numerator, double denominator) {
  if (denominator == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(numerator / denominator);
}

// The strongest bin, the strongest of the others and the sum of the others,
// each on the lowest k on a tie, in one pass over P[1 .. N/2].
struct TScan {
  std::uint32_t Carrier = 1;
  std::uint32_t Spur = 0;
  double Others = 0.0;
};

TScan Scan(const TPower_Spectrum& power) {
  TScan scan;
  for (std::uint32_t k = 2; k <= power.Last_Bin(); ++k) {
    const double p = power[k];
    if (p > power[scan.Carrier]) {
      // The former carrier is at least as strong as every other bin so far,
      // and it is the lowest of any that tie with it: it is the spur now.
      scan.Others += power[scan.Carrier];
      scan.Spur = scan.Carrier;
      scan.Carrier = k;
    } else {
      scan.Others += p;
      if (scan.Spur == 0 || p > power[scan.Spur]) scan.Spur = k;
    }
  }
  return scan;
}

// The summed power of the distinct bins that harmonics 2 .. 10 fall on.
double Harmonic_Power(const TPower_Spectrum& power, std::uint32_t carrier) {
  const std::uint64_t n = power.Words();
  std::set<std::uint64_t> bins;
  for (std::uint64_t h = 2; h <= Last_Harmonic; ++h) {
    std::uint64_t b = h * carrier % n;
    if (b > n / 2) b = n - b;
    if (b != 0 && b != carrier) bins.insert(b);
  }
  double sum = 0.0;
  for (const std::uint64_t b : bins) sum += power[static_cast<std::uint32_t>(b)];
  return sum;
}

}  // namespace

void TPower_Spectrum::TFree::operator()(double* data) const noexcept { fftw_free(data); }

TPower_Spectrum::TPower_Spectrum(std::span<const std::int32_t> values)
    : Word_Count(static_cast<std::uint32_t>(values.size())) {
  assert(values.size() >= 4 && values.size() <= std::numeric_limits<int>::max());
  // In place: the real input padded to N/2 + 1 complex outputs. Planning with
  // FFTW_ESTIMATE costs nothing and leaves the input alone; FFTW's own
  // algorithms keep a size with a large prime factor O(N log N).
  const std::size_t bins = Last_Bin() + std::size_t{1};
  Power.reset(static_cast<double*>(fftw_malloc(2 * bins * sizeof(double))));
  if (!Power) throw std::bad_alloc();
  double* data = Power.get();
  std::transform(values.begin(), values.end(), data, [](std::int32_t v) { return static_cast<double>(v); });
  fftw_plan plan =
      fftw_plan_dft_r2c_1d(static_cast<int>(Word_Count), data, reinterpret_cast<fftw_complex*>(data), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  // P[k] overwrites the real part of X[k / 2], which has been read by then.
  for (std::size_t k = 0; k < bins; ++k) {
    const double re = data[2 * k];
    const double im = data[2 * k + 1];
    const double magnitude = re * re + im * im;
    data[k] = 2 * k == Word_Count ? magnitude : 2.0 * magnitude;
  }
  data[0] = 0.0;
}

TPurity Measure_Purity(const TPower_Spectrum& power) {
  const TScan scan = Scan(power);
  TPurity purity;
  purity.Carrier_Bin = scan.Carrier;
  purity.Worst_Spur_Bin = scan.Spur;
  const double carrier = power[purity.Carrier_Bin];
  assert(carrier > 0.0);
  purity.SINAD_dB = Decibels(carrier, scan.Others);
  purity.SFDR_dBc = Decibels(carrier, power[purity.Worst_Spur_Bin]);
  purity.THD_dBc = Decibels(Harmonic_Power(power, purity.Carrier_Bin), carrier);
  purity.ENOB_bits = (purity.SINAD_dB - 1.76) / 6.02;
  return purity;
}

}  // namespace spectrum
