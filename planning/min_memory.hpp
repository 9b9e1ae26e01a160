#pragma once
// The minimum memory search: the command behind "Calculate_Min_Memory".
// From the clock rate and the sine frequency it finds the smallest memory size,
// a multiple of the memory's step (128 samples in the window), whose play-out
// time comes closest to a whole number of sine periods. The order of every double operation is fixed:
// other orders round differently and change the results.

#include <cstdint>
#include <functional>

#include "planning/field_access.hpp"

namespace planning {

// (1.0 / rate) * 1e12: the period in ps, the reciprocal first; 1e12 / rate
// rounds differently.
double Period_Picoseconds(double rate);

// (error / Clock_Period) * 1e6: a wrap error in ppm of one clock period, the
// quotient first.
double Error_PPM(double error, double Clock_Period);

// The distance of Duration from the nearest whole multiple of Period:
// |Duration - round_half_even(Duration / Period) * Period|, each operation
// rounded by itself. A quotient outside int64 raises EInvalidOp.
double Wrap_Error(double Duration, double Period);

// The largest memory size a size field can show (int32).
inline constexpr std::uint32_t Max_Memory_Size = 2'147'483'647;

// ps; the search stops at the first size whose error is below it.
inline constexpr double Exit_Error = 5e-8;

// How the memory grows: in steps of Step samples from the least multiple of
// Step at or above Min_Size up to Max_Size samples, with
// 1 <= Step <= Max_Size <= Max_Memory_Size. The defaults are the window's
// memory: 65,024 steps of 128.
// The memory's growth when nothing else is given: the window's.
inline constexpr std::uint32_t Default_Step = 128;
inline constexpr std::uint32_t Default_Max_Size = 8'323'072;

struct TMemory_Growth {
  std::uint32_t Step = Default_Step;
  std::uint32_t Max_Size = Default_Max_Size;
  std::uint32_t Min_Size = 1;
};

// Called between steps of a long search; it stops the search by raising
// (an interrupt the caller asked for).
using TSearch_Check = std::function<void()>;

struct TSearch_Result {
  std::uint32_t Min_Memory_Size = 0;  // 0 when no candidate beat 1000 ps
  double Min_Error = 1000.0;          // ps; the start error, which a candidate must beat
  double Error = 1000.0;              // ps, the error of the latest candidate
  std::uint32_t Steps = 0;  // steps run, 0 (no multiple of Step from Min_Size up to Max_Size) to Max_Size / Step
};

// The search over the multiples of Step from the least at or above Min_Size
// up to the largest not above Max_Size (128, 256, ..., 8,323,072 by default).
// A size is a candidate when its duration is at least one sine period; the
// search stops at the first candidate whose error is below 5e-8 ps. check,
// when given, runs every Check_Interval steps. Allocates nothing.
TSearch_Result Search_Min_Memory(double Clock_Period, double Sine_Period, TMemory_Growth growth = {},
                                 const TSearch_Check& check = {});

// Steps between two checks: a few milliseconds of search.
inline constexpr std::uint32_t Check_Interval = 1U << 18;

// The whole command: reads Clock_Rate_Edit and Sine_Freq_Edit, writes
// Divisor_Edit, Min_Memory_Size_Edit, Error_Psec_Edit and PPM_Edit in that
// order, and returns what the search found. An error (or check raising) leaves
// at the failing operation; fields written before it keep their new texts.
TSearch_Result Calculate_Min_Memory(TField_Access& fields, TMemory_Growth growth = {}, const TSearch_Check& check = {});

}  // namespace planning
