/*
 * Turns the clock rate and sine frequency texts into periods, tries memory sizes in rising order
 * and writes the best one back as text. Calculate_Min_Memory drives this, and Search_Min_Memory
 * scores each size with Wrap_Error. With 1.5e9 and 200e6 the divisor is 7.5, and the search stops
 * at 1920 samples, 256 sine periods, after 15 steps of 128.
 */
#include "planning/min_memory.hpp"

#include <bit>
#include <cassert>

#include "number_text/conversions.hpp"
#include "platform/checked_math.hpp"

namespace planning {

namespace {

using number_text::TFixed_Pattern;
using platform::Divide;
using platform::Multiply;

constexpr double Picoseconds_Per_Second = 1e12;
constexpr double PPM_Factor = 1e6;

}  // namespace

double Period_Picoseconds(double rate) { return Multiply(Divide(1.0, rate), Picoseconds_Per_Second); }

double Error_PPM(double error, double Clock_Period) { return Multiply(Divide(error, Clock_Period), PPM_Factor); }

double Wrap_Error(double Duration, double Period) {
  // For Duration 1300 and Period 500, q is 2.6, n is 3, m is 1500 and d is -200; clearing the sign
  // bit gives 200.
  const double q = Divide(Duration, Period);
  const std::int64_t n = platform::Round_To_Int64(q);
  const double m = Multiply(static_cast<double>(n), Period);
  const double d = platform::Subtract(Duration, m);
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) & ~(std::uint64_t{1} << 63));
}

TSearch_Result Search_Min_Memory(double Clock_Period, double Sine_Period, TMemory_Growth growth,
                                 const TSearch_Check& check) {
  assert(growth.Step >= 1 && growth.Step <= growth.Max_Size && growth.Max_Size <= Max_Memory_Size);
  // Sizes First_Step * Step .. Last_Step * Step; at most Max_Size, so no wrap.
  const std::uint32_t First_Step = growth.Min_Size <= growth.Step ? 1 : (growth.Min_Size - 1) / growth.Step + 1;
  const std::uint32_t Last_Step = growth.Max_Size / growth.Step;
  TSearch_Result result;
  // With Step 128, Min_Size 129 and Max_Size 200, First_Step is 2 and Last_Step 1: Steps stays 0.
  if (First_Step > Last_Step) return result;
  std::uint32_t step = First_Step;
  // The step++ test compares before it increments, so Last_Step itself is tried. A size shorter
  // than one sine period leaves Error at its start value and cannot end the search.
  do {
    ++result.Steps;
    // The default 65,024 steps stay below the interval of 262,144, so check runs only in longer
    // searches.
    if (result.Steps % Check_Interval == 0 && check) check();
    const std::uint32_t Memory_Size = step * growth.Step;
    const double Duration = Multiply(static_cast<double>(Memory_Size), Clock_Period);
    if (platform::Greater_Equal(Duration, Sine_Period)) {
      result.Error = Wrap_Error(Duration, Sine_Period);
      // Strictly less, so of equal errors the smaller size stays.
      if (platform::Less(result.Error, result.Min_Error)) {
        result.Min_Error = result.Error;
        result.Min_Memory_Size = Memory_Size;
      }
    }
  } while (!platform::Less(result.Error, Exit_Error) && step++ < Last_Step);
  return result;
}

TSearch_Result Calculate_Min_Memory(TField_Access& fields, TMemory_Growth growth, const TSearch_Check& check) {
  const double Clock_Rate = number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit));
  const double Sine_Freq = number_text::Text_To_Float(fields.Read_Text(TField::Sine_Freq_Edit));
  const double Sine_Period = Period_Picoseconds(Sine_Freq);
  const double Divisor = Divide(Clock_Rate, Sine_Freq);
  fields.Replace_Text(TField::Divisor_Edit, number_text::Format_Fixed(TFixed_Pattern::Decimals_6, Divisor));
  // Taken only now: a failure here leaves the new divisor text in the window.
  const double Clock_Period = Period_Picoseconds(Clock_Rate);

  const TSearch_Result found = Search_Min_Memory(Clock_Period, Sine_Period, growth, check);

  // If no size beat the start error, the texts show size 0 and 1000 ps, and PPM is derived from
  // that 1000 too.
  fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{found.Min_Memory_Size}));
  fields.Replace_Text(TField::Error_Psec_Edit, number_text::Format_Fixed(TFixed_Pattern::Decimals_4, found.Min_Error));
  const double PPM = Error_PPM(found.Min_Error, Clock_Period);
  fields.Replace_Text(TField::PPM_Edit, number_text::Format_Fixed(TFixed_Pattern::Decimals_2, PPM));
  return found;
}

}  // namespace planning
