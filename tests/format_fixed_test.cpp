/*
 * Compares the text written for doubles, character by character, under three patterns of six, four
 * and two decimals. The table sits on the edges: halves, carries, the cut to 17 digits, signed
 * zeros and the change to exponent form at 1e17. Further tests cover NaN, which raises instead of
 * printing, the decimal separator, and reading a result back with Text_To_Float. The formatting
 * calls go through one helper that owns the buffer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

using number_text::TFixed_Pattern;
using number_text::TNumber_Format;

// Format_Fixed returns the length it wrote, and that length bounds the string, so no terminating
// zero is needed. The buffer must hold Format_Fixed_Max characters, as no size is passed along.
std::string Format(TFixed_Pattern pattern, double x, TNumber_Format format = {}) {
  char buffer[number_text::Format_Fixed_Max];
  return {buffer, number_text::Format_Fixed(buffer, pattern, x, format)};
}

// One double with its expected text in three patterns. In exponent form and for infinities the
// pattern does not matter, so the three texts are equal.
struct TFixed_Row {
  const char* Name;
  double X;
  const char* Six;   // "#0.000000"
  const char* Four;  // "#0.0000"
  const char* Two;   // "#0.00"
};

constexpr double Inf = std::numeric_limits<double>::infinity();

// Rounding works on the decimal digits after the cut to 17: 2.675 is held as 2.6749999999999998
// and gives 2.67, while 0.125 is exact and goes up to 0.13. A negative value that rounds to zero
// keeps its sign, but -0.0 itself prints without one. The double just below 1e17 is 16 less,
// 99999999999999984, and is the last to print in full.
const std::vector<TFixed_Row> Examples = {
    {"SevenAndAHalf", 7.5, "7.500000", "7.5000", "7.50"},
    {"OneThird", 1.0 / 3.0, "0.333333", "0.3333", "0.33"},
    {"TwoThirds", 2.0 / 3.0, "0.666667", "0.6667", "0.67"},
    {"JustBelowFiveE5", 0.000049999, "0.000050", "0.0000", "0.00"},
    {"FiveE5", 0.00005, "0.000050", "0.0001", "0.00"},
    // Half away from zero on the decimal digits, not on the binary value.
    {"EighthRoundsUp", 0.125, "0.125000", "0.1250", "0.13"},
    {"HeldBelowHalf", 2.675, "2.675000", "2.6750", "2.67"},
    {"CarryIntoNewDigit", 99.995, "99.995000", "99.9950", "100.00"},
    {"Large", 12345678.9, "12345678.900000", "12345678.9000", "12345678.90"},
    // Cut to 17 significant digits, 1000000000000000.1, before rounding.
    {"SeventeenDigitLimit", 1000000000000000.125, "1000000000000000.100000", "1000000000000000.1000",
     "1000000000000000.10"},
    {"Zero", 0.0, "0.000000", "0.0000", "0.00"},
    {"NegativeZero", -0.0, "0.000000", "0.0000", "0.00"},
    {"NegativeRoundsToZeroKeepsSign", -0.001, "-0.001000", "-0.0010", "-0.00"},
    {"NegativeRoundsAway", -0.005, "-0.005000", "-0.0050", "-0.01"},
    {"NegativeExact", -7.25, "-7.250000", "-7.2500", "-7.25"},
    {"LargestBelowExponentForm", 9.9999999999999984e16, "99999999999999984.000000", "99999999999999984.0000",
     "99999999999999984.00"},
    {"ExponentFormFrom1e17", 1e17, "1E17", "1E17", "1E17"},
    {"ExponentForm1e20", 1e20, "1E20", "1E20", "1E20"},
    {"NegativeExponentForm", -2.5e18, "-2.5E18", "-2.5E18", "-2.5E18"},
    {"ExponentFormFifteenDigits", 123456789012345678.0, "1.23456789012346E17", "1.23456789012346E17",
     "1.23456789012346E17"},
    {"LargestDouble", std::numeric_limits<double>::max(), "1.79769313486232E308", "1.79769313486232E308",
     "1.79769313486232E308"},
    {"PlusInfinity", Inf, "+Inf", "+Inf", "+Inf"},
    {"MinusInfinity", -Inf, "-Inf", "-Inf", "-Inf"},
    // Results of the minimum memory search.
    {"SearchDivisor", 149895.07344941515, "149895.073449", "149895.0734", "149895.07"},
    {"SearchMinError", 451.9503011703491, "451.950301", "451.9503", "451.95"},
    {"SearchPPM", 677925.4517555238, "677925.451756", "677925.4518", "677925.45"},
    // Rounding to the last decimal carries through every digit.
    {"CarryThroughAllNines", 9.9999999, "10.000000", "10.0000", "10.00"},
    {"TinyPositive", 1e-300, "0.000000", "0.0000", "0.00"},
    {"TinyNegative", -1e-300, "-0.000000", "-0.0000", "-0.00"},
    {"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), "0.000000", "0.0000", "0.00"},
    // K = 0: the first digit alone decides.
    {"FirstDigitDecidesUp", 0.0051, "0.005100", "0.0051", "0.01"},
    {"FirstDigitDecidesDown", 0.0049, "0.004900", "0.0049", "0.00"},
    // Exponent form rounds half up at the 15th digit and may carry.
    {"ExponentFormCarry", 9.9999999999999999e17, "1E18", "1E18", "1E18"},
};

// The plain tests below share this suite name. The table's cases run as Examples/FormatFixed, so
// the two kinds of fixture do not clash.
class FormatFixed : public testing::TestWithParam<TFixed_Row> {};

TEST_P(FormatFixed, ExampleTable) {
  const TFixed_Row& row = GetParam();
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_6, row.X), row.Six);
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_4, row.X), row.Four);
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_2, row.X), row.Two);
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// row must keep to that.
INSTANTIATE_TEST_SUITE_P(Examples, FormatFixed, testing::ValuesIn(Examples),
                         [](const auto& row) { return std::string(row.param.Name); });

// A NaN carries a sign bit, so both signs are tried: neither may slip through as text the way an
// infinity does.
TEST(FormatFixed, NaNRaisesInvalidOp) {
  for (const auto pattern : {TFixed_Pattern::Decimals_6, TFixed_Pattern::Decimals_4, TFixed_Pattern::Decimals_2}) {
    EXPECT_THROW(Format(pattern, std::numeric_limits<double>::quiet_NaN()), platform::EInvalidOp);
    EXPECT_THROW(Format(pattern, -std::numeric_limits<double>::quiet_NaN()), platform::EInvalidOp);
  }
}

// A value of seven whole digits would show grouping if there were any. In exponent form the
// separator appears only when digits follow the first one, so 1E17 has none.
TEST(FormatFixed, WritesTheDecimalSeparatorAndNoThousands) {
  const TNumber_Format comma{',', '.'};
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_6, 7.5, comma), "7,500000");
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_2, 1234567.891, comma), "1234567,89");
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_4, -2.5e18, comma), "-2,5E18");
  EXPECT_EQ(Format(TFixed_Pattern::Decimals_4, 1e17, comma), "1E17");
}

// 7.5 is exact both in binary and in six decimals, so the value read back can be compared for
// equality.
TEST(FormatFixed, ReadsBackUnderTheSameSeparators) {
  for (const TNumber_Format format : {TNumber_Format{'.', ','}, TNumber_Format{',', '.'}, TNumber_Format{',', ' '}}) {
    const std::string text = Format(TFixed_Pattern::Decimals_6, 7.5, format);
    EXPECT_EQ(number_text::Text_To_Float(text, format), 7.5) << text;
  }
}

}  // namespace
