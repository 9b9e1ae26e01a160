// The played signal's peak (crest_factor/band_limited_peak.hpp: 16 inverse
// transforms of N points) against the report's power spectrum of the same
// words (one transform), the floor of a sum's analysis: what the Analog_*
// lines add to it. Tables of 32 tones of random phases (fixed seed), built
// outside the timed loop.
//
//   band_limited_peak_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "crest_factor/band_limited_peak.hpp"
#include "spectrum/purity.hpp"

namespace {

// A 16-bit sum of 32 tones at full scale, as codes around zero.
std::vector<std::int32_t> Sum_Codes(std::size_t words) {
  std::mt19937_64 random(38);
  std::uniform_real_distribution<double> turn(0.0, 6.283185307179586);
  std::vector<double> sum(words, 0.0);
  for (int k = 1; k <= 32; ++k) {
    const double phase = turn(random);
    for (std::size_t i = 0; i < words; ++i)
      sum[i] += std::sin(6.283185307179586 * static_cast<double>((i * static_cast<std::size_t>(17 * k)) % words) /
                             static_cast<double>(words) +
                         phase);
  }
  double peak = 0.0;
  for (const double s : sum) peak = std::max(peak, std::fabs(s));
  std::vector<std::int32_t> codes(words);
  for (std::size_t i = 0; i < words; ++i) codes[i] = static_cast<std::int32_t>(std::lround(sum[i] * 32767.0 / peak));
  return codes;
}

void Played_Peak(benchmark::State& state) {
  const auto codes = Sum_Codes(static_cast<std::size_t>(state.range(0)));
  const std::vector<double> samples(codes.begin(), codes.end());
  for (auto _ : state) benchmark::DoNotOptimize(crest_factor::Band_Limited_Peak(samples));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Power_Spectrum(benchmark::State& state) {
  const auto codes = Sum_Codes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const spectrum::TPower_Spectrum power(codes);
    benchmark::DoNotOptimize(power[1]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Played_Peak)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(Power_Spectrum)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
