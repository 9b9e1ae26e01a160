#include "memory_plan/plan_search.hpp"

#include <algorithm>
#include <cassert>

namespace memory_plan {

namespace {

// One tone's state from size to size: r = N p mod q, stepped by S p mod q.
struct TTone_Track {
  mpz_class P, Q;
  mpz_class Residue;  // r for the current size
  mpz_class Advance;  // S p mod q
  mpz_class Error;    // min(r, q - r): |n q - N p|
  mpz_class Scaled;   // N p
  mpz_class P_Step;   // S p
};

// The worst relative error of the best size so far, as a fraction; none
// before the first candidate.
struct TWorst {
  mpz_class Numerator, Denominator;  // |n q - N p| and N p
  bool Set = false;
};

TTone_Track Start_Track(const mpq_class& ratio, std::uint32_t first_size, std::uint32_t step) {
  TTone_Track track{ratio.get_num(), ratio.get_den(), {}, {}, {}, {}, {}};
  track.Scaled = track.P * first_size;
  track.Residue = track.Scaled % track.Q;
  track.P_Step = track.P * step;
  track.Advance = track.P_Step % track.Q;
  return track;
}

void Advance_Track(TTone_Track& track) {
  track.Residue += track.Advance;
  if (track.Residue >= track.Q) track.Residue -= track.Q;
  track.Scaled += track.P_Step;
}

void Measure(TTone_Track& track) {
  track.Error = track.Q - track.Residue;
  if (track.Residue < track.Error) track.Error = track.Residue;
}

// a / b < c / d for positive denominators, through scratch products.
bool Less(const mpz_class& a, const mpz_class& b, const mpz_class& c, const mpz_class& d, mpz_class& left,
          mpz_class& right) {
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

}  // namespace

mpz_class Least_Size_For(const mpq_class& ratio) {
  // 2 N p > q: N = floor(q / 2p) + 1.
  mpz_class twice = ratio.get_num() * 2;
  mpz_class least;
  mpz_fdiv_q(least.get_mpz_t(), ratio.get_den_mpz_t(), twice.get_mpz_t());
  return least + 1;
}

mpz_class Periods(std::uint32_t size, const mpq_class& ratio) {
  const mpz_class scaled = ratio.get_num() * size;
  mpz_class whole, rest;
  mpz_fdiv_qr(whole.get_mpz_t(), rest.get_mpz_t(), scaled.get_mpz_t(), ratio.get_den_mpz_t());
  const int half = cmp(mpz_class(rest * 2), ratio.get_den());
  if (half > 0 || (half == 0 && mpz_odd_p(whole.get_mpz_t()))) ++whole;
  return whole;
}

TPlan_Search Search_Plan(const TPlan_Request& request) {
  assert(request.Step >= 1 && request.Min_Size <= request.Max_Size && !request.Tones.empty());
  TPlan_Search result;
  result.Exact_Size = Exact_Size(request);
  const auto first = First_Size(request);
  if (!first) return result;

  std::vector<TTone_Track> tracks;
  for (const auto& tone : request.Tones) tracks.push_back(Start_Track(tone / request.Clock_Rate, *first, request.Step));
  std::optional<mpz_class> tolerance_num, tolerance_den;  // the tolerance as a fraction of 1, not of 10^6
  if (request.Tolerance_PPM) {
    const mpq_class fraction = *request.Tolerance_PPM / 1'000'000;
    tolerance_num = fraction.get_num();
    tolerance_den = fraction.get_den();
  }
  TWorst best;
  mpz_class left, right;
  for (std::uint64_t size = *first; size <= request.Max_Size; size += request.Step) {
    if (size != *first)
      for (auto& track : tracks) Advance_Track(track);
    // A candidate beats the best so far on every tone.
    bool beats = true;
    for (auto& track : tracks) {
      Measure(track);
      if (beats && best.Set && !Less(track.Error, track.Scaled, best.Numerator, best.Denominator, left, right))
        beats = false;
    }
    if (!beats) continue;
    const auto worst = std::max_element(tracks.begin(), tracks.end(), [&](const TTone_Track& a, const TTone_Track& b) {
      return Less(a.Error, a.Scaled, b.Error, b.Scaled, left, right);
    });
    best = {worst->Error, worst->Scaled, true};
    result.Candidates.push_back(static_cast<std::uint32_t>(size));
    if (best.Numerator == 0) {
      result.End = TPlan_End::Exact;
      break;
    }
    if (tolerance_num && !Less(*tolerance_num, *tolerance_den, best.Numerator, best.Denominator, left, right)) {
      result.End = TPlan_End::Within_Tolerance;
      break;
    }
  }
  return result;
}

}  // namespace memory_plan
