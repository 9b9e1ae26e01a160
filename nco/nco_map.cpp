/*
 * Lists, for each wanted frequency of a band, its tuning word, the frequency really played, the
 * strongest spur inside the band and the worst spur anywhere. Band_Fault must pass a band text
 * before Nco_Map steps through it, and Map_Row then does the work for one frequency. Spurs in the
 * band are not found by trying every line: lines whose numbers agree modulo the ROM length sit at
 * evenly stepped places, so Least_Step_Into solves for the first that lands in the band.
 * Frequencies stay exact rationals and places stay integers; floating point enters with powers and
 * levels.
 */
#include "nco/nco_map.hpp"

#include <cmath>

#include "nco/tuning.hpp"
#include "number_text/exact_rational.hpp"
#include "number_text/number_format.hpp"
#include "platform/text.hpp"
#include "spectrum/analyse.hpp"

namespace nco {

namespace {

// The least x >= 0 with l <= (a x) mod m <= r, for 0 <= l <= r < m: where no
// multiple of a reaches [l, r] directly, a x - m y lands there for the least
// y with (m y) mod a in the mirrored range, the same problem on (m mod a, a).
// Every product stays below 2^128 for m <= 2^64.
std::optional<TWide> Least_Multiple_Into(TWide a, TWide m, TWide l, TWide r) {
  if (l == 0) return TWide{0};
  // With l above 0, a step of zero can never reach the range, which ends the recursion when the
  // values shrink to zero as in Euclid's algorithm.
  a %= m;
  if (a == 0) return std::nullopt;
  const TWide x = (l + a - 1) / a;
  if (a * x <= r) return x;
  // No multiple of a lies in [l, r] here, so both remainders are nonzero and the mirrored bounds
  // stay in order within 1 to a - 1. For a = 5, m = 8, l = r = 2, the call on (3, 5, 3, 3) gives y
  // = 1, and x = (2 + 8 + 4) / 5 = 2; indeed 10 mod 8 is 2.
  const auto y = Least_Multiple_Into(m % a, a, a - r % a, a - l % a);
  if (!y) return std::nullopt;
  return (l + m * *y + a - 1) / a;
}

// Text that raises and values that are not finite both become nullopt, so Read_Band has a single
// test for a bad part.
std::optional<mpq_class> Read_Value(std::string_view text) {
  try {
    const auto decimal = number_text::Text_To_Exact_Decimal(text, number_text::Number_Format());
    if (decimal.Kind != number_text::TNumber_Kind::Finite) return std::nullopt;
    return number_text::Exact_Value(decimal);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

mpz_class Power_Of_Two(unsigned bits) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 2, bits);
  return power;
}

// The band's places on an accumulator of bits: [ceil(low 2^bits / F), floor(high 2^bits / F)].
struct TPlaces {
  TWide Low = 0;
  TWide High = 0;
};
std::optional<TPlaces> Band_Places(const TMap_Band& band, const mpq_class& clock, unsigned bits) {
  const mpq_class low = band.Low * Power_Of_Two(bits) / clock;
  const mpq_class high = band.High * Power_Of_Two(bits) / clock;
  mpz_class lowest, highest;
  // Low rounds up and high rounds down, which keeps just the places inside the band: 1.2 to 3.7
  // gives 2 to 3, while 1.2 to 1.8 gives 2 and 1, so none.
  mpz_cdiv_q(lowest.get_mpz_t(), low.get_num_mpz_t(), low.get_den_mpz_t());
  mpz_fdiv_q(highest.get_mpz_t(), high.get_num_mpz_t(), high.get_den_mpz_t());
  if (lowest < 0) lowest = 0;
  if (lowest > highest) return std::nullopt;
  return TPlaces{To_Wide(lowest), To_Wide(highest)};
}

struct TBand_Search {
  TNco_Spectrum& Spectrum;
  const TAccumulator_Lines& Lines;
  TWide Step;      // the reduced accumulator's odd step
  TPlaces Places;  // at most half the period
  TWide Carrier_K;
};

// The first line k = r + j 2^P, j >= first, whose place lies in the band; none
// when no line of the residue's up to L/2 does.
std::optional<TWide> First_In_Band(const TBand_Search& search, std::uint32_t r) {
  const unsigned bits = search.Lines.Bits;
  const unsigned wider = bits - search.Lines.Base_Bits;
  const TWide period = TWide{1} << bits;
  const TWide words = TWide{1} << search.Lines.Base_Bits;
  // Line j = 0 of the carrier's own residue is the carrier itself, so the search there starts at j
  // = 1.
  const TWide first = r == search.Carrier_K ? 1 : 0;
  // Half the period divided by the ROM length: with 6 bits over 4 base bits, j takes 0 and 1, and
  // k = r + 16 j stays below 32.
  const TWide count = wider == 0 ? 1 : TWide{1} << (wider - 1);
  if (first >= count) return std::nullopt;
  // Line k sits at k times Step modulo the period, so c is the first line's place and b the move
  // from one j to the next. The mask works as the modulus because the period is a power of two.
  const TWide c = ((r + first * words) * search.Step) & (period - 1);
  const TWide b = (words * search.Step) & (period - 1);
  const auto& places = search.Places;
  auto j = Least_Step_Into(c, b, period, places.Low, places.High);
  // Places p and period - p are the same output frequency, so the mirrored range counts too and
  // the smaller j wins. On a period of 64 the band 5 to 7 is also 57 to 59.
  if (const auto mirrored = Least_Step_Into(c, b, period, period - places.High, period - places.Low);
      mirrored && (!j || *mirrored < *j))
    j = mirrored;
  if (!j || *j >= count - first) return std::nullopt;
  return r + (first + *j) * words;
}

// The strongest line but the carrier whose place lies in the band, the lower place on a tie.
std::optional<TPlaced_Line> Band_Spur(const TBand_Search& search) {
  std::optional<TPlaced_Line> best;
  for (const std::uint32_t r : search.Lines.Residues) {
    // Stopping here needs Residues ordered strongest first and line r to be the strongest of its
    // residue. The strict comparison lets equal powers through, so that a lower place can still
    // win the tie.
    if (best && search.Spectrum.Line_Power(search.Lines, r, r) < best->Line.Power) break;
    const auto k = First_In_Band(search, r);
    if (!k) continue;
    const TPlaced_Line line{{*k, search.Spectrum.Line_Power(search.Lines, r, *k), 1.0},
                            Place_Of(*k, search.Step, search.Lines.Bits)};
    if (!best || line.Line.Power > best->Line.Power ||
        (line.Line.Power == best->Line.Power && line.Place < best->Place))
      best = line;
  }
  return best;
}

TMap_Row Map_Row(TNco_Spectrum& spectrum, const mpq_class& clock, unsigned bits, const TMap_Band& band,
                 const mpq_class& wanted) {
  TMap_Row row{wanted, Tuning_Word(wanted, clock, bits), {}, {}, {}};
  row.Played_Hz = Played_Frequency(row.Tuning_Word, clock, bits);
  const TReduced_Accumulator reduced = Reduced(row.Tuning_Word, bits);
  const auto placed = Placed_Lines(spectrum, row.Tuning_Word, bits, 1);
  const double carrier = placed.front().Line.Power;
  const auto level = [carrier](double power) { return 10.0 * std::log10(power / carrier); };
  if (placed.size() > 1)
    row.Worst_Spur = {Place_Frequency(placed[1].Place, clock, reduced.Bits), level(placed[1].Line.Power)};
  const auto places = Band_Places(band, clock, reduced.Bits);
  // No whole place fits in the band, so the row keeps its worst spur and leaves Band_Spur empty.
  if (!places) return row;
  // Places, lines and step must all belong to the reduced accumulator, hence reduced.Bits and not
  // bits. The braces matter: should Lines return a temporary, they extend its life to that of
  // search, which parentheses would not.
  const TBand_Search search{spectrum, spectrum.Lines(reduced.Bits, 1), To_Wide(reduced.Step), *places,
                            placed.front().Line.K};
  if (const auto spur = Band_Spur(search))
    row.Band_Spur = {Place_Frequency(spur->Place, clock, reduced.Bits), level(spur->Line.Power)};
  return row;
}

std::string Line_Text(const std::optional<TNco_Line>& line, char separator) {
  // Two dashes stand for frequency and level, so a row keeps its number of columns.
  if (!line) return "- -";
  return Exact_Decimal_Text(line->Frequency_Hz, separator) + " " +
         spectrum::Figure_Text(number_text::TFixed_Pattern::Decimals_2, line->Level_dBc);
}

}  // namespace

std::optional<TWide> Least_Step_Into(TWide c, TWide b, TWide m, TWide lo, TWide hi) {
  // Shifts the range by -c so that the steps start from 0; m is added first because the type is
  // unsigned, which needs c at most m. With m = 64, range 5 to 7 and c = 6 the bounds become 63
  // and 1, and the wrap shows that c is already inside.
  const TWide low = (lo + m - c) % m;
  const TWide high = (hi + m - c) % m;
  if (low > high) return TWide{0};  // the range wraps past 0: c itself lies in it
  return Least_Multiple_Into(b, m, low, high);
}

std::optional<TMap_Band> Read_Band(std::string_view text) {
  // A decimal comma would clash with a comma between the parts, so such a format takes
  // "1,5;2,5;0,1".
  const char between = number_text::Number_Format().Decimal_Separator == ',' ? ';' : ',';
  const auto first = text.find(between);
  const auto second = first == std::string_view::npos ? first : text.find(between, first + 1);
  if (second == std::string_view::npos || text.find(between, second + 1) != std::string_view::npos) return std::nullopt;
  const auto low = Read_Value(text.substr(0, first));
  const auto high = Read_Value(text.substr(first + 1, second - first - 1));
  const auto step = Read_Value(text.substr(second + 1));
  if (!low || !high || !step) return std::nullopt;
  return TMap_Band{*low, *high, *step};
}

std::optional<std::string> Band_Text_Fault(std::string_view name, std::string_view text) {
  const auto band = Read_Band(text);
  const std::string_view between = number_text::Number_Format().Decimal_Separator == ',' ? ";" : ",";
  if (!band) return platform::Concat({name, " takes LOW", between, "HIGH", between, "STEP, not \"", text, "\""});
  if (band->Step <= 0 || band->Low > band->High)
    return platform::Concat({name, " needs a STEP above 0 and LOW at most HIGH, not \"", text, "\""});
  // The band gives floor((High - Low) / Step) + 1 rows, so a quotient equal to Max_Map_Rows is
  // already one too many. The division relies on the check above having refused a zero step.
  if ((band->High - band->Low) / band->Step >= Max_Map_Rows)
    return platform::Concat({name, " gives more than ", std::to_string(Max_Map_Rows), " frequencies: \"", text, "\""});
  return std::nullopt;
}

std::optional<std::string> Band_Fault(std::string_view name, std::string_view text, const mpq_class& clock,
                                      unsigned bits) {
  if (auto fault = Band_Text_Fault(name, text)) return fault;
  // Holds a value, since Band_Text_Fault has just accepted the same text. Only the two ends are
  // tested, as the frequencies between them come from stepping.
  const auto band = Read_Band(text);
  const char separator = number_text::Number_Format().Decimal_Separator;
  if (auto fault = Frequency_Fault(platform::Concat({name, " LOW"}), Exact_Decimal_Text(band->Low, separator),
                                   band->Low, clock, bits))
    return fault;
  return Frequency_Fault(platform::Concat({name, " HIGH"}), Exact_Decimal_Text(band->High, separator), band->High,
                         clock, bits);
}

std::vector<TMap_Row> Nco_Map(TNco_Spectrum& spectrum, const mpq_class& clock, unsigned bits, const TMap_Band& band) {
  std::vector<TMap_Row> rows;
  // Exact addition does not drift, so HIGH is included when a whole number of steps reaches it: 1
  // to 2 by 0.4 gives 1, 1.4 and 1.8, by 0.5 it ends on 2. Step must be above 0 or the loop would
  // not end.
  for (mpq_class wanted = band.Low; wanted <= band.High; wanted += band.Step)
    rows.push_back(Map_Row(spectrum, clock, bits, band, wanted));
  return rows;
}

std::string Map_Row_Text(const TMap_Row& row) {
  const char separator = number_text::Number_Format().Decimal_Separator;
  return platform::Concat({Exact_Decimal_Text(row.Wanted_Hz, separator), " ", row.Tuning_Word.get_str(), " ",
                           Exact_Decimal_Text(row.Played_Hz, separator), " ", Line_Text(row.Band_Spur, separator), " ",
                           Line_Text(row.Worst_Spur, separator)});
}

}  // namespace nco
