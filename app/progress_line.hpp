#pragma once
// The progress line of quarnel-cli: on a terminal, a large table's step, its
// words done of the table's, the percentage and the rate, redrawn in place a
// few times a second and erased at the end, so that the terminal then shows
// exactly what it shows without it.
//
//   "\rcomputing 52428800 of 60000000 words (87.4%), 95.1 M words/s\033[K"
//   "\rsearching 3145728 of 470000000 sizes (0.7%), 30.2 M sizes/s\033[K"   a plan's search
//   "\rmeasuring 8388608 of 100663296 words (8.3%), 4.1 M words/s\033[K"    its listed tables
//   "\rphasing 1200 of 2750 steps (43.6%)\033[K"   the lowest-crest search, drawn whatever its total

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "planning/sine_table.hpp"

namespace app {

// Smaller tables take a second or two: no line for them.
inline constexpr std::uint32_t Progress_Min_Words = 50'000'000;

// One line's text; the rate only once some time has passed. The percent and
// the rate take decimal_separator, as the fields' numbers do.
std::string Progress_Text(planning::TTable_Step step, std::uint32_t done, std::uint32_t total, double seconds,
                          char decimal_separator);

class TProgress_Line {
public:
  TProgress_Line(std::FILE* terminal, char decimal_separator)
      : Terminal(terminal), Decimal_Separator(decimal_separator) {}
  TProgress_Line(const TProgress_Line&) = delete;
  TProgress_Line& operator=(const TProgress_Line&) = delete;

  // The callback for Write_Sinewave: draws the first report of each step and
  // then at most every Redraw_Interval.
  void Update(planning::TTable_Step step, std::uint32_t done, std::uint32_t total);
  // Erases the line, if one was drawn.
  void Erase();

private:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds Redraw_Interval{200};

  std::FILE* Terminal;
  char Decimal_Separator;
  bool Shown = false;
  bool Started = false;
  planning::TTable_Step Step = planning::TTable_Step::Computing;
  TClock::time_point Step_Start;
  TClock::time_point Last_Drawn;
};

}  // namespace app
