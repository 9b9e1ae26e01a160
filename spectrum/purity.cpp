#include "spectrum/purity.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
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

// The lowest bin k other than skip (0: none skipped) whose magnitude lies
// within the spectrum's tie width of the strongest such bin: the strongest
// bin, a tie going to the lowest.
std::uint32_t Strongest_Bin(const TPower_Spectrum& power, std::uint32_t skip) {
  double strongest = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k)
    if (k != skip) strongest = std::max(strongest, power[k]);
  // The least power that ties: magnitudes compared, as the error is bounded
  // for them; never above the strongest, which rounding could otherwise make.
  const double floor = std::sqrt(strongest) - power.Tie_Width();
  const double least = floor > 0.0 ? std::min(floor * floor, strongest) : 0.0;
  std::uint32_t k = 1;
  while (k == skip || power[k] < least) ++k;
  return k;
}

// The summed power of every bin but the carrier, in the order of k.
double Other_Power(const TPower_Spectrum& power, std::uint32_t carrier) {
  double sum = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k)
    if (k != carrier) sum += power[k];
  return sum;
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

// The largest prime factor of n > 1.
std::uint32_t Largest_Prime_Factor(std::uint32_t n) {
  std::uint32_t largest = 1;
  for (std::uint32_t p = 2; p <= n / p; ++p) {
    while (n % p == 0) {
      largest = p;
      n /= p;
    }
  }
  return std::max(largest, n);
}

// The memory that FFTW 3.3 takes besides the data to plan and run the N-point
// real transform, with a quarter to spare over the most measured for every N
// up to 20,000 and for some 160 sizes up to 2^25: a fixed part (the planner, the
// codelets' twiddle factors), up to 16 bytes a word (twiddle factors and a
// buffer of N words), and up to 128 bytes for each word of the largest prime
// factor p, which FFTW turns into a convolution of about 2p points (Rader's
// or Bluestein's algorithm): its twiddle factors and buffers, its children's
// twiddle factors and buffers.
std::size_t Transform_Room(std::uint32_t n) {
  constexpr std::size_t Fixed = std::size_t{4} << 20;
  return Fixed + 20 * std::size_t{n} + 160 * std::size_t{Largest_Prime_Factor(n)};
}

// FFTW's allocator ends the process when memory runs out. So that it never
// does, the room that the transform takes is tried first as one block:
// allocated and freed, it leaves that much for FFTW's own blocks.
void Reserve_Transform_Room(std::uint32_t n) {
  void* room = fftw_malloc(Transform_Room(n));
  if (room == nullptr) throw std::bad_alloc();
  fftw_free(room);
}

// The width within which two bins' magnitudes may be equal. FFTW's transform
// is normwise stable: the computed X differs from the exact one by at most
// c log2(N) eps ||X|| in the 2-norm (Cooley-Tukey on accurate twiddle factors:
// c about 5), and so does each X[k]; a prime size runs as a convolution of
// transforms of about 2N points. 32 log2(2N) eps ||X|| bounds that with room
// to spare, where ||X||^2 = N sum v^2 (Parseval). A magnitude sqrt(P[k]) is
// sqrt(2) |X[k]| at most, so two bins whose magnitudes lie within twice
// sqrt(2) times that bound may be equal.
double Tie_Width_Of(std::span<const std::int32_t> values) {
  double energy = 0.0;
  for (const std::int32_t v : values) energy += static_cast<double>(v) * static_cast<double>(v);
  const double n = static_cast<double>(values.size());
  const double error = 32.0 * std::log2(2.0 * n) * std::numeric_limits<double>::epsilon() * std::sqrt(n * energy);
  return 2.0 * std::numbers::sqrt2 * error;
}

}  // namespace

void TPower_Spectrum::TFree::operator()(double* data) const noexcept { fftw_free(data); }

TPower_Spectrum::TPower_Spectrum(std::span<const std::int32_t> values)
    : Word_Count(static_cast<std::uint32_t>(values.size())), Width(Tie_Width_Of(values)) {
  assert(values.size() >= 4 && values.size() <= std::numeric_limits<int>::max());
  // In place: the real input padded to N/2 + 1 complex outputs. Planning with
  // FFTW_ESTIMATE costs nothing and leaves the input alone; FFTW's own
  // algorithms keep a size with a large prime factor O(N log N).
  const std::size_t bins = Last_Bin() + std::size_t{1};
  Power.reset(static_cast<double*>(fftw_malloc(2 * bins * sizeof(double))));
  if (!Power) throw std::bad_alloc();
  double* data = Power.get();
  std::transform(values.begin(), values.end(), data, [](std::int32_t v) { return static_cast<double>(v); });
  Reserve_Transform_Room(Word_Count);
  fftw_plan plan =
      fftw_plan_dft_r2c_1d(static_cast<int>(Word_Count), data, reinterpret_cast<fftw_complex*>(data), FFTW_ESTIMATE);
  // FFTW_ESTIMATE plans every size; only a failure inside FFTW is left.
  if (plan == nullptr) throw std::bad_alloc();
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
  TPurity purity;
  purity.Carrier_Bin = Strongest_Bin(power, 0);
  purity.Worst_Spur_Bin = Strongest_Bin(power, purity.Carrier_Bin);
  const double carrier = power[purity.Carrier_Bin];
  assert(carrier > 0.0);
  purity.SINAD_dB = Decibels(carrier, Other_Power(power, purity.Carrier_Bin));
  // A spur that ties with the carrier may be stronger by rounding alone: 0 dB.
  purity.SFDR_dBc = std::max(0.0, Decibels(carrier, power[purity.Worst_Spur_Bin]));
  purity.THD_dBc = Decibels(Harmonic_Power(power, purity.Carrier_Bin), carrier);
  purity.ENOB_bits = (purity.SINAD_dB - 1.76) / 6.02;
  return purity;
}

}  // namespace spectrum
