// The plan's search with its jumps against the search that tries every size
// one by one, kept here as the reference, over ranges it can cover.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "memory_plan/fraction_window.hpp"
#include "memory_plan/plan_search.hpp"
#include "tone_sum/tone_sum.hpp"

namespace {

using memory_plan::TPlan_End;
using memory_plan::TPlan_Request;

__extension__ typedef unsigned __int128 TWide;  // NOLINT(modernize-use-using): __extension__ takes no alias

mpq_class Wide_Value(const mpz_class& value) { return value; }
mpq_class Wide_Value(TWide value) {
  return mpq_class(mpz_class(static_cast<unsigned long>(value >> 64)) * mpz_class("18446744073709551616") +
                   static_cast<unsigned long>(value));
}

// The search before it jumped, one size after another from the first size
// that holds a period of every tone: each tone's error min(r, q - r) / (N p)
// with r = N p mod q stepped by S p mod q, a record when every tone's is below
// the worst error of the record before. On 128-bit integers where N p fits in
// 63 bits, on GMP's otherwise.
template <class TInt>
TInt From_Mpz(const mpz_class& value) {
  if constexpr (std::is_same_v<TInt, mpz_class>)
    return value;
  else
    return static_cast<TWide>(value.get_ui());
}

template <class TInt>
struct TReference_Tone {
  TInt P, Q, Residue, Advance, Scaled, P_Step, Error;
};

template <class TInt>
TPlan_End Linear_Search(const TPlan_Request& request, std::uint64_t first, std::deque<std::uint32_t>& kept) {
  std::vector<mpq_class> ratios;
  std::vector<TReference_Tone<TInt>> tones;
  for (const auto& tone : request.Tones) {
    const mpq_class ratio = tone / request.Clock_Rate;
    const mpz_class scaled = ratio.get_num() * mpz_class(std::to_string(first));
    const mpz_class p_step = ratio.get_num() * request.Step;
    tones.push_back({From_Mpz<TInt>(ratio.get_num()), From_Mpz<TInt>(ratio.get_den()),
                     From_Mpz<TInt>(mpz_class(scaled % ratio.get_den())),
                     From_Mpz<TInt>(mpz_class(p_step % ratio.get_den())), From_Mpz<TInt>(scaled),
                     From_Mpz<TInt>(p_step), TInt(0)});
    ratios.push_back(ratio);
  }
  std::optional<std::pair<TInt, TInt>> best;  // the worst error of the last record
  std::optional<mpq_class> tolerance;
  if (request.Tolerance_PPM) tolerance = *request.Tolerance_PPM / 1'000'000;
  for (std::uint64_t size = first; size <= request.Max_Size; size += request.Step) {
    const TReference_Tone<TInt>* worst = nullptr;
    bool beats = true;
    for (auto& tone : tones) {
      if (size != first) {
        tone.Residue += tone.Advance;
        if (tone.Residue >= tone.Q) tone.Residue -= tone.Q;
        tone.Scaled += tone.P_Step;
      }
      tone.Error = std::min<TInt>(tone.Residue, tone.Q - tone.Residue);
      beats = beats && (!best || tone.Error * best->second < best->first * tone.Scaled);
      if (!worst || worst->Error * tone.Scaled < tone.Error * worst->Scaled) worst = &tone;
    }
    if (!beats || (request.Sum && !tone_sum::Tones_Fit(static_cast<std::uint32_t>(size), ratios))) continue;
    best = {worst->Error, worst->Scaled};
    if (kept.size() == request.Listed) kept.pop_front();
    kept.push_back(static_cast<std::uint32_t>(size));
    if (worst->Error == 0) return TPlan_End::Exact;
    if (tolerance && Wide_Value(worst->Error) <= *tolerance * Wide_Value(worst->Scaled))
      return TPlan_End::Within_Tolerance;
  }
  return TPlan_End::Largest_Size;
}

memory_plan::TPlan_Search Linear_Search(const TPlan_Request& request) {
  memory_plan::TPlan_Search result;
  mpz_class least = std::max<std::uint32_t>(request.Min_Size, 1);
  bool wide = true;
  for (const auto& tone : request.Tones) {
    const mpq_class ratio = tone / request.Clock_Rate;
    least = std::max(least, memory_plan::Least_Size_For(ratio));
    wide = wide && mpz_sizeinbase(mpz_class(ratio.get_num() * (request.Max_Size + request.Step)).get_mpz_t(), 2) < 63 &&
           mpz_sizeinbase(ratio.get_den_mpz_t(), 2) < 63;
  }
  const mpz_class first = (least + request.Step - 1) / request.Step * request.Step;
  if (first > request.Max_Size) return result;
  std::deque<std::uint32_t> kept;
  result.End = wide ? Linear_Search<TWide>(request, first.get_ui(), kept)
                    : Linear_Search<mpz_class>(request, first.get_ui(), kept);
  result.Candidates.assign(kept.begin(), kept.end());
  return result;
}

std::string Describe(const TPlan_Request& request) {
  std::string text = "F " + request.Clock_Rate.get_str() + " tones";
  for (const auto& tone : request.Tones) text += " " + tone.get_str();
  text += " S " + std::to_string(request.Step) + " M " + std::to_string(request.Min_Size) + " X " +
          std::to_string(request.Max_Size) + " K " + std::to_string(request.Listed);
  if (request.Tolerance_PPM) text += " ppm " + request.Tolerance_PPM->get_str();
  return text + (request.Sum ? " sum" : "");
}

// A random request over at most 40,000 sizes: tones from a few periods to
// beyond half the clock, denominators up to 10^15, numerators past 2^63 now
// and then (the search on GMP's integers), tolerances about the errors met.
TPlan_Request Random_Request(std::mt19937_64& random) {
  auto below = [&](std::uint64_t bound) { return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random); };
  const std::uint32_t steps[] = {1, 1, 2, 3, 7, 64, 128, 1000};
  TPlan_Request request;
  request.Step = steps[below(std::size(steps))];
  request.Clock_Rate = mpq_class(static_cast<unsigned long>(below(1'000'000) + 1));
  const std::uint64_t denominator = std::uint64_t{1} << below(51);
  const std::uint64_t tones = below(3) + 1;
  for (std::uint64_t t = 0; t < tones; ++t) {
    mpz_class numerator(static_cast<unsigned long>(below(denominator) + 1));
    if (below(10) == 0) numerator *= mpz_class("100000000000000000000");
    mpq_class ratio(numerator, mpz_class(static_cast<unsigned long>(denominator + below(1000))));
    ratio.canonicalize();
    if (below(8) == 0) ratio += 1;  // above the clock: plays as its alias
    request.Tones.emplace_back(ratio * request.Clock_Rate);
  }
  request.Min_Size = static_cast<std::uint32_t>(below(below(2) == 0 ? 1'000 : 50'000'000));
  request.Max_Size = request.Min_Size + static_cast<std::uint32_t>(below(40'000)) * request.Step;
  if (below(3) == 0) {
    request.Tolerance_PPM = mpq_class(static_cast<unsigned long>(below(100'000)), 1000);
    request.Tolerance_PPM->canonicalize();
  }
  const std::uint32_t listed[] = {1, 2, 5, 12, 100'000};
  request.Listed = listed[below(std::size(listed))];
  request.Sum = below(4) == 0;
  return request;
}

TEST(PlanSearch, JumpsFindWhatTryingEverySizeFinds) {
  std::mt19937_64 random(20261218);
  int ended_early = 0, jumped = 0;
  for (int c = 0; c < 1500; ++c) {
    const TPlan_Request request = Random_Request(random);
    const auto expected = Linear_Search(request);
    const auto plan = memory_plan::Search_Plan(request);
    ASSERT_EQ(plan.Candidates, expected.Candidates) << Describe(request);
    ASSERT_EQ(plan.End, expected.End) << Describe(request);
    if (plan.End != TPlan_End::Largest_Size) ++ended_early;
    if (!plan.Candidates.empty() && (plan.Candidates.back() - request.Min_Size) / request.Step > 1000) ++jumped;
  }
  EXPECT_GE(ended_early, 100);
  EXPECT_GE(jumped, 300);
}

struct TRun_Row {
  const char* Name;
  TPlan_Request Request;
  TPlan_End End;
};

// Long runs of records, passed over at once: every size from the first (a
// tone that plays one period, approached from below), and every 81st (the
// fractions that step by 10/81 towards 0.1234567891234).
std::vector<TRun_Row> Run_Rows() {
  using Q = mpq_class;
  return {
      {"EverySize", {Q(1'000'000'000), {Q(1)}, 1, 1, 500'400'000, {}}, TPlan_End::Largest_Size},
      {"EverySizeToTolerance", {Q(1'000'000'000), {Q(1)}, 1, 1, 500'400'000, Q(999'000)}, TPlan_End::Within_Tolerance},
      {"EverySizeToExact", {Q(1'000), {Q(1)}, 1, 1, 5'000, {}}, TPlan_End::Exact},
      {"Every81st", {Q(1'000'000'000), {Q("617283945617/5000")}, 1, 6'000'000, 6'600'000, {}}, TPlan_End::Largest_Size},
      {"Every81stToTolerance",
       {Q(1'000'000'000), {Q("617283945617/5000")}, 1, 6'000'000, 6'600'000, Q(3, 400)},
       TPlan_End::Within_Tolerance},
      {"Every81stStepThree",
       {Q(1'000'000'000), {Q("617283945617/5000")}, 3, 18'000'000, 19'800'000, {}},
       TPlan_End::Largest_Size},
  };
}

class RunOfRecords : public testing::TestWithParam<TRun_Row> {};

TEST_P(RunOfRecords, MatchesTryingEverySize) {
  TPlan_Request request = GetParam().Request;
  for (const std::uint32_t listed : {1u, 12u, 100'000u}) {
    request.Listed = listed;
    const auto expected = Linear_Search(request);
    const auto plan = memory_plan::Search_Plan(request);
    EXPECT_EQ(expected.End, GetParam().End);
    EXPECT_EQ(plan.Candidates, expected.Candidates) << listed;
    EXPECT_EQ(plan.End, expected.End) << listed;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RunOfRecords, testing::ValuesIn(Run_Rows()),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TWindow_Row {
  const char* Name;
  const char* Lower;
  const char* Upper;
  std::uint64_t Least;
  std::uint64_t First;
};

// Ends that are themselves fractions of the denominators tried stay outside.
const TWindow_Row Window_Rows[] = {
    {"SimplestFraction", "1/3", "1/2", 1, 5},
    {"AboveTheSimplest", "1/3", "1/2", 6, 7},
    {"EndsOutside", "1/2", "1", 1, 3},
    {"FromZero", "0", "1/10", 1, 11},
    {"FromZeroAboveTheLeast", "0", "1/10", 12, 12},
    {"WholeNumberInside", "7/3", "5/2", 1, 5},
    {"BeyondOne", "5/4", "3/2", 1, 3},
    // 10/81 itself and its multiples are outside.
    {"NarrowAboveABound", "10/81", "100000081/810000000", 82, 123533},
};

class FractionWindow : public testing::TestWithParam<TWindow_Row> {};

TEST_P(FractionWindow, FirstDenominatorInside) {
  const TWindow_Row& row = GetParam();
  EXPECT_EQ(memory_plan::First_Denominator_Inside(mpq_class(row.Lower), mpq_class(row.Upper),
                                                  mpz_class(static_cast<unsigned long>(row.Least))),
            mpz_class(static_cast<unsigned long>(row.First)));
}

INSTANTIATE_TEST_SUITE_P(Rows, FractionWindow, testing::ValuesIn(Window_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// Every m from the least until one holds a fraction strictly inside.
TEST(FractionWindow, MatchesTryingEveryDenominator) {
  std::mt19937_64 random(7);
  auto below = [&](std::uint64_t bound) { return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random); };
  for (int c = 0; c < 20'000; ++c) {
    const std::uint64_t den = below(5000) + 1;
    const std::uint64_t low = below(3 * den);
    const mpq_class lower = mpq_class(static_cast<unsigned long>(low), static_cast<unsigned long>(den));
    const mpq_class upper =
        lower + mpq_class(static_cast<unsigned long>(below(50) + 1), static_cast<unsigned long>(below(50'000) + 1));
    const std::uint64_t least = below(3000) + 1;
    std::uint64_t m = least;
    for (;; ++m) {
      const mpz_class n = mpz_class(lower * static_cast<unsigned long>(m)) + 1;  // the least integer above m lower
      if (mpq_class(n, static_cast<unsigned long>(m)) < upper) break;
    }
    ASSERT_EQ(memory_plan::First_Denominator_Inside(mpq_class(lower), mpq_class(upper),
                                                    mpz_class(static_cast<unsigned long>(least))),
              mpz_class(static_cast<unsigned long>(m)))
        << lower.get_str() << " " << upper.get_str() << " from " << least;
  }
}

// 2^31 - 1 sizes of one tone: the search jumps, and still tells progress the
// sizes passed, in order, and ends when progress raises.
TEST(PlanSearch, ProgressIsToldAcrossJumpsAndCanEndTheSearch) {
  const TPlan_Request request{mpq_class(1'000'000'000), {mpq_class("617283945617/5000")}, 1, 1, 2'147'483'647, {}};
  std::vector<std::uint32_t> done;
  const auto plan =
      memory_plan::Search_Plan(request, [&](planning::TTable_Step step, std::uint32_t tried, std::uint32_t total) {
        EXPECT_EQ(step, planning::TTable_Step::Searching);
        EXPECT_EQ(total, 2'147'483'643u);  // from 5 words, the least that holds a period
        done.push_back(tried);
      });
  ASSERT_FALSE(done.empty());
  for (std::size_t i = 1; i < done.size(); ++i)
    EXPECT_GE(done[i] / memory_plan::Search_Progress_Step, done[i - 1] / memory_plan::Search_Progress_Step + 1);
  EXPECT_LE(done.back(), plan.Candidates.back());
  EXPECT_GT(done.back(), plan.Candidates.back() - 2 * memory_plan::Search_Progress_Step);
  EXPECT_THROW(memory_plan::Search_Plan(request, [](auto, auto, auto) { throw std::runtime_error("stop"); }),
               std::runtime_error);
}

}  // namespace
