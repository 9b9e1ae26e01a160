#pragma once
// The sine table's words: one amplitude 0..511 per memory location for the
// window's shape, ceil(255.5 + 255.5 * sin(2 pi x / D)); table_formats writes
// them to files.

#include <cstdint>
#include <functional>

#include "planning/field_access.hpp"
#include "planning/sine_shape.hpp"
#include "platform/large_array.hpp"

namespace planning {

// The amplitude of location i for divisor D in the shape's word, with
// h = (2^Bits - 1) / 2 (255.5 for 9 bits), phi and g = h * A as in sine_shape.hpp:
//   x = (i * 6.283185307179586) / D + phi; s = sin(x); y = s * g + h; ceil(y)
// each operation rounded by itself, s the double nearest to the exact sine, so
// the result lies in 0 .. 2^Bits - 1. D zero or NaN raises EInvalidOp; a phi
// or an x beyond the largest double raises EOverflow.
std::int32_t Sine_Amplitude(std::uint32_t i, double D, const TSine_Shape& shape = {});

// The steps that take time: a large table's computing and writing, and a
// plan's search (its sizes) and the measuring of its listed tables (their words).
// Phasing counts the steps of the lowest-crest law's search.
enum class TTable_Step { Computing, Writing, Searching, Measuring, Phasing };

// Words computed between two reports of the computing.
inline constexpr std::uint32_t Progress_Step = 1u << 20;

// Told now and then how many of a step's total words are done; a step ends
// with done == total. It runs inside the command, on the thread that called
// it; it may raise to end the command early, which then leaves as on any
// error, its helper threads stopped and no new file left.
using TProgress = std::function<void(TTable_Step step, std::uint32_t done, std::uint32_t total)>;

// The amplitudes of lines 0 .. count - 1, each as Sine_Amplitude gives it, on
// every processor and under every sine variant; the errors of the first
// failing line are raised before anything is computed. Raises std::bad_alloc
// when the table does not fit (2 bytes a line).
platform::TLarge_Array<std::uint16_t> Build_Table(std::uint32_t count, double D, const TSine_Shape& shape = {});

// Raises the error that the first failing line of 0 .. count - 1 would raise.
void Check_Table(std::uint32_t count, double D, const TSine_Shape& shape);

// Build_Table in two halves, for a command that creates its file in between,
// before the long work. Reserve_Table raises the errors of the first failing
// line, then takes the memory (nothing for no lines); Fill_Table computes the
// amplitudes into it, reporting its progress. Fill_Table may fill one table
// again for other shapes (another phase, say) once Check_Table has passed them.
platform::TLarge_Array<std::uint16_t> Reserve_Table(std::uint32_t count, double D, const TSine_Shape& shape);
void Fill_Table(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                const TProgress& progress = {});

// Fill_Table on two threads where a second one can start, in the same steps.
void Fill_Table_On_Two_Threads(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                               const TProgress& progress = {});

}  // namespace planning
