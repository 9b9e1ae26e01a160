// The sine table command end to end: fields in memory, the file in a fresh
// temporary folder that is the current directory meanwhile.

#include "planning/sine_table.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "planning/min_memory.hpp"
#include "platform/errors.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/child_process.hpp"
#include "tests/sanitizer.hpp"
#include "tests/temp_folder.hpp"

namespace {

using planning::TField;

constexpr std::string_view Old_Content = "old table\r\n";

// The lines of a table that repeats run, cut after count lines.
std::string Lines(const std::vector<int>& run, std::size_t count) {
  std::string text;
  for (std::size_t k = 0; k < count; ++k) text += std::to_string(run[k % run.size()]) + "\r\n";
  return text;
}

// Two sine periods for divisor 7.5.
const std::vector<int> Run_7_5 = {256, 446, 510, 406, 203, 35, 13, 152, 360, 499, 477, 309, 106, 2, 66};

class WriteSinewave : public testing::Test {
protected:
  WriteSinewave() {
    number_text::Set_Number_Format({'.', ','});
    tests::Write_File("table.txt", Old_Content);
    Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  }
  void Set(const char* divisor, const char* size) {
    Fields.Replace_Text(TField::Divisor_Edit, divisor);
    Fields.Replace_Text(TField::Min_Memory_Size_Edit, size);
  }
  // The message of the error the command raises; the former file must be
  // intact and nothing else left in the folder.
  std::string Failure() {
    std::string message;
    try {
      table_formats::Write_Sinewave(Fields);
    } catch (const platform::Exception& error) {
      message = error.Message();
    }
    EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
    EXPECT_EQ(tests::Entries("."), std::set<std::string>{"table.txt"});
    return message;
  }

  tests::TTemp_Folder Folder{true};
  planning::TMemory_Fields Fields;
};

struct TTable_Row {
  const char* Name;
  const char* Divisor;
  const char* Size;
  std::string Content;
};

const std::vector<TTable_Row> Tables = {
    {"Defaults", "7.500000", "1920", Lines(Run_7_5, 1920)},
    {"SizeOne", "7.500000", "1", "256\r\n"},
    {"SizeZero", "7.500000", "0", ""},
    {"SizeNegative", "7.500000", "-1", ""},
    {"Quarter", "4.000000", "8", Lines({256, 511, 256, 0}, 8)},
    {"NegativeQuarter", "-4.000000", "4", Lines({256, 0, 256, 511}, 4)},
    {"DivisorOne", "1.000000", "1000", Lines({256}, 1000)},
    {"DivisorTwo", "2.000000", "1000", Lines({256}, 1000)},
    {"DivisorHalf", "0.500000", "1000", Lines({256}, 1000)},
    {"InfiniteDivisor", "inf", "100", Lines({256}, 100)},
    {"NegativeInfiniteDivisor", "-inf", "100", Lines({256}, 100)},
    // Size texts wrap to their low 32 bits.
    {"WrapsToZero", "7.500000", "4294967296", ""},
    {"WrapsNegative", "7.500000", "2147483648", ""},
    {"WrapsTo128", "7.500000", "4294967424", Lines(Run_7_5, 128)},
    // A zero divisor fails only on line 0, and there is none.
    {"ZeroDivisorNoLines", "0.000000", "0", ""},
};

class WriteSinewaveTable : public WriteSinewave, public testing::WithParamInterface<TTable_Row> {};

TEST_P(WriteSinewaveTable, ReplacesTheFileWithTheTable) {
  Set(GetParam().Divisor, GetParam().Size);
  table_formats::Write_Sinewave(Fields);
  EXPECT_EQ(tests::Read_File("table.txt"), GetParam().Content);
  EXPECT_EQ(tests::Entries("."), std::set<std::string>{"table.txt"});
}

INSTANTIATE_TEST_SUITE_P(Examples, WriteSinewaveTable, testing::ValuesIn(Tables),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TFailure_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Divisor;
  const char* Size;
  const char* File_Name;
  const char* Message;
};

const std::vector<TFailure_Row> Failures = {
    {"DivisorBeforeCalculation", "1.500e9", "TBD", "TBD", "table.txt", "\"TBD\" is an invalid float"},
    {"BadClockRate", "1.5e9 Hz", "7.500000", "1920", "table.txt", "\"1.5e9 Hz\" is an invalid float"},
    {"BadSize", "1.500e9", "7.500000", "3.5", "table.txt", "\"3.5\" is an invalid integer"},
    {"SizeBeyond64Bits", "1.500e9", "7.500000", "9223372036854775808", "table.txt",
     "\"9223372036854775808\" is an invalid integer"},
    {"ZeroDivisor", "1.500e9", "0.000000", "1920", "table.txt", "Invalid floating point operation"},
    {"NaNDivisor", "1.500e9", "nan", "1", "table.txt", "Invalid floating point operation"},
    // Line 1 already gives 6.28 / 1e-320, beyond the largest double.
    {"TinyDivisor", "1.500e9", "1e-320", "2", "table.txt", "Floating point overflow"},
    {"OverflowOnALaterLine", "1.500e9", "1e-303", "8323072", "table.txt", "Floating point overflow"},
    // The file name is read only once the range of the table is checked.
    {"BadDivisorBadName", "1.500e9", "0.000000", "1", "", "Invalid floating point operation"},
    {"LastLineOverflowBadName", "1.500e9", "1e-303", "8323072", "missing/table.txt", "Floating point overflow"},
    {"EmptyName", "1.500e9", "7.500000", "1920", "", "Unable to create file \"\": No such file or directory"},
    {"MissingFolder", "1.500e9", "7.500000", "1920", "missing/table.txt",
     "Unable to create file \"missing/table.txt\": No such file or directory"},
    {"FolderName", "1.500e9", "7.500000", "1920", ".", "Unable to create file \".\": Is a directory"},
};

class WriteSinewaveFailure : public WriteSinewave, public testing::WithParamInterface<TFailure_Row> {};

TEST_P(WriteSinewaveFailure, LeavesTheFormerFile) {
  const auto& row = GetParam();
  Fields.Replace_Text(TField::Clock_Rate_Edit, row.Clock_Rate);
  Fields.Replace_Text(TField::File_Name_Edit, row.File_Name);
  Set(row.Divisor, row.Size);
  EXPECT_EQ(Failure(), row.Message);
}

INSTANTIATE_TEST_SUITE_P(Failures, WriteSinewaveFailure, testing::ValuesIn(Failures),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(WriteSinewave, ChangesNoField) {
  Set("7.500000", "1920");
  const planning::TMemory_Fields before = Fields;
  table_formats::Write_Sinewave(Fields);
  for (std::size_t f = 0; f < planning::Field_Count; ++f)
    EXPECT_EQ(Fields.Read_Text(TField(f)), before.Read_Text(TField(f))) << planning::Field_Name(TField(f));
}

// The two commands from the window's first texts: the default name lands in the
// current directory.
TEST_F(WriteSinewave, DefaultsAfterCalculation) {
  Fields = planning::TMemory_Fields();
  planning::Calculate_Min_Memory(Fields);
  table_formats::Write_Sinewave(Fields);
  const std::string content = tests::Read_File("File_Name.txt");
  EXPECT_EQ(content.size(), 8960u);
  EXPECT_EQ(content, Lines(Run_7_5, 1920));
}

TEST_F(WriteSinewave, ClockRateSpoiledAfterCalculation) {
  planning::Calculate_Min_Memory(Fields);
  Fields.Replace_Text(TField::Clock_Rate_Edit, "1.500e9x");
  EXPECT_EQ(Failure(), "\"1.500e9x\" is an invalid float");
}

// Every line of the file is Sine_Amplitude of its own index, across block
// boundaries and ragged ends.
TEST_F(WriteSinewave, LinesAreSineAmplitudesOfTheirIndex) {
  for (const char* divisor : {"7.500000", "149895.073449", "0.333333", "-3.700000", "1e-6"}) {
    Set(divisor, "100003");
    table_formats::Write_Sinewave(Fields);
    const double D = number_text::Text_To_Float(divisor);
    std::string expected;
    for (std::uint32_t i = 0; i < 100003; ++i) expected += std::to_string(planning::Sine_Amplitude(i, D)) + "\r\n";
    ASSERT_EQ(tests::Read_File("table.txt"), expected) << divisor;
  }
}

void Limit(int resource, rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  if (setrlimit(resource, &limit) != 0) _exit(3);
}

// The disk "fills" after 1000 bytes: the first write is cut short and
// continued, the next one fails.
TEST_F(WriteSinewave, WriteFailureKeepsTheFormerFile) {
  Set("7.500000", "1920");
  EXPECT_EQ(tests::Failure_In_Child([&] {
              std::signal(SIGXFSZ, SIG_IGN);
              Limit(RLIMIT_FSIZE, 1000);
              table_formats::Write_Sinewave(Fields);
            }),
            "Stream write error");
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(tests::Entries("."), std::set<std::string>{"table.txt"});
}

TEST_F(WriteSinewave, OutOfMemoryBeforeTheFileIsTouched) {
#ifdef QUARNEL_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
#ifdef QUARNEL_EMULATED
  GTEST_SKIP() << "qemu-user does not pass an address space limit on to the system";
#endif
  Set("7.500000", "2147483647");  // 4 GiB at 2 bytes a line
  // Also before a name that cannot be created: the memory comes first.
  for (const char* name : {"table.txt", "missing/table.txt"}) {
    Fields.Replace_Text(TField::File_Name_Edit, name);
    EXPECT_EQ(tests::Failure_In_Child([&] {
                Limit(RLIMIT_AS, rlim_t{1} << 30);
                table_formats::Write_Sinewave(Fields);
              }),
              "Out of memory")
        << name;
  }
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(tests::Entries("."), std::set<std::string>{"table.txt"});
}

struct TReport {
  planning::TTable_Step Step;
  std::uint32_t Done;
  std::uint32_t Total;
};

// Each step reports its words done in order up to the table's, the computing
// from 0 and often enough to show a rate; the lines are written while the
// table is computed, and the writing's reports follow the computing's.
TEST_F(WriteSinewave, ReportsTheProgressOfEachStep) {
  constexpr std::uint32_t Count = 3'000'000;
  Set("7.500000", "3000000");
  std::vector<TReport> reports;
  table_formats::Write_Sinewave(Fields, [&](planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
    reports.push_back({step, done, total});
  });
  for (const auto step : {planning::TTable_Step::Computing, planning::TTable_Step::Writing}) {
    std::vector<std::uint32_t> done;
    for (const TReport& report : reports) {
      if (report.Step == step) done.push_back(report.Done);
      EXPECT_EQ(report.Total, Count);
    }
    ASSERT_GT(done.size(), step == planning::TTable_Step::Computing ? 2u : 0u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), Count);
  }
  EXPECT_EQ(reports.front().Step, planning::TTable_Step::Computing);
  EXPECT_EQ(reports.front().Done, 0u);
  const auto writing = std::find_if(reports.begin(), reports.end(), [](const TReport& report) {
    return report.Step == planning::TTable_Step::Writing;
  });
  EXPECT_TRUE(std::all_of(writing, reports.end(),
                          [](const TReport& report) { return report.Step == planning::TTable_Step::Writing; }));
}

struct TAmplitude_Row {
  const char* Name;
  std::uint32_t I;
  double D;
  std::int32_t Amplitude;
};

const std::vector<TAmplitude_Row> Amplitudes = {
    {"LineZero", 0, 7.5, 256},
    {"Crest", 1, 4.0, 511},
    {"Trough", 3, 4.0, 0},
    // Within 2e-9 of a crest or trough, near enough for a sine of exactly +-1.0.
    {"FarCrest", 8'323'069, 4.0, 511},
    {"FarTrough", 8'323'071, 4.0, 0},
    {"InfiniteDivisor", 12345, std::numeric_limits<double>::infinity(), 256},
    // 2^32 - 1 lines make a whole number of periods of 7.5 lines.
    {"LargestIndex", 0xFFFFFFFF, 7.5, 256},
};

class SineAmplitude : public testing::TestWithParam<TAmplitude_Row> {};

TEST_P(SineAmplitude, Value) { EXPECT_EQ(planning::Sine_Amplitude(GetParam().I, GetParam().D), GetParam().Amplitude); }

INSTANTIATE_TEST_SUITE_P(Examples, SineAmplitude, testing::ValuesIn(Amplitudes),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(SineAmplitudeFailure, RaisesAtTheFailingOperation) {
  EXPECT_THROW(planning::Sine_Amplitude(0, 0.0), platform::EInvalidOp);
  EXPECT_THROW(planning::Sine_Amplitude(0, -0.0), platform::EInvalidOp);
  EXPECT_THROW(planning::Sine_Amplitude(0, std::nan("")), platform::EInvalidOp);
  EXPECT_THROW(planning::Sine_Amplitude(1, 1e-320), platform::EOverflow);
  EXPECT_THROW(planning::Sine_Amplitude(1, 0.0), platform::EZeroDivide);
}

}  // namespace
