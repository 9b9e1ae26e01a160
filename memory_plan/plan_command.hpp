#pragma once
// The plan command: `quarnel-cli plan`. It reads the clock rate from
// Clock_Rate_Edit and the tones (or Sine_Freq_Edit), searches the memory
// sizes exactly (plan_search.hpp), keeps the last K candidates, measures the
// purity of each one's whole-period tables, and writes the choice (the last
// candidate) into the fields so that write and analyse after it use the
// planned table of the table tone t (the first unless asked):
//   Sine_Freq_Edit        tone t's text
//   Divisor_Edit          the shortest text that reads back as the double
//                         nearest N / n, n the periods of tone t in N words
//   Min_Memory_Size_Edit  the choice's size N
//   Error_Psec_Edit       tone t's wrap error |N / F - n / f| in ps, "#0.0000"
//   PPM_Edit              that error / the clock period * 10^6, "#0.00"
// The report lines come before the fields:
//   Exact_Size: 1920
//   Candidate: 128 1 17 199218750.000 -3906.25 333.333 128 18.28 22.67 7.529411764705882
// one Candidate line a candidate and tone: size, tone number, periods, played
// frequency (3 decimals), frequency error in ppm and wrap error in ps (the
// exact values as C's %.6g prints them, "0" when exact), the words after
// which the table repeats, SINAD and SFDR of the tone's whole-period table
// (2 decimals, "-" for a table that holds no sine, one above
// Max_Measured_Words or one that does not fit in memory) and its divisor text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_plan/plan_search.hpp"
#include "number_text/exact_decimal.hpp"
#include "number_text/exact_rational.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "tone_sum/tone_sum.hpp"

namespace memory_plan {

inline constexpr std::uint32_t Default_Candidates = 12;

struct TPlan_Options {
  std::vector<std::string> Tones;  // the tones' texts; none: Sine_Freq_Edit's
  std::uint32_t Step = planning::Default_Step;
  std::optional<std::uint32_t> Min_Size;  // none: Step
  std::uint32_t Max_Size = planning::Default_Max_Size;
  std::string Max_Size_Name = "--max-size";       // Max_Size's setting as the shell spells it, in the notes
  std::optional<std::string> Tolerance_PPM;       // a decimal text, checked by Tolerance_Value
  planning::TWord_Shape Word;                     // the words whose purity is measured
  std::uint32_t Candidates = Default_Candidates;  // K >= 1: the candidates listed
  std::uint32_t Table_Tone = 1;                   // the tone whose table the fields get, 1 .. the tones
  // A plan for the sum of the tones (its Tones unused: they are the plan's):
  // only sizes where the tones play distinct periods below N/2, and every row
  // of a size measured on that size's sum table.
  std::optional<tone_sum::TSum_Tones> Sum;
  bool Measure = true;    // false: the purity is left unmeasured, for a shell that measures row by row
  bool Per_Tone = false;  // a sum's plan text: every tone's row, not one line a size
};

// The largest table whose purity a plan measures: above it the transform
// could take more memory than a machine has, which under overcommit shows
// only as the process being killed.
inline constexpr std::uint32_t Max_Measured_Words = 1u << 26;

// The tolerance text as an exact value: the field syntax with the settings'
// separators, finite and not negative; none otherwise.
std::optional<mpq_class> Tolerance_Value(std::string_view text);

// One tone of one candidate.
struct TTone_Row {
  double Tone_Hz = 0.0;
  mpz_class Periods;
  double Played_Hz = 0.0;   // the double nearest to n F / N
  std::string Played_Text;  // n F / N exactly rounded to 3 decimals, with '.'
  mpq_class Error_PPM;      // (n F / N - f) / f * 10^6, exactly
  mpq_class Wrap_Error_PS;  // |N / F - n / f| * 10^12, exactly
  std::uint32_t Pattern_Words = 0;
  double Divisor = 0.0;                      // the double nearest N / n: the whole-period table's
  std::optional<double> SINAD_dB, SFDR_dBc;  // none: not measured, or the table holds no sine
};

struct TCandidate {
  std::uint32_t Size = 0;
  std::vector<TTone_Row> Tones;
  std::optional<double> Crest_Factor_dB;  // a sum's played signal's; none: not measured
};

// A tolerance asked for: its exact value, and its text as given for messages.
struct TTolerance {
  mpq_class PPM;  // >= 0
  std::string Text;
};

struct TPlan {
  mpz_class Exact_Size;
  std::vector<TCandidate> Candidates;
  TPlan_End End = TPlan_End::Largest_Size;
  std::vector<std::string> Notes;  // for the user, beside the report
  bool Size_Lines = false;         // Plan_Text gives a sum's one line a size
  // What the fields take.
  mpq_class Clock_Rate;
  std::size_t Table_Tone = 0;  // from 0
  std::string Table_Tone_Text;
  std::uint32_t Max_Size = 0;
  std::optional<TTolerance> Tolerance;
};

// The double nearest to an exact value, ties to even; beyond the largest
// double, an infinity.
using number_text::Nearest_Double;

// An exact value as C's %.6g prints a double of that value, with '.':
// 333.333, 171875, 1e+322, 0.000123457, -3906.25, 0.
std::string Six_Digits_Text(const mpq_class& value);

// The shortest text that reads back as value, with '.'.
std::string Shortest_Text(double value);

// Reads the rates, searches and measures the listed tables on two threads;
// raises the conversion error of a text that is not a number, EPlanError for
// a rate that is not positive and finite, a table tone that is not one of the
// tones or when no size holds a period of every tone, EOutOfMemory when the
// plan does not fit. Tells progress how the search (Searching) and the
// measuring (Measuring) go, on the calling thread; it may raise to end the
// plan at once. Changes no field.
TPlan Make_Plan(const planning::TField_Access& fields, const TPlan_Options& options,
                const planning::TProgress& progress = {});

// Measures one row's whole-period table of size words as Make_Plan does,
// filling its SINAD and SFDR (none for a table that holds no sine); false,
// with no figures, when its transform does not fit in memory. Sizes above
// Max_Measured_Words are left unmeasured by the caller.
bool Measure_Row(TTone_Row& row, std::uint32_t size, double clock_rate, const planning::TWord_Shape& word);

// Measures a candidate's sum table (sum with the plan's tones), every row of
// it getting the sum's SINAD and SFDR; false, with no figures, when its
// transform does not fit in memory. Raises ETone_Sum_Error for levels whose
// sum peaks above full scale.
bool Measure_Sum(TCandidate& candidate, const std::string& clock_rate, const tone_sum::TSum_Tones& sum,
                 const planning::TWord_Shape& word);

// The columns of one Candidate line of the report for tone t (from 0): size,
// tone number, periods, played Hz, error ppm, wrap ps, pattern, SINAD, SFDR
// and divisor, with the settings' decimal separator.
inline constexpr std::size_t Candidate_Column_Count = 10;
std::array<std::string, Candidate_Column_Count> Candidate_Columns(const TCandidate& candidate, std::size_t t);

// The report lines, each ended by "\n", with the settings' decimal separator.
std::string Plan_Text(const TPlan& plan);

// Writes the choice into the fields; raises EPlanError, leaving every field as
// it was, when a tolerance was asked for and no candidate is within it.
void Apply_Plan(planning::TField_Access& fields, const TPlan& plan);

}  // namespace memory_plan
