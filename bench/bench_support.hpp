#pragma once
// What the benchmarks with their own main share: a folder for their files, a
// whole process run once, and a reporter that keeps each benchmark's seconds for the ratios printed after
// the timings.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A fresh folder for the files the benchmarks write, made once a process; the
// caller removes it at the end.
inline std::filesystem::path Output_Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A child's peak resident memory in bytes and its processor time (user and
// system) in seconds: on a shared machine the latter varies less than the
// wall-clock time.
struct TUsage {
  double Peak_Bytes;
  double Cpu_Seconds;
};

inline double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs arguments with its output discarded. Aborts when it fails: a benchmark
// of a failing run is void.
inline TUsage Run_Process(const std::vector<std::string>& arguments) {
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

// Keeps the seconds per iteration of every benchmark by its registered name;
// with repetitions the median, which is reported after the single runs, wins.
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

}  // namespace bench
