#pragma once
// The map of a band for `quarnel-cli nco --nco-map LOW,HIGH,STEP`: for each
// wanted frequency LOW, LOW + STEP, ... up to HIGH, its tuning word, what it
// plays, the strongest spur that falls within the band and the strongest of
// all, so that a user picks the frequencies whose spurs stay out of the way.
//
// The strongest spur of all is the second line of the report's ranking. The
// one within the band is found residue by residue, strongest first residue
// first: a residue's lines fall off from its first, so the search stops at
// the first residue whose first line is weaker than the best found, and
// within a residue the first line in the band is the least j with
// (r W + j 2^P W) mod 2^A in the band (or in its mirror image), which a
// Euclid-like descent finds in O(A) steps.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "nco/nco_report.hpp"

namespace nco {

struct TMap_Band {
  mpq_class Low;
  mpq_class High;
  mpq_class Step;
};

// The most rows a map has.
inline constexpr std::size_t Max_Map_Rows = 1000000;

// Reads "LOW,HIGH,STEP" (";" between them where the decimal separator is
// ",") with the number format's separators; none when it does not read or a
// value is not finite.
std::optional<TMap_Band> Read_Band(std::string_view text);

// None for a band text that reads, else why not (name as the shell spells it):
//   NAME takes LOW,HIGH,STEP (; between them where the decimal separator is ,), not "TEXT"
//   NAME needs a STEP above 0 and LOW at most HIGH, not "TEXT"
//   NAME gives more than 1000000 frequencies: "TEXT"
std::optional<std::string> Band_Text_Fault(std::string_view name, std::string_view text);

// Band_Text_Fault's faults, then Frequency_Fault's for LOW and HIGH, named
// "NAME LOW" and "NAME HIGH" with their exact decimals.
std::optional<std::string> Band_Fault(std::string_view name, std::string_view text, const mpq_class& clock,
                                      unsigned bits);

struct TMap_Row {
  mpq_class Wanted_Hz;
  mpz_class Tuning_Word;
  mpq_class Played_Hz;
  std::optional<TNco_Line> Band_Spur;   // none: no line but the carrier falls within the band
  std::optional<TNco_Line> Worst_Spur;  // none: the output has no spur
};

// The rows of a band that Band_Fault takes.
std::vector<TMap_Row> Nco_Map(TNco_Spectrum& spectrum, const mpq_class& clock, unsigned bits, const TMap_Band& band);

// The least j >= 0 with lo <= (c + j b) mod m <= hi, for c, b < m and
// lo <= hi < m; none when no j gives it.
std::optional<TWide> Least_Step_Into(TWide c, TWide b, TWide m, TWide lo, TWide hi);

// A row's text: the wanted frequency, W, the played frequency, then the band's
// worst spur and the worst of all as "HZ DBC" each, "- -" for none; exact
// decimals with the number format's separator, one space between.
std::string Map_Row_Text(const TMap_Row& row);

}  // namespace nco
