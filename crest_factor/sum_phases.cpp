/*
 * Plans the sum to get its tones, searches their phases unless found already holds them, and
 * returns a copy of the sum carrying the result.
 */
#include "crest_factor/sum_phases.hpp"

namespace crest_factor {

tone_sum::TSum_Tones With_Lowest_Crest(const planning::TField_Access& fields, const tone_sum::TSum_Tones& sum,
                                       const planning::TWord_Shape& word, double seconds,
                                       std::optional<TFound_Phases>& found, const planning::TProgress& progress) {
  if (sum.Phase_Law.Law != tone_sum::TPhase_Law::Lowest_Crest || !sum.Phases_Degrees.empty()) return sum;
  tone_sum::TSum_Tones start = sum;
  // Cleared so that the plan does not see phases from an earlier search.
  start.Found_Phases.clear();
  const tone_sum::TTone_Sum planned = tone_sum::Plan_Tone_Sum(tone_sum::Read_Tone_Sum_Request(fields, start, word));
  TCrest_Tones tones;
  for (const auto& tone : planned.Tones) {
    tones.Periods.push_back(tone.Periods);
    tones.Amplitudes.push_back(tone.Level);
    tones.Start_Degrees.push_back(tone.Phase_Degrees);
  }
  // Compared exactly and in order; seconds is not compared, so a longer limit still reuses the
  // phases kept.
  if (!found || found->Periods != tones.Periods || found->Amplitudes != tones.Amplitudes)
    found = TFound_Phases{tones.Periods, tones.Amplitudes, Lowest_Crest_Phases(tones, seconds, progress).Degrees};
  start.Found_Phases = found->Degrees;
  return start;
}

}  // namespace crest_factor
