/*
 * Checks how texts typed into fields become a table request, which inputs are refused, and how
 * long a table's repeating pattern is. Request tests pass texts through a helper that first sets
 * the number format, a setting kept outside the fields, and then read them with a word shape and a
 * use for the clock rate. The other checks are tables of rows: a value-parameterized test compares
 * one result with the expected one, and the row's name becomes part of the test's name. An empty
 * optional means a refused number in one table and no fault in another.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "number_text/number_format.hpp"
#include "planning/table_request.hpp"
#include "platform/errors.hpp"

namespace {

using planning::TClock_Use;
using planning::TField;

// Comparing bit patterns asks for the exact double: unlike ==, it tells -0.0 from 0.0, and unlike
// EXPECT_DOUBLE_EQ it allows no rounding difference.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

planning::TMemory_Fields Fields(const char* clock_rate, const char* divisor, const char* size) {
  // Set on each call, so a test does not depend on a format left by an earlier one. Texts such as
  // "7.5" need the point as the decimal mark.
  number_text::Set_Number_Format({'.', ','});
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::Divisor_Edit, divisor);
  fields.Replace_Text(TField::Min_Memory_Size_Edit, size);
  return fields;
}

TEST(ReadTableRequest, TakesTheFieldsAndTheWord) {
  const planning::TWord_Shape word{12, true, 90.0, 0.5};
  const auto request = planning::Read_Table_Request(Fields("1.5e9", "7.5", "1920"), word, TClock_Use::Scaled);
  EXPECT_EQ(Bits(request.Clock_Rate), Bits(1.5e9));
  EXPECT_EQ(Bits(request.Divisor), Bits(7.5));
  EXPECT_EQ(request.Words, 1920u);
  EXPECT_EQ(request.Word.Bits, 12);
  EXPECT_TRUE(request.Word.Signed);
  EXPECT_EQ(Bits(request.Word.Phase_Degrees), Bits(90.0));
  EXPECT_EQ(Bits(request.Word.Amplitude), Bits(0.5));
}

// A size of 0 or below is no words; the table file decides what that means.
TEST(ReadTableRequest, SizeBelowOneIsNoWords) {
  // A negative size must end at 0, not wrap: -7 converted straight to 32 unsigned bits would be
  // 4294967289 words.
  EXPECT_EQ(planning::Read_Table_Request(Fields("1", "4", "-7"), {}, TClock_Use::Checked).Words, 0u);
  EXPECT_EQ(planning::Read_Table_Request(Fields("1", "4", "0"), {}, TClock_Use::Checked).Words, 0u);
}

// Only a clock rate that scales frequencies must be positive; the file takes
// any rate that reads, and a scaled rate is refused before the divisor is read.
TEST(ReadTableRequest, ClockRateRulesByUse) {
  EXPECT_EQ(Bits(planning::Read_Table_Request(Fields("-2", "4", "8"), {}, TClock_Use::Checked).Clock_Rate), Bits(-2.0));
  try {
    // The divisor "x" cannot be read, so it shows the order: were it read first, the error would
    // not carry the clock rate's message.
    planning::Read_Table_Request(Fields("-2", "x", "8"), {}, TClock_Use::Scaled);
    FAIL() << "no error";
  } catch (const platform::EAnalyseError& error) {
    EXPECT_STREQ(error.what(), "the clock rate \"-2\" is not a positive number");
  }
  // NaN is refused with a different error type from a rate of zero or below.
  EXPECT_THROW(planning::Read_Table_Request(Fields("nan", "x", "8"), {}, TClock_Use::Scaled), platform::EInvalidOp);
  // 1e-400 is under the smallest double above zero, about 4.9e-324, so it reads as 0 and counts as
  // not positive.
  EXPECT_THROW(planning::Read_Table_Request(Fields("1e-400", "x", "8"), {}, TClock_Use::Scaled),
               platform::EAnalyseError);
  // The same texts as in the try block, but here -2 is accepted and reading goes on to fail at the
  // divisor.
  EXPECT_THROW(planning::Read_Table_Request(Fields("-2", "x", "8"), {}, TClock_Use::Checked), platform::EConvertError);
}

struct TWhole_Row {
  const char* Name;
  const char* Text;
  // Empty when the text must be refused; rows write this as {}.
  std::optional<std::uint32_t> Expected;
};

class WholeNumber : public testing::TestWithParam<TWhole_Row> {};

TEST_P(WholeNumber, ReadsDigitsAloneInRange) {
  EXPECT_EQ(planning::Whole_Number(GetParam().Text, planning::Bits_Range), GetParam().Expected);
}

// The rows sit on both sides of the limits 2 and 16. The two long numbers are 2^32 + 9 and 2^64 +
// 9: an unchecked overflow would leave 9, which is in range and would be accepted.
INSTANTIATE_TEST_SUITE_P(Bits, WholeNumber,
                         testing::Values(TWhole_Row{"Lowest", "2", 2}, TWhole_Row{"Highest", "16", 16},
                                         TWhole_Row{"LeadingZero", "09", 9}, TWhole_Row{"BelowRange", "1", {}},
                                         TWhole_Row{"AboveRange", "17", {}}, TWhole_Row{"Empty", "", {}},
                                         TWhole_Row{"Sign", "+9", {}}, TWhole_Row{"Blank", " 9", {}},
                                         TWhole_Row{"Trailing", "9x", {}}, TWhole_Row{"Decimal", "9.0", {}},
                                         // Wraps to 9 in 32 bits.
                                         TWhole_Row{"Beyond32Bits", "4294967305", {}},
                                         TWhole_Row{"Beyond64Bits", "18446744073709551625", {}}),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TFault_Row {
  const char* Name;
  // Holds the result itself, not the inputs: the fault functions run while the rows are built,
  // before a test body starts.
  std::optional<std::string> Fault;
  std::optional<std::string> Expected;
};

class TableFault : public testing::TestWithParam<TFault_Row> {};

TEST_P(TableFault, MessageAsEveryShellShowsIt) { EXPECT_EQ(GetParam().Fault, GetParam().Expected); }

// The phase rows lie around the point where degrees times pi overflows: 5.7e307 gives about
// 1.791e308, just under the largest double of about 1.798e308, while 1e308 gives about 3.14e308.
// The minus sign shows that the size of the phase counts. 1.0000000000000002 is the next double
// above 1.
INSTANTIATE_TEST_SUITE_P(
    Messages, TableFault,
    testing::Values(
        TFault_Row{"WholeNumber", planning::Whole_Number_Fault("--bits", planning::Bits_Range, "x"),
                   "--bits takes a whole number from 2 to 16, not \"x\""},
        TFault_Row{"PhaseInfinite", planning::Phase_Fault("--phase", "inf", HUGE_VAL),
                   "--phase takes a finite number of degrees, not \"inf\""},
        TFault_Row{"PhaseTooLarge", planning::Phase_Fault("phase", "1e308", 1e308),
                   "phase 1e308 is too large: its radians overflow a double (about 5.72e307 degrees at most)"},
        TFault_Row{"PhaseLargest", planning::Phase_Fault("phase", "-5.7e307", -5.7e307), std::nullopt},
        TFault_Row{"AmplitudeZero", planning::Amplitude_Fault("--amplitude", "0", 0.0),
                   "--amplitude takes a number above 0 and at most 1, not \"0\""},
        TFault_Row{"AmplitudeAboveOne",
                   planning::Amplitude_Fault("amplitude", "1.0000000000000002", 1.0000000000000002),
                   "amplitude takes a number above 0 and at most 1, not \"1.0000000000000002\""},
        TFault_Row{"AmplitudeOne", planning::Amplitude_Fault("amplitude", "1", 1.0), std::nullopt},
        TFault_Row{"MaxBelowStep", planning::Sizes_Fault({"step", "min_size", "max_size"}, 128, 1, 127),
                   "max_size 127 is below step 128"},
        // The step is checked first.
        TFault_Row{"BothWrong", planning::Sizes_Fault({"--step", "--min-size", "--max-size"}, 128, 200, 100),
                   "--max-size 100 is below --step 128"},
        TFault_Row{"MinAboveMax", planning::Sizes_Fault({"--step", "--min-size", "--max-size"}, 1, 101, 100),
                   "--min-size 101 is above --max-size 100"},
        TFault_Row{"MinAtMax", planning::Sizes_Fault({"--step", "--min-size", "--max-size"}, 1, 100, 100),
                   std::nullopt},
        TFault_Row{"NoMin", planning::Sizes_Fault({"--step", "--min-size", "--max-size"}, 100, {}, 100), std::nullopt}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace

namespace {

struct TPattern_Row {
  const char* Name;
  std::uint32_t Words;
  // 64 bits wide, unlike the words, so that a row can hold a count beyond 32 bits.
  std::uint64_t Periods;
  std::uint32_t Expected;
};

class PatternWords : public testing::TestWithParam<TPattern_Row> {};

// The result is Words / gcd(Words, Periods): 1920 and 256 share 128, which leaves 15.
TEST_P(PatternWords, WordsOverTheirCommonDivisorWithThePeriods) {
  EXPECT_EQ(planning::Pattern_Words(GetParam().Words, GetParam().Periods), GetParam().Expected);
}

// With 0 periods the common divisor is the word count itself, hence 1. In the last row, 6 and 2^33
// share 2, giving 3; cut to 32 bits, 2^33 would become 0 and the result 1.
INSTANTIATE_TEST_SUITE_P(Tables, PatternWords,
                         testing::Values(TPattern_Row{"Shared", 1920, 256, 15}, TPattern_Row{"Coprime", 7, 3, 7},
                                         // A multiple of the words: every word the same.
                                         TPattern_Row{"WholeMultiple", 128, 384, 1},
                                         TPattern_Row{"NoPeriodsLeft", 128, 0, 1},
                                         // Periods beyond 32 bits are not cut to them.
                                         TPattern_Row{"PeriodsBeyond32Bits", 6, std::uint64_t{1} << 33, 3}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
