#pragma once
// Runs a piece of a test in a child process, for limits (file size, address
// space) or a user identity that must not touch the test process itself.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/errors.hpp"

namespace tests {

// Runs body in a child and returns the message of the error it raised, or
// "no error"; "child failed" when the child did not end normally.
inline std::string Failure_In_Child(const std::function<void()>& body) {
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
    static_cast<void>(!write(pipe_ends[1], message.data(), message.size()));
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

}  // namespace tests
