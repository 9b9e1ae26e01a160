// quarnel-cli plan and --json as a user runs them: the candidates before the
// fields, the notes, the errors and exit codes, and the files left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/json_output.hpp"
#include "tests/cli_program.hpp"
#include "tests/default_reports.hpp"
#include "tests/temp_folder.hpp"

namespace {

// Runs the command-line program with given arguments and compares its exit code, stdout and stderr
// with exact text or with parsed JSON. Plain plan cases are rows of one table, passed one by one
// to a shared check. Tests that need several runs or a closer look start the program themselves,
// and the output files of one run are replaced by the next, so each result is read before the
// program starts again. JSON cases go through one helper that adds --json and parses stdout, while
// a few build report items in memory and check only their conversion.
const std::string Default_Candidates = tests::Default_Plan;
// Fields after a successful plan at the default rates: 1.5e9 / 200e6 is 7.5 words a period, so
// 1920 words hold exactly 256 periods and both errors are 0. PPM relates the picoseconds to one
// clock period, not to the tone: in a row below, 333.3333 ps of a 666.667 ps clock period gives
// 500000.00.
const std::string Planned_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 1920\n"
    "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n";
// Fields after a plan that fails: the results stay TBD. Sine_Freq also stays at 200.0e6 when
// --tone names another rate, as in the row with --tone 1, because the tone's text shows up there
// only once a plan succeeds.
const std::string Initial_Fields =
    "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
    "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n";

using tests::TCli_Row;

// Each row holds a name, the arguments, the exit code, stdout, stderr and the files left behind.
// Code 1 is a plan or write that fails and still prints the fields; code 2 is a usage error with
// empty stdout. A candidate of 128 words and 17 periods at 1.5e9 plays 1.5e9 * 17 / 128 =
// 199218750 Hz, which is -3906.25 ppm from 200e6. The true tone makes 17.0667 periods there, and
// the spare 0.0667 of 5000 ps is the wrap error of 333.333. The pattern length is the size over
// its common divisor with the periods: 1920 and 256 share 128, giving 15.
const std::vector<TCli_Row> Rows = {
    {"DefaultRates", "plan", 0, Default_Candidates + Planned_Fields, "", {}},
    {"PlanWrite", "plan write", 0, Default_Candidates + Planned_Fields, "", {"File_Name.txt"}},
    {"TwoTonesWithinATolerance",
     "--tone 200e6 --tone 30e6 --tolerance-ppm 1000 --max-size 4096 plan",
     0,
     "Exact_Size: 9600\n"
     "Candidate: 128 1 17 199218750.000 -3906.25 333.333 128 55.55 61.44 7.529411764705882\n"
     "Candidate: 128 2 3 35156250.000 171875 14666.7 128 55.55 61.44 42.666666666666664\n"
     "Candidate: 256 1 34 199218750.000 -3906.25 666.667 128 55.55 61.44 7.529411764705882\n"
     "Candidate: 256 2 5 29296875.000 -23437.5 4000 256 55.94 66.98 51.2\n"
     "Candidate: 640 1 85 199218750.000 -3906.25 1666.67 128 55.55 61.44 7.529411764705882\n"
     "Candidate: 640 2 13 30468750.000 15625 6666.67 640 56.06 69.52 49.23076923076923\n"
     "Candidate: 896 1 119 199218750.000 -3906.25 2333.33 128 55.55 61.44 7.529411764705882\n"
     "Candidate: 896 2 18 30133928.571 4464.29 2666.67 448 55.81 67.55 49.77777777777778\n"
     "Candidate: 1152 1 154 200520833.333 2604.17 2000 576 55.68 70.50 7.48051948051948\n"
     "Candidate: 1152 2 23 29947916.667 -1736.11 1333.33 1152 55.55 69.77 50.08695652173913\n"
     "Candidate: 2048 1 273 199951171.875 -244.141 333.333 2048 55.84 72.38 7.501831501831502\n"
     "Candidate: 2048 2 41 30029296.875 976.562 1333.33 2048 55.84 72.38 49.951219512195124\n"
     "Clock_Rate: 1.500e9\nSine_Freq: 200e6\nDivisor: 7.501831501831502\nMin_Memory_Size: 2048\n"
     "Error_Picoseconds: 333.3333\nPPM: 500000.00\nFile_Name: File_Name.txt\n",
     "quarnel-cli: note: the exact size 9600 is beyond --max-size 4096; the choice has an error of 976.562 ppm\n",
     {}},
    {"DecimalComma",
     "--decimal-separator , --thousands-separator . --clock-rate 1,5e9 --tone 200e6 --min-size 1800 plan",
     0,
     "Exact_Size: 1920\nCandidate: 1920 1 256 200000000,000 0 0 15 63,01 63,22 7,5\n"
     "Clock_Rate: 1,5e9\nSine_Freq: 200e6\nDivisor: 7,5\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: 0,0000\nPPM: 0,00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    {"ToneAboveHalfTheClock",
     "--tone 1.3e9 --max-size 1920 plan",
     0,
     "Exact_Size: 1920\n"
     "Candidate: 128 1 111 1300781250.000 600.962 51.2821 128 55.55 61.44 1.1531531531531531\n"
     "Candidate: 1024 1 887 1299316406.250 -525.841 358.974 1024 55.62 69.76 1.1544532130777903\n"
     "Candidate: 1152 1 998 1299479166.667 -400.641 307.692 576 55.68 70.50 1.154308617234469\n"
     "Candidate: 1280 1 1109 1299609375.000 -300.481 256.41 1280 55.97 72.51 1.1541929666366095\n"
     "Candidate: 1408 1 1220 1299715909.091 -218.531 205.128 352 55.87 65.79 1.1540983606557378\n"
     "Candidate: 1536 1 1331 1299804687.500 -150.24 153.846 1536 56.23 71.98 1.1540195341848234\n"
     "Candidate: 1664 1 1442 1299879807.692 -92.4556 102.564 832 55.56 69.92 1.1539528432732316\n"
     "Candidate: 1792 1 1553 1299944196.429 -42.9258 51.2821 1792 55.89 73.58 1.1538956857694784\n"
     "Candidate: 1920 1 1664 1300000000.000 0 0 15 63.01 63.22 1.1538461538461537\n"
     "Clock_Rate: 1.500e9\nSine_Freq: 1.3e9\nDivisor: 1.1538461538461537\nMin_Memory_Size: 1920\n"
     "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n",
     "quarnel-cli: note: tone 1 (1.3e9 Hz) is at or above half the clock rate: it plays as its alias\n",
     {}},
    {"NoSizeHoldsAPeriod",
     "--tone 1 plan write",
     1,
     Initial_Fields,
     "quarnel-cli: no memory size up to 8323072 words holds a whole period of every tone\n",
     {}},
    {"ToleranceMissed",
     "--tone 200.1e6 --tolerance-ppm 0.001 --max-size 1200 plan write",
     1,
     "Exact_Size: 80000\n"
     "Candidate: 128 1 17 199218750.000 -4404.05 375.812 128 55.55 61.44 7.529411764705882\n"
     "Candidate: 896 1 120 200892857.143 3962.3 2366.82 112 56.19 63.98 7.466666666666667\n"
     "Candidate: 1024 1 137 200683593.750 2916.51 1991 1024 55.62 69.76 7.474452554744525\n"
     "Candidate: 1152 1 154 200520833.333 2103.12 1615.19 576 55.68 70.50 7.48051948051948\n" +
         Initial_Fields,
     "quarnel-cli: no memory size up to 1200 words is within 0.001 ppm; the best is 2103.12 ppm at 1152 words\n",
     {}},
    {"ClockNotPositive",
     "--clock-rate -1.5e9 plan",
     1,
     "Clock_Rate: -1.5e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the clock rate \"-1.5e9\" is not a positive finite number\n",
     {}},
    // A positive rate whose double is 0 or infinite is refused as such.
    {"ClockUnderflows",
     "--clock-rate 1e-400 plan",
     1,
     "Clock_Rate: 1e-400\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the clock rate \"1e-400\" is too small for a double: it reads as 0\n",
     {}},
    {"ClockOverflows",
     "--clock-rate 1e400 plan",
     1,
     "Clock_Rate: 1e400\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: TBD\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the clock rate \"1e400\" is too large for a double: it reads as infinity\n",
     {}},
    {"ToneOverflows",
     "--tone 1e400 plan",
     1,
     Initial_Fields,
     "quarnel-cli: tone 1 \"1e400\" is too large for a double: it reads as infinity\n",
     {}},
    {"SecondToneUnderflows",
     "--tone 2e8 --tone 1e-400 plan",
     1,
     Initial_Fields,
     "quarnel-cli: tone 2 \"1e-400\" is too small for a double: it reads as 0\n",
     {}},
    // Zero itself is no positive number.
    {"ToneZero",
     "--tone 0e-400 plan",
     1,
     Initial_Fields,
     "quarnel-cli: tone 1 \"0e-400\" is not a positive finite number\n",
     {}},
    {"ToneNotANumber", "--tone 2e8Hz plan", 1, Initial_Fields, "quarnel-cli: \"2e8Hz\" is an invalid float\n", {}},
    {"MinAboveMax",
     "--min-size 4096 --max-size 2048 plan",
     2,
     "",
     "quarnel-cli: --min-size 4096 is above --max-size 2048\n",
     {}},
    {"ToleranceNegative",
     "--tolerance-ppm -1 plan",
     2,
     "",
     "quarnel-cli: --tolerance-ppm takes a decimal number of at least 0, not \"-1\"\n",
     {}},
    {"ToleranceNotANumber",
     "--tolerance-ppm 0,5 plan",
     2,
     "",
     "quarnel-cli: --tolerance-ppm takes a decimal number of at least 0, not \"0,5\"\n",
     {}},
    {"ToleranceTellsTheBestApart",
     "--tone 200.1e6 --tolerance-ppm 2916.51 --max-size 1100 --candidates 1 plan",
     1,
     "Exact_Size: 80000\n"
     "Candidate: 1024 1 137 200683593.750 2916.51 1991 1024 55.62 69.76 7.474452554744525\n" +
         Initial_Fields,
     "quarnel-cli: no memory size up to 1100 words is within 2916.51 ppm; the best is 2916.5105 ppm at 1024 words\n",
     {}},
    // The wrap error, 1.3e322 ps, is beyond the largest double.
    {"WrapErrorBeyondTheDoubles",
     "--clock-rate 1e-310 --tone 3e-311 --step 1 --max-size 100 plan",
     0,
     "Exact_Size: 10\n"
     "Candidate: 2 1 1 0.000 666667 1.33333e+322 2 - - 2\n"
     "Candidate: 3 1 1 0.000 111111 3.33333e+321 3 - - 3\n"
     "Candidate: 7 1 2 0.000 -47619 3.33333e+321 7 61.93 62.97 3.5\n"
     "Candidate: 10 1 3 0.000 0 0 10 65.31 65.31 3.3333333333333335\n"
     "Clock_Rate: 1e-310\nSine_Freq: 3e-311\nDivisor: 3.3333333333333335\nMin_Memory_Size: 10\n"
     "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    {"NotMeasuredAboveTheLimit",
     "--clock-rate 1e9 --tone 0.3 --min-size 2000000000 --max-size 2000001000 --step 1 --candidates 2 plan",
     0,
     "Exact_Size: 10000000000\n"
     "Candidate: 2000000999 1 1 0.500 666666 1.33333e+12 2000000999 - - 2000000999\n"
     "Candidate: 2000001000 1 1 0.500 666666 1.33333e+12 2000001000 - - 2000001000\n"
     "Clock_Rate: 1e9\nSine_Freq: 0.3\nDivisor: 2000001000\nMin_Memory_Size: 2000001000\n"
     "Error_Picoseconds: 1333332333333.3333\nPPM: 1333332333333333.20\nFile_Name: File_Name.txt\n",
     "quarnel-cli: note: purity not measured above 67108864 words\n"
     "quarnel-cli: note: the exact size 10000000000 is beyond --max-size 2000001000; the choice has an error of "
     "666666 ppm\n",
     {}},
    {"TableToneBeyondTheTones",
     "--tone 1e6 --tone 2e6 --table-tone 3 plan",
     2,
     "",
     "quarnel-cli: --table-tone 3 is beyond the 2 tones\n",
     {}},
    {"NoCandidates",
     "--candidates 0 plan",
     2,
     "",
     "quarnel-cli: --candidates takes a whole number from 1 to 2147483647, not \"0\"\n",
     {}},
    // Without the sum, 1152 words are the best size up to 4096; its first two
    // tones play 77 periods each, so that no sum table of that size holds both.
    {"SumSkipsSizesOfAlikePeriods",
     "--tone 100e6 --tone 100.1e6 --tone 300e6 --sum --candidates 1 --max-size 4096 --per-tone plan",
     0,
     "Exact_Size: 240000\n"
     "Candidate: 3456 1 230 99826388.889 -1736.11 4000 1728 53.78 72.46 15.02608695652174\n"
     "Candidate: 3456 2 231 100260416.667 1602.56 3692.31 1152 53.78 72.46 14.96103896103896\n"
     "Candidate: 3456 3 691 299913194.444 -289.352 666.667 3456 53.78 72.46 5.001447178002894\n"
     "Clock_Rate: 1.500e9\nSine_Freq: 100e6\nDivisor: 15.02608695652174\nMin_Memory_Size: 3456\n"
     "Error_Picoseconds: 4000.0000\nPPM: 6000000.00\nFile_Name: File_Name.txt\n",
     "quarnel-cli: note: the exact size 240000 is beyond --max-size 4096; the choice has an error of 1736.11 ppm\n",
     {}},
    // Without --per-tone a sum's plan gives one line a size: its largest tone
    // error in ppm, the sum table's SINAD, SFDR and played crest factor.
    {"SumOneLineASize",
     "--tone 100e6 --tone 100.1e6 --tone 300e6 --sum --candidates 1 --max-size 4096 plan",
     0,
     "Exact_Size: 240000\n"
     "Candidate: 3456 1736.11 53.78 72.46 5.23\n"
     "Clock_Rate: 1.500e9\nSine_Freq: 100e6\nDivisor: 15.02608695652174\nMin_Memory_Size: 3456\n"
     "Error_Picoseconds: 4000.0000\nPPM: 6000000.00\nFile_Name: File_Name.txt\n",
     "quarnel-cli: note: the exact size 240000 is beyond --max-size 4096; the choice has an error of 1736.11 ppm\n",
     {}},
    {"SumOfTwoTonesOneLineASize",
     "--clock-rate 12e9 --tone 1e9 --tone 1.01e9 --step 64 --min-size 320 --bits 14 --signed --sum --candidates 2 plan",
     0,
     "Exact_Size: 4800\n"
     "Candidate: 3648 130.276 82.99 100.21 6.02\n"
     "Candidate: 4800 0 82.97 97.74 6.02\n"
     "Clock_Rate: 12e9\nSine_Freq: 1e9\nDivisor: 12\nMin_Memory_Size: 4800\n"
     "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    {"PerToneWithoutSum", "--per-tone plan", 2, "", "quarnel-cli: --per-tone needs --sum with the command plan\n", {}},
    // Every row of a size shows the figures of that size's sum table.
    {"SumOfTwoTones",
     "--clock-rate 12e9 --tone 1e9 --tone 1.01e9 --step 64 --min-size 320 --bits 14 --signed --sum --candidates 2 "
     "--per-tone plan",
     0,
     "Exact_Size: 4800\n"
     "Candidate: 3648 1 304 1000000000.000 0 0 12 82.99 100.21 12\n"
     "Candidate: 3648 2 307 1009868421.053 -130.276 39.604 3648 82.99 100.21 11.882736156351791\n"
     "Candidate: 4800 1 400 1000000000.000 0 0 12 82.97 97.74 12\n"
     "Candidate: 4800 2 404 1010000000.000 0 0 1200 82.97 97.74 11.881188118811881\n"
     "Clock_Rate: 12e9\nSine_Freq: 1e9\nDivisor: 12\nMin_Memory_Size: 4800\n"
     "Error_Picoseconds: 0.0000\nPPM: 0.00\nFile_Name: File_Name.txt\n",
     "",
     {}},
    // A sum that cannot be written fails before its file is touched.
    {"SumAboveFullScale",
     "--clock-rate 12e9 --tone 1e9 --tone 1.01e9 --memory-size 4800 --sum --tone-level -2 --tone-level -2 write",
     1,
     "Clock_Rate: 12e9\nSine_Freq: 200.0e6\nDivisor: TBD\nMin_Memory_Size: 4800\n"
     "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: File_Name.txt\n",
     "quarnel-cli: the tones' sum peaks at +4.02 dBFS: lower the levels\n",
     {}},
    {"ToneWithoutValue", "plan --tone", 2, "", "quarnel-cli: missing value for --tone\n", {}},
    {"ToneFollowedByAnOption", "--tone --step 64 plan", 2, "", "quarnel-cli: missing value for --tone\n", {}},
};

// The fixture has no state of its own. Its name is shared with the plain TEST cases below without
// a clash, since the parameterised suite is registered with the instantiation's prefix, as
// Rows/PlanCli.
class PlanCli : public testing::TestWithParam<TCli_Row> {};

// The body has no checks of its own, so a new case needs only a new row.
TEST_P(PlanCli, PrintsTheCandidatesAndTheFields) { tests::Expect_Cli_Row(GetParam()); }

// The row's name becomes part of the test's name, so names must be unique within the table and
// hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, PlanCli, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// The six-decimal divisor text of calculate loses the whole periods; the
// plan's shortest text keeps them, so its table holds exactly 112.
TEST(PlanCli, WrittenTableHoldsWholePeriodsWhereCalculatesDoesNot) {
  const tests::TTemp_Folder folder(true);
  // 12e9 / 1.4e9 is 60/7, so a whole number of periods needs a multiple of 60 words; with a step
  // of 64 the smallest such size is 960, which holds 112 periods.
  EXPECT_EQ(
      tests::Run_Cli_Program("--clock-rate 12e9 --sine-freq 1.4e9 --step 64 calculate analyse", "out.txt", "err.txt"),
      0);
  // The rounded divisor 8.571429 is slightly above 60/7, so 960 / 8.571429 falls just short of
  // 112. The run still exits with 0, because the loss is only reported as a note on stderr.
  EXPECT_NE(tests::Read_File("out.txt").find("Periods: 111.999994\n"), std::string::npos);
  EXPECT_EQ(tests::Read_File("err.txt"),
            "quarnel-cli: note: the divisor text 8.571429 gives 111.999994 periods in "
            "960 words; plan writes the whole-period table\n");
  // The same rates and step as before, so only the command differs. This run replaces out.txt and
  // err.txt, which is why the first run's text is checked above it.
  EXPECT_EQ(
      tests::Run_Cli_Program("--clock-rate 12e9 --sine-freq 1.4e9 --step 64 plan write analyse", "out.txt", "err.txt"),
      0);
  const std::string output = tests::Read_File("out.txt");
  // Both lines are searched for as one string, so they must also be neighbours. A wrap phase of 0
  // means that the table's end meets its start without a jump.
  EXPECT_NE(output.find("Periods: 112.000000\nWrap_Phase_Degrees: 0.000000\n"), std::string::npos);
  EXPECT_NE(output.find("Divisor: 8.571428571428571\nMin_Memory_Size: 960\n"), std::string::npos);
  // An empty stderr shows that the note about lost periods is absent when plan wrote the table.
  EXPECT_EQ(tests::Read_File("err.txt"), "");
}

// The row's SINAD is that of the table plan writes: whole periods, no wrap jump.
TEST(PlanCli, WrittenTableIsTheTableOfTheRow) {
  const tests::TTemp_Folder folder(true);
  // At the default rates 128 words miss the tone by 3906.25 ppm and 1024 words by 3417.97 ppm. A
  // tolerance of 3500 therefore stops the plan at 1024, before the exact size 1920, and the
  // written table has a tone error to be told apart from a wrap error.
  EXPECT_EQ(tests::Run_Cli_Program("--tolerance-ppm 3500 plan write analyse", "out.txt", "err.txt"), 0);
  const std::string output = tests::Read_File("out.txt");
  // The string runs from the candidate into the analysis, which proves that 1024 is the last
  // candidate and so the choice. The wrap phase is 0 although the tone is 3417.97 ppm off, because
  // the table is built from 1024 / 137 and not from the requested 7.5.
  EXPECT_NE(output.find("Candidate: 1024 1 137 200683593.750 3417.97 2333.33 1024 55.62 69.76 7.474452554744525\n"
                        "Table_Words: 1024\nPeriods: 137.000000\nWrap_Phase_Degrees: 0.000000\n"),
            std::string::npos)
      << output;
  // These are the candidate's 55.62 and 69.76 again, now measured by analyse on the table that was
  // written.
  EXPECT_NE(output.find("SINAD_dB: 55.62\nSFDR_dBc: 69.76\n"), std::string::npos);
}

// Callers create their temporary folder first, since the run leaves out.txt and err.txt, and a
// caller may still read err.txt afterwards. The ordered JSON type keeps keys in the order they
// were printed, which the tests of key order depend on.
nlohmann::ordered_json Json_Output(const std::string& arguments, int exit_code) {
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so can't
  // be used in a function that returns one.
  EXPECT_EQ(tests::Run_Cli_Program("--json " + arguments, "out.txt", "err.txt"), exit_code) << arguments;
  // The parser accepts one JSON value and throws on anything after it, so a stray line of plain
  // text on stdout fails the calling test.
  return nlohmann::ordered_json::parse(tests::Read_File("out.txt"));
}

TEST(JsonOutput, EveryCommandPrintsTheFieldsAsOneObject) {
  const tests::TTemp_Folder folder(true);
  for (const char* commands : {"calculate", "calculate write", "plan", "calculate analyse"}) {
    const auto object = Json_Output(commands, 0);
    // Values under "fields" are strings, the same text as in the plain output, so this is "1920"
    // and not the number that "plan" and "analyse" carry.
    EXPECT_EQ(object["fields"]["Min_Memory_Size"], "1920") << commands;
    EXPECT_EQ(object["fields"]["File_Name"], "File_Name.txt") << commands;
    EXPECT_FALSE(object.contains("error")) << commands;
  }
}

// Every channel of a sum plays its own table: the choice gives each tone's
// divisor in the order of the tones, after the keys it had.
TEST(JsonOutput, ChoiceGivesEveryTonesDivisor) {
  const tests::TTemp_Folder folder(true);
  // The three cases are a sum of tones, separate tones with the second one chosen for the table,
  // and a single default tone. The list of divisors must have the same form in each.
  for (const char* arguments :
       {"--clock-rate 12e9 --tone 1e9 --tone 1.01e9 --sum --max-size 20000 plan",
        "--clock-rate 12e9 --tone 1.4e9 --tone 1.1e9 --step 64 --table-tone 2 plan", "--max-size 1024 plan"}) {
    // The copy is needed: the helper returns a temporary, and a reference to its "plan" member
    // would dangle after this statement. The references below point into this copy.
    const auto plan = Json_Output(arguments, 0)["plan"];
    const auto& choice = plan["choice"];
    // The choice is the last candidate. Its rows by tone are present for a sum too, even though
    // the plain text prints one line a size without --per-tone.
    const auto& rows = plan["candidates"].back()["tones"];
    // ASSERT stops the test on a mismatch, as the loop below indexes both arrays by the same
    // number.
    ASSERT_EQ(choice["divisors"].size(), rows.size()) << arguments;
    for (std::size_t t = 0; t < rows.size(); ++t)
      EXPECT_EQ(choice["divisors"][t].get<double>(), rows[t]["divisor"].get<double>()) << arguments;
    std::vector<std::string> keys;
    for (const auto& item : choice.items()) keys.push_back(item.key());
    // The comparison covers the order as well as the names, so a new key in the choice or a moved
    // one fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"size", "table_tone", "divisor", "divisors"})) << arguments;
  }
}

TEST(JsonOutput, PlanAndAnalyseCarryFullPrecisionNumbers) {
  const tests::TTemp_Folder folder(true);
  // The limit of 1024 is below the exact size 1920, so the figures are inexact and show their
  // precision. Of the sizes in between, none beats 128 words: 256 words give 34 periods, the same
  // ratio as 17 in 128. At 1024 words the tone makes 136.53 periods, which rounds to 137 and
  // lowers the error.
  const auto object = Json_Output("--max-size 1024 plan analyse", 0);
  const auto& plan = object["plan"];
  EXPECT_EQ(plan["exact_size"], 1920);
  ASSERT_EQ(plan["candidates"].size(), 2u);
  const auto& tone = plan["candidates"][0]["tones"][0];
  EXPECT_EQ(plan["candidates"][0]["size"], 128);
  EXPECT_EQ(tone["tone_hz"].get<double>(), 2e8);
  EXPECT_EQ(tone["periods"], 17);
  EXPECT_EQ(tone["played_hz"].get<double>(), 199218750.0);
  EXPECT_EQ(tone["error_ppm"].get<double>(), -3906.25);
  // Compared as an exact double, where the plain text would give only 333.333. A result that was
  // rounded on its way into the JSON fails.
  EXPECT_EQ(tone["wrap_error_ps"].get<double>(), 1000.0 / 3.0);
  EXPECT_EQ(tone["pattern_words"], 128);
  EXPECT_EQ(tone["divisor"].get<double>(), 128.0 / 17.0);
  const auto& choice = plan["choice"];
  EXPECT_EQ(choice["size"], 1024);
  EXPECT_EQ(choice["table_tone"], 1);
  EXPECT_EQ(choice["divisor"].get<double>(), 1024.0 / 137.0);
  const auto& report = object["analyse"];
  EXPECT_EQ(report["Table_Words"], 1024);
  EXPECT_EQ(report["Periods"].get<double>(), 137.0);
  // The second candidate is the chosen size of 1024. Both values are unrounded, so the plan's
  // measurement and the analysis must agree to the last digit.
  EXPECT_EQ(report["SINAD_dB"], plan["candidates"][1]["tones"][0]["sinad_db"]);
  EXPECT_EQ(report.begin().key(), "Table_Words");
}

TEST(JsonOutput, ErrorsKeepTheirExitStatus) {
  const tests::TTemp_Folder folder(true);
  // One period of 1 Hz takes 1.5e9 words at the default clock. The largest size, 8323072, holds
  // about 0.0055 of it, which rounds to no period at all.
  const auto failed = Json_Output("--tone 1 plan", 1);
  EXPECT_EQ(failed["error"], "no memory size up to 8323072 words holds a whole period of every tone");
  EXPECT_EQ(failed["fields"]["Divisor"], "TBD");
  // With --json the error is still printed to stderr, there with the program's name in front; the
  // "error" member holds the bare message.
  EXPECT_EQ(tests::Read_File("err.txt"),
            "quarnel-cli: no memory size up to 8323072 words holds a whole period of every tone\n");
}

TEST(JsonOutput, InfinitiesAreStringsAndWordsAnInteger) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  // The conversion is called directly, with no program run or folder. An item without a decimals
  // pattern is written as an integer, 1920 and not 1920.0. JSON has no infinity, and the library
  // would print null for one, so infinite values become strings.
  const auto report = app::Report_Json({{"Table_Words", 1920.0, std::nullopt},
                                        {"SINAD_dB", Inf, number_text::TFixed_Pattern::Decimals_2},
                                        {"THD_dBc", -Inf, number_text::TFixed_Pattern::Decimals_2}});
  EXPECT_EQ(report.dump(), R"({"Table_Words":1920,"SINAD_dB":"inf","THD_dBc":"-inf"})");
}

// A frequency and its level: an object, its level a number, an infinity or a word.
TEST(JsonOutput, FrequencyAndLevelLinesAreObjects) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr auto Hz = number_text::TFixed_Pattern::Decimals_3;
  // A level or a word turns the item into an object; Droop_dB has neither and stays a plain
  // number. Where the level is empty, as for Harmonic_4, the word takes its place under "dbc".
  const auto report = app::Report_Json({{"Harmonic_2", 4e8, Hz, -63.25},
                                        {"Harmonic_3", 6e8, Hz, -Inf},
                                        {"Harmonic_4", 0.0, Hz, std::nullopt, "dc"},
                                        {"Droop_dB", -0.25, number_text::TFixed_Pattern::Decimals_3}});
  EXPECT_EQ(report.dump(), R"({"Harmonic_2":{"hz":400000000.0,"dbc":-63.25},"Harmonic_3":{"hz":600000000.0,)"
                           R"("dbc":"-inf"},"Harmonic_4":{"hz":0.0,"dbc":"dc"},"Droop_dB":-0.25})");
}

// A sum's tone holds its level in dBFS; a pair of products is the array of
// both, each with its level or word.
TEST(JsonOutput, SumLinesCarryDbfsAndPairs) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr auto Hz = number_text::TFixed_Pattern::Decimals_3;
  spectrum::TReport_Item tone{"Tone_1", 1e9, Hz, -6.5};
  // The flag changes only the key, from "dbc" to "dbfs"; the level itself is written unchanged.
  tone.Level_In_dBFS = true;
  spectrum::TReport_Item imd3{"IMD3_dBc", 0.0, Hz, std::nullopt, "dc"};
  // Setting Second is what makes the item an array. Its word is empty here because it has a level,
  // and the infinite level becomes a string inside the pair as well.
  imd3.Second = spectrum::TReport_Level{2e7, -Inf, {}};
  spectrum::TReport_Item imd2{"IMD2_dBc", 1e7, Hz, -90.25};
  imd2.Second = spectrum::TReport_Level{1e9, std::nullopt, "tone"};
  // The output follows the order of this list, not the order in which the items were built.
  const auto report = app::Report_Json({tone, imd2, imd3});
  EXPECT_EQ(report.dump(), R"({"Tone_1":{"hz":1000000000.0,"dbfs":-6.5},)"
                           R"("IMD2_dBc":[{"hz":10000000.0,"dbc":-90.25},{"hz":1000000000.0,"dbc":"tone"}],)"
                           R"("IMD3_dBc":[{"hz":0.0,"dbc":"dc"},{"hz":20000000.0,"dbc":"-inf"}]})");
}

// An error beyond the largest double is its six digits, never "inf".
TEST(JsonOutput, ErrorBeyondTheDoublesIsItsSixDigits) {
  const tests::TTemp_Folder folder(true);
  // Two words at this clock hold 0.6 of a period, 0.4 away from the single period played. A period
  // of 3e-311 Hz lasts about 3.33e322 ps, so the wrap error is 1.33e322 ps, far above the largest
  // double of about 1.8e308.
  const auto object = Json_Output("--clock-rate 1e-310 --tone 3e-311 --step 1 --max-size 100 plan", 0);
  const auto& tone = object["plan"]["candidates"][0]["tones"][0];
  EXPECT_EQ(tone["wrap_error_ps"], "1.33333e+322");
  // The relative error of the same row fits a double and remains a number, so only the value that
  // overflows turns into a string.
  EXPECT_EQ(tone["error_ppm"].get<double>(), 2e6 / 3);
}

// With a tone beyond any memory's exactness the exact size is printed whole.
TEST(JsonOutput, ExactSizeBeyond64BitsIsADecimalString) {
  const tests::TTemp_Folder folder(true);
  // The tone is a fraction over 10^22 in lowest terms, so only multiples of 10^22 words hold whole
  // periods, well beyond the 64-bit limit of about 1.8e19. Read as a double the tone would be 0.3
  // and the exact size tiny, so the result also shows that the decimal digits are kept.
  const auto object = Json_Output("--clock-rate 1 --tone 0.3000000000000000000001 --max-size 128 plan", 0);
  EXPECT_EQ(object["plan"]["exact_size"], "10000000000000000000000");
}

// --tolerance-ppm reads as every number does, with the separators: the same
// plan as with '.', printed with ','.
TEST(PlanCli, ToleranceTakesTheDecimalSeparator) {
  const tests::TTemp_Folder folder(true);
  // One tolerance succeeds and one fails: 1024 words are 2916.51 ppm off, within 3500.5, while no
  // size up to 1200 comes within 0.001. Both the plan and the error message are thus compared.
  for (const char* tolerance : {"3500.5", "0.001"}) {
    // The sine frequency and file name are given without a dot on purpose. The defaults 200.0e6
    // and File_Name.txt contain one, which the replacement below would turn into a comma in the
    // expected text.
    const std::string arguments =
        std::string("--sine-freq 2e8 --file-name t --tone 200.1e6 --max-size 1200 --tolerance-ppm ") + tolerance +
        " plan";
    const int exit_code = tests::Run_Cli_Program("--clock-rate 1.5e9 " + arguments, "out.txt", "err.txt");
    std::string output = tests::Read_File("out.txt");
    std::string error = tests::Read_File("err.txt");
    // The first run's text becomes the expected text of the second. Every dot is replaced, which
    // works only while each dot in the output is a decimal separator.
    std::replace(output.begin(), output.end(), '.', ',');
    std::replace(error.begin(), error.end(), '.', ',');
    std::string comma_arguments = arguments;
    std::replace(comma_arguments.begin(), comma_arguments.end(), '.', ',');
    // The exit code must equal that of the first run, whichever it was. The clock rate stands
    // outside the shared arguments and is written with its comma here.
    EXPECT_EQ(
        tests::Run_Cli_Program("--decimal-separator , --thousands-separator . --clock-rate 1,5e9 " + comma_arguments,
                               "out.txt", "err.txt"),
        exit_code)
        << tolerance;
    EXPECT_EQ(tests::Read_File("out.txt"), output);
    EXPECT_EQ(tests::Read_File("err.txt"), error);
  }
}

}  // namespace
