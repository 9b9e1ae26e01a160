#include "memory_plan/calculate_notes.hpp"

#include <cmath>

#include "number_text/conversions.hpp"
#include "planning/table_request.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"

namespace memory_plan {

namespace {

using planning::TField;

// The periods that the table written from the divisor text holds, when they
// are not a whole number. A divisor text that reads as 0 (a rate pair below
// 0.0000005) writes no table to point to.
std::vector<std::string> Divisor_Note(const planning::TField_Access& fields, std::uint32_t size) {
  const std::string divisor = fields.Read_Text(TField::Divisor_Edit);
  const double value = number_text::Text_To_Float(divisor);
  if (!planning::Rate_Allowed(value)) return {};
  const double periods = platform::Divide(static_cast<double>(size), value);
  if (periods == std::nearbyint(periods)) return {};
  return {"the divisor text " + divisor + " gives " +
          number_text::Format_Fixed(number_text::TFixed_Pattern::Decimals_6, periods) + " periods in " +
          std::to_string(size) + " words; plan writes the whole-period table"};
}

std::vector<std::string> Notes(const planning::TField_Access& fields, const planning::TSearch_Result& found,
                               const planning::TMemory_Growth& growth) {
  // Only rates that the plan takes: other rates have no plan to point to.
  if (!planning::Rate_Allowed(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit))) ||
      !planning::Rate_Allowed(number_text::Text_To_Float(fields.Read_Text(TField::Sine_Freq_Edit))))
    return {};
  if (found.Min_Memory_Size == 0)
    return {"no size up to " + std::to_string(growth.Max_Size) +
            " words has a wrap error below 1000 ps; plan ranks every size by its frequency error"};
  if (found.Min_Error < planning::Exit_Error) return Divisor_Note(fields, found.Min_Memory_Size);
  return {};
}

}  // namespace

std::vector<std::string> Calculate_Notes(const planning::TField_Access& fields, const planning::TSearch_Result& found,
                                         const planning::TMemory_Growth& growth) {
  // A note never changes what calculate prints or how it ends: one that
  // cannot be computed is left out.
  try {
    return Notes(fields, found, growth);
  } catch (const platform::Exception&) {
    return {};
  }
}

}  // namespace memory_plan
