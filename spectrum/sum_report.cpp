/*
 * Measures a table of integer codes that holds a sum of tones, and turns the figures into report
 * items and notes. Analyse_Sum_Values does the heavy work once: it checks the table, builds the
 * power spectrum and stores purity and peak figures in a TSum_Analysis. Intermods,
 * Sum_Report_Items and Sum_Report_Notes then read that struct without changing it. Phases_Degrees
 * and Notch_Bins come back empty, so a caller who wants phases or notch ratios in the report fills
 * them in before calling Sum_Report_Items.
 */
#include "spectrum/sum_report.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "crest_factor/band_limited_peak.hpp"
#include "number_text/conversions.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"

namespace spectrum {

namespace {

using number_text::TFixed_Pattern;

constexpr std::size_t Min_Words = 4;
// Sizes both the request to Strongest_Spurs and the name list in Add_Spurs, so a larger count
// needs more names there.
constexpr std::size_t Spur_Count = 5;

// k / N * clock rate: the quotient first, as the single tone's report.
double Bin_Frequency(std::uint32_t k, const TSum_Analysis& analysis) {
  // For 4800 words at 12 GHz, bin 400 is 1/12 of the rate, 1 GHz.
  const double fraction = platform::Divide(static_cast<double>(k), static_cast<double>(analysis.Values.size()));
  return platform::Multiply(fraction, analysis.Clock_Rate);
}

// The power of a full-scale sine's bin: amplitude h gives |X| = N h / 2, P = 2 |X|^2.
double Full_Scale_Power(const TSum_Analysis& analysis) {
  // Half the code range: 8 bits give 255 / 2 = 127.5, and with 4800 words x below is 306000. The
  // result serves as a reference for Bin_Level_dB, so it must keep the scaling of the spectrum's
  // own powers.
  const double h = (std::ldexp(1.0, analysis.Bits) - 1.0) / 2.0;
  const double x = static_cast<double>(analysis.Values.size()) * h / 2.0;
  return 2.0 * x * x;
}

struct TPeak {
  double Peak_dBFS;
  double Crest_Factor_dB;
  double Analog_Peak_dBFS;
  double Analog_Crest_Factor_dB;
};

// The peak against h and against the RMS, from the codes' doubled offsets
// 2c - (2^B - 1), exact integers (the factor 2 cancels in each ratio); the
// squares summed in word order. Values that are not all the same have a peak
// and an RMS above zero. The played signal's RMS is the samples' (Parseval).
TPeak Peak_Of(std::span<const std::int32_t> values, int bits, bool is_signed) {
  // Moves signed words onto the offset-binary scale, so that one formula serves both kinds: at 8
  // bits, -128 becomes 0 and 127 becomes 255.
  const std::int64_t offset = is_signed ? std::int64_t{1} << (bits - 1) : 0;
  const std::int64_t span = (std::int64_t{1} << bits) - 1;
  std::vector<double> doubled(values.size());
  double peak = 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // At 8 bits the codes 0, 128 and 255 give -255, 1 and 255. The result is odd for every code,
    // because mid-scale lies between two codes.
    const auto d = static_cast<double>(2 * (values[i] + offset) - span);
    doubled[i] = d;
    peak = std::max(peak, std::abs(d));
    squares += d * d;
  }
  const double rms = std::sqrt(squares / static_cast<double>(values.size()));
  const double analog = crest_factor::Band_Limited_Peak(doubled);
  const auto full = static_cast<double>(span);
  // The span is 2h, so it is full scale for the doubled offsets. Codes within range keep the first
  // figure at or below 0 dBFS, while the interpolated peak can rise above it.
  return {20.0 * std::log10(peak / full), 20.0 * std::log10(peak / rms), 20.0 * std::log10(analog / full),
          20.0 * std::log10(analog / rms)};
}

bool Is_Tone(const TSum_Analysis& analysis, std::uint32_t k) {
  return std::find(analysis.Tone_Bins.begin(), analysis.Tone_Bins.end(), k) != analysis.Tone_Bins.end();
}

// Where a product a f1 + b f2 falls: its bin mod N, folded to N - b above N/2.
std::uint32_t Product_Bin(std::int64_t a, std::uint32_t n1, std::int64_t b, std::uint32_t n2, std::uint64_t words) {
  const auto n = static_cast<std::int64_t>(words);
  // The remainder takes the sign of the sum, hence the correction below. With 4800 words, 3 * 100
  // - 2 * 400 = -500 becomes 4300 and folds to bin 500.
  std::int64_t bin = (a * n1 + b * n2) % n;
  if (bin < 0) bin += n;
  if (bin > n / 2) bin = n - bin;
  return static_cast<std::uint32_t>(bin);
}

// A product on DC or on a tone can't be told apart from what is already there, so it gets no
// level: Level_dBc keeps its 0.0, which means nothing unless Fold is Bin.
TProduct Product_At(const TSum_Analysis& analysis, std::uint32_t bin, double weaker) {
  if (bin == 0) return {bin, TProduct_Fold::Dc};
  if (Is_Tone(analysis, bin)) return {bin, TProduct_Fold::Tone};
  return {bin, TProduct_Fold::Bin, Bin_Level_dB(analysis.Power, bin, weaker)};
}

// The frequency is that of the folded bin, whatever the fold; a word stands in for the level on a
// tone or DC.
TReport_Level Level_Of(const TProduct& product, const TSum_Analysis& analysis) {
  TReport_Level level;
  level.Value = Bin_Frequency(product.Bin, analysis);
  switch (product.Fold) {
    case TProduct_Fold::Bin:
      level.Level_dBc = product.Level_dBc;
      break;
    case TProduct_Fold::Tone:
      level.Level_Word = "tone";
      break;
    case TProduct_Fold::Dc:
      level.Level_Word = "dc";
      break;
  }
  return level;
}

void Add_Tones(std::vector<TReport_Item>& items, const TSum_Analysis& analysis) {
  const double full_scale = Full_Scale_Power(analysis);
  for (std::size_t t = 0; t < analysis.Tone_Bins.size(); ++t) {
    const std::uint32_t bin = analysis.Tone_Bins[t];
    TReport_Item item("Tone_" + number_text::Integer_To_Text(std::uint64_t{t + 1}), Bin_Frequency(bin, analysis),
                      TFixed_Pattern::Decimals_3, Bin_Level_dB(analysis.Power, bin, full_scale));
    // Marks the level as relative to full scale, the reference passed above, unlike the dBc levels
    // of products and spurs.
    item.Level_In_dBFS = true;
    // Phases are optional: without an entry for this tone the item simply has none.
    if (t < analysis.Phases_Degrees.size()) item.Phase_Degrees = analysis.Phases_Degrees[t];
    items.push_back(std::move(item));
  }
}

void Add_Intermods(std::vector<TReport_Item>& items, const TSum_Analysis& analysis) {
  // Same order as TIntermods::Orders, which the loop indexes in step.
  constexpr std::array<std::string_view, 3> Names{"IMD2_dBc", "IMD3_dBc", "IMD5_dBc"};
  const auto intermods = Intermods(analysis);
  if (!intermods) return;
  for (std::size_t order = 0; order < Names.size(); ++order) {
    const auto& pair = intermods->Orders[order];
    const TReport_Level first = Level_Of(pair[0], analysis);
    TReport_Item item(Names[order], first.Value, TFixed_Pattern::Decimals_3, first.Level_dBc, first.Level_Word);
    item.Second = Level_Of(pair[1], analysis);
    items.push_back(std::move(item));
  }
}

void Add_Spurs(std::vector<TReport_Item>& items, const TSum_Analysis& analysis) {
  constexpr std::array<std::string_view, Spur_Count> Names{"Spur_1", "Spur_2", "Spur_3", "Spur_4", "Spur_5"};
  const auto spurs =
      Strongest_Spurs(analysis.Power, analysis.Tone_Bins, analysis.Purity.Strongest_Tone_Bin, Spur_Count);
  // Fewer spurs found means fewer lines, not empty ones.
  for (std::size_t i = 0; i < spurs.size(); ++i)
    items.emplace_back(Names[i], Bin_Frequency(spurs[i].Bin, analysis), TFixed_Pattern::Decimals_3, spurs[i].Level_dBc);
}

// The mean power of bins first .. last, every bin's power counted: a notch's
// floor is the rounding noise that the empty-bin rule leaves out elsewhere.
double Mean_Power(const TPower_Spectrum& power, std::uint32_t first, std::uint32_t last) {
  // Both ends count, so bins 10 .. 14 are divided by 5. The caller must ensure first <= last: the
  // unsigned count would otherwise wrap or reach 0.
  double total = 0.0;
  for (std::uint32_t k = first; k <= last; ++k) total += power[k];
  return total / static_cast<double>(last - first + 1);
}

void Add_Notches(std::vector<TReport_Item>& items, const TSum_Analysis& analysis) {
  // The reference is the mean power of one tone's bin, to match the mean of one notch bin, so the
  // widths of notches and the number of tones cancel out.
  double tones = 0.0;
  for (const std::uint32_t bin : analysis.Tone_Bins) tones += analysis.Power[bin];
  tones /= static_cast<double>(analysis.Tone_Bins.size());
  for (const auto& [first, last] : analysis.Notch_Bins) {
    std::optional<double> ratio;
    // A notch without a bin keeps an empty ratio but still gets its line, so that lines and
    // notches stay paired by order; they all share one name.
    if (first <= last) {
      const double inside = Mean_Power(analysis.Power, first, last);
      ratio = inside == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(tones / inside);
    }
    items.emplace_back("NPR_dB", ratio, TFixed_Pattern::Decimals_2);
  }
}

// The worst spur against full scale: how far below a full-scale sine it lies.
double SFDR_dBFS(const TSum_Analysis& analysis) {
  // The sign turns a level into a distance: a spur at -70 dBFS reads 70. No spur at all reads as
  // infinity.
  const auto spur = analysis.Purity.Worst_Spur_Bin;
  if (!spur) return std::numeric_limits<double>::infinity();
  return -Bin_Level_dB(analysis.Power, *spur, Full_Scale_Power(analysis));
}

std::optional<double> Worst_Spur_Frequency(const TSum_Analysis& analysis) {
  if (!analysis.Purity.Worst_Spur_Bin) return std::nullopt;
  return Bin_Frequency(*analysis.Purity.Worst_Spur_Bin, analysis);
}

// An empty span counts as no signal, and values[0] is then not read because the predicate never
// runs.
bool Has_Signal(std::span<const std::int32_t> values) {
  return !std::all_of(values.begin(), values.end(), [&](std::int32_t v) { return v == values[0]; });
}

std::vector<std::uint32_t> Checked_Bins(const std::vector<std::uint64_t>& periods, [[maybe_unused]] std::size_t words) {
  std::vector<std::uint32_t> bins;
  for (const std::uint64_t n : periods) {
    // Keeps each tone strictly between DC and half the clock rate, where Product_Bin's folded bins
    // can be compared with it directly.
    assert(n >= 1 && 2 * n < words);
    // A repeated bin would weigh twice in the mean of Add_Notches and give Intermods two equal
    // tones.
    assert(std::find(bins.begin(), bins.end(), n) == bins.end());
    bins.push_back(static_cast<std::uint32_t>(n));
  }
  return bins;
}

}  // namespace

TSum_Analysis Analyse_Sum_Values(std::vector<std::int32_t> values, double clock_rate,
                                 const std::vector<std::uint64_t>& tone_periods, int bits, bool is_signed) {
  if (values.size() < Min_Words) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Too_Short);
  if (!Has_Signal(values)) throw platform::EAnalyseError(platform::EAnalyseError::TKind::No_Sine);
  auto bins = Checked_Bins(tone_periods, values.size());
  TPower_Spectrum power(values);
  const TSum_Purity purity = Measure_Sum_Purity(power, bins);
  const TPeak peak = Peak_Of(values, bits, is_signed);
  // The moves come last because the spectrum, purity and peak above still read values, bins and
  // power. The list is positional: it must follow the field order of TSum_Analysis, and two
  // swapped doubles would compile unnoticed. The final two empty entries are Phases_Degrees and
  // Notch_Bins.
  return {std::move(values),
          clock_rate,
          std::move(bins),
          bits,
          is_signed,
          std::move(power),
          purity,
          peak.Peak_dBFS,
          peak.Crest_Factor_dB,
          peak.Analog_Peak_dBFS,
          peak.Analog_Crest_Factor_dB,
          {},
          {}};
}

std::optional<TIntermods> Intermods(const TSum_Analysis& analysis) {
  if (analysis.Tone_Bins.size() != 2) return std::nullopt;
  // Tones may be given in either order, but the coefficients below assume f1 < f2.
  const std::uint32_t n1 = std::min(analysis.Tone_Bins[0], analysis.Tone_Bins[1]);
  const std::uint32_t n2 = std::max(analysis.Tone_Bins[0], analysis.Tone_Bins[1]);
  // An empty tone counts no power: the products over it read +inf.
  auto counted = [&](std::uint32_t n) { return Is_Empty_Bin(analysis.Power, n) ? 0.0 : analysis.Power[n]; };
  const double weaker = std::min(counted(n1), counted(n2));
  const std::uint64_t words = analysis.Values.size();
  // (a, b) of a f1 + b f2 for each product, in the report's order.
  constexpr std::array<std::array<std::pair<std::int64_t, std::int64_t>, 2>, 3> Products{
      {{{{-1, 1}, {1, 1}}}, {{{2, -1}, {-1, 2}}}, {{{3, -2}, {-2, 3}}}}};
  TIntermods intermods;
  // For tones at bins 400 and 404 of 4800 this yields 4 and 804, then 396 and 408, then 392 and
  // 412.
  for (std::size_t order = 0; order < Products.size(); ++order)
    for (std::size_t i = 0; i < 2; ++i) {
      const auto [a, b] = Products[order][i];
      intermods.Orders[order][i] = Product_At(analysis, Product_Bin(a, n1, b, n2, words), weaker);
    }
  return intermods;
}

// Items are appended in the order the report prints them. Notches, products and spurs may add
// nothing, so a later item has no fixed index.
std::vector<TReport_Item> Sum_Report_Items(const TSum_Analysis& analysis) {
  const TSum_Purity& purity = analysis.Purity;
  std::vector<TReport_Item> items;
  items.emplace_back("Table_Words", static_cast<double>(analysis.Values.size()), std::nullopt);
  Add_Tones(items, analysis);
  items.emplace_back("Peak_dBFS", analysis.Peak_dBFS, TFixed_Pattern::Decimals_2);
  items.emplace_back("Crest_Factor_dB", analysis.Crest_Factor_dB, TFixed_Pattern::Decimals_2);
  items.emplace_back("Analog_Peak_dBFS", analysis.Analog_Peak_dBFS, TFixed_Pattern::Decimals_2);
  items.emplace_back("Analog_Crest_Factor_dB", analysis.Analog_Crest_Factor_dB, TFixed_Pattern::Decimals_2);
  items.emplace_back("SFDR_dBc", purity.SFDR_dBc, TFixed_Pattern::Decimals_2);
  items.emplace_back("SFDR_dBFS", SFDR_dBFS(analysis), TFixed_Pattern::Decimals_2);
  items.emplace_back("Worst_Spur_Frequency_Hz", Worst_Spur_Frequency(analysis), TFixed_Pattern::Decimals_3);
  items.emplace_back("SINAD_dB", purity.SINAD_dB, TFixed_Pattern::Decimals_2);
  Add_Notches(items, analysis);
  Add_Intermods(items, analysis);
  Add_Spurs(items, analysis);
  return items;
}

std::vector<std::string> Sum_Report_Notes(const TSum_Analysis& analysis) {
  // A sum scaled to its peak passes full scale by a hair between its words
  // almost always: only a pass that shows in the report's 2 decimals is told.
  if (analysis.Analog_Peak_dBFS < 0.005) return {};
  // The plus sign can be literal since the figure is at least 0.005 here.
  return {"the played signal peaks at +" + Figure_Text(TFixed_Pattern::Decimals_2, analysis.Analog_Peak_dBFS) +
          " dBFS between the words, above full scale: the reconstruction filter will clip it"};
}

}  // namespace spectrum
