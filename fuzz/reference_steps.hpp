#pragma once
// Floating-point errors for the command references, taken from the IEEE
// exception flags that the hardware raises, not from the core's own checks.
// A reference first runs through once and looks at the flags at the end; only
// when one was raised does it run again looking after every operation, so the
// common case stays fast and the failing operation is still found.

#include <cfenv>
#include <cmath>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "platform/errors.hpp"

#pragma STDC FENV_ACCESS ON

namespace fuzz {

inline constexpr int Traps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Thrown by a reference at its first raised flag.
struct TTrap {
  int Flags;
};

class TSteps {
public:
  explicit TSteps(bool each) : Each(each) {}

  // Passes an operation's result on, after a look at the flags when each
  // operation is checked.
  double Op(double result) const {
    if (Each) Look();
    return result;
  }

  // An ordered comparison: a NaN operand is an invalid operation.
  bool Less(double a, double b) const {
    if (std::isnan(a) || std::isnan(b)) std::feraiseexcept(FE_INVALID);
    if (Each) Look();
    return a < b;
  }

  static void Look() {
    if (const int raised = std::fetestexcept(Traps)) throw TTrap{raised};
  }

private:
  bool Each;
};

inline std::type_index Error_Class(int flags) {
  if (flags & FE_INVALID) return typeid(platform::EInvalidOp);
  if (flags & FE_DIVBYZERO) return typeid(platform::EZeroDivide);
  return typeid(platform::EOverflow);
}

inline std::string Error_Message(int flags) {
  if (flags & FE_INVALID) return platform::EInvalidOp().Message();
  if (flags & FE_DIVBYZERO) return platform::EZeroDivide().Message();
  return platform::EOverflow().Message();
}

// Calls run(steps) through once; when a flag was raised, again with each
// operation checked. run starts afresh at each call. Returns the flags of the
// failing operation, or 0.
template <typename TRun>
int Run_Reference(TRun&& run) {
  std::feclearexcept(FE_ALL_EXCEPT);
  run(TSteps(false));
  if (std::fetestexcept(Traps) == 0) return 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  try {
    run(TSteps(true));
  } catch (const TTrap& trap) {
    return trap.Flags;
  }
  return -1;  // raised only when run through: the reference itself is wrong
}

}  // namespace fuzz
