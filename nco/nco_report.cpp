/*
 * Turns one wanted frequency into the line spectrum of its accumulator's output and then into
 * text. Make_Report rounds the frequency to a tuning word, has Placed_Lines fetch the strongest
 * lines and put them at their output places, then takes the carrier from the front and the spurs
 * from behind it. Report_Lines formats the figures and Report_Text joins them. Frequencies stay
 * exact GMP rationals until they are printed, while powers and levels are doubles.
 */
#include "nco/nco_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "memory_plan/plan_command.hpp"
#include "nco/tuning.hpp"
#include "number_text/number_format.hpp"
#include "spectrum/analyse.hpp"

namespace nco {

mpz_class To_Mpz(TWide value) {
  const std::array<std::uint64_t, 2> parts{static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> 64)};
  mpz_class result;
  mpz_import(result.get_mpz_t(), parts.size(), -1, sizeof(std::uint64_t), 0, 0, parts.data());
  return result;
}

TWide To_Wide(const mpz_class& value) {
  // mpz_export writes no more words than the value needs, and none for 0, so the array must start
  // zeroed.
  std::array<std::uint64_t, 2> parts{};
  mpz_export(parts.data(), nullptr, -1, sizeof(std::uint64_t), 0, 0, value.get_mpz_t());
  return (TWide{parts[1]} << 64) | parts[0];
}

TWide Place_Of(TWide k, TWide step, unsigned bits) {
  const TWide period = TWide{1} << bits;
  const TWide m = (k * step) & (period - 1);
  return std::min(m, period - m);
}

mpq_class Place_Frequency(TWide place, const mpq_class& clock, unsigned bits) {
  mpz_class period;
  mpz_ui_pow_ui(period.get_mpz_t(), 2, bits);
  mpq_class frequency = To_Mpz(place) * clock / period;
  frequency.canonicalize();
  return frequency;
}

std::vector<TPlaced_Line> Placed_Lines(TNco_Spectrum& spectrum, const mpz_class& word, unsigned bits,
                                       std::size_t count) {
  const TReduced_Accumulator reduced = Reduced(word, bits);
  const TAccumulator_Lines& lines = spectrum.Lines(reduced.Bits, count + 1);
  const TWide step = To_Wide(reduced.Step);
  std::vector<TPlaced_Line> placed;
  for (const auto& line : lines.Strongest) placed.push_back({line, Place_Of(line.K, step, reduced.Bits)});
  // Lines that tie take the lower place first.
  for (auto first = placed.begin(); first != placed.end();) {
    // A line is compared with the first of its group, not with its neighbour, so small differences
    // cannot add up to one long tie.
    auto last = std::find_if(first, placed.end(),
                             [&](const TPlaced_Line& line) { return !Lines_Tie(lines, first->Line, line.Line); });
    std::sort(first, last, [](const TPlaced_Line& a, const TPlaced_Line& b) { return a.Place < b.Place; });
    first = last;
  }
  // Cutting comes after the sort: Strongest also holds lines that tie with the last one asked for,
  // and which of them stay must depend on place, not on merge order.
  if (placed.size() > count + 1) placed.resize(count + 1);
  return placed;
}

TNco_Report Make_Report(TNco_Spectrum& spectrum, const mpq_class& clock, const mpq_class& wanted, unsigned bits,
                        std::size_t spurs) {
  TNco_Report report;
  report.Tuning_Word = Tuning_Word(wanted, clock, bits);
  report.Accumulator_Bits = bits;
  report.Played_Hz = Played_Frequency(report.Tuning_Word, clock, bits);
  report.Error_Hz = report.Played_Hz - wanted;
  report.Error_PPM = report.Error_Hz * 1000000 / wanted;
  const TReduced_Accumulator reduced = Reduced(report.Tuning_Word, bits);
  mpz_ui_pow_ui(report.Period_Clocks.get_mpz_t(), 2, reduced.Bits);

  // A second line is fetched even for spurs = 0, since SFDR and the worst spur read placed[1].
  const auto placed = Placed_Lines(spectrum, report.Tuning_Word, bits, std::max<std::size_t>(spurs, 1));
  const TPlaced_Line& carrier = placed.front();
  report.Carrier_Hz = Place_Frequency(carrier.Place, clock, reduced.Bits);
  // Placed_Lines has already cached the lines of this width, so this call returns them unchanged.
  const TAccumulator_Lines& lines = spectrum.Lines(reduced.Bits, 1);
  report.SINAD_dB = 10.0 * std::log10(spectrum.Carrier_To_Rest(lines, carrier.Line));
  report.ENOB_bits = (report.SINAD_dB - 1.76) / 6.02;
  report.SFDR_dBc = placed.size() > 1 ? 10.0 * std::log10(carrier.Line.Power / placed[1].Line.Power)
                                      : std::numeric_limits<double>::infinity();
  if (placed.size() > 1) report.Worst_Spur_Hz = Place_Frequency(placed[1].Place, clock, reduced.Bits);
  // The bound s <= spurs keeps the extra line out of the list when no spurs were asked for. Levels
  // are spur over carrier, hence the opposite sign to SFDR_dBc.
  for (std::size_t s = 1; s < placed.size() && s <= spurs; ++s)
    report.Spurs.push_back({Place_Frequency(placed[s].Place, clock, reduced.Bits),
                            10.0 * std::log10(placed[s].Line.Power / carrier.Line.Power)});
  return report;
}

std::vector<TReport_Line> Report_Lines(const TNco_Report& report) {
  using number_text::TFixed_Pattern;
  const char separator = number_text::Number_Format().Decimal_Separator;
  const auto exact = [separator](const mpq_class& value) { return Exact_Decimal_Text(value, separator); };
  // The PPM error was divided by the wanted frequency and may have no finite decimal (3 Hz can
  // leave thirds), which Exact_Decimal_Text would refuse by its assert.
  std::string ppm = memory_plan::Six_Digits_Text(report.Error_PPM);
  std::replace(ppm.begin(), ppm.end(), '.', separator);
  std::vector<TReport_Line> lines{
      {"Tuning_Word", report.Tuning_Word.get_str()},
      {"Tuning_Word_Hex", Hex_Text(report.Tuning_Word, report.Accumulator_Bits)},
      {"Played_Frequency_Hz", exact(report.Played_Hz)},
      {"Frequency_Error_Hz", exact(report.Error_Hz)},
      {"Frequency_Error_PPM", ppm},
      {"Output_Period_Clocks", report.Period_Clocks.get_str()},
      {"Carrier_Frequency_Hz", exact(report.Carrier_Hz)},
      {"SINAD_dB", spectrum::Figure_Text(TFixed_Pattern::Decimals_2, report.SINAD_dB)},
      {"SFDR_dBc", spectrum::Figure_Text(TFixed_Pattern::Decimals_2, report.SFDR_dBc)},
      {"Worst_Spur_Frequency_Hz", report.Worst_Spur_Hz ? exact(*report.Worst_Spur_Hz) : "-"},
      {"ENOB_bits", spectrum::Figure_Text(TFixed_Pattern::Decimals_2, report.ENOB_bits)},
  };
  for (std::size_t s = 0; s < report.Spurs.size(); ++s)
    lines.push_back({"Spur_" + std::to_string(s + 1),
                     exact(report.Spurs[s].Frequency_Hz) + " " +
                         spectrum::Figure_Text(TFixed_Pattern::Decimals_2, report.Spurs[s].Level_dBc)});
  return lines;
}

std::string Report_Text(const std::vector<TReport_Line>& lines) {
  std::string text;
  for (const auto& line : lines) text.append(line.Name).append(": ").append(line.Value).append("\n");
  return text;
}

}  // namespace nco
