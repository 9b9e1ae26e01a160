// Every sine variant against a correctly rounded sine (GNU MPFR): within one
// unit in the last place, which the table's choice of words for the correctly
// rounded sine relies on; and Rounded_Sine equal to it.
// The arguments are those a table can reach: x = (i * 6.283185307179586) / D
// for i below 8,323,072 (the largest planned size) and divisors from 1e-6 up.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "planning/sine.hpp"
#include "platform/errors.hpp"

namespace planning {
// Test names and messages show a variant by its name.
void PrintTo(const TSine_Variant& variant, std::ostream* out) { *out << variant.Name; }
}  // namespace planning

namespace {

constexpr double Two_Pi = 6.283185307179586;
constexpr std::uint32_t Max_Lines = 8'323'072;
constexpr mpfr_prec_t Precision = 256;  // far beyond the 53 bits compared

class TBig {
public:
  TBig() { mpfr_init2(Value, Precision); }
  ~TBig() { mpfr_clear(Value); }
  TBig(const TBig&) = delete;
  TBig& operator=(const TBig&) = delete;
  mpfr_t Value;
};

double Next_Up(double x, int steps) {
  for (; steps > 0; --steps) x = std::nextafter(x, INFINITY);
  for (; steps < 0; ++steps) x = std::nextafter(x, -INFINITY);
  return x;
}

struct TVerdict {
  double Rounded;  // the correctly rounded sine
  double Ulps;     // |s - sin x| in units in the last place of sin x
};

TVerdict Judge(double x, double s) {
  TBig argument, exact, difference;
  mpfr_set_d(argument.Value, x, MPFR_RNDN);
  mpfr_sin(exact.Value, argument.Value, MPFR_RNDN);
  const double rounded = mpfr_get_d(exact.Value, MPFR_RNDN);
  if (mpfr_zero_p(exact.Value)) return {rounded, s == 0.0 ? 0.0 : HUGE_VAL};
  // |sin x| lies in [2^(e-1), 2^e), where one unit in the last place is 2^(e-53).
  const mpfr_exp_t e = mpfr_get_exp(exact.Value);
  mpfr_sub_d(difference.Value, exact.Value, s, MPFR_RNDN);
  mpfr_mul_2si(difference.Value, difference.Value, 53 - e, MPFR_RNDN);
  return {rounded, std::fabs(mpfr_get_d(difference.Value, MPFR_RNDN))};
}

class Sine : public testing::TestWithParam<planning::TSine_Variant> {
protected:
  void SetUp() override {
    if (!GetParam().Usable()) GTEST_SKIP() << "this processor cannot run it";
  }

  void Expect_Correct(std::vector<double> x) {
    while (x.size() % planning::Sine_Lanes != 0) x.push_back(0.0);
    std::vector<double> s(x.size());
    GetParam().Function(x.data(), s.data(), x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      const TVerdict verdict = Judge(x[k], s[k]);
      ASSERT_LE(verdict.Ulps, GetParam().Ulps) << std::hexfloat << "x = " << x[k] << ", sine " << s[k];
    }
  }
};

// Arguments of the table for divisor D at every step-th line.
std::vector<double> Table_Arguments(double D, std::uint32_t first, std::uint32_t step) {
  std::vector<double> x;
  for (std::uint32_t i = first; i < Max_Lines; i += step) x.push_back(static_cast<double>(i) * Two_Pi / D);
  return x;
}

// Multipliers m from 0 to beyond 1e13, dense at first, then growing by about 1%.
std::vector<double> Multipliers() {
  std::vector<double> m;
  for (double k = 0; k < 2000; ++k) m.push_back(k);
  for (double k = 2000; k < 2e13; k = std::floor(k * 1.01)) m.push_back(k);
  return m;
}

// The double nearest to (m + half) * pi + offset; m + half is exact for m < 2^52.
double Near_Multiple_Of_Pi(double m, double half, double offset = 0.0) {
  TBig pi, point;
  mpfr_const_pi(pi.Value, MPFR_RNDN);
  mpfr_mul_d(point.Value, pi.Value, m + half, MPFR_RNDN);
  mpfr_add_d(point.Value, point.Value, offset, MPFR_RNDN);
  return mpfr_get_d(point.Value, MPFR_RNDN);
}

// The doubles nearest to the crests and troughs (half = 0.5) or the zeros
// (half = 0) of the sine, and their neighbours a few units away.
std::vector<double> Around_Multiples_Of_Pi(double half) {
  std::vector<double> x;
  for (const double m : Multipliers()) {
    const double center = Near_Multiple_Of_Pi(m, half);
    for (int steps = -3; steps <= 3; ++steps) x.push_back(Next_Up(center, steps));
  }
  return x;
}

// Arguments where |sin x| lies close to 1 - 2^-54, halfway between 1.0 and the
// double below it: a sine that is only faithful may round either way there.
// 1 - cos(d) = 2^-54 for d = 2^-26.5, to 2^-80 relative.
std::vector<double> Around_Rounding_To_One() {
  const double d = std::sqrt(2.0) * 0x1p-27;
  std::vector<double> x;
  for (const double m : Multipliers())
    for (int j = -8; j <= 8; ++j)
      for (const double sign : {-1.0, 1.0}) x.push_back(Near_Multiple_Of_Pi(m, 0.5, sign * d * (1.0 + j * 1e-7)));
  return x;
}

TEST_P(Sine, CrestsAndTroughs) {
  Expect_Correct(Around_Multiples_Of_Pi(0.5));
  Expect_Correct(Around_Rounding_To_One());
  // Divisor 4: every odd line lies near a crest or trough, as far out as a table goes.
  Expect_Correct(Table_Arguments(4.0, 1, 202));
  Expect_Correct(Table_Arguments(-4.0, Max_Lines - 20001, 2));
  Expect_Correct(Table_Arguments(4.0 / 3.0, 1, 1002));
}

TEST_P(Sine, NearMultiplesOfPi) {
  Expect_Correct(Around_Multiples_Of_Pi(0.0));
  Expect_Correct(Table_Arguments(2.0, Max_Lines - 20000, 1));
  Expect_Correct(Table_Arguments(0.5, 1, 997));
}

TEST_P(Sine, RandomTableArguments) {
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<std::uint32_t> line(0, Max_Lines - 1);
  std::uniform_real_distribution<double> decades(-6.0, 7.0);
  std::vector<double> x;
  for (int k = 0; k < 100'000; ++k) {
    const double D = std::pow(10.0, decades(random));
    x.push_back(static_cast<double>(line(random)) * Two_Pi / D);
  }
  // Divisors as the minimum memory search writes them.
  for (const double D : {7.5, 149895.073449, 1504513.540622, 0.333333, 1.000001, 1e-6}) {
    for (int k = 0; k < 5'000; ++k) x.push_back(static_cast<double>(line(random)) * Two_Pi / D);
  }
  Expect_Correct(std::move(x));
}

// SLEEF bounds its error up to |x| = 1e14 only: beyond, the vector variants
// must still keep to their bound.
TEST_P(Sine, BeyondTheVectorRange) {
  std::vector<double> x;
  for (double m = 3.2e13; m < 1e300; m *= 1.7) {
    const double center = Near_Multiple_Of_Pi(m, 0.5);
    for (int steps = -2; steps <= 2; ++steps) x.push_back(Next_Up(center, steps));
  }
  Expect_Correct(std::move(x));
  Expect_Correct(Table_Arguments(1e-7, 1, 20'011));
  Expect_Correct(Table_Arguments(-3e-300, Max_Lines - 4000, 1));
}

TEST(RoundedSine, IsTheDoubleNearestToTheSine) {
  std::vector<double> x = Around_Multiples_Of_Pi(0.5);
  const std::vector<double> zeros = Around_Multiples_Of_Pi(0.0);
  x.insert(x.end(), zeros.begin(), zeros.end());
  x.push_back(0x1.09629a9db743cp+24);  // SLEEF's sines give the double above -1.0 here
  for (const double argument : x) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(planning::Rounded_Sine(argument)),
              std::bit_cast<std::uint64_t>(Judge(argument, 0.0).Rounded))
        << std::hexfloat << "x = " << argument;
  }
}

bool Never() { return false; }
bool Always() { return true; }

// QUARNEL_SINE's choice among made-up variants: "wide" runs nowhere.
struct TChoice_Row {
  const char* Name;
  const char* Wanted;  // the variable's value, or null when unset
  const char* Chosen;  // the variant's name, or the error message
};

const TChoice_Row Choices[] = {
    {"Unset", nullptr, "narrow"},
    {"EmptyIsUnset", "", "narrow"},
    {"Named", "plain", "plain"},
    {"FirstUsable", "narrow", "narrow"},
    {"Unusable", "wide", "This processor cannot run the sine variant \"wide\" named in QUARNEL_SINE"},
    {"Unknown", "fast", "Unknown sine variant \"fast\" in QUARNEL_SINE (known: wide, narrow, plain)"},
    {"CaseCounts", "Plain", "Unknown sine variant \"Plain\" in QUARNEL_SINE (known: wide, narrow, plain)"},
};

class ChooseSine : public testing::TestWithParam<TChoice_Row> {};

TEST_P(ChooseSine, NamesOrRaises) {
  const planning::TSine_Variant variants[] = {
      {"wide", nullptr, Never, 1.0}, {"narrow", nullptr, Always, 1.0}, {"plain", nullptr, Always, 1.0}};
  std::string chosen;
  try {
    chosen = planning::Choose_Sine(variants, GetParam().Wanted).Name;
  } catch (const platform::ESine_Variant& error) {
    chosen = error.Message();
  }
  EXPECT_EQ(chosen, GetParam().Chosen);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooseSine, testing::ValuesIn(Choices),
                         [](const auto& row) { return std::string(row.param.Name); });

INSTANTIATE_TEST_SUITE_P(Variants, Sine, testing::ValuesIn(planning::Sine_Variants()),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
