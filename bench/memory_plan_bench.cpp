// The plan's exact search over all 65,024 sizes: four tones that no size
// holds exactly, and the whole command with the purity of each candidate.
// Then the three long plans, each as the whole command (the last 12
// candidates measured on two threads) beside its search alone, the baseline:
//   Long_Plan/0  --clock-rate 1e6 --sine-freq 1                  0.5-1 M words
//   Long_Plan/1  --clock-rate 2.4e9 --tone 100.0001e6            4-8 M words
//   Long_Plan/2  --clock-rate 1e9 --tone 0.3 --step 1 --max-size 2147483647
//                --tolerance-ppm 1000                              2^31 sizes, none measured
//   Long_Plan/3  --clock-rate 1e9 --tone 123.4567891234e6 --step 1
//                --max-size 2147483647 --candidates 2              2^31 sizes, jumped over
//   Long_Plan/4  the same with --tone 78.9012345678e6 besides     two tones
// The search's goals: 0.1 s for Long_Plan_Search/3, 30 s for /4.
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

struct TLong_Plan {
  const char* Clock_Rate;
  const char* Tone;
  const char* Clock_Exact;  // the same rates as GMP reads them, in lowest terms
  const char* Tone_Exact;
  std::uint32_t Step;
  std::uint32_t Max_Size;
  const char* Tolerance_PPM;  // none: nullptr
  std::uint32_t Candidates = 12;
  const char* Second_Tone = nullptr;  // none: nullptr
  const char* Second_Tone_Exact = nullptr;
};

constexpr TLong_Plan Long_Plans[] = {
    {"1e6", "1", "1000000", "1", 128, 8'323'072, nullptr},
    {"2.4e9", "100.0001e6", "2400000000", "1000001/10", 128, 8'323'072, nullptr},
    {"1e9", "0.3", "1000000000", "3/10", 1, 2'147'483'647, "1000"},
    {"1e9", "123.4567891234e6", "1000000000", "617283945617/5000", 1, 2'147'483'647, nullptr, 2},
    {"1e9", "123.4567891234e6", "1000000000", "617283945617/5000", 1, 2'147'483'647, nullptr, 2, "78.9012345678e6",
     "394506172839/5000"},
};

memory_plan::TPlan_Options Long_Options(const TLong_Plan& plan) {
  memory_plan::TPlan_Options options;
  options.Tones = {plan.Tone};
  if (plan.Second_Tone != nullptr) options.Tones.emplace_back(plan.Second_Tone);
  options.Candidates = plan.Candidates;
  options.Step = plan.Step;
  options.Max_Size = plan.Max_Size;
  if (plan.Tolerance_PPM != nullptr) options.Tolerance_PPM = plan.Tolerance_PPM;
  return options;
}

void Long_Plan(benchmark::State& state) {
  const TLong_Plan& plan = Long_Plans[state.range(0)];
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Clock_Rate_Edit, plan.Clock_Rate);
  const auto options = Long_Options(plan);
  for (auto _ : state) benchmark::DoNotOptimize(memory_plan::Make_Plan(fields, options));
}
BENCHMARK(Long_Plan)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Long_Plan_Search(benchmark::State& state) {
  const TLong_Plan& plan = Long_Plans[state.range(0)];
  const mpq_class clock(plan.Clock_Exact);
  const mpq_class tone(plan.Tone_Exact);
  memory_plan::TPlan_Request request{clock, {tone}, plan.Step, plan.Step, plan.Max_Size, {}, plan.Candidates};
  if (plan.Second_Tone_Exact != nullptr) request.Tones.emplace_back(plan.Second_Tone_Exact);
  if (plan.Tolerance_PPM != nullptr) request.Tolerance_PPM = mpq_class(plan.Tolerance_PPM);
  for (auto _ : state) benchmark::DoNotOptimize(memory_plan::Search_Plan(request));
}
BENCHMARK(Long_Plan_Search)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
