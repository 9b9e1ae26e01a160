#pragma once
// The ROM of an NCO: one sine period in 2^P words, the table that write
// writes for the divisor 2^P on 2^P words, or the period that a reader
// rebuilds from its quarter-wave table of 2^(P-2) words.

#include <cstdint>
#include <vector>

#include "planning/table_request.hpp"

namespace nco {

// The values of the 2^rom_bits words as the output plays them (rom_bits in
// 2 .. 26); a quarter-wave ROM takes phase 0 alone (asserted).
std::vector<std::int32_t> Rom_Values(unsigned rom_bits, const planning::TWord_Shape& word, bool quarter_wave);

}  // namespace nco
