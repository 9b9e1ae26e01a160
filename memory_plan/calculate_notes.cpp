#include "memory_plan/calculate_notes.hpp"

#include <cmath>

#include "number_text/conversions.hpp"
#include "platform/checked_math.hpp"

namespace memory_plan {

namespace {

using planning::TField;

bool Positive_Finite(double value) { return std::isfinite(value) && value > 0.0; }

// The periods that the table written from the divisor text holds, when they
// are not a whole number.
std::vector<std::string> Divisor_Note(const planning::TField_Access& fields, std::uint32_t size) {
  const std::string divisor = fields.Read_Text(TField::Divisor_Edit);
  const double periods = platform::Divide(static_cast<double>(size), number_text::Text_To_Float(divisor));
  if (periods == std::nearbyint(periods)) return {};
  return {"the divisor text " + divisor + " gives " +
          number_text::Format_Fixed(number_text::TFixed_Pattern::Decimals_6, periods) + " periods in " +
          std::to_string(size) + " words; plan writes the whole-period table"};
}

}  // namespace

std::vector<std::string> Calculate_Notes(const planning::TField_Access& fields, const planning::TSearch_Result& found,
                                         const planning::TMemory_Growth& growth) {
  // Only rates that the plan takes: other rates have no plan to point to.
  if (!Positive_Finite(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit))) ||
      !Positive_Finite(number_text::Text_To_Float(fields.Read_Text(TField::Sine_Freq_Edit))))
    return {};
  if (found.Min_Memory_Size == 0)
    return {"no size up to " + std::to_string(growth.Max_Size) +
            " words has a wrap error below 1000 ps; plan ranks every size by its frequency error"};
  if (found.Min_Error < planning::Exit_Error) return Divisor_Note(fields, found.Min_Memory_Size);
  return {};
}

}  // namespace memory_plan
