#include "spectrum/purity.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <set>

#include "crest_factor/fftw_planner.hpp"

namespace spectrum {

namespace {

// 10 log10(numerator / denominator) for powers: +inf when the denominator is
// zero, -inf when only the numerator is.
double Decibels(double numerator, double denominator) {
  if (denominator == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(numerator / denominator);
}

// The least power that ties with strongest: magnitudes compared, as the error
// is bounded for them; never above the strongest, which rounding could
// otherwise make.
double Least_Tying(const TPower_Spectrum& power, double strongest) {
  const double floor = std::sqrt(strongest) - power.Tie_Width();
  return floor > 0.0 ? std::min(floor * floor, strongest) : 0.0;
}

// The lowest bin k other than skip (0: none skipped) whose magnitude lies
// within the spectrum's tie width of the strongest such bin: the strongest
// bin, a tie going to the lowest.
std::uint32_t Strongest_Bin(const TPower_Spectrum& power, std::uint32_t skip) {
  double strongest = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k)
    if (k != skip) strongest = std::max(strongest, power[k]);
  const double least = Least_Tying(power, strongest);
  std::uint32_t k = 1;
  while (k == skip || power[k] < least) ++k;
  return k;
}

// The bin that harmonic h of the carrier folds onto.
std::uint32_t Harmonic_Bin(const TPower_Spectrum& power, std::uint32_t carrier, std::uint64_t h) {
  const std::uint64_t n = power.Words();
  std::uint64_t b = h * carrier % n;
  if (b > n / 2) b = n - b;
  return static_cast<std::uint32_t>(b);
}

// The distinct bins that harmonics 2 .. 10 fall on, but DC and the carrier's, in order.
std::set<std::uint32_t> Harmonic_Bins(const TPower_Spectrum& power, std::uint32_t carrier) {
  std::set<std::uint32_t> bins;
  for (std::uint64_t h = 2; h <= Last_Harmonic; ++h) {
    const std::uint32_t b = Harmonic_Bin(power, carrier, h);
    if (b != 0 && b != carrier) bins.insert(b);
  }
  return bins;
}

// A bin that rounding alone could give its power.
bool Is_Empty(const TPower_Spectrum& power, std::uint32_t k) {
  return power[k] <= power.Tie_Width() * power.Tie_Width();
}

// The power of bin k as a figure counts it: none for an empty bin.
double Counted_Power(const TPower_Spectrum& power, std::uint32_t k) { return Is_Empty(power, k) ? 0.0 : power[k]; }

// The summed power of every bin but the carrier, in the order of k.
double Other_Power(const TPower_Spectrum& power, std::uint32_t carrier) {
  double sum = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k)
    if (k != carrier) sum += Counted_Power(power, k);
  return sum;
}

// The summed power of the distinct bins that harmonics 2 .. 10 fall on.
double Harmonic_Power(const TPower_Spectrum& power, std::uint32_t carrier) {
  double sum = 0.0;
  for (const std::uint32_t b : Harmonic_Bins(power, carrier)) sum += Counted_Power(power, b);
  return sum;
}

// The strongest bin but the carrier, none when it is empty.
std::optional<std::uint32_t> Worst_Spur(const TPower_Spectrum& power, std::uint32_t carrier) {
  const std::uint32_t spur = Strongest_Bin(power, carrier);
  if (Is_Empty(power, spur)) return std::nullopt;
  return spur;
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

namespace {

// FFTW's planner keeps global state (its table of known plans, the twiddle
// factors that plans share): of its calls only fftw_execute may run on
// several threads at once. Plans are made and destroyed under this lock, by
// any thread, the band-limited peak's among them.
std::mutex& Planner_Mutex = crest_factor::Fftw_Planner_Mutex();

}  // namespace

void TPower_Spectrum::TFree::operator()(double* data) const noexcept { fftw_free(data); }

void TPower_Spectrum::TDestroy::operator()(fftw_plan_s* plan) const noexcept {
  const std::lock_guard lock(Planner_Mutex);
  fftw_destroy_plan(plan);
}

namespace {

// Room for the real input padded to N/2 + 1 complex outputs.
double* Allocate_Transform(std::uint32_t words) {
  auto* data = static_cast<double*>(fftw_malloc(2 * (words / 2 + std::size_t{1}) * sizeof(double)));
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

// The in-place plan. Planning with FFTW_ESTIMATE costs nothing and leaves the
// input alone; FFTW's own algorithms keep a size with a large prime factor
// O(N log N).
fftw_plan Plan_Transform(std::uint32_t words, double* data) {
  const std::lock_guard lock(Planner_Mutex);
  Reserve_Transform_Room(words);
  fftw_plan plan =
      fftw_plan_dft_r2c_1d(static_cast<int>(words), data, reinterpret_cast<fftw_complex*>(data), FFTW_ESTIMATE);
  // FFTW_ESTIMATE plans every size; only a failure inside FFTW is left.
  if (plan == nullptr) throw std::bad_alloc();
  return plan;
}

// P[k] overwrites the real part of X[k / 2], which has been read by then.
void Store_Powers(double* data, std::uint32_t words) {
  const std::size_t bins = words / 2 + std::size_t{1};
  for (std::size_t k = 0; k < bins; ++k) {
    const double re = data[2 * k];
    const double im = data[2 * k + 1];
    const double magnitude = re * re + im * im;
    data[k] = 2 * k == words ? magnitude : 2.0 * magnitude;
  }
  data[0] = 0.0;
}

void Load_Values(double* data, std::span<const std::int32_t> values) {
  std::transform(values.begin(), values.end(), data, [](std::int32_t v) { return static_cast<double>(v); });
}

}  // namespace

// A spectrum of one table keeps no plan: the transform's memory goes with it.
TPower_Spectrum::TPower_Spectrum(std::span<const std::int32_t> values)
    : TPower_Spectrum(static_cast<std::uint32_t>(values.size())) {
  Transform(values);
  Plan.reset();
}

TPower_Spectrum::TPower_Spectrum(std::uint32_t words) : Word_Count(words) {
  assert(words >= 4 && words <= std::numeric_limits<int>::max());
  Power.reset(Allocate_Transform(Word_Count));
  Plan.reset(Plan_Transform(Word_Count, Power.get()));
}

void TPower_Spectrum::Transform(std::span<const std::int32_t> values) {
  assert(Plan && values.size() == Word_Count);
  Width = Tie_Width_Of(values);
  Load_Values(Power.get(), values);
  fftw_execute(Plan.get());
  Store_Powers(Power.get(), Word_Count);
}

namespace {

// A spur that ties with the carrier may be stronger by rounding alone: 0 dB.
// Without a spur, +inf.
double SFDR_Of(const TPower_Spectrum& power, std::uint32_t carrier, std::optional<std::uint32_t> spur) {
  if (!spur) return std::numeric_limits<double>::infinity();
  return std::max(0.0, Decibels(power[carrier], power[*spur]));
}

}  // namespace

TPurity Measure_Purity(const TPower_Spectrum& power) {
  TPurity purity;
  purity.Carrier_Bin = Strongest_Bin(power, 0);
  purity.Worst_Spur_Bin = Worst_Spur(power, purity.Carrier_Bin);
  const double carrier = power[purity.Carrier_Bin];
  assert(carrier > 0.0);
  purity.SINAD_dB = Decibels(carrier, Other_Power(power, purity.Carrier_Bin));
  purity.SFDR_dBc = SFDR_Of(power, purity.Carrier_Bin, purity.Worst_Spur_Bin);
  purity.THD_dBc = Decibels(Harmonic_Power(power, purity.Carrier_Bin), carrier);
  purity.ENOB_bits = (purity.SINAD_dB - 1.76) / 6.02;
  return purity;
}

double SNR_dB(const TPower_Spectrum& power, std::uint32_t carrier) {
  const auto harmonics = Harmonic_Bins(power, carrier);
  auto next = harmonics.begin();
  double noise = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k) {
    if (next != harmonics.end() && *next == k) {
      ++next;
      continue;
    }
    if (k != carrier) noise += Counted_Power(power, k);
  }
  return Decibels(power[carrier], noise);
}

std::array<THarmonic, Last_Harmonic - 1> Harmonics(const TPower_Spectrum& power, std::uint32_t carrier) {
  std::array<THarmonic, Last_Harmonic - 1> harmonics;
  for (std::uint32_t h = 2; h <= Last_Harmonic; ++h) {
    THarmonic& harmonic = harmonics[h - 2];
    harmonic.Bin = Harmonic_Bin(power, carrier, h);
    if (harmonic.Bin == 0)
      harmonic.Fold = TFold::Dc;
    else if (harmonic.Bin == carrier)
      harmonic.Fold = TFold::Carrier;
    else
      harmonic.Level_dBc = Is_Empty(power, harmonic.Bin) ? -std::numeric_limits<double>::infinity()
                                                         : Decibels(power[harmonic.Bin], power[carrier]);
  }
  return harmonics;
}

namespace {

// The at most count strongest bins that skip leaves and are not empty,
// strongest first, ties lower bin first; levels against P[reference_bin].
template <typename TSkip>
std::vector<TSpur> Strongest_Spurs_Where(const TPower_Spectrum& power, TSkip skip, std::uint32_t reference_bin,
                                         std::size_t count) {
  if (count == 0) return {};
  // The count largest powers first: only bins that tie with the least of
  // them can be among the strongest count.
  std::vector<double> largest;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k) {
    if (skip(k) || Is_Empty(power, k)) continue;
    if (largest.size() == count && power[k] <= largest.back()) continue;
    if (largest.size() == count) largest.pop_back();
    largest.insert(std::upper_bound(largest.begin(), largest.end(), power[k], std::greater<>()), power[k]);
  }
  if (largest.empty()) return {};
  const double least = Least_Tying(power, largest.back());
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k)
    if (!skip(k) && !Is_Empty(power, k) && power[k] >= least) candidates.push_back(k);
  // Strongest first, a tie going to the lowest bin, one bin at a time.
  std::vector<TSpur> spurs;
  while (spurs.size() < count && !candidates.empty()) {
    double strongest = 0.0;
    for (const std::uint32_t k : candidates) strongest = std::max(strongest, power[k]);
    const double tying = Least_Tying(power, strongest);
    const auto chosen =
        std::find_if(candidates.begin(), candidates.end(), [&](std::uint32_t k) { return power[k] >= tying; });
    spurs.push_back({*chosen, Decibels(power[*chosen], power[reference_bin])});
    candidates.erase(chosen);
  }
  return spurs;
}

// Whether k is one of the bins: a lookup in their sorted copy.
class TBin_Set {
public:
  explicit TBin_Set(std::span<const std::uint32_t> bins) : Bins(bins.begin(), bins.end()) {
    std::sort(Bins.begin(), Bins.end());
  }
  bool operator()(std::uint32_t k) const { return std::binary_search(Bins.begin(), Bins.end(), k); }

private:
  std::vector<std::uint32_t> Bins;
};

}  // namespace

std::vector<TSpur> Strongest_Spurs(const TPower_Spectrum& power, std::uint32_t carrier, std::size_t count) {
  return Strongest_Spurs_Where(
      power, [carrier](std::uint32_t k) { return k == carrier; }, carrier, count);
}

std::vector<TSpur> Strongest_Spurs(const TPower_Spectrum& power, std::span<const std::uint32_t> tone_bins,
                                   std::uint32_t reference_bin, std::size_t count) {
  return Strongest_Spurs_Where(power, TBin_Set(tone_bins), reference_bin, count);
}

TSFDR_Range SFDR_Range(const TPower_Spectrum& power) {
  const std::uint32_t carrier = Strongest_Bin(power, 0);
  const std::uint32_t spur = Strongest_Bin(power, carrier);
  const double width = power.Tie_Width();
  const double a = std::sqrt(power[carrier]);
  const double b = std::sqrt(power[spur]);
  TSFDR_Range range;
  range.SFDR_dBc = SFDR_Of(power, carrier, Worst_Spur(power, carrier));
  range.Least_dBc = a > width ? 20.0 * std::log10((a - width) / (b + width)) : -std::numeric_limits<double>::infinity();
  range.Most_dBc = b > width ? 20.0 * std::log10((a + width) / (b - width)) : std::numeric_limits<double>::infinity();
  return range;
}

TSum_Purity Measure_Sum_Purity(const TPower_Spectrum& power, std::span<const std::uint32_t> tone_bins) {
  assert(!tone_bins.empty());
  const TBin_Set is_tone(tone_bins);
  TSum_Purity purity;
  purity.Strongest_Tone_Bin = *std::min_element(tone_bins.begin(), tone_bins.end());
  double tones = 0.0;
  double others = 0.0;
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k) {
    if (!is_tone(k)) {
      others += Counted_Power(power, k);
      continue;
    }
    tones += Counted_Power(power, k);
    if (power[k] > power[purity.Strongest_Tone_Bin]) purity.Strongest_Tone_Bin = k;
  }
  // Ties among the tones and among the spurs go to the lowest bin, as for one carrier.
  const double least_tone = Least_Tying(power, power[purity.Strongest_Tone_Bin]);
  for (std::uint32_t k = 1; k < purity.Strongest_Tone_Bin; ++k)
    if (is_tone(k) && power[k] >= least_tone) {
      purity.Strongest_Tone_Bin = k;
      break;
    }
  const auto spurs = Strongest_Spurs_Where(power, is_tone, purity.Strongest_Tone_Bin, 1);
  if (!spurs.empty()) purity.Worst_Spur_Bin = spurs.front().Bin;
  purity.SINAD_dB = Decibels(tones, others);
  purity.SFDR_dBc = spurs.empty() ? std::numeric_limits<double>::infinity() : -spurs.front().Level_dBc;
  return purity;
}

bool Is_Empty_Bin(const TPower_Spectrum& power, std::uint32_t k) { return Is_Empty(power, k); }

double Bin_Level_dB(const TPower_Spectrum& power, std::uint32_t k, double reference) {
  if (Is_Empty(power, k)) return -std::numeric_limits<double>::infinity();
  return Decibels(power[k], reference);
}

}  // namespace spectrum
