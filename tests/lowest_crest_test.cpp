// The lowest-crest search against the laws it must beat: the played signal's
// crest factor of 16-bit tables, measured as the sum's report measures it,
// for equal, sparse and unequal tones; and its phases the same on every run
// the iteration cap ends.

#include "crest_factor/lowest_crest.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "crest_factor/band_limited_peak.hpp"
#include "tone_sum/tone_sum.hpp"

namespace {

using tone_sum::TPhase_Law;

// Long enough that the iteration cap, not the clock, ends every search here.
constexpr double Unbounded_Seconds = 1e6;

struct TTones {
  std::vector<std::uint32_t> Bins;
  std::vector<double> Levels_dBFS;  // none: equal tones scaled to the peak
};

crest_factor::TCrest_Tones Crest_Tones(const TTones& tones) {
  crest_factor::TCrest_Tones crest{tones.Bins, std::vector<double>(tones.Bins.size(), 1.0), {}};
  for (std::size_t k = 0; k < tones.Levels_dBFS.size(); ++k)
    crest.Amplitudes[k] = tone_sum::Level_Amplitude(tones.Levels_dBFS[k]);
  crest.Start_Degrees = tone_sum::Law_Phases({TPhase_Law::Schroeder, 0}, crest.Amplitudes);
  return crest;
}

// Analog_Crest_Factor_dB of the 16-bit table of 4096 words (clock 4096 Hz:
// tone k at k Hz plays k periods) of the tones at the phases.
double Analog_Crest_dB(const TTones& tones, const std::vector<double>& phases) {
  tone_sum::TTone_Sum_Request request;
  request.Clock_Rate = "4096";
  request.Words = 4096;
  for (const auto bin : tones.Bins) request.Sum.Tones.push_back(std::to_string(bin));
  request.Sum.Levels_dBFS = tones.Levels_dBFS;
  request.Sum.Phases_Degrees = phases;
  request.Word.Bits = 16;
  const auto table = tone_sum::Tone_Sum_Table(request);
  std::vector<double> doubled(table.size());
  double squares = 0.0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    doubled[i] = 2.0 * table[i] - 65535.0;
    squares += doubled[i] * doubled[i];
  }
  return 20.0 * std::log10(crest_factor::Band_Limited_Peak(doubled) / std::sqrt(squares / 4096.0));
}

std::vector<std::uint32_t> Bins_From_1(std::uint32_t count) {
  std::vector<std::uint32_t> bins;
  for (std::uint32_t k = 1; k <= count; ++k) bins.push_back(k);
  return bins;
}

struct TCrest_Row {
  const char* Name;
  TTones Tones;
  double Most_dB;  // the goal the found phases must reach
  double Below_Newman_dB;
};

class LowestCrest : public testing::TestWithParam<TCrest_Row> {};

// Every row beats schroeder and newman; the equal combs reach the goals of
// 3.2 and 2.9 dB, the octave-spaced tones (where Newman's index formula
// fails) lie at least 2 dB below newman.
TEST_P(LowestCrest, BeatsSchroederAndNewman) {
  const auto& row = GetParam();
  const auto tones = Crest_Tones(row.Tones);
  const auto found = crest_factor::Lowest_Crest_Phases(tones, Unbounded_Seconds);
  const double lowest = Analog_Crest_dB(row.Tones, found.Degrees);
  const double schroeder = Analog_Crest_dB(row.Tones, tones.Start_Degrees);
  const double newman =
      Analog_Crest_dB(row.Tones, tone_sum::Law_Phases({TPhase_Law::Newman, 0}, row.Tones.Bins.size()));
  EXPECT_LE(lowest, row.Most_dB);
  EXPECT_LT(lowest, schroeder);
  EXPECT_LE(lowest, newman - row.Below_Newman_dB);
  for (const double degrees : found.Degrees) {
    EXPECT_GE(degrees, 0.0);
    EXPECT_LT(degrees, 360.0);
  }
}

std::vector<double> Falling_Levels(std::size_t count) {
  std::vector<double> levels;
  for (std::size_t k = 0; k < count; ++k) levels.push_back(-20.0 - 0.5 * static_cast<double>(k));
  return levels;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LowestCrest,
    testing::Values(TCrest_Row{"EightEqualTones", {Bins_From_1(8), {}}, 3.2, 0.0},
                    TCrest_Row{"ThirtyTwoEqualTones", {Bins_From_1(32), {}}, 2.9, 0.0},
                    TCrest_Row{"OctaveSpacedTones", {{1, 2, 4, 8, 16, 32, 64, 128, 256, 512}, {}}, 99.0, 2.0},
                    // Levels falling 0.5 dB a tone: the search keeps each tone's amplitude.
                    TCrest_Row{"UnequalLevels", {Bins_From_1(16), Falling_Levels(16)}, 99.0, 0.0}),
    [](const testing::TestParamInfo<TCrest_Row>& row) { return std::string(row.param.Name); });

// Bit for bit: one thread, no clock in the arithmetic, no SIMD codelets.
TEST(LowestCrestSearch, GivesTheSamePhasesEveryRun) {
  const auto tones = Crest_Tones({{3, 5, 6, 11, 40, 41, 97}, {-6.0, -7.0, -8.0, -9.0, -10.0, -11.0, -12.0}});
  const auto first = crest_factor::Lowest_Crest_Phases(tones, Unbounded_Seconds);
  const auto second = crest_factor::Lowest_Crest_Phases(tones, Unbounded_Seconds);
  ASSERT_EQ(first.Degrees.size(), second.Degrees.size());
  for (std::size_t k = 0; k < first.Degrees.size(); ++k)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(first.Degrees[k]), std::bit_cast<std::uint64_t>(second.Degrees[k])) << k;
  EXPECT_EQ(first.Iterations, second.Iterations);
  EXPECT_LE(first.Iterations, crest_factor::Crest_Iteration_Cap());
}

// A search the clock ends at once still keeps the best phases seen: never
// above where it started; one tone's peak is its amplitude at any phase.
TEST(LowestCrestSearch, KeepsTheBestSoFar) {
  const auto tones = Crest_Tones({Bins_From_1(32), {}});
  const auto hurried = crest_factor::Lowest_Crest_Phases(tones, 1e-9);
  EXPECT_GE(hurried.Iterations, 1u);
  EXPECT_LE(hurried.Peak, crest_factor::Grid_Peak(tones, tones.Start_Degrees));
  EXPECT_LE(crest_factor::Grid_Peak(tones, hurried.Degrees), hurried.Peak * (1.0 + 1e-12));
  const auto one = crest_factor::Lowest_Crest_Phases(Crest_Tones({{7}, {-3.0}}), Unbounded_Seconds);
  // The grid's bound: within 0.042 dB below the true peak.
  EXPECT_LE(one.Peak, tone_sum::Level_Amplitude(-3.0));
  EXPECT_GE(one.Peak, tone_sum::Level_Amplitude(-3.0 - 0.042));
}

}  // namespace
