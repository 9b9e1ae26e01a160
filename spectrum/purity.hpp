#pragma once
// The spectral purity of a table played in a loop. The loop is periodic in N
// words, so the plain N-point DFT with no window is its exact line spectrum:
//
//   X[k] = sum over i of v[i] e^(-2 pi j i k / N), k = 1 .. N/2 (DC left out)
//   P[k] = 2 |X[k]|^2 for k < N/2; |X[N/2]|^2 for the Nyquist bin of an even N
//   carrier k0: the largest P[k], the lowest k on a tie
//   SINAD = 10 log10(P[k0] / the sum of every other P[k])
//   SFDR  = 10 log10(P[k0] / the largest other P[k]); that bin is the worst
//           spur, the lowest k on a tie; none when it is empty
//   THD   = 10 log10(the sum of P[b] / P[k0]) over the distinct bins b of the
//           harmonics 2 .. 10: b = (h k0) mod N, folded to N - b above N/2;
//           bins 0 and k0 left out
//   ENOB  = (SINAD - 1.76) / 6.02
//   SNR   = 10 log10(P[k0] / the sum of every other P[k] but THD's bins)
//
// A bin is empty when its magnitude lies within the tie width of zero: the
// transform's rounding alone could give it. Every figure leaves such bins out
// (the sums of SINAD, THD and SNR, the worst spur, the harmonics' levels and
// the strongest spurs), so that a table with power at DC and the carrier only
// reads SINAD, SFDR and ENOB +inf and has no worst spur, and one that repeats
// a short pattern has an SNR of +inf when its only spurs are harmonics.
//
// A zero denominator (no spur at all) gives +inf, a zero numerator -inf.
// Bins tie when their magnitudes sqrt(P[k]) differ by no more than the
// transform's rounding can make them differ (Tie_Width), so that equal powers
// follow the rule and not the rounding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct fftw_plan_s;

namespace spectrum {

// P[0 .. N/2] of a table, P[0] (DC) held as 0.
class TPower_Spectrum {
public:
  // values: at least 4 words, not all the same (asserted). Raises
  // std::bad_alloc when the transform does not fit (8 bytes a word, and the
  // room that FFTW's plan and its run take), before FFTW meets a failure.
  explicit TPower_Spectrum(std::span<const std::int32_t> values);
  // For many tables of one size (words: at least 4): keeps one FFTW plan for
  // every Transform; the spectrum is empty until the first.
  explicit TPower_Spectrum(std::uint32_t words);
  // Replaces the spectrum by that of values, as many words as the first had.
  void Transform(std::span<const std::int32_t> values);

  std::uint32_t Words() const noexcept { return Word_Count; }
  std::uint32_t Last_Bin() const noexcept { return Word_Count / 2; }
  double operator[](std::uint32_t k) const noexcept { return Power.get()[k]; }
  // Twice the bound on the rounding error of a magnitude sqrt(P[k]): bins
  // whose magnitudes differ by no more may hold equal powers.
  double Tie_Width() const noexcept { return Width; }

private:
  struct TFree {
    void operator()(double* data) const noexcept;
  };
  struct TDestroy {
    void operator()(fftw_plan_s* plan) const noexcept;
  };
  std::unique_ptr<double[], TFree> Power;
  std::unique_ptr<fftw_plan_s, TDestroy> Plan;  // the plan of a spectrum made for many tables
  std::uint32_t Word_Count;
  double Width = 0.0;
};

struct TPurity {
  std::uint32_t Carrier_Bin = 0;
  std::optional<std::uint32_t> Worst_Spur_Bin;  // none: every bin but the carrier is empty
  double SINAD_dB = 0.0;
  double SFDR_dBc = 0.0;
  double THD_dBc = 0.0;
  double ENOB_bits = 0.0;
};

TPurity Measure_Purity(const TPower_Spectrum& power);

// The signal to noise ratio for the carrier bin: THD's harmonic bins and
// empty bins are not noise.
double SNR_dB(const TPower_Spectrum& power, std::uint32_t carrier);

// Where harmonic h of the carrier falls: on a bin of its own, on the carrier's
// bin or on DC (bin 0).
enum class TFold { Bin, Carrier, Dc };
struct THarmonic {
  std::uint32_t Bin = 0;
  TFold Fold = TFold::Bin;
  double Level_dBc = 0.0;  // for TFold::Bin: P[Bin] / P[k0], -inf for an empty bin
};
inline constexpr std::uint32_t Last_Harmonic = 10;
// Harmonics 2 .. Last_Harmonic, in that order.
std::array<THarmonic, Last_Harmonic - 1> Harmonics(const TPower_Spectrum& power, std::uint32_t carrier);

// A bin and its level relative to the carrier.
struct TSpur {
  std::uint32_t Bin = 0;
  double Level_dBc = 0.0;
};
// The at most count strongest bins other than DC and the carrier that are
// not empty, strongest first; bins that tie come lower bin first.
std::vector<TSpur> Strongest_Spurs(const TPower_Spectrum& power, std::uint32_t carrier, std::size_t count);

// The SFDR in dBc of a spectrum and how far rounding may have moved it: the
// least and the most the exact spectrum's SFDR may be, its carrier and worst
// spur taken as Measure_Purity takes them.
struct TSFDR_Range {
  double SFDR_dBc = 0.0;  // as Measure_Purity gives it
  double Least_dBc = 0.0;
  double Most_dBc = 0.0;
};
TSFDR_Range SFDR_Range(const TPower_Spectrum& power);

// The figures of a table that is a sum of tones on the distinct bins
// tone_bins (each 1 .. N/2): the strongest tone, the lowest bin on a tie;
// the worst spur, the strongest bin that is neither a tone's nor empty, the
// lowest on a tie; SINAD, every tone's power against every other bin's; SFDR,
// the strongest tone against the worst spur, +inf without one.
struct TSum_Purity {
  std::uint32_t Strongest_Tone_Bin = 0;
  std::optional<std::uint32_t> Worst_Spur_Bin;
  double SINAD_dB = 0.0;
  double SFDR_dBc = 0.0;
};
TSum_Purity Measure_Sum_Purity(const TPower_Spectrum& power, std::span<const std::uint32_t> tone_bins);

// Whether rounding alone could give bin k its power: the figures count none.
bool Is_Empty_Bin(const TPower_Spectrum& power, std::uint32_t k);

// 10 log10(P[k] / reference): -inf for an empty bin, +inf over a zero reference.
double Bin_Level_dB(const TPower_Spectrum& power, std::uint32_t k, double reference);

// As Strongest_Spurs for one carrier, over the bins that are neither DC nor
// one of tone_bins, their levels against P[reference_bin].
std::vector<TSpur> Strongest_Spurs(const TPower_Spectrum& power, std::span<const std::uint32_t> tone_bins,
                                   std::uint32_t reference_bin, std::size_t count);

}  // namespace spectrum
