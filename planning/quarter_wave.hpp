#pragma once
// The first quarter of one period, sampled half a word late, from which a
// reader rebuilds the whole period: of a period of N words (N a multiple of
// 4), word i < N / 4 is a = ceil(s * g + h) for the correctly rounded sine s
// of x = ((2i + 1) * pi) / N, each operation rounded by itself, h and g as
// sine_shape.hpp defines them. Word N/2 - 1 - i mirrors word i, and word
// N/2 + i is the negation of word i: -v in two's complement, 2^B - a in offset
// binary (both exact, since the ceiling rule makes a + a' = 2^B for sines of
// opposite sign).

#include <cstdint>
#include <string_view>
#include <vector>

#include "planning/sine.hpp"

namespace planning {

// The N / 4 amplitudes of the quarter for words = N, bits in 1..16 and
// 0 < amplitude <= 1; the variant's sine serves every word except those it
// could round to another amplitude, which take Rounded_Sine.
std::vector<std::uint16_t> Quarter_Wave_Amplitudes(const TSine_Variant& sine, std::uint32_t words, int bits,
                                                   double amplitude);

// Raises EQuarter_Wave unless D, read from divisor_text, is exactly words
// and words is a multiple of 4: a memory of one whole period.
void Check_Quarter_Wave(std::string_view divisor_text, double D, std::uint32_t words);

// The period of 4 * quarter.size() amplitudes that a reader rebuilds from
// the quarter: mirrored, then the first half negated (2^bits - a).
std::vector<std::uint16_t> Rebuilt_Period(const std::vector<std::uint16_t>& quarter, int bits);

}  // namespace planning
