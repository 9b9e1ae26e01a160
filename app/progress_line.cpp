#include "app/progress_line.hpp"

#include <cinttypes>

namespace app {

std::string Progress_Text(planning::TTable_Step step, std::uint32_t done, std::uint32_t total, double seconds) {
  const char* const name = step == planning::TTable_Step::Computing ? "computing" : "writing";
  const double percent = total == 0 ? 100.0 : 100.0 * done / total;
  char text[128];
  int length =
      std::snprintf(text, sizeof text, "%s %" PRIu32 " of %" PRIu32 " words (%.1f%%)", name, done, total, percent);
  if (seconds > 0.0 && length > 0) {
    const auto rest = sizeof text - static_cast<std::size_t>(length);
    length += std::snprintf(text + length, rest, ", %.1f M words/s", done / seconds / 1e6);
  }
  return text;
}

void TProgress_Line::Update(planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
  if (total <= Progress_Min_Words) return;
  const auto now = TClock::now();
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
  std::fprintf(Terminal, "\r%s\033[K", Progress_Text(step, done, total, seconds.count()).c_str());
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
