#pragma once
// The report of `quarnel-cli nco` for one wanted frequency: the tuning word
// and what it plays, then the output's exact line spectrum by analyse's names
// and rules (spectrum/analyse.hpp, purity.hpp): the carrier is the strongest
// line, the worst spur the strongest other line that is not empty, ties
// going to the lower frequency.
//
//   Tuning_Word: 171798692                     nearest wanted 2^A / F, ties to even
//   Tuning_Word_Hex: 0x0A3D70A4                ceil(A / 4) digits
//   Played_Frequency_Hz: 10000000.00931322574615478515625   W F / 2^A, exact
//   Frequency_Error_Hz: 0.00931322574615478515625           played - wanted, exact
//   Frequency_Error_PPM: 0.000931323           its six significant digits
//   Output_Period_Clocks: 1073741824           2^A / gcd(W, 2^A)
//   Carrier_Frequency_Hz: 10000000.00931322574615478515625
//   SINAD_dB: 69.82
//   SFDR_dBc: 72.25
//   Worst_Spur_Frequency_Hz: ...               exact; "-" without a spur
//   ENOB_bits: 11.30
//   Spur_1: HZ DBC ...                         the K strongest spurs
//
// Every frequency is the exact decimal of its line (m F / 2^A, m folded to
// at most 2^(A-1)); the figures have 2 decimals, as analyse's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "nco/output_spectrum.hpp"

namespace nco {

struct TNco_Line {
  mpq_class Frequency_Hz;
  double Level_dBc = 0.0;
};

struct TNco_Report {
  mpz_class Tuning_Word;
  unsigned Accumulator_Bits = 0;
  mpq_class Played_Hz;
  mpq_class Error_Hz;
  mpq_class Error_PPM;
  mpz_class Period_Clocks;
  mpq_class Carrier_Hz;
  double SINAD_dB = 0.0;
  double SFDR_dBc = 0.0;
  std::optional<mpq_class> Worst_Spur_Hz;
  double ENOB_bits = 0.0;
  std::vector<TNco_Line> Spurs;
};

// The spurs a report lists unless asked for another number.
inline constexpr std::size_t Default_Spurs = 5;
inline constexpr std::uint32_t Max_Spurs = 1000;

// The tuning word of wanted on an accumulator of bits at clock and the lines
// of its output; the word must be 1 .. 2^(bits-1) - 1 (Frequency_Fault).
TNco_Report Make_Report(TNco_Spectrum& spectrum, const mpq_class& clock, const mpq_class& wanted, unsigned bits,
                        std::size_t spurs = Default_Spurs);

// A line of the output at its place: m of 0 .. 2^(A-1), m F / 2^A Hz.
struct TPlaced_Line {
  TLine Line;
  TWide Place = 0;
};

// The output lines of the accumulator that word drives, strongest first,
// ties the lower place first: the carrier and at least count others (fewer
// when the output has fewer).
std::vector<TPlaced_Line> Placed_Lines(TNco_Spectrum& spectrum, const mpz_class& word, unsigned bits,
                                       std::size_t count);

// Where the line k of the accumulator (A' bits, odd step) falls: k step mod
// 2^A', folded to at most 2^(A'-1).
TWide Place_Of(TWide k, TWide step, unsigned bits);

// place F / 2^bits.
mpq_class Place_Frequency(TWide place, const mpq_class& clock, unsigned bits);

mpz_class To_Mpz(TWide value);
TWide To_Wide(const mpz_class& value);  // value < 2^128

struct TReport_Line {
  std::string Name;
  std::string Value;
};

// The report's lines, numbers with the number format's decimal separator.
std::vector<TReport_Line> Report_Lines(const TNco_Report& report);

// "Name: value\n" a line.
std::string Report_Text(const std::vector<TReport_Line>& lines);

}  // namespace nco
