// The lowest-crest phase law (crest_factor/lowest_crest.hpp) on equal tones at
// bins 1 .. N of a 16-bit table of max(16 N, 4096) words, and on the sparse
// set of bins 1, 2, 4, ... 512: each run's counters are the played signal's
// crest factor in dB (Analog_Crest_Factor_dB, as the sum's report measures
// it) of the law's table next to schroeder's and newman's, and the search's
// steps. One search a run, bounded by --crest-time's default of 10 s.
//
//   lowest_crest_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "crest_factor/band_limited_peak.hpp"
#include "crest_factor/lowest_crest.hpp"
#include "tone_sum/tone_sum.hpp"

namespace {

using tone_sum::TPhase_Law;

// The analogue crest factor of a 16-bit table of words words (clock: words
// Hz, so tone k at k Hz plays k periods) of tones at bins with phases.
double Analog_Crest_dB(std::uint32_t words, const std::vector<std::uint32_t>& bins, const std::vector<double>& phases) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = std::to_string(words);
  request.Words = words;
  for (const auto bin : bins) request.Sum.Tones.push_back(std::to_string(bin));
  request.Sum.Phases_Degrees = phases;
  request.Word.Bits = 16;
  const auto table = tone_sum::Tone_Sum_Table(request);
  std::vector<double> doubled(table.size());
  double squares = 0.0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    doubled[i] = 2.0 * table[i] - 65535.0;
    squares += doubled[i] * doubled[i];
  }
  const double rms = std::sqrt(squares / static_cast<double>(table.size()));
  return 20.0 * std::log10(crest_factor::Band_Limited_Peak(doubled) / rms);
}

void Measure(benchmark::State& state, const std::vector<std::uint32_t>& bins, std::uint32_t words) {
  crest_factor::TCrest_Tones tones{bins, std::vector<double>(bins.size(), 1.0),
                                   tone_sum::Law_Phases({TPhase_Law::Schroeder, 0}, bins.size())};
  crest_factor::TCrest_Result found;
  for (auto _ : state) found = crest_factor::Lowest_Crest_Phases(tones, tone_sum::Default_Crest_Seconds);
  state.counters["lowest_crest_dB"] = Analog_Crest_dB(words, bins, found.Degrees);
  state.counters["schroeder_dB"] = Analog_Crest_dB(words, bins, tones.Start_Degrees);
  state.counters["newman_dB"] =
      Analog_Crest_dB(words, bins, tone_sum::Law_Phases({TPhase_Law::Newman, 0}, bins.size()));
  state.counters["steps"] = found.Iterations;
}

void Equal_Tones(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint32_t> bins;
  for (std::uint32_t k = 1; k <= n; ++k) bins.push_back(k);
  Measure(state, bins, std::max<std::uint32_t>(16 * n, 4096));
}

void Sparse_Tones(benchmark::State& state) {
  std::vector<std::uint32_t> bins;
  for (std::uint32_t k = 1; k <= 512; k *= 2) bins.push_back(k);
  Measure(state, bins, 4096);
}

BENCHMARK(Equal_Tones)->Arg(8)->Arg(32)->Arg(128)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Sparse_Tones)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
