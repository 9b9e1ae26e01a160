// quarnel-cli as a user runs it: the printed fields, the message and the exit
// code, in a temporary current directory.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "planning/sine.hpp"
#include "temp_folder.hpp"

namespace {

struct TCli_Row {
  const char* Name;
  std::string Arguments;
  int Exit_Code;
  std::string Output;  // stdout
  std::string Error;   // stderr; for usage errors only its first line
  std::string Environment = "";
};

std::string Fields(const char* clock, const char* sine, const char* divisor, const char* size, const char* error,
                   const char* ppm, const char* file = "File_Name.txt") {
  return std::string("Clock_Rate: ") + clock + "\nSine_Freq: " + sine + "\nDivisor: " + divisor +
         "\nMin_Memory_Size: " + size + "\nError_Picoseconds: " + error + "\nPPM: " + ppm + "\nFile_Name: " + file +
         "\n";
}

// The names of the sine variants built in, as the error message lists them.
std::string Known_Sines() {
  std::string names;
  for (const auto& variant : planning::Sine_Variants()) names.append(names.empty() ? "" : ", ").append(variant.Name);
  return names;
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
    // QUARNEL_SINE is checked before any command.
    {"UnknownSine", "calculate write", 2, "",
     "quarnel-cli: Unknown sine variant \"fast\" in QUARNEL_SINE (known: " + Known_Sines() + ")\n",
     "QUARNEL_SINE=fast"},
    {"SineNamesAreExact", "calculate", 2, "",
     "quarnel-cli: Unknown sine variant \"Scalar\" in QUARNEL_SINE (known: " + Known_Sines() + ")\n",
     "QUARNEL_SINE=Scalar"},
    {"ScalarSine", "calculate", 0, Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), "",
     "QUARNEL_SINE=scalar"},
    {"EmptySineIsUnset", "calculate", 0, Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), "",
     "QUARNEL_SINE="},
};

struct TRun {
  int Exit_Code;
  std::string Output;
  std::string Error;
};

// The arguments are the table's own, so a shell line is safe to build.
TRun Run_Cli(const std::string& arguments, const std::string& environment = "") {
  const std::string line =
      environment + " " + std::string(QUARNEL_CLI) + " " + arguments + " >out.txt 2>err.txt </dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tests::Read_File("out.txt"), tests::Read_File("err.txt")};
}

class Cli : public testing::TestWithParam<TCli_Row> {};

TEST_P(Cli, PrintsTheFieldsAndExits) {
  const TCli_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli(row.Arguments, row.Environment);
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

TEST(Cli, UnusableSineStops) {
  const tests::TTemp_Folder folder(true);
  for (const auto& variant : planning::Sine_Variants()) {
    if (variant.Usable()) continue;
    const TRun run = Run_Cli("calculate write", "QUARNEL_SINE=" + std::string(variant.Name));
    EXPECT_EQ(run.Exit_Code, 2);
    EXPECT_EQ(run.Error, "quarnel-cli: This processor cannot run the sine variant \"" + std::string(variant.Name) +
                             "\" named in QUARNEL_SINE\n");
    EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"err.txt", "out.txt"}));
  }
}

struct THard_Case {
  std::string Divisor;  // 17 significant digits: exactly the double
  std::uint32_t Line;
  int Amplitude;
};

std::vector<THard_Case> Hard_Cases() {
  std::ifstream in(HARD_CASES);
  std::vector<THard_Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    THard_Case row;
    fields >> row.Divisor >> row.Line >> row.Amplitude;
    cases.push_back(row);
  }
  return cases;
}

// Words on a rounding boundary, where a variant's sine alone would give
// another amplitude: the last line of the table, under every sine.
TEST(Cli, HardCasesUnderEverySine) {
  const tests::TTemp_Folder folder(true);
  const auto cases = Hard_Cases();
  ASSERT_GE(cases.size(), 10u);
  for (const auto& variant : planning::Sine_Variants()) {
    if (!variant.Usable()) continue;
    for (const auto& row : cases) {
      const TRun run = Run_Cli("--divisor " + row.Divisor + " --memory-size " + std::to_string(row.Line + 1) +
                                   " --file-name table.txt write",
                               "QUARNEL_SINE=" + std::string(variant.Name));
      ASSERT_EQ(run.Exit_Code, 0) << run.Error;
      const std::string table = tests::Read_File("table.txt");
      const std::string last = table.substr(table.rfind('\n', table.size() - 2) + 1);
      EXPECT_EQ(last, std::to_string(row.Amplitude) + "\r\n") << variant.Name << ", divisor " << row.Divisor;
    }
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
