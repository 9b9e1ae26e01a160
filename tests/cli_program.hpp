#pragma once
// quarnel-cli of this build, run as a user runs it. The test target defines
// QUARNEL_CLI (the program's path) and QUARNEL_EMULATOR (a cross build's
// emulator command line, empty for none).

#include <string>
#include <vector>

#include "tests/child_process.hpp"

namespace tests {

// Runs quarnel-cli as Run_Program does, on the words of arguments; a cross
// build runs it through its emulator (QUARNEL_EMULATOR, empty for none).
inline int Run_Cli_Program(const std::string& arguments, const char* output_path, const char* error_path) {
  std::vector<std::string> words = Words(QUARNEL_EMULATOR);
  words.emplace_back(QUARNEL_CLI);
  for (std::string& word : Words(arguments)) words.push_back(std::move(word));
  const std::string program = words.front();
  words.erase(words.begin());
  return Run_Program(program, words, output_path, error_path);
}

}  // namespace tests
