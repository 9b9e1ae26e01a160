/*
 * Checks the conversions between text and integers in both directions. A table of texts runs
 * through one parameterised test, which expects either a 32-bit value or an EConvertError with its
 * exact message. Separate tests cover the length limit and the writing of signed and unsigned
 * 64-bit numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

struct TInteger_Row {
  const char* Name;
  std::string Text;
  std::optional<std::int32_t> Value;  // empty: invalid
};

const std::nullopt_t Invalid = std::nullopt;
constexpr std::int32_t Int32_Min = std::numeric_limits<std::int32_t>::min();

// The rows show a 64-bit range check first, then only the low 32 bits kept: 4294967424 is 2^32 +
// 128 and gives 128. Decimal texts must fit a signed 64-bit integer, while prefixed ones may fill
// all 64 bits. A minus negates modulo 2^64, so "-$FFFFFFFFFFFFFFFF" gives 1. Blanks are skipped
// only in front: "42 " is invalid.
const std::vector<TInteger_Row> Rows = {
    {"LeadingBlank", " 42", 42},
    {"LeadingTab", "\t42", 42},
    {"TrailingBlank", "42 ", Invalid},
    {"Plus", "+7", 7},
    {"Minus", "-7", -7},
    {"Dollar", "$1F", 31},
    {"LowerX", "x1F", 31},
    {"UpperX", "X1f", 31},
    {"ZeroX", "0x1f", 31},
    {"ZeroUpperX", "0X1F", 31},
    {"MinusHex", "-$10", -16},
    {"Octal", "&17", 15},
    {"Binary", "%101", 5},
    {"OctalDigitTooBig", "&8", Invalid},
    {"BinaryDigitTooBig", "%102", Invalid},
    {"HexWithoutPrefix", "1F", Invalid},
    {"Fraction", "3.5", Invalid},
    {"Tbd", "TBD", Invalid},
    {"Empty", "", Invalid},
    {"SignAlone", "-", Invalid},
    {"PrefixAlone", "$", Invalid},
    {"ZeroXAlone", "0x", Invalid},
    {"DoubleSign", "+-1", Invalid},
    {"BlankAfterSign", "- 1", Invalid},
    {"Zero", "0", 0},
    {"LeadingZeros", "000128", 128},
    {"HexLeadingZeros", "$0000000000000000000000001", 1},
    {"Int32Max", "2147483647", 2147483647},
    {"WrapsPastInt32", "2147483648", Int32_Min},
    {"Uint32Max", "4294967295", -1},
    {"HexUint32Max", "$FFFFFFFF", -1},
    {"WrapsToZero", "4294967296", 0},
    {"WrapsTo128", "4294967424", 128},
    {"Int64Max", "9223372036854775807", -1},
    {"PastInt64Max", "9223372036854775808", Invalid},
    {"Int64Min", "-9223372036854775808", 0},
    {"PastInt64Min", "-9223372036854775809", Invalid},
    {"HexUint64Max", "$FFFFFFFFFFFFFFFF", -1},
    {"PastHexUint64Max", "$10000000000000000", Invalid},
    {"MinusHexUint64Max", "-$FFFFFFFFFFFFFFFF", 1},
    {"OctalUint64Max", "&1777777777777777777777", -1},
    {"PastOctalUint64Max", "&2000000000000000000000", Invalid},
    {"NonAscii", "1\xC2\xB2", Invalid},
};

class TextToInteger : public testing::TestWithParam<TInteger_Row> {};

// The expected value is the wrapped one, so a text beyond 32 bits is no error in itself:
// "4294967295" must give -1.
TEST_P(TextToInteger, GivesTheWrappedValueOrRejects) {
  const TInteger_Row& row = GetParam();
  if (row.Value) {
    EXPECT_EQ(number_text::Text_To_Integer(row.Text), *row.Value);
    return;
  }
  try {
    number_text::Text_To_Integer(row.Text);
    // Records the failure without throwing, so an accepted text cannot be mistaken for a rejected
    // one.
    ADD_FAILURE() << "accepted \"" << row.Text << "\"";
  } catch (const platform::EConvertError& error) {
    EXPECT_EQ(error.Message(), "\"" + row.Text + "\" is an invalid integer");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TextToInteger, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// Unlike the float conversion, the limit of 255 characters applies before blanks are skipped: 254
// blanks and a digit pass, 255 blanks and a digit do not.
TEST(TextToInteger, LengthLimitCountsTheBlanks) {
  EXPECT_EQ(number_text::Text_To_Integer(std::string(254, ' ') + "7"), 7);
  EXPECT_THROW(number_text::Text_To_Integer(std::string(255, ' ') + "7"), platform::EConvertError);
  EXPECT_THROW(number_text::Text_To_Integer(std::string(256, '0')), platform::EConvertError);
}

// The braced type picks the signed or the unsigned form.
TEST(IntegerToText, SignedAndUnsignedForms) {
  using number_text::Integer_To_Text;
  EXPECT_EQ(Integer_To_Text(std::int64_t{0}), "0");
  EXPECT_EQ(Integer_To_Text(std::int64_t{-2147483648}), "-2147483648");
  EXPECT_EQ(Integer_To_Text(std::int64_t{511}), "511");
  // This value has no positive counterpart in 64 bits, so negating it as a signed number would
  // overflow.
  EXPECT_EQ(Integer_To_Text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Integer_To_Text(std::uint64_t{4294967295}), "4294967295");
  // 2^64 - 1 lies beyond the signed range and would read -1 if it were taken as signed.
  EXPECT_EQ(Integer_To_Text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(Integer_To_Text(std::uint64_t{0}), "0");
}

}  // namespace
