#pragma once
// The spectrum plot of an analysis, drawn with cairo as SVG or PNG:
//   a title line with the word count, SINAD, SFDR and ENOB;
//   the power in dBc (0 at the carrier, a floor at -160 dBc) over frequency
//   from 0 to half the clock rate, with a grid, labelled axes, and the carrier
//   and the worst spur marked with their frequencies; every pixel column shows
//   the strongest bin that falls in it, so no spur is lost however large N is;
//   below it the first two periods of the table (at most 256 words) as steps.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/replace_file.hpp"
#include "spectrum/analyse.hpp"

namespace spectrum {

enum class TPlot_Format { Svg, Png };

// By the name's extension, in any case: ".svg" or ".png"; anything else none.
std::optional<TPlot_Format> Plot_Format_Of(std::string_view file_name);

// The largest P[k] among the bins k = 1 .. N/2 whose position 2k / N (k / N
// of the clock rate on an axis up to half of it) falls in each of columns
// equal columns; 0 for a column no bin falls in.
std::vector<double> Column_Peaks(const TPower_Spectrum& power, std::size_t columns);

// A plot file, replaced as the table file is: created at once, so that a name
// that cannot be written fails before the long work, and put in place of any
// former file only when the drawing is complete.
class TPlot_File {
public:
  // file_name's extension must be one that Plot_Format_Of accepts. Raises
  // EFCreateError and leaves any former file as it was.
  explicit TPlot_File(std::string_view file_name);

  // Draws the analysis in the file's format and puts the file in place.
  void Write(const TAnalysis& analysis);

private:
  TPlot_Format Format;
  platform::TReplace_File File;
};

}  // namespace spectrum
