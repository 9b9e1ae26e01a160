/*
 * Checks the choice of a memory size that holds whole periods of the tones, first as a bare
 * search, then as a command on text fields. Search_Plan is compared with a slow search in exact
 * fractions written here. For the command, field texts and options go into Make_Plan, whose plan
 * is printed by Plan_Text and written back by Apply_Plan. The last part runs Calculate_Min_Memory
 * and checks the notes drawn from its result. The number format is shared by the whole process, so
 * a test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "memory_plan/calculate_notes.hpp"
#include "memory_plan/plan_command.hpp"
#include "memory_plan/plan_search.hpp"
#include "number_text/exact_decimal.hpp"
#include "platform/errors.hpp"
#include "tests/child_process.hpp"
#include "tests/default_reports.hpp"
#include "tests/sanitizer.hpp"

namespace {

using memory_plan::TPlan_End;
using memory_plan::TPlan_Request;
using planning::TField;

// The nearest whole number to value, ties to even, from the definition.
mpz_class Nearest_Even(const mpq_class& value) {
  // Rounds down after adding a half. If the sum is whole, value lay midway, and an odd result
  // steps back to the even one: 5/2 gives 3, then 2, while 7/2 gives 4 and stays.
  const mpq_class lifted = value + mpq_class(1, 2);
  mpz_class n;
  mpz_fdiv_q(n.get_mpz_t(), lifted.get_num_mpz_t(), lifted.get_den_mpz_t());
  if (lifted.get_den() == 1 && mpz_odd_p(n.get_mpz_t())) --n;  // exactly half way
  return n;
}

// Every size of the request, one at a time, with the error as a fraction:
// |n F / N - f| / f, the worst over the tones.
struct TBrute {
  // Sizes in rising order, each with a smaller worst error than the one before, so the last is the
  // best.
  std::vector<std::uint32_t> Candidates;
  TPlan_End End = TPlan_End::Largest_Size;
};

// Reference for Search_Plan, slow but plain. Sizes are multiples of the step counted from the step
// itself, not from the minimum, and the step must not be zero or the loop would not end.
TBrute Brute_Force(const TPlan_Request& request) {
  TBrute brute;
  std::optional<mpq_class> best;
  for (std::uint32_t size = request.Step; size <= request.Max_Size; size += request.Step) {
    if (size < request.Min_Size) continue;
    mpq_class worst = 0;
    bool considered = true;
    for (const auto& f : request.Tones) {
      const mpz_class n = Nearest_Even(size * f / request.Clock_Rate);
      // A tone that rounds to zero periods rules the size out, however well the other tones fit.
      considered = considered && n >= 1;
      const mpq_class error = abs(mpq_class(n * request.Clock_Rate / size - f) / f);
      if (error > worst) worst = error;
    }
    // Only a strictly smaller error counts. A larger size that plays the same ratio, such as 34
    // periods in 256 words after 17 in 128, is passed over.
    if (!considered || (best && worst >= *best)) continue;
    best = worst;
    brute.Candidates.push_back(size);
    // Tested before the tolerance, so a tolerance of 0 ends as Exact and not as Within_Tolerance.
    if (worst == 0) {
      brute.End = TPlan_End::Exact;
      break;
    }
    if (request.Tolerance_PPM && worst * 1'000'000 <= *request.Tolerance_PPM) {
      brute.End = TPlan_End::Within_Tolerance;
      break;
    }
  }
  return brute;
}

// The smallest exact size by trying every multiple of the step from M on, up
// to 200,000 steps.
std::optional<mpz_class> Brute_Exact_Size(const TPlan_Request& request) {
  // Max_Size plays no part here, because the exact size is reported even where it lies beyond the
  // largest size allowed.
  for (std::uint64_t size = request.Step; size <= request.Step * std::uint64_t{200'000}; size += request.Step) {
    if (size < request.Min_Size) continue;
    bool exact = true;
    // GMP keeps results in lowest terms, so a denominator of 1 means that this size holds a whole
    // number of periods.
    for (const auto& f : request.Tones) exact = exact && mpq_class(size * f / request.Clock_Rate).get_den() == 1;
    if (exact) return mpz_class(std::to_string(size));
  }
  // Says only that nothing was found within the steps tried, not that no exact size exists.
  return std::nullopt;
}

struct TPlan_Case {
  const char* Name;
  TPlan_Request Request;
};

// HalfwayTiesGoToEven in numbers: with clock 4 and tone 1, size 2 holds half a period, which
// rounds to 0 and is passed over. Size 3 holds 3/4, rounds to 1 and has an error of 1/3, and size
// 4 is exact. Rounding halves up would wrongly list size 2 as well.
std::vector<TPlan_Case> Plan_Cases() {
  using Q = mpq_class;
  // The tolerance is built from text so that it stays an exact fraction. mpq_class does not reduce
  // a fraction given as text, so such texts must be in lowest terms for GMP's arithmetic to hold.
  auto tolerance = [](const char* ppm) { return std::optional<Q>(Q(ppm)); };
  return {
      {"DefaultRates", {Q(1'500'000'000), {Q(200'000'000)}, 128, 128, 8192, {}}},
      {"TwoTonesIQ", {Q(1'000'000'000), {Q(10'000'000), Q(30'000'000)}, 48, 240, 20000, {}}},
      {"FourTones",
       {Q(2'400'000'000), {Q(7'000'001), Q(11'000'000), Q(13'000'007), Q(250'000'000)}, 64, 320, 9000, {}}},
      {"ToleranceStopsEarly", {Q(1'000'000'000), {Q(123'456'789)}, 32, 32, 60000, tolerance("500")}},
      {"ToleranceZeroIsExact", {Q(1'500'000'000), {Q(200'000'000)}, 128, 128, 8192, tolerance("0")}},
      {"HalfwayTiesGoToEven", {Q(4), {Q(1)}, 1, 1, 40, {}}},
      {"MinAboveFirstPeriod", {Q(1'000'000), {Q(7), Q(3, 10)}, 100, 3000, 60000, {}}},
      {"LargeDenominator", {Q(1'000'000'000), {Q("3/10")}, 128, 128, 40000, {}}},
      {"ToneAboveNyquist", {Q(1'000), {Q(999), Q(2'500)}, 1, 1, 4000, {}}},
      {"MaxNotAMultiple", {Q(1'500'000'000), {Q(10'007)}, 128, 128, 30000, {}}},
      // N p beyond 2^63: the search on GMP's integers.
      {"HugeNumerator", {Q(1'000'000'000), {Q("1234567890123456789/1000000000000")}, 1, 1, 20000, {}}},
      {"HugeTolerance",
       {Q(1'000'000'000), {Q(123'456'789)}, 32, 32, 60000, tolerance("5000000000000000000001/10000000000000000000")}},
  };
}

class PlanSearch : public testing::TestWithParam<TPlan_Case> {};

// The search keeps the last K of the record-setters that trying every size finds.
TEST_P(PlanSearch, MatchesEverySizeTriedOneByOne) {
  TPlan_Request request = GetParam().Request;
  const TBrute brute = Brute_Force(request);
  // The last count is larger than the number of sizes in these cases, so it asks for the whole
  // list. The smaller ones check that the tail is kept, which holds the best sizes.
  for (const std::uint32_t listed : {1u, 5u, 12u, 100'000u}) {
    request.Listed = listed;
    const auto plan = memory_plan::Search_Plan(request);
    const std::size_t kept = std::min<std::size_t>(listed, brute.Candidates.size());
    EXPECT_EQ(plan.Candidates, std::vector<std::uint32_t>(brute.Candidates.end() - static_cast<std::ptrdiff_t>(kept),
                                                          brute.Candidates.end()))
        << listed;
    // How the search ended must not depend on how many candidates are listed.
    EXPECT_EQ(plan.End, brute.End);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanSearch, testing::ValuesIn(Plan_Cases()),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(PlanSearch, ExactSizeIsTheSmallestMultipleThatHoldsEveryTone) {
  int tried = 0;
  for (const auto& row : Plan_Cases()) {
    const auto brute = Brute_Exact_Size(row.Request);
    if (!brute) continue;  // beyond what trying every size can reach
    EXPECT_EQ(memory_plan::Search_Plan(row.Request).Exact_Size, *brute) << row.Name;
    ++tried;
  }
  // Guards against a test that passes because it skipped its cases.
  EXPECT_GE(tried, 4);
}

TEST(PlanSearch, ExactSizeBeyondAnyMemoryIsReportedWhole) {
  // 0.3 Hz at 1 GHz is 3 / 10^10 of the clock: 10^10 words, a multiple of 128.
  const TPlan_Request request{mpq_class(1'000'000'000), {mpq_class(3, 10)}, 128, 128, 8'323'072, {}};
  EXPECT_EQ(memory_plan::Search_Plan(request).Exact_Size.get_str(), "10000000000");
}

TEST(PlanSearch, NoSizeHoldsAPeriodOfEveryTone) {
  const TPlan_Request request{mpq_class(1'500'000'000), {mpq_class(1)}, 128, 128, 8'323'072, {}};
  // At the largest size a 1 Hz tone makes about 0.0055 of a period, which rounds to 0. The search
  // answers with an empty list; it is Make_Plan that turns this into an error.
  EXPECT_TRUE(memory_plan::Search_Plan(request).Candidates.empty());
}

// The order is that of the expected lists below: divisor, memory size, error in picoseconds, ppm.
std::vector<std::string> Result_Texts(const planning::TField_Access& fields) {
  return {fields.Read_Text(TField::Divisor_Edit), fields.Read_Text(TField::Min_Memory_Size_Edit),
          fields.Read_Text(TField::Error_Psec_Edit), fields.Read_Text(TField::PPM_Edit)};
}

// Neither the fields nor the options are changed, so the defaults alone must lead to 1920 words:
// at a divisor of 7.5 they hold 256 whole periods and leave no error.
TEST(PlanCommand, DefaultRatesGiveTheWorkedExample) {
  planning::TMemory_Fields fields;
  const auto plan = memory_plan::Make_Plan(fields, {});
  EXPECT_EQ(memory_plan::Plan_Text(plan), tests::Default_Plan);
  memory_plan::Apply_Plan(fields, plan);
  EXPECT_EQ(Result_Texts(fields), (std::vector<std::string>{"7.5", "1920", "0.0000", "0.00"}));
}

TEST(PlanCommand, DivisorTextReadsBackAsTheQuotientOfTheRates) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, "12e9");
  memory_plan::TPlan_Options options;
  options.Tones = {"1.4e9"};
  // 12e9 / 1.4e9 is 60 / 7, so 60 words hold 7 periods. The smallest multiple of both 60 and 64 is
  // 960, with 112 periods.
  options.Step = 64;
  memory_plan::Apply_Plan(fields, memory_plan::Make_Plan(fields, options));
  EXPECT_EQ(Result_Texts(fields), (std::vector<std::string>{"8.571428571428571", "960", "0.0000", "0.00"}));
}

TEST(PlanCommand, DecimalCommaSettingsReadAndWriteCommas) {
  number_text::Set_Number_Format({',', '.'});
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, "1,5e9");
  memory_plan::TPlan_Options options;
  options.Tones = {"200,0e6"};
  // Shuts out the exact size 1920. Of the multiples of 128, 128 words play 17 periods, and 256 to
  // 896 words repeat that ratio or come no closer, so the next candidate is 1024 with 137 periods.
  options.Max_Size = 1100;
  const auto plan = memory_plan::Make_Plan(fields, options);
  const std::string text = memory_plan::Plan_Text(plan);
  memory_plan::Apply_Plan(fields, plan);
  // Restored before the comparisons, since later tests in this process read and write numbers with
  // a point.
  number_text::Set_Number_Format({});
  EXPECT_EQ(text,
            "Exact_Size: 1920\n"
            "Candidate: 128 1 17 199218750,000 -3906,25 333,333 128 55,55 61,44 7,529411764705882\n"
            "Candidate: 1024 1 137 200683593,750 3417,97 2333,33 1024 55,62 69,76 7,474452554744525\n");
  EXPECT_EQ(Result_Texts(fields), (std::vector<std::string>{"7,474452554744525", "1024", "2333,3333", "3500000,00"}));
}

// Missing the tolerance is no error while planning: Make_Plan still returns its candidates, and
// Apply_Plan raises. The best size holds 3456 * 200.1e6 / 1.5e9 = 461.0304 periods, and playing
// 461 is off by 65.9393 ppm.
TEST(PlanCommand, ToleranceMissedReportsTheBestAndKeepsTheFields) {
  planning::TMemory_Fields fields;
  memory_plan::TPlan_Options options;
  options.Tones = {"200.1e6"};
  options.Tolerance_PPM = "0.001";
  options.Max_Size = 4096;
  const auto plan = memory_plan::Make_Plan(fields, options);
  EXPECT_FALSE(plan.Candidates.empty());
  try {
    memory_plan::Apply_Plan(fields, plan);
    FAIL() << "no error";
  } catch (const platform::EPlanError& error) {
    EXPECT_EQ(std::string(error.what()),
              "no memory size up to 4096 words is within 0.001 ppm; the best is 65.9393 ppm "
              "at 3456 words");
  }
  // The fields still hold their starting text, so the error comes before anything is written to
  // them.
  EXPECT_EQ(Result_Texts(fields), (std::vector<std::string>{"TBD", "TBD", "TBD", "TBD"}));
}

// The members after Message have defaults, so a row states only what its failure needs. Table_Tone
// counts from 1, like the tone numbers in the messages.
struct TFailure_Row {
  const char* Name;
  const char* Clock_Rate;
  std::vector<std::string> Tones;
  const char* Message;
  std::uint32_t Table_Tone = 1;
  bool Sum = false;
  std::uint32_t Max_Size = 8'323'072;
};

// In 2048 words at 1e9 Hz, tones of 1e6 and 1.0000001e6 Hz both make about 2.048 periods and round
// to 2, so a sum cannot keep them apart. A tone of 500e6 Hz makes 1024 periods, just reaching the
// limit. The last row shows that a missing period is reported as such for a sum too.
const TFailure_Row Failures[] = {
    {"ClockNotANumber", "abc", {}, "\"abc\" is an invalid float"},
    {"ClockZero", "0", {}, "the clock rate \"0\" is not a positive finite number"},
    {"ClockNegative", "-1.5e9", {}, "the clock rate \"-1.5e9\" is not a positive finite number"},
    {"ClockInfinite", "inf", {}, "the clock rate \"inf\" is not a positive finite number"},
    {"ToneNaN", "1.5e9", {"200e6", "nan"}, "tone 2 \"nan\" is not a positive finite number"},
    {"ToneUnderflowsToZero", "1.5e9", {"1e-400"}, "tone 1 \"1e-400\" is too small for a double: it reads as 0"},
    {"ToneNotANumber", "1.5e9", {"1 Hz"}, "\"1 Hz\" is an invalid float"},
    {"NoSizeHoldsAPeriod", "1.5e9", {"1"}, "no memory size up to 8323072 words holds a whole period of every tone"},
    {"TableToneBeyondTheTones", "1.5e9", {"200e6", "30e6"}, "the table tone 3 is not one of the 2 tones", 3},
    // A sum's sizes can all fail for another cause than a missing period: the largest size's fault says which.
    {"SumToneAtHalfTheClock",
     "1e9",
     {"100e6", "500e6"},
     "no memory size up to 2048 words holds the sum of the tones; at 2048 words tone 2 \"500e6\" Hz plays 1024 periods "
     "in 2048 words: a tone needs fewer than 1024",
     1,
     true,
     2048},
    {"SumTonesOfTheSamePeriods",
     "1e9",
     {"1e6", "1.0000001e6"},
     "no memory size up to 2048 words holds the sum of the tones; at 2048 words tones 1 \"1e6\" Hz and 2 "
     "\"1.0000001e6\" Hz both play 2 periods in 2048 words",
     1,
     true,
     2048},
    {"SumWithoutAPeriod",
     "1.5e9",
     {"1", "2"},
     "no memory size up to 8323072 words holds a whole period of every tone",
     1,
     true},
};

class PlanFailure : public testing::TestWithParam<TFailure_Row> {};

// Catches the base class, so a row fixes the wording of the error and not its type.
TEST_P(PlanFailure, RaisesItsMessage) {
  const TFailure_Row& row = GetParam();
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, row.Clock_Rate);
  memory_plan::TPlan_Options options;
  options.Tones = row.Tones;
  options.Table_Tone = row.Table_Tone;
  options.Max_Size = row.Max_Size;
  // An engaged Sum, even with its defaults, makes the plan one for a single table of all the
  // tones, which has stricter rules for a size.
  if (row.Sum) options.Sum.emplace();
  try {
    static_cast<void>(memory_plan::Make_Plan(fields, options));
    FAIL() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(std::string(error.what()), row.Message);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlanFailure, testing::ValuesIn(Failures),
                         [](const auto& row) { return std::string(row.param.Name); });

// 750e6 is exactly half the default clock of 1.5e9, so this also checks that the limit itself gets
// the note. Without a sum such a tone is allowed, and 1920 words still fit both tones, with 256
// and 960 periods.
TEST(PlanCommand, ToneAtOrAboveHalfTheClockIsPlannedWithANote) {
  planning::TMemory_Fields fields;
  memory_plan::TPlan_Options options;
  options.Tones = {"200e6", "750e6"};
  const auto plan = memory_plan::Make_Plan(fields, options);
  ASSERT_EQ(plan.Notes.size(), 1u);
  EXPECT_EQ(plan.Notes[0], "tone 2 (750e6 Hz) is at or above half the clock rate: it plays as its alias");
  EXPECT_EQ(plan.Candidates.back().Size, 1920u);
}

// The fields get the whole-period table of the tone asked for, and its text.
TEST(PlanCommand, TableToneChoosesTheTableTheFieldsGet) {
  for (const std::uint32_t table_tone : {1u, 2u}) {
    planning::TMemory_Fields fields;
    fields.Replace_Text(TField::Clock_Rate_Edit, "12e9");
    memory_plan::TPlan_Options options;
    options.Tones = {"1.4e9", "1.1e9"};
    options.Step = 64;
    options.Candidates = 1;
    options.Table_Tone = table_tone;
    const auto plan = memory_plan::Make_Plan(fields, options);
    // Stops the test here if the list is not the single best size that was asked for.
    ASSERT_EQ(plan.Candidates.size(), 1u);
    memory_plan::Apply_Plan(fields, plan);
    EXPECT_EQ(fields.Read_Text(TField::Sine_Freq_Edit), table_tone == 1 ? "1.4e9" : "1.1e9");
    // 960 words hold 112 and 88 periods.
    EXPECT_EQ(fields.Read_Text(TField::Divisor_Edit), table_tone == 1 ? "8.571428571428571" : "10.909090909090908");
  }
}

// A shell that measures row by row gets the figures that Make_Plan measures.
TEST(PlanCommand, RowsMeasuredOneByOneMatchThePlansFigures) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, "12e9");
  memory_plan::TPlan_Options options;
  options.Tones = {"1.4e9", "1.1e9"};
  options.Step = 64;
  options.Candidates = 3;
  const auto measured = memory_plan::Make_Plan(fields, options);
  // Leaves the two signal figures of a row empty, and they show as "-" until Measure_Row fills
  // them in.
  options.Measure = false;
  auto unmeasured = memory_plan::Make_Plan(fields, options);
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(unmeasured.Candidates.size(), measured.Candidates.size());
  for (std::size_t c = 0; c < measured.Candidates.size(); ++c)
    for (std::size_t t = 0; t < 2; ++t) {
      // A reference, so that Measure_Row completes the plan itself and the text of the whole plan
      // can be compared at the end.
      auto& row = unmeasured.Candidates[c].Tones[t];
      EXPECT_FALSE(row.SINAD_dB || row.SFDR_dBc);
      EXPECT_EQ(memory_plan::Candidate_Columns(unmeasured.Candidates[c], t)[7], "-");
      EXPECT_TRUE(memory_plan::Measure_Row(row, unmeasured.Candidates[c].Size, 12e9, options.Word));
      EXPECT_EQ(memory_plan::Candidate_Columns(unmeasured.Candidates[c], t),
                memory_plan::Candidate_Columns(measured.Candidates[c], t));
      // The printed columns are rounded and could hide a small difference, so the bits are
      // compared too.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*row.SFDR_dBc),
                std::bit_cast<std::uint64_t>(*measured.Candidates[c].Tones[t].SFDR_dBc));
    }
  EXPECT_EQ(memory_plan::Plan_Text(unmeasured), memory_plan::Plan_Text(measured));
}

// The divisor is the double nearest N / n, not the quotient of the rates' doubles.
TEST(PlanCommand, DivisorIsTheNearestDoubleToTheWholePeriods) {
  // The exact quotient of these rates is 100 / 9, but neither 0.1 nor 0.009 is exact as a double.
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, "0.1");
  memory_plan::TPlan_Options options;
  options.Tones = {"0.009"};
  memory_plan::Apply_Plan(fields, memory_plan::Make_Plan(fields, options));
  EXPECT_EQ(fields.Read_Text(TField::Divisor_Edit), "11.11111111111111");
  // Shows that the rates are well chosen: dividing their doubles gives another text, so the check
  // above can tell the two ways apart.
  EXPECT_NE(fields.Read_Text(TField::Divisor_Edit), memory_plan::Shortest_Text(0.1 / 0.009));
}

TEST(PlanCommand, ExactSizeBeyondTheLargestIsNoted) {
  planning::TMemory_Fields fields;
  memory_plan::TPlan_Options options;
  options.Tones = {"200.1e6"};
  options.Max_Size = 1100;
  // 200.1e6 / 1.5e9 is 667 / 5000, and the smallest multiple of both 5000 and 128 is 80000, far
  // beyond 1100.
  const auto plan = memory_plan::Make_Plan(fields, options);
  EXPECT_EQ(plan.Notes, std::vector<std::string>{"the exact size 80000 is beyond --max-size 1100; the choice has an "
                                                 "error of 2916.51 ppm"});
  // Each shell names the setting as it spells it.
  options.Max_Size_Name = "Maximum size";
  EXPECT_EQ(memory_plan::Make_Plan(fields, options).Notes,
            std::vector<std::string>{"the exact size 80000 is beyond Maximum size 1100; the choice has an error of "
                                     "2916.51 ppm"});
}

// The first number in statm is the size of the whole address space in pages. If the file cannot be
// read the result is 0.
rlim_t Address_Space() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Under an address space limit a plan either lists its tables, those whose
// transform does not fit without figures and with a note, or says "Out of
// memory"; never std::bad_alloc, never a failed plan for a table too large.
TEST(PlanCommand, TablesThatDoNotFitAreNotedNotFailed) {
#ifdef QUARNEL_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
#ifdef QUARNEL_EMULATED
  GTEST_SKIP() << "qemu-user does not pass an address space limit on to the system";
#endif
  planning::TMemory_Fields fields;
  memory_plan::TPlan_Options options;
  options.Tones = {"200.1e6"};
  options.Min_Size = 4'000'000;  // three sizes of 4 M words, 34 bytes a word to measure
  options.Max_Size = 4'000'256;
  constexpr rlim_t MiB = 1 << 20;
  // Measuring 4,000,000 words at 34 bytes each takes 136,000,000 bytes, about 130 MiB, so 100 MiB
  // more is enough to plan but not to measure. With nothing more, even the plan may fail.
  for (const rlim_t more : {rlim_t{0}, 100 * MiB}) {
    // Runs in a child process, because the limit would otherwise stay in force for the tests that
    // follow. The exit codes 3, 4 and 5 tell which step went wrong.
    const std::string outcome = tests::Failure_In_Child([&] {
      // Gives free heap memory back to the system before the address space is measured, so that
      // the limit leaves little beyond what is in use.
      malloc_trim(0);
      const rlimit limit{Address_Space() + more, RLIM_INFINITY};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      const auto plan = memory_plan::Make_Plan(fields, options);
      for (const auto& candidate : plan.Candidates)
        if (candidate.Tones[0].SINAD_dB) _exit(4);  // measured after all
      if (plan.Notes.empty() || plan.Notes.back().find("does not fit in memory") == std::string::npos) _exit(5);
    });
    EXPECT_TRUE(outcome == "no error" || outcome == "Out of memory") << outcome << " with " << more / MiB << " MiB";
    // With the extra room, running out of memory is no longer accepted: the plan must come back
    // with its note.
    if (more > 0) {
      EXPECT_EQ(outcome, "no error");
    }
  }
}

// The exact value of a double prints as C's %.6g prints the double.
TEST(SixDigitsText, IsPrintfOfTheExactValue) {
  // Includes the points where %.6g changes form: 999999.4 prints as 999999, but 999999.5 rounds to
  // seven digits and becomes 1e+06, and 0.00001 is small enough for an exponent.
  for (const double value :
       {0.0, 333.333333, -3906.25, 171875.0, 999999.5, 999999.4, 9999995.0, 0.0001234565, 0.00001, 1e-5 * 3, 1e300,
        1.3333333e300, 5e-324, 0.5, 123456789.0, 100000.0, 2.5e-5, 1e6, -1e-310}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6g", value);
    mpq_class exact;
    // mpq_set_d converts without rounding, so both sides start from the same value.
    mpq_set_d(exact.get_mpq_t(), value);
    EXPECT_EQ(memory_plan::Six_Digits_Text(exact), expected) << value;
  }
  // About 1.3e322 is beyond the largest double, so printf cannot supply the expected text and it
  // is written out.
  EXPECT_EQ(memory_plan::Six_Digits_Text(mpq_class("4/3") * mpq_class(mpz_class("1" + std::string(322, '0')))),
            "1.33333e+322");
}

// "1e-1" must equal 1/10 exactly, which a detour through a double would not give. "-0" counts as
// zero and is accepted.
TEST(PlanCommand, ToleranceTextIsAnExactDecimalAtLeastZero) {
  EXPECT_EQ(memory_plan::Tolerance_Value("0.5"), mpq_class(1, 2));
  EXPECT_EQ(memory_plan::Tolerance_Value("1e-1"), mpq_class(1, 10));
  EXPECT_EQ(memory_plan::Tolerance_Value("-0"), mpq_class(0));
  // "0,5" fails because the number format in force has a point as its decimal separator.
  for (const char* text : {"-0.5", "abc", "inf", "nan", "0,5", ""})
    EXPECT_EQ(memory_plan::Tolerance_Value(text), std::nullopt) << text;
}

}  // namespace

namespace {

// An empty Notes means that no note may appear, not that the notes go unchecked.
struct TNote_Row {
  const char* Name;
  const char* Clock_Rate;
  const char* Sine_Freq;
  planning::TMemory_Growth Growth;
  std::vector<std::string> Notes;
};

// In the second row 60 / 7 is written with six decimals as 8.571429, a little too large, so 960
// words divided by it fall just short of 112 periods.
const TNote_Row Note_Rows[] = {
    {"WholePeriods", "1.500e9", "200.0e6", {}, {}},
    {"DivisorTextLosesPeriods",
     "12e9",
     "1.4e9",
     {64, 8'323'072},
     {"the divisor text 8.571429 gives 111.999994 periods in 960 words; plan writes the whole-period table"}},
    {"NoErrorBelowTheStart",
     "250e6",
     "1e3",
     {128, 4096},
     {"no size up to 4096 words has a wrap error below 1000 ps; plan ranks every size by its frequency error"}},
    {"NegativeRatesHaveNoPlan", "-1.5e9", "200e6", {}, {}},
    {"InexactBestSize", "1.5e9", "10007", {}, {}},
};

class CalculateNotes : public testing::TestWithParam<TNote_Row> {};

TEST_P(CalculateNotes, PointToThePlanWhereItHelps) {
  const TNote_Row& row = GetParam();
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, row.Clock_Rate);
  fields.Replace_Text(TField::Sine_Freq_Edit, row.Sine_Freq);
  // Has to run first, since the notes are drawn from its result. Both calls get the same growth,
  // whose largest size is named in a note.
  const auto found = planning::Calculate_Min_Memory(fields, row.Growth);
  EXPECT_EQ(memory_plan::Calculate_Notes(fields, found, row.Growth), row.Notes);
}

INSTANTIATE_TEST_SUITE_P(Rows, CalculateNotes, testing::ValuesIn(Note_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
