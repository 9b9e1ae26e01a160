// The spectral purity report: the two reference tables, further tables
// against a direct O(N^2) DFT in long double, and the command's errors.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/purity.hpp"
#include "tests/child_process.hpp"
#include "tests/default_reports.hpp"
#include "tests/sanitizer.hpp"
#include "tests/temp_folder.hpp"

namespace {

using planning::TField;

// The report's definitions evaluated directly: every X[k] as a sum of N terms.
struct TOracle {
  std::vector<long double> Power;  // P[0 .. N/2], P[0] = 0
  std::uint32_t Carrier = 0;
  std::uint32_t Spur = 0;
  long double SINAD = 0, SFDR = 0, THD = 0;
};

long double Oracle_Decibels(long double numerator, long double denominator) {
  if (denominator == 0) return std::numeric_limits<long double>::infinity();
  return 10 * std::log10(numerator / denominator);
}

TOracle Slow_Dft(const std::vector<std::int32_t>& v) {
  const std::size_t n = v.size();
  TOracle oracle;
  oracle.Power.assign(n / 2 + 1, 0);
  for (std::size_t k = 1; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // i k mod N keeps the angle small and exact.
      const long double angle = -2 * std::numbers::pi_v<long double> * static_cast<long double>(i * k % n) / n;
      re += v[i] * std::cos(angle);
      im += v[i] * std::sin(angle);
    }
    oracle.Power[k] = (2 * k == n ? 1 : 2) * (re * re + im * im);
  }
  for (std::uint32_t k = 1; k <= n / 2; ++k)
    if (oracle.Carrier == 0 || oracle.Power[k] > oracle.Power[oracle.Carrier]) oracle.Carrier = k;
  long double others = 0;
  for (std::uint32_t k = 1; k <= n / 2; ++k) {
    if (k == oracle.Carrier) continue;
    others += oracle.Power[k];
    if (oracle.Spur == 0 || oracle.Power[k] > oracle.Power[oracle.Spur]) oracle.Spur = k;
  }
  std::set<std::size_t> harmonics;
  for (std::size_t h = 2; h <= 10; ++h) {
    const std::size_t b = h * oracle.Carrier % n;
    harmonics.insert(b > n / 2 ? n - b : b);
  }
  harmonics.erase(0);
  harmonics.erase(oracle.Carrier);
  long double harmonic_power = 0;
  for (const std::size_t b : harmonics) harmonic_power += oracle.Power[b];
  const long double carrier = oracle.Power[oracle.Carrier];
  oracle.SINAD = Oracle_Decibels(carrier, others);
  oracle.SFDR = Oracle_Decibels(carrier, oracle.Power[oracle.Spur]);
  oracle.THD = Oracle_Decibels(harmonic_power, carrier);
  return oracle;
}

std::vector<std::int32_t> Sine_Table(std::uint32_t count, double D) {
  const auto table = planning::Build_Table(count, D);
  return {table.get(), table.get() + count};
}

// Values over the whole signed range from a fixed linear congruential sequence.
std::vector<std::int32_t> Noise(std::size_t count, std::uint64_t seed) {
  std::vector<std::int32_t> values(count);
  for (auto& v : values) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed >> 32));
  }
  return values;
}

struct TDft_Row {
  const char* Name;
  std::vector<std::int32_t> Values;
};

const std::vector<TDft_Row> Dft_Rows = {
    {"FourWords", Sine_Table(4, 3.3)},
    {"FiveWordsOdd", Sine_Table(5, 2.2)},
    {"EvenNyquistBin", Sine_Table(8, 4.0)},
    {"NegativeDivisor", Sine_Table(12, -4.0)},
    {"NotWholePeriods", Sine_Table(128, 7.3)},
    {"OddSize", Sine_Table(131, 7.3)},
    {"CarrierAboveQuarterFoldsHarmonics", Sine_Table(257, 2.3)},
    {"FullScaleNoiseOdd", Noise(101, 1)},
    {"FullScaleNoiseEven", Noise(256, 2)},
    // Carrier 5 of 12: the harmonics fold onto 2, 3, 4, 6 and 1, several twice.
    {"HarmonicsFoldAndRepeat", {1000, -866, 500, 0, -500, 866, -1000, 866, -500, 0, 500, -866}},
};

class SlowDft : public testing::TestWithParam<TDft_Row> {};

TEST_P(SlowDft, AgreesWithTheDirectSum) {
  const auto& values = GetParam().Values;
  const TOracle oracle = Slow_Dft(values);
  const spectrum::TPower_Spectrum power(values);
  long double total = 0;
  for (const long double p : oracle.Power) total += p;
  for (std::uint32_t k = 0; k < oracle.Power.size(); ++k)
    EXPECT_LE(std::fabs(static_cast<long double>(power[k]) - oracle.Power[k]), total * 1e-13L) << "bin " << k;
  const spectrum::TPurity purity = spectrum::Measure_Purity(power);
  EXPECT_EQ(purity.Carrier_Bin, oracle.Carrier);
  EXPECT_EQ(purity.Worst_Spur_Bin, oracle.Spur);
  EXPECT_NEAR(purity.SINAD_dB, static_cast<double>(oracle.SINAD), 1e-6);
  EXPECT_NEAR(purity.SFDR_dBc, static_cast<double>(oracle.SFDR), 1e-6);
  EXPECT_NEAR(purity.THD_dBc, static_cast<double>(oracle.THD), 1e-6);
  EXPECT_NEAR(purity.ENOB_bits, static_cast<double>((oracle.SINAD - 1.76L) / 6.02L), 1e-6);
}

// The fuller report's lines from the direct sums: a bin is empty when its
// magnitude is below 1e-12 of the whole signal's, and bins tie when their
// magnitudes differ by less than 1e-9 of the larger.
std::string Oracle_Fuller_Lines(const TOracle& oracle, std::size_t n, double clock_rate) {
  using number_text::TFixed_Pattern;
  const auto& power = oracle.Power;
  long double total = 0;
  for (const long double p : power) total += p;
  const auto empty = [&](std::size_t k) { return power[k] <= total * 1e-24L; };
  const long double carrier = power[oracle.Carrier];
  const auto frequency = [&](std::size_t k) {
    return spectrum::Figure_Text(TFixed_Pattern::Decimals_3,
                                 static_cast<double>(k) / static_cast<double>(n) * clock_rate);
  };
  const auto level = [&](std::size_t k) {
    return spectrum::Figure_Text(
        TFixed_Pattern::Decimals_2,
        empty(k) ? -std::numeric_limits<double>::infinity() : static_cast<double>(Oracle_Decibels(power[k], carrier)));
  };
  std::set<std::size_t> harmonics;
  std::string lines;
  for (std::size_t h = 2; h <= 10; ++h) {
    std::size_t b = h * oracle.Carrier % n;
    if (b > n / 2) b = n - b;
    if (b != 0 && b != oracle.Carrier) harmonics.insert(b);
    const std::string word = b == 0 ? "dc" : b == oracle.Carrier ? "carrier" : level(b);
    lines += "Harmonic_" + std::to_string(h) + ": " + frequency(b) + " " + word + "\n";
  }
  long double noise = 0;
  std::vector<std::size_t> spurs;
  for (std::size_t k = 1; k < power.size(); ++k) {
    if (k == oracle.Carrier || empty(k)) continue;
    spurs.push_back(k);
    if (!harmonics.contains(k)) noise += power[k];
  }
  std::string text =
      "SNR_dB: " +
      spectrum::Figure_Text(TFixed_Pattern::Decimals_2, static_cast<double>(Oracle_Decibels(carrier, noise))) + "\n" +
      lines;
  for (std::size_t i = 0; i < 5 && !spurs.empty(); ++i) {
    long double strongest = 0;
    for (const std::size_t k : spurs) strongest = std::max(strongest, std::sqrt(power[k]));
    const auto chosen = std::find_if(spurs.begin(), spurs.end(),
                                     [&](std::size_t k) { return std::sqrt(power[k]) >= strongest * (1 - 1e-9L); });
    text += "Spur_" + std::to_string(i + 1) + ": " + frequency(*chosen) + " " + level(*chosen) + "\n";
    spurs.erase(chosen);
  }
  return text;
}

// The lines between ENOB_bits and Droop_dB.
std::string Fuller_Lines(const std::string& report) {
  const auto first = report.find("SNR_dB:");
  return report.substr(first, report.find("Droop_dB:") - first);
}

TEST_P(SlowDft, AgreesOnTheFullerLines) {
  number_text::Set_Number_Format({});
  const auto& values = GetParam().Values;
  const TOracle oracle = Slow_Dft(values);
  const auto analysis = spectrum::Analyse_Values(values, 1.5e9, 4.0);
  EXPECT_EQ(Fuller_Lines(spectrum::Report_Text(analysis)), Oracle_Fuller_Lines(oracle, values.size(), 1.5e9));
}

INSTANTIATE_TEST_SUITE_P(Tables, SlowDft, testing::ValuesIn(Dft_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// Bins 1 and 3 of 8 hold exactly the same power: the lower is the carrier,
// the other the worst spur, level with it.
TEST(Purity, TiesGoToTheLowestBin) {
  const spectrum::TPower_Spectrum power(std::vector<std::int32_t>{2, 0, 0, 0, -2, 0, 0, 0});
  const spectrum::TPurity purity = spectrum::Measure_Purity(power);
  EXPECT_EQ(purity.Carrier_Bin, 1u);
  EXPECT_EQ(purity.Worst_Spur_Bin, 3u);
  EXPECT_EQ(purity.SFDR_dBc, 0.0);
}

// A carrier at bin N/4 (the exact words a, 0, -a, 0) and a weaker sine on
// the even words alone: the even words' spectrum repeats every N/2 bins, so
// every bin k but the carrier's holds exactly the power of bin N/2 - k, and
// the worst spur ties with its mirror.
std::vector<std::int32_t> Mirrored_Spurs(std::uint32_t words, std::uint32_t spur_bin) {
  std::vector<std::int32_t> values(words);
  for (std::uint32_t i = 0; i < words; ++i) {
    if (i % 2 == 1) continue;
    const double angle = 2 * std::numbers::pi * static_cast<double>(std::uint64_t{i} * spur_bin % words) / words;
    values[i] = (i % 4 == 0 ? 100000 : -100000) + static_cast<std::int32_t>(std::lround(1000 * std::cos(angle + 0.3)));
  }
  return values;
}

struct TTie_Row {
  const char* Name;
  std::uint32_t Words;
  std::uint32_t Spur_Bin;  // below N/4: the lower of the two
};

class PurityTie : public testing::TestWithParam<TTie_Row> {};

TEST_P(PurityTie, GoesToTheLowerBinWhateverTheRounding) {
  const TTie_Row& row = GetParam();
  const auto values = Mirrored_Spurs(row.Words, row.Spur_Bin);
  const spectrum::TPower_Spectrum power(values);
  const spectrum::TPurity purity = spectrum::Measure_Purity(power);
  EXPECT_EQ(purity.Carrier_Bin, row.Words / 4);
  EXPECT_EQ(purity.Worst_Spur_Bin, row.Spur_Bin);
  // The spurs come in mirrored pairs of equal power, each the lower bin first.
  const auto spurs = spectrum::Strongest_Spurs(power, purity.Carrier_Bin, 5);
  ASSERT_EQ(spurs.size(), 5u);
  EXPECT_EQ(spurs[0].Bin, row.Spur_Bin);
  for (std::size_t i = 0; i + 1 < spurs.size(); i += 2) {
    EXPECT_LT(spurs[i].Bin, row.Words / 4);
    EXPECT_EQ(spurs[i + 1].Bin, row.Words / 2 - spurs[i].Bin) << "pair " << i / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PurityTie,
                         testing::Values(TTie_Row{"Small", 64, 3}, TTie_Row{"Medium", 4096, 1000},
                                         TTie_Row{"NearTheCarrier", 4096, 1023}, TTie_Row{"Odd", 1500, 1},
                                         TTie_Row{"OddLarge", 6000, 1001}, TTie_Row{"Large", 1 << 18, 12345},
                                         TTie_Row{"PrimeQuarter", 4 * 1009, 500}),
                         [](const auto& row) { return std::string(row.param.Name); });

// One bin holds all the power: every ratio with a zero denominator is inf;
// the harmonics fold onto the carrier, DC and the empty Nyquist bin, which
// is no worst spur.
TEST(Purity, NoSpurReadsInf) {
  number_text::Set_Number_Format({});
  const auto analysis = spectrum::Analyse_Values({1, 0, -1, 0}, 1.5e9, 4.0);
  EXPECT_EQ(spectrum::Report_Text(analysis),
            "Table_Words: 4\n"
            "Periods: 1.000000\n"
            "Wrap_Phase_Degrees: 0.000000\n"
            "Carrier_Frequency_Hz: 375000000.000\n"
            "SINAD_dB: inf\n"
            "SFDR_dBc: inf\n"
            "Worst_Spur_Frequency_Hz: -\n"
            "THD_dBc: -inf\n"
            "ENOB_bits: inf\n"
            "SNR_dB: inf\n"
            "Harmonic_2: 750000000.000 -inf\n"
            "Harmonic_3: 375000000.000 carrier\n"
            "Harmonic_4: 0.000 dc\n"
            "Harmonic_5: 375000000.000 carrier\n"
            "Harmonic_6: 750000000.000 -inf\n"
            "Harmonic_7: 375000000.000 carrier\n"
            "Harmonic_8: 0.000 dc\n"
            "Harmonic_9: 375000000.000 carrier\n"
            "Harmonic_10: 750000000.000 -inf\n"
            "Droop_dB: -0.912\n"
            "Image_Frequency_Hz: 1125000000.000\n"
            "Image_dBc: -9.54\n");
}

// A pattern repeated to fill the table.
std::vector<std::int32_t> Repeated(const std::vector<std::int32_t>& pattern, std::size_t times) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i < times; ++i) values.insert(values.end(), pattern.begin(), pattern.end());
  return values;
}

// Tables with power at DC and the carrier only: the other bins hold nothing
// but the transform's rounding, which no figure counts.
TEST(Purity, EmptyBinsAreNoSpur) {
  for (const auto& values : {Repeated({2, 3, 1}, 7), Repeated({1, 0, -1, 0}, 256), Repeated({5, -2, -2}, 333)}) {
    const spectrum::TPower_Spectrum power(values);
    const spectrum::TPurity purity = spectrum::Measure_Purity(power);
    EXPECT_EQ(purity.Worst_Spur_Bin, std::nullopt) << values.size();
    EXPECT_EQ(purity.SINAD_dB, std::numeric_limits<double>::infinity()) << values.size();
    EXPECT_EQ(purity.SFDR_dBc, std::numeric_limits<double>::infinity()) << values.size();
    EXPECT_EQ(purity.ENOB_bits, std::numeric_limits<double>::infinity()) << values.size();
    EXPECT_EQ(spectrum::SFDR_Range(power).SFDR_dBc, std::numeric_limits<double>::infinity()) << values.size();
  }
}

// An odd 8-word pattern holds the carrier and its third harmonic: SINAD
// counts that one spur alone, so it equals SFDR to the bit, and THD is its
// level though harmonics 2 and 4 fall on empty bins too.
TEST(Purity, SinadCountsOnlyBinsThatAreNotEmpty) {
  const spectrum::TPower_Spectrum power(Repeated({0, 7, 10, 7, 0, -7, -10, -7}, 125));
  const spectrum::TPurity purity = spectrum::Measure_Purity(power);
  EXPECT_EQ(purity.Carrier_Bin, 125u);
  EXPECT_EQ(purity.Worst_Spur_Bin, 375u);
  EXPECT_EQ(purity.SINAD_dB, purity.SFDR_dBc);
  EXPECT_EQ(purity.THD_dBc, 10.0 * std::log10(power[375] / power[125]));
}

struct TReport_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Divisor;
  const char* Size;
  char Decimal_Separator;
  const char* Report;
};

// The figures of the two reference tables agree with a separate numpy
// computation (bench/peer_numpy_analyse.py) to every printed digit.
const std::vector<TReport_Row> Report_Rows = {
    {"WholePeriods", "1.500e9", "7.500000", "1920", '.', tests::Default_Report},
    {"PhaseJumpAtTheWrap", "1.500e9", "7.300000", "1920", '.',
     "Table_Words: 1920\nPeriods: 263.013699\nWrap_Phase_Degrees: 4.931507\n"
     "Carrier_Frequency_Hz: 205468750.000\nSINAD_dB: 32.07\nSFDR_dBc: 37.14\n"
     "Worst_Spur_Frequency_Hz: 206250000.000\nTHD_dBc: -62.16\nENOB_bits: 5.04\n"
     "SNR_dB: 32.08\nHarmonic_2: 410937500.000 -73.84\n"
     "Harmonic_3: 616406250.000 -71.68\nHarmonic_4: 678125000.000 -67.19\n"
     "Harmonic_5: 472656250.000 -75.27\nHarmonic_6: 267187500.000 -67.81\n"
     "Harmonic_7: 61718750.000 -89.96\nHarmonic_8: 143750000.000 -70.00\n"
     "Harmonic_9: 349218750.000 -82.86\nHarmonic_10: 554687500.000 -82.41\n"
     "Spur_1: 206250000.000 -37.14\nSpur_2: 204687500.000 -37.40\n"
     "Spur_3: 207031250.000 -43.21\nSpur_4: 203906250.000 -43.37\n"
     "Spur_5: 207812500.000 -46.74\nDroop_dB: -0.270\n"
     "Image_Frequency_Hz: 1294531250.000\nImage_dBc: -15.99\n"},
    {"CommaSeparator", "1,5e9", "7,300000", "1920", ',',
     "Table_Words: 1920\nPeriods: 263,013699\nWrap_Phase_Degrees: 4,931507\n"
     "Carrier_Frequency_Hz: 205468750,000\nSINAD_dB: 32,07\nSFDR_dBc: 37,14\n"
     "Worst_Spur_Frequency_Hz: 206250000,000\nTHD_dBc: -62,16\nENOB_bits: 5,04\n"
     "SNR_dB: 32,08\nHarmonic_2: 410937500,000 -73,84\n"
     "Harmonic_3: 616406250,000 -71,68\nHarmonic_4: 678125000,000 -67,19\n"
     "Harmonic_5: 472656250,000 -75,27\nHarmonic_6: 267187500,000 -67,81\n"
     "Harmonic_7: 61718750,000 -89,96\nHarmonic_8: 143750000,000 -70,00\n"
     "Harmonic_9: 349218750,000 -82,86\nHarmonic_10: 554687500,000 -82,41\n"
     "Spur_1: 206250000,000 -37,14\nSpur_2: 204687500,000 -37,40\n"
     "Spur_3: 207031250,000 -43,21\nSpur_4: 203906250,000 -43,37\n"
     "Spur_5: 207812500,000 -46,74\nDroop_dB: -0,270\n"
     "Image_Frequency_Hz: 1294531250,000\nImage_dBc: -15,99\n"},
    // Less than half a period short of 1109743: the phase falls back at the wrap.
    {"LargestTable", "1.500e9", "7.500000", "8323072", '.',
     "Table_Words: 8323072\nPeriods: 1109742.933333\nWrap_Phase_Degrees: -24.000000\n"
     "Carrier_Frequency_Hz: 200000012.015\nSINAD_dB: 18.31\nSFDR_dBc: 22.92\n"
     "Worst_Spur_Frequency_Hz: 199999831.793\nTHD_dBc: -63.23\nENOB_bits: 2.75\n"
     "SNR_dB: 18.31\nHarmonic_2: 400000024.030 -63.41\n"
     "Harmonic_3: 600000036.044 -146.35\nHarmonic_4: 699999951.941 -90.65\n"
     "Harmonic_5: 499999939.926 -145.02\nHarmonic_6: 299999927.911 -137.54\n"
     "Harmonic_7: 99999915.896 -79.92\nHarmonic_8: 100000096.118 -81.10\n"
     "Harmonic_9: 300000108.133 -137.54\nHarmonic_10: 500000120.148 -145.02\n"
     "Spur_1: 199999831.793 -22.92\nSpur_2: 200000192.237 -24.08\n"
     "Spur_3: 199999651.571 -29.25\nSpur_4: 200000372.459 -29.83\n"
     "Spur_5: 199999471.349 -32.87\nDroop_dB: -0.256\n"
     "Image_Frequency_Hz: 1299999987.985\nImage_dBc: -16.26\n"},
    {"InfiniteClockRate", "inf", "7.500000", "1920", '.',
     "Table_Words: 1920\nPeriods: 256.000000\nWrap_Phase_Degrees: 0.000000\n"
     "Carrier_Frequency_Hz: inf\nSINAD_dB: 63.01\nSFDR_dBc: 63.22\n"
     "Worst_Spur_Frequency_Hz: inf\nTHD_dBc: -63.01\nENOB_bits: 10.18\n"
     "SNR_dB: inf\nHarmonic_2: inf -63.22\n"
     "Harmonic_3: inf -inf\nHarmonic_4: inf -89.68\n"
     "Harmonic_5: inf -inf\nHarmonic_6: inf -inf\n"
     "Harmonic_7: inf -76.62\nHarmonic_8: inf -76.62\n"
     "Harmonic_9: inf -inf\nHarmonic_10: inf -inf\n"
     "Spur_1: inf -63.22\nSpur_2: inf -76.62\n"
     "Spur_3: inf -89.68\nDroop_dB: -0.256\n"
     "Image_Frequency_Hz: inf\nImage_dBc: -16.26\n"},
};

planning::TMemory_Fields Fields_For(const char* clock_rate, const char* divisor, const char* size) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::Divisor_Edit, divisor);
  fields.Replace_Text(TField::Min_Memory_Size_Edit, size);
  return fields;
}

class AnalyseSinewave : public testing::TestWithParam<TReport_Row> {};

TEST_P(AnalyseSinewave, ReportsTheFigures) {
  const TReport_Row& row = GetParam();
  number_text::Set_Number_Format({row.Decimal_Separator, row.Decimal_Separator == ',' ? '.' : ','});
  EXPECT_EQ(spectrum::Report_Text(
                spectrum::Analyse_Sinewave(Fields_For(row.Clock_Rate, row.Divisor, row.Size), {}, std::nullopt)),
            row.Report);
  number_text::Set_Number_Format({});
}

INSTANTIATE_TEST_SUITE_P(Reference, AnalyseSinewave, testing::ValuesIn(Report_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// 721.5 periods in 2886 words: bins 721 and 722 hold the same power by
// symmetry, and the lower is the carrier, the other the worst spur.
TEST(AnalyseSinewave, TiedCarrierIsTheLowerBin) {
  number_text::Set_Number_Format({});
  const planning::TWord_Shape ten_bits_signed{10, true};
  EXPECT_EQ(
      spectrum::Report_Text(spectrum::Analyse_Sinewave(Fields_For("3", "4", "2886"), ten_bits_signed, std::nullopt)),
      "Table_Words: 2886\nPeriods: 721.500000\nWrap_Phase_Degrees: -180.000000\n"
      "Carrier_Frequency_Hz: 0.749\nSINAD_dB: -1.67\nSFDR_dBc: 0.00\n"
      "Worst_Spur_Frequency_Hz: 0.751\nTHD_dBc: -7.35\nENOB_bits: -0.57\n"
      "SNR_dB: -1.08\nHarmonic_2: 1.499 -59.26\n"
      "Harmonic_3: 0.752 -9.54\nHarmonic_4: 0.002 -59.26\n"
      "Harmonic_5: 0.747 -13.98\nHarmonic_6: 1.497 -59.26\n"
      "Harmonic_7: 0.754 -16.90\nHarmonic_8: 0.004 -59.26\n"
      "Harmonic_9: 0.745 -19.08\nHarmonic_10: 1.495 -59.26\n"
      "Spur_1: 0.751 0.00\nSpur_2: 0.748 -9.54\n"
      "Spur_3: 0.752 -9.54\nSpur_4: 0.747 -13.98\n"
      "Spur_5: 0.753 -13.98\nDroop_dB: -0.911\n"
      "Image_Frequency_Hz: 2.251\nImage_dBc: -9.55\n");
}

// The table's computing reports its words done in order, from 0 up to the
// table's, often enough to show a rate.
TEST(AnalyseSinewave, ReportsTheComputingProgress) {
  constexpr std::uint32_t Count = 3'000'000;
  std::vector<std::uint32_t> done;
  spectrum::Analyse_Sinewave(Fields_For("1.500e9", "7.500000", "3000000"), {}, std::nullopt,
                             [&](planning::TTable_Step step, std::uint32_t words, std::uint32_t total) {
                               EXPECT_EQ(step, planning::TTable_Step::Computing);
                               EXPECT_EQ(total, Count);
                               done.push_back(words);
                             });
  ASSERT_GT(done.size(), 2u);
  EXPECT_EQ(done.front(), 0u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), Count);
}

// The address space this process has mapped, in bytes.
rlim_t Address_Space() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

struct TBest_Row {
  const char* Name;
  std::uint32_t Words;
  double Divisor;
};

class BestPhase : public testing::TestWithParam<TBest_Row> {};

// numpy's rfft gives every phase's SFDR from the tables that quarnel builds,
// and the best phase is the first whose SFDR is the highest but for rounding.
TEST_P(BestPhase, AgreesWithAnExhaustiveNumpySearch) {
  const TBest_Row& row = GetParam();
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const tests::TTemp_Folder folder(true);
  {
    std::ofstream tables("tables.bin", std::ios::binary);
    std::vector<std::uint16_t> words(row.Words);
    std::vector<std::int32_t> values(row.Words);
    for (int step = 0; step < 36000; ++step) {
      planning::Fill_Table(words.data(), row.Words, row.Divisor, {planning::Default_Bits, step / 100.0, 1.0});
      std::copy(words.begin(), words.end(), values.begin());
      tables.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(row.Words) * 4);
    }
  }
  const int exit_code =
      tests::Run_Program("/usr/bin/python3",
                         {"-c",
                          "import sys\nimport numpy as np\nn = int(sys.argv[2])\n"
                          "t = np.fromfile(sys.argv[1], dtype='=i4').reshape(-1, n).astype(np.float64)\n"
                          "p = np.abs(np.fft.rfft(t, axis=1)) ** 2\np[:, 0] = 0.0\n"
                          "s = np.sort(p, axis=1)\nsfdr = 10.0 * np.log10(s[:, -1] / s[:, -2])\n"
                          "phase = int(np.nonzero(sfdr >= sfdr.max() - 1e-9)[0][0])\n"
                          "print(f'{phase / 100:.2f} {sfdr[phase]:.2f}')\n",
                          "tables.bin", std::to_string(row.Words)},
                         "out.txt", "err.txt");
  ASSERT_EQ(exit_code, 0) << tests::Read_File("err.txt");
  number_text::Set_Number_Format({});
  const auto best = spectrum::Find_Best_Phase(row.Words, row.Divisor, {});
  EXPECT_EQ(spectrum::Figure_Text(number_text::TFixed_Pattern::Decimals_2, best.Degrees) + " " +
                spectrum::Figure_Text(number_text::TFixed_Pattern::Decimals_2, best.SFDR_dBc) + "\n",
            tests::Read_File("out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Tables, BestPhase,
                         testing::Values(
                             // 5 periods: the table repeats only as a whole.
                             TBest_Row{"WholeTable", 64, 12.8},
                             // 8 periods: a pattern of 8 words, where the words repeat exactly.
                             TBest_Row{"RepeatingPattern", 64, 8.0}, TBest_Row{"NotWholePeriods", 60, 7.3},
                             // Some phases leave no spur at all: an SFDR of inf is the best.
                             TBest_Row{"FourWords", 4, 4.0}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(BestPhase, RefusesALargerTable) {
  try {
    spectrum::Find_Best_Phase(spectrum::Best_Phase_Max_Words + 1, 7.5, {});
    ADD_FAILURE() << "no error";
  } catch (const platform::EAnalyseError& error) {
    EXPECT_EQ(error.Message(), "the best phase is searched in tables of at most 65536 words");
  }
}

struct TMemory_Row {
  const char* Name;
  const char* Size;
};

class AnalyseSinewaveMemory : public testing::TestWithParam<TMemory_Row> {};

// FFTW ends the process when its own memory runs out, and each size takes its
// own algorithms: under every limit from none to enough, the analysis either
// succeeds or raises "Out of memory", never a signal.
TEST_P(AnalyseSinewaveMemory, RunsOutOfMemoryOnlyAsAnError) {
#ifdef QUARNEL_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
#ifdef QUARNEL_EMULATED
  GTEST_SKIP() << "qemu-user does not pass an address space limit on to the system";
#endif
  constexpr rlim_t Step = 1 << 20;
  const auto fields = Fields_For("1.500e9", "7.300000", GetParam().Size);
  std::string outcome;
  int out_of_memory = 0;
  for (rlim_t more = 0; more <= 256 * Step && outcome != "no error"; more += Step) {
    outcome = tests::Failure_In_Child([&] {
      // The free memory that earlier tests left at the top of the heap would
      // serve without the limit's room.
      malloc_trim(0);
      const rlimit limit{Address_Space() + more, RLIM_INFINITY};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      spectrum::Analyse_Sinewave(fields, {}, std::nullopt);
    });
    if (outcome == "Out of memory")
      ++out_of_memory;
    else
      EXPECT_EQ(outcome, "no error") << more / Step << " MiB more";
  }
  EXPECT_EQ(outcome, "no error");
  EXPECT_GT(out_of_memory, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnalyseSinewaveMemory,
                         testing::Values(
                             // A prime: Rader's algorithm on 810,000 points.
                             TMemory_Row{"Prime", "400009"},
                             // 4 times a prime: a buffer of N and Bluestein's algorithm on 202,500 points.
                             TMemory_Row{"FourTimesAPrime", "400012"},
                             // 2^18: the radix algorithms alone.
                             TMemory_Row{"PowerOfTwo", "262144"}),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TError_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Divisor;
  const char* Size;
  const char* Message;
};

const std::vector<TError_Row> Error_Rows = {
    {"ClockRateFirst", "x", "TBD", "TBD", "\"x\" is an invalid float"},
    {"DivisorBeforeSize", "1.500e9", "TBD", "TBD", "\"TBD\" is an invalid float"},
    {"SizeNotAnInteger", "1.500e9", "7.500000", "19.2", "\"19.2\" is an invalid integer"},
    {"ThreeWords", "1.500e9", "7.500000", "3", "the table is too short to analyse"},
    {"NoWords", "1.500e9", "7.500000", "0", "the table is too short to analyse"},
    {"NegativeSize", "1.500e9", "7.500000", "-1920", "the table is too short to analyse"},
    {"WrapsToZero", "1.500e9", "7.500000", "4294967296", "the table is too short to analyse"},
    // The size is checked before the table is built, so its length wins.
    {"ShortBeforeZeroDivisor", "1.500e9", "0.000000", "3", "the table is too short to analyse"},
    {"ZeroDivisor", "1.500e9", "0.000000", "1920", "Invalid floating point operation"},
    {"FlatTable", "1.500e9", "2.000000", "1920", "the table holds no sine to analyse: every value is the same"},
    {"InfiniteDivisor", "1.500e9", "inf", "1920", "the table holds no sine to analyse: every value is the same"},
    {"NotANumberClockRate", "nan", "7.500000", "1920", "Invalid floating point operation"},
    // The clock rate is checked as it is read, before the divisor.
    {"NotANumberClockRateFirst", "-nan", "TBD", "TBD", "Invalid floating point operation"},
    {"ZeroClockRate", "0", "7.500000", "1920", "the clock rate \"0\" is not a positive number"},
    {"NegativeZeroClockRate", "-0.0", "7.500000", "1920", "the clock rate \"-0.0\" is not a positive number"},
    {"NegativeClockRate", "-1.5e9", "TBD", "TBD", "the clock rate \"-1.5e9\" is not a positive number"},
    {"NegativeInfiniteClockRate", "-inf", "7.500000", "1920", "the clock rate \"-inf\" is not a positive number"},
    // Underflows to zero as it is read.
    {"ClockRateBelowTheSubnormals", "1e-400", "7.500000", "1920",
     "the clock rate \"1e-400\" is too small for a double: it reads as 0"},
};

class AnalyseSinewaveError : public testing::TestWithParam<TError_Row> {};

TEST_P(AnalyseSinewaveError, RaisesTheError) {
  const TError_Row& row = GetParam();
  const auto fields = Fields_For(row.Clock_Rate, row.Divisor, row.Size);
  try {
    spectrum::Analyse_Sinewave(fields, {}, std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(error.Message(), row.Message);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, AnalyseSinewaveError, testing::ValuesIn(Error_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
