#pragma once
// Runs a piece of a test in a child process, for limits (file size, address
// space) or a user identity that must not touch the test process itself.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace tests {

// Runs body in a child and returns the message of the error it raised, or
// "no error"; "child failed" when the child did not end normally. usage, when
// given, receives the resources of this child alone.
inline std::string Failure_In_Child(const std::function<void()>& body, rusage* usage = nullptr) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string message = "no error";
    try {
      body();
    } catch (const platform::Exception& error) {
      message = error.Message();
    }
    [[maybe_unused]] const ssize_t written = write(pipe_ends[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  rusage ignored{};
  wait4(child, &status, 0, usage != nullptr ? usage : &ignored);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

// Runs body as an unprivileged user: root may write anything. The current
// folder is opened to everyone for it.
inline std::string Failure_Unprivileged(const std::function<void()>& body) {
  std::filesystem::permissions(".", std::filesystem::perms::all);
  return Failure_In_Child([&] {
    constexpr uid_t Nobody = 65534;
    if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(3);
    body();
  });
}

// A child that tells its parent when it reaches a point (body calls Report)
// and finally the message of the error it raised, or "no error".
struct TChild {
  pid_t Pid = -1;
  int Reports = -1;  // the parent's end
};

inline constexpr char Report_Byte = '\x01';  // never part of a message

inline void Report(int report) { [[maybe_unused]] const ssize_t written = write(report, &Report_Byte, 1); }

inline TChild Start_Child(const std::function<void(int report)>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string message = "no error";
    try {
      body(pipe_ends[1]);
    } catch (const platform::Exception& error) {
      message = error.Message();
    }
    [[maybe_unused]] const ssize_t written = write(pipe_ends[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_ends[1]);
  return {child, pipe_ends[0]};
}

// Waits for the child's next report byte; false when it ended first or did not
// report within ten seconds (a child that hangs fails the test, not the run).
inline bool Wait_Report(const TChild& child) {
  constexpr int Timeout_Ms = 10000;
  pollfd ready{child.Reports, POLLIN, 0};
  char byte = 0;
  return poll(&ready, 1, Timeout_Ms) == 1 && read(child.Reports, &byte, 1) == 1 && byte == Report_Byte;
}

// Reads the rest of what the child reports until it ends; status receives how
// it ended (kill the child first to end it early).
inline std::string Finish_Child(TChild& child, int& status) {
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(child.Reports, buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  close(child.Reports);
  waitpid(child.Pid, &status, 0);
  child = {};
  return message;
}

// Spawns program with arguments (no shell between) and the file actions, its
// SIGPIPE at the default as a shell starts it (an ignored signal stays ignored
// across exec); returns its exit code, or -1 when it did not end normally.
inline int Spawn_And_Wait(const std::string& program, const std::vector<std::string>& arguments,
                          const posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int failed = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  if (failed != 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stdout into the named file, or onto a descriptor (a pipe).
inline void Add_Stdout(posix_spawn_file_actions_t& actions, const char* path) {
  posix_spawn_file_actions_addopen(&actions, 1, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}
inline void Add_Stdout(posix_spawn_file_actions_t& actions, int descriptor) {
  posix_spawn_file_actions_adddup2(&actions, descriptor, 1);
}

// Runs program as Spawn_And_Wait does, its stdin from /dev/null, its stdout
// into output (a file's name or a descriptor) and its stderr into the named file.
template <typename TOutput>
int Run_Program(const std::string& program, const std::vector<std::string>& arguments, TOutput output,
                const char* error_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  Add_Stdout(actions, output);
  posix_spawn_file_actions_addopen(&actions, 2, error_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int exit_code = Spawn_And_Wait(program, arguments, actions);
  posix_spawn_file_actions_destroy(&actions);
  return exit_code;
}

// The words of text, split at white space.
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace tests
