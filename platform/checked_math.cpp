#include "platform/checked_math.hpp"

namespace platform::detail {

// Out of line so that the inline checks stay small in hot loops.
void Raise_Invalid_Op() { throw EInvalidOp(); }
void Raise_Zero_Divide() { throw EZeroDivide(); }
void Raise_Overflow() { throw EOverflow(); }

}  // namespace platform::detail
