#pragma once
// Checked IEEE 754 double operations: each raises at the operation itself, as if
// the invalid-operation, division-by-zero and overflow traps were enabled.
// Processor traps are not used: the window toolkit and the C library are not
// written to run with them. Underflow and inexact results stay quiet (gradual
// underflow, no flush to zero), a quiet NaN operand gives a NaN without an
// error, and an infinity mixed with a finite number gives its IEEE result.
//
//   invalid operation -> EInvalidOp:  0/0, inf/inf, 0*inf, inf-inf, an ordered
//                                     compare with a NaN, rounding NaN, inf or
//                                     a value outside int64 to an integer
//   finite non-zero / +-0 -> EZeroDivide   (inf/0 is inf, no error)
//   finite operands, result beyond the largest double -> EOverflow

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/errors.hpp"

namespace platform {

static_assert(std::numeric_limits<double>::is_iec559, "IEEE 754 binary64 doubles required");

namespace detail {

[[noreturn]] void Raise_Invalid_Op();
[[noreturn]] void Raise_Zero_Divide();
[[noreturn]] void Raise_Overflow();

// The result of one operation on a, b: a NaN made from non-NaN operands is an
// invalid operation; an infinity made from finite operands is an overflow.
inline double Check(double result, double a, double b) {
  if (std::isfinite(result)) [[likely]]
    return result;
  if (std::isnan(result)) {
    if (!std::isnan(a) && !std::isnan(b)) Raise_Invalid_Op();
  } else if (std::isfinite(a) && std::isfinite(b)) {
    Raise_Overflow();
  }
  return result;
}

}  // namespace detail

inline double Add(double a, double b) { return detail::Check(a + b, a, b); }
inline double Subtract(double a, double b) { return detail::Check(a - b, a, b); }
inline double Multiply(double a, double b) { return detail::Check(a * b, a, b); }

inline double Divide(double a, double b) {
  // Only a zero divisor needs its own case: finite/0 would otherwise look like
  // an overflow, and 0/0 is caught as a NaN from non-NaN operands.
  if (b == 0.0 && std::isfinite(a) && a != 0.0) [[unlikely]]
    detail::Raise_Zero_Divide();
  return detail::Check(a / b, a, b);
}

// Ordered comparisons: a NaN operand is an invalid operation.
inline bool Less(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) [[unlikely]]
    detail::Raise_Invalid_Op();
  return a < b;
}
inline bool Greater_Equal(double a, double b) { return !Less(a, b); }

// Rounds to the nearest integer, a half-way case to the even one.
inline std::int64_t Round_To_Int64(double x) {
  // 2^63 is exact as a double; every double in [-2^63, 2^63) that rounds stays
  // inside, since doubles that large are already integers.
  constexpr double Limit = 9223372036854775808.0;
  if (!(x >= -Limit && x < Limit)) [[unlikely]]
    detail::Raise_Invalid_Op();
  return static_cast<std::int64_t>(std::nearbyint(x));
}

}  // namespace platform
