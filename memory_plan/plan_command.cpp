#include "memory_plan/plan_command.hpp"

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "number_text/conversions.hpp"
#include "planning/min_memory.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"

namespace memory_plan {

namespace {

using number_text::TFixed_Pattern;
using planning::TField;

constexpr int Played_Decimals = 3;

mpq_class Exact_Value(const number_text::TExact_Decimal& decimal) {
  if (decimal.Digits.empty()) return 0;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(decimal.Exponent)));
  mpq_class value(mpz_class(decimal.Digits, 10));
  value = decimal.Exponent < 0 ? mpq_class(value / power) : mpq_class(value * power);
  value.canonicalize();
  return decimal.Negative ? mpq_class(-value) : value;
}

struct TRate {
  mpq_class Exact;
  double Value = 0.0;
};

// A rate text as the fields read it, which must be a positive finite number
// whose double is neither 0 nor infinite (the purity is measured on doubles).
TRate Read_Rate(std::string_view what, std::string_view text) {
  const double value = number_text::Text_To_Float(text);
  const auto decimal = number_text::Text_To_Exact_Decimal(text, number_text::Number_Format());
  if (number_text::Is_Positive(decimal) && (value == 0.0 || std::isinf(value)))
    throw platform::EPlanError::Beyond_Double(what, text, value != 0.0);
  if (!(std::isfinite(value) && value > 0.0)) throw platform::EPlanError::Not_Positive(what, text);
  return {Exact_Value(decimal), value};
}

// The double nearest to an exact value.
double Nearest_Double(const mpq_class& value) {
  mpfr_t rounded;
  mpfr_init2(rounded, 53);
  mpfr_set_q(rounded, value.get_mpq_t(), MPFR_RNDN);
  const double result = mpfr_get_d(rounded, MPFR_RNDN);
  mpfr_clear(rounded);
  return result;
}

// value >= 0 to the given decimals, half away from zero, with '.'.
std::string Exact_Fixed_Text(const mpq_class& value, int decimals) {
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(decimals));
  const mpq_class scaled = value * scale + mpq_class(1, 2);
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  std::string digits = whole.get_str();
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return digits;
}

// A text written with '.' as it shows with the settings' decimal separator.
std::string With_Separator(std::string text) {
  std::replace(text.begin(), text.end(), '.', number_text::Number_Format().Decimal_Separator);
  return text;
}

// C's %.6g, with the settings' decimal separator.
std::string Six_Digits(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.6g", value);
  return With_Separator(std::string(text, static_cast<std::size_t>(std::max(length, 0))));
}

// SINAD and SFDR of the table that write gives for size words.
void Measure_Purity(TTone_Row& row, std::uint32_t size, double clock_rate, double tone,
                    const table_formats::TTable_Format& table) {
  const double D = platform::Divide(clock_rate, tone);
  try {
    const spectrum::TAnalysis analysis = spectrum::Analyse_Table(size, D, clock_rate, table);
    row.SINAD_dB = analysis.Purity.SINAD_dB;
    row.SFDR_dBc = analysis.Purity.SFDR_dBc;
  } catch (const platform::EAnalyseError&) {
    // Too short, or every word the same: no figures.
  }
}

TTone_Row Tone_Row(std::uint32_t size, const TRate& clock, const TRate& tone,
                   const table_formats::TTable_Format& table) {
  const mpq_class ratio = tone.Exact / clock.Exact;
  TTone_Row row;
  row.Tone_Hz = tone.Value;
  row.Periods = Periods(size, ratio);
  const mpq_class played = row.Periods * clock.Exact / size;
  row.Played_Hz = Nearest_Double(played);
  row.Played_Text = Exact_Fixed_Text(played, Played_Decimals);
  row.Error_PPM = Nearest_Double((played - tone.Exact) / tone.Exact * 1'000'000);
  const mpq_class wrap = size / clock.Exact - row.Periods / tone.Exact;
  row.Wrap_Error_PS = Nearest_Double(abs(wrap) * mpz_class("1000000000000"));
  mpz_class common;
  mpz_gcd_ui(common.get_mpz_t(), row.Periods.get_mpz_t(), size);
  row.Pattern_Words = size / static_cast<std::uint32_t>(common.get_ui());
  Measure_Purity(row, size, clock.Value, tone.Value, table);
  return row;
}

std::string Figure(const std::optional<double>& value) {
  return value ? spectrum::Figure_Text(TFixed_Pattern::Decimals_2, *value) : "-";
}

// The shortest text that Text_To_Float reads back as value.
std::string Shortest_Text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return With_Separator(std::string(text, end));
}

// The largest error over the tones of a candidate, in ppm.
double Worst_PPM(const TCandidate& candidate) {
  double worst = 0.0;
  for (const auto& row : candidate.Tones) worst = std::max(worst, std::fabs(row.Error_PPM));
  return worst;
}

}  // namespace

std::optional<mpq_class> Tolerance_Value(std::string_view text) {
  try {
    const auto decimal = number_text::Text_To_Exact_Decimal(text, number_text::Number_Format());
    if (decimal.Kind != number_text::TNumber_Kind::Finite || (decimal.Negative && !decimal.Digits.empty()))
      return std::nullopt;
    return Exact_Value(decimal);
  } catch (const platform::EConvertError&) {
    return std::nullopt;
  }
}

TPlan Make_Plan(const planning::TField_Access& fields, const TPlan_Options& options) {
  const TRate clock = Read_Rate("the clock rate", fields.Read_Text(TField::Clock_Rate_Edit));
  std::vector<std::string> texts = options.Tones;
  if (texts.empty()) texts.push_back(fields.Read_Text(TField::Sine_Freq_Edit));
  std::vector<TRate> tones;
  TPlan plan;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    tones.push_back(Read_Rate("tone " + std::to_string(t + 1), texts[t]));
    if (tones.back().Exact * 2 >= clock.Exact)
      plan.Notes.push_back("tone " + std::to_string(t + 1) + " (" + texts[t] +
                           " Hz) is at or above half the clock rate: it plays as its alias");
  }
  TPlan_Request request{clock.Exact, {}, options.Step, options.Min_Size.value_or(options.Step), options.Max_Size, {}};
  for (const auto& tone : tones) request.Tones.push_back(tone.Exact);
  if (options.Tolerance_PPM) request.Tolerance_PPM = Tolerance_Value(*options.Tolerance_PPM);
  const TPlan_Search search = Search_Plan(request);
  if (search.Candidates.empty()) throw platform::EPlanError::No_Size(options.Max_Size);

  plan.Exact_Size = search.Exact_Size;
  plan.End = search.End;
  plan.Clock_Rate = clock.Value;
  plan.First_Tone = tones.front().Value;
  plan.Max_Size = options.Max_Size;
  plan.Tolerance_PPM = options.Tolerance_PPM;
  for (const std::uint32_t size : search.Candidates) {
    TCandidate candidate{size, {}};
    for (const auto& tone : tones) candidate.Tones.push_back(Tone_Row(size, clock, tone, options.Table));
    plan.Candidates.push_back(std::move(candidate));
  }
  return plan;
}

std::string Plan_Text(const TPlan& plan) {
  std::string text = "Exact_Size: " + plan.Exact_Size.get_str() + "\n";
  for (const auto& candidate : plan.Candidates) {
    for (std::size_t t = 0; t < candidate.Tones.size(); ++t) {
      const TTone_Row& row = candidate.Tones[t];
      const std::array<std::string, 9> columns = {
          std::to_string(candidate.Size),    std::to_string(t + 1),     row.Periods.get_str(),
          With_Separator(row.Played_Text),   Six_Digits(row.Error_PPM), Six_Digits(row.Wrap_Error_PS),
          std::to_string(row.Pattern_Words), Figure(row.SINAD_dB),      Figure(row.SFDR_dBc)};
      text += "Candidate:";
      for (const auto& column : columns) text.append(" ").append(column);
      text += "\n";
    }
  }
  return text;
}

void Apply_Plan(planning::TField_Access& fields, const TPlan& plan) {
  const TCandidate& choice = plan.Candidates.back();
  if (plan.Tolerance_PPM && plan.End == TPlan_End::Largest_Size)
    throw platform::EPlanError::Beyond_Tolerance(plan.Max_Size, *plan.Tolerance_PPM, Six_Digits(Worst_PPM(choice)),
                                                 choice.Size);
  const double error = choice.Tones.front().Wrap_Error_PS;
  const double ppm = planning::Error_PPM(error, planning::Period_Picoseconds(plan.Clock_Rate));
  fields.Replace_Text(TField::Divisor_Edit, Shortest_Text(platform::Divide(plan.Clock_Rate, plan.First_Tone)));
  fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{choice.Size}));
  fields.Replace_Text(TField::Error_Psec_Edit, number_text::Format_Fixed(TFixed_Pattern::Decimals_4, error));
  fields.Replace_Text(TField::PPM_Edit, number_text::Format_Fixed(TFixed_Pattern::Decimals_2, ppm));
}

}  // namespace memory_plan
