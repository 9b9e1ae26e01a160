#pragma once
// Notes for the user of `calculate` whose answer the plan would improve:
//   "the divisor text 8.571429 gives 111.999994 periods in 960 words; plan
//    writes the whole-period table"  (an exact size, but the table written
//    from the six-decimal divisor text does not hold whole periods)
//   "no size up to 4096 words has a wrap error below 1000 ps; plan ranks
//    every size by its frequency error"  (no candidate beat the start error)

#include <string>
#include <vector>

#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"

namespace memory_plan {

// fields: as the calculate that found found left them; growth: its sizes.
// Raises nothing of the core's: a note that cannot be computed is left out.
std::vector<std::string> Calculate_Notes(const planning::TField_Access& fields, const planning::TSearch_Result& found,
                                         const planning::TMemory_Growth& growth);

}  // namespace memory_plan
