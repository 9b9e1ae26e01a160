// The NCO's tuning word and its output's line spectrum: every reported figure
// against a brute-force transform of the whole output period (A <= 24), and
// against the closed form summed directly in long double for a 48-bit
// accumulator, whose period no transform could hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "nco/nco_map.hpp"
#include "nco/nco_report.hpp"
#include "nco/rom.hpp"
#include "nco/tuning.hpp"
#include "spectrum/purity.hpp"

namespace {

// GMP does not reduce a fraction read from text, yet its arithmetic and comparisons expect lowest
// terms, hence the canonicalize.
mpq_class Rate(const char* text) {
  mpq_class value(text);
  value.canonicalize();
  return value;
}

// Rates and results are texts so that they stay exact: the last row's frequency has far more
// digits than a double holds.
struct TTuning_Row {
  const char* Name;
  const char* Wanted;
  const char* Clock;
  unsigned Bits;
  const char* Word;
  const char* Played;
};

class TuningWord : public testing::TestWithParam<TTuning_Row> {};

// The word is Wanted * 2^Bits / Clock rounded to the nearest integer, and the played frequency is
// word * Clock / 2^Bits. In TieDown 5 * 16 / 32 = 2.5 goes to the even 2, which plays 2 * 32 / 16
// = 4; in TieUp 3.5 goes to 4 and plays 8.
TEST_P(TuningWord, IsTheNearestWholeStepAndPlaysItsExactDecimal) {
  const auto& row = GetParam();
  const mpz_class word = nco::Tuning_Word(Rate(row.Wanted), Rate(row.Clock), row.Bits);
  EXPECT_EQ(word.get_str(), row.Word);
  EXPECT_EQ(nco::Exact_Decimal_Text(nco::Played_Frequency(word, Rate(row.Clock), row.Bits), '.'), row.Played);
}

INSTANTIATE_TEST_SUITE_P(Rows, TuningWord,
                         testing::Values(
                             // The user's 10 MHz DDS at 250 MHz: 171798691.84 rounds up.
                             TTuning_Row{"TenMHz", "10000000", "250000000", 32, "171798692",
                                         "10000000.00931322574615478515625"},
                             // f 2^A / F exactly halfway: ties go to the even word.
                             TTuning_Row{"TieDown", "5", "32", 4, "2", "4"},
                             TTuning_Row{"TieUp", "7", "32", 4, "4", "8"}, TTuning_Row{"Exact", "1", "16", 4, "1", "1"},
                             // 2^64 steps: the word needs all 64 bits' arithmetic.
                             TTuning_Row{"SixtyFourBits", "1", "3", 64, "6148914691236517205",
                                         "0.99999999999999999994578989137572477829"
                                         "96273599565029144287109375"}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(NcoTexts, ExactDecimalsAndHex) {
  EXPECT_EQ(nco::Exact_Decimal_Text(Rate("-1/2"), ','), "-0,5");
  EXPECT_EQ(nco::Exact_Decimal_Text(Rate("250"), '.'), "250");
  EXPECT_EQ(nco::Exact_Decimal_Text(Rate("1/1024"), '.'), "0.0009765625");
  EXPECT_EQ(nco::Hex_Text(mpz_class(171798692), 32), "0x0A3D70A4");
  // The hex text is padded to the accumulator's width, rounded up to whole digits: 13 bits need 4
  // digits, 32 bits need 8.
  EXPECT_EQ(nco::Hex_Text(mpz_class(5), 13), "0x0005");
}

// The functions return a message for a fault and an empty optional for valid input. The option's
// name and the typed text are passed in, so the message repeats what the user wrote.
TEST(NcoFaults, NameTheInputAndTheRule) {
  EXPECT_EQ(nco::Widths_Fault("--accumulator-bits", "--rom-address-bits", 8, 10),
            "--accumulator-bits 8 is below --rom-address-bits 10");
  // Equal widths are allowed: the accumulator then addresses the ROM with all its bits.
  EXPECT_FALSE(nco::Widths_Fault("--accumulator-bits", "--rom-address-bits", 10, 10));
  const mpq_class clock = Rate("1000");
  EXPECT_EQ(nco::Frequency_Fault("--sine-freq", "500", Rate("500"), clock, 8),
            "--sine-freq 500 is at or above half the clock rate");
  // 499.99 is below half the clock, but its word rounds to 2^7.
  EXPECT_EQ(nco::Frequency_Fault("--sine-freq", "499.99", Rate("49999/100"), clock, 8),
            "--sine-freq 499.99 rounds to the tuning word 2^7: half the clock rate");
  // 1 * 256 / 1000 = 0.256 rounds to word 0, which would never advance. 2 Hz gives 0.512 and thus
  // word 1, so the check further down finds no fault.
  EXPECT_EQ(nco::Frequency_Fault("--sine-freq", "1", Rate("1"), clock, 8),
            "--sine-freq 1 gives the tuning word 0: it is below half a step of the clock rate / 2^8");
  EXPECT_FALSE(nco::Frequency_Fault("--sine-freq", "2", Rate("2"), clock, 8));
}

// The output of the accumulator over one whole period, formed clock by clock.
std::vector<std::int32_t> Brute_Output(const std::vector<std::int32_t>& rom, unsigned rom_bits, unsigned bits,
                                       std::uint64_t word) {
  // Holds for widths below 64; a shift by 64 would be undefined.
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  // The accumulator returns to 0 after 2^A / gcd(word, 2^A) clocks, and that gcd is the word's
  // lowest set bit: 24690 = 2 * 12345 on 20 bits repeats after 2^19. The word must not be 0, whose
  // 64 trailing zeros would make the shift undefined.
  const std::uint64_t period = (mask + 1) >> std::countr_zero(word);
  std::vector<std::int32_t> output(period);
  // The top rom_bits of the phase address the ROM and the rest are dropped, which is the phase
  // truncation under test. If n * word passes 2^64 it wraps harmlessly, as the mask keeps low
  // bits.
  for (std::uint64_t n = 0; n < period; ++n) output[n] = rom[((n * word) & mask) >> (bits - rom_bits)];
  return output;
}

// Rom_Bits must not exceed Bits, because Brute_Output shifts by their difference.
struct TBrute_Row {
  const char* Name;
  unsigned Bits;
  unsigned Rom_Bits;
  std::uint64_t Word;
  planning::TWord_Shape Shape;
  bool Quarter_Wave;
};

class NcoAgainstBruteForce : public testing::TestWithParam<TBrute_Row> {};

TEST_P(NcoAgainstBruteForce, EveryFigureAndSpur) {
  const auto& row = GetParam();
  const mpq_class clock = Rate("250000000");
  const auto rom = nco::Rom_Values(row.Rom_Bits, row.Shape, row.Quarter_Wave);
  nco::TNco_Spectrum lines(rom);
  // Asking for the frequency that the word plays exactly makes Make_Report round back to the same
  // word.
  const mpq_class wanted = nco::Played_Frequency(row.Word, clock, row.Bits);
  const auto report = nco::Make_Report(lines, clock, wanted, row.Bits, 8);

  const auto output = Brute_Output(rom, row.Rom_Bits, row.Bits, row.Word);
  const spectrum::TPower_Spectrum power(output);
  const auto purity = spectrum::Measure_Purity(power);
  const auto spurs = spectrum::Strongest_Spurs(power, purity.Carrier_Bin, 8);
  // Bin k of the transform lies at k * clock / period. As a fraction it is exact, so frequencies
  // below are compared for equality and only levels get a tolerance.
  const mpq_class bin_hz = clock / static_cast<unsigned long>(output.size());

  // ASSERT, since with another word the remaining figures would describe a different output.
  ASSERT_EQ(report.Tuning_Word, row.Word);
  EXPECT_EQ(report.Period_Clocks, static_cast<unsigned long>(output.size()));
  EXPECT_EQ(report.Carrier_Hz, bin_hz * purity.Carrier_Bin);
  EXPECT_NEAR(report.SINAD_dB, purity.SINAD_dB, 1e-9);
  EXPECT_NEAR(report.SFDR_dBc, purity.SFDR_dBc, 1e-9);
  EXPECT_NEAR(report.ENOB_bits, purity.ENOB_bits, 1e-9);
  // Both optionals are dereferenced next, so both must hold a value.
  ASSERT_TRUE(purity.Worst_Spur_Bin && report.Worst_Spur_Hz);
  EXPECT_EQ(*report.Worst_Spur_Hz, bin_hz * *purity.Worst_Spur_Bin);
  ASSERT_EQ(report.Spurs.size(), spurs.size());
  // Compared place by place, so the order of the spurs is checked along with their values.
  for (std::size_t s = 0; s < spurs.size(); ++s) {
    EXPECT_EQ(report.Spurs[s].Frequency_Hz, bin_hz * spurs[s].Bin) << "spur " << s + 1;
    EXPECT_NEAR(report.Spurs[s].Level_dBc, spurs[s].Level_dBc, 1e-6) << "spur " << s + 1;
  }
}

// The values are the word's bits, whether it is signed, the phase in degrees and the amplitude.
// Unsigned words give the output a mean above zero, and a phase of 30 degrees starts the ROM away
// from the sine's zero.
constexpr planning::TWord_Shape Signed_12{12, true, 0.0, 1.0};
constexpr planning::TWord_Shape Unsigned_9{9, false, 0.0, 1.0};
constexpr planning::TWord_Shape Backed_Off_14{14, true, 30.0, 0.891};

// Trailing zeros of the word narrow the accumulator: 24690 leaves 19 of 20 bits, 3108 leaves 18, 5
// * 2^10 leaves 10, the ROM's own width, and 3 * 2^14 leaves 6, so the output repeats after 64
// clocks and reads a fraction of the 1024 words.
INSTANTIATE_TEST_SUITE_P(Rows, NcoAgainstBruteForce,
                         testing::Values(
                             // Odd words: the output repeats every 2^A clocks, phase truncation's spurs dominate.
                             TBrute_Row{"A20P10Word1", 20, 10, 1, Signed_12, false},
                             TBrute_Row{"A20P10Word12345", 20, 10, 12345, Signed_12, false},
                             TBrute_Row{"A20P10WordNearHalf", 20, 10, (1U << 19) - 1, Signed_12, false},
                             TBrute_Row{"A20P10Word699051", 20, 10, 699051 - (1U << 19), Unsigned_9, false},
                             TBrute_Row{"A18P10PhaseAndAmplitude", 18, 10, 77777, Backed_Off_14, false},
                             TBrute_Row{"A16P8QuarterWave", 16, 8, 1001, Signed_12, true},
                             TBrute_Row{"A24P8", 24, 8, 0x5A5A5B, Signed_12, false},
                             // Even words: a narrower accumulator, down to one that truncates
                             // nothing (A' = P) and one that skips ROM words (A' < P).
                             TBrute_Row{"A20P10Word24690", 20, 10, 24690, Signed_12, false},
                             TBrute_Row{"A20P10Word3108", 20, 10, 3108, Unsigned_9, false},  // 4 * 777
                             TBrute_Row{"A20P10NoTruncation", 20, 10, 5U << 10, Signed_12, false},
                             TBrute_Row{"A20P10SkipsWords", 20, 10, 3U << 14, Signed_12, false},
                             TBrute_Row{"A12P12", 12, 12, 5, Signed_12, true}),
                         [](const auto& row) { return std::string(row.param.Name); });

// |F(k)|^2 of the closed form, its sums taken directly in long double: the
// ROM's DFT bin by its definition, G(k) by its geometric sum's closed form.
long double Line_Power(const std::vector<std::int32_t>& rom, unsigned bits, std::uint64_t k) {
  // Needs k above 0, as the quotient g would be 0 / 0 there. For other multiples of the ROM's
  // length g is 0 and the line vanishes.
  const std::size_t words = rom.size();
  long double re = 0.0L, im = 0.0L;
  for (std::size_t a = 0; a < words; ++a) {
    // k * a is reduced modulo the ROM's length while still an integer, so the angle stays within
    // one turn and loses no precision.
    const long double angle = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>((k * a) % words) /
                              static_cast<long double>(words);
    re += static_cast<long double>(rom[a]) * std::cos(angle);
    im -= static_cast<long double>(rom[a]) * std::sin(angle);
  }
  // Reducing k in the numerator can flip the sign of g, which does not matter because g is
  // squared.
  const long double g =
      std::sin(std::numbers::pi_v<long double> * static_cast<long double>(k % words) /
               static_cast<long double>(words)) /
      std::sin(std::numbers::pi_v<long double> * std::ldexp(static_cast<long double>(k), -static_cast<int>(bits)));
  // The factor 2 adds the mirror line at 2^bits - k, which has the same power because the output
  // is real.
  return 2.0L * (re * re + im * im) * g * g;
}

struct TWide_Row {
  const char* Name;
  unsigned Rom_Bits;
  // Must be odd, so that the output runs through all 2^48 accumulator values; the sums in the test
  // rely on this.
  std::uint64_t Word;
};

class NcoAgainstClosedForm : public testing::TestWithParam<TWide_Row> {};

// Every line of a residue falls off from its first, so the strongest lines of
// all are among k < 2^(P+1); SINAD takes the power of every line but DC and
// the carrier from Parseval, sum of squares of the output less its DC.
TEST_P(NcoAgainstClosedForm, FortyEightBitAccumulator) {
  const auto& row = GetParam();
  constexpr unsigned Bits = 48;
  const mpq_class clock = Rate("250000000");
  const auto rom = nco::Rom_Values(row.Rom_Bits, Signed_12, false);
  nco::TNco_Spectrum lines(rom);
  const auto report = nco::Make_Report(lines, clock, nco::Played_Frequency(row.Word, clock, Bits), Bits, 3);

  // The power comes first in the pair, so sorting orders by power and k travels along to give the
  // line's place.
  std::vector<std::pair<long double, std::uint64_t>> strongest;
  for (std::uint64_t k = 1; k < 2 * rom.size(); ++k) strongest.emplace_back(Line_Power(rom, Bits, k), k);
  std::sort(strongest.begin(), strongest.end(), std::greater<>());
  // Over a whole period each ROM word is read 2^(A - P) times, so sums over the output are sums
  // over the ROM scaled by that power of two.
  const int wider = static_cast<int>(Bits - row.Rom_Bits);
  long double squares = 0.0L, sum = 0.0L;
  for (const auto value : rom) {
    squares += static_cast<long double>(value) * value;
    sum += value;
  }
  // Parseval: the power of all lines is 2^A times the output's sum of squares, and the DC line is
  // the square of its sum. That gives the exponents A + (A - P) for the squares and 2 * (A - P)
  // for the squared sum.
  const long double total = std::ldexp(squares, static_cast<int>(Bits) + wider) - std::ldexp(sum * sum, 2 * wider);
  const long double carrier = strongest[0].first;
  ASSERT_EQ(strongest[0].second, 1U);
  const auto place_hz = [&](std::uint64_t k) -> mpq_class {
    const std::uint64_t mask = (std::uint64_t{1} << Bits) - 1;
    const std::uint64_t m = static_cast<std::uint64_t>((nco::TWide{k} * row.Word) & mask);
    return clock * std::min(m, mask + 1 - m) / mpq_class(mpz_class(1) << Bits);
  };
  EXPECT_EQ(report.Carrier_Hz, place_hz(1));
  // DC is already out of total, so total less the carrier is noise and spurs together.
  EXPECT_NEAR(report.SINAD_dB, static_cast<double>(10.0L * std::log10(carrier / (total - carrier))), 1e-9);
  EXPECT_NEAR(report.SFDR_dBc, static_cast<double>(10.0L * std::log10(carrier / strongest[1].first)), 1e-9);
  ASSERT_EQ(report.Spurs.size(), 3U);
  for (std::size_t s = 0; s < 3; ++s) {
    // strongest[0] is the carrier, so spur s stands at s + 1.
    EXPECT_EQ(report.Spurs[s].Frequency_Hz, place_hz(strongest[s + 1].second)) << "spur " << s + 1;
    EXPECT_NEAR(report.Spurs[s].Level_dBc, static_cast<double>(10.0L * std::log10(strongest[s + 1].first / carrier)),
                1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NcoAgainstClosedForm,
                         testing::Values(TWide_Row{"P4", 4, 0x123456789ABB}, TWide_Row{"P6", 6, 0x7FFF00000001},
                                         TWide_Row{"P8", 8, 0x2AAAAAAAAAAB}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The least j of a line's residue whose place falls in a range, against a
// plain search over every j.
TEST(LeastStepInto, MatchesTheFirstStepFound) {
  // The question for each row is the least j for which (C + j * B) mod M lies from Lo to Hi, both
  // included.
  struct TRow {
    std::uint64_t C, B, M, Lo, Hi;
  };
  // From 63 in steps of 48 modulo 64 the places are 63, 47, 31, 15, so j = 3 is the first within
  // 10 to 20. Steps of 12 modulo 64 reach multiples of 4 only and miss 1 to 3; a step of 0 stays
  // at 100 and misses 101 to 120. The row starting at 17 is inside its range at j = 0.
  const std::vector<TRow> rows = {
      {5, 7, 64, 30, 33},        {0, 12, 64, 1, 3},       {63, 48, 64, 10, 20},    {9, 3, 1024, 700, 700},
      {1, 1023, 1024, 500, 510}, {17, 512, 1024, 0, 100}, {100, 0, 128, 101, 120},
  };
  for (const auto& row : rows) {
    std::optional<std::uint64_t> expected;
    // M steps are enough, since the places repeat after at most M.
    for (std::uint64_t j = 0; j < row.M && !expected; ++j)
      if (const std::uint64_t v = (row.C + j * row.B) % row.M; v >= row.Lo && v <= row.Hi) expected = j;
    const auto found = nco::Least_Step_Into(row.C, row.B, row.M, row.Lo, row.Hi);
    ASSERT_EQ(found.has_value(), expected.has_value()) << row.C << " " << row.B << " " << row.M;
    if (found) {
      EXPECT_EQ(static_cast<std::uint64_t>(*found), *expected) << row.C << " " << row.B << " " << row.M;
    }
  }
  // A 64-bit accumulator: 2^64 itself as the modulus.
  const nco::TWide period = nco::TWide{1} << 64;
  // Eleven places around 2^63 out of 2^64 are too rare to scan for, so the found step is checked
  // by computing its place, and not for being the least.
  const auto far = nco::Least_Step_Into(1, 0x9E3779B97F4A7C15U, period, period / 2 - 5, period / 2 + 5);
  ASSERT_TRUE(far);
  // The product can exceed 64 bits and is therefore formed in TWide.
  const nco::TWide place = (1 + *far * 0x9E3779B97F4A7C15U) % period;
  EXPECT_TRUE(place >= period / 2 - 5 && place <= period / 2 + 5);
}

// Each row of a map against the brute-force spectrum of its output: at a
// clock of 2^16 Hz on a 16-bit accumulator a line's place is its frequency.
TEST(NcoMap, BandAndWorstSpursAgainstBruteForce) {
  constexpr unsigned Bits = 16, Rom_Bits = 8;
  const mpq_class clock = Rate("65536");
  const auto rom = nco::Rom_Values(Rom_Bits, Signed_12, false);
  // The spectrum object is built from the ROM alone, so one serves all words of the map.
  nco::TNco_Spectrum lines(rom);
  const nco::TMap_Band band{Rate("3000"), Rate("5000"), Rate("250")};
  const auto rows = nco::Nco_Map(lines, clock, Bits, band);
  // From 3000 to 5000 in steps of 250 with both ends included: 2000 / 250 + 1 = 9 rows.
  ASSERT_EQ(rows.size(), 9U);
  for (const auto& row : rows) {
    const auto output = Brute_Output(rom, Rom_Bits, Bits, row.Tuning_Word.get_ui());
    const spectrum::TPower_Spectrum power(output);
    const auto purity = spectrum::Measure_Purity(power);
    // The period differs from row to row: word 3000 = 8 * 375 repeats after 2^13 clocks, so its
    // bins are 8 Hz apart.
    const mpq_class bin_hz = clock / static_cast<unsigned long>(output.size());
    std::optional<std::uint32_t> band_bin;
    for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k) {
      const mpq_class hz = bin_hz * k;
      // The carrier lies inside the band and would win if it were not skipped. Empty bins are left
      // out so that rounding residue is not taken for a spur.
      if (k == purity.Carrier_Bin || spectrum::Is_Empty_Bin(power, k) || hz < band.Low || hz > band.High) continue;
      // A later bin must be stronger by more than one part in 1e9, so of two equally strong lines
      // the lower one stays, whatever the transform's rounding did.
      if (!band_bin || power[k] > power[*band_bin] * (1 + 1e-9)) band_bin = k;
    }
    const auto level = [&](std::uint32_t k) { return 10.0 * std::log10(power[k] / power[purity.Carrier_Bin]); };
    const std::string wanted = row.Wanted_Hz.get_str();
    ASSERT_TRUE(band_bin && row.Band_Spur) << wanted;
    EXPECT_EQ(row.Band_Spur->Frequency_Hz, bin_hz * *band_bin) << wanted;
    EXPECT_NEAR(row.Band_Spur->Level_dBc, level(*band_bin), 1e-6) << wanted;
    ASSERT_TRUE(purity.Worst_Spur_Bin && row.Worst_Spur) << wanted;
    EXPECT_EQ(row.Worst_Spur->Frequency_Hz, bin_hz * *purity.Worst_Spur_Bin) << wanted;
    // SFDR is the positive distance from the carrier down to the worst spur, so the spur's level
    // is its negative.
    EXPECT_NEAR(row.Worst_Spur->Level_dBc, -purity.SFDR_dBc, 1e-9) << wanted;
  }
}

}  // namespace
