// The sine table command for the largest planned size against a bare loop that
// only computes the same amplitudes with the C library's sin and ceil: writing
// a new file and replacing the file of the run before, in this process and as
// a whole quarnel-cli process, the latter next to the numpy peer
// (bench/peer_numpy.py).
// Also each file format against the window's text file, each format's whole
// quarnel-cli process replacing its file against its floor (bench/safe_write:
// the same bytes, prepared, written the same safe way), and the table and
// command with a phase and an amplitude against those without. Without options
// of its own it runs 5 repetitions of each benchmark in random order,
// alternating them, and takes the medians; it prints the ratios, the peak
// memory per line and the words that took the correctly rounded sine of MPFR
// (the slow path) after the timings.
//
//   sine_table_bench [--benchmark_filter=...] [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_support.hpp"
#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "planning/sine_table.hpp"
#include "table_formats/table_formats.hpp"

namespace {

constexpr std::uint32_t Lines = 8'323'072;
constexpr double Two_Pi = 6.283185307179586;

struct TDivisor {
  const char* Name;
  const char* Text;
};
constexpr TDivisor Divisors[] = {{"D7.5", "7.500000"}, {"D149895", "149895.073449"}};

planning::TMemory_Fields Fields_For(const TDivisor& divisor) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Divisor_Edit, divisor.Text);
  fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, std::to_string(Lines));
  fields.Replace_Text(planning::TField::File_Name_Edit, (bench::Output_Folder() / "table.txt").string());
  return fields;
}

// The divisor of the format benchmarks: the default table, grown to the
// largest planned size.
constexpr TDivisor Format_Divisor = Divisors[0];

// The formats that hold a table of Lines words.
std::vector<table_formats::TFormat_Name> Benchmarked_Formats() {
  std::vector<table_formats::TFormat_Name> formats;
  for (const auto& row : table_formats::Format_Names) {
    const auto limit = table_formats::Word_Limit(row.Format);
    if (!limit || *limit >= Lines) formats.push_back(row);
  }
  return formats;
}

void Format_Command(benchmark::State& state, table_formats::TFormat format) {
  auto fields = Fields_For(Format_Divisor);
  for (auto _ : state) table_formats::Write_Sinewave_As(fields, {format});
  state.SetItemsProcessed(state.iterations() * Lines);
}

// A phase and a backed-off amplitude (-1 dB), which must cost nothing.
constexpr planning::TSine_Shape Shaped = {planning::Default_Bits, 30.0, 0.8912509381337456};

// Removes file outside the timing: writing a new file. Freeing the blocks of
// the file that a run replaces takes a good part of that run on a file system
// that discards freed blocks at once.
void Remove_Untimed(benchmark::State& state, const std::filesystem::path& file) {
  state.PauseTiming();
  std::filesystem::remove(file);
  state.ResumeTiming();
}

// The command in this process, replacing the file of the run before or, with
// new_file, writing a new one; of the shape given.
void Command(benchmark::State& state, TDivisor divisor, bool new_file, planning::TSine_Shape shape) {
  auto fields = Fields_For(divisor);
  for (auto _ : state) {
    if (new_file) Remove_Untimed(state, bench::Output_Folder() / "table.txt");
    table_formats::Write_Sinewave(fields, {}, shape);
  }
  state.SetItemsProcessed(state.iterations() * Lines);
}

// Whole processes writing file, the same way.
void Whole_Process(benchmark::State& state, const std::vector<std::string>& arguments,
                   const std::filesystem::path& file, bool new_file) {
  for (auto _ : state) {
    if (new_file) Remove_Untimed(state, file);
    bench::Run_Process(arguments);
  }
  state.SetItemsProcessed(state.iterations() * Lines);
}

const std::filesystem::path& Cli_File() {
  static const std::filesystem::path file = bench::Output_Folder() / "cli.txt";
  return file;
}

const std::filesystem::path& Peer_File() {
  static const std::filesystem::path file = bench::Output_Folder() / "numpy.txt";
  return file;
}

std::vector<std::string> Cli_Arguments(const TDivisor& divisor) {
  return {QUARNEL_CLI,           "--divisor",   divisor.Text,        "--memory-size",
          std::to_string(Lines), "--file-name", Cli_File().string(), "write"};
}

// The file of a format's whole process, the prepared copy of its bytes, and
// the file that the floor replaces.
std::filesystem::path Format_File(std::string_view name, std::string_view role) {
  return bench::Output_Folder() / (std::string(role) + "." + std::string(name));
}

std::vector<std::string> Cli_Format_Arguments(std::string_view name, const std::filesystem::path& file) {
  return {QUARNEL_CLI, "--divisor",       Format_Divisor.Text, "--memory-size", std::to_string(Lines),
          "--format",  std::string(name), "--file-name",       file.string(),   "write"};
}

std::vector<std::string> Floor_Arguments(std::string_view name) {
  return {SAFE_WRITE, Format_File(name, "prepared").string(), Format_File(name, "floor").string()};
}

// The prepared bytes, and a former file for each process to replace from its
// first run on.
void Prepare_Floors() {
  for (const auto& [name, format] : Benchmarked_Formats()) {
    bench::Run_Process(Cli_Format_Arguments(name, Format_File(name, "prepared")));
    bench::Run_Process(Cli_Format_Arguments(name, Format_File(name, "cli")));
    bench::Run_Process(Floor_Arguments(name));
  }
}

std::vector<std::string> Peer_Arguments(const TDivisor& divisor) {
  return {PEER_NUMPY, divisor.Text, std::to_string(Lines), Peer_File().string()};
}

void Table_Only(benchmark::State& state, TDivisor divisor, planning::TSine_Shape shape) {
  const double D = number_text::Text_To_Float(divisor.Text);
  for (auto _ : state) {
    auto table = planning::Build_Table(Lines, D, shape);
    benchmark::DoNotOptimize(table.get());
  }
  state.SetItemsProcessed(state.iterations() * Lines);
}

void Bare_Loop(benchmark::State& state, TDivisor divisor) {
  const double D = number_text::Text_To_Float(divisor.Text);
  std::vector<std::int32_t> amplitudes(Lines);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < Lines; ++i)
      amplitudes[i] = static_cast<std::int32_t>(std::ceil(std::sin(i * Two_Pi / D) * 255.5 + 255.5));
    benchmark::DoNotOptimize(amplitudes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Lines);
}

// The peak resident memory of a child that runs the command once, less that
// of a child that only sets up, in bytes per line. A child starts with its
// parent's resident pages, the heap that earlier benchmarks freed but malloc
// kept included: measure before them.
double Peak_Bytes_Per_Line(const TDivisor& divisor, table_formats::TFormat format = {}) {
  auto peak_kib = [&](bool run) {
    auto fields = Fields_For(divisor);
    const pid_t child = fork();
    if (child == 0) {
      if (run) table_formats::Write_Sinewave_As(fields, {format});
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss);
  };
  return (peak_kib(true) - peak_kib(false)) * 1024.0 / Lines;
}

void Print_Ratio(const std::map<std::string, double>& seconds, const std::string& name, const std::string& bare) {
  const auto found = seconds.find(name);
  const auto base = seconds.find(bare);
  if (found == seconds.end() || base == seconds.end()) return;
  std::printf("%s: %.3fx the bare loop, %.2f ns a line\n", name.c_str(), found->second / base->second,
              found->second * 1e9 / Lines);
}

void Print_Ratios(const std::map<std::string, double>& seconds, const std::map<std::string, double>& peaks) {
  for (const auto& divisor : Divisors) {
    const std::string suffix = std::string("/") + divisor.Name;
    const std::string bare = "Bare_Loop" + suffix;
    if (!seconds.contains(bare)) continue;
    for (const char* contender : {"Command_New_File", "Command_Replacing", "Command_Shaped_Replacing", "Cli_New_File",
                                  "Cli_Replacing", "Table_Only", "Table_Shaped"})
      Print_Ratio(seconds, contender + suffix, bare);
    for (const auto& [shaped, plain] :
         {std::pair{"Table_Shaped", "Table_Only"}, std::pair{"Command_Shaped_Replacing", "Command_Replacing"}}) {
      const auto found = seconds.find(shaped + suffix);
      const auto base = seconds.find(plain + suffix);
      if (found != seconds.end() && base != seconds.end())
        std::printf("%s%s: %.3fx %s\n", shaped, suffix.c_str(), found->second / base->second, plain);
    }
    std::printf("%s: %.2f ns a line\n", bare.c_str(), seconds.at(bare) * 1e9 / Lines);
    std::printf("Command%s: peak memory %.2f bytes a line\n", suffix.c_str(), peaks.at(divisor.Name));
    const auto cli = seconds.find("Cli_Replacing" + suffix);
    const auto peer = seconds.find("Peer_Numpy" + suffix);
    if (cli != seconds.end() && peer != seconds.end())
      std::printf("Cli_Replacing%s: %.1fx faster than numpy\n", suffix.c_str(), peer->second / cli->second);
  }
  for (const auto& [name, format] : table_formats::Format_Names) {
    const auto cli = seconds.find("Cli_Format/" + std::string(name));
    const auto floor = seconds.find("Floor/" + std::string(name));
    if (cli == seconds.end() || floor == seconds.end()) continue;
    std::printf("Cli_Format/%.*s: %.3fx its floor (%.1f ms against %.1f ms)\n", static_cast<int>(name.size()),
                name.data(), cli->second / floor->second, cli->second * 1e3, floor->second * 1e3);
  }
  const auto text = seconds.find("Format/text");
  for (const auto& [name, format] : table_formats::Format_Names) {
    const auto found = seconds.find("Format/" + std::string(name));
    if (found == seconds.end() || text == seconds.end()) continue;
    std::printf("Format/%.*s: %.3fx text, %.2f ns a line, peak memory %.2f bytes a line\n",
                static_cast<int>(name.size()), name.data(), found->second / text->second, found->second * 1e9 / Lines,
                peaks.at("Format/" + std::string(name)));
  }
}

void Print_Slow_Words() {
  // Divisor 4: every odd line a crest or a trough.
  constexpr TDivisor Slow_Divisors[] = {Divisors[0], Divisors[1], {"D4", "4.000000"}, {"D-0.333333", "-0.333333"}};
  std::vector<std::uint16_t> table(Lines);
  for (const auto& divisor : Slow_Divisors) {
    const double D = number_text::Text_To_Float(divisor.Text);
    for (const bool shaped : {false, true}) {
      const std::uint32_t slow = planning::Fill_Amplitudes(
          planning::Table_Sine(), D, shaped ? Shaped : planning::TSine_Shape{}, 0, Lines, table.data());
      std::printf("Slow_Path%s/%s: %u of %u words took MPFR's sine (%.*s)\n", shaped ? "_Shaped" : "", divisor.Name,
                  slow, Lines, static_cast<int>(planning::Table_Sine().Name.size()),
                  planning::Table_Sine().Name.data());
    }
  }
}

// Medians of alternating runs unless the command line asks for repetitions.
void Add_Default_Repetitions(std::vector<char*>& arguments) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  const bool given = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::string_view(argument).starts_with("--benchmark_repetitions");
  });
  if (!given) arguments.insert(arguments.begin() + 1, {repetitions, interleaving, aggregates});
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& divisor : Divisors) {
    const std::string suffix = std::string("/") + divisor.Name;
    benchmark::RegisterBenchmark(("Command_New_File" + suffix).c_str(), Command, divisor, true, planning::TSine_Shape{})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Command_Replacing" + suffix).c_str(), Command, divisor, false,
                                 planning::TSine_Shape{})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Command_Shaped_Replacing" + suffix).c_str(), Command, divisor, false, Shaped)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Table_Only" + suffix).c_str(), Table_Only, divisor, planning::TSine_Shape{})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Table_Shaped" + suffix).c_str(), Table_Only, divisor, Shaped)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Bare_Loop" + suffix).c_str(), Bare_Loop, divisor)->Unit(benchmark::kMillisecond);
  }
  for (const auto& [name, format] : Benchmarked_Formats())
    benchmark::RegisterBenchmark(("Format/" + std::string(name)).c_str(), Format_Command, format)
        ->Unit(benchmark::kMillisecond);
  for (const auto& [name, format] : Benchmarked_Formats()) {
    benchmark::RegisterBenchmark(("Cli_Format/" + std::string(name)).c_str(), Whole_Process,
                                 Cli_Format_Arguments(name, Format_File(name, "cli")), Format_File(name, "cli"), false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Floor/" + std::string(name)).c_str(), Whole_Process, Floor_Arguments(name),
                                 Format_File(name, "floor"), false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const TDivisor& process_divisor = Divisors[0];
  const std::string suffix = std::string("/") + process_divisor.Name;
  for (const bool new_file : {true, false})
    benchmark::RegisterBenchmark(((new_file ? "Cli_New_File" : "Cli_Replacing") + suffix).c_str(), Whole_Process,
                                 Cli_Arguments(process_divisor), Cli_File(), new_file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark(("Peer_Numpy" + suffix).c_str(), Whole_Process, Peer_Arguments(process_divisor),
                               Peer_File(), false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  std::vector<char*> arguments(argv, argv + argc);
  Add_Default_Repetitions(arguments);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::map<std::string, double> peaks;
  for (const auto& divisor : Divisors) peaks[divisor.Name] = Peak_Bytes_Per_Line(divisor);
  for (const auto& [name, format] : Benchmarked_Formats())
    peaks["Format/" + std::string(name)] = Peak_Bytes_Per_Line(Format_Divisor, format);
  Prepare_Floors();
  bench::TRatio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Print_Ratios(reporter.Seconds, peaks);
  Print_Slow_Words();
  std::filesystem::remove_all(bench::Output_Folder());
  benchmark::Shutdown();
  return 0;
}
