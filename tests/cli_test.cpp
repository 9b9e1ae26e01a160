// quarnel-cli as a user runs it: the printed fields, the message and the exit
// code, in a temporary current directory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.hpp"
#include "tests/temp_folder.hpp"

namespace {

struct TCli_Row {
  const char* Name;
  std::string Arguments;
  int Exit_Code;
  std::string Output;  // stdout
  std::string Error;   // stderr; for usage errors only its first line
};

std::string Fields(const char* clock, const char* sine, const char* divisor, const char* size, const char* error,
                   const char* ppm, const char* file = "File_Name.txt") {
  return std::string("Clock_Rate: ") + clock + "\nSine_Freq: " + sine + "\nDivisor: " + divisor +
         "\nMin_Memory_Size: " + size + "\nError_Picoseconds: " + error + "\nPPM: " + ppm + "\nFile_Name: " + file +
         "\n";
}

const std::vector<TCli_Row> Rows = {
    {"Calculate", "calculate", 0, Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), ""},
    {"CalculateOtherRates", "--clock-rate 1.5e9 --sine-freq=10007 calculate", 0,
     Fields("1.5e9", "10007", "149895.073449", "2698112", "451.9503", "677925.45"), ""},
    {"WriteBeforeCalculate", "write", 1, Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"),
     "quarnel-cli: \"TBD\" is an invalid float\n"},
    {"ErrorStopsLaterCommands", "--clock-rate 0 calculate write", 1,
     Fields("0", "200.0e6", "0.000000", "TBD", "TBD", "TBD"), "quarnel-cli: Floating point division by zero\n"},
    {"CommaSeparator", "--decimal-separator , --thousands-separator . calculate", 1,
     Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"), "quarnel-cli: \"1.500e9\" is an invalid float\n"},
    {"CommaSeparatorTyped",
     "--decimal-separator , --thousands-separator . --clock-rate 1,5e9 --sine-freq 2e8 calculate", 0,
     Fields("1,5e9", "2e8", "7,500000", "1920", "0,0000", "0,00"), ""},
    {"NoCommand", "", 2, "", "quarnel-cli: no command given\n"},
    {"UnknownCommand", "plot", 2, "", "quarnel-cli: unknown command plot\n"},
    {"UnknownOption", "--clock calculate", 2, "", "quarnel-cli: unknown option --clock\n"},
    {"LongSeparator", "--decimal-separator ,, calculate", 2, "",
     "quarnel-cli: a separator is one ASCII character ,,\n"},
    {"MissingValue", "calculate --file-name", 2, "", "quarnel-cli: missing value for --file-name\n"},
};

struct TRun {
  int Exit_Code;
  std::string Output;
  std::string Error;
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Runs the program on the words of arguments, its output into files in the
// current directory.
TRun Run_Cli(const std::string& arguments) {
  const int exit_code = tests::Run_Program(QUARNEL_CLI, Words(arguments), "out.txt", "err.txt");
  return {exit_code, tests::Read_File("out.txt"), tests::Read_File("err.txt")};
}

class Cli : public testing::TestWithParam<TCli_Row> {};

TEST_P(Cli, PrintsTheFieldsAndExits) {
  const TCli_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli(row.Arguments);
  EXPECT_EQ(run.Exit_Code, row.Exit_Code);
  EXPECT_EQ(run.Output, row.Output);
  EXPECT_EQ(run.Error.substr(0, run.Error.find('\n') + 1), row.Error.substr(0, row.Error.find('\n') + 1));
  if (row.Exit_Code != 2) {
    EXPECT_EQ(run.Error, row.Error);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Cli, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(Cli, CalculateWriteTurnsTheDefaultRatesIntoTheTable) {
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli("calculate write");
  EXPECT_EQ(run.Exit_Code, 0);
  EXPECT_EQ(run.Output, Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"));
  const std::string table = tests::Read_File("File_Name.txt");
  EXPECT_EQ(table.size(), 8960u);
  EXPECT_EQ(table.substr(0, 15), "256\r\n446\r\n510\r\n");
  EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"File_Name.txt", "err.txt", "out.txt"}));
}

TEST(Cli, VersionPrintsNameAndVersion) {
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli("--version");
  EXPECT_EQ(run.Exit_Code, 0);
  EXPECT_EQ(run.Output, "quarnel-cli 0.1.0\n");
  EXPECT_EQ(run.Error, "");
}

// Output that cannot be written is a failure, whatever the commands did.
TEST(Cli, UnwritableOutputFails) {
  const tests::TTemp_Folder folder(true);
  for (const char* arguments : {"calculate", "--version", "--help"}) {
    EXPECT_EQ(tests::Run_Program(QUARNEL_CLI, Words(arguments), "/dev/full", "err.txt"), 1) << arguments;
    EXPECT_EQ(tests::Read_File("err.txt"), "quarnel-cli: cannot write the output: No space left on device\n")
        << arguments;
  }
}

TEST(Cli, HelpPrintsUsage) {
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli("--help");
  EXPECT_EQ(run.Exit_Code, 0);
  EXPECT_EQ(run.Output.rfind("usage: quarnel-cli [OPTIONS] COMMAND...\n", 0), 0u);
  EXPECT_EQ(run.Error, "");
}

}  // namespace
