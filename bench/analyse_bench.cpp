// `quarnel-cli analyse` against bench/peer_numpy_analyse.py (numpy's rfft, the
// same table and definitions), each as a whole process, on the largest planned
// table (8,323,072 = 2^16 * 127 words) and on 8,386,688 = 128 * 65,521 words,
// whose large prime factor a plain FFT cannot split. Prints the ratios and the
// peak memory of each process per word after the timings.
//
//   analyse_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"

namespace {

struct TSize {
  const char* Name;
  const char* Words;
};
constexpr TSize Sizes[] = {{"N8323072", "8323072"}, {"N8386688", "8386688"}};

std::map<std::string, double> Peak_Bytes;   // by benchmark name, the largest seen
std::map<std::string, double> Cpu_Seconds;  // by benchmark name, the least seen

void Whole_Process(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments,
                   double words) {
  double peak = 0.0;
  double cpu = 1e300;
  for (auto _ : state) {
    const bench::TUsage usage = bench::Run_Process(arguments);
    peak = std::max(peak, usage.Peak_Bytes);
    cpu = std::min(cpu, usage.Cpu_Seconds);
  }
  Peak_Bytes[name] = std::max(Peak_Bytes[name], peak);
  Cpu_Seconds[name] = Cpu_Seconds.contains(name) ? std::min(Cpu_Seconds[name], cpu) : cpu;
  state.counters["peak_bytes_per_word"] = peak / words;
  state.counters["cpu_s"] = cpu;
}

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
  bench::TRatio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Print_Ratios(reporter.Seconds);
  benchmark::Shutdown();
  return 0;
}
