/*
 * Checks that number text becomes a sign, a digit string and a power of ten with no rounding, and
 * that malformed text raises EConvertError quoting the text. One test walks a table of accepted
 * spellings, among them a decimal comma and the non-finite words. The other feeds rejected
 * spellings, read with a point as decimal separator.
 */
#include <gtest/gtest.h>

#include <string>

#include "number_text/exact_decimal.hpp"
#include "platform/errors.hpp"

namespace {

using number_text::TNumber_Kind;

struct TDecimal_Row {
  const char* Text;
  number_text::TNumber_Format Format;
  TNumber_Kind Kind;
  bool Negative;
  const char* Digits;
  // Power of ten of the last digit: "1.500e9" keeps its trailing zeros as 1500, so 9 - 3 = 6.
  int Exponent;
};

const TDecimal_Row Rows[] = {
    {"1.500e9", {'.', ','}, TNumber_Kind::Finite, false, "1500", 6},
    {"200.0e6", {'.', ','}, TNumber_Kind::Finite, false, "2000", 5},
    {" -.5 ", {'.', ','}, TNumber_Kind::Finite, true, "5", -1},
    {"0.000", {'.', ','}, TNumber_Kind::Finite, false, "", -3},
    {"007", {'.', ','}, TNumber_Kind::Finite, false, "7", 0},
    {"1,25E-2", {',', '.'}, TNumber_Kind::Finite, false, "125", -4},
    {"12345678901234567890123", {'.', ','}, TNumber_Kind::Finite, false, "12345678901234567890123", 0},
    {"-Inf", {'.', ','}, TNumber_Kind::Infinite, true, "", 0},
    {"nan", {'.', ','}, TNumber_Kind::Not_A_Number, false, "", 0},
};

TEST(TextToExactDecimal, KeepsEveryDigit) {
  for (const auto& row : Rows) {
    const auto value = number_text::Text_To_Exact_Decimal(row.Text, row.Format);
    EXPECT_EQ(value.Kind, row.Kind) << row.Text;
    EXPECT_EQ(value.Negative, row.Negative) << row.Text;
    EXPECT_EQ(value.Digits, row.Digits) << row.Text;
    // Zero has no digits either, so the -3 listed for "0.000" is not compared.
    if (!value.Digits.empty()) {
      EXPECT_EQ(value.Exponent, row.Exponent) << row.Text;
    }
  }
}

TEST(TextToExactDecimal, RejectsWhatTextToFloatRejects) {
  for (const char* text : {"", "+", "1e", "1.5.2", "0x10", "1,5", "Infinity"}) {
    try {
      static_cast<void>(number_text::Text_To_Exact_Decimal(text, {'.', ','}));
      ADD_FAILURE() << text;
    } catch (const platform::EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), "\"" + std::string(text) + "\" is an invalid float");
    }
  }
}

}  // namespace
