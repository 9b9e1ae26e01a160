#include "memory_plan/plan_search.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <type_traits>

#include "memory_plan/fraction_window.hpp"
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

mpz_class Wide_To_Mpz(const mpz_class& value) { return value; }

// An error's numerator or denominator: N p, below 2^126 where the search
// runs on TWide.
mpz_class Wide_To_Mpz(TWide value) {
  mpz_class wide(static_cast<unsigned long>(value >> 64));
  wide <<= 64;
  return wide + mpz_class(static_cast<unsigned long>(value));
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

// The sizes scanned one by one before the search jumps, at least and at most:
// a jump costs as much as scanning some thousand sizes, and pays only where
// the sizes that beat the best so far are sparse.
constexpr std::uint64_t Least_Scan = 64;
constexpr std::uint64_t Most_Scan = 1u << 16;
// The rounds over the tones that a jump takes at most.
constexpr std::size_t Most_Rounds = 4;

// The records of a run that the search passed over at once: the last size
// and how the search ends there, if it does.
struct TRun {
  std::uint64_t Last;
  std::optional<TPlan_End> End;
};

// The search over the sizes from first on: a scan from size to size, and
// jumps over the sizes that cannot beat the best so far. Keeps the last K
// record-setters.
template <class TInt>
class TSearch {
public:
  TSearch(const TPlan_Request& request, std::uint32_t first, const std::optional<TTolerance>& tolerance,
          const planning::TProgress& progress, std::deque<std::uint32_t>& kept)
      : Request(request), First(first), Total(Size_Count(first, request)), Progress(progress), Kept(kept) {
    for (const auto& tone : request.Tones) {
      Ratios.emplace_back(tone / request.Clock_Rate);
      Periods.emplace_back(Ratios.back() * request.Step);
      Tracks.push_back(Start_Track<TInt>(Ratios.back(), first, request.Step));
    }
    if (tolerance) {
      Tolerance_Num = Integer_From<TInt>(tolerance->Numerator);
      Tolerance_Den = Integer_From<TInt>(tolerance->Denominator);
      Tolerance = mpq_class(tolerance->Numerator, tolerance->Denominator);
    }
  }

  TPlan_End Run();

private:
  std::optional<TPlan_End> Try_Size(std::uint64_t size);
  std::optional<std::uint64_t> Next_Beating(std::uint64_t from);
  std::optional<TRun> Run_Of_Records();
  void Jump_To(std::uint64_t size);
  void Report(std::uint64_t tried);

  const TPlan_Request& Request;
  const std::uint32_t First;
  const std::uint32_t Total;
  const planning::TProgress& Progress;
  std::deque<std::uint32_t>& Kept;
  std::vector<mpq_class> Ratios;   // f / F of each tone
  std::vector<mpq_class> Periods;  // S f / F: the periods of each tone in a step
  std::vector<TTone_Track<TInt>> Tracks;
  std::optional<TInt> Tolerance_Num, Tolerance_Den;
  std::optional<mpq_class> Tolerance;
  TWorst<TInt> Best;
  std::uint64_t Last_Record = 0, Record_Before = 0;  // sizes; 0: none yet
  TInt Left, Right;                                  // scratch products
  std::uint64_t Next_Report = Search_Progress_Step;
};

template <class TInt>
TPlan_End TSearch<TInt>::Run() {
  std::uint64_t scan = Least_Scan;  // how many sizes in a row that beat nothing come before a jump
  std::uint64_t missed = 0;
  std::uint64_t tried = 1;  // the sizes passed, this one included
  for (std::uint64_t size = First; size <= Request.Max_Size;) {
    Report(tried);
    if (const auto end = Try_Size(size)) return *end;
    missed = Last_Record != size ? missed + 1 : 0;
    if (missed == 0 && Record_Before != 0) {
      if (const auto run = Run_Of_Records()) {
        if (run->End) return *run->End;
        tried += (run->Last - size) / Request.Step;
        size = run->Last;
      }
    }
    if (Best.Set && missed >= scan) {
      const auto next = Next_Beating(size + Request.Step);
      if (!next) break;
      // A short jump costs more than scanning its sizes: scan longer first.
      scan = (*next - size) / Request.Step < 16 * scan ? std::min(2 * scan, Most_Scan) : std::max(scan / 2, Least_Scan);
      Jump_To(*next);
      tried += (*next - size) / Request.Step;
      size = *next;
      missed = 0;
      continue;
    }
    size += Request.Step;
    ++tried;
    for (auto& track : Tracks) Advance_Track(track);
  }
  return TPlan_End::Largest_Size;
}

// Measures the size the tracks stand at; keeps it when it beats the best so
// far on every tone (and, for a sum, the tones fit it), and tells whether the
// search ends there.
template <class TInt>
std::optional<TPlan_End> TSearch<TInt>::Try_Size(std::uint64_t size) {
  bool beats = true;
  for (auto& track : Tracks) {
    Measure(track);
    if (beats && Best.Set && !Less(track.Error, track.Scaled, Best.Numerator, Best.Denominator, Left, Right))
      beats = false;
  }
  // Only a record-setter is checked: the sizes in between need no periods.
  if (!beats || (Request.Sum && !tone_sum::Tones_Fit(static_cast<std::uint32_t>(size), Ratios))) return std::nullopt;
  const auto worst = std::max_element(Tracks.begin(), Tracks.end(), [&](const auto& a, const auto& b) {
    return Less(a.Error, a.Scaled, b.Error, b.Scaled, Left, Right);
  });
  Best = {worst->Error, worst->Scaled, true};
  if (Kept.size() == Request.Listed) Kept.pop_front();
  Kept.push_back(static_cast<std::uint32_t>(size));
  Record_Before = Last_Record;
  Last_Record = size;
  if (Best.Numerator == 0) return TPlan_End::Exact;
  if (Tolerance_Num && !Less(*Tolerance_Num, *Tolerance_Den, Best.Numerator, Best.Denominator, Left, Right))
    return TPlan_End::Within_Tolerance;
  return std::nullopt;
}

// The first size from on that beats the best so far on every tone, or a size
// below which none from on does; none up to X. With N = m S and error E, a size beats E on a tone of ratio f / F when
// some n / m lies strictly inside (S f / F (1 - E), S f / F (1 + E)): each
// tone's first such m from a bound is a bound for the others, until all agree.
template <class TInt>
std::optional<std::uint64_t> TSearch<TInt>::Next_Beating(std::uint64_t from) {
  mpq_class error(Wide_To_Mpz(Best.Numerator), Wide_To_Mpz(Best.Denominator));
  error.canonicalize();
  std::vector<std::pair<mpq_class, mpq_class>> windows;
  for (const auto& periods : Periods) windows.emplace_back(periods * (1 - error), periods * (1 + error));
  const mpz_class last = Request.Max_Size / Request.Step;
  mpz_class m = from / Request.Step;
  // Tones that pass the bound back and forth in short steps: the bound so far
  // is as good a place to go on scanning from.
  std::size_t rounds = Most_Rounds;
  for (bool moved = true; moved && rounds > 0; --rounds) {
    moved = false;
    for (const auto& [lower, upper] : windows) {
      mpz_class next = First_Denominator_Inside(lower, upper, m);
      if (next > last) return std::nullopt;
      if (next != m) {
        m = std::move(next);
        moved = true;
      }
    }
  }
  return m.get_ui() * Request.Step;
}

// One tone's nearest whole number n to m a, and m a - n.
mpq_class Deviation(const mpq_class& periods, const mpz_class& m, mpz_class& n) {
  const mpq_class exact = periods * m;
  n = (2 * exact.get_num() + exact.get_den()) / (2 * exact.get_den());
  return exact - n;
}

// One tone, not a sum: the records from the last on that step by (d, e), the
// last two's sizes and periods apart, towards a whole number from one side.
// With a = S f / F, m_b the last record, dev = m_b a - n_b, eps = d a - e of
// the other sign: the sizes m_b + i d (i <= k) approach on the line, each
// closer than the one before, and they are the only records up to m_b + k d
// when no other lattice point beats the record. Every lattice point is
// (m_b, n_b) + i (d, e) + j (d', e') with d e' - e d' = 1, 0 <= d' < d; off
// the line (j != 0, sizes up to m_b + k d, so -|j| <= i <= k + |j|) it
// deviates by at least |eps'| - |eps| - |dev|, while beating the record asks
// for less than |dev| (m_b + k d) / m_b. None when the last two do not
// approach so, or the run is shorter than one step.
template <class TInt>
std::optional<TRun> TSearch<TInt>::Run_Of_Records() {
  if (Tracks.size() != 1 || Request.Sum) return std::nullopt;
  const mpq_class& periods = Periods[0];
  const mpz_class m_a(static_cast<unsigned long>(Record_Before / Request.Step));
  const mpz_class m_b(static_cast<unsigned long>(Last_Record / Request.Step));
  mpz_class n_a, n_b;
  const mpq_class before = Deviation(periods, m_a, n_a);
  const mpq_class dev = Deviation(periods, m_b, n_b);
  if (dev == 0 || sgn(before) != sgn(dev) || abs(dev) >= abs(before)) return std::nullopt;
  const mpz_class d = m_b - m_a, e = n_b - n_a;
  mpz_class g, s, t;
  mpz_gcdext(g.get_mpz_t(), s.get_mpz_t(), t.get_mpz_t(), d.get_mpz_t(), e.get_mpz_t());
  if (g != 1) return std::nullopt;
  // d s + e t = 1: (d', e') = (-t, s), moved by whole steps into 0 <= d' < d.
  mpz_class shift;
  mpz_fdiv_q(shift.get_mpz_t(), mpz_class(-t).get_mpz_t(), d.get_mpz_t());
  const mpz_class d_other = -t - shift * d, e_other = s - shift * e;
  const mpq_class eps = abs(mpq_class(periods * d - e)), eps_other = abs(mpq_class(periods * d_other - e_other));
  const mpq_class spare = eps_other - eps - 2 * abs(dev);
  if (spare <= 0) return std::nullopt;
  mpz_class k = mpz_class(abs(dev) / eps);
  k = std::min(k, mpz_class(spare * m_b / (abs(dev) * d)));
  k = std::min(k, mpz_class((Request.Max_Size / Request.Step - m_b) / d));
  if (k < 1) return std::nullopt;
  TRun run{0, {}};
  if (Tolerance) {
    // m_b + i d is within the tolerance t from |dev| - i eps <= t a (m_b + i d) on.
    const mpq_class reach = (abs(dev) - *Tolerance * periods * m_b) / (eps + *Tolerance * periods * d);
    mpz_class first;
    mpz_cdiv_q(first.get_mpz_t(), reach.get_num_mpz_t(), reach.get_den_mpz_t());
    if (first <= k) {
      k = first;
      run.End = TPlan_End::Within_Tolerance;
    }
  }
  if (abs(dev) == k * eps) run.End = TPlan_End::Exact;
  const std::uint64_t count = k.get_ui(), step = d.get_ui() * Request.Step;
  for (std::uint64_t i = count - std::min<std::uint64_t>(count, Request.Listed) + 1; i <= count; ++i) {
    if (Kept.size() == Request.Listed) Kept.pop_front();
    Kept.push_back(static_cast<std::uint32_t>(Last_Record + i * step));
  }
  run.Last = Last_Record + count * step;
  Jump_To(run.Last);
  Measure(Tracks[0]);
  Best = {Tracks[0].Error, Tracks[0].Scaled, true};
  Record_Before = run.Last - step;
  Last_Record = run.Last;
  return run;
}

template <class TInt>
void TSearch<TInt>::Jump_To(std::uint64_t size) {
  for (std::size_t t = 0; t < Tracks.size(); ++t)
    Tracks[t] = Start_Track<TInt>(Ratios[t], static_cast<std::uint32_t>(size), Request.Step);
}

// Tells progress the sizes passed each time they pass a multiple of
// Search_Progress_Step, once for a jump over several.
template <class TInt>
void TSearch<TInt>::Report(std::uint64_t tried) {
  if (!Progress || tried < Next_Report) return;
  Progress(planning::TTable_Step::Searching, static_cast<std::uint32_t>(tried), Total);
  Next_Report = (tried / Search_Progress_Step + 1) * Search_Progress_Step;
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
  result.End = Search_Fits_Wide(request, tolerance)
                   ? TSearch<TWide>(request, *first, tolerance, progress, kept).Run()
                   : TSearch<mpz_class>(request, *first, tolerance, progress, kept).Run();
  result.Candidates.assign(kept.begin(), kept.end());
  return result;
}

}  // namespace memory_plan
