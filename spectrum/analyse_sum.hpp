#pragma once
// The command behind `quarnel-cli --sum analyse`: the report of the table
// that is the sum of the tones (tone_sum/tone_sum.hpp), read from the fields
// as the sum's file is, with the lines of spectrum/sum_report.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/sum_report.hpp"
#include "tone_sum/tone_sum.hpp"

namespace spectrum {

// Reads the sum from Clock_Rate_Edit, Min_Memory_Size_Edit and the tones
// (Sine_Freq_Edit's text when sum names none), plans it and finds its peak,
// raising every error of the sum before the plot file is created; then builds
// the table in word's width and coding, reporting the computing to progress,
// analyses the values as written and draws the plot when plot_file names
// one. Fewer than 4 words raise EAnalyseError, out of memory EOutOfMemory; a
// failure leaves no plot file. Each of notches gives an NPR_dB line.
struct TSum_Report {
  std::vector<TReport_Item> Items;
  std::vector<std::string> Notes;  // Sum_Report_Notes
};
TSum_Report Analyse_Tone_Sum(const planning::TField_Access& fields, const tone_sum::TSum_Tones& sum,
                             const planning::TWord_Shape& word, std::optional<std::string_view> plot_file,
                             const planning::TProgress& progress = {},
                             const std::vector<tone_sum::TNotch>& notches = {});

// The table of a sum prepared or measured by tone_sum, as written, and its
// spectrum and figures, with each tone's phase: the one analysis of a sum,
// for analyse, the plan's measuring and the planner's chart. Raises as
// Analyse_Sum_Values does.
TSum_Analysis Analyse_Sum_Table(const tone_sum::TTone_Sum& sum, const planning::TProgress& progress = {});

}  // namespace spectrum
