#include "spectrum/plot.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "number_text/conversions.hpp"
#include "number_text/number_format.hpp"
#include "platform/replace_file.hpp"
#include "spectrum/cairo_calls.hpp"
#include "spectrum/sum_report.hpp"

namespace spectrum {

namespace {

using number_text::TFixed_Pattern;

// The page, in pixels (PNG) or points (SVG).
constexpr int Width = 1000;
constexpr int Height = 720;

struct TBox {
  double Left, Top, Right, Bottom;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};
constexpr TBox Spectrum_Box{90, 60, 970, 440};
constexpr TBox Table_Box{90, 510, 970, 660};

constexpr double Top_dBc = 10.0;  // room above the carrier for its mark
constexpr double Floor_dBc = -160.0;
constexpr double Grid_dB = 20.0;
constexpr std::size_t Max_Table_Words = 256;
constexpr double Font_Size = 13.0;

// 0xRRGGBB: whole 8-bit levels, so that a full pixel has exactly this colour.
using TColour = std::uint32_t;
constexpr TColour Ink = 0x1A1A1A;
constexpr TColour Grid = 0xD9D9D9;
constexpr TColour Stem = 0x1A4DB3;
constexpr TColour Carrier_Mark = 0xCC1A1A;
constexpr TColour Spur_Mark = 0xE68000;
constexpr TColour Harmonic_Mark = 0x2E8B57;

using TCairo = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// What the spectrum panel draws from: the spectrum, its size and clock rate,
// and the bin at 0 dBc (the carrier, or a sum's strongest tone).
struct TView {
  std::size_t Words;
  double Clock_Rate;
  const TPower_Spectrum& Power;
  std::uint32_t Reference_Bin;
};

TView View_Of(const TAnalysis& analysis) {
  return {analysis.Values.size(), analysis.Clock_Rate, analysis.Power, analysis.Purity.Carrier_Bin};
}

TView View_Of(const TSum_Analysis& analysis) {
  return {analysis.Values.size(), analysis.Clock_Rate, analysis.Power, analysis.Purity.Strongest_Tone_Bin};
}
using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The frequency axis: 0 .. Full in Unit, where Hz = Scale units.
struct TFrequency_Axis {
  double Full;
  double Scale;
  std::string Unit;
};

// Hz, kHz, MHz or GHz by half the clock rate; a clock rate that is not a
// finite positive number, or whose half rounds to zero, leaves frequencies as
// fractions of the clock rate.
TFrequency_Axis Frequency_Axis(double clock_rate) {
  const double half = clock_rate / 2.0;
  if (!(std::isfinite(clock_rate) && half > 0.0)) return {0.5, 1.0, "x clock rate"};
  constexpr std::array<std::pair<double, const char*>, 3> Prefixes = {{{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}}};
  for (const auto& [scale, unit] : Prefixes)
    if (half >= scale) return {half / scale, clock_rate / scale, unit};
  return {half, clock_rate, "Hz"};
}

// The most ticks an axis gets: a step of at least span / 8 gives 9.
constexpr int Max_Ticks = 9;

// 1, 2 or 5 times a power of ten, about span / 8 (span > 0). Near the smallest
// subnormal that power of ten rounds to zero: the step is then span itself.
double Tick_Step(double span) {
  const double raw = span / 8.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  const double step = (mantissa <= 1.0 ? 1.0 : mantissa <= 2.0 ? 2.0 : mantissa <= 5.0 ? 5.0 : 10.0) * power;
  return step > 0.0 && std::isfinite(step) ? step : span;
}

// value with decimals decimals (0 .. 400) and the settings' separator.
std::string Fixed_Text(double value, int decimals) {
  return number_text::Fixed_Text(value, decimals, number_text::Number_Format().Decimal_Separator);
}

// A tick value with the decimals its step needs (324 at most: a step down at
// the smallest subnormal).
std::string Tick_Text(double value, double step) {
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const std::string result = Fixed_Text(value, decimals);
  return result == "-0" ? "0" : result;
}

void Set_Colour(cairo_t* cr, TColour colour) {
  auto level = [&](int shift) { return static_cast<double>((colour >> shift) & 0xFFu) / 255.0; };
  Cairo().set_source_rgb(cr, level(16), level(8), level(0));
}

// Text placed by its anchor: align 0 left, 0.5 centred, 1 right of x.
void Show_Text(cairo_t* cr, double x, double y, std::string_view text, double align) {
  const std::string line(text);
  cairo_text_extents_t extents;
  Cairo().text_extents(cr, line.c_str(), &extents);
  Cairo().move_to(cr, x - align * extents.x_advance, y);
  Cairo().show_text(cr, line.c_str());
}

void Show_Vertical_Text(cairo_t* cr, double x, double y, std::string_view text) {
  Cairo().save(cr);
  Cairo().translate(cr, x, y);
  Cairo().rotate(cr, -M_PI / 2.0);
  Show_Text(cr, 0.0, 0.0, text, 0.5);
  Cairo().restore(cr);
}

double Spectrum_Y(double dBc) {
  const double clamped = std::clamp(dBc, Floor_dBc, Top_dBc);
  return Spectrum_Box.Top + (Top_dBc - clamped) / (Top_dBc - Floor_dBc) * Spectrum_Box.Height();
}

// Bin k's frequency with the decimals that tell neighbouring bins apart.
std::string Frequency_Label(const TView& view, std::uint32_t k) {
  const TFrequency_Axis axis = Frequency_Axis(view.Clock_Rate);
  const double words = static_cast<double>(view.Words);
  // Enough decimals that neighbouring bins, axis.Scale / N apart, read apart.
  const double bin_width = axis.Scale / words;
  const int decimals = static_cast<int>(std::clamp(std::ceil(-std::log10(bin_width)), 3.0, 400.0));
  return Fixed_Text(static_cast<double>(k) / words * axis.Scale, decimals) + " " + axis.Unit;
}

// Bin k lies at k / N of the clock rate, 2k / N of the axis up to half of it.
double Bin_X(std::uint32_t k, const TPower_Spectrum& power) {
  const double position = static_cast<double>(2 * std::uint64_t{k}) / static_cast<double>(power.Words());
  return Spectrum_Box.Left + position * Spectrum_Box.Width();
}

double Bin_dBc(const TView& view, double bin_power) {
  return 10.0 * std::log10(bin_power / view.Power[view.Reference_Bin]);
}

std::string Title_Of(const TAnalysis& analysis) {
  const TPurity& purity = analysis.Purity;
  return "Spectrum of " + number_text::Integer_To_Text(std::uint64_t{analysis.Values.size()}) + " words:  SINAD " +
         Figure_Text(TFixed_Pattern::Decimals_2, purity.SINAD_dB) + " dB,  SFDR " +
         Figure_Text(TFixed_Pattern::Decimals_2, purity.SFDR_dBc) + " dBc,  ENOB " +
         Figure_Text(TFixed_Pattern::Decimals_2, purity.ENOB_bits) + " bits";
}

std::string Title_Of(const TSum_Analysis& analysis) {
  const TSum_Purity& purity = analysis.Purity;
  return "Spectrum of " + number_text::Integer_To_Text(std::uint64_t{analysis.Values.size()}) + " words, " +
         number_text::Integer_To_Text(std::uint64_t{analysis.Tone_Bins.size()}) + " tones:  SINAD " +
         Figure_Text(TFixed_Pattern::Decimals_2, purity.SINAD_dB) + " dB,  SFDR " +
         Figure_Text(TFixed_Pattern::Decimals_2, purity.SFDR_dBc) + " dBc,  crest " +
         Figure_Text(TFixed_Pattern::Decimals_2, analysis.Crest_Factor_dB) + " dB";
}

void Draw_Title(cairo_t* cr, const std::string& title) {
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  Cairo().set_font_size(cr, Font_Size + 3.0);
  Set_Colour(cr, Ink);
  Show_Text(cr, Width / 2.0, 32.0, title, 0.5);
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(cr, Font_Size);
}

void Draw_Frame(cairo_t* cr, const TBox& box) {
  Set_Colour(cr, Ink);
  Cairo().set_line_width(cr, 1.0);
  Cairo().rectangle(cr, box.Left, box.Top, box.Width(), box.Height());
  Cairo().stroke(cr);
}

void Draw_Power_Grid(cairo_t* cr) {
  for (double dB = Floor_dBc; dB <= 0.0; dB += Grid_dB) {
    const double y = std::round(Spectrum_Y(dB)) + 0.5;
    Set_Colour(cr, Grid);
    Cairo().move_to(cr, Spectrum_Box.Left, y);
    Cairo().line_to(cr, Spectrum_Box.Right, y);
    Cairo().stroke(cr);
    Set_Colour(cr, Ink);
    Show_Text(cr, Spectrum_Box.Left - 6.0, y + 4.0, Tick_Text(dB, Grid_dB), 1.0);
  }
  Show_Vertical_Text(cr, Spectrum_Box.Left - 50.0, (Spectrum_Box.Top + Spectrum_Box.Bottom) / 2.0, "Power (dBc)");
}

void Draw_Frequency_Grid(cairo_t* cr, const TFrequency_Axis& axis) {
  const double step = Tick_Step(axis.Full);
  // Counted rather than summed up to the end: a step that a sum cannot
  // advance by still ends the loop.
  for (int tick = 0; tick <= Max_Ticks; ++tick) {
    const double f = tick * step;
    if (f > axis.Full * (1.0 + 1e-9)) break;
    const double x = std::round(Spectrum_Box.Left + f / axis.Full * Spectrum_Box.Width()) + 0.5;
    Set_Colour(cr, Grid);
    Cairo().move_to(cr, x, Spectrum_Box.Top);
    Cairo().line_to(cr, x, Spectrum_Box.Bottom);
    Cairo().stroke(cr);
    Set_Colour(cr, Ink);
    Show_Text(cr, x, Spectrum_Box.Bottom + 18.0, Tick_Text(f, step), 0.5);
  }
  Show_Text(cr, (Spectrum_Box.Left + Spectrum_Box.Right) / 2.0, Spectrum_Box.Bottom + 40.0,
            "Frequency (" + axis.Unit + ")", 0.5);
}

// One stem a pixel column, from the floor up to the column's strongest bin.
void Draw_Stems(cairo_t* cr, const TView& view) {
  const std::vector<double> peaks = Column_Peaks(view.Power, static_cast<std::size_t>(Spectrum_Box.Width()));
  Set_Colour(cr, Stem);
  for (std::size_t c = 0; c < peaks.size(); ++c) {
    if (peaks[c] == 0.0) continue;
    const double x = Spectrum_Box.Left + static_cast<double>(c) + 0.5;
    Cairo().move_to(cr, x, Spectrum_Box.Bottom);
    Cairo().line_to(cr, x, Spectrum_Y(Bin_dBc(view, peaks[c])));
  }
  Cairo().stroke(cr);
}

// A filled dot at x and y and its label beside it, kept inside the box.
void Draw_Mark_At(cairo_t* cr, double x, double y, TColour colour, const std::string& label) {
  Set_Colour(cr, colour);
  Cairo().arc(cr, x, y, 4.0, 0.0, 2.0 * M_PI);
  Cairo().fill(cr);
  cairo_text_extents_t extents;
  Cairo().text_extents(cr, label.c_str(), &extents);
  const bool fits_right = x + 8.0 + extents.x_advance <= Spectrum_Box.Right;
  Show_Text(cr, fits_right ? x + 8.0 : x - 8.0, y - 6.0, label, fits_right ? 0.0 : 1.0);
}

// A filled dot on a bin's stem and its label beside it, kept inside the box.
void Draw_Mark(cairo_t* cr, const TView& view, std::uint32_t k, TColour colour, const std::string& label) {
  Draw_Mark_At(cr, Bin_X(k, view.Power), Spectrum_Y(Bin_dBc(view, view.Power[k])), colour, label);
}

// A dot at x and y, and the number its group's label names.
struct TDot {
  double X;
  double Y;
  std::uint32_t Number;
};

// The distinct ascending numbers of a label, "2,10"; with runs, three or
// more in a row as the first and the last, "1-32", so that a comb's label fits.
std::string Numbers_Text(const std::vector<std::uint32_t>& numbers, bool runs) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t last = i;
    while (runs && last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    text += (text.empty() ? "" : ",") + number_text::Integer_To_Text(std::uint64_t{numbers[i]});
    if (last >= i + 2) {
      text += "-" + number_text::Integer_To_Text(std::uint64_t{numbers[last]});
      i = last + 1;
    } else {
      ++i;
    }
  }
  return text;
}

// The dots in colour; those within a label's width of a group's first share
// one label, the prefix then their numbers (Numbers_Text): "H2,10".
void Draw_Dot_Groups(cairo_t* cr, std::vector<TDot> dots, TColour colour, const std::string& prefix,
                     bool runs = false) {
  constexpr double Label_Room = 36.0;
  std::sort(dots.begin(), dots.end(),
            [](const TDot& a, const TDot& b) { return a.X != b.X ? a.X < b.X : a.Number < b.Number; });
  Set_Colour(cr, colour);
  for (std::size_t first = 0; first < dots.size();) {
    std::size_t end = first;
    std::vector<std::uint32_t> named;
    double lowest_y = Spectrum_Box.Top;
    for (; end < dots.size() && dots[end].X - dots[first].X <= Label_Room; ++end) {
      Cairo().arc(cr, dots[end].X, dots[end].Y, 3.0, 0.0, 2.0 * M_PI);
      Cairo().fill(cr);
      lowest_y = std::max(lowest_y, dots[end].Y);
      named.push_back(dots[end].Number);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    const std::string label = prefix + Numbers_Text(named, runs);
    cairo_text_extents_t extents;
    Cairo().text_extents(cr, label.c_str(), &extents);
    const bool fits_right = dots[first].X + extents.x_advance <= Spectrum_Box.Right;
    Show_Text(cr, dots[first].X, std::min(lowest_y + 16.0, Spectrum_Box.Bottom - 4.0), label, fits_right ? 0.0 : 1.0);
    first = end;
  }
}

// A dot on each harmonic's bin that holds power of its own.
void Draw_Harmonics(cairo_t* cr, const TAnalysis& analysis) {
  const auto harmonics = Harmonics(analysis.Power, analysis.Purity.Carrier_Bin);
  std::vector<TDot> dots;
  for (std::uint32_t h = 2; h <= Last_Harmonic; ++h) {
    const THarmonic& harmonic = harmonics[h - 2];
    if (harmonic.Fold == TFold::Bin && !std::isinf(harmonic.Level_dBc))
      dots.push_back({Bin_X(harmonic.Bin, analysis.Power), Spectrum_Y(harmonic.Level_dBc), h});
  }
  Draw_Dot_Groups(cr, std::move(dots), Harmonic_Mark, "H");
}

// A dot on every tone's bin, named by the tone's number: "T1,2", "T1-32".
void Draw_Tones(cairo_t* cr, const TSum_Analysis& analysis) {
  const TView view = View_Of(analysis);
  std::vector<TDot> dots;
  for (std::size_t t = 0; t < analysis.Tone_Bins.size(); ++t) {
    const std::uint32_t bin = analysis.Tone_Bins[t];
    dots.push_back(
        {Bin_X(bin, view.Power), Spectrum_Y(Bin_dBc(view, view.Power[bin])), static_cast<std::uint32_t>(t + 1)});
  }
  Draw_Dot_Groups(cr, std::move(dots), Carrier_Mark, "T", true);
}

// A dot on each intermodulation product of two tones that has a bin and
// power of its own, named by its order: "IM3,5".
void Draw_Intermods(cairo_t* cr, const TSum_Analysis& analysis) {
  constexpr std::array<std::uint32_t, 3> Orders{2, 3, 5};
  const auto intermods = Intermods(analysis);
  if (!intermods) return;
  const TView view = View_Of(analysis);
  std::vector<TDot> dots;
  for (std::size_t order = 0; order < Orders.size(); ++order)
    for (const TProduct& product : intermods->Orders[order])
      if (product.Fold == TProduct_Fold::Bin && !std::isinf(product.Level_dBc))
        dots.push_back(
            {Bin_X(product.Bin, view.Power), Spectrum_Y(Bin_dBc(view, view.Power[product.Bin])), Orders[order]});
  Draw_Dot_Groups(cr, std::move(dots), Harmonic_Mark, "IM");
}

// The worst spur's mark: its frequency and level against the reference.
void Draw_Worst_Spur(cairo_t* cr, const TView& view, std::optional<std::uint32_t> spur, double sfdr_dBc) {
  if (spur)
    Draw_Mark(cr, view, *spur, Spur_Mark,
              "worst spur " + Frequency_Label(view, *spur) + ", " + Figure_Text(TFixed_Pattern::Decimals_2, -sfdr_dBc) +
                  " dBc");
}

// The grid, the stems and the frame, under the marks.
void Draw_Spectrum(cairo_t* cr, const TView& view) {
  const TFrequency_Axis axis = Frequency_Axis(view.Clock_Rate);
  Draw_Power_Grid(cr);
  Draw_Frequency_Grid(cr, axis);
  Draw_Stems(cr, view);
  Draw_Frame(cr, Spectrum_Box);
}

void Draw_Spectrum(cairo_t* cr, const TAnalysis& analysis) {
  const TView view = View_Of(analysis);
  Draw_Spectrum(cr, view);
  Draw_Harmonics(cr, analysis);
  const TPurity& purity = analysis.Purity;
  Draw_Mark(cr, view, purity.Carrier_Bin, Carrier_Mark, "carrier " + Frequency_Label(view, purity.Carrier_Bin));
  Draw_Worst_Spur(cr, view, purity.Worst_Spur_Bin, purity.SFDR_dBc);
}

void Draw_Spectrum(cairo_t* cr, const TSum_Analysis& analysis) {
  const TView view = View_Of(analysis);
  Draw_Spectrum(cr, view);
  Draw_Intermods(cr, analysis);
  Draw_Tones(cr, analysis);
  Draw_Worst_Spur(cr, view, analysis.Purity.Worst_Spur_Bin, analysis.Purity.SFDR_dBc);
}

double Line_X(const TPlot_Line& line) { return Spectrum_Box.Left + 2.0 * line.Position * Spectrum_Box.Width(); }

// A line's frequency with 6 decimals in the axis's unit: a line spectrum's
// lines lie closer than any label could tell apart.
std::string Line_Label(const TLine_Spectrum& spectrum, const TPlot_Line& line) {
  const TFrequency_Axis axis = Frequency_Axis(spectrum.Clock_Rate);
  return Fixed_Text(line.Position * axis.Scale, 6) + " " + axis.Unit;
}

void Draw_Spectrum(cairo_t* cr, const TLine_Spectrum& spectrum) {
  Draw_Power_Grid(cr);
  Draw_Frequency_Grid(cr, Frequency_Axis(spectrum.Clock_Rate));
  const auto columns = static_cast<std::size_t>(Spectrum_Box.Width());
  std::vector<double> peaks(columns, -std::numeric_limits<double>::infinity());
  for (const auto& line : spectrum.Lines) {
    const auto column =
        std::min(static_cast<std::size_t>(2.0 * line.Position * static_cast<double>(columns)), columns - 1);
    peaks[column] = std::max(peaks[column], line.Level_dBc);
  }
  Set_Colour(cr, Stem);
  for (std::size_t c = 0; c < columns; ++c) {
    if (std::isinf(peaks[c])) continue;
    const double x = Spectrum_Box.Left + static_cast<double>(c) + 0.5;
    Cairo().move_to(cr, x, Spectrum_Box.Bottom);
    Cairo().line_to(cr, x, Spectrum_Y(peaks[c]));
  }
  Cairo().stroke(cr);
  Draw_Frame(cr, Spectrum_Box);
  Draw_Mark_At(cr, Line_X(spectrum.Carrier), Spectrum_Y(0.0), Carrier_Mark,
               "carrier " + Line_Label(spectrum, spectrum.Carrier));
  if (const auto& spur = spectrum.Worst_Spur)
    Draw_Mark_At(cr, Line_X(*spur), Spectrum_Y(spur->Level_dBc), Spur_Mark,
                 "worst spur " + Line_Label(spectrum, *spur) + ", " +
                     Figure_Text(TFixed_Pattern::Decimals_2, spur->Level_dBc) + " dBc");
}

std::string Title_Of(const TLine_Spectrum& spectrum) {
  return spectrum.Title + ":  SINAD " + Figure_Text(TFixed_Pattern::Decimals_2, spectrum.SINAD_dB) + " dB,  SFDR " +
         Figure_Text(TFixed_Pattern::Decimals_2, spectrum.SFDR_dBc) + " dBc,  ENOB " +
         Figure_Text(TFixed_Pattern::Decimals_2, spectrum.ENOB_bits) + " bits";
}

}  // namespace

std::string Frequency_Label(const TAnalysis& analysis, std::uint32_t k) {
  return Frequency_Label(View_Of(analysis), k);
}

namespace {

// The last words of values, then its first as many (words: at most the values').
std::vector<std::int32_t> Around_Wrap(const std::vector<std::int32_t>& values, std::size_t words) {
  std::vector<std::int32_t> around(values.end() - static_cast<std::ptrdiff_t>(words), values.end());
  around.insert(around.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(words));
  return around;
}

// A sum has no one period: as many words as the panel shows.
std::vector<std::int32_t> Wrap_Words(const TSum_Analysis& analysis) {
  return Around_Wrap(analysis.Values, std::min(Max_Table_Words / 2, analysis.Values.size()));
}

// A ROM of one period, as many words as the panel shows.
std::vector<std::int32_t> Wrap_Words(const TLine_Spectrum& spectrum) {
  return Around_Wrap(spectrum.Values, std::min(Max_Table_Words / 2, spectrum.Values.size()));
}

}  // namespace

std::vector<std::int32_t> Wrap_Words(const TAnalysis& analysis) {
  const double period = std::ceil(std::fabs(analysis.Divisor));
  const std::size_t count = analysis.Values.size();
  const auto words = std::min(static_cast<std::size_t>(std::clamp(period, 1.0, double{Max_Table_Words} / 2.0)), count);
  return Around_Wrap(analysis.Values, words);
}

namespace {

// The table's last period and its first, as steps, split by a line at the wrap.
void Draw_Table(cairo_t* cr, const std::vector<std::int32_t>& around, std::size_t table_words) {
  const std::size_t words = around.size();
  const std::size_t half = words / 2;
  const auto range = std::minmax_element(around.begin(), around.end());
  const std::int32_t low = *range.first;
  const std::int32_t high = *range.second;
  const double span = std::max(1.0, static_cast<double>(high) - static_cast<double>(low));
  auto x = [&](std::size_t i) {
    return Table_Box.Left + static_cast<double>(i) / static_cast<double>(words) * Table_Box.Width();
  };
  auto y = [&](std::int32_t v) {
    return Table_Box.Bottom - 8.0 - (static_cast<double>(v) - low) / span * (Table_Box.Height() - 16.0);
  };
  const std::string half_text = number_text::Integer_To_Text(std::uint64_t{half});
  Set_Colour(cr, Ink);
  Show_Text(cr, Table_Box.Left, Table_Box.Top - 8.0,
            "The table's last " + half_text + " words, then its first " + half_text + ": the wrap", 0.0);
  for (const std::int32_t code : {low, high}) {
    Show_Text(cr, Table_Box.Left - 6.0, y(code) + 4.0, number_text::Integer_To_Text(std::int64_t{code}), 1.0);
  }
  Show_Vertical_Text(cr, Table_Box.Left - 50.0, (Table_Box.Top + Table_Box.Bottom) / 2.0, "Code");
  Show_Text(cr, Table_Box.Left, Table_Box.Bottom + 18.0,
            number_text::Integer_To_Text(std::uint64_t{table_words - half}), 0.5);
  Show_Text(cr, x(half), Table_Box.Bottom + 18.0, "0", 0.5);
  Show_Text(cr, Table_Box.Right, Table_Box.Bottom + 18.0, half_text, 0.5);
  Show_Text(cr, (Table_Box.Left + Table_Box.Right) / 2.0, Table_Box.Bottom + 34.0, "Word", 0.5);
  Set_Colour(cr, Grid);
  Cairo().move_to(cr, std::round(x(half)) + 0.5, Table_Box.Top);
  Cairo().line_to(cr, std::round(x(half)) + 0.5, Table_Box.Bottom);
  Cairo().stroke(cr);
  Set_Colour(cr, Stem);
  Cairo().set_line_width(cr, 1.5);
  Cairo().move_to(cr, x(0), y(around[0]));
  for (std::size_t i = 0; i < words; ++i) {
    Cairo().line_to(cr, x(i), y(around[i]));
    Cairo().line_to(cr, x(i + 1), y(around[i]));
  }
  Cairo().stroke(cr);
  Draw_Frame(cr, Table_Box);
}

// The drawing calls are valid for any analysis, so the only failure left is
// memory: cairo's own or the byte string's (the write error of Append).
void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
}

// A context that failed draws nothing from then on: its status is checked
// before the picture is used.
template <typename TAny_Analysis>
void Draw(cairo_surface_t* surface, const TAny_Analysis& analysis) {
  const TCairo cr(Cairo().create(surface), Cairo().destroy);
  Cairo().set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
  Cairo().paint(cr.get());
  Cairo().set_line_width(cr.get(), 1.0);
  Draw_Title(cr.get(), Title_Of(analysis));
  Draw_Spectrum(cr.get(), analysis);
  Draw_Table(cr.get(), Wrap_Words(analysis), analysis.Values.size());
  Check(Cairo().status(cr.get()));
}

// cairo's write callback: appends to the std::string behind closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

template <typename TAny_Analysis>
std::string Svg_Bytes(const TAny_Analysis& analysis) {
  std::string bytes;
  const TSurface surface(Cairo().svg_surface_create_for_stream(Append, &bytes, Width, Height), Cairo().surface_destroy);
  // In pixels, as the PNG: points would scale the page by 4/3 at 96 dpi.
  Cairo().svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
  Draw(surface.get(), analysis);
  Cairo().surface_finish(surface.get());
  Check(Cairo().surface_status(surface.get()));
  return bytes;
}

template <typename TAny_Analysis>
std::string Png_Bytes(const TAny_Analysis& analysis) {
  std::string bytes;
  const TSurface surface(Cairo().image_surface_create(CAIRO_FORMAT_RGB24, Width, Height), Cairo().surface_destroy);
  Draw(surface.get(), analysis);
  Check(Cairo().surface_write_to_png_stream(surface.get(), Append, &bytes));
  return bytes;
}

bool Ends_With_Ignoring_Case(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

// Loads cairo before the file is created, so that a missing library ends the
// command before its long work.
TPlot_Format Loaded_Format(std::string_view file_name) {
  static_cast<void>(Cairo());
  return Plot_Format_Of(file_name).value_or(TPlot_Format::Svg);
}

}  // namespace

std::optional<TPlot_Format> Plot_Format_Of(std::string_view file_name) {
  if (Ends_With_Ignoring_Case(file_name, ".svg")) return TPlot_Format::Svg;
  if (Ends_With_Ignoring_Case(file_name, ".png")) return TPlot_Format::Png;
  return std::nullopt;
}

namespace {

// The column of columns that bin k of an n-word spectrum falls in.
std::size_t Column_Of(std::uint32_t k, std::size_t columns, std::uint64_t n) {
  return std::min<std::size_t>(2 * std::uint64_t{k} * columns / n, columns - 1);
}

}  // namespace

std::vector<double> Column_Peaks(const TPower_Spectrum& power, std::size_t columns) {
  std::vector<double> peaks(columns, 0.0);
  for (std::uint32_t k = 1; k <= power.Last_Bin(); ++k) {
    const std::size_t column = Column_Of(k, columns, power.Words());
    peaks[column] = std::max(peaks[column], power[k]);
  }
  return peaks;
}

std::optional<std::uint32_t> Column_Peak_Bin(const TPower_Spectrum& power, std::size_t column, std::size_t columns) {
  const std::uint64_t n = power.Words();
  // The column's first bin is at or after k = column * n / (2 columns), rounded down.
  auto k = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{column} * n / (2 * columns)));
  std::optional<std::uint32_t> peak;
  for (; k <= power.Last_Bin() && Column_Of(k, columns, n) <= column; ++k)
    if (Column_Of(k, columns, n) == column && (!peak || power[k] > power[*peak])) peak = k;
  return peak;
}

TPlot_File::TPlot_File(std::string_view file_name) : Format(Loaded_Format(file_name)), File(file_name) {}

void TPlot_File::Write(const TAnalysis& analysis) {
  Put(Format == TPlot_Format::Png ? Png_Bytes(analysis) : Svg_Bytes(analysis));
}

void TPlot_File::Write(const TSum_Analysis& analysis) {
  Put(Format == TPlot_Format::Png ? Png_Bytes(analysis) : Svg_Bytes(analysis));
}

void TPlot_File::Write(const TLine_Spectrum& spectrum) {
  Put(Format == TPlot_Format::Png ? Png_Bytes(spectrum) : Svg_Bytes(spectrum));
}

void TPlot_File::Put(const std::string& bytes) {
  File.Write(bytes.data(), bytes.size());
  File.Commit();
}

}  // namespace spectrum
