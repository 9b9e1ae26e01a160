#include "tone_sum/tone_sum.hpp"

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "number_text/conversions.hpp"
#include "number_text/exact_rational.hpp"
#include "planning/sine_amplitudes.hpp"
#include "planning/table_stream.hpp"
#include "planning/whole_periods.hpp"
#include "platform/errors.hpp"
#include "platform/large_array.hpp"
#include "platform/text.hpp"

namespace tone_sum {

namespace {

using planning::Two_Pi;

constexpr std::uint32_t Block = planning::Ceiling_Block;  // words summed together

// Words of the first pass that a thread takes at a time.
constexpr std::uint32_t Peak_Step = 1u << 16;

constexpr double Max_Level_dBFS = 3000.0;

struct TBlock {
  alignas(64) std::array<double, Block> X{};
  alignas(64) std::array<double, Block> S{};
  alignas(64) std::array<double, Block> Sum{};
  std::array<std::uint16_t, Block> A{};
};

double X_Of(std::uint32_t i, const TSum_Tone& tone) {
  return static_cast<double>(i) * Two_Pi / tone.Divisor + tone.Phase;
}

// The amplitude of y: ceil(y), at most 2h. A y above 2h - 0.5 has the
// amplitude 2h whatever its last bits, as y* lies above 2h - 1 there.
std::uint16_t Amplitude(double y, std::int32_t most) {
  const std::int32_t ceiling = planning::Ceiling(y);
  return static_cast<std::uint16_t>(std::clamp(ceiling, 0, most));
}

// Adds a tone's terms a s to the sums, or starts them with the first tone's.
[[gnu::always_inline]] inline void Sum_Loop(bool start, double a, TBlock& block) {
  if (start)
    for (std::uint32_t j = 0; j < Block; ++j) block.Sum[j] = a * block.S[j];
  else
    for (std::uint32_t j = 0; j < Block; ++j) block.Sum[j] = block.Sum[j] + a * block.S[j];
}

// The largest |S| so far, the block's words (the repeated last one changes
// nothing) after largest; near is how many of them lie within margin of it.
// Kept lane by lane, so that the loop is vectorised without reassociating.
[[gnu::always_inline]] inline double Largest_Loop(const TBlock& block, double largest, double margin,
                                                  std::uint32_t& near) {
  std::array<double, planning::Sine_Lanes> lanes{};
  lanes.fill(largest);
  for (std::uint32_t j = 0; j < Block; j += planning::Sine_Lanes)
    for (std::size_t l = 0; l < planning::Sine_Lanes; ++l) {
      const double size = std::fabs(block.Sum[j + l]);
      lanes[l] = lanes[l] < size ? size : lanes[l];
    }
  largest = *std::max_element(lanes.begin(), lanes.end());
  const double floor = largest - margin;
  std::uint32_t count = 0;
  for (std::uint32_t j = 0; j < Block; ++j) count += static_cast<std::uint32_t>(std::fabs(block.Sum[j]) >= floor);
  near = count;
  return largest;
}

// The loops around the sines, each also built for the vector units that the
// processor may have and chosen once at run time, as for one tone. Every
// operation in them is exact or rounded by itself: each build gives the same bits.
struct TBlock_Loops {
  void (*Sum)(bool start, double a, TBlock& block);
  double (*Largest)(const TBlock& block, double largest, double margin, std::uint32_t& near);
};

void Sum_Default(bool start, double a, TBlock& block) { Sum_Loop(start, a, block); }
double Largest_Default(const TBlock& block, double largest, double margin, std::uint32_t& near) {
  return Largest_Loop(block, largest, margin, near);
}

#ifdef __x86_64__
[[gnu::target("avx2")]] void Sum_Avx2(bool start, double a, TBlock& block) { Sum_Loop(start, a, block); }
[[gnu::target("avx2")]] double Largest_Avx2(const TBlock& block, double largest, double margin, std::uint32_t& near) {
  return Largest_Loop(block, largest, margin, near);
}
[[gnu::target("avx512f")]] void Sum_Avx512(bool start, double a, TBlock& block) { Sum_Loop(start, a, block); }
[[gnu::target("avx512f")]] double Largest_Avx512(const TBlock& block, double largest, double margin,
                                                 std::uint32_t& near) {
  return Largest_Loop(block, largest, margin, near);
}
#endif

const TBlock_Loops& Block_Loops() {
  static const TBlock_Loops loops = [] {
#ifdef __x86_64__
    if (__builtin_cpu_supports("avx512f")) return TBlock_Loops{Sum_Avx512, Largest_Avx512};
    if (__builtin_cpu_supports("avx2")) return TBlock_Loops{Sum_Avx2, Largest_Avx2};
#endif
    return TBlock_Loops{Sum_Default, Largest_Default};
  }();
  return loops;
}

// S of words first .. first + valid - 1 into block.Sum with the variant's
// sines, the last word repeated to the end of the block.
void Block_Sums(const planning::TSine_Variant& sine, const TTone_Sum& sum, std::uint32_t first, std::uint32_t valid,
                TBlock& block) {
  const TBlock_Loops& loops = Block_Loops();
  for (std::size_t k = 0; k < sum.Tones.size(); ++k) {
    const TSum_Tone& tone = sum.Tones[k];
    planning::Block_X(first, valid, tone.Divisor, tone.Phase, block.X.data());
    sine.Function(block.X.data(), block.S.data(), Block);
    loops.Sum(k == 0, tone.Level, block);
  }
}

// S of word i with the correctly rounded sines.
double Rounded_Sum(const TTone_Sum& sum, std::uint32_t i) {
  double S = 0.0;
  for (std::size_t k = 0; k < sum.Tones.size(); ++k) {
    const double term = sum.Tones[k].Level * planning::Rounded_Sine(X_Of(i, sum.Tones[k]));
    S = k == 0 ? term : S + term;
  }
  return S;
}

// How far the variant's S may lie from the correctly rounded sines' S* of the
// same word. Both sum the same products a_k s_k of the same x_k; let
// e = 2^-53 and L = sum a_k. The variant's sine is within u e of sin x_k
// (a unit of |sin x| < 1 is at most e), the correctly rounded one within e / 2.
// The T products and T - 1 sums round each term at most T times, so either S
// lies within T e / (1 - T e) L of the exact sum of its a_k s_k (a product or
// sum that underflows errs by 2^-1075 at most more). So
// |S - S*| <= (u + 0.5 + 2 T / (1 - T e)) e L + 2 T 2^-1074, below
// (u + 1 + 2 T) e L + T 2^-1072 for T < 2^20.
double Sum_Error(const TTone_Sum& sum, double ulps) {
  double L = 0.0;
  for (const auto& tone : sum.Tones) L += tone.Level;
  const auto T = static_cast<double>(sum.Tones.size());
  return (ulps + 1.0 + 2.0 * T) * L * 0x1p-53 + T * 0x1p-1072;
}

// Where the variant's y can round to another amplitude than y* (beside the
// single tone's bound in planning/sine_amplitudes.cpp). With E = Sum_Error,
// |S c - S* c| <= c E. Each of y = (S c) + h and y* rounds twice: the product,
// at most P = c (M + E) in size (|S*| <= M, and c = h for a levelled M <= 1),
// by at most e P, the sum, at most P + h, by at most e (P + h). P is at most
// h (1 + 2e) + c E, since c M is h A rounded twice (A <= 1), so
// |y - y*| <= c E + (4 P + 2 h) e <= c E + 7 h e, the terms in e^2 and the
// rounding of c E itself well inside the margin from 6 to 7. A y farther than that from
// every whole number has the amplitude of y*, as for one tone.
double Near_Whole(const TTone_Sum& sum, double ulps) {
  const double h = planning::Half_Range(sum.Word.Bits);
  return sum.Scale * Sum_Error(sum, ulps) + 7.0 * h * 0x1p-53;
}

// How far below the largest |S| the peak's word may lie: twice the error E,
// and E more for the rounding of the difference (half a unit of the largest
// |S|, which is below E).
double Peak_Margin(double error) { return 3.0 * error; }

// A word of the first pass and its |S|.
struct TNear_Word {
  std::uint32_t Word;
  double Size;
};

// The first pass's findings of one thread: its largest |S| and the words
// whose |S| came within Peak_Margin of its largest so far.
struct TPeak_Part {
  double Largest = 0.0;
  std::vector<TNear_Word> Near;
};

// Drops the words that cannot be the peak's: those more than Peak_Margin
// below largest. The word of M* = max |S*| has |S| >= M* - E, and every |S| is
// at most M* + E, so it stays.
void Keep_Near(double error, double largest, std::vector<TNear_Word>& near) {
  std::erase_if(near, [&](const TNear_Word& word) { return word.Size < largest - Peak_Margin(error); });
}

void Scan_Peak_Step(const planning::TSine_Variant& sine, const TTone_Sum& sum, double error, std::uint32_t first,
                    std::uint32_t count, TBlock& block, TPeak_Part& part, double* kept) {
  for (std::uint32_t done = 0, valid = 0; done < count; done += valid) {
    valid = std::min(Block, count - done);
    Block_Sums(sine, sum, first + done, valid, block);
    if (kept != nullptr) std::memcpy(kept + first + done, block.Sum.data(), valid * sizeof(double));
    std::uint32_t near = 0;
    const double largest = Block_Loops().Largest(block, part.Largest, Peak_Margin(error), near);
    part.Largest = largest;
    if (near == 0) continue;
    for (std::uint32_t j = 0; j < valid; ++j)
      if (const double size = std::fabs(block.Sum[j]); size >= largest - Peak_Margin(error))
        part.Near.push_back({first + done + j, size});
  }
}

// The first pass's steps, shared by two threads.
class TPeak_Pass {
public:
  TPeak_Pass(const TTone_Sum& sum, const planning::TSine_Variant& sine, double* kept,
             const planning::TProgress& progress)
      : Sum(sum), Sine(sine), Kept(kept), Error(Sum_Error(sum, Sine.Ulps)), Progress(progress) {}

  // M: the largest |S*| over the words.
  double Run() {
    if (Progress) Progress(planning::TTable_Step::Computing, 0, Sum.Words);
    TPeak_Part helper_part;
    std::exception_ptr helper_error;
    std::thread helper = planning::Start_Helper([&] {
      try {
        Scan(helper_part, false);
      } catch (...) {
        helper_error = std::current_exception();
        Stopping = true;
      }
      planning::Free_Sine_Caches();  // the words this thread computed may have used MPFR
    });
    TPeak_Part part;
    try {
      Scan(part, true);
    } catch (...) {
      Stopping = true;
      if (helper.joinable()) helper.join();
      throw;
    }
    if (helper.joinable()) helper.join();
    if (helper_error) std::rethrow_exception(helper_error);
    const double largest = std::max(part.Largest, helper_part.Largest);
    part.Near.insert(part.Near.end(), helper_part.Near.begin(), helper_part.Near.end());
    Keep_Near(Error, largest, part.Near);
    double peak = 0.0;
    for (const auto& word : part.Near) peak = std::max(peak, std::fabs(Rounded_Sum(Sum, word.Word)));
    return peak;
  }

private:
  // Takes steps until none is left; the calling thread reports the words done.
  void Scan(TPeak_Part& part, bool reports) {
    TBlock block;
    std::uint32_t next_report = planning::Progress_Step;
    std::size_t prune_at = std::size_t{4} * Block;
    for (;;) {
      if (Stopping) return;
      const std::uint64_t first = std::uint64_t{Next_Step++} * Peak_Step;
      if (first >= Sum.Words) break;
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(Peak_Step, Sum.Words - first));
      Scan_Peak_Step(Sine, Sum, Error, static_cast<std::uint32_t>(first), count, block, part, Kept);
      // The list of near words stays short: most of them fall behind a later peak.
      if (part.Near.size() > prune_at) {
        Keep_Near(Error, part.Largest, part.Near);
        prune_at = 2 * part.Near.size() + std::size_t{4} * Block;
      }
      const std::uint32_t done = Done += count;
      if (reports && Progress && done >= next_report) {
        Progress(planning::TTable_Step::Computing, done, Sum.Words);
        next_report = done + planning::Progress_Step;
      }
    }
    if (reports && Progress && Sum.Words > 0) Progress(planning::TTable_Step::Computing, Sum.Words, Sum.Words);
  }

  const TTone_Sum& Sum;
  const planning::TSine_Variant& Sine;
  double* const Kept;  // S of every word, or none
  const double Error;
  const planning::TProgress& Progress;
  std::atomic<std::uint32_t> Next_Step{0};
  std::atomic<std::uint32_t> Done{0};
  std::atomic<bool> Stopping{false};
};

// Checks that levels and phases are given for every tone or none.
void Check_Per_Tone(const TSum_Tones& sum, std::size_t tones) {
  if (!sum.Levels_dBFS.empty() && sum.Levels_dBFS.size() != tones)
    throw std::invalid_argument("a level is given for every tone or for none");
  if (!sum.Phases_Degrees.empty() && sum.Phases_Degrees.size() != tones)
    throw std::invalid_argument("a phase is given for every tone or for none");
  if (!sum.Found_Phases.empty() && sum.Found_Phases.size() != tones)
    throw std::invalid_argument("found phases are for other tones");
  if (!std::all_of(sum.Levels_dBFS.begin(), sum.Levels_dBFS.end(), Level_Allowed))
    throw std::invalid_argument("a level is not finite or above +3000 dBFS");
  if (!std::all_of(sum.Phases_Degrees.begin(), sum.Phases_Degrees.end(),
                   [](double degrees) { return std::isfinite(degrees) && planning::Phase_Allowed(degrees); }))
    throw std::invalid_argument("a phase's radians overflow a double");
}

// Whether periods lie in 1 .. below words / 2.
bool Too_Few(const mpz_class& periods) { return periods < 1; }
bool Too_Many(const mpz_class& periods, std::uint32_t words) { return periods * 2 >= words; }

// Tone k's periods, checked against the memory.
std::uint32_t Checked_Periods(std::size_t k, const std::string& text, const mpq_class& ratio, std::uint32_t words) {
  const mpz_class periods = planning::Periods(words, ratio);
  if (Too_Few(periods)) throw platform::ETone_Sum_Error::No_Period(k + 1, text, periods.get_str(), words);
  if (Too_Many(periods, words)) throw platform::ETone_Sum_Error::Above_Half(k + 1, text, periods.get_str(), words);
  return static_cast<std::uint32_t>(periods.get_ui());
}

void Check_Distinct(const std::vector<TSum_Tone>& tones, std::uint32_t words) {
  for (std::size_t second = 1; second < tones.size(); ++second)
    for (std::size_t first = 0; first < second; ++first)
      if (tones[first].Periods == tones[second].Periods)
        throw platform::ETone_Sum_Error::Same_Periods(first + 1, tones[first].Text, second + 1, tones[second].Text,
                                                      std::to_string(tones[first].Periods), words);
}

}  // namespace

void Check_Tones_Fit(std::uint32_t words, const std::vector<mpq_class>& ratios, const std::vector<std::string>& texts) {
  std::vector<TSum_Tone> tones(ratios.size());
  for (std::size_t k = 0; k < ratios.size(); ++k) {
    tones[k].Text = texts[k];
    tones[k].Periods = Checked_Periods(k, texts[k], ratios[k], words);
  }
  Check_Distinct(tones, words);
}

bool Tones_Fit(std::uint32_t words, const std::vector<mpq_class>& ratios) {
  std::vector<std::uint32_t> periods;
  for (const auto& ratio : ratios) {
    const mpz_class n = planning::Periods(words, ratio);
    if (Too_Few(n) || Too_Many(n, words)) return false;
    periods.push_back(static_cast<std::uint32_t>(n.get_ui()));
  }
  std::sort(periods.begin(), periods.end());
  return std::adjacent_find(periods.begin(), periods.end()) == periods.end();
}

std::string Unknown_Phase_Law_Text(std::string_view label, std::string_view text) {
  return platform::Concat(
      {label, " takes zero, newman, schroeder, lowest-crest or random:SEED (SEED 0 .. 18446744073709551615), not \"",
       text, "\""});
}

std::optional<TPhase_Law_Choice> Phase_Law_Named(std::string_view text) {
  if (text == "zero") return TPhase_Law_Choice{TPhase_Law::Zero, 0};
  if (text == "newman") return TPhase_Law_Choice{TPhase_Law::Newman, 0};
  if (text == "schroeder") return TPhase_Law_Choice{TPhase_Law::Schroeder, 0};
  if (text == "lowest-crest") return TPhase_Law_Choice{TPhase_Law::Lowest_Crest, 0};
  constexpr std::string_view Random = "random:";
  if (!text.starts_with(Random)) return std::nullopt;
  const std::string_view digits = text.substr(Random.size());
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9' || error != std::errc() ||
      end != digits.data() + digits.size())
    return std::nullopt;
  return TPhase_Law_Choice{TPhase_Law::Random, seed};
}

std::string Phase_Law_Text(const TPhase_Law_Choice& law) {
  switch (law.Law) {
    case TPhase_Law::Zero:
      return "zero";
    case TPhase_Law::Newman:
      return "newman";
    case TPhase_Law::Schroeder:
      return "schroeder";
    case TPhase_Law::Lowest_Crest:
      return "lowest-crest";
    case TPhase_Law::Random:
      break;
  }
  return "random:" + std::to_string(law.Seed);
}

bool Level_Allowed(double dBFS) { return std::isfinite(dBFS) && dBFS <= Max_Level_dBFS; }

TTone_Sum_Request Read_Tone_Sum_Request(const planning::TField_Access& fields, const TSum_Tones& sum,
                                        const planning::TWord_Shape& word) {
  TTone_Sum_Request request;
  request.Clock_Rate = fields.Read_Text(planning::TField::Clock_Rate_Edit);
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(planning::TField::Min_Memory_Size_Edit));
  request.Words = N > 0 ? static_cast<std::uint32_t>(N) : 0;
  request.Sum = sum;
  if (request.Sum.Tones.empty()) request.Sum.Tones.push_back(fields.Read_Text(planning::TField::Sine_Freq_Edit));
  request.Word = word;
  return request;
}

namespace {

// decimal's digits scaled to 10^exponent, an exponent at most its own.
mpz_class Digits_At(const number_text::TExact_Decimal& decimal, int exponent) {
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(decimal.Exponent - exponent));
  return mpz_class(decimal.Digits) * scale;
}

}  // namespace

bool In_Notch(const mpq_class& rate, const TNotch& notch) { return notch.Low <= rate && rate <= notch.High; }

TBin_Span Notch_Bins(const TNotch& notch, std::uint32_t words, const mpq_class& clock) {
  const mpq_class per_bin = clock / words;
  mpz_class first, last;
  const mpq_class low = notch.Low / per_bin, high = notch.High / per_bin;
  mpz_cdiv_q(first.get_mpz_t(), low.get_num_mpz_t(), low.get_den_mpz_t());
  mpz_fdiv_q(last.get_mpz_t(), high.get_num_mpz_t(), high.get_den_mpz_t());
  if (first < 1) first = 1;
  if (last > words / 2) last = words / 2;
  if (first > last) return {};
  return {static_cast<std::uint32_t>(first.get_ui()), static_cast<std::uint32_t>(last.get_ui())};
}

std::vector<std::string> Comb_Tones(const number_text::TExact_Decimal& start,
                                    const number_text::TExact_Decimal& spacing, std::uint32_t count) {
  assert(number_text::Is_Positive(start) && number_text::Is_Positive(spacing));
  const int exponent = std::min(start.Exponent, spacing.Exponent);
  const mpz_class first = Digits_At(start, exponent);
  const mpz_class step = Digits_At(spacing, exponent);
  const std::string suffix = exponent == 0 ? "" : "e" + std::to_string(exponent);
  std::vector<std::string> tones;
  for (std::uint32_t k = 0; k < count; ++k) tones.push_back(mpz_class(first + step * k).get_str() + suffix);
  return tones;
}

std::uint64_t Split_Mix_64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::vector<double> Schroeder_Phases(const std::vector<double>& amplitudes) {
  std::vector<double> shares;
  double total = 0.0;
  for (const double a : amplitudes) {
    shares.push_back(a * a);
    total = total + shares.back();
  }
  std::vector<double> phases;
  // Whole turns are dropped from E so that its sum keeps its fraction's bits
  // however many tones there are.
  double cumulative = 0.0, turns = 0.0;
  for (const double share : shares) {
    phases.push_back(90.0 - 360.0 * turns);
    cumulative = cumulative + share / total;
    turns = turns + cumulative;
    turns = turns - std::floor(turns);
  }
  return phases;
}

std::vector<double> Law_Phases(const TPhase_Law_Choice& law, const std::vector<double>& amplitudes) {
  if (law.Law == TPhase_Law::Schroeder || law.Law == TPhase_Law::Lowest_Crest) return Schroeder_Phases(amplitudes);
  return Law_Phases(law, amplitudes.size());
}

std::vector<double> Law_Phases(const TPhase_Law_Choice& law, std::size_t tones) {
  if (law.Law == TPhase_Law::Schroeder || law.Law == TPhase_Law::Lowest_Crest)
    return Schroeder_Phases(std::vector<double>(tones, 1.0));
  std::vector<double> phases(tones, 0.0);
  std::uint64_t state = law.Seed;
  const auto T = static_cast<double>(tones);
  for (std::size_t k = 0; k < tones; ++k) {
    if (law.Law == TPhase_Law::Newman) {
      // 180 (k - 1)^2 is exact for any count of tones a memory holds.
      const auto square = static_cast<double>(k) * static_cast<double>(k);
      phases[k] = 90.0 + (180.0 * square) / T;
    } else if (law.Law == TPhase_Law::Random) {
      phases[k] = 360.0 * (static_cast<double>(Split_Mix_64(state) >> 11) * 0x1p-53);
    }
  }
  return phases;
}

double Level_Amplitude(double dBFS) {
  // 10^(L / 20) at 256 bits, then to 53: the one value that lies within
  // 2^-200 of a midpoint of doubles, 10^(L / 20) for L a multiple of 20, is
  // a power of ten, and none of those is a midpoint.
  mpfr_t value;
  mpfr_init2(value, 256);
  mpfr_set_d(value, dBFS, MPFR_RNDN);
  mpfr_div_ui(value, value, 20, MPFR_RNDN);
  mpfr_exp10(value, value, MPFR_RNDN);
  const double amplitude = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return amplitude;
}

TTone_Sum Plan_Tone_Sum(const TTone_Sum_Request& request) {
  const TSum_Tones& given = request.Sum;
  if (given.Tones.empty()) throw std::invalid_argument("a sum needs a tone");
  Check_Per_Tone(given, given.Tones.size());
  const auto clock = number_text::Read_Exact_Rate("the clock rate", request.Clock_Rate);
  TTone_Sum sum;
  sum.Clock_Rate = clock.Value;
  sum.Words = request.Words;
  sum.Word = request.Word;
  sum.Levelled = !given.Levels_dBFS.empty();
  std::vector<double> amplitudes(given.Tones.size(), 1.0);
  if (sum.Levelled)
    std::transform(given.Levels_dBFS.begin(), given.Levels_dBFS.end(), amplitudes.begin(), Level_Amplitude);
  const std::vector<double> phases = !given.Phases_Degrees.empty() ? given.Phases_Degrees
                                     : !given.Found_Phases.empty() ? given.Found_Phases
                                                                   : Law_Phases(given.Phase_Law, amplitudes);
  for (std::size_t k = 0; k < given.Tones.size(); ++k) {
    const auto rate = number_text::Read_Exact_Rate("tone " + std::to_string(k + 1), given.Tones[k]);
    TSum_Tone tone;
    tone.Text = given.Tones[k];
    tone.Hz = rate.Value;
    tone.Periods = Checked_Periods(k, tone.Text, rate.Exact / clock.Exact, sum.Words);
    tone.Divisor = number_text::Nearest_Double(mpq_class(mpz_class(sum.Words), mpz_class(tone.Periods)));
    tone.Phase_Degrees = phases[k];
    tone.Phase = planning::Phase_Radians(tone.Phase_Degrees);
    tone.Level = amplitudes[k];
    sum.Tones.push_back(std::move(tone));
  }
  Check_Distinct(sum.Tones, sum.Words);
  return sum;
}

void Measure_Peak(TTone_Sum& sum, const planning::TProgress& progress) {
  Measure_Peak(sum, planning::Table_Sine(), sum.Words <= Max_Kept_Sums, progress);
}

void Measure_Peak(TTone_Sum& sum, const planning::TSine_Variant& sine, bool keep_sums,
                  const planning::TProgress& progress) {
  sum.Sums = nullptr;
  std::shared_ptr<double[]> kept;
  if (keep_sums && sum.Words > 0) kept = platform::Make_Large_Array<double>(sum.Words);
  sum.Peak = TPeak_Pass(sum, sine, kept.get(), progress).Run();
  sum.Sums = std::move(kept);
  sum.Sums_Ulps = sine.Ulps;
  // Such a sum would be written as one code everywhere (or divide by zero).
  if (!std::isfinite(sum.Peak) || sum.Peak == 0.0) throw platform::ETone_Sum_Error::No_Peak();
  const double h = planning::Half_Range(sum.Word.Bits);
  if (sum.Levelled) {
    if (sum.Peak > 1.0) throw platform::ETone_Sum_Error::Above_Full_Scale(20.0 * std::log10(sum.Peak));
    sum.Scale = h;
  } else {
    sum.Scale = (h * sum.Word.Amplitude) / sum.Peak;
  }
}

TTone_Sum Prepare_Tone_Sum(const TTone_Sum_Request& request, const planning::TProgress& progress) {
  TTone_Sum sum = Plan_Tone_Sum(request);
  Measure_Peak(sum, progress);
  return sum;
}

std::uint32_t Fill_Sum_Amplitudes(const planning::TSine_Variant& sine, const TTone_Sum& sum, std::uint32_t first,
                                  std::uint32_t count, std::uint16_t* amplitudes) {
  assert(sum.Scale > 0.0);
  const double h = planning::Half_Range(sum.Word.Bits);
  const double ulps = sum.Sums ? sum.Sums_Ulps : sine.Ulps;
  const planning::TCeiling_Terms terms{sum.Scale, h, Near_Whole(sum, ulps), 2.0 * h - 0.5};
  const auto most = static_cast<std::int32_t>(2.0 * h);
  std::uint32_t slow = 0;
  TBlock block;
  for (std::uint32_t done = 0, valid = 0; done < count; done += valid) {
    valid = std::min(Block, count - done);
    if (sum.Sums) {
      const double* kept = sum.Sums.get() + first + done;
      std::copy(kept, kept + valid, block.Sum.begin());
      std::fill(block.Sum.begin() + valid, block.Sum.end(), kept[valid - 1]);
    } else {
      Block_Sums(sine, sum, first + done, valid, block);
    }
    if (planning::Block_Ceilings(block.Sum.data(), terms, block.A.data())) [[unlikely]]
      for (std::uint32_t j = 0; j < valid; ++j) {
        const double y = block.Sum[j] * terms.Scale + h;
        if (planning::Off_Whole(y) > terms.Near || y >= terms.Top) continue;
        block.A[j] = Amplitude(Rounded_Sum(sum, first + done + j) * terms.Scale + h, most);
        ++slow;
      }
    std::memcpy(amplitudes + done, block.A.data(), valid * sizeof block.A[0]);
  }
  return slow;
}

std::vector<std::uint16_t> Tone_Sum_Table(const TTone_Sum& sum, const planning::TProgress& progress) {
  std::vector<std::uint16_t> table(sum.Words);
  // A sink that keeps nothing: its thread computes the steps this one has not.
  struct TNo_Sink final : planning::TTable_Sink {
    void Take(const std::uint16_t*, std::uint32_t, std::uint32_t) override {}
    void Finish() override {}
  } sink;
  planning::TTable_Stream(
      table.data(), sum.Words,
      [&sum](std::uint32_t first, std::uint32_t count, std::uint16_t* amplitudes) {
        static_cast<void>(Fill_Sum_Amplitudes(planning::Table_Sine(), sum, first, count, amplitudes));
      })
      .Run(sink, progress);
  return table;
}

std::vector<std::uint16_t> Tone_Sum_Table(const TTone_Sum_Request& request, const planning::TProgress& progress) {
  return Tone_Sum_Table(Prepare_Tone_Sum(request, progress), progress);
}

}  // namespace tone_sum
