#pragma once
// The exact memory plan: for a clock rate F and tones f1 .. fk, all exact
// rationals, the memory sizes N = S, 2S, 3S, ... with M <= N <= X ranked by
// how closely each tone fits a whole number of periods:
//
//   n = N f / F rounded to the nearest integer, ties to even (n >= 1 for every
//       tone, or the size is not considered)
//   error = |n F / N - f| / f = |n - N f / F| / (N f / F)
//
// The candidates are the considered sizes whose worst error over the tones is
// strictly below that of every smaller considered size; the list ends at the
// first size where every tone is exact, at the first whose worst error is
// within the tolerance, or at the largest considered size. For a sum of the
// tones a size is considered only where every tone plays fewer than N/2
// periods and no two tones play the same number. Every comparison is
// exact: with f / F = p / q in lowest terms, the error of a size is
// min(r, q - r) / (N p), r = N p mod q, kept as integers from size to size.
// The sizes that cannot beat the best so far are jumped over
// (fraction_window.hpp), and a run of candidates that step evenly towards a
// lone tone is passed at once. Only the last few candidates are kept: the
// list can run to millions.

#include <cstdint>
#include <optional>
#include <vector>

#include <gmpxx.h>

#include "number_text/exact_rational.hpp"
#include "planning/sine_table.hpp"
#include "planning/whole_periods.hpp"

namespace memory_plan {

struct TPlan_Request {
  mpq_class Clock_Rate;          // F > 0
  std::vector<mpq_class> Tones;  // at least one, each > 0
  std::uint32_t Step = 128;      // S >= 1
  std::uint32_t Min_Size = 128;  // M
  std::uint32_t Max_Size = 8'323'072;
  std::optional<mpq_class> Tolerance_PPM;  // >= 0
  std::uint32_t Listed = 12;               // K >= 1: the candidates kept
  bool Sum = false;                        // the sizes a sum of the tones can take
};

enum class TPlan_End {
  Exact,             // the last candidate holds every tone exactly
  Within_Tolerance,  // its worst error is within the tolerance
  Largest_Size,      // the sizes ran out first
};

struct TPlan_Search {
  std::vector<std::uint32_t> Candidates;  // the last K, ascending; empty when no size is considered
  TPlan_End End = TPlan_End::Largest_Size;
  mpz_class Exact_Size;  // the smallest multiple of S, at least M, that holds every tone exactly
};

// The sizes passed between two reports of the search.
inline constexpr std::uint32_t Search_Progress_Step = 1u << 20;

// The search. Requires valid inputs (positive rates, 1 <= S, M <= X, 1 <= K).
// Tells progress (Searching) the sizes passed, tried or jumped over, each
// time they pass a multiple of Search_Progress_Step; it may raise to end the
// search.
TPlan_Search Search_Plan(const TPlan_Request& request, const planning::TProgress& progress = {});

// The smallest size a tone needs for n >= 1: N p / q > 1/2.
mpz_class Least_Size_For(const mpq_class& ratio);

// The nearest whole number of periods to N f / F, ties to even.
using planning::Periods;

}  // namespace memory_plan
