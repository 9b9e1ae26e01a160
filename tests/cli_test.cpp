// quarnel-cli as a user runs it: the printed fields, the message and the exit
// code, in a temporary current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/instruments.hpp"
#include "planning/sine.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/cli_program.hpp"
#include "tests/temp_folder.hpp"

namespace {

struct TCli_Row {
  const char* Name;
  std::string Arguments;
  int Exit_Code;
  std::string Output;         // stdout
  std::string Error;          // stderr
  std::string Environment{};  // NAME=VALUE for this run
};

std::string Fields(const char* clock, const char* sine, const char* divisor, const char* size, const char* error,
                   const char* ppm, const char* file = "File_Name.txt") {
  return std::string("Clock_Rate: ") + clock + "\nSine_Freq: " + sine + "\nDivisor: " + divisor +
         "\nMin_Memory_Size: " + size + "\nError_Picoseconds: " + error + "\nPPM: " + ppm + "\nFile_Name: " + file +
         "\n";
}

// A usage error: its one line and the pointer to the help, no more.
std::string Usage(const std::string& message) {
  return "quarnel-cli: " + message + "\nTry 'quarnel-cli --help' for more information.\n";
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
    {"NoCommand", "", 2, "", Usage("no command given")},
    {"UnknownCommand", "plot", 2, "", Usage("unknown command plot")},
    {"UnknownOption", "--clock calculate", 2, "", Usage("unknown option --clock")},
    {"LongSeparator", "--decimal-separator ,, calculate", 2, "", Usage("a separator is one ASCII character ,,")},
    {"MissingValue", "calculate --file-name", 2, "", Usage("missing value for --file-name")},
    // A separator that can be part of a number would make the printed numbers
    // unreadable: with the decimal separator 5, 7.5 would show as 75500000.
    {"DecimalSeparatorDigit", "--decimal-separator 5 calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: 5")},
    {"DecimalSeparatorZero", "--decimal-separator=0 calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: 0")},
    {"DecimalSeparatorExponent", "--decimal-separator e calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: e")},
    {"ThousandsSeparatorNine", "--thousands-separator 9 calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: 9")},
    {"ThousandsSeparatorExponent", "--thousands-separator E calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: E")},
    {"ThousandsSeparatorPlus", "--thousands-separator + calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: +")},
    {"ThousandsSeparatorMinus", "--thousands-separator=- calculate", 2, "",
     Usage("a separator cannot be a digit, e, E, + or -: -")},
    // Letters next to the refused ones are no part of a number.
    {"DecimalSeparatorLetter", "--decimal-separator d --clock-rate 1d5e9 --sine-freq 2e8 calculate", 0,
     Fields("1d5e9", "2e8", "7d500000", "1920", "0d0000", "0d00"), ""},

    // The memory's growth: with the defaults spelled out, today's results.
    {"GrowthDefaultsSpelledOut", "--step 128 --max-size 8323072 --bits 9 --format text calculate write", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), ""},
    // A bound that is no multiple of the step: the last size is 8,323,072.
    {"MaxSizeBetweenSteps", "--max-size 8323199 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), ""},
    // 15 samples of 666.67 ps are two sine periods of 5000 ps.
    {"StepOne", "--step 1 calculate", 0, Fields("1.500e9", "200.0e6", "7.500000", "15", "0.0000", "0.00"), ""},
    // Sizes 1..14: 8 samples (5333.33 ps) are the best, 333.33 ps over one period.
    {"StepOneUpToFourteen", "--step 1 --max-size 14 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "8", "333.3333", "500000.00"), ""},
    // The default search finds 2,698,112; no size up to 1,000,000 is a candidate.
    {"MaxSizeCutsTheSearch", "--clock-rate 1.5e9 --sine-freq 10007 --max-size 1000000 calculate", 0,
     Fields("1.5e9", "10007", "149895.073449", "0", "1000.0000", "1500000.00"),
     "quarnel-cli: note: no size up to 1000000 words has a wrap error below 1000 ps; plan ranks every size by its "
     "frequency error\n"},
    // A note never changes what calculate prints or its exit status, whatever
    // the divisor text: here tiny, reading as 0, huge and beyond a double.
    {"CalculateTinyDivisor", "--clock-rate 1e-6 --sine-freq 1 calculate", 0,
     Fields("1e-6", "1", "0.000001", "128", "0.0000", "0.00"), ""},
    {"CalculateZeroDivisorText", "--clock-rate 5e-07 --sine-freq 1 calculate", 0,
     Fields("5e-07", "1", "0.000000", "128", "0.0000", "0.00"), ""},
    {"CalculateZeroDivisorTextHighTone", "--clock-rate 1 --sine-freq 1e7 calculate", 0,
     Fields("1", "1e7", "0.000000", "128", "0.0000", "0.00"), ""},
    {"CalculateZeroDivisorTextInexact", "--clock-rate 1e-6 --sine-freq 3 calculate", 0,
     Fields("1e-6", "3", "0.000000", "128", "0.0000", "0.00"), ""},
    {"CalculateHugeDivisor", "--clock-rate 1e9 --sine-freq 0.5 --step 1000000 --max-size 2147000000 calculate", 0,
     Fields("1e9", "0.5", "2000000000.000000", "2000000000", "0.0002", "0.24"), ""},
    {"CalculateHugeDivisorNoSize", "--clock-rate 1e15 --sine-freq 1e-3 calculate", 0,
     Fields("1e15", "1e-3", "1E18", "0", "1000.0000", "1000000000000.00"),
     "quarnel-cli: note: no size up to 8323072 words has a wrap error below 1000 ps; plan ranks every size by its "
     "frequency error\n"},
    {"CalculateDivisorBeyondDouble", "--clock-rate 1e308 --sine-freq 0.5 calculate", 1,
     Fields("1e308", "0.5", "TBD", "TBD", "TBD", "TBD"), "quarnel-cli: Floating point overflow\n"},
    {"OneStepOfTheLargestSize", "--step 2147483647 --max-size 2147483647 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "2147483647", "333.3335", "500000.24"), ""},

    // calculate searches from the least multiple of the step at or above --min-size.
    {"CalculateMinSizeBetweenSteps", "--min-size 1793 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "1920", "0.0000", "0.00"), ""},
    {"CalculateMinSizeAboveAnExactSize", "--min-size 1921 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "3840", "0.0000", "0.00"), ""},
    // No multiple of 128 from 200 up to 250: no size is searched.
    {"CalculateNoSizeFromMinToMax", "--min-size 200 --max-size 250 calculate", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "0", "1000.0000", "1500000.00"),
     "quarnel-cli: note: no size up to 250 words has a wrap error below 1000 ps; plan ranks every size by its "
     "frequency error\n"},
    {"CalculateMinSizeAboveMaxSize", "--min-size 4096 --max-size 2048 calculate", 2, "",
     Usage("--min-size 4096 is above --max-size 2048")},

    // An option that only some commands read needs one of them among the
    // commands it applies to: all of them when it stands before the first or
    // after the last, else those after it.
    {"ToneWithoutPlan", "--tone 1e6 calculate write", 2, "", Usage("--tone needs the command plan")},
    {"ToneBetweenCommandsWithoutPlan", "calculate --tone 1e6 write", 2, "",
     Usage("--tone needs the command plan after it")},
    {"ToleranceWithoutPlan", "--tolerance-ppm 5 calculate", 2, "", Usage("--tolerance-ppm needs the command plan")},
    {"BitsWithCalculateOnly", "--bits 12 calculate", 2, "",
     Usage("--bits needs one of the commands plan, write or analyse")},
    {"SignedAfterTheLastTable", "write --signed calculate", 2, "",
     Usage("--signed needs one of the commands plan, write or analyse after it")},
    {"PhaseWithCalculateOnly", "--phase 90 calculate", 2, "",
     Usage("--phase needs one of the commands plan, write or analyse")},
    {"FormatWithoutWrite", "--format csv calculate analyse", 2, "", Usage("--format needs the command write")},
    {"NameWithoutWrite", "--name table calculate", 2, "", Usage("--name needs the command write")},
    {"StepWithWriteOnly", "--step 64 --divisor 7.5 --memory-size 1920 write", 2, "",
     Usage("--step needs one of the commands calculate or plan")},
    {"MinSizeBetweenWrites", "calculate write --min-size 256 write", 2, "",
     Usage("--min-size needs one of the commands calculate or plan after it")},
    {"PlotBeforeCalculateAfterAnalyse", "analyse --plot spectrum.svg calculate", 2, "",
     Usage("--plot needs the command analyse after it")},
    // After the last command it applies to all, as before the first.
    {"StepAfterTheLastCommand", "calculate write --step 1 --file-name t.txt", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "15", "0.0000", "0.00", "t.txt"), ""},
    // A field option between commands sets the field just before the next.
    {"FieldBetweenCommands", "calculate --memory-size 2048 --file-name t.txt write", 0,
     Fields("1.500e9", "200.0e6", "7.500000", "2048", "0.0000", "0.00", "t.txt"), ""},
    {"FieldAfterTheLastCommand", "calculate write --clock-rate 3e9 --file-name t.txt", 0,
     Fields("3e9", "200.0e6", "15.000000", "1920", "0.0000", "0.00", "t.txt"), ""},
    // Numbers between commands are read before the first command runs.
    {"BadPhaseBetweenWrites", "--divisor 7.5 --memory-size 1920 --file-name a.txt write --phase abc write", 1,
     Fields("1.500e9", "200.0e6", "7.5", "1920", "TBD", "TBD", "a.txt"),
     "quarnel-cli: --phase: \"abc\" is an invalid float\n"},
    {"BadAmplitudeBetweenWrites", "--divisor 7.5 --memory-size 1920 write --amplitude 2 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"2\"")},

    // Shape options are checked before any command runs.
    // One bit centres a swing of 0.5 on code 1: every word but an exact trough is 1.
    {"BitsOne", "--divisor 4.000000 --memory-size 8 --bits 1 write", 2, "",
     Usage("--bits takes a whole number from 2 to 16, not \"1\"")},
    {"BitsZero", "calculate --bits 0 write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"0\"")},
    {"BitsSeventeen", "--bits 17 write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"17\"")},
    {"BitsWithSign", "--bits=+9 write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"+9\"")},
    {"BitsNegative", "--bits -1 write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"-1\"")},
    {"BitsEmpty", "--bits= write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"\"")},
    {"BitsFraction", "--bits 9.0 write", 2, "", Usage("--bits takes a whole number from 2 to 16, not \"9.0\"")},
    {"BitsBeyond64Bits", "--bits 18446744073709551625 write", 2, "",
     Usage("--bits takes a whole number from 2 to 16, not \"18446744073709551625\"")},
    {"StepZero", "--step 0 calculate", 2, "", Usage("--step takes a whole number from 1 to 2147483647, not \"0\"")},
    {"StepHex", "--step 0x80 calculate", 2, "",
     Usage("--step takes a whole number from 1 to 2147483647, not \"0x80\"")},
    {"MaxSizeBeyondInt32", "--max-size 2147483648 calculate", 2, "",
     Usage("--max-size takes a whole number from 1 to 2147483647, not \"2147483648\"")},
    {"MaxSizeBelowStep", "--max-size 100 calculate", 2, "", Usage("--max-size 100 is below --step 128")},
    {"UnknownFormat", "--format ihex write", 2, "",
     Usage("--format takes one of text, coe, mif, hex, mem, c, csv, bin, vhdl, sv, lmem, npy, float, not \"ihex\"")},
    {"FormatInCapitals", "--format=HEX write", 2, "",
     Usage("--format takes one of text, coe, mif, hex, mem, c, csv, bin, vhdl, sv, lmem, npy, float, not \"HEX\"")},
    {"SignedWithValue", "--signed=yes write", 2, "", Usage("--signed takes no value")},
    {"NameNotAnIdentifier", "--name 2nd_table --format c write", 2, "",
     Usage("--name takes a C identifier (letters, digits and _, not first a digit), not \"2nd_table\"")},
    {"NameWithHyphen", "--name sine-table write", 2, "",
     Usage("--name takes a C identifier (letters, digits and _, not first a digit), not \"sine-table\"")},
    {"NameEmpty", "--name= --format sv write", 2, "",
     Usage("--name takes a C identifier (letters, digits and _, not first a digit), not \"\"")},
    // "table_" would make the package "table__pkg", which VHDL refuses.
    {"NameEndsWithUnderscoreInVhdl", "--format vhdl --name table_ write", 2, "",
     Usage("--name \"table_\" cannot name a VHDL package: a _ first, last or doubled")},
    // VHDL ignores case: SIGNAL is the reserved word signal.
    {"NameReservedInVhdl", "--name Signal --format vhdl write", 2, "",
     Usage("--name \"Signal\" is a reserved word of VHDL")},
    {"NameReservedInCxx", "--format c --name class write", 2, "",
     Usage("--name \"class\" is a reserved word of C or C++")},
    // Only the language of the format written refuses its reserved words.
    {"NameReservedInVhdlOnly", "--divisor 4 --memory-size 4 --name signal --format sv --file-name t.sv write", 0,
     Fields("1.500e9", "200.0e6", "4", "4", "TBD", "TBD", "t.sv"), ""},
    // The depth of a Lattice memory file is at most 65,536 words.
    {"LatticeMemoryTooLong", "--divisor 7.5 --memory-size 65537 --format lmem write", 1,
     Fields("1.500e9", "200.0e6", "7.5", "65537", "TBD", "TBD"),
     "quarnel-cli: a Lattice memory file holds at most 65536 words\n"},
    {"LatticeMemoryLongest", "--divisor 7.5 --memory-size 65536 --format lmem write", 0,
     Fields("1.500e9", "200.0e6", "7.5", "65536", "TBD", "TBD"), ""},

    // A layout option applies to the formats that hold it alone; an
    // instrument's layout applies where the format holds it.
    {"AlignWithAnotherFormat", "--format csv --align msb write", 2, "",
     Usage("--align applies to the formats bin, npy and c, not \"csv\"")},
    {"AlignDefaultWithAnotherFormat", "--align lsb --format mem write", 2, "",
     Usage("--align applies to the formats bin, npy and c, not \"mem\"")},
    {"AlignOtherWord", "--align middle --format bin write", 2, "", Usage("--align takes lsb or msb, not \"middle\"")},
    {"EndianWithAnotherFormat", "--format npy --endian big write", 2, "",
     Usage("--endian applies to the format bin, not \"npy\"")},
    {"EndianDefaultWithAnotherFormat", "--format npy --endian little write", 2, "",
     Usage("--endian applies to the format bin, not \"npy\"")},
    {"EndianInCapitals", "--endian=BIG --format bin write", 2, "", Usage("--endian takes little or big, not \"BIG\"")},
    {"NoHeaderWithAnotherFormat", "--no-header write", 2, "",
     Usage("--no-header applies to the format csv, not \"text\"")},
    {"NoHeaderWithValue", "--no-header=yes --format csv write", 2, "", Usage("--no-header takes no value")},
    {"NoCommentNeedsWrite", "--no-comment calculate", 2, "", Usage("--no-comment needs the command write")},
    {"InstrumentUnknown", "--instrument m8190a write", 2, "",
     Usage("--instrument takes one of m8190a-14, m8190a-12, m8195a, m8196a, dg1000z, redpitaya-14 or list, not "
           "\"m8190a\"")},
    {"InstrumentLayoutWhereTheFormatHasNone",
     "--instrument m8190a-14 --divisor 4 --memory-size 4 --format csv --file-name t.csv write", 0,
     Fields("1.500e9", "200.0e6", "4", "4", "TBD", "TBD", "t.csv"), ""},
    // The preset's step and sizes set with write alone fire no rule of their commands.
    {"InstrumentWithWriteAlone", "--instrument m8196a --divisor 4 --memory-size 4 --file-name t.txt write", 0,
     Fields("1.500e9", "200.0e6", "4", "4", "TBD", "TBD", "t.txt"), ""},
    {"QuarterWaveWithPhase", "--quarter-wave --phase 90 write", 2, "", Usage("--quarter-wave takes no --phase")},
    {"QuarterWaveNeedsWriteOrAnalyse", "--quarter-wave calculate", 2, "",
     Usage("--quarter-wave needs one of the commands write or analyse")},
    {"QuarterWaveAnalysedWithBestPhase", "--quarter-wave --best-phase analyse", 2, "",
     Usage("--quarter-wave takes no --best-phase")},
    {"QuarterWaveDivisorNotTheSize", "--divisor 7.5 --memory-size 16 --quarter-wave write", 1,
     Fields("1.500e9", "200.0e6", "7.5", "16", "TBD", "TBD"),
     "quarnel-cli: a quarter-wave table needs the divisor \"7.5\" to be the memory size 16\n"},
    {"QuarterWaveSizeNotAMultipleOfFour", "--divisor 18 --memory-size 18 --quarter-wave write", 1,
     Fields("1.500e9", "200.0e6", "18", "18", "TBD", "TBD"),
     "quarnel-cli: a quarter-wave table needs a memory size that is a multiple of 4, not 18\n"},

    // The phase and the amplitude read as the fields do: a text that does not
    // read is an error (1) naming the option, a number out of range a usage
    // error (2); both before any command (write reads them).
    {"PhaseNotANumber", "--phase abc write", 1, Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"),
     "quarnel-cli: --phase: \"abc\" is an invalid float\n"},
    {"PhaseEmpty", "--phase= write", 1, Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"),
     "quarnel-cli: --phase: \"\" is an invalid float\n"},
    {"PhaseWithTheOtherSeparator", "--decimal-separator , --phase 22.5 write", 1,
     Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"), "quarnel-cli: --phase: \"22.5\" is an invalid float\n"},
    {"AmplitudeGrouped", "--amplitude 0,5 write", 1, Fields("1.500e9", "200.0e6", "TBD", "TBD", "TBD", "TBD"),
     "quarnel-cli: --amplitude: \"0,5\" is an invalid float\n"},
    {"PhaseInfinite", "--phase inf write", 2, "", Usage("--phase takes a finite number of degrees, not \"inf\"")},
    {"PhaseMinusInfinite", "--phase -INF write", 2, "",
     Usage("--phase takes a finite number of degrees, not \"-INF\"")},
    {"PhaseBeyondTheLargestDouble", "--phase 1e309 write", 2, "",
     Usage("--phase takes a finite number of degrees, not \"1e309\"")},
    {"PhaseNotANumberValue", "--phase nan write", 2, "",
     Usage("--phase takes a finite number of degrees, not \"nan\"")},
    {"AmplitudeAboveOne", "--amplitude 1.5 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"1.5\"")},
    // The double next above 1.
    {"AmplitudeJustAboveOne", "--amplitude 1.0000000000000002 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"1.0000000000000002\"")},
    {"AmplitudeZero", "--amplitude 0 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"0\"")},
    {"AmplitudeMinusZero", "--amplitude -0 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"-0\"")},
    // Below the smallest subnormal: it reads as 0.
    {"AmplitudeUnderflows", "--amplitude 1e-400 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"1e-400\"")},
    {"AmplitudeNegative", "--amplitude=-0.5 write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"-0.5\"")},
    {"AmplitudeNotANumberValue", "--amplitude NaN write", 2, "",
     Usage("--amplitude takes a number above 0 and at most 1, not \"NaN\"")},
    // A phase whose radians overflow is refused before any command: the
    // largest |degrees| is DBL_MAX / pi, about 5.72e307.
    {"PhaseOverflows", "--phase -1e308 --divisor 8 --memory-size 8 write", 2, "",
     Usage("--phase -1e308 is too large: its radians overflow a double (about 5.72e307 degrees at most)")},
    {"PhaseRadiansOverflow", "--phase 6e307 --divisor 8 --memory-size 8 write", 2, "",
     Usage("--phase 6e307 is too large: its radians overflow a double (about 5.72e307 degrees at most)")},
    {"PhaseLargestWithFiniteRadians", "--phase 5.72e307 --divisor 8 --memory-size 8 --file-name t.txt write", 0,
     Fields("1.500e9", "200.0e6", "8", "8", "TBD", "TBD", "t.txt"), ""},

    // No hardware format can state an empty memory; text writes an empty file.
    {"EmptyTableInHex", "--divisor 7.5 --memory-size 0 --format hex write", 1,
     Fields("1.500e9", "200.0e6", "7.5", "0", "TBD", "TBD"), "quarnel-cli: the table is empty\n"},
    {"NegativeSizeInBin", "--divisor 7.5 --memory-size -5 --format bin write", 1,
     Fields("1.500e9", "200.0e6", "7.5", "-5", "TBD", "TBD"), "quarnel-cli: the table is empty\n"},
    // The fields are read first, as for the window's file.
    {"BadDivisorBeforeEmptyTable", "--memory-size 0 --format coe write", 1,
     Fields("1.500e9", "200.0e6", "TBD", "0", "TBD", "TBD"), "quarnel-cli: \"TBD\" is an invalid float\n"},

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

// Runs the program on the words of arguments, its output into files in the
// current directory, with environment (NAME=VALUE) set for this run only.
TRun Run_Cli(const std::string& arguments, const std::string& environment = "") {
  const std::string name = environment.substr(0, environment.find('='));
  if (!environment.empty()) setenv(name.c_str(), environment.substr(name.size() + 1).c_str(), 1);
  const int exit_code = tests::Run_Cli_Program(arguments, "out.txt", "err.txt");
  if (!environment.empty()) unsetenv(name.c_str());
  return {exit_code, tests::Read_File("out.txt"), tests::Read_File("err.txt")};
}

void PrintTo(const TCli_Row& row, std::ostream* out) { *out << row.Name; }

class Cli : public testing::TestWithParam<TCli_Row> {};

TEST_P(Cli, PrintsTheFieldsAndExits) {
  const TCli_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli(row.Arguments, row.Environment);
  EXPECT_EQ(run.Exit_Code, row.Exit_Code);
  EXPECT_EQ(run.Output, row.Output);
  EXPECT_EQ(run.Error, row.Error);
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
    EXPECT_EQ(tests::Run_Cli_Program(arguments, "/dev/full", "err.txt"), 1) << arguments;
    EXPECT_EQ(tests::Read_File("err.txt"), "quarnel-cli: cannot write the output: No space left on device\n")
        << arguments;
  }
}

// A reader that has gone, as in "quarnel-cli calculate | true", is a write
// error like a full disk, not a silent end by SIGPIPE.
TEST(Cli, ClosedPipeFails) {
  const tests::TTemp_Folder folder(true);
  for (const char* arguments : {"calculate", "--help"}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    EXPECT_EQ(tests::Run_Cli_Program(arguments, ends[1], "err.txt"), 1) << arguments;
    close(ends[1]);
    EXPECT_EQ(tests::Read_File("err.txt"), "quarnel-cli: cannot write the output: Broken pipe\n") << arguments;
  }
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

// One line a preset, each starting with its name, and no command needed.
TEST(Cli, InstrumentListPrintsEveryPreset) {
  const TRun run = Run_Cli("--instrument list");
  EXPECT_EQ(run.Exit_Code, 0);
  EXPECT_EQ(run.Error, "");
  std::string expected;
  for (const auto& instrument : instruments::Instruments()) expected += instruments::Instrument_Line(instrument) + "\n";
  EXPECT_EQ(run.Output, expected);
  EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '\n'), 6);
  EXPECT_EQ(run.Output.rfind("m8190a-14     Keysight M8190A", 0), 0u);
  const TRun json = Run_Cli("--instrument list --json");
  EXPECT_EQ(json.Exit_Code, 0);
  EXPECT_EQ(nlohmann::json::parse(json.Output), nlohmann::json::parse(instruments::Instruments_Json()));
}

// Two tones half a turn apart at phases whose radians swallow i 2pi / D
// cancel at every word: no table, no file, whatever the format or command.
TEST(Cli, ASumThatIsZeroEverywhereWritesNothing) {
  const tests::TTemp_Folder folder(true);
  const std::string sum =
      "--sum --clock-rate 1024 --memory-size 1024 --tone 1 --tone 37 --bits 12 --tone-phase 5.7e307 "
      "--tone-phase -5.7e307 ";
  for (const std::string command : {"--file-name pe.txt write", "--format float --file-name pe.txt write", "analyse",
                                    "--step 64 --max-size 2048 --file-name pe.txt plan write"}) {
    const TRun run = Run_Cli(sum + command);
    EXPECT_EQ(run.Exit_Code, 1) << command;
    EXPECT_NE(run.Error.find("quarnel-cli: the tones' sum is zero at every word: "), std::string::npos) << command;
    EXPECT_FALSE(std::filesystem::exists("pe.txt")) << command;
  }
}

// A comb is its tones given one by one, to the byte, origin comment included.
TEST(Cli, ACombWritesItsTonesTables) {
  const tests::TTemp_Folder folder(true);
  std::string tones;
  for (int k = 10; k <= 41; ++k) tones += "--tone " + std::to_string(k) + "e6 ";
  const std::string sum = "--sum --clock-rate 1e9 --memory-size 1000 --bits 16 --format c ";
  const TRun comb = Run_Cli(sum + "--comb 10e6,1e6,32 --file-name comb.c write");
  const TRun given = Run_Cli(sum + tones + "--file-name tones.c write");
  ASSERT_EQ(comb.Exit_Code, 0) << comb.Error;
  ASSERT_EQ(given.Exit_Code, 0) << given.Error;
  const std::string written = tests::Read_File("comb.c");
  EXPECT_NE(written.find("Tone_32: 41e6"), std::string::npos);
  EXPECT_EQ(written, tests::Read_File("tones.c"));
}

// Each "Tone_K: HZ DBFS DEG" line's DEG, in order.
std::vector<std::string> Report_Phases(const std::string& report) {
  std::vector<std::string> phases;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Tone_", 0) == 0) phases.push_back(line.substr(line.rfind(' ') + 1));
  return phases;
}

// lowest-crest searches once a command line: write's origin comment and
// analyse's report give the same phases, under which --tone-phase rebuilds
// the file, its law's line aside; an interrupted search (the clock) still
// writes a file.
TEST(Cli, LowestCrestPhasesRebuildTheFile) {
  const tests::TTemp_Folder folder(true);
  const std::string sum = "--sum --clock-rate 4096e3 --memory-size 4096 --bits 16 --comb 1e3,1e3,32 --format c ";
  const TRun found = Run_Cli(sum + "--phase-law lowest-crest --file-name found.c write analyse");
  ASSERT_EQ(found.Exit_Code, 0) << found.Error;
  const auto phases = Report_Phases(found.Output);
  ASSERT_EQ(phases.size(), 32u) << found.Output;
  std::string written = tests::Read_File("found.c");
  std::string given;
  for (std::size_t k = 0; k < phases.size(); ++k) {
    const std::string line = " * Phase_" + std::to_string(k + 1) + "_Degrees: " + phases[k] + "\n";
    EXPECT_NE(written.find(line), std::string::npos) << line;
    given += "--tone-phase " + phases[k] + " ";
  }
  const std::string law = " * Phase_Law: lowest-crest\n";
  ASSERT_NE(written.find(law), std::string::npos);
  written.erase(written.find(law), law.size());
  const TRun rebuilt = Run_Cli(sum + given + "--file-name rebuilt.c write");
  ASSERT_EQ(rebuilt.Exit_Code, 0) << rebuilt.Error;
  EXPECT_EQ(tests::Read_File("rebuilt.c"), written);
  const TRun hurried = Run_Cli(sum + "--phase-law lowest-crest --crest-time 1e-9 --file-name hurried.c write");
  EXPECT_EQ(hurried.Exit_Code, 0) << hurried.Error;
  EXPECT_TRUE(std::filesystem::exists("hurried.c"));
}

// A comb with two notches: the notched tones are gone from the report, whose
// NPR lines follow SINAD in the notches' order; --json lists them.
TEST(Cli, NotchesOfACombReportTheirRatios) {
  const tests::TTemp_Folder folder(true);
  const std::string sum =
      "--sum --clock-rate 4096e3 --memory-size 4096 --bits 16 --comb 10e3,1e3,100 "
      "--notch 40e3,50e3 --notch 2000e3,2048e3 analyse";
  const TRun run = Run_Cli(sum);
  ASSERT_EQ(run.Exit_Code, 0) << run.Error;
  EXPECT_NE(run.Output.find("Tone_89: 109000.000 "), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Tone_90: "), std::string::npos) << run.Output;
  const auto first = run.Output.find("\nNPR_dB: ");
  ASSERT_NE(first, std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("\nNPR_dB: ", first + 1), std::string::npos) << run.Output;
  const auto json = nlohmann::json::parse(Run_Cli(sum + " --json").Output);
  EXPECT_EQ(json["analyse"]["NPR_dB"].size(), 2u) << json.dump();
}

TEST(Cli, HelpPrintsUsage) {
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli("--help");
  EXPECT_EQ(run.Exit_Code, 0);
  EXPECT_EQ(run.Output.rfind("usage: quarnel-cli [OPTIONS] COMMAND...\n", 0), 0u);
  EXPECT_EQ(run.Error, "");
  for (const char* line :
       {"  --step S                    the memory grows in steps of S words (128)\n",
        "  --max-size M                up to M words, S <= M <= 2147483647 (8323072)\n",
        "  --bits B                    word width, 2 to 16 bits (9)", "  --signed ",
        "  --format NAME               the file format (text):\n",
        "  --phase DEG                 the sine's phase at word 0 in degrees",
        "  --amplitude A               the swing as a fraction of full scale, 0 < A <= 1 (1)\n",
        "  --name NAME                 the table's name in c, vhdl and sv", "  --align lsb|msb ",
        "  --endian little|big ", "  --no-header ", "  --no-comment ", "  --quarter-wave ", "  --instrument NAME "})
    EXPECT_NE(run.Output.find(line), std::string::npos) << line;
  for (const auto& row : table_formats::Format_Names)
    EXPECT_NE(run.Output.find("\n      " + std::string(row.Name) + " "), std::string::npos) << row.Name;
}

// Today's file with the table options spelled out at their defaults.
TEST(Cli, DefaultTableOptionsWriteTodaysFile) {
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(Run_Cli("calculate write").Exit_Code, 0);
  const std::string today = tests::Read_File("File_Name.txt");
  ASSERT_EQ(Run_Cli("--format text --bits 9 --file-name t.txt calculate write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("t.txt"), today);
}

TEST(Cli, TableOptionsReachTheFile) {
  const tests::TTemp_Folder folder(true);
  // 4 bits, h = 7.5: amplitudes 8, 15, 8, 0 are the values 0, 7, 0, -8, whose
  // 4-bit patterns are 0, 7, 0, 8.
  ASSERT_EQ(Run_Cli("--divisor 4.000000 --memory-size 8 --bits 4 --signed --format mem write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "0\n7\n0\n8\n0\n7\n0\n8\n");
  ASSERT_EQ(Run_Cli("--divisor 4.000000 --memory-size 4 --bits 4 --signed write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "0\r\n7\r\n0\r\n-8\r\n");
  // The narrowest word, h = 1.5: the zero of the sine gives 2, the crest 3, the trough 0.
  ASSERT_EQ(Run_Cli("--divisor 4.000000 --memory-size 4 --bits 2 write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "2\r\n3\r\n2\r\n0\r\n");
  // Text of no words is an empty file, whatever the shape.
  ASSERT_EQ(Run_Cli("--divisor 4.000000 --memory-size 0 --bits 16 write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "");
}

// Phase 0 and amplitude 1, however spelled, are today's files and report.
TEST(Cli, PhaseZeroAndAmplitudeOneAreTheDefaults) {
  const tests::TTemp_Folder folder(true);
  for (const char* options : {"", "--format coe --bits 16 --signed "}) {
    const TRun today = Run_Cli(std::string(options) + "calculate write analyse");
    ASSERT_EQ(today.Exit_Code, 0) << today.Error;
    const std::string file = tests::Read_File("File_Name.txt");
    for (const char* shape : {"--phase 0 --amplitude 1", "--phase -0 --amplitude=1.0", "--phase=0e5 --amplitude 1e0"}) {
      const TRun run = Run_Cli(std::string(options) + shape + " --file-name t.txt calculate write analyse");
      EXPECT_EQ(run.Exit_Code, 0) << shape;
      EXPECT_EQ(run.Output.substr(0, run.Output.find("File_Name: ")),
                today.Output.substr(0, today.Output.find("File_Name: ")))
          << shape;
      EXPECT_EQ(tests::Read_File("t.txt"), file) << options << shape;
    }
  }
}

// I and Q as two writes; the phase takes the fields' decimal separator.
TEST(Cli, PhaseNinetyWritesTheCosine) {
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(Run_Cli("--divisor 8 --memory-size 8 --phase 0 --file-name i.txt write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("i.txt"), "256\r\n437\r\n511\r\n437\r\n256\r\n75\r\n0\r\n75\r\n");
  ASSERT_EQ(Run_Cli("--divisor 8 --memory-size 8 --phase 90 --file-name q.txt write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("q.txt"), "511\r\n437\r\n256\r\n75\r\n0\r\n75\r\n256\r\n437\r\n");
  ASSERT_EQ(Run_Cli("--decimal-separator , --clock-rate 1,5e9 --divisor 8 --memory-size 8 --phase=90,0 --file-name "
                    "comma.txt write")
                .Exit_Code,
            0);
  EXPECT_EQ(tests::Read_File("comma.txt"), tests::Read_File("q.txt"));
}

TEST(Cli, AmplitudeScalesTheSwing) {
  const tests::TTemp_Folder folder(true);
  // h = 127.5, g = 63.75: y = 127.5, 191.25, 127.5 and a little, 63.75.
  ASSERT_EQ(Run_Cli("--divisor 4 --memory-size 4 --bits 8 --signed --amplitude 0.5 --format csv write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "index,value\n0,0\n1,64\n2,0\n3,-64\n");
  // Analyse takes it too: a swing of 0.26 codes leaves every word at 256.
  const TRun run = Run_Cli("--amplitude 0.001 calculate analyse");
  EXPECT_EQ(run.Exit_Code, 1);
  EXPECT_EQ(run.Error, "quarnel-cli: the table holds no sine to analyse: every value is the same\n");
}

// A phase or amplitude that fails stops before any file is touched.
TEST(Cli, BadPhaseOrAmplitudeTouchesNoFile) {
  const tests::TTemp_Folder folder(true);
  tests::Write_File("File_Name.txt", "former\n");
  for (const char* options : {"--phase x", "--phase inf", "--amplitude 2", "--amplitude x", "--phase 1e308"}) {
    const TRun run = Run_Cli(std::string(options) + " --divisor 8 --memory-size 8 --format hex write");
    EXPECT_NE(run.Exit_Code, 0) << options;
    EXPECT_EQ(tests::Read_File("File_Name.txt"), "former\n") << options;
    EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"File_Name.txt", "err.txt", "out.txt"})) << options;
  }
}

TEST(Cli, EmptyTableTouchesNoFile) {
  const tests::TTemp_Folder folder(true);
  tests::Write_File("File_Name.txt", "former\n");
  for (const char* format : {"coe", "mif", "hex", "mem", "c", "csv", "bin", "vhdl", "sv", "lmem", "npy", "float"}) {
    const TRun run = Run_Cli(std::string("--divisor 7.5 --memory-size 0 --format ") + format + " write");
    EXPECT_EQ(run.Exit_Code, 1) << format;
    EXPECT_EQ(run.Error, "quarnel-cli: the table is empty\n") << format;
    EXPECT_EQ(tests::Read_File("File_Name.txt"), "former\n") << format;
    EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"File_Name.txt", "err.txt", "out.txt"})) << format;
  }
}

// The limit of a Lattice memory file is checked before the file is touched.
TEST(Cli, LatticeMemoryTooLongTouchesNoFile) {
  const tests::TTemp_Folder folder(true);
  tests::Write_File("File_Name.txt", "former\n");
  const TRun run = Run_Cli("--divisor 7.5 --memory-size 8323072 --format lmem write");
  EXPECT_EQ(run.Exit_Code, 1);
  EXPECT_EQ(run.Error, "quarnel-cli: a Lattice memory file holds at most 65536 words\n");
  EXPECT_EQ(tests::Read_File("File_Name.txt"), "former\n");
  EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"File_Name.txt", "err.txt", "out.txt"}));
}

// Two tables in one program: each header has its own guard and array.
TEST(Cli, NameSetsTheArrayAndTheGuard) {
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(
      Run_Cli("--divisor 4 --memory-size 4 --bits 4 --format c --name lo_tone --no-comment --file-name lo.h write")
          .Exit_Code,
      0);
  EXPECT_EQ(tests::Read_File("lo.h"),
            "#ifndef LO_TONE_H\n#define LO_TONE_H\n\n#include <stdint.h>\n\nstatic const uint8_t lo_tone[4] = {\n"
            "    8, 15, 8, 0\n};\n\n#endif /* LO_TONE_H */\n");
  ASSERT_EQ(Run_Cli("--divisor 4 --memory-size 4 --bits 4 --format c --file-name default.h write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("default.h"),
            "/*\n * quarnel " QUARNEL_VERSION
            "\n * Divisor: 4\n"
            " * Words: 4\n * Bits: 4\n * Signed: no\n * Align: lsb\n * Phase_Degrees: 0\n * Amplitude: 1\n */\n\n"
            "#ifndef SINE_TABLE_H\n#define SINE_TABLE_H\n\n#include <stdint.h>\n\nstatic const uint8_t "
            "sine_table[4] = {\n    8, 15, 8, 0\n};\n\n#endif /* SINE_TABLE_H */\n");
}

// The HDL packages begin with the settings that made them, in their fixed
// order, as the texts or numbers that made them. --no-comment leaves the
// package alone.
TEST(Cli, OriginCommentBeginsTheHdlFiles) {
  const tests::TTemp_Folder folder(true);
  const std::string table = "--clock-rate 1e9 --divisor 8 --memory-size 8 --bits 12 --signed --amplitude 0.5 ";
  ASSERT_EQ(Run_Cli(table + "--phase 22.5 --sine-freq 125e6 --format sv --file-name t.sv write").Exit_Code, 0);
  ASSERT_EQ(Run_Cli(table + "--phase 22.5 --format sv --no-comment --file-name bare.sv write").Exit_Code, 0);
  const std::string comment = "// quarnel " QUARNEL_VERSION
                              "\n// Clock_Rate: 1e9\n// Divisor: 8\n// Words: 8\n// Bits: 12\n"
                              "// Signed: yes\n// Align: lsb\n// Phase_Degrees: 22.5\n// Amplitude: 0.5\n\n";
  EXPECT_EQ(tests::Read_File("t.sv"), comment + tests::Read_File("bare.sv"));
  ASSERT_EQ(Run_Cli(table + "--format vhdl --file-name t.vhd write").Exit_Code, 0);
  EXPECT_EQ(tests::Read_File("t.vhd").rfind("-- quarnel " QUARNEL_VERSION "\n-- Clock_Rate: 1e9\n", 0), 0u);
}

// The comment names no field that did not make the words: the clock rate
// where it was given or a command derived the divisor from it, the tone
// where calculate or plan derived the divisor from it in the same run.
TEST(Cli, OriginCommentNamesWhatMadeTheWords) {
  const tests::TTemp_Folder folder(true);
  struct TCase {
    std::string Command;
    std::string Lines;  // from the program's line to the size
  };
  const TCase cases[] = {
      {"--divisor 10 --memory-size 100 write", " * Divisor: 10\n * Words: 100\n"},
      {"--divisor 100 --memory-size 100 --quarter-wave write", " * Divisor: 100\n * Words: 100\n"},
      {"--clock-rate 2.4e9 --divisor 24 --memory-size 96 write",
       " * Clock_Rate: 2.4e9\n * Divisor: 24\n * Words: 96\n"},
      {"--clock-rate 1e9 --sine-freq 125e6 calculate write",
       " * Clock_Rate: 1e9\n * Sine_Freq: 125e6\n * Divisor: 8.000000\n * Words: 128\n"},
      {"--sine-freq 125e6 calculate write",
       " * Clock_Rate: 1.500e9\n * Sine_Freq: 125e6\n * Divisor: 12.000000\n * Words: 384\n"},
      {"--clock-rate 1e9 --sine-freq 125e6 calculate --divisor 10 write",
       " * Clock_Rate: 1e9\n * Divisor: 10\n * Words: 128\n"},
      {"--clock-rate 1e9 --tone 250e6 --tone 125e6 --table-tone 2 plan write",
       " * Clock_Rate: 1e9\n * Sine_Freq: 125e6\n * Divisor: 8\n * Words: 128\n"},
  };
  for (const auto& [command, lines] : cases) {
    ASSERT_EQ(Run_Cli("--format c --file-name t.h " + command).Exit_Code, 0) << command;
    const std::string file = tests::Read_File("t.h");
    const auto end = file.find('\n', file.find(" * Words:")) + 1;
    EXPECT_EQ(file.substr(0, end), "/*\n * quarnel " QUARNEL_VERSION "\n" + lines) << command;
  }
}

// Alignment changes every value of a C array, so the comment records it,
// whether --align or a preset set it.
TEST(Cli, OriginCommentRecordsTheAlignment) {
  const tests::TTemp_Folder folder(true);
  const std::string table = "--divisor 4 --memory-size 4 --bits 14 --signed --format c ";
  for (const char* setting : {"--align msb", "--instrument m8190a-14"}) {
    ASSERT_EQ(Run_Cli(table + setting + " --file-name msb.h write").Exit_Code, 0) << setting;
    const std::string file = tests::Read_File("msb.h");
    EXPECT_NE(file.find(" * Signed: yes\n * Align: msb\n"), std::string::npos) << setting;
    EXPECT_NE(file.find("-32768"), std::string::npos) << setting;
  }
}

// The new file beside out/table.txt, or "" while there is none.
std::string New_File_In_Out() {
  for (const auto& name : tests::Entries("out"))
    if (name.starts_with(".quarnel-")) return name;
  return "";
}

// The folder loses its write permission while the table is computed: the
// table is copied over the file, and the new file that stays is named on
// stderr. The program runs as nobody, for whom permissions count.
TEST(Cli, NewFileThatCannotBeRemovedIsNoted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a user whose folder changes";
  namespace fs = std::filesystem;
  constexpr uid_t Nobody = 65534;
  const tests::TTemp_Folder folder(true);
  fs::permissions(".", fs::perms::all);
  fs::create_directory("out");
  fs::permissions("out", fs::perms::all);
  tests::Write_File("out/table.txt", "former\n");
  ASSERT_EQ(chown("out/table.txt", Nobody, Nobody), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(100);
    _exit(tests::Run_Cli_Program("--divisor 7.5 --memory-size 8323072 --file-name out/table.txt write", "out.txt",
                                 "err.txt"));
  }
  std::string left;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       left.empty() && std::chrono::steady_clock::now() < end;)
    left = New_File_In_Out();
  fs::permissions("out", fs::perms(0555));
  int status = 0;
  waitpid(child, &status, 0);
  fs::permissions("out", fs::perms::all);
  ASSERT_FALSE(left.empty()) << "no new file seen";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(tests::Read_File("err.txt"),
            "quarnel-cli: note: the temporary file \"out/" + left + "\" could not be removed: Permission denied\n");
  EXPECT_EQ(fs::file_size("out/table.txt"), fs::file_size("out/" + left));
  EXPECT_EQ(tests::Entries("out"), (std::set<std::string>{left, "table.txt"}));
}

// Options between two commands take effect from the next command on: each
// write writes its own file in its own format.
TEST(Cli, OptionsBetweenCommandsApplyToTheNextOnes) {
  const tests::TTemp_Folder folder(true);
  const TRun run = Run_Cli(
      "--divisor 7.5 --memory-size 1920 --format bin --file-name ch1.bin write --format csv --file-name "
      "ch1.csv --phase 90 write --file-name ch1.txt --bits 12 write");
  EXPECT_EQ(run.Exit_Code, 0) << run.Error;
  EXPECT_EQ(run.Output, Fields("1.500e9", "200.0e6", "7.5", "1920", "TBD", "TBD", "ch1.txt"));
  EXPECT_EQ(tests::Read_File("ch1.bin").size(), 3840u);
  EXPECT_EQ(tests::Read_File("ch1.csv").substr(0, 25), "index,value\n0,511\n1,427\n2");
  // The third write keeps the csv format and the phase, with 12 bits.
  EXPECT_EQ(tests::Read_File("ch1.txt").substr(0, 25), "index,value\n0,4095\n1,3418");
}

// A command line without an option between two commands: every option
// applies to every command, wherever it stands.
TEST(Cli, OptionsOutsideTheCommandsApplyToAll) {
  const tests::TTemp_Folder folder(true);
  const TRun before = Run_Cli("--format csv --file-name a.csv calculate write");
  const std::string table = tests::Read_File("a.csv");
  const TRun after = Run_Cli("calculate write --format csv --file-name a.csv");
  EXPECT_EQ(before.Exit_Code, 0);
  EXPECT_EQ(after.Output, before.Output);
  EXPECT_EQ(tests::Read_File("a.csv"), table);
}

// White space as the decimal separator would split the numbers of the
// space-separated report lines.
TEST(Cli, WhiteSpaceDecimalSeparatorIsRefused) {
  const tests::TTemp_Folder folder(true);
  for (const char* separator : {" ", "\t", "\n"}) {
    EXPECT_EQ(tests::Run_Cli_Program(std::vector<std::string>{"--decimal-separator", separator, "calculate"}, "out.txt",
                                     "err.txt"),
              2);
    EXPECT_EQ(tests::Read_File("err.txt"), Usage("the decimal separator cannot be white space"));
  }
  EXPECT_EQ(
      tests::Run_Cli_Program(std::vector<std::string>{"--thousands-separator", " ", "calculate"}, "out.txt", "err.txt"),
      0);
}

}  // namespace
