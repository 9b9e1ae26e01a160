#pragma once
// The plan command: `quarnel-cli plan`. It reads the clock rate from
// Clock_Rate_Edit and the tones (or Sine_Freq_Edit), searches the memory
// sizes exactly (plan_search.hpp), measures the purity of each candidate's
// table, and writes the choice into the fields so that write and analyse after
// it use the planned table:
//   Divisor_Edit          the shortest text that reads back as the double
//                         clock rate / first tone
//   Min_Memory_Size_Edit  the last candidate
//   Error_Psec_Edit       its first tone's wrap error in ps, "#0.0000"
//   PPM_Edit              that error / the clock period in ps * 10^6, "#0.00"
// The report lines come before the fields:
//   Exact_Size: 1920
//   Candidate: 128 1 17 199218750.000 -3906.25 333.333 128 18.28 22.67
// one Candidate line a candidate and tone: size, tone number, periods, played
// frequency (3 decimals), frequency error in ppm and wrap error in ps (as %.6g,
// "0" when exact), the words after which the table repeats, SINAD and SFDR
// (2 decimals, "-" for a table that holds no sine).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_plan/plan_search.hpp"
#include "number_text/exact_decimal.hpp"
#include "planning/field_access.hpp"
#include "table_formats/table_formats.hpp"

namespace memory_plan {

struct TPlan_Options {
  std::vector<std::string> Tones;  // the tones' texts; none: Sine_Freq_Edit's
  std::uint32_t Step = 128;
  std::optional<std::uint32_t> Min_Size;  // none: Step
  std::uint32_t Max_Size = 8'323'072;
  std::optional<std::string> Tolerance_PPM;  // a decimal text, checked by Tolerance_Value
  table_formats::TTable_Format Table;        // the words whose purity is measured
};

// The tolerance text as an exact value: the field syntax with the settings'
// separators, finite and not negative; none otherwise.
std::optional<mpq_class> Tolerance_Value(std::string_view text);

// One tone of one candidate.
struct TTone_Row {
  double Tone_Hz = 0.0;
  mpz_class Periods;
  double Played_Hz = 0.0;   // the double nearest to n F / N
  std::string Played_Text;  // n F / N exactly rounded to 3 decimals, with '.'
  double Error_PPM = 0.0;
  double Wrap_Error_PS = 0.0;
  std::uint32_t Pattern_Words = 0;
  std::optional<double> SINAD_dB, SFDR_dBc;  // none: the table holds no sine
};

struct TCandidate {
  std::uint32_t Size = 0;
  std::vector<TTone_Row> Tones;
};

struct TPlan {
  mpz_class Exact_Size;
  std::vector<TCandidate> Candidates;
  TPlan_End End = TPlan_End::Largest_Size;
  std::vector<std::string> Notes;  // for the user, beside the report
  // What the fields take.
  double Clock_Rate = 0.0;
  double First_Tone = 0.0;
  std::uint32_t Max_Size = 0;
  std::optional<std::string> Tolerance_PPM;
};

// Reads the rates and searches; raises the conversion error of a text that is
// not a number, EPlanError for a rate that is not positive and finite or when
// no size holds a period of every tone. Changes no field.
TPlan Make_Plan(const planning::TField_Access& fields, const TPlan_Options& options);

// The report lines, each ended by "\n", with the settings' decimal separator.
std::string Plan_Text(const TPlan& plan);

// Writes the choice into the fields; raises EPlanError, leaving every field as
// it was, when a tolerance was asked for and no candidate is within it.
void Apply_Plan(planning::TField_Access& fields, const TPlan& plan);

}  // namespace memory_plan
