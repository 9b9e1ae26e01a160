#include "memory_plan/plan_search.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <type_traits>

#include "tone_sum/tone_sum.hpp"

namespace memory_plan {

namespace {

// The search runs on 128-bit integers where every product fits in them, and
// on GMP's otherwise: the same steps, several times faster on the first.
__extension__ typedef unsigned __int128 TWide;  // NOLINT(modernize-use-using): __extension__ takes no alias

// Below 2^63 a value and its products with another such value fit in TWide.
bool Fits_Wide(const mpz_class& value) { return mpz_sizeinbase(value.get_mpz_t(), 2) < 63; }

template <class TInt>
TInt Integer_From(const mpz_class& value) {
  if constexpr (std::is_same_v<TInt, mpz_class>)
    return value;
  else
    return static_cast<TWide>(value.get_ui());  // Fits_Wide checked: at most 62 bits
}

// One tone's state from size to size: r = N p mod q, stepped by S p mod q.
template <class TInt>
struct TTone_Track {
  TInt P, Q;
  TInt Residue;  // r for the current size
  TInt Advance;  // S p mod q
  TInt Error;    // min(r, q - r): |n q - N p|
  TInt Scaled;   // N p
  TInt P_Step;   // S p
};

// The worst relative error of the best size so far, as a fraction; none
// before the first candidate.
template <class TInt>
struct TWorst {
  TInt Numerator, Denominator;  // |n q - N p| and N p
  bool Set = false;
};

template <class TInt>
TTone_Track<TInt> Start_Track(const mpq_class& ratio, std::uint32_t first_size, std::uint32_t step) {
  const mpz_class scaled = ratio.get_num() * first_size;
  const mpz_class p_step = ratio.get_num() * step;
  return {Integer_From<TInt>(ratio.get_num()),
          Integer_From<TInt>(ratio.get_den()),
          Integer_From<TInt>(mpz_class(scaled % ratio.get_den())),
          Integer_From<TInt>(mpz_class(p_step % ratio.get_den())),
          {},
          Integer_From<TInt>(scaled),
          Integer_From<TInt>(p_step)};
}

template <class TInt>
void Advance_Track(TTone_Track<TInt>& track) {
  track.Residue += track.Advance;
  if (track.Residue >= track.Q) track.Residue -= track.Q;
  track.Scaled += track.P_Step;
}

template <class TInt>
void Measure(TTone_Track<TInt>& track) {
  track.Error = track.Q - track.Residue;
  if (track.Residue < track.Error) track.Error = track.Residue;
}

// a / b < c / d for positive denominators, through scratch products.
template <class TInt>
bool Less(const TInt& a, const TInt& b, const TInt& c, const TInt& d, TInt& left, TInt& right) {
  left = a * d;
  right = c * b;
  return left < right;
}

// The first multiple of step at or above size.
mpz_class Round_Up(const mpz_class& size, std::uint32_t step) {
  mpz_class multiple;
  mpz_cdiv_q_ui(multiple.get_mpz_t(), size.get_mpz_t(), step);
  return multiple * step;
}

mpz_class Exact_Size(const TPlan_Request& request) {
  mpz_class common = request.Step;
  for (const auto& tone : request.Tones) {
    const mpq_class ratio = tone / request.Clock_Rate;
    mpz_lcm(common.get_mpz_t(), common.get_mpz_t(), ratio.get_den_mpz_t());
  }
  mpz_class times;
  mpz_cdiv_q(times.get_mpz_t(), mpz_class(request.Min_Size).get_mpz_t(), common.get_mpz_t());
  return common * std::max(times, mpz_class(1));
}

// The smallest size that is a multiple of S, at least M and at least every
// tone's least size; none above X.
std::optional<std::uint32_t> First_Size(const TPlan_Request& request) {
  mpz_class least = std::max(request.Min_Size, std::uint32_t{1});
  for (const auto& tone : request.Tones) least = std::max(least, Least_Size_For(tone / request.Clock_Rate));
  const mpz_class first = Round_Up(least, request.Step);
  if (first > request.Max_Size) return std::nullopt;
  return static_cast<std::uint32_t>(first.get_ui());
}

// How many sizes of first, first + S, ... are at most X.
std::uint32_t Size_Count(std::uint32_t first, const TPlan_Request& request) {
  return (request.Max_Size - first) / request.Step + 1;
}

}  // namespace

mpz_class Least_Size_For(const mpq_class& ratio) {
  // 2 N p > q: N = floor(q / 2p) + 1.
  mpz_class twice = ratio.get_num() * 2;
  mpz_class least;
  mpz_fdiv_q(least.get_mpz_t(), ratio.get_den_mpz_t(), twice.get_mpz_t());
  return least + 1;
}

namespace {

// The tolerance as a fraction of 1, not of 10^6.
struct TTolerance {
  mpz_class Numerator, Denominator;
};

// Whether every value the search multiplies fits below 2^63.
bool Search_Fits_Wide(const TPlan_Request& request, const std::optional<TTolerance>& tolerance) {
  for (const auto& tone : request.Tones) {
    const mpq_class ratio = tone / request.Clock_Rate;
    const mpz_class largest = ratio.get_num() * (mpz_class(request.Max_Size) + request.Step);
    if (!Fits_Wide(ratio.get_den()) || !Fits_Wide(largest)) return false;
  }
  return !tolerance || (Fits_Wide(tolerance->Numerator) && Fits_Wide(tolerance->Denominator));
}

// The sizes from first on; keeps the last K record-setters and returns how
// the search ended.
template <class TInt>
TPlan_End Run_Search(const TPlan_Request& request, std::uint32_t first, const std::optional<TTolerance>& tolerance,
                     const planning::TProgress& progress, std::deque<std::uint32_t>& kept) {
  std::vector<TTone_Track<TInt>> tracks;
  for (const auto& tone : request.Tones)
    tracks.push_back(Start_Track<TInt>(tone / request.Clock_Rate, first, request.Step));
  std::optional<TInt> tolerance_num, tolerance_den;
  if (tolerance) {
    tolerance_num = Integer_From<TInt>(tolerance->Numerator);
    tolerance_den = Integer_From<TInt>(tolerance->Denominator);
  }
  const std::uint32_t total = Size_Count(first, request);
  TWorst<TInt> best;
  TInt left, right;
  std::vector<mpq_class> ratios;  // a sum's, for Tones_Fit
  for (const auto& tone : request.Tones) ratios.emplace_back(tone / request.Clock_Rate);
  std::uint32_t tried = 0;
  for (std::uint64_t size = first; size <= request.Max_Size; size += request.Step) {
    if (progress && ++tried % Search_Progress_Step == 0) progress(planning::TTable_Step::Searching, tried, total);
    if (size != first)
      for (auto& track : tracks) Advance_Track(track);
    // A candidate beats the best so far on every tone.
    bool beats = true;
    for (auto& track : tracks) {
      Measure(track);
      if (beats && best.Set && !Less(track.Error, track.Scaled, best.Numerator, best.Denominator, left, right))
        beats = false;
    }
    // Only a record-setter is checked: the sizes in between need no periods.
    if (!beats || (request.Sum && !tone_sum::Tones_Fit(static_cast<std::uint32_t>(size), ratios))) continue;
    const auto worst = std::max_element(tracks.begin(), tracks.end(), [&](const auto& a, const auto& b) {
      return Less(a.Error, a.Scaled, b.Error, b.Scaled, left, right);
    });
    best = {worst->Error, worst->Scaled, true};
    if (kept.size() == request.Listed) kept.pop_front();
    kept.push_back(static_cast<std::uint32_t>(size));
    if (best.Numerator == 0) return TPlan_End::Exact;
    if (tolerance_num && !Less(*tolerance_num, *tolerance_den, best.Numerator, best.Denominator, left, right))
      return TPlan_End::Within_Tolerance;
  }
  return TPlan_End::Largest_Size;
}

}  // namespace

TPlan_Search Search_Plan(const TPlan_Request& request, const planning::TProgress& progress) {
  assert(request.Step >= 1 && request.Min_Size <= request.Max_Size && !request.Tones.empty() && request.Listed >= 1);
  TPlan_Search result;
  result.Exact_Size = Exact_Size(request);
  const auto first = First_Size(request);
  if (!first) return result;
  std::optional<TTolerance> tolerance;
  if (request.Tolerance_PPM) {
    const mpq_class fraction = *request.Tolerance_PPM / 1'000'000;
    tolerance = TTolerance{fraction.get_num(), fraction.get_den()};
  }
  std::deque<std::uint32_t> kept;  // the last K record-setters
  result.End = Search_Fits_Wide(request, tolerance) ? Run_Search<TWide>(request, *first, tolerance, progress, kept)
                                                    : Run_Search<mpz_class>(request, *first, tolerance, progress, kept);
  result.Candidates.assign(kept.begin(), kept.end());
  return result;
}

}  // namespace memory_plan
