#pragma once
// The exact line spectrum of a phase accumulator's output, without ever
// forming the output. The accumulator (A bits, reduced to odd step W: see
// tuning.hpp) plays s[n] = R[(n W mod 2^A) >> (A - P)] for the ROM R of 2^P
// words. Its period is L = 2^A clocks, and since W is odd the L-point DFT of
// s is a permutation of that of f(p) = R[p >> S], S = A - P:
//
//   F(k) = X(k mod 2^P) G(k),  |G(k)| = |sin(pi k / 2^P) / sin(pi k / L)|,
//
// X the 2^P-point DFT of R, and output bin k W mod L holds F(k). Residue r
// of the ROM spectrum thus spreads over the lines k = r + j 2^P, falling off
// as k leaves 0: each residue's lines come strongest first in k, so the
// strongest lines of all are a merge of 2^P sorted streams. The lines of a
// residue hold 4^S |X(r)|^2 in all, which gives SINAD by Parseval.
//
// An accumulator of A <= P bits truncates nothing: its output is the ROM
// sampled every 2^(P - A) words, whose own L-point spectrum takes X's place
// (G = 1, one line a residue).
//
// Powers are those of analyse's rules (purity.hpp): a line k of 0 < k < L/2
// holds 2 |F(k)|^2, DC is left out, and a line is empty when its residue's
// ROM bin is (the transform's rounding alone could give it).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "spectrum/purity.hpp"

namespace nco {

__extension__ typedef unsigned __int128 TWide;

// One line k of 1 .. L/2 and its power, on the scale of the ROM's spectrum.
struct TLine {
  TWide K = 0;
  double Power = 0.0;
  double Gain = 1.0;  // |G(k)|, which scales the rounding bound of the line's magnitude
};

// The lines of the output of an accumulator of a given width, the same for
// every odd step: only their places (k W mod L) depend on it.
struct TAccumulator_Lines {
  unsigned Bits = 0;                    // A
  unsigned Base_Bits = 0;               // log2 of the spectrum's words: P, or A when A <= P
  std::vector<TLine> Strongest;         // strongest first, at least the count asked for and all that tie with the last
  std::vector<std::uint32_t> Residues;  // the non-empty residues 1 .. 2^Base_Bits - 1, strongest first line first
  double Tie_Width = 0.0;               // of a magnitude sqrt(power) / Gain
  bool Every_Line = false;              // Strongest holds every line that is not empty
};

// Whether two lines may hold equal powers but for the transform's rounding.
bool Lines_Tie(const TAccumulator_Lines& lines, const TLine& a, const TLine& b);

class TNco_Spectrum {
public:
  // rom: one period of 2^P words as the ROM holds them, P in 2 .. 26 and not
  // all the same. Raises std::bad_alloc when the transform does not fit.
  explicit TNco_Spectrum(std::vector<std::int32_t> rom);

  unsigned ROM_Bits() const noexcept { return Rom_Bits; }

  // The lines of an accumulator of bits (2 .. 64, at least 2 for the
  // reduced accumulator of a step below half its range), at least count of
  // the strongest; kept for the next call. One thread at a time.
  const TAccumulator_Lines& Lines(unsigned bits, std::size_t count);

  // The power of line k of residue r = k mod 2^Base_Bits (not 0) for the lines.
  double Line_Power(const TAccumulator_Lines& lines, std::uint32_t r, TWide k) const;

  // The carrier line's power over the power of every other line but DC, for
  // the carrier line (its residue's first); the ratio of SINAD.
  double Carrier_To_Rest(const TAccumulator_Lines& lines, const TLine& carrier) const;

  // The spectrum whose residues the lines of bits take.
  const spectrum::TPower_Spectrum& Base(unsigned bits);

private:
  std::vector<std::int32_t> Rom;
  unsigned Rom_Bits;
  std::map<unsigned, std::unique_ptr<spectrum::TPower_Spectrum>> Bases;  // by the base's bits
  std::map<unsigned, TAccumulator_Lines> Cache;                          // by the accumulator's bits
};

}  // namespace nco
