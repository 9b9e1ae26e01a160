#pragma once
// The sine table file: the command behind "Write Sinewave to File". It writes
// one amplitude 0..511 per memory location, ceil(255.5 + 255.5 * sin(2 pi x / D)),
// as 1 to 3 ASCII digits and CR LF, to the file named in File_Name_Edit.

#include <cstdint>
#include <functional>
#include <memory>

#include "planning/field_access.hpp"

namespace planning {

// The amplitude of location i for divisor D:
//   x = (i * 6.283185307179586) / D; s = sin(x); y = s * 255.5 + 255.5; ceil(y)
// each operation rounded by itself. D zero or NaN raises EInvalidOp; an x
// beyond the largest double raises EOverflow.
std::int32_t Sine_Amplitude(std::uint32_t i, double D);

// The amplitudes of lines 0 .. count - 1, each as Sine_Amplitude gives it; the
// errors of the first failing line are raised before anything is computed.
// Raises std::bad_alloc when the table does not fit (2 bytes a line).
std::unique_ptr<std::uint16_t[]> Build_Table(std::uint32_t count, double D);

// The two steps of a table's work that take time on a large table.
enum class TTable_Step { Computing, Writing };

// Told now and then how many of a step's total words are done; a step ends
// with done == total. It runs inside the command and must not raise.
using TProgress = std::function<void(TTable_Step step, std::uint32_t done, std::uint32_t total)>;

// The whole command: validates Clock_Rate_Edit, reads the divisor from
// Divisor_Edit and the line count from Min_Memory_Size_Edit, checks the range
// and reserves the table's memory, then reads File_Name_Edit and creates the
// new file before it computes the table and writes it. Changes no field.
void Write_Sinewave(TField_Access& fields, const TProgress& progress = {});

}  // namespace planning
