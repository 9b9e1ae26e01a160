// The worst-case search: no size reaches the exit error, so all 65,024 steps run.
#include <benchmark/benchmark.h>

#include "planning/min_memory.hpp"

namespace {

// Times the same search twice, called directly with two periods and through the command that reads
// a clock rate and a sine frequency as text; both stand for 1.5e9 / 10007, about 149,895.07 clocks
// a sine period.
void Search_Worst_Case(benchmark::State& state) {
  // 1e12 turns seconds into picoseconds: about 666.67 here and about 99,930,049 for the sine.
  const double clock_period = (1.0 / 1.5e9) * 1e12;
  const double sine_period = (1.0 / 10007.0) * 1e12;
  for (auto _ : state) {
    benchmark::DoNotOptimize(planning::Search_Min_Memory(clock_period, sine_period));
  }
}
BENCHMARK(Search_Worst_Case)->Unit(benchmark::kMicrosecond);

void Calculate_Command_Worst_Case(benchmark::State& state) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Clock_Rate_Edit, "1.5e9");
  fields.Replace_Text(planning::TField::Sine_Freq_Edit, "10007");
  for (auto _ : state) planning::Calculate_Min_Memory(fields);
}
BENCHMARK(Calculate_Command_Worst_Case)->Unit(benchmark::kMicrosecond);

}  // namespace
