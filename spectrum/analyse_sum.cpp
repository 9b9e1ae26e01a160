/*
 * Computes the report of a table that sums several tones, and its plot when one is named. The
 * command plans the sum, measures its peak and hands the result to Analyse_Sum_Table, which
 * computes the words and their spectrum. The notches' bins are then added to that analysis, which
 * feeds both the report lines and the plot.
 */
#include "spectrum/analyse_sum.hpp"

#include <cstdint>
#include <new>

#include "number_text/exact_rational.hpp"
#include "platform/errors.hpp"
#include "spectrum/plot.hpp"
#include "spectrum/sum_report.hpp"

namespace spectrum {

namespace {

constexpr std::uint32_t Min_Words = 4;  // as for one tone: two bins besides DC

}  // namespace

TSum_Analysis Analyse_Sum_Table(const tone_sum::TTone_Sum& sum, const planning::TProgress& progress) {
  const auto amplitudes = tone_sum::Tone_Sum_Table(sum, progress);
  std::vector<std::uint64_t> periods;
  // Periods here and phases below are both gathered in the order of sum.Tones, so that an index
  // names the same tone in each.
  for (const auto& tone : sum.Tones) periods.push_back(tone.Periods);
  TSum_Analysis analysis = Analyse_Sum_Values(planning::Word_Values(amplitudes.data(), amplitudes.size(), sum.Word),
                                              sum.Clock_Rate, periods, sum.Word.Bits, sum.Word.Signed);
  for (const auto& tone : sum.Tones) analysis.Phases_Degrees.push_back(tone.Phase_Degrees);
  return analysis;
}

TSum_Report Analyse_Tone_Sum(const planning::TField_Access& fields, const tone_sum::TSum_Tones& sum,
                             const planning::TWord_Shape& word, std::optional<std::string_view> plot_file,
                             const planning::TProgress& progress, const std::vector<tone_sum::TNotch>& notches) {
  const auto request = tone_sum::Read_Tone_Sum_Request(fields, sum, word);
  try {
    const tone_sum::TTone_Sum planned = tone_sum::Plan_Tone_Sum(request);
    // Before the peak's pass: a short table has no spectrum to report.
    if (planned.Words < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
    tone_sum::TTone_Sum measured = planned;
    tone_sum::Measure_Peak(measured, progress);
    std::optional<TPlot_File> plot;
    if (plot_file) plot.emplace(*plot_file);
    TSum_Analysis analysis = Analyse_Sum_Table(measured, progress);
    // The notches are placed with the exact rational rate, not a rounded double, which could shift
    // an edge across a bin.
    const mpq_class clock = number_text::Read_Exact_Rate("the clock rate", request.Clock_Rate).Exact;
    for (const auto& notch : notches) {
      const auto span = tone_sum::Notch_Bins(notch, measured.Words, clock);
      analysis.Notch_Bins.emplace_back(span.First, span.Last);
    }
    // Built once the notch bins are in, and before the plot is written: Write commits the file, so
    // a failure here still leaves none.
    TSum_Report report{Sum_Report_Items(analysis), Sum_Report_Notes(analysis)};
    if (plot) plot->Write(analysis);
    return report;
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace spectrum
