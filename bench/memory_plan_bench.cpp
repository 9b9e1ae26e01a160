// The plan's exact search over all 65,024 sizes: four tones that no size
// holds exactly, and the whole command with the purity of each candidate.
#include <benchmark/benchmark.h>

#include "memory_plan/plan_command.hpp"
#include "memory_plan/plan_search.hpp"

namespace {

memory_plan::TPlan_Request Four_Tones() {
  return {mpq_class(1'500'000'000),
          {mpq_class(10'007'000), mpq_class(23'000'100), mpq_class(47'000'030), mpq_class("91123457")},
          128,
          128,
          8'323'072,
          {}};
}

void Plan_Search_Four_Tones(benchmark::State& state) {
  const auto request = Four_Tones();
  std::size_t candidates = 0;
  for (auto _ : state) {
    const auto plan = memory_plan::Search_Plan(request);
    candidates = plan.Candidates.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(Plan_Search_Four_Tones)->Unit(benchmark::kMillisecond);

// The default rates: nine candidates up to 1920 words, each analysed.
void Plan_Command_Default_Rates(benchmark::State& state) {
  planning::TMemory_Fields fields;
  for (auto _ : state) benchmark::DoNotOptimize(memory_plan::Make_Plan(fields, {}));
}
BENCHMARK(Plan_Command_Default_Rates)->Unit(benchmark::kMillisecond);

}  // namespace
