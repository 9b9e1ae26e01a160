#pragma once
// A table that is the sum of several tones, each a whole number of periods in
// the memory. For N words at clock F, tone k of T (in the order given) plays
//   n_k = N f_k / F rounded half to even, from the texts' exact values
//   D_k = the double nearest N / n_k,  phi_k = (P_k * pi) / 180
// and word i is, each operation one rounded double operation and every sine
// the correctly rounded one:
//   x_k = (i * 2pi) / D_k + phi_k;  s_k = sin(x_k)
//   S_i = ((a_1 * s_1 + a_2 * s_2) + a_3 * s_3) + ...
//   y_i = S_i * c + h;  word = ceil(y_i), at most 2h
// with h = (2^B - 1) / 2. Without levels every a_k is 1 and the sum is scaled
// to its peak: c = (h * A) / M, M = max |S_i|. With levels in dBFS, a_k is
// the double nearest 10^(L_k / 20) and c = h; a peak M above 1 is an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "number_text/exact_decimal.hpp"
#include "planning/field_access.hpp"
#include "planning/sine.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"

namespace tone_sum {

// How the tones' phases are chosen when they are not given one by one.
enum class TPhase_Law {
  Zero,       // every P_k = 0
  Newman,     // P_k = 90 + ((180 (k - 1)^2) / T): a low crest factor
  Random,     // P_k = 360 ((z_k >> 11) 2^-53), z_k the k-th SplitMix64 output of the seed
  Schroeder,  // P_k = 90 - 360 E_k, E_k the tones' power shares summed twice (Schroeder_Phases)
  // The played signal's peak searched down from Schroeder's phases
  // (crest_factor/lowest_crest.hpp); Schroeder's where no search has run.
  Lowest_Crest,
};

// The lowest-crest search's bound by default, in seconds (--crest-time).
inline constexpr double Default_Crest_Seconds = 10.0;

struct TPhase_Law_Choice {
  TPhase_Law Law = TPhase_Law::Newman;
  std::uint64_t Seed = 0;  // the random law's

  bool operator==(const TPhase_Law_Choice&) const = default;
};

// "zero", "newman", "schroeder", "lowest-crest" or "random:SEED" with SEED decimal digits alone, 0 .. 2^64 - 1;
// none for another text.
std::optional<TPhase_Law_Choice> Phase_Law_Named(std::string_view text);

// The law's name as Phase_Law_Named reads it.
std::string Phase_Law_Text(const TPhase_Law_Choice& law);

// Why text names no phase law, the input named as the shell spells it:
//   LABEL takes zero, newman, schroeder, lowest-crest or random:SEED (SEED 0 .. 18446744073709551615), not "TEXT"
std::string Unknown_Phase_Law_Text(std::string_view label, std::string_view text);

// A noise-power-ratio notch: the tones at LOW <= f <= HIGH Hz are left out,
// and the report measures the power that falls into it.
struct TNotch {
  mpq_class Low, High;  // 0 <= Low <= High
  bool operator==(const TNotch&) const = default;
};

// Whether an exact rate lies in the notch, its edges included.
bool In_Notch(const mpq_class& rate, const TNotch& notch);

// The first and last bin of N words at clock F inside the notch: k F / N in
// [Low, High], 1 <= k <= N / 2 (DC aside); first > last for none.
struct TBin_Span {
  std::uint32_t First = 1, Last = 0;
};
TBin_Span Notch_Bins(const TNotch& notch, std::uint32_t words, const mpq_class& clock);

// The tones of a sum as a shell gives them.
struct TSum_Tones {
  std::vector<std::string> Tones;         // the rates' texts in Hz; none: Sine_Freq_Edit's text
  std::vector<double> Levels_dBFS;        // none: scaled to the peak; else one a tone, each Level_Allowed
  std::vector<double> Phases_Degrees;     // none: the law's; else one a tone, each planning::Phase_Allowed
  TPhase_Law_Choice Phase_Law;            // unused when the phases are given
  std::vector<double> Found_Phases = {};  // lowest-crest's for these tones, once searched; else none
};

// A level a tone takes: finite and at most +3000 dBFS, so that every sum of
// its amplitudes stays finite.
bool Level_Allowed(double dBFS);

struct TTone_Sum_Request {
  std::string Clock_Rate;   // F's text in Hz
  std::uint32_t Words = 0;  // N
  TSum_Tones Sum;           // at least one tone
  // Bits, Signed and Amplitude (the fraction of full scale of a sum scaled to
  // its peak, unused with levels); the phase is the tones'.
  planning::TWord_Shape Word;
};

// The request of Clock_Rate_Edit and Min_Memory_Size_Edit (read as
// Read_Table_Request reads them, a size of 0 or below as 0) for sum's tones,
// Sine_Freq_Edit's text the one tone when sum names none.
TTone_Sum_Request Read_Tone_Sum_Request(const planning::TField_Access& fields, const TSum_Tones& sum,
                                        const planning::TWord_Shape& word);

// One tone as the sum plays it.
struct TSum_Tone {
  std::string Text;            // its rate's text as given
  double Hz = 0.0;             // the text's double
  std::uint32_t Periods = 0;   // n_k
  double Divisor = 0.0;        // D_k
  double Phase_Degrees = 0.0;  // P_k
  double Phase = 0.0;          // phi_k in radians
  double Level = 1.0;          // a_k
};

// The most words whose sums the first pass keeps (8 bytes a word), so that
// the words need no second computing of the sines.
inline constexpr std::uint32_t Max_Kept_Sums = 1u << 24;

// A sum ready to compute: its tones and, once Measure_Peak has run, its scale.
struct TTone_Sum {
  double Clock_Rate = 0.0;  // F's double
  std::uint32_t Words = 0;
  planning::TWord_Shape Word;  // its phase unused
  std::vector<TSum_Tone> Tones;
  bool Levelled = false;  // levels were given: c = h
  double Peak = 0.0;      // M = max |S_i|
  double Scale = 0.0;     // c
  // The first pass's S of every word, if it kept them, and the bound in units
  // in the last place of the sine variant that computed them.
  std::shared_ptr<const double[]> Sums;
  double Sums_Ulps = 0.0;
};

// The tones of a request: raises the conversion error of a rate text that is
// no number, EPlanError for a rate that is not positive and finite, and
// ETone_Sum_Error for a tone of fewer than 1 period or not fewer than N / 2,
// the first such tone in order, then for the first two tones of the same
// periods. Raises std::invalid_argument for levels or phases given for some
// tones only, or a level or phase not allowed (the shells check them first).
TTone_Sum Plan_Tone_Sum(const TTone_Sum_Request& request);

// Whether a memory of words words holds every tone of ratios (f_k / F) as a
// sum takes them: each 1 period or more and below words / 2, no two the same.
bool Tones_Fit(std::uint32_t words, const std::vector<mpq_class>& ratios);
// The same, raising for the first tone or pair that does not fit the
// ETone_Sum_Error that Plan_Tone_Sum raises; texts: the tones' rates as given.
void Check_Tones_Fit(std::uint32_t words, const std::vector<mpq_class>& ratios, const std::vector<std::string>& texts);

// The first pass over every word, on two threads where a second one starts:
// sets sum.Peak and sum.Scale, and keeps sum.Sums for up to Max_Kept_Sums
// words. Raises ETone_Sum_Error for a levelled sum that peaks above full
// scale, std::bad_alloc when the kept sums do not fit. Tells progress
// (Computing) how the pass goes.
void Measure_Peak(TTone_Sum& sum, const planning::TProgress& progress = {});
// The same with the variant's sines, keeping the sums if asked; every variant
// finds the same peak.
void Measure_Peak(TTone_Sum& sum, const planning::TSine_Variant& sine, bool keep_sums,
                  const planning::TProgress& progress = {});

// Plan_Tone_Sum, then Measure_Peak: every error a sum can raise, before any
// word is computed.
TTone_Sum Prepare_Tone_Sum(const TTone_Sum_Request& request, const planning::TProgress& progress = {});

// Amplitudes 0 .. 2^B - 1 of words first .. first + count - 1 of a measured
// sum, from its kept sums or else with the variant's sines; returns how many
// words took MPFR's sines. Every variant gives the same amplitudes.
std::uint32_t Fill_Sum_Amplitudes(const planning::TSine_Variant& sine, const TTone_Sum& sum, std::uint32_t first,
                                  std::uint32_t count, std::uint16_t* amplitudes);

// The whole table's amplitudes (a signed word's value is a - 2^(B-1)) of a
// measured sum, or of a request (after Prepare_Tone_Sum's errors), computed
// on two threads; raises std::bad_alloc when it does not fit.
std::vector<std::uint16_t> Tone_Sum_Table(const TTone_Sum& sum, const planning::TProgress& progress = {});
std::vector<std::uint16_t> Tone_Sum_Table(const TTone_Sum_Request& request, const planning::TProgress& progress = {});

// The phase law's phases in degrees for tones tones of equal levels
// (lowest-crest's: Schroeder's, where its search starts).
std::vector<double> Law_Phases(const TPhase_Law_Choice& law, std::size_t tones);
// The same for tones of amplitudes a_k (each positive and finite).
std::vector<double> Law_Phases(const TPhase_Law_Choice& law, const std::vector<double>& amplitudes);

// Schroeder's phases for amplitudes a_1 .. a_T, in this order of rounded
// double operations:
//   w_l = a_l * a_l;  W = ((w_1 + w_2) + w_3) + ...;  p_l = w_l / W
//   C_0 = 0, C_l = C_(l-1) + p_l;  E_1 = 0, E_k = frac(E_(k-1) + C_(k-1))
//   P_k = 90 - 360 * E_k
// with frac(x) = x - floor(x), exact. E_k is sum_(l<k) (k - l) p_l in whole
// turns dropped, so equal tones give 90 - 180 k (k - 1) / T modulo 360.
std::vector<double> Schroeder_Phases(const std::vector<double>& amplitudes);

// The rates' texts of a comb of count tones START + (k - 1) SPACING, k = 1 ..
// count, exact: each the digits of its value D 10^E with E the smaller of
// the two exponents as read, "D" for E = 0, else "DeE". Start and spacing are
// finite and positive (asserted). 10e6, 1e6, 3 -> "10e6", "11e6", "12e6";
// 1.5e6, 250e3, 2 -> "1500e3", "1750e3"; 0.5, 2, 2 -> "5e-1", "25e-1".
std::vector<std::string> Comb_Tones(const number_text::TExact_Decimal& start,
                                    const number_text::TExact_Decimal& spacing, std::uint32_t count);

// The next SplitMix64 output of state, every operation modulo 2^64.
std::uint64_t Split_Mix_64(std::uint64_t& state);

// The double nearest 10^(dBFS / 20).
double Level_Amplitude(double dBFS);

}  // namespace tone_sum
