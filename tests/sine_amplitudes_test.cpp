// The table's amplitudes under every sine variant against the correctly
// rounded sine. Besides the variants built in, two made-up ones round the sine
// upward and downward: each is within one unit in the last place, as every
// variant must be, and wrong in the last bit wherever a variant may be. The
// words are built to lie on a rounding boundary (y* within 1e-13 of a whole
// number for 9 bits), at the crests and troughs, and whole tables.

#include "planning/sine_amplitudes.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "planning/field_access.hpp"
#include "planning/quarter_wave.hpp"
#include "planning/sine.hpp"
#include "planning/sine_table.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/reference_sine.hpp"
#include "tests/sha256.hpp"
#include "tests/temp_folder.hpp"

namespace planning {
// Test names and messages show a variant by its name.
void PrintTo(const TSine_Variant& variant, std::ostream* out) { *out << variant.Name; }
}  // namespace planning

namespace {

constexpr double Two_Pi = 6.283185307179586;
constexpr std::uint32_t Max_Lines = 8'323'072;

double Half_Range(int bits) { return (std::ldexp(1.0, bits) - 1.0) / 2.0; }

double Next_Up(double x, int steps) {
  for (; steps > 0; --steps) x = std::nextafter(x, INFINITY);
  for (; steps < 0; ++steps) x = std::nextafter(x, -INFINITY);
  return x;
}

// A block repeats its last argument: each distinct one is computed once.
template <mpfr_rnd_t Direction>
void Directed_Sines(const double* x, double* s, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    s[k] = k > 0 && x[k] == x[k - 1] ? s[k - 1] : tests::Reference_Sine(x[k], Direction);
}

// The directed sine moved one double further: up to 3 units from the exact
// sine, and beyond +-1 at the crests and troughs.
template <mpfr_rnd_t Direction>
void Far_Sines(const double* x, double* s, std::size_t count) {
  Directed_Sines<Direction>(x, s, count);
  for (std::size_t k = 0; k < count; ++k) s[k] = std::nextafter(s[k], Direction == MPFR_RNDU ? 2.0 : -2.0);
}

bool Everywhere() { return true; }

std::vector<planning::TSine_Variant> All_Variants() {
  std::vector<planning::TSine_Variant> variants(planning::Sine_Variants().begin(), planning::Sine_Variants().end());
  variants.push_back({"upward", Directed_Sines<MPFR_RNDU>, Everywhere, 1.0});
  variants.push_back({"downward", Directed_Sines<MPFR_RNDD>, Everywhere, 1.0});
  variants.push_back({"far_upward", Far_Sines<MPFR_RNDU>, Everywhere, 3.5});
  variants.push_back({"far_downward", Far_Sines<MPFR_RNDD>, Everywhere, 3.5});
  return variants;
}

struct TWord {
  std::uint32_t I;
  double D;
};

// The double nearest to target + 2 pi m.
double Plus_Periods(double target, double m) {
  mpfr_t value;
  mpfr_init2(value, 200);
  mpfr_const_pi(value, MPFR_RNDN);
  mpfr_mul_d(value, value, 2.0 * m, MPFR_RNDN);
  mpfr_add_d(value, value, target, MPFR_RNDN);
  const double x = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return x;
}

// A word of the table whose x is exactly x: a divisor next to (i * 2 pi) / x.
void Add_Word_For(double x, std::uint32_t i, std::vector<TWord>& words) {
  const double D = static_cast<double>(i) * Two_Pi / x;
  for (int steps = -4; steps <= 4; ++steps) {
    if (static_cast<double>(i) * Two_Pi / Next_Up(D, steps) == x) {
      words.push_back({i, Next_Up(D, steps)});
      return;
    }
  }
}

// Words whose y* lies within 1e-13 (scaled to the width) of a whole number k,
// at about stride-th whole number: the doubles next to x* + 2 pi m, with
// x* = asin((k - h) / h) or pi - asin(...), and the divisors that put a
// table's x on them.
std::vector<TWord> Hard_Words(int bits, int stride) {
  const double h = Half_Range(bits);
  const double tolerance = 1e-13 * h / 255.5;
  const std::uint32_t lines[] = {1, 1000, Max_Lines - 1};
  std::vector<TWord> words;
  for (double k = 1; k < 2.0 * h; k += stride) {
    mpfr_t value;
    mpfr_init2(value, 200);
    mpfr_set_d(value, (k - h) / h, MPFR_RNDN);  // exact: h and k have few bits
    mpfr_asin(value, value, MPFR_RNDN);
    const double below = mpfr_get_d(value, MPFR_RNDN);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_sub_d(value, value, below, MPFR_RNDN);
    const double above = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
    for (const double target : {below, above}) {
      for (const double m : {0.0, 1.0, 2.0, 4.0, 7.0, 13.0, 17.0, 42.0, 1000.0, 1e5}) {
        const double center = Plus_Periods(target, m);
        for (int steps = -3; steps <= 3; ++steps) {
          const double x = Next_Up(center, steps);
          const double y = planning::Rounded_Sine(x) * h + h;
          if (std::fabs(y - std::round(y)) <= tolerance) Add_Word_For(x, lines[words.size() % 3], words);
        }
      }
    }
  }
  return words;
}

// Words whose x lies near a trough, just inside and outside the distance
// 2^-26.5 where the sine stops rounding to -1.0.
std::vector<TWord> Trough_Edge_Words() {
  std::vector<TWord> words;
  const double edge = std::sqrt(2.0) * 0x1p-27;
  for (const double m : {0.0, 1.0, 1000.0, 1e6})
    for (int j = -6; j <= 6; ++j)
      for (const double sign : {-1.0, 1.0})
        Add_Word_For(Plus_Periods(-M_PI / 2 + sign * edge * (1.0 + j * 1e-8), m), Max_Lines - 1, words);
  return words;
}

std::uint16_t Amplitude(const planning::TSine_Variant& variant, const TWord& word, int bits) {
  std::uint16_t amplitude = 0;
  planning::Fill_Amplitudes(variant, word.D, {.Bits = bits}, word.I, 1, &amplitude);
  return amplitude;
}

class SineAmplitudes : public testing::TestWithParam<planning::TSine_Variant> {
protected:
  void SetUp() override {
    if (!GetParam().Usable()) GTEST_SKIP() << "this processor cannot run it";
  }
  void Expect_Rounded(const std::vector<TWord>& words, int bits) {
    for (const TWord& word : words)
      ASSERT_EQ(Amplitude(GetParam(), word, bits), planning::Sine_Amplitude(word.I, word.D, {.Bits = bits}))
          << "line " << word.I << ", divisor " << std::hexfloat << word.D << ", " << bits << " bits";
  }
};

struct TWidth_Row {
  int Bits;
  int Stride;             // every stride-th whole number
  std::size_t Min_Words;  // how many the construction finds, so that it cannot quietly find none
};

constexpr TWidth_Row Widths[] = {{9, 1, 5000}, {12, 8, 5000}, {16, 128, 5000}};

// Built once for every variant.
const std::vector<TWord>& Hard_Words_Of(int bits) {
  static const auto words = [] {
    std::vector<std::vector<TWord>> result;
    for (const TWidth_Row row : Widths) result.push_back(Hard_Words(row.Bits, row.Stride));
    return result;
  }();
  for (std::size_t k = 0; k < std::size(Widths); ++k)
    if (Widths[k].Bits == bits) return words[k];
  throw std::logic_error("no such width");
}

TEST_P(SineAmplitudes, WordsOnARoundingBoundary) {
  for (const TWidth_Row row : Widths) {
    const std::vector<TWord>& words = Hard_Words_Of(row.Bits);
    ASSERT_GE(words.size(), row.Min_Words) << row.Bits << " bits";
    Expect_Rounded(words, row.Bits);
  }
}

TEST_P(SineAmplitudes, CrestsAndTroughs) {
  Expect_Rounded(Trough_Edge_Words(), 9);
  Expect_Rounded(Trough_Edge_Words(), 1);
  // Divisor 4: every odd line is a crest or a trough.
  std::vector<TWord> words;
  for (std::uint32_t i = Max_Lines - 4001; i < Max_Lines; i += 2) words.push_back({i, 4.0});
  for (std::uint32_t i = 1; i < 4000; i += 2) words.push_back({i, -4.0 / 3.0});
  Expect_Rounded(words, 9);
  Expect_Rounded(words, 16);
  // SLEEF's sines give the double above -1.0 here.
  Expect_Rounded({{1, Two_Pi / 0x1.09629a9db743cp+24}}, 9);
}

// The table's reference: the C library's sine, and the correctly rounded one
// wherever y lies within 1e-9 of a whole number, far beyond the last bit.
std::vector<std::uint16_t> Reference_Table(double D) {
  std::vector<std::uint16_t> table(Max_Lines);
  for (std::uint32_t i = 0; i < Max_Lines; ++i) {
    const double y = std::sin(static_cast<double>(i) * Two_Pi / D) * 255.5 + 255.5;
    table[i] = static_cast<std::uint16_t>(std::fabs(y - std::round(y)) <= 1e-9 ? planning::Sine_Amplitude(i, D)
                                                                               : static_cast<int>(std::ceil(y)));
  }
  return table;
}

struct TWhole_Table_Row {
  const char* Name;
  const char* Divisor;
  const char* Sha256;  // of the table file
};

// The digests are those of the correctly rounded tables: the reference is
// checked against them too, so that every build, on every processor, must
// write these very files.
const TWhole_Table_Row Whole_Tables[] = {
    {"Default", "7.500000", "58dc237fc207cbb34392ad1ff3d097a6faedc12fae4386b6ad1df4a50773045c"},
    {"SlowSine", "149895.073449", "2cceecfe91bf003bd38fe6daf548114d2771e2627b34123d05506e0ec186b47f"},
    {"NegativeFastSine", "-0.333333", "e55a42d32078dfaffa8a2e6d45ff4caf1ba85928b4c11783149aa9878e0d10eb"},
};

// Built once for every variant.
const std::vector<std::uint16_t>& Reference_Of(const TWhole_Table_Row& row) {
  static std::vector<std::vector<std::uint16_t>> tables(std::size(Whole_Tables));
  auto& table = tables[static_cast<std::size_t>(&row - Whole_Tables)];
  if (table.empty()) table = Reference_Table(std::strtod(row.Divisor, nullptr));
  return table;
}

// The amplitude of line i as the shaped formula defines it, written out apart
// from the table's code, with MPFR's correctly rounded sine.
std::uint16_t Shaped_Reference(std::uint32_t i, double D, const planning::TSine_Shape& shape) {
  const double phi = shape.Phase_Degrees * 3.141592653589793 / 180.0;
  const double x = static_cast<double>(i) * Two_Pi / D + phi;
  const double h = Half_Range(shape.Bits);
  return static_cast<std::uint16_t>(std::ceil(tests::Reference_Sine(x) * (h * shape.Amplitude) + h));
}

struct TShaped_Word {
  std::uint32_t I;
  double D;
  planning::TSine_Shape Shape;
};

std::ostream& operator<<(std::ostream& out, const TShaped_Word& word) {
  return out << "line " << word.I << ", divisor " << std::hexfloat << word.D << ", " << std::dec << word.Shape.Bits
             << " bits, phase " << std::hexfloat << word.Shape.Phase_Degrees << ", amplitude " << word.Shape.Amplitude
             << std::defaultfloat;
}

void Expect_Shaped(const planning::TSine_Variant& variant, const std::vector<TShaped_Word>& words) {
  for (const TShaped_Word& word : words) {
    std::uint16_t amplitude = 0;
    planning::Fill_Amplitudes(variant, word.D, word.Shape, word.I, 1, &amplitude);
    ASSERT_EQ(amplitude, Shaped_Reference(word.I, word.D, word.Shape)) << word;
  }
}

// The shapes whose words are built to lie on a rounding boundary: phases that
// move x by whole and odd parts of a turn, far beyond one, and swings below
// full scale, among them the largest double below 1.
struct THard_Shape_Row {
  planning::TSine_Shape Shape;
  int Stride;             // every stride-th whole number
  std::size_t Min_Words;  // how many the construction finds, so that it cannot quietly find none
};

const THard_Shape_Row Hard_Shapes[] = {
    {{9, 90.0, 1.0}, 1, 3000},  // the cosine
    {{9, -33.3, 0.5}, 1, 2500},
    {{2, 10.0, 0.9}, 1, 15},  // the narrowest word: y* near 1 and 2
    {{8, 200.25, 0.75}, 1, 600},
    {{12, 123.456, 0.7}, 8, 2500},
    {{16, 45.0, 0x1.fffffffffffffp-1}, 128, 3000},  // g a unit below h
    {{16, -1000.0, 0.3}, 32, 4500},                 // almost three turns back
};

// A line and divisor whose x = (i * 2 pi) / D + phi is exactly x: a turn t with
// t + phi == x, then a divisor that gives that turn.
void Add_Shaped_Word_For(double x, std::uint32_t i, const planning::TSine_Shape& shape,
                         std::vector<TShaped_Word>& words) {
  const double phi = shape.Phase_Degrees * 3.141592653589793 / 180.0;
  for (int steps = -4; steps <= 4; ++steps) {
    const double turn = Next_Up(x - phi, steps);
    if (turn == 0.0 || turn + phi != x) continue;
    std::vector<TWord> found;
    Add_Word_For(turn, i, found);
    if (!found.empty()) words.push_back({i, found.front().D, shape});
    return;
  }
}

// Words of the shape whose y* lies within 1e-13 (scaled to the width) of a
// whole number k: x near asin((k - h) / g) + 2 pi m, or pi less it, with m
// counted from the phase so that x and phi have like magnitudes.
std::vector<TShaped_Word> Hard_Shaped_Words(const THard_Shape_Row& row) {
  const planning::TSine_Shape& shape = row.Shape;
  const double h = Half_Range(shape.Bits);
  const double g = h * shape.Amplitude;
  const double tolerance = 1e-13 * h / 255.5;
  const double first_turn = std::nearbyint(shape.Phase_Degrees / 360.0);
  const std::uint32_t lines[] = {1, 1000, Max_Lines - 1};
  std::vector<TShaped_Word> words;
  for (double k = std::ceil(h - g); k <= h + g; k += row.Stride) {
    mpfr_t value;
    mpfr_init2(value, 200);
    mpfr_set_d(value, k - h, MPFR_RNDN);  // exact: h and k have few bits
    mpfr_div_d(value, value, g, MPFR_RNDN);
    mpfr_asin(value, value, MPFR_RNDN);
    const double below = mpfr_get_d(value, MPFR_RNDN);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_sub_d(value, value, below, MPFR_RNDN);
    const double above = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
    for (const double target : {below, above}) {
      for (const double m : {0.0, 1.0, 2.0, 7.0, 42.0, 1000.0, 1e5}) {
        const double center = Plus_Periods(target, first_turn + m);
        for (int steps = -3; steps <= 3; ++steps) {
          const double x = Next_Up(center, steps);
          const double y = planning::Rounded_Sine(x) * g + h;
          if (std::fabs(y - std::round(y)) <= tolerance) Add_Shaped_Word_For(x, lines[words.size() % 3], shape, words);
        }
      }
    }
  }
  return words;
}

// Built once for every variant.
const std::vector<TShaped_Word>& Hard_Shaped_Words_Of(const THard_Shape_Row& row) {
  static std::vector<std::vector<TShaped_Word>> words(std::size(Hard_Shapes));
  auto& found = words[static_cast<std::size_t>(&row - Hard_Shapes)];
  if (found.empty()) found = Hard_Shaped_Words(row);
  return found;
}

TEST_P(SineAmplitudes, ShapedWordsOnARoundingBoundary) {
  for (const auto& row : Hard_Shapes) {
    const auto& words = Hard_Shaped_Words_Of(row);
    ASSERT_GE(words.size(), row.Min_Words) << row.Shape.Bits << " bits, phase " << row.Shape.Phase_Degrees;
    Expect_Shaped(GetParam(), words);
  }
}

// A swing a unit below full scale puts the trough at h - g > 0: amplitude 1
// where the full-scale sine gives 0.
TEST_P(SineAmplitudes, TroughsOfASwingJustBelowFullScale) {
  std::vector<TShaped_Word> words;
  for (const int bits : {9, 16})
    for (const double amplitude : {0x1.fffffffffffffp-1, 0x1.ffffffffffffep-1, 1.0})
      for (std::uint32_t i = Max_Lines - 401; i < Max_Lines; i += 2) words.push_back({i, 4.0, {bits, 0.0, amplitude}});
  Expect_Shaped(GetParam(), words);
}

// Whole tables of shapes across the widths, word for word.
TEST_P(SineAmplitudes, ShapedTables) {
  const planning::TSine_Shape shapes[] = {
      {2, 0.0, 1.0},        {2, 90.0, 0.5},          {8, 90.0, 1.0},    {8, -45.5, 0.8912509381337456},
      {9, 12345.678, 0.25}, {9, 360.0, 1.0},         {12, 1e6, 0.999},  {12, -90.0, 1e-3},
      {16, 0.01, 1.0},      {16, 270.0, 0.70710678}, {16, -1e-300, 1.0}};
  for (const auto& shape : shapes) {
    for (const double D : {7.5, -3.3, 149895.073449}) {
      std::vector<std::uint16_t> table(4099);
      planning::Fill_Amplitudes(GetParam(), D, shape, 1'000'000, 4099, table.data());
      for (std::uint32_t k = 0; k < table.size(); ++k)
        ASSERT_EQ(table[k], Shaped_Reference(1'000'000 + k, D, shape)) << TShaped_Word{1'000'000 + k, D, shape};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SineAmplitudes, testing::ValuesIn(All_Variants()),
                         [](const auto& row) { return std::string(row.param.Name); });

class WholeTables : public testing::TestWithParam<planning::TSine_Variant> {
protected:
  void SetUp() override {
    if (!GetParam().Usable()) GTEST_SKIP() << "this processor cannot run it";
  }
};

TEST_P(WholeTables, EqualTheCorrectlyRoundedTable) {
  for (const auto& row : Whole_Tables) {
    const double D = std::strtod(row.Divisor, nullptr);
    std::vector<std::uint16_t> table(Max_Lines);
    planning::Fill_Amplitudes(GetParam(), D, {}, 0, Max_Lines, table.data());
    const std::vector<std::uint16_t>& reference = Reference_Of(row);
    const auto [got, want] = std::mismatch(table.begin(), table.end(), reference.begin());
    ASSERT_TRUE(got == table.end()) << row.Name << ": line " << got - table.begin() << " reads " << *got << ", not "
                                    << *want;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, WholeTables, testing::ValuesIn(planning::Sine_Variants()),
                         [](const auto& row) { return std::string(row.param.Name); });

// ceil(h cos(2 pi i / D) + h) in exact arithmetic (200 bits).
std::uint16_t Cosine_Amplitude(std::uint32_t i, double D, int bits) {
  const double h = Half_Range(bits);
  mpfr_t value;
  mpfr_init2(value, 200);
  mpfr_const_pi(value, MPFR_RNDN);
  mpfr_mul_d(value, value, 2.0 * i, MPFR_RNDN);
  mpfr_div_d(value, value, D, MPFR_RNDN);
  mpfr_cos(value, value, MPFR_RNDN);
  mpfr_mul_d(value, value, h, MPFR_RNDN);
  mpfr_add_d(value, value, h, MPFR_RNDN);
  mpfr_ceil(value, value);
  const auto amplitude = static_cast<std::uint16_t>(mpfr_get_ui(value, MPFR_RNDN));
  mpfr_clear(value);
  return amplitude;
}

// I and Q: the table at phase 90 is the cosine's, word for word, at every width.
TEST(QuadratureTable, IsTheCosineTable) {
  for (const int bits : {2, 8, 9, 12, 16}) {
    for (const double D : {7.5, 8.0, 149895.073449}) {
      const auto table = planning::Build_Table(1920, D, {bits, 90.0, 1.0});
      for (std::uint32_t i = 0; i < 1920; ++i)
        ASSERT_EQ(table[i], Cosine_Amplitude(i, D, bits)) << bits << " bits, divisor " << D << ", line " << i;
    }
  }
}

std::string Table_Text(const std::vector<std::uint16_t>& table) {
  std::string text;
  for (const std::uint16_t amplitude : table) text.append(std::to_string(amplitude)).append("\r\n");
  return text;
}

// The correctly rounded tables have the digests that every build, on every
// processor, must write; the command writes the first of them.
TEST(TableFile, HasTheDigestOfTheCorrectlyRoundedTable) {
  for (const auto& row : Whole_Tables) EXPECT_EQ(tests::Sha256(Table_Text(Reference_Of(row))), row.Sha256) << row.Name;
  const tests::TTemp_Folder folder(true);
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Divisor_Edit, Whole_Tables[0].Divisor);
  fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, std::to_string(Max_Lines));
  fields.Replace_Text(planning::TField::File_Name_Edit, "table.txt");
  table_formats::Write_Sinewave(fields);
  EXPECT_EQ(tests::Sha256(tests::Read_File("table.txt")), Whole_Tables[0].Sha256);
}

// The memories of the quarter-wave tests: every N from 4 to 256 and a
// sample of larger ones up to 65,536.
std::vector<std::uint32_t> Quarter_Wave_Sizes() {
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t N = 4; N <= 256; N += 4) sizes.push_back(N);
  for (const std::uint32_t N : {1'024u, 4'092u, 12'288u, 65'536u}) sizes.push_back(N);
  return sizes;
}

// The double sines of the quarter's x = ((2i + 1) * pi) / N, correctly rounded.
std::vector<double> Quarter_Sines(std::uint32_t N) {
  std::vector<double> sines;
  for (std::uint32_t i = 0; i < N / 4; ++i)
    sines.push_back(tests::Reference_Sine((static_cast<double>(2 * i + 1) * 3.141592653589793) / N));
  return sines;
}

class QuarterWave : public testing::TestWithParam<planning::TSine_Variant> {};

// Every word is the rule's, ceil(s * g + h) of the correctly rounded sine,
// whatever the variant's last bits, at full scale and backed off.
TEST_P(QuarterWave, EveryWordIsTheRules) {
  for (const std::uint32_t N : Quarter_Wave_Sizes()) {
    const auto sines = Quarter_Sines(N);
    for (int bits = 2; bits <= 16; ++bits) {
      for (const double amplitude : {1.0, 0.7}) {
        const double h = Half_Range(bits), g = h * amplitude;
        const auto quarter = planning::Quarter_Wave_Amplitudes(GetParam(), N, bits, amplitude);
        ASSERT_EQ(quarter.size(), N / 4);
        for (std::uint32_t i = 0; i < N / 4; ++i)
          ASSERT_EQ(quarter[i], static_cast<std::uint16_t>(std::ceil(sines[i] * g + h)))
              << "N " << N << ", " << bits << " bits, amplitude " << amplitude << ", word " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, QuarterWave, testing::ValuesIn(All_Variants()),
                         [](const auto& row) { return std::string(row.param.Name); });

// The whole period rebuilt from the quarter as a reader does: word N/2 - 1 - i
// mirrors word i, and word N/2 + i negates word i, -v in two's complement and
// 2^B - a in offset binary. Values v when signed, else codes a.
std::vector<std::int64_t> Rebuilt_Period(const std::vector<std::uint16_t>& quarter, int bits, bool is_signed) {
  const std::size_t N = 4 * quarter.size();
  const std::int64_t half_scale = std::int64_t{1} << (bits - 1);
  std::vector<std::int64_t> period(N);
  for (std::size_t j = 0; j < N / 2; ++j) {
    const std::int64_t a = quarter[j < N / 4 ? j : N / 2 - 1 - j];
    period[j] = is_signed ? a - half_scale : a;
  }
  for (std::size_t j = N / 2; j < N; ++j)
    period[j] = is_signed ? -period[j - N / 2] : (std::int64_t{1} << bits) - period[j - N / 2];
  return period;
}

// The sines of the period of N words, sin((2j + 1) pi / N) for every j < N,
// in exact arithmetic (200 bits).
class TExact_Sines {
public:
  explicit TExact_Sines(std::uint32_t N) : Sines(N) {
    for (std::uint32_t j = 0; j < N; ++j) {
      mpfr_init2(Sines[j].Value, 200);
      mpfr_const_pi(Sines[j].Value, MPFR_RNDN);
      mpfr_mul_ui(Sines[j].Value, Sines[j].Value, 2 * j + 1, MPFR_RNDN);
      mpfr_div_ui(Sines[j].Value, Sines[j].Value, N, MPFR_RNDN);
      mpfr_sin(Sines[j].Value, Sines[j].Value, MPFR_RNDN);
    }
  }
  TExact_Sines(const TExact_Sines&) = delete;
  TExact_Sines& operator=(const TExact_Sines&) = delete;
  ~TExact_Sines() {
    for (auto& sine : Sines) mpfr_clear(sine.Value);
  }

  // The full-scale period, ceil(h s + h) exactly, as values v when signed.
  std::vector<std::int64_t> Period(int bits, bool is_signed) const {
    const double h = Half_Range(bits);
    std::vector<std::int64_t> period;
    mpfr_t y;
    mpfr_init2(y, 200);
    for (const auto& sine : Sines) {
      mpfr_mul_d(y, sine.Value, h, MPFR_RNDN);
      mpfr_add_d(y, y, h, MPFR_RNDN);
      mpfr_ceil(y, y);
      const auto a = static_cast<std::int64_t>(mpfr_get_si(y, MPFR_RNDN));
      period.push_back(is_signed ? a - (std::int64_t{1} << (bits - 1)) : a);
    }
    mpfr_clear(y);
    return period;
  }

private:
  struct TSine {
    mpfr_t Value;
  };
  std::vector<TSine> Sines;
};

// The reader's period is the exact sine's, word for word, in both encodings.
TEST(QuarterWavePeriod, RebuiltIsTheExactPeriod) {
  for (const std::uint32_t N : Quarter_Wave_Sizes()) {
    const TExact_Sines exact(N);
    for (int bits = 2; bits <= 16; ++bits) {
      const auto quarter = planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), N, bits, 1.0);
      for (const bool is_signed : {false, true})
        ASSERT_EQ(Rebuilt_Period(quarter, bits, is_signed), exact.Period(bits, is_signed))
            << "N " << N << ", " << bits << " bits" << (is_signed ? " signed" : "");
    }
  }
}

// The block kernel of the amplitudes, for the sine and the sum alike: y =
// v + 255.5 (scale 1, h 255.5, exact for these v), ceil(y) kept within 0 ..
// 511, and the near flag for a y within 2^-30 of a whole number below 510.5.
// Each row's value sits in lanes of every position of a vector (first, last,
// the second half of 16) among values far from any whole number.
struct TCeiling_Row {
  const char* Name;
  double Y;
  std::uint16_t Amplitude;
  bool Near;
};

const std::vector<TCeiling_Row> Ceiling_Rows = {
    {"Zero", 0.0, 0, true},
    {"JustBelowZero", -0x1p-40, 0, true},      // a sine a unit beyond -1 at a trough
    {"BelowZeroBeyondReach", -0.4, 0, false},  // no sine reaches it: still the ceiling
    {"Quarter", 0.25, 1, false},
    {"Whole", 100.0, 100, true},
    {"JustAboveWhole", 100.0 + 0x1p-40, 101, true},  // within near: the slow path decides
    {"JustBelowWhole", 100.0 - 0x1p-40, 100, true},
    {"BeyondNear", 100.0 + 0x1p-20, 101, false},
    // Ties: the nearest whole number is the even one, below or above.
    {"TieBelowEven", 100.5, 101, false},
    {"TieAboveEven", 101.5, 102, false},
    {"BelowTop", 510.0, 510, true},
    {"Top", 510.5, 511, false},
    {"Crest", 511.0, 511, false},                 // whole, but above the top: no slow path
    {"AboveCrest", 511.0 + 0x1p-40, 511, false},  // a sine a unit beyond +1 at a crest
    {"FarAboveCrest", 600.25, 511, false},
};

class BlockCeilings : public testing::TestWithParam<TCeiling_Row> {};

TEST_P(BlockCeilings, KeepsTheCeilingAndFlagsNearWholeNumbers) {
  const TCeiling_Row& row = GetParam();
  const planning::TCeiling_Terms terms{1.0, 255.5, 0x1p-30, 510.5};
  for (const std::size_t at : {0u, 7u, 8u, 15u, 16u, 263u, 511u}) {
    std::vector<double> v(planning::Ceiling_Block, 300.25 - 255.5);
    v[at] = row.Y - 255.5;
    std::vector<std::uint16_t> amplitudes(planning::Ceiling_Block);
    EXPECT_EQ(planning::Block_Ceilings(v.data(), terms, amplitudes.data()), row.Near) << "at " << at;
    for (std::size_t k = 0; k < amplitudes.size(); ++k)
      ASSERT_EQ(amplitudes[k], k == at ? row.Amplitude : 301) << "row at " << at << ", word " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockCeilings, testing::ValuesIn(Ceiling_Rows),
                         [](const testing::TestParamInfo<TCeiling_Row>& row) { return row.param.Name; });

}  // namespace
