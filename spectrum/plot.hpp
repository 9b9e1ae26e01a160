#pragma once
// The spectrum plot of an analysis, drawn with cairo as SVG or PNG:
//   a title line with the word count, SINAD, SFDR and ENOB;
//   the power in dBc (0 at the carrier, a floor at -160 dBc) over frequency
//   from 0 to half the clock rate, with a grid, labelled axes, and the carrier
//   and the worst spur marked with their frequencies (with the decimals that
//   tell neighbouring bins apart), the reported harmonics marked "H2" ..
//   "H10"; every pixel column shows the strongest bin that falls in it, so no
//   spur is lost however large N is; below it the words around the wrap as
//   steps: the table's last period, then its first (at most 128 words each),
//   where a table that does not hold whole periods jumps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replace_file.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/sum_report.hpp"

namespace spectrum {

enum class TPlot_Format { Svg, Png };

// A line of a spectrum given by its lines alone: at Position of the clock
// rate (0 .. 1/2), Level_dBc against the carrier.
struct TPlot_Line {
  double Position = 0.0;
  double Level_dBc = 0.0;
};

// An output too long for any transform, drawn from its strongest lines (an
// NCO's): the carrier at 0 dBc, the worst spur marked; the lower panel shows
// the ROM's words around its wrap.
struct TLine_Spectrum {
  std::string Title;  // what the output is, before its figures
  double Clock_Rate = 0.0;
  std::vector<std::int32_t> Values;  // the ROM as played
  std::vector<TPlot_Line> Lines;     // the carrier among them
  TPlot_Line Carrier;
  std::optional<TPlot_Line> Worst_Spur;
  double SINAD_dB = 0.0;
  double SFDR_dBc = 0.0;
  double ENOB_bits = 0.0;
};

// By the name's extension, in any case: ".svg" or ".png"; anything else none.
std::optional<TPlot_Format> Plot_Format_Of(std::string_view file_name);

// What a name that Plot_Format_Of refuses is told, before the name.
inline constexpr std::string_view Plot_Name_Rule = "a plot file name ends in .svg or .png:";

// The largest P[k] among the bins k = 1 .. N/2 whose position 2k / N (k / N
// of the clock rate on an axis up to half of it) falls in each of columns
// equal columns; 0 for a column no bin falls in.
std::vector<double> Column_Peaks(const TPower_Spectrum& power, std::size_t columns);

// The bin whose P[k] is column's peak in Column_Peaks (the first of equals);
// none for a column no bin falls in. column < columns.
std::optional<std::uint32_t> Column_Peak_Bin(const TPower_Spectrum& power, std::size_t column, std::size_t columns);

// Bin k's frequency as the marks show it, in the axis's unit (Hz, kHz, MHz or
// GHz) with at least 3 decimals and as many more as tell neighbouring bins apart.
std::string Frequency_Label(const TAnalysis& analysis, std::uint32_t k);

// The words that the lower panel shows: the last ceil(|D|) words of the
// table, then its first as many, each at least 1 and at most 128 and the
// table's words.
std::vector<std::int32_t> Wrap_Words(const TAnalysis& analysis);

// A plot file, replaced as the table file is: created at once, so that a name
// that cannot be written fails before the long work, and put in place of any
// former file only when the drawing is complete.
class TPlot_File {
public:
  // file_name's extension must be one that Plot_Format_Of accepts. Raises
  // ELibrary_Missing when cairo cannot be loaded, or EFCreateError, and
  // leaves any former file as it was.
  explicit TPlot_File(std::string_view file_name);

  // Draws the analysis in the file's format and puts the file in place.
  void Write(const TAnalysis& analysis);
  // A sum's plot: its spectrum against the strongest tone, every tone
  // marked ("T1,2", "T1-32"), two tones' intermodulation products that hold power
  // ("IM2,3,5") and the worst spur; the title's ENOB gives way to the crest
  // factor; below, the table's last and first 128 words (at most its words).
  void Write(const TSum_Analysis& analysis);
  // A line spectrum: each pixel column the strongest line in it.
  void Write(const TLine_Spectrum& spectrum);

private:
  void Put(const std::string& bytes);

  TPlot_Format Format;
  platform::TReplace_File File;
};

}  // namespace spectrum
