// Sums of tones against a reference built here from MPFR: the divisors, the
// levels and the sines correctly rounded, the same double operations in the
// same order, the peak over every word. The tables must equal it word for
// word under every sine variant, the made-up ones that are wrong in the last
// bits among them.

#include "tone_sum/tone_sum.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/reference_sine.hpp"
#include "tests/temp_folder.hpp"
#include "tone_sum/sum_file.hpp"

namespace planning {
void PrintTo(const TSine_Variant& variant, std::ostream* out) { *out << variant.Name; }
}  // namespace planning

namespace {

using tone_sum::TPhase_Law;
using tone_sum::TPhase_Law_Choice;

constexpr double Two_Pi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;

// The double nearest n / d.
double Nearest_Quotient(std::uint32_t n, std::uint32_t d) {
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_ui(value, n, MPFR_RNDN);
  mpfr_div_ui(value, value, d, MPFR_RNDN);
  const double quotient = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return quotient;
}

// 10^(L / 20) as exp(L ln 10 / 20) at 300 bits, then to the nearest double.
double Reference_Level(double dBFS) {
  mpfr_t value, log_ten;
  mpfr_inits2(300, value, log_ten, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(log_ten, 10, MPFR_RNDN);
  mpfr_log(log_ten, log_ten, MPFR_RNDN);
  mpfr_mul_d(value, log_ten, dBFS, MPFR_RNDN);
  mpfr_div_ui(value, value, 20, MPFR_RNDN);
  mpfr_exp(value, value, MPFR_RNDN);
  const double level = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clears(value, log_ten, static_cast<mpfr_ptr>(nullptr));
  return level;
}

struct TReference_Tone {
  double D, Phi, A;
};

struct TReference {
  double Peak = 0.0;
  std::vector<std::uint16_t> Words;
};

// The sum's S of word i with MPFR's sines.
double Reference_S(std::uint32_t i, const std::vector<TReference_Tone>& tones) {
  double S = 0.0;
  for (std::size_t k = 0; k < tones.size(); ++k) {
    const double x = static_cast<double>(i) * Two_Pi / tones[k].D + tones[k].Phi;
    const double term = tones[k].A * tests::Reference_Sine(x);
    S = k == 0 ? term : S + term;
  }
  return S;
}

TReference Reference_Table(std::uint32_t words, const std::vector<TReference_Tone>& tones, int bits, bool levelled,
                           double amplitude) {
  std::vector<double> sums(words);
  TReference reference;
  for (std::uint32_t i = 0; i < words; ++i) {
    sums[i] = Reference_S(i, tones);
    reference.Peak = std::max(reference.Peak, std::fabs(sums[i]));
  }
  const double h = (std::ldexp(1.0, bits) - 1.0) / 2.0;
  const double c = levelled ? h : (h * amplitude) / reference.Peak;
  for (const double S : sums)
    reference.Words.push_back(static_cast<std::uint16_t>(std::clamp(std::ceil(S * c + h), 0.0, 2.0 * h)));
  return reference;
}

// A sum of tones at whole bins of a 1 MHz grid: F = N MHz.
struct TSum_Case {
  std::uint32_t Words;
  std::vector<std::uint32_t> Bins;
  std::vector<double> Levels_dBFS;
  std::vector<double> Phases_Degrees;
  TPhase_Law_Choice Law;
  int Bits = 16;
  double Amplitude = 1.0;
};

tone_sum::TTone_Sum_Request Request_Of(const TSum_Case& row) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = std::to_string(row.Words) + "e6";
  request.Words = row.Words;
  for (const std::uint32_t bin : row.Bins) request.Sum.Tones.push_back(std::to_string(bin) + "e6");
  request.Sum.Levels_dBFS = row.Levels_dBFS;
  request.Sum.Phases_Degrees = row.Phases_Degrees;
  request.Sum.Phase_Law = row.Law;
  request.Word = {row.Bits, false, 0.0, row.Amplitude};
  return request;
}

// Schroeder's phases as the README states them: the power shares summed
// twice, whole turns dropped.
std::vector<double> Reference_Schroeder(const TSum_Case& row) {
  std::vector<double> powers;
  double total = 0.0;
  for (std::size_t k = 0; k < row.Bins.size(); ++k) {
    const double a = row.Levels_dBFS.empty() ? 1.0 : Reference_Level(row.Levels_dBFS[k]);
    powers.push_back(a * a);
    total += a * a;
  }
  std::vector<double> phases;
  double C = 0.0, E = 0.0;
  for (const double w : powers) {
    phases.push_back(90.0 - 360.0 * E);
    C += w / total;
    E = std::fmod(E + C, 1.0);
  }
  return phases;
}

// The phases as the law states them, computed here.
std::vector<double> Reference_Phases(const TSum_Case& row) {
  if (!row.Phases_Degrees.empty()) return row.Phases_Degrees;
  if (row.Law.Law == TPhase_Law::Schroeder) return Reference_Schroeder(row);
  const std::size_t T = row.Bins.size();
  std::vector<double> phases(T, 0.0);
  std::uint64_t state = row.Law.Seed;
  for (std::size_t k = 0; k < T; ++k) {
    if (row.Law.Law == TPhase_Law::Newman) phases[k] = 90.0 + (180.0 * static_cast<double>(k * k)) / double(T);
    if (row.Law.Law == TPhase_Law::Random) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      phases[k] = 360.0 * (static_cast<double>(z >> 11) * 0x1p-53);
    }
  }
  return phases;
}

std::vector<TReference_Tone> Reference_Tones(const TSum_Case& row) {
  const std::vector<double> phases = Reference_Phases(row);
  std::vector<TReference_Tone> tones;
  for (std::size_t k = 0; k < row.Bins.size(); ++k)
    tones.push_back({Nearest_Quotient(row.Words, row.Bins[k]), (phases[k] * Pi) / 180.0,
                     row.Levels_dBFS.empty() ? 1.0 : Reference_Level(row.Levels_dBFS[k])});
  return tones;
}

TReference Reference_Of(const TSum_Case& row) {
  return Reference_Table(row.Words, Reference_Tones(row), row.Bits, !row.Levels_dBFS.empty(), row.Amplitude);
}

// Levels whose amplitudes add up to below 1: no sum of them clips.
std::vector<double> Quiet_Levels(std::size_t tones) {
  std::vector<double> levels;
  for (std::size_t k = 0; k < tones; ++k)
    levels.push_back(-(20.0 * std::log10(static_cast<double>(tones)) + 0.5 + 0.25 * static_cast<double>(k)));
  return levels;
}

std::vector<std::uint32_t> Spread_Bins(std::size_t tones) {
  std::vector<std::uint32_t> bins;
  for (std::size_t k = 0; k < tones; ++k) bins.push_back(static_cast<std::uint32_t>(1 + 3 * k));
  return bins;
}

std::vector<double> Odd_Phases(std::size_t tones) {
  std::vector<double> phases;
  for (std::size_t k = 0; k < tones; ++k) phases.push_back(37.5 * static_cast<double>(k) - 12.25);
  return phases;
}

void Expect_Same_Words(const std::vector<std::uint16_t>& got, const std::vector<std::uint16_t>& want,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
  EXPECT_TRUE(g == got.end()) << what << ": word " << g - got.begin() << " reads " << *g << ", not " << *w;
}

// Every width, count of tones, phase law and level mode against the reference.
TEST(ToneSum, TablesEqualTheReference) {
  const std::vector<TPhase_Law_Choice> laws = {{TPhase_Law::Zero, 0},
                                               {TPhase_Law::Newman, 0},
                                               {TPhase_Law::Schroeder, 0},
                                               {TPhase_Law::Random, 7},
                                               {TPhase_Law::Random, ~0ull}};
  for (const int bits : {2, 8, 12, 14, 16})
    for (const std::size_t tones : {1u, 2u, 5u, 32u})
      for (std::size_t law = 0; law <= laws.size(); ++law)
        for (const bool levelled : {false, true}) {
          TSum_Case row{256, Spread_Bins(tones), {}, {}, {}};
          row.Bits = bits;
          if (law == laws.size())
            row.Phases_Degrees = Odd_Phases(tones);
          else
            row.Law = laws[law];
          if (levelled) row.Levels_dBFS = Quiet_Levels(tones);
          row.Amplitude = bits == 12 ? 0.75 : 1.0;
          const std::string what = std::to_string(bits) + " bits, " + std::to_string(tones) + " tones, law " +
                                   std::to_string(law) + (levelled ? ", levelled" : "");
          const TReference reference = Reference_Of(row);
          const tone_sum::TTone_Sum sum = tone_sum::Prepare_Tone_Sum(Request_Of(row));
          EXPECT_EQ(sum.Peak, reference.Peak) << what;
          Expect_Same_Words(tone_sum::Tone_Sum_Table(sum), reference.Words, what);
        }
}

// The tones' terms as the sum states them: periods, divisors, phases, levels.
TEST(ToneSum, TonesCarryTheirTerms) {
  TSum_Case row{4096, {1, 3, 7, 2047}, {-3.0, -6.02, -12.5, -40.0}, {}, {TPhase_Law::Newman, 0}};
  const tone_sum::TTone_Sum sum = tone_sum::Plan_Tone_Sum(Request_Of(row));
  const std::vector<TReference_Tone> reference = Reference_Tones(row);
  ASSERT_EQ(sum.Tones.size(), 4u);
  const std::vector<double> newman = {90.0, 135.0, 270.0, 495.0};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(sum.Tones[k].Periods, row.Bins[k]);
    EXPECT_EQ(sum.Tones[k].Divisor, reference[k].D);
    EXPECT_EQ(sum.Tones[k].Phase_Degrees, newman[k]);
    EXPECT_EQ(sum.Tones[k].Phase, reference[k].Phi);
    EXPECT_EQ(sum.Tones[k].Level, reference[k].A);
  }
  EXPECT_TRUE(sum.Levelled);
}

TEST(ToneSum, PeriodsRoundHalfToEvenFromTheTexts) {
  // 20 words at 200 Hz: 25 Hz plays 2.5 periods, 35 Hz 3.5; the last text's
  // double is 45, whose 4.5 periods would round to 4.
  struct TRow {
    const char* Tone;
    std::uint32_t Periods;
  };
  for (const TRow row :
       {TRow{"25", 2}, TRow{"35", 4}, TRow{"36", 4}, TRow{"1.5e1", 2}, TRow{"45.0000000000000001", 5}}) {
    tone_sum::TTone_Sum_Request request;
    request.Clock_Rate = "200";
    request.Words = 20;
    request.Sum.Tones = {row.Tone};
    EXPECT_EQ(tone_sum::Plan_Tone_Sum(request).Tones[0].Periods, row.Periods) << row.Tone;
  }
}

TEST(ToneSum, SplitMix64GivesItsKnownOutputs) {
  std::uint64_t state = 0;
  EXPECT_EQ(tone_sum::Split_Mix_64(state), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(tone_sum::Split_Mix_64(state), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(tone_sum::Split_Mix_64(state), 0x06C45D188009454Fu);
  // The first phase of seed 0: 360 ((0xE220A8397B1DCDAF >> 11) 2^-53).
  EXPECT_EQ(tone_sum::Law_Phases({TPhase_Law::Random, 0}, 1)[0],
            360.0 * (static_cast<double>(0xE220A8397B1DCDAFu >> 11) * 0x1p-53));
}

// Equal tones: 90 - 180 k (k - 1) / T modulo 360, whatever the count. The
// turns' fraction keeps the phases within a few ulps of 360 however many tones
// there are, where the law's sum before reduction would reach T / 2 turns.
TEST(ToneSum, SchroederPhasesOfEqualTones) {
  for (const std::size_t T : {1u, 2u, 3u, 32u, 1000u, 65536u}) {
    const std::vector<double> phases = tone_sum::Law_Phases({TPhase_Law::Schroeder, 0}, T);
    ASSERT_EQ(phases.size(), T);
    for (std::size_t k = 1; k <= T; k += T / 7 + 1) {
      const long double want = 90.0L - 180.0L * static_cast<long double>(k * (k - 1) % (2 * T)) / T;
      const long double turn = std::fmod(static_cast<long double>(phases[k - 1]) - want, 360.0L);
      const long double off = std::min(std::fabs(turn), 360.0L - std::fabs(turn));
      EXPECT_LT(off, 1e-9L) << T << " tones, tone " << k;
      EXPECT_GT(phases[k - 1], -270.0 - 1e-9);
      EXPECT_LE(phases[k - 1], 90.0);
    }
  }
  // Each tone weighs by its share of the power: amplitudes 2, 1, 2 give the
  // first 4 / 9 of it, so the second tone turns back by 360 (4 / 9).
  const std::vector<double> phases =
      tone_sum::Law_Phases({TPhase_Law::Schroeder, 0}, std::vector<double>{2.0, 1.0, 2.0});
  EXPECT_EQ(phases[0], 90.0);
  EXPECT_EQ(phases[1], 90.0 - 360.0 * (4.0 / 9.0));
}

TEST(ToneSum, PhaseLawsAreNamed) {
  struct TRow {
    const char* Text;
    std::optional<TPhase_Law_Choice> Law;
  };
  const TRow rows[] = {
      {"zero", TPhase_Law_Choice{TPhase_Law::Zero, 0}},
      {"newman", TPhase_Law_Choice{TPhase_Law::Newman, 0}},
      {"schroeder", TPhase_Law_Choice{TPhase_Law::Schroeder, 0}},
      {"lowest-crest", TPhase_Law_Choice{TPhase_Law::Lowest_Crest, 0}},
      {"Schroeder", std::nullopt},
      {"lowest_crest", std::nullopt},
      {"random:0", TPhase_Law_Choice{TPhase_Law::Random, 0}},
      {"random:18446744073709551615", TPhase_Law_Choice{TPhase_Law::Random, ~0ull}},
      {"random:18446744073709551616", std::nullopt},
      {"random:", std::nullopt},
      {"random:-1", std::nullopt},
      {"random:+1", std::nullopt},
      {"random:1 ", std::nullopt},
      {"random", std::nullopt},
      {"Newman", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(tone_sum::Phase_Law_Named(row.Text), row.Law) << row.Text;
    if (row.Law) {
      EXPECT_EQ(tone_sum::Phase_Law_Text(*row.Law), row.Text);
    }
  }
}

// The crest factor 20 log10(max |c - h| / rms(c - h)) of the 16-bit table of
// 32 tones at bins 1 .. 32 of 4096 words.
double Crest_Factor_dB(TPhase_Law law) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "4.096e9";
  request.Words = 4096;
  for (int k = 1; k <= 32; ++k) request.Sum.Tones.push_back(std::to_string(k) + "e6");
  request.Sum.Phase_Law = {law, 0};
  request.Word.Bits = 16;
  const std::vector<std::uint16_t> table = tone_sum::Tone_Sum_Table(request);
  const double h = 32767.5;
  double largest = 0.0, squares = 0.0;
  for (const std::uint16_t word : table) {
    largest = std::max(largest, std::fabs(word - h));
    squares += (word - h) * (word - h);
  }
  return 20.0 * std::log10(largest / std::sqrt(squares / static_cast<double>(table.size())));
}

TEST(ToneSum, NewmanPhasesKeepTheCrestFactorLow) {
  EXPECT_NEAR(Crest_Factor_dB(TPhase_Law::Newman), 4.90, 0.01);
  EXPECT_NEAR(Crest_Factor_dB(TPhase_Law::Zero), 15.40, 0.01);
}

TEST(ToneSum, TwoTonesAtMinus7dBFSPeakBelowTheirBound) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "12e9";
  request.Words = 4800;
  request.Sum.Tones = {"1e9", "1.01e9"};
  request.Sum.Levels_dBFS = {-7.0, -7.0};
  // 16 bits: the ceiling moves a 14-bit peak up to half a code further out,
  // 0.0006 dB, past the bound's last digit.
  request.Word = {16, true, 0.0, 1.0};
  const tone_sum::TTone_Sum sum = tone_sum::Prepare_Tone_Sum(request);
  EXPECT_EQ(sum.Tones[0].Periods, 400u);
  EXPECT_EQ(sum.Tones[1].Periods, 404u);
  const std::vector<std::uint16_t> table = tone_sum::Tone_Sum_Table(sum);
  const double h = 32767.5;
  double largest = 0.0;
  for (const std::uint16_t word : table) largest = std::max(largest, std::fabs(word - h));
  EXPECT_LE(20.0 * std::log10(largest / h), -0.979);
}

// The first pass tells its progress, the last report the whole, and a
// progress that raises ends it with that error.
TEST(ToneSum, TheFirstPassReportsItsProgress) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "3e6";
  request.Words = 3'000'000;
  request.Sum.Tones = {"1000", "1001"};
  std::vector<std::uint32_t> done;
  static_cast<void>(
      tone_sum::Prepare_Tone_Sum(request, [&](planning::TTable_Step step, std::uint32_t words, std::uint32_t total) {
        EXPECT_EQ(step, planning::TTable_Step::Computing);
        EXPECT_EQ(total, request.Words);
        done.push_back(words);
      }));
  ASSERT_GE(done.size(), 3u);
  EXPECT_EQ(done.front(), 0u);
  EXPECT_EQ(done.back(), request.Words);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_THROW(tone_sum::Prepare_Tone_Sum(request,
                                          [](planning::TTable_Step, std::uint32_t words, std::uint32_t) {
                                            if (words > 0) throw std::runtime_error("stopped");
                                          }),
               std::runtime_error);
}

template <class TError>
std::string Error_Of(const tone_sum::TTone_Sum_Request& request) {
  try {
    static_cast<void>(tone_sum::Prepare_Tone_Sum(request));
  } catch (const TError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ToneSum, ToneErrorsNameTheirTones) {
  struct TRow {
    std::vector<std::string> Tones;
    const char* Message;
  };
  const TRow rows[] = {
      {{"1e6", "1e5"}, "tone 2 \"1e5\" Hz plays 0 periods in 4096 words: a tone needs at least 1"},
      {{"2.048e9"}, "tone 1 \"2.048e9\" Hz plays 2048 periods in 4096 words: a tone needs fewer than 2048"},
      {{"2.047e9", "2e6"}, "no error"},
      {{"3e6", "1e6", "1.0004e6"}, "tones 2 \"1e6\" Hz and 3 \"1.0004e6\" Hz both play 1 period in 4096 words"},
      {{"5e6", "1e6", "5.0001e6"}, "tones 1 \"5e6\" Hz and 3 \"5.0001e6\" Hz both play 5 periods in 4096 words"},
      // The first tone out of range comes before any two of the same periods.
      {{"1e6", "1e6", "4e9"}, "tone 3 \"4e9\" Hz plays 4000 periods in 4096 words: a tone needs fewer than 2048"},
  };
  for (const auto& row : rows) {
    tone_sum::TTone_Sum_Request request;
    request.Clock_Rate = "4.096e9";
    request.Words = 4096;
    request.Sum.Tones = row.Tones;
    EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), row.Message);
  }
  tone_sum::TTone_Sum_Request odd;
  odd.Clock_Rate = "4097";
  odd.Words = 4097;
  odd.Sum.Tones = {"2049"};
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(odd),
            "tone 1 \"2049\" Hz plays 2049 periods in 4097 words: a tone needs fewer than 2049");
  odd.Sum.Tones = {"2048"};
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(odd), "no error");
}

TEST(ToneSum, TonesFitWhereTheirPeriodsAreValidAndDistinct) {
  // 1 MHz and 3 MHz at 4.096 GHz: 1 and 3 periods in 4096 words.
  const std::vector<mpq_class> ratios = {mpq_class(1, 4096), mpq_class(3, 4096)};
  EXPECT_TRUE(tone_sum::Tones_Fit(4096, ratios));
  EXPECT_FALSE(tone_sum::Tones_Fit(2048, ratios));  // 0.5 rounds to 0
  EXPECT_TRUE(tone_sum::Tones_Fit(6144, ratios));   // 1.5 and 4.5 round to 2 and 4
  EXPECT_FALSE(tone_sum::Tones_Fit(4096, {mpq_class(1, 4096), mpq_class(10004, 40960000)}));  // both 1
  EXPECT_FALSE(tone_sum::Tones_Fit(4096, {mpq_class(1, 2)}));                                 // 2048
  EXPECT_TRUE(tone_sum::Tones_Fit(4096, {mpq_class(2047, 4096)}));
}

TEST(ToneSum, RateErrorsAreThePlansOwn) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "0";
  request.Words = 64;
  request.Sum.Tones = {"1"};
  EXPECT_EQ(Error_Of<platform::EPlanError>(request), "the clock rate \"0\" is not a positive finite number");
  request.Clock_Rate = "64";
  request.Sum.Tones = {"1", "-2"};
  EXPECT_EQ(Error_Of<platform::EPlanError>(request), "tone 2 \"-2\" is not a positive finite number");
  request.Sum.Tones = {"x"};
  EXPECT_EQ(Error_Of<platform::EConvertError>(request), "\"x\" is an invalid float");
}

// One tone at phase 90 (the Newman law's first) has the crest sin(pi / 2) = 1
// at word 0: its peak is its level.
TEST(ToneSum, ALevelledSumAboveFullScaleIsAnError) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "64";
  request.Words = 64;
  request.Sum.Tones = {"1"};
  request.Sum.Levels_dBFS = {0.93};
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), "the tones' sum peaks at +0.93 dBFS: lower the levels");
  request.Sum.Levels_dBFS = {0.0};
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), "no error");
  // Two tones at -5 dBFS each whose crests meet at word 0.
  request.Sum.Tones = {"1", "3"};
  request.Sum.Levels_dBFS = {-5.0, -5.0};
  request.Sum.Phases_Degrees = {90.0, 90.0};
  const double peak = 20.0 * std::log10(2.0 * Reference_Level(-5.0));
  char expected[80];
  std::snprintf(expected, sizeof expected, "the tones' sum peaks at +%.2f dBFS: lower the levels", peak);
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), expected);
}

// At phases of about 5.7e307 degrees i 2pi / D is lost in the rounding, and
// two tones of opposite phase cancel at every word: such a sum has no peak to
// scale to, with levels or without.
TEST(ToneSum, ASumThatIsZeroEverywhereIsAnError) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "1024";
  request.Words = 1024;
  request.Sum.Tones = {"1", "37"};
  request.Sum.Phases_Degrees = {5.7e307, -5.7e307};
  const std::string zero =
      "the tones' sum is zero at every word: at these phases the tones cancel, and no table can be scaled to its peak";
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), zero);
  request.Sum.Levels_dBFS = {-6.0, -6.0};
  EXPECT_EQ(Error_Of<platform::ETone_Sum_Error>(request), zero);
}

TEST(ToneSum, LevelsAndPhasesComeForEveryToneOrNone) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "64";
  request.Words = 64;
  request.Sum.Tones = {"1", "2"};
  request.Sum.Levels_dBFS = {-6.0};
  EXPECT_THROW(tone_sum::Plan_Tone_Sum(request), std::invalid_argument);
  request.Sum.Levels_dBFS = {};
  request.Sum.Phases_Degrees = {1.0, 2.0, 3.0};
  EXPECT_THROW(tone_sum::Plan_Tone_Sum(request), std::invalid_argument);
  request.Sum.Phases_Degrees = {};
  request.Sum.Levels_dBFS = {-6.0, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_THROW(tone_sum::Plan_Tone_Sum(request), std::invalid_argument);
}

// A block repeats its last argument: each distinct one is computed once.
template <mpfr_rnd_t Direction, int Extra>
void Wrong_Sines(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    s[k] = k > 0 && x[k] == x[k - 1] ? s[k - 1] : tests::Reference_Sine(x[k], Direction);
    for (int step = 0; step < Extra; ++step) s[k] = std::nextafter(s[k], Direction == MPFR_RNDU ? 2.0 : -2.0);
  }
}

bool Everywhere() { return true; }

std::vector<planning::TSine_Variant> All_Variants() {
  std::vector<planning::TSine_Variant> variants(planning::Sine_Variants().begin(), planning::Sine_Variants().end());
  variants.push_back({"upward", Wrong_Sines<MPFR_RNDU, 0>, Everywhere, 1.0});
  variants.push_back({"downward", Wrong_Sines<MPFR_RNDD, 0>, Everywhere, 1.0});
  variants.push_back({"far_upward", Wrong_Sines<MPFR_RNDU, 1>, Everywhere, 3.5});
  variants.push_back({"far_downward", Wrong_Sines<MPFR_RNDD, 1>, Everywhere, 3.5});
  return variants;
}

class ToneSumVariants : public testing::TestWithParam<planning::TSine_Variant> {
protected:
  void SetUp() override {
    if (!GetParam().Usable()) GTEST_SKIP() << "this processor cannot run it";
  }
};

// Every variant finds the same peak and the same words; full-scale sums put
// their troughs within the bound of 0, where MPFR decides.
TEST_P(ToneSumVariants, GiveTheReferenceWords) {
  std::vector<TSum_Case> rows = {
      {4096, {1, 2}, {}, {}, {TPhase_Law::Zero, 0}, 16},
      {4096, {400, 404}, {}, {}, {TPhase_Law::Newman, 0}, 14},
      {4096, {5, 9, 13, 200, 1001, 1500, 2047}, {}, {}, {TPhase_Law::Random, 3}, 12},
      {4096, {3, 17}, {-6.0206, -6.0206}, {90.0, 90.0}, {}, 16},
      {4800, {400, 404}, {-7.0, -7.0}, {}, {TPhase_Law::Newman, 0}, 8},
      {1024, Spread_Bins(32), {}, {}, {TPhase_Law::Newman, 0}, 2},
  };
  std::uint32_t slow = 0;
  for (const auto& row : rows) {
    const std::string what = std::to_string(row.Bins.size()) + " tones, " + std::to_string(row.Bits) + " bits";
    const TReference reference = Reference_Of(row);
    // The words from the kept sums and from the sines computed again.
    for (const bool keep_sums : {false, true}) {
      tone_sum::TTone_Sum sum = tone_sum::Plan_Tone_Sum(Request_Of(row));
      tone_sum::Measure_Peak(sum, GetParam(), keep_sums);
      EXPECT_EQ(sum.Peak, reference.Peak) << what;
      EXPECT_EQ(sum.Sums != nullptr, keep_sums);
      std::vector<std::uint16_t> words(row.Words);
      // In two unaligned pieces, as the steps of a stream may fall.
      slow += tone_sum::Fill_Sum_Amplitudes(GetParam(), sum, 0, 1000, words.data());
      slow += tone_sum::Fill_Sum_Amplitudes(GetParam(), sum, 1000, row.Words - 1000, words.data() + 1000);
      Expect_Same_Words(words, reference.Words, what + (keep_sums ? ", kept sums" : ""));
    }
  }
  EXPECT_GT(slow, 0u);
}

INSTANTIATE_TEST_SUITE_P(Variants, ToneSumVariants, testing::ValuesIn(All_Variants()),
                         [](const auto& row) { return std::string(row.param.Name); });

// The file of a sum: the bytes that Write_Values gives for the reference's
// words, over many steps of the stream, in several formats.
TEST(ToneSumFiles, HoldTheReferenceWords) {
  const tests::TTemp_Folder folder(false);
  TSum_Case row{300'000, {1001, 1013}, {}, {}, {TPhase_Law::Newman, 0}, 14};
  const TReference reference = Reference_Of(row);
  const tone_sum::TTone_Sum_Request request = Request_Of(row);
  for (const auto format : {table_formats::TFormat::Text, table_formats::TFormat::Npy, table_formats::TFormat::Hex}) {
    for (const bool is_signed : {false, true}) {
      table_formats::TTable_Format shape{.Format = format, .Bits = 14, .Signed = is_signed};
      const auto written = folder.Path / "sum";
      const auto expected = folder.Path / "expected";
      planning::TMemory_Fields fields;
      fields.Replace_Text(planning::TField::Clock_Rate_Edit, request.Clock_Rate);
      fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, std::to_string(row.Words));
      fields.Replace_Text(planning::TField::File_Name_Edit, written.string());
      tone_sum::Write_Tone_Sum_As(fields, request.Sum, shape);
      {
        platform::TReplace_File file(expected.string());
        table_formats::Write_Values(file, shape, reference.Words.data(), row.Words);
        file.Commit();
      }
      EXPECT_TRUE(tests::Read_File(written) == tests::Read_File(expected))
          << "format " << static_cast<int>(format) << (is_signed ? " signed" : "");
    }
  }
}

TEST(ToneSumFiles, AnErrorLeavesTheFormerFile) {
  const tests::TTemp_Folder folder(false);
  const auto path = folder.Path / "sum.txt";
  tests::Write_File(path, "former");
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Clock_Rate_Edit, "64");
  fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, "64");
  fields.Replace_Text(planning::TField::File_Name_Edit, path.string());
  tone_sum::TSum_Tones sum{{"1", "2"}, {-1.0, -1.0}, {90.0, 90.0}, {}};
  EXPECT_THROW(tone_sum::Write_Tone_Sum_As(fields, sum, {}), platform::ETone_Sum_Error);
  sum = {{"1", "40"}, {}, {}, {}};
  EXPECT_THROW(tone_sum::Write_Tone_Sum_As(fields, sum, {}), platform::ETone_Sum_Error);
  sum = {{"1", "3"}, {}, {5.7e307, -5.7e307}, {}};
  for (const auto format : {table_formats::TFormat::Text, table_formats::TFormat::Float}) {
    table_formats::TTable_Format table;
    table.Format = format;
    EXPECT_THROW(tone_sum::Write_Tone_Sum_As(fields, sum, table), platform::ETone_Sum_Error);
  }
  EXPECT_EQ(tests::Read_File(path), "former");
  EXPECT_EQ(tests::Entries(folder.Path), std::set<std::string>{"sum.txt"});
  // With no tone given, Sine_Freq_Edit's is the sum's one tone.
  fields.Replace_Text(planning::TField::Sine_Freq_Edit, "3");
  tone_sum::Write_Tone_Sum_As(fields, {}, {});
  EXPECT_NE(tests::Read_File(path), "former");
}

}  // namespace
