// `quarnel-cli analyse` against bench/peer_numpy_analyse.py (numpy's rfft, the
// same table and definitions), each as a whole process, on the largest planned
// table (8,323,072 = 2^16 * 127 words) and on 8,386,688 = 128 * 65,521 words,
// whose large prime factor a plain FFT cannot split. Prints the ratios and the
// peak memory of each process per word after the timings.
//
//   analyse_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct TSize {
  const char* Name;
  const char* Words;
};
constexpr TSize Sizes[] = {{"N8323072", "8323072"}, {"N8386688", "8386688"}};

// The child's peak resident memory in bytes and its processor time (user and
// system) in seconds: on a shared machine the latter varies less than the
// wall-clock time.
struct TUsage {
  double Peak_Bytes;
  double Cpu_Seconds;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs arguments with its output discarded. Aborts when it fails: a benchmark
// of a failing run is void.
TUsage Run_Once(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return {static_cast<double>(usage.ru_maxrss) * 1024.0, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

std::map<std::string, double> Peak_Bytes;   // by benchmark name, the largest seen
std::map<std::string, double> Cpu_Seconds;  // by benchmark name, the least seen

void Whole_Process(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments,
                   double words) {
  double peak = 0.0;
  double cpu = 1e300;
  for (auto _ : state) {
    const TUsage usage = Run_Once(arguments);
    peak = std::max(peak, usage.Peak_Bytes);
    cpu = std::min(cpu, usage.Cpu_Seconds);
  }
  Peak_Bytes[name] = std::max(Peak_Bytes[name], peak);
  Cpu_Seconds[name] = Cpu_Seconds.contains(name) ? std::min(Cpu_Seconds[name], cpu) : cpu;
  state.counters["peak_bytes_per_word"] = peak / words;
  state.counters["cpu_s"] = cpu;
}

// Keeps the seconds per iteration of every run (the median with repetitions).
class TRatio_Reporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const double seconds =
          run.real_accumulated_time / static_cast<double>(std::max<benchmark::IterationCount>(run.iterations, 1));
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) Seconds[name] = seconds;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") Seconds[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Seconds;
};

void Print_Ratios(const std::map<std::string, double>& seconds) {
  for (const auto& size : Sizes) {
    const std::string cli = std::string("Quarnel_Cli/") + size.Name;
    const std::string peer = std::string("Peer_Numpy/") + size.Name;
    if (!seconds.contains(cli) || !seconds.contains(peer)) continue;
    const double words = std::strtod(size.Words, nullptr);
    std::printf(
        "%s: quarnel-cli %.3f s, numpy %.3f s: %.2fx faster (processor time %.3f s and %.3f s: %.2fx); "
        "peak memory %.1f and %.1f bytes a word\n",
        size.Name, seconds.at(cli), seconds.at(peer), seconds.at(peer) / seconds.at(cli), Cpu_Seconds[cli],
        Cpu_Seconds[peer], Cpu_Seconds[peer] / Cpu_Seconds[cli], Peak_Bytes[cli] / words, Peak_Bytes[peer] / words);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& size : Sizes) {
    const double words = std::strtod(size.Words, nullptr);
    const std::string cli = std::string("Quarnel_Cli/") + size.Name;
    const std::string peer = std::string("Peer_Numpy/") + size.Name;
    benchmark::RegisterBenchmark(
        cli.c_str(), Whole_Process, cli,
        std::vector<std::string>{QUARNEL_CLI, "--divisor", "7.500000", "--memory-size", size.Words, "analyse"}, words)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(peer.c_str(), Whole_Process, peer,
                                 std::vector<std::string>{PEER_NUMPY_ANALYSE, "1.5e9", "7.5", size.Words}, words)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Print_Ratios(reporter.Seconds);
  benchmark::Shutdown();
  return 0;
}
