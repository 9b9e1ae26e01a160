#pragma once
// Runs another program from its argument vector (no shell, so no quoting) with
// its output caught in files of the current directory, for tests that use an
// independent reader or run quarnel-cli itself.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.hpp"

extern char** environ;

namespace tests {

struct TProgram_Run {
  int Exit_Code;  // -1 when the program did not end normally or could not start
  std::string Output;
  std::string Error;
};

// The program's path through PATH, or none when it is not installed.
inline std::optional<std::string> Find_Program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, colon)).append("/").append(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
  }
  return std::nullopt;
}

// Runs arguments[0] with the arguments, stdin from /dev/null, and returns its
// exit code and what it printed (caught in out.txt and err.txt).
inline TProgram_Run Run_Program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return {-1, "", "cannot start " + arguments[0]};
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read_File("out.txt"), Read_File("err.txt")};
}

}  // namespace tests
