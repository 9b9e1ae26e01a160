// quarnel-cli analyse as a user runs it: the report before the fields, the
// errors and exit codes, and the files left in a temporary current directory.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli_program.hpp"
#include "tests/temp_folder.hpp"

namespace {

const std::string Default_Report =
    "Table_Words: 1920\nPeriods: 256.000000\nWrap_Phase_Degrees: 0.000000\n"
    "Carrier_Frequency_Hz: 200000000.000\nSINAD_dB: 63.01\nSFDR_dBc: 63.22\n"
    "Worst_Spur_Frequency_Hz: 400000000.000\nTHD_dBc: -63.01\nENOB_bits: 10.18\n";
const std::string Calculated_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.500000\nMin_Memory_Size: 1920\n"
    "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n";
const std::string Initial_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
    "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n";

struct TCli_Row {
  const char* Name;
  std::string Arguments;  // split at spaces
  int Exit_Code;
  std::string Output;
  std::string Error;            // for usage errors only its first line
  std::set<std::string> Files;  // besides out.txt and err.txt
};

const std::vector<TCli_Row> Rows = {
    {"CalculateAnalyse", "calculate analyse", 0, Default_Report + Calculated_Fields, "", {}},
    {"AmericanSpelling", "calculate analyze", 0, Default_Report + Calculated_Fields, "", {}},
    {"AnalyseThenWrite", "calculate analyse write", 0, Default_Report + Calculated_Fields, "", {"File_Name.txt"}},
    {"CommaSeparator",
     "--decimal-separator , --thousands-separator . --clock-rate 1,5e9 --sine-freq 2e8 calculate analyse",
     0,
     "Table_Words: 1920\nPeriods: 256,000000\nWrap_Phase_Degrees: 0,000000\n"
     "Carrier_Frequency_Hz: 200000000,000\nSINAD_dB: 63,01\nSFDR_dBc: 63,22\n"
     "Worst_Spur_Frequency_Hz: 400000000,000\nTHD_dBc: -63,01\nENOB_bits: 10,18\n"
     "Clock_Rate: 1,5e9\nSine_Freq: 2e8\nDivisor: 7,500000\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: 0,0000\nPPM: 0,00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    {"BeforeCalculate", "analyse", 1, Initial_Fields, "quarnel-cli: \"TBD\" is an invalid float\n", {}},
    {"TooShort",
     "--divisor 7.5 --memory-size 3 analyse",
     1,
     "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 3\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the table is too short to analyse\n",
     {}},
    // The report of an analysis that succeeded stays when a later command fails.
    {"LaterErrorKeepsTheReport",
     "calculate analyse --file-name missing/t.txt write",
     1,
     Default_Report + "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.500000\nMin_Memory_Size: 1920\n"
                      "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: missing/t.txt\n",
     "quarnel-cli: Unable to create file \"missing/t.txt\": No such file or directory\n",
     {}},
    // The values as written: 12 bits, -2036 .. 2036; the sign moves only DC.
    {"WordShape",
     "--bits 12 --signed calculate analyse",
     0,
     "Table_Words: 1920\nPeriods: 256.000000\nWrap_Phase_Degrees: 0.000000\n"
     "Carrier_Frequency_Hz: 200000000.000\nSINAD_dB: 73.77\nSFDR_dBc: 78.08\n"
     "Worst_Spur_Frequency_Hz: 400000000.000\nTHD_dBc: -73.77\nENOB_bits: 11.96\n" +
         Calculated_Fields,
     "",
     {}},
    {"PlotSvg", "calculate analyse --plot spectrum.svg", 0, Default_Report + Calculated_Fields, "", {"spectrum.svg"}},
    {"PlotPng", "--plot=spectrum.PNG calculate analyse", 0, Default_Report + Calculated_Fields, "", {"spectrum.PNG"}},
    // Refused before the plot file is created.
    {"NegativeClockRate",
     "--clock-rate -1.5e9 --divisor 7.5 --memory-size 1920 analyse --plot spectrum.svg",
     1,
     "Clock_Rate: -1.5e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the clock rate \"-1.5e9\" is not a positive number\n",
     {}},
    {"PlotNotCreated",
     "calculate analyse --plot missing/spectrum.svg",
     1,
     Calculated_Fields,
     "quarnel-cli: Unable to create file \"missing/spectrum.svg\": No such file or directory\n",
     {}},
    {"PlotExtension",
     "--plot spectrum.jpg calculate analyse",
     2,
     "",
     "quarnel-cli: a plot file name ends in .svg or .png: spectrum.jpg\n",
     {}},
    {"PlotWithoutAnalyse",
     "--plot spectrum.svg calculate",
     2,
     "",
     "quarnel-cli: --plot needs the command analyse\n",
     {}},
};

class AnalyseCli : public testing::TestWithParam<TCli_Row> {};

TEST_P(AnalyseCli, PrintsTheReportAndTheFields) {
  const TCli_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  EXPECT_EQ(tests::Run_Cli_Program(row.Arguments, "out.txt", "err.txt"), row.Exit_Code);
  EXPECT_EQ(tests::Read_File("out.txt"), row.Output);
  const std::string error = tests::Read_File("err.txt");
  EXPECT_EQ(row.Exit_Code == 2 ? error.substr(0, error.find('\n') + 1) : error, row.Error);
  auto files = row.Files;
  files.insert({"out.txt", "err.txt"});
  EXPECT_EQ(tests::Entries(folder.Path), files);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnalyseCli, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(AnalyseCli, HelpNamesTheCommandAndThePlot) {
  const tests::TTemp_Folder folder(true);
  EXPECT_EQ(tests::Run_Cli_Program("--help", "out.txt", "err.txt"), 0);
  const std::string usage = tests::Read_File("out.txt");
  EXPECT_NE(usage.find("\n  analyse "), std::string::npos);
  EXPECT_NE(usage.find("\n  --plot FILE "), std::string::npos);
}

}  // namespace
