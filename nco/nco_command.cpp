/*
 * Turns an accumulator and ROM request into tuning words, spectra, report text, a plot and field
 * values. Run_Nco reads and checks the frequency texts, then builds one TNco_Spectrum that the map
 * or all channels share, and fills the TNco_Result that the other functions read. That result
 * carries map rows or channels, not both, because a map leaves the list of wanted tones empty.
 * Plot_Nco computes the ROM again from the request, so it must get the same request that gave the
 * result.
 */
#include "nco/nco_command.hpp"

#include <cmath>

#include "nco/rom.hpp"
#include "nco/tuning.hpp"
#include "number_text/exact_rational.hpp"
#include "spectrum/plot.hpp"

namespace nco {

namespace {

using planning::TField;

constexpr double Plot_Floor_dBc = -160.0;  // the plot's own floor

// The origin comment's lines of the accumulator, a tuning word a channel.
std::vector<table_formats::TOrigin_Line> Origin_Of(const TNco_Request& request, const TNco_Result& result) {
  std::vector<table_formats::TOrigin_Line> lines{{"Accumulator_Bits", std::to_string(request.Accumulator_Bits)},
                                                 {"ROM_Address_Bits", std::to_string(request.ROM_Address_Bits)}};
  // A single channel gets the plain key Tuning_Word; three channels get Tuning_Word_1 to
  // Tuning_Word_3.
  for (std::size_t c = 0; c < result.Channels.size(); ++c)
    lines.push_back({result.Channels.size() == 1 ? "Tuning_Word" : "Tuning_Word_" + std::to_string(c + 1),
                     result.Channels[c].Tuning_Word.get_str()});
  return lines;
}

}  // namespace

TNco_Result Run_Nco(const planning::TField_Access& fields, const TNco_Request& request, const TNco_Names& names) {
  const auto clock = number_text::Read_Exact_Rate("the clock rate", fields.Read_Text(TField::Clock_Rate_Edit)).Exact;
  const unsigned bits = request.Accumulator_Bits;
  TNco_Result result;
  result.Clock = clock;
  // The shift is done in 32 bits, so ROM_Address_Bits must stay below 32; 12 bits give 4096 words.
  result.ROM_Words = std::uint32_t{1} << request.ROM_Address_Bits;
  std::optional<TMap_Band> band;
  if (request.Map_Text) {
    // Band_Fault must come first: it refuses a text that Read_Band cannot parse, so past this line
    // the band holds a value.
    if (auto fault = Band_Fault(names.Map, *request.Map_Text, clock, bits)) throw TNco_Fault{std::move(*fault)};
    band = Read_Band(*request.Map_Text);
  } else {
    result.Tone_Texts = request.Tones;
    if (result.Tone_Texts.empty()) result.Tone_Texts.emplace_back(fields.Read_Text(TField::Sine_Freq_Edit));
  }
  std::vector<mpq_class> wanted;
  for (std::size_t t = 0; t < result.Tone_Texts.size(); ++t) {
    const std::string& text = result.Tone_Texts[t];
    // Without given tones the only text came from the field, so its errors name the field instead
    // of a tone number.
    const bool one = request.Tones.empty();
    wanted.push_back(
        number_text::Read_Exact_Rate(one ? "the sine frequency" : "tone " + std::to_string(t + 1), text).Exact);
    if (auto fault = Frequency_Fault(one ? names.Sine_Freq : names.Tone, text, wanted.back(), clock, bits))
      throw TNco_Fault{std::move(*fault)};
  }
  // Built after the checks, so a bad frequency throws before any ROM value is computed.
  TNco_Spectrum spectrum(Rom_Values(request.ROM_Address_Bits, request.Word, request.Quarter_Wave));
  if (band) result.Map = Nco_Map(spectrum, clock, bits, *band);
  for (const auto& frequency : wanted)
    result.Channels.push_back(Make_Report(spectrum, clock, frequency, bits, request.Spurs));
  // Takes the tuning words from Channels, so it must follow the loop above; a map yields just the
  // two widths.
  result.Origin = Origin_Of(request, result);
  return result;
}

void Plot_Nco(const TNco_Request& request, const TNco_Result& result, std::string_view plot_file) {
  if (result.Channels.empty()) return;
  // Made before the spectrum work, so what its constructor raises comes before the ROM is computed
  // again.
  spectrum::TPlot_File file(plot_file);
  const TNco_Report& report = result.Channels.front();
  spectrum::TLine_Spectrum plot;
  plot.Title = "Output of a " + std::to_string(request.Accumulator_Bits) + "-bit accumulator on " +
               std::to_string(result.ROM_Words) + " words";
  plot.Clock_Rate = number_text::Nearest_Double(result.Clock);
  plot.Values = Rom_Values(request.ROM_Address_Bits, request.Word, request.Quarter_Wave);
  TNco_Spectrum spectrum(plot.Values);
  const unsigned bits = Reduced(report.Tuning_Word, request.Accumulator_Bits).Bits;
  const auto placed = Placed_Lines(spectrum, report.Tuning_Word, request.Accumulator_Bits, 1);
  const double carrier = placed.front().Line.Power;
  // Gives a line's frequency as a fraction of the clock and its level against the carrier: place 3
  // on 4 reduced bits is 3/16 = 0.1875, and a thousandth of the carrier's power is -30 dBc.
  const auto line_of = [&](const TLine& line, TWide place) {
    return spectrum::TPlot_Line{std::ldexp(static_cast<double>(place), -static_cast<int>(bits)),
                                10.0 * std::log10(line.Power / carrier)};
  };
  const TWide step = To_Wide(Reduced(report.Tuning_Word, request.Accumulator_Bits).Step);
  // The count limit is applied first and the floor second, so fewer than Max_Plot_Lines may be
  // drawn.
  for (const auto& line : spectrum.Lines(bits, Max_Plot_Lines).Strongest)
    if (const auto drawn = line_of(line, Place_Of(line.K, step, bits)); drawn.Level_dBc >= Plot_Floor_dBc)
      plot.Lines.push_back(drawn);
  plot.Carrier = line_of(placed.front().Line, placed.front().Place);
  // The carrier is at the front and the worst spur, if there is one, comes second.
  if (placed.size() > 1) plot.Worst_Spur = line_of(placed[1].Line, placed[1].Place);
  plot.SINAD_dB = report.SINAD_dB;
  plot.SFDR_dBc = report.SFDR_dBc;
  plot.ENOB_bits = report.ENOB_bits;
  file.Write(plot);
}

void Apply_Nco(planning::TField_Access& fields, const TNco_Result& result) {
  const std::string words = std::to_string(result.ROM_Words);
  fields.Replace_Text(TField::Divisor_Edit, words);
  fields.Replace_Text(TField::Min_Memory_Size_Edit, words);
}

std::string Nco_Text(const TNco_Result& result) {
  std::string text;
  for (const auto& row : result.Map) text.append(Map_Row_Text(row)).append("\n");
  for (std::size_t c = 0; c < result.Channels.size(); ++c) {
    if (result.Channels.size() > 1) text.append("Channel: ").append(std::to_string(c + 1)).append("\n");
    text.append(Report_Text(Report_Lines(result.Channels[c])));
  }
  return text;
}

}  // namespace nco
