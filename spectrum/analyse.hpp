#pragma once
// The spectral purity report of the sine table: the command behind
// `quarnel-cli analyse`. It reads the fields as the sine table command does,
// builds the same table, measures its spectrum and returns the report lines;
// it changes no field and writes no file unless a plot file is named.
//
//   Table_Words: 1920                       the word count N
//   Periods: 256.000000                     N / D
//   Wrap_Phase_Degrees: 0.000000            360 (Periods - the nearest whole number)
//   Carrier_Frequency_Hz: 200000000.000     k0 / N * clock rate
//   SINAD_dB: 63.01
//   SFDR_dBc: 63.22
//   Worst_Spur_Frequency_Hz: 400000000.000  "-" when every other bin is empty
//   THD_dBc: -63.01
//   ENOB_bits: 10.18
//   SNR_dB: ...                             then the lines of the fuller report:
//   Harmonic_2: 400000000.000 -63.22        harmonics 2 .. 10: the bin's frequency
//   ...                                     and level, or "carrier" or "dc"
//   Spur_1: 400000000.000 -63.22            the five strongest spurs
//   Droop_dB: ...                           the zero-order hold's loss at the carrier
//   Image_Frequency_Hz: ...                 the clock rate less the carrier
//   Image_dBc: ...                          the first image over the carrier
//   Best_Phase_Degrees: ...                 with the best phase search only
//   Best_Phase_SFDR_dBc: ...
//
// Numbers take the decimal separator of the number format settings; an
// infinite value reads "inf" or "-inf".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "number_text/conversions.hpp"
#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "spectrum/purity.hpp"

namespace spectrum {

struct TAnalysis {
  std::vector<std::int32_t> Values;  // the table as written
  double Clock_Rate = 0.0;
  double Divisor = 0.0;
  TPower_Spectrum Power;
  TPurity Purity;
};

// Analyses values (the table as written, played at clock_rate) for the
// divisor D that built it. Raises EAnalyseError for fewer than 4 words or a
// table without a sine (every value the same), std::bad_alloc when it does
// not fit.
TAnalysis Analyse_Values(std::vector<std::int32_t> values, double clock_rate, double D);

// Builds the requested table and analyses it as Analyse_Values does.
TAnalysis Analyse_Table(const planning::TTable_Request& request);

// The period that a reader rebuilds from the quarter-wave table of the
// request's words, analysed as Analyse_Values does. Raises EAnalyseError
// for fewer than 4 words, then EQuarter_Wave (naming divisor_text) unless
// the request is one whole period of a multiple of 4 words.
TAnalysis Analyse_Rebuilt_Period(const planning::TTable_Request& request, std::string_view divisor_text);

// A figure as the report shows it: Format_Fixed with the settings'
// separator, an infinity as "inf" or "-inf".
std::string Figure_Text(number_text::TFixed_Pattern pattern, double value);

// One line of the report: its name and value; an integer when it has no
// pattern; no value ("-") where there is nothing to measure (the worst spur
// of a table without one). A line of a frequency and its level holds the
// level too (2 decimals; in dBFS where Level_In_dBFS, else dBc), or in its
// place a word: "carrier", "tone" or "dc". A line of two such frequencies
// (the pairs of intermodulation products) holds the second in Second.
struct TReport_Level {
  double Value = 0.0;  // a frequency, 3 decimals
  std::optional<double> Level_dBc;
  std::string_view Level_Word;
};
struct TReport_Item {
  TReport_Item(std::string_view name, std::optional<double> value, std::optional<number_text::TFixed_Pattern> pattern,
               std::optional<double> level_dBc = std::nullopt, std::string_view level_word = {})
      : Name(name), Value(value), Pattern(pattern), Level_dBc(level_dBc), Level_Word(level_word) {}
  std::string Name;  // owned: the names of a sum's tones are made
  std::optional<double> Value;
  std::optional<number_text::TFixed_Pattern> Pattern;
  std::optional<double> Level_dBc;
  std::string_view Level_Word;
  bool Level_In_dBFS = false;
  std::optional<TReport_Level> Second;
  std::optional<double> Phase_Degrees;  // a sum's tone: its phase, after the level
};

// The phase of 0.00 .. 359.99 degrees whose table has the highest SFDR, the
// lowest of those that tie, and that SFDR.
struct TBest_Phase {
  double Degrees = 0.0;
  double SFDR_dBc = 0.0;
};

// The most words the best phase search takes.
inline constexpr std::uint32_t Best_Phase_Max_Words = 65536;

// Searches the phases of the table of count words for D in the word shape
// and amplitude of word (its phase plays no part), reporting its words
// computed to progress.
// Raises EAnalyseError for more than Best_Phase_Max_Words or fewer than 4
// words, std::bad_alloc when it does not fit.
TBest_Phase Find_Best_Phase(std::uint32_t count, double D, const planning::TWord_Shape& word,
                            const planning::TProgress& progress = {});

// The report of an analysis, line by line. A NaN clock rate raises EInvalidOp.
std::vector<TReport_Item> Report_Items(const TAnalysis& analysis);

// The report lines, each ended by "\n".
std::string Report_Text(const std::vector<TReport_Item>& items);
std::string Report_Text(const TAnalysis& analysis);

// The whole command: reads the table request from the fields, its clock rate
// scaled (planning/table_request.hpp), builds its table in the word shape of
// word, reporting the computing to progress,
// analyses the values as written, writes the plot when plot_file names one,
// and returns the report's lines; with best_phase, the best phase's lines
// end them (Find_Best_Phase). A NaN clock rate raises EInvalidOp, a clock
// rate of zero or below EAnalyseError, both before the divisor is read; out
// of memory raises EOutOfMemory; a failure leaves no plot file.
std::vector<TReport_Item> Analyse_Sinewave(const planning::TField_Access& fields, const planning::TWord_Shape& word,
                                           std::optional<std::string_view> plot_file,
                                           const planning::TProgress& progress = {}, bool best_phase = false);

// analyse --quarter-wave: the period that a reader rebuilds from the
// quarter-wave table of the request (planning/quarter_wave.hpp), analysed as
// Analyse_Sinewave analyses a table, the plot written alike; a last line
//   Quarter_Wave_Words: 480                 N / 4
// EQuarter_Wave unless the divisor reads as the memory size N, a multiple of 4.
std::vector<TReport_Item> Analyse_Quarter_Wave(const planning::TField_Access& fields, const planning::TWord_Shape& word,
                                               std::optional<std::string_view> plot_file);

}  // namespace spectrum
