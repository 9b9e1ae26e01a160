#pragma once
// quarnel-cli of this build, run as a user runs it. The test target defines
// QUARNEL_CLI (the program's path) and QUARNEL_EMULATOR (a cross build's
// emulator command line, empty for none).

#include <string>
#include <vector>

#include "tests/child_process.hpp"

namespace tests {

// The words that run quarnel-cli with arguments: in a cross build through its
// emulator (QUARNEL_EMULATOR, empty for none).
inline std::vector<std::string> Cli_Words(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = Words(QUARNEL_EMULATOR);
  words.emplace_back(QUARNEL_CLI);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// Runs quarnel-cli as Run_Program does, on arguments; output is a file's path
// or a descriptor.
template <typename TOutput>
int Run_Cli_Program(const std::vector<std::string>& arguments, TOutput output, const char* error_path) {
  std::vector<std::string> words = Cli_Words(arguments);
  const std::string program = words.front();
  words.erase(words.begin());
  return Run_Program(program, words, output, error_path);
}

// The same on the words of arguments.
template <typename TOutput>
int Run_Cli_Program(const std::string& arguments, TOutput output, const char* error_path) {
  return Run_Cli_Program(Words(arguments), output, error_path);
}

}  // namespace tests
