#pragma once
// quarnel-cli of this build, run as a user runs it. The test target defines
// QUARNEL_CLI (the program's path) and QUARNEL_EMULATOR (a cross build's
// emulator command line, empty for none).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/child_process.hpp"
#include "tests/temp_folder.hpp"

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

// One run of quarnel-cli in a fresh current directory: what it prints, its
// exit code and the files it leaves.
struct TCli_Row {
  const char* Name;
  std::string Arguments;  // split at spaces
  int Exit_Code;
  std::string Output;
  std::string Error;            // for usage errors only its first line
  std::set<std::string> Files;  // besides out.txt and err.txt
};

inline void Expect_Cli_Row(const TCli_Row& row) {
  const TTemp_Folder folder(true);
  EXPECT_EQ(Run_Cli_Program(row.Arguments, "out.txt", "err.txt"), row.Exit_Code);
  EXPECT_EQ(Read_File("out.txt"), row.Output);
  const std::string error = Read_File("err.txt");
  EXPECT_EQ(row.Exit_Code == 2 ? error.substr(0, error.find('\n') + 1) : error, row.Error);
  auto files = row.Files;
  files.insert({"out.txt", "err.txt"});
  EXPECT_EQ(Entries(folder.Path), files);
}

}  // namespace tests
