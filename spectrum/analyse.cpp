#include "spectrum/analyse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "number_text/conversions.hpp"
#include "number_text/number_format.hpp"
#include "planning/quarter_wave.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"
#include "spectrum/plot.hpp"

namespace spectrum {

namespace {

using number_text::TFixed_Pattern;

constexpr std::uint32_t Min_Words = 4;  // two bins besides DC: a carrier and a spur

// k / N * clock rate: the quotient first.
double Bin_Frequency(std::uint32_t k, const TAnalysis& analysis) {
  const double fraction = platform::Divide(static_cast<double>(k), static_cast<double>(analysis.Values.size()));
  return platform::Multiply(fraction, analysis.Clock_Rate);
}

std::optional<double> Spur_Frequency(std::optional<std::uint32_t> bin, const TAnalysis& analysis) {
  if (!bin) return std::nullopt;
  return Bin_Frequency(*bin, analysis);
}

void Add_Line(std::string& text, std::string_view name, std::string_view value) {
  text.append(name).append(": ").append(value).append("\n");
}

// " LEVEL" or " WORD" after a frequency; nothing for a line without either.
void Append_Level(std::string& value, std::optional<double> level, std::string_view word) {
  if (level)
    value.append(" ").append(Figure_Text(TFixed_Pattern::Decimals_2, *level));
  else if (!word.empty())
    value.append(" ").append(word);
}

// A phase as the shortest text that reads back to its double, with the
// settings' decimal separator, so that --tone-phase rebuilds the same table.
std::string Phase_Text(double degrees) {
  std::array<char, 32> text{};
  char* end = std::to_chars(text.data(), text.data() + text.size(), degrees).ptr;
  std::string phase(text.data(), end);
  std::replace(phase.begin(), phase.end(), '.', number_text::Number_Format().Decimal_Separator);
  return phase;
}

constexpr std::array<std::string_view, Last_Harmonic - 1> Harmonic_Names{"Harmonic_2", "Harmonic_3", "Harmonic_4",
                                                                         "Harmonic_5", "Harmonic_6", "Harmonic_7",
                                                                         "Harmonic_8", "Harmonic_9", "Harmonic_10"};
constexpr std::array<std::string_view, 5> Spur_Names{"Spur_1", "Spur_2", "Spur_3", "Spur_4", "Spur_5"};

// The degrees of the best phase search: 0.00 .. 359.99 in steps of 0.01.
constexpr std::uint32_t Phase_Steps = 36000;
constexpr double Phase_Steps_A_Degree = 100.0;
platform::EAnalyseError Best_Phase_Too_Long() {
  return platform::EAnalyseError(platform::EAnalyseError::TKind::Best_Phase_Too_Long,
                                 std::to_string(Best_Phase_Max_Words));
}

// The SFDR of a table without a sine: never the best.
constexpr double No_Sine = -std::numeric_limits<double>::infinity();

// sin(pi x) / (pi x) for x > 0.
double Sinc(double x) {
  const double angle = planning::Pi * x;
  return std::sin(angle) / angle;
}

// The zero-order hold's droop at the carrier and the first image's level over
// it, both in dB, for the carrier's fraction x = f / F = k0 / N of the clock rate.
double Droop_dB(double x) { return 20.0 * std::log10(std::abs(Sinc(x))); }
double Image_dBc(double x) { return 20.0 * std::log10(std::abs(Sinc(1.0 - x)) / std::abs(Sinc(x))); }

// The clock rate less the carrier: F - f, an infinite clock rate's image infinite.
double Image_Frequency(double carrier, const TAnalysis& analysis) {
  return std::isinf(analysis.Clock_Rate) ? analysis.Clock_Rate : platform::Subtract(analysis.Clock_Rate, carrier);
}

void Add_Harmonics(std::vector<TReport_Item>& items, const TAnalysis& analysis) {
  const auto harmonics = Harmonics(analysis.Power, analysis.Purity.Carrier_Bin);
  for (std::size_t i = 0; i < harmonics.size(); ++i) {
    const THarmonic& harmonic = harmonics[i];
    TReport_Item item{Harmonic_Names[i], Bin_Frequency(harmonic.Bin, analysis), TFixed_Pattern::Decimals_3};
    switch (harmonic.Fold) {
      case TFold::Bin:
        item.Level_dBc = harmonic.Level_dBc;
        break;
      case TFold::Carrier:
        item.Level_Word = "carrier";
        break;
      case TFold::Dc:
        item.Level_Word = "dc";
        break;
    }
    items.push_back(item);
  }
}

void Add_Spurs(std::vector<TReport_Item>& items, const TAnalysis& analysis) {
  const auto spurs = Strongest_Spurs(analysis.Power, analysis.Purity.Carrier_Bin, Spur_Names.size());
  for (std::size_t i = 0; i < spurs.size(); ++i)
    items.emplace_back(Spur_Names[i], Bin_Frequency(spurs[i].Bin, analysis), TFixed_Pattern::Decimals_3,
                       spurs[i].Level_dBc);
}

// The words after which a table for D of count words repeats, if it holds
// whole periods (planning::Pattern_Words); else count.
std::uint32_t Whole_Period_Pattern(std::uint32_t count, double D) {
  const double periods = std::abs(static_cast<double>(count) / D);
  if (!(periods >= 1.0 && periods < 4294967296.0) || periods != std::nearbyint(periods)) return count;
  return planning::Pattern_Words(count, static_cast<std::uint64_t>(periods));
}

// The fewest words, a whole number of patterns and at least 4, whose
// spectrum is that of the table when it repeats every pattern words: count
// when none is shorter.
std::uint32_t Transform_Words(std::uint32_t count, std::uint32_t pattern) {
  std::uint32_t words = pattern;
  while (words < Min_Words) words += pattern;
  return words < count && count % words == 0 ? words : count;
}

bool Repeats_Every(std::span<const std::int32_t> values, std::size_t pattern) {
  for (std::size_t i = pattern; i < values.size(); ++i)
    if (values[i] != values[i - pattern]) return false;
  return true;
}

// The phase whose SFDR is highest and, of those whose SFDRs it may equal but
// for the transform's rounding, the lowest.
TBest_Phase Best_Of(const std::vector<TSFDR_Range>& ranges) {
  std::size_t best = 0;
  for (std::size_t p = 1; p < ranges.size(); ++p)
    if (ranges[p].SFDR_dBc > ranges[best].SFDR_dBc) best = p;
  // A table without a sine (-inf) never ties, even with a best whose range is unbounded.
  std::size_t lowest = 0;
  while (lowest < best && (ranges[lowest].SFDR_dBc == No_Sine || ranges[lowest].Most_dBc < ranges[best].Least_dBc))
    ++lowest;
  return {static_cast<double>(lowest) / Phase_Steps_A_Degree, ranges[lowest].SFDR_dBc};
}

// The values as the table file holds them, into values (as many as words).
void Put_Values(const std::uint16_t* words, const planning::TWord_Shape& word, std::span<std::int32_t> values) {
  std::transform(words, words + values.size(), values.begin(),
                 [&](std::uint16_t a) { return planning::Word_Value(a, word.Bits, word.Signed); });
}

// A table whose values are all the same holds no sine.
bool Has_Sine(std::span<const std::int32_t> values) {
  return !std::all_of(values.begin(), values.end(), [&](std::int32_t v) { return v == values[0]; });
}

}  // namespace

std::string Figure_Text(TFixed_Pattern pattern, double value) {
  if (std::isinf(value)) return value > 0.0 ? "inf" : "-inf";
  return number_text::Format_Fixed(pattern, value);
}

TAnalysis Analyse_Values(std::vector<std::int32_t> values, double clock_rate, double D) {
  if (values.size() < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  if (!Has_Sine(values)) throw platform::EAnalyseError(platform::EAnalyseError::TKind::No_Sine);
  TPower_Spectrum power(values);
  const TPurity purity = Measure_Purity(power);
  return {std::move(values), clock_rate, D, std::move(power), purity};
}

TAnalysis Analyse_Table(const planning::TTable_Request& request) {
  if (request.Words < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  const auto words = planning::Build_Table(request.Words, request.Divisor, request.Word.Sine());
  return Analyse_Values(planning::Word_Values(words.get(), request.Words, request.Word), request.Clock_Rate,
                        request.Divisor);
}

TAnalysis Analyse_Rebuilt_Period(const planning::TTable_Request& request, std::string_view divisor_text) {
  if (request.Words < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  planning::Check_Quarter_Wave(divisor_text, request.Divisor, request.Words);
  const planning::TWord_Shape& word = request.Word;
  const auto quarter =
      planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), request.Words, word.Bits, word.Amplitude);
  const auto period = planning::Rebuilt_Period(quarter, word.Bits);
  return Analyse_Values(planning::Word_Values(period.data(), request.Words, word), request.Clock_Rate, request.Divisor);
}

namespace {

std::vector<TReport_Item> Plain_Items(const TAnalysis& analysis) {
  const TPurity& purity = analysis.Purity;
  const auto words = static_cast<double>(analysis.Values.size());
  const double periods = platform::Divide(words, analysis.Divisor);
  const double wrap = platform::Multiply(360.0, platform::Subtract(periods, std::nearbyint(periods)));
  return {
      {"Table_Words", words, std::nullopt},
      {"Periods", periods, TFixed_Pattern::Decimals_6},
      {"Wrap_Phase_Degrees", wrap, TFixed_Pattern::Decimals_6},
      {"Carrier_Frequency_Hz", Bin_Frequency(purity.Carrier_Bin, analysis), TFixed_Pattern::Decimals_3},
      {"SINAD_dB", purity.SINAD_dB, TFixed_Pattern::Decimals_2},
      {"SFDR_dBc", purity.SFDR_dBc, TFixed_Pattern::Decimals_2},
      {"Worst_Spur_Frequency_Hz", Spur_Frequency(purity.Worst_Spur_Bin, analysis), TFixed_Pattern::Decimals_3},
      {"THD_dBc", purity.THD_dBc, TFixed_Pattern::Decimals_2},
      {"ENOB_bits", purity.ENOB_bits, TFixed_Pattern::Decimals_2},
  };
}

// The fuller report's lines, after ENOB_bits.
void Add_Fuller_Items(std::vector<TReport_Item>& items, const TAnalysis& analysis) {
  const TPurity& purity = analysis.Purity;
  items.emplace_back("SNR_dB", SNR_dB(analysis.Power, purity.Carrier_Bin), TFixed_Pattern::Decimals_2);
  Add_Harmonics(items, analysis);
  Add_Spurs(items, analysis);
  const double carrier = Bin_Frequency(purity.Carrier_Bin, analysis);
  const double x = static_cast<double>(purity.Carrier_Bin) / static_cast<double>(analysis.Values.size());
  items.emplace_back("Droop_dB", Droop_dB(x), TFixed_Pattern::Decimals_3);
  items.emplace_back("Image_Frequency_Hz", Image_Frequency(carrier, analysis), TFixed_Pattern::Decimals_3);
  items.emplace_back("Image_dBc", Image_dBc(x), TFixed_Pattern::Decimals_2);
}

}  // namespace

std::vector<TReport_Item> Report_Items(const TAnalysis& analysis) {
  auto items = Plain_Items(analysis);
  Add_Fuller_Items(items, analysis);
  return items;
}

std::string Report_Text(const std::vector<TReport_Item>& items) {
  std::string text;
  for (const auto& item : items) {
    std::string value = !item.Value    ? std::string("-")
                        : item.Pattern ? Figure_Text(*item.Pattern, *item.Value)
                                       : number_text::Integer_To_Text(static_cast<std::uint64_t>(*item.Value));
    Append_Level(value, item.Level_dBc, item.Level_Word);
    if (item.Phase_Degrees) value.append(" ").append(Phase_Text(*item.Phase_Degrees));
    if (item.Second) {
      value.append(" ").append(Figure_Text(TFixed_Pattern::Decimals_3, item.Second->Value));
      Append_Level(value, item.Second->Level_dBc, item.Second->Level_Word);
    }
    Add_Line(text, item.Name, value);
  }
  return text;
}

TBest_Phase Find_Best_Phase(std::uint32_t count, double D, const planning::TWord_Shape& word,
                            const planning::TProgress& progress) {
  if (count > Best_Phase_Max_Words) throw Best_Phase_Too_Long();
  if (count < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  planning::TSine_Shape shape = word.Sine();
  const auto words = std::make_unique_for_overwrite<std::uint16_t[]>(count);
  std::vector<std::int32_t> values(count);
  const std::uint32_t pattern = Whole_Period_Pattern(count, D);
  const std::uint32_t short_words = Transform_Words(count, pattern);
  // One plan each for the repeating tables and the others, made when first needed.
  std::optional<TPower_Spectrum> short_spectrum;
  std::optional<TPower_Spectrum> whole_spectrum;
  std::vector<TSFDR_Range> ranges(Phase_Steps);
  for (std::uint32_t step = 0; step < Phase_Steps; ++step) {
    if (progress) progress(planning::TTable_Step::Computing, step * count, Phase_Steps * count);
    shape.Phase_Degrees = static_cast<double>(step) / Phase_Steps_A_Degree;
    planning::Check_Table(count, D, shape);
    planning::Fill_Table(words.get(), count, D, shape);
    Put_Values(words.get(), word, values);
    // A table without a sine has no SFDR: it is never the best.
    if (!Has_Sine(values)) {
      ranges[step] = {No_Sine, No_Sine, No_Sine};
      continue;
    }
    // Each word's x is rounded by itself, so a table of whole periods may
    // still not repeat exactly: only one that does takes the short transform.
    const bool repeats = short_words < count && Repeats_Every(values, pattern);
    auto& spectrum = repeats ? short_spectrum : whole_spectrum;
    if (!spectrum) spectrum.emplace(repeats ? short_words : count);
    spectrum->Transform(std::span<const std::int32_t>(values).first(spectrum->Words()));
    ranges[step] = SFDR_Range(*spectrum);
  }
  if (progress) progress(planning::TTable_Step::Computing, Phase_Steps * count, Phase_Steps * count);
  return Best_Of(ranges);
}

std::string Report_Text(const TAnalysis& analysis) { return Report_Text(Report_Items(analysis)); }

std::vector<TReport_Item> Analyse_Sinewave(const planning::TField_Access& fields, const planning::TWord_Shape& word,
                                           std::optional<std::string_view> plot_file,
                                           const planning::TProgress& progress, bool best_phase) {
  const auto request = planning::Read_Table_Request(fields, word, planning::TClock_Use::Scaled);
  const double clock_rate = request.Clock_Rate;
  const double D = request.Divisor;
  const std::uint32_t count = request.Words;
  // Before the table is built: a short table would otherwise meet a divisor error first.
  if (count < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  if (best_phase && count > Best_Phase_Max_Words) throw Best_Phase_Too_Long();
  try {
    // As the table file, the plot file is created once the inputs are known to
    // give a table that fits, but before the long work.
    auto words = planning::Reserve_Table(count, D, word.Sine());
    std::optional<TPlot_File> plot;
    if (plot_file) plot.emplace(*plot_file);
    planning::Fill_Table(words.get(), count, D, word.Sine(), progress);
    auto values = planning::Word_Values(words.get(), count, word);
    words.reset();  // before the transform, which takes the most memory
    const TAnalysis analysis = Analyse_Values(std::move(values), clock_rate, D);
    auto report = Report_Items(analysis);
    if (plot) plot->Write(analysis);
    if (best_phase) {
      const TBest_Phase best = Find_Best_Phase(count, D, word, progress);
      report.emplace_back("Best_Phase_Degrees", best.Degrees, TFixed_Pattern::Decimals_2);
      report.emplace_back("Best_Phase_SFDR_dBc", best.SFDR_dBc, TFixed_Pattern::Decimals_2);
    }
    return report;
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

std::vector<TReport_Item> Analyse_Quarter_Wave(const planning::TField_Access& fields, const planning::TWord_Shape& word,
                                               std::optional<std::string_view> plot_file) {
  const auto request = planning::Read_Table_Request(fields, word, planning::TClock_Use::Scaled);
  const std::uint32_t count = request.Words;
  if (count < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  planning::Check_Quarter_Wave(fields.Read_Text(planning::TField::Divisor_Edit), request.Divisor, count);
  try {
    std::optional<TPlot_File> plot;
    if (plot_file) plot.emplace(*plot_file);
    const TAnalysis analysis = Analyse_Rebuilt_Period(request, fields.Read_Text(planning::TField::Divisor_Edit));
    auto report = Report_Items(analysis);
    if (plot) plot->Write(analysis);
    report.emplace_back("Quarter_Wave_Words", count / 4, std::nullopt);
    return report;
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace spectrum
