#pragma once
// The report of a table that is a sum of tones, each tone k whole in the
// memory at bin n_k (its periods in the N words). The power spectrum is that
// of spectrum/purity.hpp, its empty-bin rule applied to every figure; h =
// (2^B - 1) / 2 and a word's offset-binary code c (w + 2^(B-1) for a signed
// word w):
//
//   Table_Words: 4800
//   Tone_1: 1000000000.000 -6.92 90          each tone in the order given: its
//   Tone_2: 1010000000.000 -6.92 91.5        frequency, level in dBFS (a full-
//                                            scale sine, amplitude h, 0 dBFS) and,
//                                            where the analysis has them, phase
//                                            in degrees as the shortest text
//                                            that reads back to the double
//   Peak_dBFS: ...                           20 log10(max |c - h| / h)
//   Crest_Factor_dB: ...                     20 log10(max |c - h| / RMS(c - h))
//   Analog_Peak_dBFS: ...                    the same for the played signal: x the
//   Analog_Crest_Factor_dB: ...              band-limited interpolation of c - h
//                                            (crest_factor/band_limited_peak.hpp),
//                                            20 log10(max |x| / h) and
//                                            20 log10(max |x| / RMS(c - h))
//   SFDR_dBc: ...                            the strongest bin that is no tone's,
//   SFDR_dBFS: ...                           DC aside, below the strongest tone
//   Worst_Spur_Frequency_Hz: ...             and below full scale; "-" for none
//   SINAD_dB: ...                            every tone's bin against every other
//   NPR_dB: ...                              one a notch, in the order given: the
//                                            mean power of a tone's bin against
//                                            that of a bin in the notch, its
//                                            rounding noise counted; "-" for a
//                                            notch without a bin
//   IMD2_dBc: HZ DBC HZ DBC                  with exactly two tones f1 < f2:
//   IMD3_dBc: HZ DBC HZ DBC                  f2 - f1, f1 + f2; 2f1 - f2, 2f2 - f1;
//   IMD5_dBc: HZ DBC HZ DBC                  3f1 - 2f2, 3f2 - 2f1, folded at half
//                                            the clock rate, against the weaker
//                                            tone, "tone" or "dc" on such a bin
//   Spur_1: HZ DBC ... Spur_5                the strongest bins that are neither
//                                            a tone's nor DC, against the strongest tone
//
// Frequencies and levels read as in the single tone's report.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "spectrum/analyse.hpp"
#include "spectrum/purity.hpp"

namespace spectrum {

struct TSum_Analysis {
  std::vector<std::int32_t> Values;  // the table as written
  double Clock_Rate = 0.0;
  std::vector<std::uint32_t> Tone_Bins;  // n_k in the order given
  int Bits = 0;
  bool Is_Signed = false;
  TPower_Spectrum Power;
  TSum_Purity Purity;
  double Peak_dBFS = 0.0;
  double Crest_Factor_dB = 0.0;
  double Analog_Peak_dBFS = 0.0;
  double Analog_Crest_Factor_dB = 0.0;
  std::vector<double> Phases_Degrees;  // P_k in the order given, or none
  // Each notch's first and last bin (first > last for none), in the order given.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Notch_Bins;
};

// Analyses values (the table as written: a signed word's two's complement
// value, bits 2 .. 16 wide), played at clock_rate, for its tones' bins
// tone_periods (distinct, each 1 <= n_k < N/2, asserted). Raises
// EAnalyseError for fewer than 4 words or a table whose values are all the
// same, std::bad_alloc when it does not fit.
TSum_Analysis Analyse_Sum_Values(std::vector<std::int32_t> values, double clock_rate,
                                 const std::vector<std::uint64_t>& tone_periods, int bits, bool is_signed);

// Where an intermodulation product falls: on a bin of its own, on a tone's
// bin or on DC.
enum class TProduct_Fold { Bin, Tone, Dc };
struct TProduct {
  std::uint32_t Bin = 0;
  TProduct_Fold Fold = TProduct_Fold::Bin;
  double Level_dBc = 0.0;  // for TProduct_Fold::Bin: against the weaker tone, -inf for an empty bin
};
// The products of two tones, IMD2, IMD3 and IMD5 in that order, each the
// pair (f2 - f1, f1 + f2), (2f1 - f2, 2f2 - f1), (3f1 - 2f2, 3f2 - 2f1) with
// f1 < f2.
struct TIntermods {
  std::array<std::array<TProduct, 2>, 3> Orders;
};
// For an analysis of exactly two tones; none otherwise.
std::optional<TIntermods> Intermods(const TSum_Analysis& analysis);

// The report, line by line, in the order above.
std::vector<TReport_Item> Sum_Report_Items(const TSum_Analysis& analysis);

// The notes for the user beside the report: the played signal passes full
// scale (the samples never do) by 0.005 dB or more, so that its figure reads
// above +0.00 dBFS: the reconstruction filter will clip it.
std::vector<std::string> Sum_Report_Notes(const TSum_Analysis& analysis);

}  // namespace spectrum
