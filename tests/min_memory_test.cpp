/*
 * Checks the search for the smallest memory that holds whole sine periods, by two routes: typed
 * texts through Calculate_Min_Memory, and periods in picoseconds through Search_Min_Memory. The
 * text tests type two rates, run the calculation on the same object and read back four result
 * texts; the direct tests look at step counts and exact doubles, which the texts round away. The
 * number format is state shared by the whole process, so Fields sets it before typing the rates,
 * and the comma test puts the default back at its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "planning/min_memory.hpp"
#include "platform/errors.hpp"

namespace {

using planning::TField;

// Comparing bit patterns demands the exact double and tells 0.0 from -0.0, which == treats as
// equal.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Fields under the "." and "," separators, with the two rates typed in.
class Fields {
public:
  // The format is set on each construction because another test may have left a different one. The
  // rates go in as plain text and are parsed later, by Calculate_Min_Memory, so a row can type an
  // invalid number here and meet the error there.
  Fields(const char* clock_rate, const char* sine_freq) {
    number_text::Set_Number_Format({'.', ','});
    Memory.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
    Memory.Replace_Text(TField::Sine_Freq_Edit, sine_freq);
  }
  // The order is that of Texts in the rows, and also the order in which the calculation writes: in
  // the failure rows the texts before the failure are new and those after it are old.
  std::array<std::string, 4> Results() const {
    return {Memory.Read_Text(TField::Divisor_Edit), Memory.Read_Text(TField::Min_Memory_Size_Edit),
            Memory.Read_Text(TField::Error_Psec_Edit), Memory.Read_Text(TField::PPM_Edit)};
  }
  planning::TMemory_Fields Memory;
};

// One row feeds two tests: Texts is compared with the fields after a calculation, Steps with a
// direct search on the same rates.
struct TResult_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Sine_Freq;
  std::array<std::string, 4> Texts;  // divisor, size, error, ppm
  std::uint32_t Steps;
};

// In NoExactSize the divisor is 149895.073449 clocks a period; 18 periods are 2698111.322 clocks,
// and 2698112 = 21079 * 128 misses that by 0.678 clocks or 451.95 ps. With no exact hit the search
// runs all 8323072 / 128 = 65024 steps. Size 0 with error 1000.0000 means that no size beat the
// starting error; its PPM is 1000 / 666.67 * 1e6 = 1500000. InfiniteSineNegativeClock has a sine
// period of 0 and still does not fail, because no size becomes a candidate and nothing is divided
// by it.
const std::vector<TResult_Row> Results = {
    {"Defaults", "1.500e9", "200.0e6", {"7.500000", "1920", "0.0000", "0.00"}, 15},
    {"NoExactSize", "1.5e9", "10007", {"149895.073449", "2698112", "451.9503", "677925.45"}, 65024},
    {"NoErrorBelowStart", "1.5e9", "997", {"1504513.540622", "0", "1000.0000", "1500000.00"}, 65024},
    {"NoCandidate", "1.5e9", "100", {"15000000.000000", "0", "1000.0000", "1500000.00"}, 65024},
    {"SineAboveClock", "1e9", "3e9", {"0.333333", "128", "0.0000", "0.00"}, 1},
    {"NegativeClock", "-1.5e9", "200e6", {"-7.500000", "0", "1000.0000", "-1500000.00"}, 65024},
    {"NegativeSine", "1.5e9", "-200e6", {"-7.500000", "1920", "0.0000", "0.00"}, 15},
    {"BothNegative", "-1.5e9", "-200e6", {"7.500000", "0", "1000.0000", "-1500000.00"}, 65024},
    {"InfiniteSineNegativeClock", "-1.5e9", "inf", {"0.000000", "0", "1000.0000", "-1500000.00"}, 65024},
};

class CalculateMinMemory : public testing::TestWithParam<TResult_Row> {};

TEST_P(CalculateMinMemory, WritesTheFourResultTexts) {
  const TResult_Row& row = GetParam();
  Fields fields(row.Clock_Rate, row.Sine_Freq);
  planning::Calculate_Min_Memory(fields.Memory);
  EXPECT_EQ(fields.Results(), row.Texts);
}

// The step count is not among the fields, so the rates are turned into periods here and searched
// directly: 1.5e9 Hz gives 1 / 1.5e9 * 1e12 = 666.67 ps.
TEST_P(CalculateMinMemory, RunsTheExpectedSteps) {
  const TResult_Row& row = GetParam();
  // The separators are passed in, so the parse does not depend on the format an earlier test set.
  const double clock_rate = number_text::Text_To_Float(row.Clock_Rate, {'.', ','});
  const double sine_freq = number_text::Text_To_Float(row.Sine_Freq, {'.', ','});
  const auto found = planning::Search_Min_Memory((1.0 / clock_rate) * 1e12, (1.0 / sine_freq) * 1e12);
  EXPECT_EQ(found.Steps, row.Steps);
}

// The row's Name becomes the end of the test's name, so it must be unique in its table and made of
// letters and digits, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P(Results, CalculateMinMemory, testing::ValuesIn(Results),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(SearchMinMemory, TenThousandSevenHertzAsDoubles) {
  const double clock_period = (1.0 / 1.5e9) * 1e12;
  const auto found = planning::Search_Min_Memory(clock_period, (1.0 / 10007.0) * 1e12);
  EXPECT_EQ(found.Min_Memory_Size, 2698112u);
  EXPECT_EQ(Bits(found.Min_Error), Bits(451.9503011703491));
  // Error belongs to the last size tried, not to the best one. 8323072 clocks last 55.526 sine
  // periods, which rounds to 56, and the distance to 56 periods is 47368075.4 ps.
  EXPECT_EQ(Bits(found.Error), Bits(47368075.41387844));
  EXPECT_EQ(Bits((found.Min_Error / clock_period) * 1e6), Bits(677925.4517555238));
}

// 128 clocks of 1000 ps are 384 sine periods of 333.33 ps. Rounding leaves an error of 2^-36 ps
// rather than 0, which is still below the exit error of 5e-8, so the search ends after one step.
TEST(SearchMinMemory, SineAboveClockStopsAtTheFirstSize) {
  const auto found = planning::Search_Min_Memory((1.0 / 1e9) * 1e12, (1.0 / 3e9) * 1e12);
  EXPECT_EQ(Bits(found.Min_Error), Bits(1.4551915228366852e-11));
}

// Sizes Step, 2 Step, ... up to the largest multiple of Step not above
// Max_Size, the last one included.
struct TGrowth_Row {
  const char* Name;
  double Sine_Freq;
  // The values are the step, the largest size and, where given, the least size. An empty {} takes
  // the defaults, which behave as a step of 128 up to 8323072.
  planning::TMemory_Growth Growth;
  std::uint32_t Min_Memory_Size;
  // Counts the sizes tried, not multiples of the step from zero: a search that starts at 1920 and
  // hits there has made 1 step.
  std::uint32_t Steps;
};

// Each row moves one bound. 8323199 / 128 is 65024.99, so BoundBetweenSteps makes 65024 steps. A
// least size of 1921 rounds up to 2048, and the next exact size, 3840 = 2 * 1920, is the 15th from
// there. In StepOneUpToFourteen 8 samples lie half a clock beyond the period of 7.5, and no size
// up to 14 is exact, so the search uses up its range.
const std::vector<TGrowth_Row> Growths = {
    {"Defaults", 200e6, {}, 1920, 15},
    {"StepOne", 200e6, {1, 8'323'072}, 15, 15},
    // Sizes 1..14: 8 samples are the best; all 14 steps run.
    {"StepOneUpToFourteen", 200e6, {1, 14}, 8, 14},
    {"BoundBetweenSteps", 100, {128, 8'323'199}, 0, 65'024},
    // 1e10 ps of a 100 Hz period are 15,000,000 clock periods: size 15e6
    // exactly, reachable only beyond the window's memory.
    {"BeyondTheWindowsMemory", 100, {1'000'000, planning::Max_Memory_Size}, 15'000'000, 15},
    {"OneStep", 200e6, {planning::Max_Memory_Size, planning::Max_Memory_Size}, 2'147'483'647, 1},
    // From the least multiple of the step at or above the least size.
    {"MinSizeAMultiple", 200e6, {128, 8'323'072, 1920}, 1920, 1},
    {"MinSizeBetweenSteps", 200e6, {128, 8'323'072, 1793}, 1920, 1},
    {"MinSizeJustAboveAnExactSize", 200e6, {128, 8'323'072, 1921}, 3840, 15},
    {"MinSizeBelowTheStep", 200e6, {128, 8'323'072, 5}, 1920, 15},
    {"MinSizeZero", 200e6, {128, 8'323'072, 0}, 1920, 15},
    // No multiple of 128 from 200 up to 250: nothing is searched.
    {"NoSizeFromMinToMax", 200e6, {128, 250, 200}, 0, 0},
    {"MinSizeTheLargest", 200e6, {1, planning::Max_Memory_Size, planning::Max_Memory_Size}, 2'147'483'647, 1},
};

class SearchMinMemoryGrowth : public testing::TestWithParam<TGrowth_Row> {};

TEST_P(SearchMinMemoryGrowth, RunsTheSizesUpToTheBound) {
  const auto& row = GetParam();
  // The clock stays at 1.5e9 Hz for all rows, so a differing result comes from the sine rate or
  // the growth.
  const auto found = planning::Search_Min_Memory((1.0 / 1.5e9) * 1e12, (1.0 / row.Sine_Freq) * 1e12, row.Growth);
  EXPECT_EQ(found.Min_Memory_Size, row.Min_Memory_Size);
  EXPECT_EQ(found.Steps, row.Steps);
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchMinMemoryGrowth, testing::ValuesIn(Growths),
                         [](const auto& row) { return std::string(row.param.Name); });

// The worked example: 1.5e9 and 2e8, one row per step.
struct TStep_Row {
  std::uint32_t Memory_Size;
  double Duration;
  // The distance in picoseconds to the nearest whole number of sine periods. 128 clocks last 17.07
  // periods, 333.33 ps past 17; 1024 clocks last 136.53, which rounds up to 137 and leaves
  // 2333.33. That is why the column climbs to 896 and then falls.
  double Error;
};

TEST(SearchMinMemory, WorkedExampleStepByStep) {
  const double clock_period = (1.0 / 1.5e9) * 1e12;
  const double sine_period = (1.0 / 2e8) * 1e12;
  // The periods are pinned first, because the expected bits below hold only for exactly these two
  // doubles.
  EXPECT_EQ(Bits(clock_period), Bits(666.6666666666666));
  EXPECT_EQ(sine_period, 5000.0);
  const std::vector<TStep_Row> steps = {
      {128, 85333.33333333333, 333.3333333333285},
      {256, 170666.66666666666, 666.666666666657},
      {384, 256000.0, 1000.0},
      {512, 341333.3333333333, 1333.333333333314},
      {640, 426666.6666666666, 1666.6666666666279},
      {768, 512000.0, 2000.0},
      {896, 597333.3333333333, 2333.3333333332557},
      {1024, 682666.6666666666, 2333.333333333372},
      {1152, 768000.0, 2000.0},
      {1280, 853333.3333333333, 1666.6666666667443},
      {1408, 938666.6666666666, 1333.3333333333721},
      {1536, 1024000.0, 1000.0},
      {1664, 1109333.3333333333, 666.6666666667443},
      {1792, 1194666.6666666665, 333.33333333348855},
      {1920, 1280000.0, 0.0},
  };
  for (const auto& step : steps) {
    // One multiplication per size, not a running sum: the expected durations carry the rounding of
    // a single product.
    const double duration = static_cast<double>(step.Memory_Size) * clock_period;
    EXPECT_EQ(Bits(duration), Bits(step.Duration)) << step.Memory_Size;
    EXPECT_EQ(Bits(planning::Wrap_Error(duration, sine_period)), Bits(step.Error)) << step.Memory_Size;
  }
  const auto found = planning::Search_Min_Memory(clock_period, sine_period);
  EXPECT_EQ(found.Steps, 15u);
  EXPECT_EQ(found.Min_Memory_Size, 1920u);
  EXPECT_EQ(Bits(found.Min_Error), Bits(0.0));
}

TEST(SearchMinMemory, ErrorOfExactlyTheExitErrorDoesNotStop) {
  // A negative period makes every size a candidate. The first duration is
  // exactly 5e-8 ps (a division by 128 is exact), n = 0, so its error is
  // exactly 5e-8: a new minimum, but the search goes on.
  const auto found = planning::Search_Min_Memory(5e-8 / 128.0, -1.0);
  // The exit needs an error below 5e-8, not equal to it. Later durations stay under 65024 * 5e-8 =
  // 0.0033 ps, so n stays 0, the errors grow, and the first size remains the minimum.
  EXPECT_GT(found.Steps, 1u);
  EXPECT_EQ(found.Min_Memory_Size, 128u);
  EXPECT_EQ(Bits(found.Min_Error), Bits(5e-8));
}

// The error is |duration - n * period|, with n the quotient rounded to the nearest integer and
// halves going to the even one.
TEST(WrapError, HalfwayQuotientAndNegativePeriods) {
  EXPECT_EQ(planning::Wrap_Error(2.5, 1.0), 0.5);               // n = 2 (even)
  EXPECT_EQ(planning::Wrap_Error(3.5, 1.0), 0.5);               // n = 4 (even)
  EXPECT_EQ(planning::Wrap_Error(7.0, -2.0), 1.0);              // q = -3.5, n = -4
  EXPECT_EQ(Bits(planning::Wrap_Error(-2.0, 1.0)), Bits(0.0));  // the sign bit is cleared
  EXPECT_THROW(planning::Wrap_Error(1.0, 0.0), platform::EZeroDivide);
  EXPECT_THROW(planning::Wrap_Error(1e300, 1e-300), platform::EOverflow);
  // The quotient 1e300 fits a double but not the 64-bit integer n, hence an invalid operation and
  // not an overflow.
  EXPECT_THROW(planning::Wrap_Error(1e300, 1.0), platform::EInvalidOp);
}

// A failure leaves at its operation: the fields written before it keep their
// new texts, the others their old ones ("TBD").
struct TFailure_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Sine_Freq;
  const char* Message;
  std::array<std::string, 4> Texts;
};

// These strings must stand above Failures: globals of one source file are initialised in order,
// and the rows keep pointers into them.
const std::string Invalid_Op = "Invalid floating point operation";
const std::string Zero_Divide = "Floating point division by zero";
const std::string Overflow = "Floating point overflow";

// The rows follow the order of the calculation. Both rates are parsed, and the sine period and
// divisor formed, before the first text is written: a sine rate of 1e-300 gives 1e312 ps and
// leaves all four texts old. A clock of 0 writes its divisor, 0.000000, and then fails at 1 / 0.
// An infinite clock has a period of 0, so the search succeeds and PPM fails: 1000 / 0 is a
// division by zero, 0 / 0 an invalid operation.
const std::vector<TFailure_Row> Failures = {
    {"ClockRateNotANumber", "1,5e9", "200e6", "\"1,5e9\" is an invalid float", {"TBD", "TBD", "TBD", "TBD"}},
    {"SineFreqNotANumber", "1.5e9", "TBD", "\"TBD\" is an invalid float", {"TBD", "TBD", "TBD", "TBD"}},
    {"SineFreqZero", "1.5e9", "0", Zero_Divide.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"SineFreqNegativeZero", "1.5e9", "-0", Zero_Divide.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"SinePeriodOverflows", "1.5e9", "1e-300", Overflow.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"ReciprocalOverflows", "1.5e9", "1e-310", Overflow.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"DivisorOverflows", "1e300", "1e-12", Overflow.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"BothInfinite", "inf", "-inf", Invalid_Op.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"ClockNaN", "nan", "200e6", Invalid_Op.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"SineNaN", "1.5e9", "nan", Invalid_Op.c_str(), {"TBD", "TBD", "TBD", "TBD"}},
    {"ClockRateZero", "0", "200e6", Zero_Divide.c_str(), {"0.000000", "TBD", "TBD", "TBD"}},
    {"ClockPeriodOverflows", "1e-300", "1", Overflow.c_str(), {"0.000000", "TBD", "TBD", "TBD"}},
    {"DurationOverflows", "1e-296", "1", Overflow.c_str(), {"0.000000", "TBD", "TBD", "TBD"}},
    {"InfiniteSineFreq", "1.5e9", "inf", Zero_Divide.c_str(), {"0.000000", "TBD", "TBD", "TBD"}},
    {"QuotientOutsideInt64", "1.5e9", "1e300", Invalid_Op.c_str(), {"0.000000", "TBD", "TBD", "TBD"}},
    {"InfiniteClockPPM", "inf", "200e6", Zero_Divide.c_str(), {"+Inf", "0", "1000.0000", "TBD"}},
    {"InfiniteClockNegativeSinePPM", "inf", "-200e6", Invalid_Op.c_str(), {"-Inf", "128", "0.0000", "TBD"}},
};

class CalculateMinMemoryFailure : public testing::TestWithParam<TFailure_Row> {};

TEST_P(CalculateMinMemoryFailure, StopsAtTheFailingOperation) {
  const TFailure_Row& row = GetParam();
  Fields fields(row.Clock_Rate, row.Sine_Freq);
  // A try block instead of EXPECT_THROW, since the message is compared too. ADD_FAILURE marks a
  // run without an error as failed and lets the texts be compared all the same.
  try {
    planning::Calculate_Min_Memory(fields.Memory);
    ADD_FAILURE() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(error.Message(), row.Message);
  }
  EXPECT_EQ(fields.Results(), row.Texts);
}

INSTANTIATE_TEST_SUITE_P(Failures, CalculateMinMemoryFailure, testing::ValuesIn(Failures),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(CalculateMinMemory, CommaSeparatorRejectsTheDefaultsAndWritesCommas) {
  // Made directly and not through Fields, whose constructor would set the "." format again. The
  // untouched default rates hold a ".", which the comma format rejects.
  planning::TMemory_Fields fields;
  number_text::Set_Number_Format({',', '.'});
  EXPECT_THROW(planning::Calculate_Min_Memory(fields), platform::EConvertError);
  fields.Replace_Text(TField::Clock_Rate_Edit, "1,5e9");
  fields.Replace_Text(TField::Sine_Freq_Edit, "200e6");
  planning::Calculate_Min_Memory(fields);
  EXPECT_EQ(fields.Read_Text(TField::Divisor_Edit), "7,500000");
  EXPECT_EQ(fields.Read_Text(TField::Error_Psec_Edit), "0,0000");
  EXPECT_EQ(fields.Read_Text(TField::PPM_Edit), "0,00");
  // Puts the default format back for the tests that follow. A failed EXPECT does not leave the
  // test, so the line is reached even then.
  number_text::Set_Number_Format({});
}

// The check runs between steps of a long search and can stop it.
TEST(SearchMinMemory, CheckRunsBetweenStepsAndStopsTheSearch) {
  // A type of its own, so that no other exception can satisfy the EXPECT_THROW below.
  struct EStop {};
  std::uint32_t checks = 0;
  const planning::TMemory_Growth growth{1, planning::Max_Memory_Size};
  const auto check = [&checks] {
    // Throwing at the third call shows that the search carries on after a check that returns, and
    // the count of 3 below shows that it does not call again after one that throws.
    if (++checks == 3) throw EStop{};
  };
  // No size of 1.5 GHz words holds whole periods of 10007 Hz closely enough:
  // the search would run 2^31 steps.
  EXPECT_THROW(planning::Search_Min_Memory((1.0 / 1.5e9) * 1e12, (1.0 / 10007.0) * 1e12, growth, check), EStop);
  EXPECT_EQ(checks, 3u);
  checks = 0;
  const auto found = planning::Search_Min_Memory((1.0 / 1.5e9) * 1e12, (1.0 / 10007.0) * 1e12, {}, check);
  EXPECT_EQ(found.Steps, 65'024u);
  EXPECT_EQ(checks, 0u);  // fewer steps than Check_Interval
}

}  // namespace
