// The NCO's goals: the full report of a 48-bit accumulator on a ROM of 2^12
// 16-bit words under 10 ms, the map of 10,000 frequencies under 1 s. The
// baseline beside each is the ROM's own analysis (its one transform and
// purity), which the report cannot undercut: the ratio shows what the lines
// of 2^48 clocks cost beyond it.
//
//   nco_bench [--benchmark_repetitions=5]

#include <benchmark/benchmark.h>

#include "nco/nco_map.hpp"
#include "nco/nco_report.hpp"
#include "nco/rom.hpp"
#include "spectrum/purity.hpp"

namespace {

constexpr unsigned Accumulator_Bits = 48;
constexpr unsigned ROM_Address_Bits = 12;
constexpr planning::TWord_Shape Word{16, true, 0.0, 1.0};

mpq_class Rate(const char* text) {
  mpq_class value(text);
  value.canonicalize();
  return value;
}

// The ROM built, transformed and its purity measured: the baseline.
void Rom_Analysis(benchmark::State& state) {
  for (auto _ : state) {
    const auto rom = nco::Rom_Values(ROM_Address_Bits, Word, false);
    const spectrum::TPower_Spectrum power(rom);
    benchmark::DoNotOptimize(spectrum::Measure_Purity(power));
  }
}
BENCHMARK(Rom_Analysis)->Unit(benchmark::kMillisecond);

// The whole report from the wanted frequency: the ROM, its transform, the
// tuning word and the strongest lines of 2^48 clocks.
void Nco_Report(benchmark::State& state) {
  const mpq_class clock = Rate("250000000");
  const mpq_class wanted = Rate("10000000");
  for (auto _ : state) {
    nco::TNco_Spectrum lines(nco::Rom_Values(ROM_Address_Bits, Word, false));
    benchmark::DoNotOptimize(nco::Make_Report(lines, clock, wanted, Accumulator_Bits));
  }
}
BENCHMARK(Nco_Report)->Unit(benchmark::kMillisecond);

// 10,000 frequencies of 9 .. 11 MHz, their spurs within the band and overall.
void Nco_Map(benchmark::State& state) {
  const mpq_class clock = Rate("250000000");
  const nco::TMap_Band band{Rate("9000000"), Rate("10999800"), Rate("200")};
  for (auto _ : state) {
    nco::TNco_Spectrum lines(nco::Rom_Values(ROM_Address_Bits, Word, false));
    const auto rows = nco::Nco_Map(lines, clock, Accumulator_Bits, band);
    benchmark::DoNotOptimize(rows.data());
    state.counters["rows"] = static_cast<double>(rows.size());
  }
}
BENCHMARK(Nco_Map)->Unit(benchmark::kMillisecond);

}  // namespace
