/*
 * Checks Text_To_Float against tables of texts, each with a number format and the double or the
 * rejection it must give. Three tables feed one parameterised test: what may be written, how the
 * separators act, and how digits round and exponents run out of range. Values are compared by
 * their bits, rejections by the exact message of EConvertError. Two tests at the end cover the
 * length limit and the text quoted in the message.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

using number_text::Text_To_Float;
using number_text::TNumber_Format;

constexpr double Inf = std::numeric_limits<double>::infinity();
// The first character is the decimal separator, the second the thousands separator. Grouping is
// not read: "1,500" is invalid under this format.
constexpr TNumber_Format Point_Comma{'.', ','};
constexpr TNumber_Format Comma_Point{',', '.'};
constexpr TNumber_Format Comma_Space{',', ' '};
// One character in both roles: the first one met is the decimal separator, a second one makes the
// text invalid.
constexpr TNumber_Format Both_Points{'.', '.'};
constexpr TNumber_Format Both_Commas{',', ','};

// Comparing doubles with == takes -0.0 for 0.0. Their bit patterns differ in the sign, so the row
// "-." can insist on -0.0.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Text is a std::string because two rows hold a NUL byte, at which a plain C string would end.
struct TFloat_Row {
  const char* Name;
  std::string Text;
  TNumber_Format Format;
  std::optional<double> Value;  // empty: invalid; a NaN: any NaN
};

class TextToFloat : public testing::TestWithParam<TFloat_Row> {};

// ADD_FAILURE records an accepted text without throwing, so the handler sees only what the
// conversion raised. An exception of another type leaves the body, and GoogleTest reports it as a
// failure.
TEST_P(TextToFloat, GivesTheValueOrRejects) {
  const TFloat_Row& row = GetParam();
  if (!row.Value) {
    try {
      Text_To_Float(row.Text, row.Format);
      ADD_FAILURE() << "accepted \"" << row.Text << "\"";
    } catch (const platform::EConvertError& error) {
      EXPECT_EQ(error.Message(), "\"" + row.Text + "\" is an invalid float");
    }
    // The code below dereferences row.Value, which is empty for these rows.
    return;
  }
  const double value = Text_To_Float(row.Text, row.Format);
  // A NaN has many bit patterns, so any of them passes, and the row "-nan" asks for no particular
  // sign.
  if (std::isnan(*row.Value))
    EXPECT_TRUE(std::isnan(value)) << value;
  else
    EXPECT_EQ(Bits(value), Bits(*row.Value)) << std::hexfloat << value << " != " << *row.Value;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const std::nullopt_t Invalid = std::nullopt;

// Some rows look inconsistent but fix the grammar: "1e" is invalid while "1e+" reads as 1, and "+"
// is invalid while "." and "e5" read as 0. Control bytes at the ends are trimmed like blanks, so a
// NUL at the end is dropped, but one between digits rejects the text. In NulInside the literal is
// split because "\02" would be a single octal escape, and the length 3 is given because the
// constructor from a C string stops at the NUL.
const std::vector<TFloat_Row> Grammar = {
    {"DefaultClockRate", "1.500e9", Point_Comma, 1.5e9},
    {"DefaultSineFreq", "200.0e6", Point_Comma, 2e8},
    {"BlanksTrimmed", " 1.5 ", Point_Comma, 1.5},
    {"ControlBytesTrimmed", "\t\r\n1.5\x01", Point_Comma, 1.5},
    {"LonePoint", ".", Point_Comma, 0.0},
    {"MinusPoint", "-.", Point_Comma, -0.0},
    {"MarkerOnly", "e5", Point_Comma, 0.0},
    {"MarkerAtEnd", "1e", Point_Comma, Invalid},
    {"MarkerThenSignAlone", "1e+", Point_Comma, 1.0},
    {"MarkerThenMinusAlone", "2E-", Point_Comma, 2.0},
    {"SecondPoint", "1.5.2", Point_Comma, Invalid},
    {"HexPrefix", "0x10", Point_Comma, Invalid},
    {"Overflow", "1e400", Point_Comma, Inf},
    {"NegativeOverflow", "-1e400", Point_Comma, -Inf},
    {"Underflow", "1e-400", Point_Comma, 0.0},
    {"NegativeUnderflow", "-1e-400", Point_Comma, -0.0},
    {"InfUpper", "INF", Point_Comma, Inf},
    {"InfMinusLower", "-inf", Point_Comma, -Inf},
    {"InfPlusBlank", " +iNf ", Point_Comma, Inf},
    {"NaNMixed", "NaN", Point_Comma, NaN},
    {"NaNLower", "nan", Point_Comma, NaN},
    {"NaNNegative", "-nan", Point_Comma, NaN},
    {"Infinity", "Infinity", Point_Comma, Invalid},
    {"InfThenBlankInside", "in f", Point_Comma, Invalid},
    {"Tbd", "TBD", Point_Comma, Invalid},
    {"Empty", "", Point_Comma, Invalid},
    {"BlanksOnly", "  \t ", Point_Comma, Invalid},
    {"SignAlone", "+", Point_Comma, Invalid},
    {"DoubleSign", "--1", Point_Comma, Invalid},
    {"SignAfterBlank", "- 1", Point_Comma, Invalid},
    {"Grouped", "1,500", Point_Comma, Invalid},
    {"ExponentSignTwice", "1e+-5", Point_Comma, Invalid},
    {"ExponentPointed", "1e5.0", Point_Comma, Invalid},
    {"NonAscii", "1\xC2\xB5", Point_Comma, Invalid},
    {"NulInside",
     std::string("1\0"
                 "2",
                 3),
     Point_Comma, Invalid},
    {"NulAtEnd", std::string("12\0", 3), Point_Comma, 12.0},
    {"TrailingPoint", "7.", Point_Comma, 7.0},
    {"LeadingZeros", "000.000125", Point_Comma, 0.000125},
    {"LongExponentCapped", "1e-00000000000000000001", Point_Comma, 0.1},
    {"HugeExponentZeroMantissa", "0e999999999", Point_Comma, 0.0},
    {"ExponentBeyondCapStillDigits", "1e1234567x", Point_Comma, Invalid},
};

// The format decides whether blanks are trimmed: " 2,25 " reads as 2.25 when both separators are
// commas, but " 1,5" is invalid when the thousands separator is a space. A point is invalid
// wherever the comma is the decimal separator, even in "1.500e9".
const std::vector<TFloat_Row> Separators = {
    {"CommaDefaultsRejected", "1.500e9", Comma_Point, Invalid},
    {"CommaDecimal", "1,5e9", Comma_Point, 1.5e9},
    {"CommaWrittenResult", "7,500000", Comma_Point, 7.5},
    {"CommaTwice", "1,5,2", Comma_Point, Invalid},
    {"SpaceThousandsTrimsNothing", " 1,5", Comma_Space, Invalid},
    {"SpaceThousandsTrailing", "1,5 ", Comma_Space, Invalid},
    {"SpaceThousandsPlain", "1,5", Comma_Space, 1.5},
    {"SpaceThousandsPointRejected", "1.5", Comma_Space, Invalid},
    {"BothPointsFirstIsDecimal", "1.5", Both_Points, 1.5},
    {"BothPointsSecondRejected", "1.5.", Both_Points, Invalid},
    {"BothCommas", "2,25", Both_Commas, 2.25},
    {"BothCommasSecondRejected", "2,2,5", Both_Commas, Invalid},
    {"BothCommasPointRejected", "2.25", Both_Commas, Invalid},
    {"BlankTrimmedAfterComma", " 2,25 ", Both_Commas, 2.25},
};

// M holds 19 significant digits; the 20th and later round it half to even,
// before the one correctly rounded conversion of M * 10^D.
const std::vector<TFloat_Row> Rounding = {
    {"NineteenDigits", "1234567890123456789", Point_Comma, 1234567890123456789.0},
    {"TwentiethDigitBelowHalf", "12345678901234567894", Point_Comma, 12345678901234567890.0},
    {"IntegerDigitsBeyondNineteen", "123456789012345678901234", Point_Comma, 1.234567890123456789e23},
    // Halfway between 2^63 and the next double, 2^63 + 2048, lies the integer
    // 9223372036854776832. A 20th digit 5 with nothing after it leaves the even
    // M on the tie, which goes to the even double 2^63; a later non-zero digit
    // lifts M past it.
    {"TieAtNineteenDigitsStaysEven", "9223372036854776832.5", Point_Comma, 9223372036854775808.0},
    {"StickyDigitLiftsPastTie", "9223372036854776832.50001", Point_Comma, 9223372036854777856.0},
    // 1 + 2^-53 = 1.00000000000000011102230246..., halfway to the next double.
    {"OddMRoundsUpPastHalfway", "1.0000000000000001115", Point_Comma, 1.0000000000000002},
    {"EvenMWithFiveStays", "1.0000000000000001105", Point_Comma, 1.0},
    {"NineteenDigitsAboveHalfway", "1.000000000000000112", Point_Comma, 1.0000000000000002},
    {"NineteenDigitsBelowHalfway", "1.000000000000000111", Point_Comma, 1.0},
    // Above the halfway point, but only past the 19th digit: M cuts it off.
    {"HalfwayHiddenPastNineteenDigits", "1.000000000000000111022302462515654042363166809082031251", Point_Comma, 1.0},
    {"ManyLeadingZeros", "0.0000000000000000000000000000001", Point_Comma, 1e-31},
    {"LargestDouble", "1.7976931348623157e308", Point_Comma, 1.7976931348623157e308},
    {"JustPastLargestRoundsDown", "1.7976931348623158e308", Point_Comma, 1.7976931348623157e308},
    {"PastLargestIsInfinity", "1.7976931348623159e308", Point_Comma, Inf},
    {"SmallestSubnormal", "4.9406564584124654e-324", Point_Comma, std::numeric_limits<double>::denorm_min()},
    {"BelowHalfSubnormalIsZero", "2.4703282292062327e-324", Point_Comma, 0.0},
    {"AboveHalfSubnormal", "2.4703282292062328e-324", Point_Comma, std::numeric_limits<double>::denorm_min()},
    {"Subnormal", "1e-310", Point_Comma, 1e-310},
    {"NegativeSubnormal", "-2.2250738585072009e-308", Point_Comma, -2.2250738585072009e-308},
    {"ExponentNearLimitStillFinite", "0.00000001e316", Point_Comma, 1e308},
    {"DAtMinusThousandIsZero", "1e-1000", Point_Comma, 0.0},
    {"DAtThousandIsInfinity", "0.001e1003", Point_Comma, Inf},
    {"DJustBelowThousandOverflows", "1e999", Point_Comma, Inf},
    {"FastPathLimit", "9007199254740993", Point_Comma, 9007199254740992.0},
    {"Tenth", "0.1", Point_Comma, 0.1},
    {"ThirdOfTen", "3.3333333333333335", Point_Comma, 10.0 / 3.0},
};

// The lambda turns Name into the last part of the test's name, so a Name must be unique within its
// table and hold only letters, digits or underscores. The prefix keeps equal names in different
// tables apart.
INSTANTIATE_TEST_SUITE_P(Grammar, TextToFloat, testing::ValuesIn(Grammar),
                         [](const auto& row) { return std::string(row.param.Name); });
INSTANTIATE_TEST_SUITE_P(Separators, TextToFloat, testing::ValuesIn(Separators),
                         [](const auto& row) { return std::string(row.param.Name); });
INSTANTIATE_TEST_SUITE_P(Rounding, TextToFloat, testing::ValuesIn(Rounding),
                         [](const auto& row) { return std::string(row.param.Name); });

// 255 characters are accepted and 256 are not, counted after trimming: the first text is 259
// characters long with its four blanks and still reads as the 255 digits alone.
TEST(TextToFloat, LengthLimitIsOnTheTrimmedText) {
  const std::string digits255(255, '1');
  EXPECT_EQ(Text_To_Float("  " + digits255 + "  ", Point_Comma), Text_To_Float(digits255, Point_Comma));
  const std::string digits300(300, '1');
  EXPECT_THROW(Text_To_Float(digits300, Point_Comma), platform::EConvertError);
  // The value would be 0, so only the length can be the reason for the rejection.
  EXPECT_THROW(Text_To_Float(std::string(256, '0'), Point_Comma), platform::EConvertError);
}

// The space is the thousands separator here, so the outer blanks alone would make the text
// invalid, as would the second comma. The message must show both blanks and commas as they were
// given.
TEST(TextToFloat, MessageKeepsTheTextUntrimmedWithItsSeparator) {
  try {
    Text_To_Float(" 1,5,5 ", Comma_Space);
    // Reached only if the conversion accepts the text; without it the test would then pass with
    // nothing checked.
    FAIL();
  } catch (const platform::EConvertError& error) {
    EXPECT_EQ(error.Message(), "\" 1,5,5 \" is an invalid float");
  }
}

}  // namespace
