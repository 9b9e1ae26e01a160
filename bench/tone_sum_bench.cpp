// The two-tone sum of the largest planned size (the lab's intermodulation
// pair at 12 GS/s, 14 bits signed): written as text and replacing its file,
// against its floor (bench/safe_write: the same bytes, prepared, written the
// same safe way), and computed into memory, against numpy's formula for the
// same sum (bench/peer_numpy_sum.py, the formula alone timed inside Python);
// and the first pass alone, which must end before the first word is written.
// It prints the ratios after the timings, and how many words took MPFR's
// sines in each pass.
//
//   tone_sum_bench [--benchmark_filter=...] [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "planning/field_access.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/sum_file.hpp"
#include "tone_sum/tone_sum.hpp"

namespace {

constexpr std::uint32_t Words = 8'323'072;
constexpr int Bits = 14;

const tone_sum::TSum_Tones& Pair() {
  static const tone_sum::TSum_Tones pair{{"1e9", "1.01e9"}, {}, {}, {}};
  return pair;
}

tone_sum::TTone_Sum_Request Request() { return {"12e9", Words, Pair(), {Bits, true, 0.0, 1.0}}; }

const table_formats::TTable_Format Text{.Format = table_formats::TFormat::Text, .Bits = Bits, .Signed = true};

void Write_Text(const std::filesystem::path& file) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Clock_Rate_Edit, "12e9");
  fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, std::to_string(Words));
  fields.Replace_Text(planning::TField::File_Name_Edit, file.string());
  tone_sum::Write_Tone_Sum_As(fields, Pair(), Text);
}

void Sum_Text(benchmark::State& state) {
  const auto file = bench::Output_Folder() / "sum.txt";
  for (auto _ : state) Write_Text(file);
  state.SetItemsProcessed(state.iterations() * Words);
}

std::vector<std::string> Floor_Arguments() {
  return {SAFE_WRITE, (bench::Output_Folder() / "prepared.txt").string(),
          (bench::Output_Folder() / "floor.txt").string()};
}

void Floor(benchmark::State& state) {
  for (auto _ : state) bench::Run_Process(Floor_Arguments());
  state.SetItemsProcessed(state.iterations() * Words);
}

void Sum_Table(benchmark::State& state) {
  for (auto _ : state) {
    auto table = tone_sum::Tone_Sum_Table(Request());
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * Words);
}

// The first pass alone: the peak, and the sums kept for the words.
void Sum_Peak(benchmark::State& state) {
  for (auto _ : state) {
    auto sum = tone_sum::Prepare_Tone_Sum(Request());
    benchmark::DoNotOptimize(sum.Peak);
  }
  state.SetItemsProcessed(state.iterations() * Words);
}

// The first pass keeping no sums.
void Sum_Peak_Unkept(benchmark::State& state) {
  for (auto _ : state) {
    auto sum = tone_sum::Plan_Tone_Sum(Request());
    tone_sum::Measure_Peak(sum, planning::Table_Sine(), false);
    benchmark::DoNotOptimize(sum.Peak);
  }
  state.SetItemsProcessed(state.iterations() * Words);
}

// The numpy formula's median seconds, for the same divisors and phases.
double Numpy_Seconds() {
  const tone_sum::TTone_Sum sum = tone_sum::Plan_Tone_Sum(Request());
  char command[512];
  std::snprintf(command, sizeof command, "%s %u %.17g %.17g %.17g %.17g %d 5", PEER_NUMPY_SUM, Words,
                sum.Tones[0].Divisor, sum.Tones[0].Phase, sum.Tones[1].Divisor, sum.Tones[1].Phase, Bits);
  FILE* peer = popen(command, "r");
  double seconds = 0.0;
  if (peer == nullptr || std::fscanf(peer, "%lf", &seconds) != 1 || pclose(peer) != 0) return 0.0;
  return seconds;
}

void Print_Slow_Words() {
  tone_sum::TTone_Sum sum = tone_sum::Prepare_Tone_Sum(Request());
  std::vector<std::uint16_t> table(Words);
  const std::uint32_t slow = tone_sum::Fill_Sum_Amplitudes(planning::Table_Sine(), sum, 0, Words, table.data());
  std::printf("Slow_Path: %u of %u words took MPFR's sines (%.*s)\n", slow, Words,
              static_cast<int>(planning::Table_Sine().Name.size()), planning::Table_Sine().Name.data());
}

void Print_Ratios(const std::map<std::string, double>& seconds) {
  const auto text = seconds.find("Sum_Text");
  const auto floor = seconds.find("Floor");
  if (text != seconds.end() && floor != seconds.end())
    std::printf("Sum_Text: %.3fx its floor (%.1f ms against %.1f ms)\n", text->second / floor->second,
                text->second * 1e3, floor->second * 1e3);
  const auto table = seconds.find("Sum_Table");
  if (table == seconds.end()) return;
  const double numpy = Numpy_Seconds();
  std::printf("Sum_Table: %.1f ms, %.1fx faster than numpy's formula (%.1f ms)\n", table->second * 1e3,
              numpy / table->second, numpy * 1e3);
}

// Medians of alternating runs unless the command line asks for repetitions.
void Add_Default_Repetitions(std::vector<char*>& arguments) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  for (const char* argument : arguments)
    if (std::string_view(argument).starts_with("--benchmark_repetitions")) return;
  arguments.insert(arguments.begin() + 1, {repetitions, interleaving, aggregates});
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Sum_Text", Sum_Text)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Floor", Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Sum_Table", Sum_Table)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Sum_Peak", Sum_Peak)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Sum_Peak_Unkept", Sum_Peak_Unkept)->Unit(benchmark::kMillisecond)->UseRealTime();
  std::vector<char*> arguments(argv, argv + argc);
  Add_Default_Repetitions(arguments);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The prepared bytes, and former files for both to replace from their first run on.
  Write_Text(bench::Output_Folder() / "prepared.txt");
  Write_Text(bench::Output_Folder() / "sum.txt");
  bench::Run_Process(Floor_Arguments());
  bench::TRatio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Print_Ratios(reporter.Seconds);
  Print_Slow_Words();
  std::filesystem::remove_all(bench::Output_Folder());
  benchmark::Shutdown();
  return 0;
}
