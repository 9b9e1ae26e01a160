/*
 * Checks that the checked double arithmetic reports an invalid operation, a zero divide or an
 * overflow by throwing at the operation itself, and otherwise returns the IEEE 754 result. The
 * four arithmetic functions are driven from one table: each row names an operation, two operands
 * and the expected outcome, and a parameterised test either demands the matching exception or
 * compares the returned value. Ordered comparison, rounding to 64-bit integers, and the texts and
 * base classes of the error types have tests of their own. The tests share only constants, so they
 * can run in any order.
 */
#include "platform/checked_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::EInvalidOp;
using platform::EOverflow;
using platform::EZeroDivide;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Max = std::numeric_limits<double>::max();
constexpr double Min_Sub = std::numeric_limits<double>::denorm_min();

// Value means that nothing is thrown, even when the result is an infinity or a NaN carried over
// from an operand.
enum class TOutcome { Value, Invalid, Zero_Divide, Overflow };

struct TCase {
  const char* Name;
  std::function<double(double, double)> Operation;
  double A, B;
  TOutcome Outcome;
  // Rows that expect an exception leave this at 0, and it is not read for them.
  double Expected = 0;  // compared by bits; a NaN only by NaN-ness
};

double Add(double a, double b) { return platform::Add(a, b); }
double Subtract(double a, double b) { return platform::Subtract(a, b); }
double Multiply(double a, double b) { return platform::Multiply(a, b); }
double Divide(double a, double b) { return platform::Divide(a, b); }

// Tiny results stay quiet while huge ones throw: 1e-200 * 1e-200 underflows to 0, but 1e200 *
// 1e200 exceeds the largest double, about 1.8e308. A zero divisor throws EZeroDivide only for a
// finite nonzero dividend: 0 / 0 is invalid, and an infinity over -0.0 is an exact infinity with
// the sign flipped.
const std::vector<TCase> Cases = {
    {"AddExact", Add, 1.5, 2.25, TOutcome::Value, 3.75},
    {"AddInfMinusInf", Add, Inf, -Inf, TOutcome::Invalid},
    {"AddOverflow", Add, Max, Max, TOutcome::Overflow},
    {"AddInfFinite", Add, Inf, 1.0, TOutcome::Value, Inf},
    {"AddNaNQuiet", Add, NaN, 1.0, TOutcome::Value, NaN},
    {"AddNaNInfQuiet", Add, NaN, Inf, TOutcome::Value, NaN},
    {"SubtractInfInf", Subtract, Inf, Inf, TOutcome::Invalid},
    {"SubtractOverflow", Subtract, -Max, Max, TOutcome::Overflow},
    {"SubtractNegZero", Subtract, -0.0, 0.0, TOutcome::Value, -0.0},
    {"MultiplyZeroInf", Multiply, 0.0, Inf, TOutcome::Invalid},
    {"MultiplyInfNegZero", Multiply, -Inf, -0.0, TOutcome::Invalid},
    {"MultiplyOverflow", Multiply, 1e200, 1e200, TOutcome::Overflow},
    {"MultiplyUnderflowQuiet", Multiply, 1e-200, 1e-200, TOutcome::Value, 0.0},
    {"MultiplyGradualUnderflow", Multiply, Min_Sub, 4.0, TOutcome::Value, 4 * Min_Sub},
    {"MultiplyInfFinite", Multiply, Inf, -2.0, TOutcome::Value, -Inf},
    {"DivideZeroZero", Divide, 0.0, 0.0, TOutcome::Invalid},
    {"DivideNegZeroZero", Divide, -0.0, 0.0, TOutcome::Invalid},
    {"DivideInfInf", Divide, Inf, -Inf, TOutcome::Invalid},
    {"DivideByZero", Divide, 1.0, 0.0, TOutcome::Zero_Divide},
    {"DivideByNegZero", Divide, -Min_Sub, -0.0, TOutcome::Zero_Divide},
    {"DivideInfByZero", Divide, Inf, -0.0, TOutcome::Value, -Inf},
    {"DivideNaNByZero", Divide, NaN, 0.0, TOutcome::Value, NaN},
    {"DivideOverflow", Divide, 1.0, Min_Sub, TOutcome::Overflow},
    {"DivideByInf", Divide, 1.0, -Inf, TOutcome::Value, -0.0},
    {"DivideUnderflowQuiet", Divide, Min_Sub, 4.0, TOutcome::Value, 0.0},
    {"DivideExact", Divide, 1.0, 8.0, TOutcome::Value, 0.125},
};

class CheckedOperation : public testing::TestWithParam<TCase> {};

TEST_P(CheckedOperation, RaisesAtTheOperationOrGivesIeeeResult) {
  const TCase& c = GetParam();
  switch (c.Outcome) {
    case TOutcome::Invalid:
      EXPECT_THROW(c.Operation(c.A, c.B), EInvalidOp);
      break;
    case TOutcome::Zero_Divide:
      EXPECT_THROW(c.Operation(c.A, c.B), EZeroDivide);
      break;
    case TOutcome::Overflow:
      EXPECT_THROW(c.Operation(c.A, c.B), EOverflow);
      break;
    case TOutcome::Value: {
      const double result = c.Operation(c.A, c.B);
      // A NaN compares unequal even to itself, so it needs its own check. Other values are
      // compared by bits because == would accept 0.0 where -0.0 is expected, as in SubtractNegZero
      // and DivideByInf.
      if (std::isnan(c.Expected))
        EXPECT_TRUE(std::isnan(result));
      else
        EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(c.Expected)) << result;
    }
  }
}

// Each row's Name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, CheckedOperation, testing::ValuesIn(Cases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(CheckedCompare, NaNInAnOrderedCompareIsInvalid) {
  EXPECT_THROW(platform::Less(NaN, 1.0), EInvalidOp);
  EXPECT_THROW(platform::Less(1.0, NaN), EInvalidOp);
  EXPECT_THROW(platform::Greater_Equal(NaN, NaN), EInvalidOp);
  EXPECT_TRUE(platform::Less(-Inf, Inf));
  // The two zeros compare equal, so neither is less than the other.
  EXPECT_FALSE(platform::Less(-0.0, 0.0));
  EXPECT_TRUE(platform::Greater_Equal(0.0, -0.0));
}

TEST(CheckedRound, HalvesGoToEvenAndTheInt64RangeHolds) {
  // 2.5 lies midway between 2 and 3 and goes to the even 2, while 3.5 goes up to 4.
  EXPECT_EQ(platform::Round_To_Int64(2.5), 2);
  EXPECT_EQ(platform::Round_To_Int64(3.5), 4);
  EXPECT_EQ(platform::Round_To_Int64(-2.5), -2);
  // This is the largest double below 0.5. Adding 0.5 and truncating would give 1, because the sum
  // itself rounds up to 1.0.
  EXPECT_EQ(platform::Round_To_Int64(0.49999999999999994), 0);
  // The range is lopsided: -2^63 fits, but 2^63 is one above the largest int64 and must throw. The
  // next double below -2^63 is 2048 lower, so it is the first to fail on that side.
  EXPECT_EQ(platform::Round_To_Int64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(platform::Round_To_Int64(9223372036854774784.0), 9223372036854774784);  // largest double below 2^63
  EXPECT_THROW(platform::Round_To_Int64(9223372036854775808.0), EInvalidOp);
  EXPECT_THROW(platform::Round_To_Int64(-9223372036854777856.0), EInvalidOp);
  EXPECT_THROW(platform::Round_To_Int64(NaN), EInvalidOp);
  EXPECT_THROW(platform::Round_To_Int64(Inf), EInvalidOp);
  EXPECT_THROW(platform::Round_To_Int64(-Inf), EInvalidOp);
}

TEST(ErrorClasses, MessagesAndHierarchy) {
  EXPECT_STREQ(EInvalidOp().what(), "Invalid floating point operation");
  EXPECT_STREQ(EZeroDivide().what(), "Floating point division by zero");
  EXPECT_STREQ(EOverflow().what(), "Floating point overflow");
  EXPECT_STREQ(platform::EOutOfMemory().what(), "Out of memory");
  EXPECT_STREQ(platform::EWriteError().what(), "Stream write error");
  // The quote inside the file name appears in the message as it stands, without an escape.
  EXPECT_STREQ(platform::EFCreateError("a\"b", "No such file or directory").what(),
               "Unable to create file \"a\"b\": No such file or directory");
  EXPECT_STREQ(platform::EConvertError(platform::EConvertError::TKind::Float, " TBD ").what(),
               "\" TBD \" is an invalid float");
  EXPECT_STREQ(platform::EConvertError(platform::EConvertError::TKind::Integer, "").what(),
               "\"\" is an invalid integer");
  // The optional third argument goes before the message, followed by a colon.
  EXPECT_STREQ(platform::EConvertError(platform::EConvertError::TKind::Float, "9O", "--phase").what(),
               "--phase: \"9O\" is an invalid float");
  EXPECT_STREQ(platform::EResNotFound("TForm1").what(),
               "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. See the "
               "global variable RequireDerivedFormResource.");
  // Binding to a const base reference keeps the temporary alive to the end of the test. The static
  // type is then only Exception, so each dynamic_cast tests the real class and gives null if that
  // base is absent.
  const platform::Exception& math = EOverflow();
  EXPECT_NE(dynamic_cast<const platform::EMathError*>(&math), nullptr);
  EXPECT_NE(dynamic_cast<const platform::EExternal*>(&math), nullptr);
  const platform::Exception& write = platform::EWriteError();
  EXPECT_NE(dynamic_cast<const platform::EFilerError*>(&write), nullptr);
  EXPECT_NE(dynamic_cast<const platform::EStreamError*>(&write), nullptr);
  const platform::Exception& create = platform::EFCreateError("", "");
  EXPECT_NE(dynamic_cast<const platform::EStreamError*>(&create), nullptr);
  const platform::Exception& memory = platform::EOutOfMemory();
  EXPECT_NE(dynamic_cast<const platform::EHeapMemoryError*>(&memory), nullptr);
}

}  // namespace
