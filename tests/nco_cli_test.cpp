// quarnel-cli nco as a user runs it: the report before the fields, the ROM
// written with the accumulator in its origin comment, the band map, --json,
// the plot and the usage errors that name their option.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli_program.hpp"
#include "tests/temp_folder.hpp"

namespace {

using tests::TCli_Row;

// The README's example: 250 MHz, 10 MHz, A = 32, P = 12, 16-bit signed.
const std::string Ten_MHz_Report =
    "Tuning_Word: 171798692\n"
    "Tuning_Word_Hex: 0x0A3D70A4\n"
    "Played_Frequency_Hz: 10000000.00931322574615478515625\n"
    "Frequency_Error_Hz: 0.00931322574615478515625\n"
    "Frequency_Error_PPM: 0.000931323\n"
    "Output_Period_Clocks: 1073741824\n"
    "Carrier_Frequency_Hz: 10000000.00931322574615478515625\n"
    "SINAD_dB: 67.07\n"
    "SFDR_dBc: 72.25\n"
    "Worst_Spur_Frequency_Hz: 49999961.86234056949615478515625\n"
    "ENOB_bits: 10.85\n"
    "Spur_1: 49999961.86234056949615478515625 -72.25\n"
    "Spur_2: 29999961.84371411800384521484375 -72.25\n"
    "Spur_3: 89999923.71536791324615478515625 -78.27\n"
    "Spur_4: 69999923.69674146175384521484375 -78.27\n"
    "Spur_5: 120000114.43160474300384521484375 -81.79\n";
// Ends in a space, so a test can append further options or the command directly.
const std::string Ten_MHz =
    "--clock-rate 250e6 --sine-freq 10e6 --accumulator-bits 32 --rom-address-bits 12 "
    "--bits 16 --signed ";
// The fields printed after the report. Divisor and Min_Memory_Size both show the ROM's 2^12 = 4096
// words, since the ROM holds one sine period, while the error and PPM texts stay at TBD. The file
// name is the one part that differs between the rows using it.
std::string Rom_Fields(const char* file_name) {
  return "Clock_Rate: 250e6\nSine_Freq: 10e6\nDivisor: 4096\nMin_Memory_Size: 4096\nError_Picoseconds: TBD\n"
         "PPM: TBD\nFile_Name: " +
         std::string(file_name) + "\n";
}

// Two channels on a 10-bit accumulator: the second word, 2^8, leaves an
// accumulator of 2 bits whose output repeats every 4 clocks.
const std::string Two_Channels =
    "Channel: 1\nTuning_Word: 102\nTuning_Word_Hex: 0x066\nPlayed_Frequency_Hz: 99.609375\n"
    "Frequency_Error_Hz: -0.390625\nFrequency_Error_PPM: -3906.25\nOutput_Period_Clocks: 512\n"
    "Carrier_Frequency_Hz: 99.609375\nSINAD_dB: 18.26\nSFDR_dBc: 23.51\nWorst_Spur_Frequency_Hz: 494.140625\n"
    "ENOB_bits: 2.74\nSpur_1: 494.140625 -23.51\nSpur_2: 306.640625 -24.59\n"
    "Channel: 2\nTuning_Word: 256\nTuning_Word_Hex: 0x100\nPlayed_Frequency_Hz: 250\nFrequency_Error_Hz: 0\n"
    "Frequency_Error_PPM: 0\nOutput_Period_Clocks: 4\nCarrier_Frequency_Hz: 250\nSINAD_dB: 26.53\n"
    "SFDR_dBc: 26.53\nWorst_Spur_Frequency_Hz: 500\nENOB_bits: 4.11\nSpur_1: 500 -26.53\n"
    "Clock_Rate: 1e3\nSine_Freq: 200.0e6\nDivisor: 16\nMin_Memory_Size: 16\nError_Picoseconds: TBD\nPPM: TBD\n"
    "File_Name: File_Name.txt\n";

// A map with the decimal separator ",": the values between ";".
const std::string Comma_Map =
    "100 410 100,09765625 102,05078125 -68,97 306,15234375 -35,97\n"
    "101,25 415 101,318359375 101,806640625 -60,40 383,056640625 -35,98\n"
    "102,5 420 102,5390625 101,5625 -84,77 459,9609375 -35,93\n"
    "Clock_Rate: 1e3\nSine_Freq: 200.0e6\nDivisor: 64\nMin_Memory_Size: 64\nError_Picoseconds: TBD\nPPM: TBD\n"
    "File_Name: File_Name.txt\n";

// The whole of the error output: the program's name, the message and a newline, so a row also
// fails on extra lines.
std::string Usage(const std::string& message) { return "quarnel-cli: " + message + "\n"; }

// The columns are the name, arguments, exit code, standard output, error output and files written.
// A usage error exits with 2 and prints no report. Words behind the rows: 100 Hz at 1e3 on 10 bits
// is 102.4 steps, word 102, played at 99.609375 Hz; 499.9 Hz on 8 bits is 127.97 steps and rounds
// to 2^7, half the clock; 1e-5 Hz at 1e6 on 32 bits is 0.04 steps, word 0. With a decimal comma
// the map's values are split at ";".
const std::vector<TCli_Row> Rows = {
    {"Report", Ten_MHz + "nco", 0, Ten_MHz_Report + Rom_Fields("File_Name.txt"), "", {}},
    {"WritesTheRom",
     Ten_MHz + "--quarter-wave --format vhdl --file-name rom.vhd nco write",
     0,
     Ten_MHz_Report + Rom_Fields("rom.vhd"),
     "",
     {"rom.vhd"}},
    {"Plots", Ten_MHz + "nco analyse --plot out.svg", 0, Ten_MHz_Report + Rom_Fields("File_Name.txt"), "", {"out.svg"}},
    {"TwoChannels",
     "--clock-rate 1e3 --tone 100 --tone 250 --accumulator-bits 10 --rom-address-bits 4 --bits 4 "
     "--spurs 2 nco",
     0,
     Two_Channels,
     "",
     {}},
    {"CommaMap",
     "--decimal-separator , --clock-rate 1e3 --accumulator-bits 12 --rom-address-bits 6 --nco-map "
     "100;102,5;1,25 nco",
     0,
     Comma_Map,
     "",
     {}},
    // Usage errors name their option.
    {"AccumulatorBelowRom",
     "--accumulator-bits 8 --rom-address-bits 10 nco",
     2,
     "",
     Usage("--accumulator-bits 8 is below --rom-address-bits 10"),
     {}},
    {"AccumulatorTooWide",
     "--accumulator-bits 65 nco",
     2,
     "",
     Usage("--accumulator-bits takes a whole number from 1 to 64, not \"65\""),
     {}},
    {"RomTooLarge",
     "--rom-address-bits 27 nco",
     2,
     "",
     Usage("--rom-address-bits takes a whole number from 2 to 26, not \"27\""),
     {}},
    {"HalfTheClock",
     "--clock-rate 1e6 --sine-freq 5e5 nco",
     2,
     "",
     Usage("--sine-freq 5e5 is at or above half the clock rate"),
     {}},
    {"RoundsToHalf",
     "--clock-rate 1e3 --tone 499.9 --accumulator-bits 8 --rom-address-bits 4 nco",
     2,
     "",
     Usage("--tone 499.9 rounds to the tuning word 2^7: half the clock rate"),
     {}},
    {"WordZero",
     "--clock-rate 1e6 --sine-freq 1e-5 nco",
     2,
     "",
     Usage("--sine-freq 1e-5 gives the tuning word 0: it is below half a step of the clock rate / 2^32"),
     {}},
    {"WithoutNco", "--accumulator-bits 20 write", 2, "", Usage("--accumulator-bits needs the command nco"), {}},
    {"MapUnread", "--nco-map 1,2 nco", 2, "", Usage("--nco-map takes LOW,HIGH,STEP, not \"1,2\""), {}},
    {"MapBackwards",
     "--nco-map 2,1,1 nco",
     2,
     "",
     Usage("--nco-map needs a STEP above 0 and LOW at most HIGH, not \"2,1,1\""),
     {}},
    {"MapBeyondHalf",
     "--clock-rate 1e3 --nco-map 400,500,10 nco",
     2,
     "",
     Usage("--nco-map HIGH 500 is at or above half the clock rate"),
     {}},
    {"MapAndTone",
     "--tone 1e6 --nco-map 1e6,2e6,1e5 nco",
     2,
     "",
     Usage("--nco-map takes no --tone: the band gives the frequencies"),
     {}},
    {"Sum", "--sum nco write", 2, "", Usage("nco takes no --sum: the ROM holds one sine"), {}},
    {"QuarterWavePhase", "--quarter-wave --phase 3 nco", 2, "", Usage("--quarter-wave takes no --phase"), {}},
};

class NcoCli : public testing::TestWithParam<TCli_Row> {};

// Successful reports and usage errors share one helper, so each row states its complete expected
// outcome, empty texts included.
TEST_P(NcoCli, PrintsTheReportAndTheFields) { tests::Expect_Cli_Row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, NcoCli, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// The ROM's file: the table of 2^P words (or its quarter) with the
// accumulator after Words in the origin comment.
TEST(NcoCliWrite, OriginCommentHoldsTheAccumulator) {
  // Declared before the first run, so it lives until the last file has been read; the runs and the
  // reads name their files relatively.
  const tests::TTemp_Folder folder(true);
  // ASSERT, because after a failed run there would be no ROM file to read.
  ASSERT_EQ(tests::Run_Cli_Program(Ten_MHz + "--quarter-wave --format vhdl --file-name rom.vhd nco write", "out.txt",
                                   "err.txt"),
            0);
  const std::string file = tests::Read_File("rom.vhd");
  // The header ends at the first blank line, and the + 1 keeps the newline of its last comment
  // line. If there were no blank line, find would give npos, npos + 1 is 0, and the comparison
  // would fail on an empty text. Words counts the full period, while Quarter_Wave_Words is 4096 /
  // 4 = 1024.
  EXPECT_EQ(file.substr(0, file.find("\n\n") + 1),
            "-- quarnel 0.1.0\n-- Clock_Rate: 250e6\n-- Sine_Freq: 10e6\n-- Divisor: 4096\n-- Words: 4096\n"
            "-- Accumulator_Bits: 32\n-- ROM_Address_Bits: 12\n-- Tuning_Word: 171798692\n"
            "-- Quarter_Wave_Words: 1024\n-- Bits: 16\n-- Signed: yes\n-- Align: lsb\n-- Phase_Degrees: 0\n-- "
            "Amplitude: 1\n");
  // The constant gives the words stored in the file, the quarter, and not the 4096 of the full
  // period.
  EXPECT_NE(file.find("constant SINE_TABLE_WORDS : natural := 1024;"), std::string::npos);
  // The same table written without nco has no accumulator lines.
  ASSERT_EQ(tests::Run_Cli_Program("--clock-rate 250e6 --sine-freq 10e6 --divisor 4096 --memory-size 4096 --bits 16 "
                                   "--signed --quarter-wave --format vhdl --file-name plain.vhd write",
                                   "out.txt", "err.txt"),
            0);
  const std::string plain = tests::Read_File("plain.vhd");
  EXPECT_EQ(plain.find("Accumulator_Bits"), std::string::npos);
  // A divisor and memory size of 4096 describe the same single sine period as a 12-bit ROM, so
  // from the first blank line on both files must match character for character: the accumulator
  // may change comments but not the table.
  EXPECT_EQ(plain.substr(plain.find("\n\n")), file.substr(file.find("\n\n")));
}

// Exact frequencies are strings, so that a reader gets the digits as printed; a JSON number would
// come back as a double, with about 17 significant digits.
TEST(NcoCliJson, ExactFrequenciesAsDecimalStrings) {
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(tests::Run_Cli_Program(Ten_MHz + "--json --spurs 1 nco", "out.txt", "err.txt"), 0);
  const auto json = nlohmann::json::parse(tests::Read_File("out.txt"));
  // at() throws on a missing key, so a renamed or absent entry fails the test instead of reading
  // as null.
  const auto& channel = json.at("nco").at("channels").at(0);
  EXPECT_EQ(channel.at("Tuning_Word"), 171798692);
  EXPECT_EQ(channel.at("Tuning_Word_Hex"), "0x0A3D70A4");
  EXPECT_EQ(channel.at("Played_Frequency_Hz"), "10000000.00931322574615478515625");
  // The word is 4 * 42949673 with an odd second factor, so the output repeats after 2^32 / 4
  // clocks. Words and periods are JSON numbers, unlike the frequencies.
  EXPECT_EQ(channel.at("Output_Period_Clocks"), 1073741824);
  EXPECT_EQ(channel.at("Spur_1").at("hz"), "49999961.86234056949615478515625");
  // Only the one spur asked for by --spurs 1 may appear; the text report without that option lists
  // five.
  EXPECT_FALSE(channel.contains("Spur_2"));
  EXPECT_EQ(json.at("fields").at("Divisor"), "4096");

  ASSERT_EQ(tests::Run_Cli_Program("--json --clock-rate 1e3 --accumulator-bits 12 --rom-address-bits 6 --nco-map "
                                   "100,102.5,1.25 nco",
                                   "out.txt", "err.txt"),
            0);
  // Taken by value on purpose: at() returns a reference into the parsed temporary, which is gone
  // at the end of this statement.
  const auto map = nlohmann::json::parse(tests::Read_File("out.txt")).at("nco").at("map");
  // Both ends of the band count: 100, 101.25 and 102.5. ASSERT guards the indexing below.
  ASSERT_EQ(map.size(), 3U);
  EXPECT_EQ(map.at(1).at("wanted_hz"), "101.25");
  // 101.25 * 4096 / 1000 = 414.72, which rounds to 415.
  EXPECT_EQ(map.at(1).at("tuning_word"), 415);
  // The band spur must lie from 100 to 102.5 Hz; the worst spur, at 383.06 Hz, is taken from the
  // whole output and may lie outside.
  EXPECT_EQ(map.at(1).at("band_spur").at("hz"), "101.806640625");
  EXPECT_EQ(map.at(1).at("worst_spur").at("hz"), "383.056640625");
}

}  // namespace
