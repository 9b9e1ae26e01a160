#include "planning/sine_table.hpp"

#include "platform/errors.hpp"

namespace planning {

std::int32_t Sine_Amplitude(std::uint32_t, double) { throw platform::EInvalidOp(); }

void Write_Sinewave(TField_Access&) { throw platform::EWriteError(); }

}  // namespace planning
