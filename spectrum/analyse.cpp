#include "spectrum/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "number_text/conversions.hpp"
#include "planning/sine_table.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"
#include "spectrum/plot.hpp"
#include "table_formats/word_texts.hpp"

namespace spectrum {

namespace {

using number_text::TFixed_Pattern;
using planning::TField;

constexpr std::uint32_t Min_Words = 4;  // two bins besides DC: a carrier and a spur

// k / N * clock rate: the quotient first.
double Bin_Frequency(std::uint32_t k, const TAnalysis& analysis) {
  const double fraction = platform::Divide(static_cast<double>(k), static_cast<double>(analysis.Values.size()));
  return platform::Multiply(fraction, analysis.Clock_Rate);
}

void Add_Line(std::string& text, std::string_view name, std::string_view value) {
  text.append(name).append(": ").append(value).append("\n");
}

// The values as the table file holds them.
std::vector<std::int32_t> Table_Values(const std::uint16_t* table, std::uint32_t count,
                                       const table_formats::TTable_Format& shape) {
  std::vector<std::int32_t> values(count);
  std::transform(table, table + count, values.begin(),
                 [&](std::uint16_t a) { return table_formats::Word_Value(a, shape.Bits, shape.Signed); });
  return values;
}

// The clock rate that scales the frequencies. A NaN is an invalid operation,
// as in every checked calculation; zero or a negative rate would give
// frequencies of zero or below. +inf stays: its frequencies read "inf".
double Clock_Rate(const std::string& text) {
  const double clock_rate = number_text::Text_To_Float(text);
  if (std::isnan(clock_rate)) throw platform::EInvalidOp();
  if (!(clock_rate > 0.0)) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Clock_Rate, text);
  return clock_rate;
}

}  // namespace

std::string Figure_Text(TFixed_Pattern pattern, double value) {
  if (std::isinf(value)) return value > 0.0 ? "inf" : "-inf";
  return number_text::Format_Fixed(pattern, value);
}

TAnalysis Analyse_Values(std::vector<std::int32_t> values, double clock_rate, double D) {
  if (values.size() < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  if (std::all_of(values.begin(), values.end(), [&](std::int32_t v) { return v == values[0]; }))
    throw platform::EAnalyseError(platform::EAnalyseError::TKind::No_Sine);
  TPower_Spectrum power(values);
  const TPurity purity = Measure_Purity(power);
  return {std::move(values), clock_rate, D, std::move(power), purity};
}

TAnalysis Analyse_Table(std::uint32_t count, double D, double clock_rate, const table_formats::TTable_Format& table) {
  if (count < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  const auto words = planning::Build_Table(count, D, table.Sine());
  return Analyse_Values(Table_Values(words.get(), count, table), clock_rate, D);
}

std::vector<TReport_Item> Report_Items(const TAnalysis& analysis) {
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
      {"Worst_Spur_Frequency_Hz", Bin_Frequency(purity.Worst_Spur_Bin, analysis), TFixed_Pattern::Decimals_3},
      {"THD_dBc", purity.THD_dBc, TFixed_Pattern::Decimals_2},
      {"ENOB_bits", purity.ENOB_bits, TFixed_Pattern::Decimals_2},
  };
}

std::string Report_Text(const std::vector<TReport_Item>& items) {
  std::string text;
  for (const auto& item : items)
    Add_Line(text, item.Name,
             item.Pattern ? Figure_Text(*item.Pattern, item.Value)
                          : number_text::Integer_To_Text(static_cast<std::uint64_t>(item.Value)));
  return text;
}

std::string Report_Text(const TAnalysis& analysis) { return Report_Text(Report_Items(analysis)); }

std::vector<TReport_Item> Analyse_Sinewave(const planning::TField_Access& fields,
                                           const table_formats::TTable_Format& table,
                                           std::optional<std::string_view> plot_file,
                                           const planning::TProgress& progress) {
  // The fields are read as the sine table command reads them; here the clock
  // rate's value is used too.
  const double clock_rate = Clock_Rate(fields.Read_Text(TField::Clock_Rate_Edit));
  const double D = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  const std::uint32_t count = N > 0 ? static_cast<std::uint32_t>(N) : 0;
  // Before the table is built: a short table would otherwise meet a divisor error first.
  if (count < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  try {
    // As the table file, the plot file is created once the inputs are known to
    // give a table that fits, but before the long work.
    auto words = planning::Reserve_Table(count, D, table.Sine());
    std::optional<TPlot_File> plot;
    if (plot_file) plot.emplace(*plot_file);
    planning::Fill_Table(words.get(), count, D, table.Sine(), progress);
    auto values = Table_Values(words.get(), count, table);
    words.reset();  // before the transform, which takes the most memory
    const TAnalysis analysis = Analyse_Values(std::move(values), clock_rate, D);
    auto report = Report_Items(analysis);
    if (plot) plot->Write(analysis);
    return report;
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

}  // namespace spectrum
