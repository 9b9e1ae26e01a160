/*
 * Formats and draws a status line that overwrites itself on a terminal. Update drops reports that
 * come too soon after the last drawing and prints the rest through Progress_Text; Erase clears
 * what was drawn. The object remembers the current step and its start, so the rate is measured
 * afresh when the step changes.
 */
#include "app/progress_line.hpp"

#include <array>
#include <string_view>

#include "number_text/conversions.hpp"

namespace app {

std::string Progress_Text(planning::TTable_Step step, std::uint32_t done, std::uint32_t total, double seconds,
                          char decimal_separator) {
  using planning::TTable_Step;
  // Indexed by the step's value, so the order must follow the enumerators.
  constexpr std::array<std::string_view, 5> Names = {"computing", "writing", "searching", "measuring", "phasing"};
  // The search counts memory sizes, the phasing its steps; every other step, words.
  const std::string_view unit = step == TTable_Step::Searching ? "sizes"
                                : step == TTable_Step::Phasing ? "steps"
                                                               : "words";
  // Starting with 100.0 makes the product a double; 100 * 52428800 would overflow 32 bits.
  const double percent = total == 0 ? 100.0 : 100.0 * done / total;
  std::string text = std::string(Names.at(static_cast<std::size_t>(step))) + " " + std::to_string(done) + " of " +
                     std::to_string(total) + " " + std::string(unit) + " (" +
                     number_text::Fixed_Text(percent, 1, decimal_separator) + "%)";
  // Millions of steps a second mean nothing for the phasing's few thousand.
  if (seconds > 0.0 && step != TTable_Step::Phasing)
    text +=
        ", " + number_text::Fixed_Text(done / seconds / 1e6, 1, decimal_separator) + " M " + std::string(unit) + "/s";
  return text;
}

void TProgress_Line::Update(planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
  // The phasing's few thousand steps take seconds: always drawn.
  if (total <= Progress_Min_Words && step != planning::TTable_Step::Phasing) return;
  const auto now = TClock::now();
  // Started lets the first report through even when its step equals Step's initial value.
  const bool new_step = !Started || step != Step;
  if (new_step) {
    Started = true;
    Step = step;
    Step_Start = now;
  } else if (now - Last_Drawn < Redraw_Interval) {
    return;
  }
  Last_Drawn = now;
  const std::chrono::duration<double> seconds = now - Step_Start;
  // The escape clears the rest of the row, so a shorter text leaves no tail of the longer one
  // before it.
  std::fprintf(Terminal, "\r%s\033[K", Progress_Text(step, done, total, seconds.count(), Decimal_Separator).c_str());
  std::fflush(Terminal);
  Shown = true;
}

void TProgress_Line::Erase() {
  if (!Shown) return;
  std::fputs("\r\033[K", Terminal);
  std::fflush(Terminal);
  Shown = false;
}

}  // namespace app
