// The report of a sum of tones: small tables whose spectra are exact (the
// cosines of periods 3, 4 and 6 are integers), so every level is known, and
// larger rounded sums for the levels in dBFS and the order of the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/purity.hpp"
#include "spectrum/sum_report.hpp"

namespace {

using spectrum::Analyse_Sum_Values;
using spectrum::Sum_Report_Items;

// A tone of the table: its bin and amplitude in codes.
struct TTest_Tone {
  std::uint32_t Bin;
  double Amplitude;
};

// ceil(mid + sum of the tones' sines) over n words: the sum rounded once.
std::vector<std::int32_t> Sum_Table(std::size_t n, const std::vector<TTest_Tone>& tones, double mid) {
  std::vector<std::int32_t> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = mid;
    for (const auto& tone : tones)
      sum += tone.Amplitude *
             std::sin(2.0 * std::numbers::pi * static_cast<double>(i * tone.Bin % n) / static_cast<double>(n));
    values[i] = static_cast<std::int32_t>(std::ceil(sum));
  }
  return values;
}

// Twelve words whose spectrum is exact: a cosine of amplitude 2 a at bin 2
// (period 6: 2, 1, -1, -2, -1, 1), of b at bin 3 (period 4: 1, 0, -1, 0) and
// of 2 c at bin 4 (period 3: 2, -1, -1), around mid.
std::vector<std::int32_t> Exact_Table(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t mid) {
  constexpr std::int32_t Bin_2[6] = {2, 1, -1, -2, -1, 1};
  constexpr std::int32_t Bin_3[4] = {1, 0, -1, 0};
  constexpr std::int32_t Bin_4[3] = {2, -1, -1};
  std::vector<std::int32_t> values(12);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = mid + a * Bin_2[i % 6] + b * Bin_3[i % 4] + c * Bin_4[i % 3];
  return values;
}

std::string Report(const spectrum::TSum_Analysis& analysis) {
  return spectrum::Report_Text(Sum_Report_Items(analysis));
}

std::vector<std::string> Names(const spectrum::TSum_Analysis& analysis) {
  std::vector<std::string> names;
  for (const auto& item : Sum_Report_Items(analysis)) names.push_back(item.Name);
  return names;
}

class SumReport : public ::testing::Test {
protected:
  void SetUp() override { number_text::Set_Number_Format({}); }
};

// Two tones with nothing else (codes 30.5 .. -19.5 from h = 63.5, RMS
// sqrt(250.25); the played signal's crest lies on word 0, so its peak is the
// samples'): every other bin is empty, so the products
// read -inf, SFDR and SINAD +inf, there is no worst spur and no Spur line.
// The products fold: 2f1 - f2 = 1 and 3f1 - 2f2 = 0 (DC); f1 + f2 = 5 stays.
// The tones are listed as given (3 before 2), the products by f1 < f2. With
// a clock rate of 12 a bin's frequency is its number.
TEST_F(SumReport, TwoCleanTonesReportEmptyProductsAndNoSpur) {
  const auto analysis = Analyse_Sum_Values(Exact_Table(10, 10, 0, 64), 12.0, {3, 2}, 7, false);
  EXPECT_EQ(Report(analysis),
            "Table_Words: 12\n"
            "Tone_1: 3.000 -16.06\n"
            "Tone_2: 2.000 -10.03\n"
            "Peak_dBFS: -6.37\n"
            "Crest_Factor_dB: 5.70\n"
            "Analog_Peak_dBFS: -6.37\n"
            "Analog_Crest_Factor_dB: 5.70\n"
            "SFDR_dBc: inf\n"
            "SFDR_dBFS: inf\n"
            "Worst_Spur_Frequency_Hz: -\n"
            "SINAD_dB: inf\n"
            "IMD2_dBc: 1.000 -inf 5.000 -inf\n"
            "IMD3_dBc: 1.000 -inf 4.000 -inf\n"
            "IMD5_dBc: 0.000 dc 5.000 -inf\n");
}

// A spur on 2f2 - f1: IMD3 against the weaker tone (amplitude 10 of 20), SFDR
// against the stronger; the spur is the only Spur line.
TEST_F(SumReport, ProductLevelIsAgainstTheWeakerToneAndSfdrAgainstTheStronger) {
  const auto analysis = Analyse_Sum_Values(Exact_Table(10, 10, 1, 64), 12.0, {2, 3}, 7, false);
  const std::string report = Report(analysis);
  EXPECT_NE(report.find("SFDR_dBc: 20.00\n"), std::string::npos) << report;
  EXPECT_NE(report.find("SFDR_dBFS: 30.03\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Worst_Spur_Frequency_Hz: 4.000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("SINAD_dB: 20.97\n"), std::string::npos) << report;
  EXPECT_NE(report.find("IMD3_dBc: 1.000 -inf 4.000 -13.98\n"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("Spur_1: 4.000 -20.00\n")) << report;
}

// A tone whose bin is empty reads -inf dBFS; a product over it, +inf.
TEST_F(SumReport, AnEmptyToneCountsNoPower) {
  const std::string report = Report(Analyse_Sum_Values(Exact_Table(10, 0, 1, 64), 12.0, {2, 3}, 7, false));
  EXPECT_NE(report.find("Tone_2: 3.000 -inf\n"), std::string::npos) << report;
  EXPECT_NE(report.find("SFDR_dBc: 20.00\n"), std::string::npos) << report;
  EXPECT_NE(report.find("IMD3_dBc: 1.000 -inf 4.000 inf\n"), std::string::npos) << report;
}

// Products that land on a tone's bin say "tone", on DC "dc"; both tones'
// sums and differences fold at N/2 (N = 64: 3f2 - 2f1 = 40 reads 24).
TEST_F(SumReport, ProductsOnAToneOrDcNameIt) {
  const auto values = Sum_Table(64, {{10, 3000.0}, {20, 3000.0}}, 8192.0);
  const auto analysis = Analyse_Sum_Values(values, 64.0, {10, 20}, 14, false);
  const auto intermods = spectrum::Intermods(analysis);
  ASSERT_TRUE(intermods);
  using spectrum::TProduct_Fold;
  const std::uint32_t bins[3][2] = {{10, 30}, {0, 30}, {10, 24}};
  const TProduct_Fold folds[3][2] = {{TProduct_Fold::Tone, TProduct_Fold::Bin},
                                     {TProduct_Fold::Dc, TProduct_Fold::Bin},
                                     {TProduct_Fold::Tone, TProduct_Fold::Bin}};
  for (std::size_t order = 0; order < 3; ++order)
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(intermods->Orders[order][i].Bin, bins[order][i]) << order << " " << i;
      EXPECT_EQ(intermods->Orders[order][i].Fold, folds[order][i]) << order << " " << i;
    }
  const std::string report = Report(analysis);
  EXPECT_NE(report.find("IMD2_dBc: 10.000 tone 30.000 "), std::string::npos) << report;
  EXPECT_NE(report.find("IMD3_dBc: 0.000 dc 30.000 "), std::string::npos) << report;
  EXPECT_NE(report.find("IMD5_dBc: 10.000 tone 24.000 "), std::string::npos) << report;
}

// The lines and their order: IMD lines for exactly two tones only; Spur
// lines last, never on a tone's bin.
TEST_F(SumReport, LinesComeInTheirOrder) {
  const std::vector<std::string> head{"Table_Words",     "Tone_1",           "Peak_dBFS",
                                      "Crest_Factor_dB", "Analog_Peak_dBFS", "Analog_Crest_Factor_dB",
                                      "SFDR_dBc",        "SFDR_dBFS",        "Worst_Spur_Frequency_Hz",
                                      "SINAD_dB"};
  const std::vector<std::string> spurs{"Spur_1", "Spur_2", "Spur_3", "Spur_4", "Spur_5"};
  auto expected = [&](std::vector<std::string> tones, std::vector<std::string> imd) {
    std::vector<std::string> names{head[0]};
    names.insert(names.end(), tones.begin(), tones.end());
    names.insert(names.end(), head.begin() + 2, head.end());
    names.insert(names.end(), imd.begin(), imd.end());
    names.insert(names.end(), spurs.begin(), spurs.end());
    return names;
  };
  const auto one = Analyse_Sum_Values(Sum_Table(256, {{5, 100.0}}, 128.0), 1e6, {5}, 8, false);
  EXPECT_EQ(Names(one), expected({"Tone_1"}, {}));
  const auto two = Analyse_Sum_Values(Sum_Table(256, {{5, 60.0}, {7, 60.0}}, 128.0), 1e6, {7, 5}, 8, false);
  EXPECT_EQ(Names(two), expected({"Tone_1", "Tone_2"}, {"IMD2_dBc", "IMD3_dBc", "IMD5_dBc"}));
  const auto three =
      Analyse_Sum_Values(Sum_Table(256, {{5, 40.0}, {7, 40.0}, {9, 40.0}}, 128.0), 1e6, {5, 7, 9}, 8, false);
  EXPECT_EQ(Names(three), expected({"Tone_1", "Tone_2", "Tone_3"}, {}));
  for (const auto& item : Sum_Report_Items(three))
    if (item.Name.starts_with("Spur_")) {
      EXPECT_TRUE(*item.Value != 5e6 / 256 && *item.Value != 7e6 / 256) << item.Name;
    }
}

// Peak and crest from the offset-binary codes, signed words shifted by
// 2^(B-1): codes 7, 3, 0, 4 of 3 bits lie 3.5, -0.5, -3.5, 0.5 from h = 3.5,
// a peak at full scale and an RMS of 2.5: crest 20 log10(1.4); codes 5, 3, 2,
// 4 peak at 1.5 of 3.5.
TEST_F(SumReport, PeakAndCrestAreOfTheCodes) {
  struct TRow {
    int Bits;
    bool Signed;
    std::vector<std::int32_t> Values;
    std::string Peak, Crest;
  };
  const TRow rows[] = {
      {3, false, {7, 3, 0, 4}, "Peak_dBFS: 0.00\n", "Crest_Factor_dB: 2.92\n"},
      {3, true, {3, -1, -4, 0}, "Peak_dBFS: 0.00\n", "Crest_Factor_dB: 2.92\n"},
      {3, false, {5, 3, 2, 4}, "Peak_dBFS: -7.36\n", "Crest_Factor_dB: 2.55\n"},
      {4, true, {7, 7, -8, -8}, "Peak_dBFS: 0.00\n", "Crest_Factor_dB: 0.00\n"},
      {16, true, {32767, 32767, -32768, -32768}, "Peak_dBFS: 0.00\n", "Crest_Factor_dB: 0.00\n"},
  };
  for (const auto& row : rows) {
    const std::string report = Report(Analyse_Sum_Values(row.Values, 4.0, {1}, row.Bits, row.Signed));
    EXPECT_NE(report.find(row.Peak), std::string::npos) << report;
    EXPECT_NE(report.find(row.Crest), std::string::npos) << report;
  }
}

// Two tones at half of full scale each read -6.02 dBFS; their sum peaks at
// full scale. A full-scale tone alone reads 0.00.
TEST_F(SumReport, ToneLevelsAreAgainstAFullScaleSine) {
  const double h = 32767.5;
  const auto two = Analyse_Sum_Values(Sum_Table(4096, {{100, h / 2}, {104, h / 2}}, h), 4096.0, {100, 104}, 16, false);
  const std::string report = Report(two);
  EXPECT_NE(report.find("Tone_1: 100.000 -6.02\nTone_2: 104.000 -6.02\n"), std::string::npos) << report;
  const auto one = Analyse_Sum_Values(Sum_Table(4096, {{100, h}}, h), 4096.0, {100}, 16, false);
  EXPECT_NE(Report(one).find("Tone_1: 100.000 0.00\n"), std::string::npos) << Report(one);
}

// Thirty-two tones at bins 1 .. 32 of 4,096 words, scaled to 16 bits' full
// scale: with Newman's phases (cosines at pi (k - 1)^2 / 32) the crest factor
// is the published 1.758 (4.90 dB); all in phase as sines, 15.40 dB.
TEST_F(SumReport, CrestFactorOfAComb) {
  struct TRow {
    bool Newman;
    const char* Crest;
  };
  for (const TRow row : {TRow{true, "Crest_Factor_dB: 4.90\n"}, TRow{false, "Crest_Factor_dB: 15.40\n"}}) {
    constexpr std::size_t N = 4096;
    std::vector<double> sums(N, 0.0);
    for (std::size_t i = 0; i < N; ++i)
      for (std::uint32_t k = 1; k <= 32; ++k) {
        const double phase = row.Newman ? std::numbers::pi / 2 + std::numbers::pi * (k - 1) * (k - 1) / 32 : 0.0;
        sums[i] += std::sin(2.0 * std::numbers::pi * static_cast<double>(i * k % N) / N + phase);
      }
    double peak = 0.0;
    for (const double sum : sums) peak = std::max(peak, std::abs(sum));
    std::vector<std::int32_t> values(N);
    std::vector<std::uint64_t> bins;
    for (std::uint64_t k = 1; k <= 32; ++k) bins.push_back(k);
    for (std::size_t i = 0; i < N; ++i)
      values[i] = static_cast<std::int32_t>(std::ceil(sums[i] * (32767.5 / peak) + 32767.5));
    const std::string report = Report(Analyse_Sum_Values(values, 4.096e9, bins, 16, false));
    EXPECT_NE(report.find(row.Crest), std::string::npos) << report;
  }
}

// The plan's figures for a candidate come from a spectrum made once for its
// size: the same as the analysis's.
TEST_F(SumReport, PlanFiguresReuseASpectrumOfTheSize) {
  const auto values = Sum_Table(1000, {{31, 20000.0}, {37, 9000.0}}, 32767.5);
  const auto analysis = Analyse_Sum_Values(values, 1e9, {31, 37}, 16, false);
  spectrum::TPower_Spectrum power(1000);
  power.Transform(values);
  const std::vector<std::uint32_t> tones{31, 37};
  const auto purity = spectrum::Measure_Sum_Purity(power, tones);
  EXPECT_EQ(purity.SINAD_dB, analysis.Purity.SINAD_dB);
  EXPECT_EQ(purity.SFDR_dBc, analysis.Purity.SFDR_dBc);
  EXPECT_EQ(purity.Strongest_Tone_Bin, 31u);
}

// Each tone's phase follows its level as the shortest text that reads back to
// the double, in the settings' decimal separator: --tone-phase with it
// rebuilds the table. An analysis without phases prints none.
TEST_F(SumReport, TonesShowTheirPhases) {
  struct TRow {
    double Degrees;
    char Separator;
    const char* Line;
  };
  const TRow rows[] = {
      {90.0, '.', "Tone_1: 3.000 -16.06 90\n"},
      {0.1 + 0.2, '.', "Tone_1: 3.000 -16.06 0.30000000000000004\n"},
      {-269.99999999999994, '.', "Tone_1: 3.000 -16.06 -269.99999999999994\n"},
      {1e-7, '.', "Tone_1: 3.000 -16.06 1e-07\n"},
      {-0.0, '.', "Tone_1: 3.000 -16.06 -0\n"},
      {12.5, ',', "Tone_1: 3,000 -16,06 12,5\n"},
  };
  for (const auto& row : rows) {
    number_text::Set_Number_Format({row.Separator, row.Separator == ',' ? '.' : ','});
    auto analysis = Analyse_Sum_Values(Exact_Table(10, 10, 0, 64), 12.0, {3, 2}, 7, false);
    analysis.Phases_Degrees = {row.Degrees, 45.0};
    const std::string report = Report(analysis);
    EXPECT_NE(report.find(row.Line), std::string::npos) << report;
  }
  number_text::Set_Number_Format({});
  const std::string report = Report(Analyse_Sum_Values(Exact_Table(10, 10, 0, 64), 12.0, {3, 2}, 7, false));
  EXPECT_NE(report.find("Tone_1: 3.000 -16.06\n"), std::string::npos) << report;
}

// One tone of 8 words a period whose words stand 22.5 degrees off its crests,
// its samples at full scale: the played sine peaks at 1 / cos(22.5 degrees),
// +0.69 dBFS, and a note says the filter will clip it. Scaled to 0.9 of the
// samples' range it stays below full scale: no note.
TEST_F(SumReport, PlayedSignalAboveFullScaleIsNoted) {
  const double h = 32767.5;
  const double crest = 1.0 / std::cos(std::numbers::pi / 8);
  for (const double scale : {1.0, 0.9}) {
    std::vector<std::int32_t> values(64);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<std::int32_t>(
          std::ceil(h + scale * (h - 0.5) * crest *
                            std::sin(2.0 * std::numbers::pi * static_cast<double>(i % 8) / 8 + std::numbers::pi / 8)));
    const auto analysis = Analyse_Sum_Values(values, 64.0, {8}, 16, false);
    EXPECT_NEAR(analysis.Analog_Peak_dBFS - analysis.Peak_dBFS, 20.0 * std::log10(crest), 0.001);
    const auto notes = spectrum::Sum_Report_Notes(analysis);
    if (scale == 1.0) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0],
                "the played signal peaks at +0.69 dBFS between the words, above full scale: the reconstruction "
                "filter will clip it");
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

// Each notch's line in the order given: the tones' mean bin power (20^2 and
// 10^2) against the notch's (2^2 on bin 4): 10 log10(62.5); "-" for a notch
// without a bin.
TEST_F(SumReport, NotchesReportTheirNoisePowerRatio) {
  auto analysis = Analyse_Sum_Values(Exact_Table(10, 10, 1, 64), 12.0, {2, 3}, 7, false);
  analysis.Notch_Bins = {{4, 4}, {5, 4}, {4, 5}};
  const std::string report = Report(analysis);
  EXPECT_NE(report.find("SINAD_dB: 20.97\nNPR_dB: 17.96\nNPR_dB: -\nNPR_dB: 20.97\nIMD2_dBc"), std::string::npos)
      << report;
}

TEST_F(SumReport, ShortOrFlatTablesAreRefused) {
  EXPECT_THROW(Analyse_Sum_Values({1, 2, 3}, 1.0, {1}, 8, false), platform::EAnalyseError);
  EXPECT_THROW(Analyse_Sum_Values({5, 5, 5, 5}, 1.0, {1}, 8, false), platform::EAnalyseError);
}

}  // namespace
