#pragma once
// The periods rule: a tone of frequency f played by a memory of N words at
// the clock F makes the whole number of periods nearest to N f / F.

#include <cstdint>

#include <gmpxx.h>

namespace planning {

// The whole number nearest to value, ties to even.
mpz_class Nearest_Whole(const mpq_class& value);

// The whole number of periods nearest to N f / F (ratio = f / F), ties to even.
mpz_class Periods(std::uint32_t size, const mpq_class& ratio);

}  // namespace planning
