#pragma once
// The lowest-crest law's phases for a sum, searched once and kept, so that
// every command of one command line (a write and its analyse) uses the same.

#include <optional>
#include <vector>

#include "crest_factor/lowest_crest.hpp"
#include "planning/field_access.hpp"
#include "tone_sum/tone_sum.hpp"

namespace crest_factor {

// The phases found for one set of tones.
struct TFound_Phases {
  std::vector<std::uint32_t> Periods;
  std::vector<double> Amplitudes;
  std::vector<double> Degrees;
};

// sum with Found_Phases set where its law is lowest-crest and no phases are
// given: found's when it holds the same tones (periods and amplitudes of the
// table the fields and word make), else the search's, bounded by seconds,
// which found then keeps. Any other sum unchanged. Raises what
// Plan_Tone_Sum raises for the tones.
tone_sum::TSum_Tones With_Lowest_Crest(const planning::TField_Access& fields, const tone_sum::TSum_Tones& sum,
                                       const planning::TWord_Shape& word, double seconds,
                                       std::optional<TFound_Phases>& found, const planning::TProgress& progress = {});

}  // namespace crest_factor
