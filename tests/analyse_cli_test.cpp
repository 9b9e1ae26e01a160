// quarnel-cli analyse as a user runs it: the report before the fields, the
// errors and exit codes, and the files left in a temporary current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli_program.hpp"
#include "tests/default_reports.hpp"
#include "tests/sanitizer.hpp"
#include "tests/temp_folder.hpp"

namespace {

const std::string Default_Report = tests::Default_Report;
// The words 2 3 1 seven times: power at DC and the carrier only, every other
// bin within the transform's rounding of zero.
const std::string Clean_Report =
    "Table_Words: 21\nPeriods: 7.000000\nWrap_Phase_Degrees: 0.000000\n"
    "Carrier_Frequency_Hz: 500000000.000\nSINAD_dB: inf\nSFDR_dBc: inf\n"
    "Worst_Spur_Frequency_Hz: -\nTHD_dBc: -inf\nENOB_bits: inf\nSNR_dB: inf\n"
    "Harmonic_2: 500000000.000 carrier\nHarmonic_3: 0.000 dc\nHarmonic_4: 500000000.000 carrier\n"
    "Harmonic_5: 500000000.000 carrier\nHarmonic_6: 0.000 dc\nHarmonic_7: 500000000.000 carrier\n"
    "Harmonic_8: 500000000.000 carrier\nHarmonic_9: 0.000 dc\nHarmonic_10: 500000000.000 carrier\n"
    "Droop_dB: -1.650\nImage_Frequency_Hz: 1000000000.000\nImage_dBc: -6.02\n";
const std::string Clean_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 3\nMin_Memory_Size: 21\n"
    "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n";
const std::string Calculated_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.500000\nMin_Memory_Size: 1920\n"
    "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n";
const std::string Initial_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
    "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n";

using tests::TCli_Row;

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
     "SNR_dB: inf\nHarmonic_2: 400000000,000 -63,22\n"
     "Harmonic_3: 600000000,000 -inf\nHarmonic_4: 700000000,000 -89,68\n"
     "Harmonic_5: 500000000,000 -inf\nHarmonic_6: 300000000,000 -inf\n"
     "Harmonic_7: 100000000,000 -76,62\nHarmonic_8: 100000000,000 -76,62\n"
     "Harmonic_9: 300000000,000 -inf\nHarmonic_10: 500000000,000 -inf\n"
     "Spur_1: 400000000,000 -63,22\nSpur_2: 100000000,000 -76,62\n"
     "Spur_3: 700000000,000 -89,68\nDroop_dB: -0,256\n"
     "Image_Frequency_Hz: 1300000000,000\nImage_dBc: -16,26\n"
     "Clock_Rate: 1,5e9\nSine_Freq: 2e8\nDivisor: 7,500000\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: 0,0000\nPPM: 0,00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    // A positive clock rate whose double is 0 is refused as such.
    {"ClockRateUnderflows",
     "--clock-rate 1e-400 --divisor 7.5 --memory-size 1920 analyse",
     1,
     "Clock_Rate: 1e-400\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the clock rate \"1e-400\" is too small for a double: it reads as 0\n",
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
     "Worst_Spur_Frequency_Hz: 400000000.000\nTHD_dBc: -73.77\nENOB_bits: 11.96\n"
     "SNR_dB: inf\nHarmonic_2: 400000000.000 -78.08\n"
     "Harmonic_3: 600000000.000 -82.32\nHarmonic_4: 700000000.000 -92.52\n"
     "Harmonic_5: 500000000.000 -inf\nHarmonic_6: 300000000.000 -78.14\n"
     "Harmonic_7: 100000000.000 -83.37\nHarmonic_8: 100000000.000 -83.37\n"
     "Harmonic_9: 300000000.000 -78.14\nHarmonic_10: 500000000.000 -inf\n"
     "Spur_1: 400000000.000 -78.08\nSpur_2: 300000000.000 -78.14\n"
     "Spur_3: 600000000.000 -82.32\nSpur_4: 100000000.000 -83.37\n"
     "Spur_5: 700000000.000 -92.52\nDroop_dB: -0.256\n"
     "Image_Frequency_Hz: 1300000000.000\nImage_dBc: -16.26\n" +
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
    // The phase of the highest SFDR ends the report; the rest is that of phase 0.
    {"BestPhase",
     "calculate analyse --best-phase",
     0,
     Default_Report + "Best_Phase_Degrees: 4.31\nBest_Phase_SFDR_dBc: 66.03\n" + Calculated_Fields,
     "",
     {}},
    {"CleanTable", "--divisor 3 --memory-size 21 --bits 2 analyse", 0, Clean_Report + Clean_Fields, "", {}},
    // Every phase of a 3-word pattern in 21 words is as clean: the first wins.
    {"CleanTableBestPhase",
     "--divisor 3 --memory-size 21 --bits 2 analyse --best-phase",
     0,
     Clean_Report + "Best_Phase_Degrees: 0.00\nBest_Phase_SFDR_dBc: inf\n" + Clean_Fields,
     "",
     {}},
    // Two tones at -7 dBFS each: the sum's report, its plot beside it.
    {"SumOfTwoTones",
     "--clock-rate 12e9 --tone 1e9 --tone 1.01e9 --bits 14 --signed --sum --tone-level -7 --tone-level -7 "
     "--memory-size 4800 --plot sum.svg analyse",
     0,
     "Table_Words: 4800\nTone_1: 1000000000.000 -7.00 90\nTone_2: 1010000000.000 -7.00 180\nPeak_dBFS: -0.98\n"
     "Crest_Factor_dB: 6.02\nAnalog_Peak_dBFS: -0.98\nAnalog_Crest_Factor_dB: 6.02\nSFDR_dBc: 95.48\nSFDR_dBFS: "
     "102.48\nWorst_Spur_Frequency_Hz: 3830000000.000\n"
     "SINAD_dB: 82.31\nIMD2_dBc: 10000000.000 -103.61 2010000000.000 -108.89\n"
     "IMD3_dBc: 990000000.000 -107.56 1020000000.000 -107.90\n"
     "IMD5_dBc: 980000000.000 -109.50 1030000000.000 -109.79\n"
     "Spur_1: 3830000000.000 -95.48\nSpur_2: 70000000.000 -96.81\nSpur_3: 5050000000.000 -97.00\n"
     "Spur_4: 1410000000.000 -97.03\nSpur_5: 2870000000.000 -97.22\n"
     "Clock_Rate: 12e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: 4800\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "",
     {"sum.svg"}},
    // The one tone of Sine_Freq, scaled to its peak: a sum's report too.
    {"SumOfTheSineFreq",
     "--memory-size 1920 --sum analyse",
     0,
     "Table_Words: 1920\nTone_1: 200000000.000 -0.00 90\nPeak_dBFS: 0.00\nCrest_Factor_dB: 3.01\n"
     "Analog_Peak_dBFS: 0.00\nAnalog_Crest_Factor_dB: 3.01\n"
     "SFDR_dBc: 61.47\nSFDR_dBFS: 61.47\nWorst_Spur_Frequency_Hz: 600000000.000\nSINAD_dB: 60.14\n"
     "Spur_1: 600000000.000 -61.47\nSpur_2: 400000000.000 -69.47\nSpur_3: 300000000.000 -69.83\n"
     "Spur_4: 700000000.000 -74.15\nSpur_5: 100000000.000 -105.00\n"
     "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "",
     {}},
    // A tone too fast for the memory fails before the plot is created.
    {"SumToneAboveHalf",
     "--memory-size 16 --sine-freq 750e6 --sum --plot sum.svg analyse",
     1,
     "Clock_Rate: 1.500e9\nSine_Freq: 750e6\nDivisor: TBD\nMin_Memory_Size: 16\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: tone 1 \"750e6\" Hz plays 8 periods in 16 words: a tone needs fewer than 8\n",
     {}},
    // A failed write keeps its line and says why on a note after it.
    {"WriteFailureSaysWhy",
     "--divisor 7.5 --memory-size 1920 --file-name /dev/full write",
     1,
     "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: /dev/full\n",
     "quarnel-cli: Stream write error\nquarnel-cli: note: writing \"/dev/full\": No space left on device\n",
     {}},
    {"BestPhaseTooLong",
     "--divisor 7.5 --memory-size 65537 analyse --best-phase",
     1,
     "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 65537\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the best phase is searched in tables of at most 65536 words\n",
     {}},
    {"BestPhaseWithoutAnalyse",
     "--best-phase calculate",
     2,
     "",
     "quarnel-cli: --best-phase needs the command analyse\n",
     {}},
    {"BestPhaseTakesNoValue",
     "--best-phase=1 calculate analyse",
     2,
     "",
     "quarnel-cli: --best-phase takes no value\n",
     {}},
    {"PlotWithoutAnalyse",
     "--plot spectrum.svg calculate",
     2,
     "",
     "quarnel-cli: --plot needs the command analyse\n",
     {}},
};

class AnalyseCli : public testing::TestWithParam<TCli_Row> {};

TEST_P(AnalyseCli, PrintsTheReportAndTheFields) { tests::Expect_Cli_Row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, AnalyseCli, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// Runs quarnel-cli as Run_Cli_Program does, under an address space limit.
int Run_Cli_Limited(rlim_t limit, const std::string& arguments) {
  const std::vector<std::string> words = tests::Cli_Words(tests::Words(arguments));
  std::vector<char*> argv(words.size() + 1, nullptr);
  std::transform(words.begin(), words.end(), argv.begin(),
                 [](const std::string& word) { return const_cast<char*>(word.c_str()); });
  const pid_t child = fork();
  if (child == 0) {
    const rlimit address_space{limit, RLIM_INFINITY};
    const int output = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (setrlimit(RLIMIT_AS, &address_space) != 0 || dup2(output, 1) != 1 || dup2(error, 2) != 2) _exit(126);
    execv(argv[0], argv.data());
    _exit(126);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TLimit_Row {
  const char* Name;
  std::string Arguments;  // with --plot spectrum.svg or .png
  std::string Plot;
  rlim_t First, Step;  // the limits tried, in KiB
};

class AnalyseCliMemory : public testing::TestWithParam<TLimit_Row> {};

// From a limit the program starts under up to one that is enough: each run
// either prints the report and puts the plot in place, byte for byte as
// without a limit, or says "Out of memory", prints the fields and leaves no
// file; never a signal. FFTW would end the process where its memory runs out.
TEST_P(AnalyseCliMemory, EndsInTheReportOrOutOfMemory) {
#ifdef QUARNEL_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
#ifdef QUARNEL_EMULATED
  GTEST_SKIP() << "qemu-user does not pass an address space limit on to the system";
#endif
  const TLimit_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(tests::Run_Cli_Program(row.Arguments, "out.txt", "err.txt"), 0);
  const std::string report = tests::Read_File("out.txt");
  const std::string plot = tests::Read_File(row.Plot);
  const std::string fields = report.substr(report.find("Clock_Rate: "));
  std::filesystem::remove(row.Plot);
  constexpr rlim_t KiB = 1 << 10;
  int out_of_memory = 0;
  int status = 1;
  for (rlim_t limit = row.First * KiB; limit <= rlim_t{2} << 30 && status != 0; limit += row.Step * KiB) {
    // Below what the program needs to start, the loader fails.
    if (Run_Cli_Limited(limit, "--version") != 0) continue;
    status = Run_Cli_Limited(limit, row.Arguments);
    const std::string at = std::to_string(limit / KiB) + " KiB";
    if (status == 0) {
      EXPECT_EQ(tests::Read_File("out.txt"), report) << at;
      EXPECT_EQ(tests::Read_File(row.Plot), plot) << at;
      EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"out.txt", "err.txt", row.Plot})) << at;
    } else {
      ++out_of_memory;
      ASSERT_EQ(status, 1) << at;
      EXPECT_EQ(tests::Read_File("err.txt"), "quarnel-cli: Out of memory\n") << at;
      EXPECT_EQ(tests::Read_File("out.txt"), fields) << at;
      EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"out.txt", "err.txt"})) << at;
    }
  }
  EXPECT_EQ(status, 0);
  EXPECT_GT(out_of_memory, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyseCliMemory,
    testing::Values(TLimit_Row{"DefaultSvg", "calculate analyse --plot spectrum.svg", "spectrum.svg", 16384, 256},
                    TLimit_Row{"DefaultPng", "calculate analyse --plot spectrum.png", "spectrum.png", 16384, 256},
                    TLimit_Row{"LargestTable", "--divisor 7.5 --memory-size 8323072 analyse --plot spectrum.png",
                               "spectrum.png", 65536, 32768}),
    [](const auto& row) { return std::string(row.param.Name); });

// The period rebuilt from a quarter-wave table is the table sampled half a
// word late: for 64 words the table of phase 180 / 64 degrees, word for word,
// so the reports agree but for the quarter's line.
TEST(AnalyseCli, QuarterWaveAnalysesTheRebuiltPeriod) {
  const tests::TTemp_Folder folder(true);
  const std::string table = "--divisor 64 --memory-size 64 --bits 12 --signed ";
  ASSERT_EQ(tests::Run_Cli_Program(table + "--phase 2.8125 analyse", "out.txt", "err.txt"), 0);
  const std::string shifted = tests::Read_File("out.txt");
  ASSERT_EQ(tests::Run_Cli_Program(table + "--quarter-wave analyse", "out.txt", "err.txt"), 0);
  const std::string fields_start = "Clock_Rate: ";
  const std::string quarter = tests::Read_File("out.txt");
  EXPECT_EQ(quarter, shifted.substr(0, shifted.find(fields_start)) + "Quarter_Wave_Words: 16\n" +
                         shifted.substr(shifted.find(fields_start)));
  EXPECT_EQ(tests::Read_File("err.txt"), "");
}

TEST(AnalyseCli, HelpNamesTheCommandAndThePlot) {
  const tests::TTemp_Folder folder(true);
  EXPECT_EQ(tests::Run_Cli_Program("--help", "out.txt", "err.txt"), 0);
  const std::string usage = tests::Read_File("out.txt");
  EXPECT_NE(usage.find("\n  analyse "), std::string::npos);
  EXPECT_NE(usage.find("\n  --plot FILE "), std::string::npos);
}

}  // namespace
