#include "tone_sum/sum_file.hpp"

#include <new>
#include <string>
#include <vector>

#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace tone_sum {

namespace {

using table_formats::Shortest_Text;
using table_formats::TOrigin_Line;

// The origin comment of a sum: the clock rate, each tone and its divisor,
// the size and word, each tone's phase, then the amplitude of a sum scaled to
// its peak or each tone's level, and the phase law where it gave the phases.
std::vector<TOrigin_Line> Sum_Origin_Lines(const planning::TField_Access& fields, const TSum_Tones& sum,
                                           const TTone_Sum& planned, const table_formats::TTable_Format& format) {
  std::vector<TOrigin_Line> lines{{"Clock_Rate", fields.Read_Text(planning::TField::Clock_Rate_Edit)}};
  const auto each = [&](std::string_view name, std::string_view unit, auto value_of) {
    for (std::size_t k = 0; k < planned.Tones.size(); ++k)
      lines.push_back({platform::Concat({name, "_", std::to_string(k + 1), unit}), value_of(k)});
  };
  each("Tone", "", [&](std::size_t k) { return planned.Tones[k].Text; });
  each("Divisor", "", [&](std::size_t k) { return Shortest_Text(planned.Tones[k].Divisor); });
  lines.push_back({"Words", std::to_string(planned.Words)});
  lines.push_back({"Bits", std::to_string(format.Bits)});
  lines.push_back({"Signed", format.Signed ? "yes" : "no"});
  lines.push_back({"Align", format.Align == table_formats::TAlign::Msb ? "msb" : "lsb"});
  each("Phase", "_Degrees", [&](std::size_t k) { return Shortest_Text(planned.Tones[k].Phase_Degrees); });
  if (sum.Levels_dBFS.empty())
    lines.push_back({"Amplitude", Shortest_Text(format.Amplitude)});
  else
    each("Level", "_dBFS", [&](std::size_t k) { return Shortest_Text(sum.Levels_dBFS[k]); });
  if (sum.Phases_Degrees.empty()) lines.push_back({"Phase_Law", Phase_Law_Text(sum.Phase_Law)});
  return lines;
}

// The first pass over the words finds the peak, and with it any error,
// before the file is created.
void Write_Sum_Command(planning::TField_Access& fields, const TSum_Tones& sum,
                       const table_formats::TTable_Format& format, const planning::TProgress& progress) {
  const auto request = Read_Tone_Sum_Request(fields, sum, format.Word());
  const std::uint32_t count = request.Words;
  if (const auto limit = table_formats::Word_Limit(format.Format); limit && count > *limit)
    throw platform::ETable_Too_Long("a Lattice memory file", *limit);
  // The first pass keeps no sums: 8 bytes a word of fresh memory, whose pages
  // the system zeroes first, cost more than computing the sums again while
  // the file is written.
  TTone_Sum planned = Plan_Tone_Sum(request);
  Measure_Peak(planned, planning::Table_Sine(), false, progress);
  const auto words = [&planned](std::uint32_t first, std::uint32_t step, std::uint16_t* amplitudes) {
    static_cast<void>(Fill_Sum_Amplitudes(planning::Table_Sine(), planned, first, step, amplitudes));
  };
  table_formats::Write_Words(fields.Read_Text(planning::TField::File_Name_Edit), format, count, words,
                             Sum_Origin_Lines(fields, sum, planned, format), progress);
}

}  // namespace

void Write_Tone_Sum_As(planning::TField_Access& fields, const TSum_Tones& sum,
                       const table_formats::TTable_Format& format, const planning::TProgress& progress) {
  try {
    Write_Sum_Command(fields, sum, format, progress);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace tone_sum
