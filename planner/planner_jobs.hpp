#pragma once
// The planner's work, apart from the window: a plan whose sizes come first
// and whose purity follows row by row, a row's table written as quarnel-cli's
// plan write writes the choice, and a row's spectrum. Each runs on a worker
// thread; the window hands the results to its own thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "memory_plan/plan_command.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/sum_report.hpp"
#include "table_formats/table_formats.hpp"

namespace planner {

// Raised inside a job that a newer input has cancelled.
struct ECancelled {};

// What a plan is asked with, read from the inputs.
struct TPlan_Job {
  std::string Clock_Rate;  // the clock rate's text, as the fields hold it
  memory_plan::TPlan_Options Options;
};

// What a plan job tells on its way; each may be called on the worker thread.
struct TPlan_Events {
  std::function<void(const memory_plan::TPlan& plan)> Sizes;  // the candidates, unmeasured
  std::function<void(std::size_t candidate, std::size_t tone, const memory_plan::TTone_Row& row)> Measured;
  std::function<void(std::uint64_t done, std::uint64_t total)> Progress;  // of the search, then of the words measured
};

// Plans: tells Sizes once, then Measured for each row of at most
// Max_Measured_Words words, the choice's first (with Options.Sum, every row of
// a candidate measured on its sum table); raises as Make_Plan does, or
// ECancelled once cancelled is set (checked between steps of the search and
// between rows).
void Run_Plan(const TPlan_Job& job, const std::atomic<bool>& cancelled, const TPlan_Events& events);

// A row of the plan: candidate c, tone t (both from 0).
struct TRow {
  std::size_t Candidate = 0;
  std::size_t Tone = 0;
};

struct TWritten {
  std::uint32_t Words = 0;
  std::optional<std::uint64_t> Bytes;  // none for a file that has no size, such as a device
};

// quarnel-cli's message for a plan whose tolerance no size met (its plan
// exits with it); none for a plan that met it or had none. Such a plan has no
// choice: each row is written as an explicit size.
std::optional<std::string> Missed_Tolerance(const memory_plan::TPlan& plan);

// Writes the row's whole-period table to file_name in format, through the
// fields as quarnel-cli's plan write gives them to write (the same bytes);
// raises what the write raises. The plan is job's; with its Options.Sum, the table is the sum
// of the tones in the row's size.
TWritten Write_Row(const memory_plan::TPlan& plan, TRow row, const TPlan_Job& job,
                   const table_formats::TTable_Format& format, const std::string& file_name);

// A point marked on the chart: a tone, a harmonic or an intermodulation product.
struct TMark {
  double Hz = 0.0;
  double dBc = 0.0;
};

// A row's spectrum: the analysis (of one tone or of a sum), its report and
// the column maxima in dBc against the carrier, or a sum's strongest tone.
struct TSpectrum {
  std::shared_ptr<const spectrum::TAnalysis> Analysis;
  std::shared_ptr<const spectrum::TSum_Analysis> Sum_Analysis;
  std::vector<TMark> Tones;     // the carrier, or a sum's tones
  std::vector<TMark> Products;  // the harmonics, or two tones' IMD products, on bins of their own
  std::vector<spectrum::TReport_Item> Items;
  std::string Report;
  std::string Headline;            // a sum's crest factor and IMD3 lines, shown above the report; empty for one tone
  std::vector<double> Column_dBc;  // 0 at the carrier, Floor_dBc at the least
  std::vector<std::int32_t> Wrap_Words;

  const spectrum::TPower_Spectrum& Power() const { return Analysis ? Analysis->Power : Sum_Analysis->Power; }
  double Clock_Rate() const { return Analysis ? Analysis->Clock_Rate : Sum_Analysis->Clock_Rate; }
  // The bin that 0 dBc is: the carrier's, or a sum's strongest tone's.
  std::uint32_t Reference_Bin() const {
    return Analysis ? Analysis->Purity.Carrier_Bin : Sum_Analysis->Purity.Strongest_Tone_Bin;
  }
};

inline constexpr double Floor_dBc = -160.0;

// The level of power p relative to the carrier's, Floor_dBc at the least.
double Level_dBc(double p, double carrier);

// The unit a chart up to top_hz shows its frequencies in: Hz, kHz, MHz or GHz,
// the largest not above top_hz (Hz below 1 kHz).
struct TFrequency_Unit {
  double Hz = 1.0;
  const char* Name = "Hz";
};
TFrequency_Unit Frequency_Unit(double top_hz);

// The step between an axis's ticks over span > 0: 1, 2 or 5 times a power of
// ten, giving 3 to 8 intervals.
double Tick_Step(double span);

// A line of the chart in pixels: at X, from the floor up to Top_Y (y grows downwards).
struct TStem {
  double X = 0.0;
  double Top_Y = 0.0;
};

// How near the pointer comes to a line for the line to be told.
inline constexpr double Pointer_Reach_Px = 8.0;

// The stem of stems (in rising X) nearest to the pointer at x, y, the
// distance to a stem being that to its segment from floor_y up to its top;
// the first of equals; none when every stem is farther than reach.
std::optional<std::size_t> Nearest_Stem(const std::vector<TStem>& stems, double floor_y, double x, double y,
                                        double reach);

// A rectangle in pixels.
struct TBox {
  double Left = 0.0;
  double Top = 0.0;
  double Width = 0.0;
  double Height = 0.0;
};

// Where a tip of size width x height goes for the point x, y in area: above
// and right of the point, on its other side where it would leave the area,
// and always inside the area (at its left and top when it is the larger), so
// that it never covers the axes' labels around the area.
TBox Tip_Place(const TBox& area, double x, double y, double width, double height);

// Analyses the row's table in word; columns >= 1. Raises as Analyse_Table does.
TSpectrum Analyse_Row(const memory_plan::TPlan& plan, TRow row, double clock_rate, const planning::TWord_Shape& word,
                      std::size_t columns);

// Analyses the period that a reader rebuilds from the row's quarter-wave
// table, as quarnel-cli's --quarter-wave analyse does after plan (the report
// ends with Quarter_Wave_Words); raises as it does, EQuarter_Wave for a row
// that is not one whole period of a multiple of 4 words.
TSpectrum Analyse_Quarter_Wave_Row(const memory_plan::TPlan& plan, TRow row, const TPlan_Job& job,
                                   const planning::TWord_Shape& word, std::size_t columns);

// Analyses the sum of the tones in the row's size, as quarnel-cli's --sum
// analyse does after plan; raises as it does.
TSpectrum Analyse_Sum_Row(const memory_plan::TPlan& plan, TRow row, const std::string& clock_rate,
                          const tone_sum::TSum_Tones& sum, const planning::TWord_Shape& word, std::size_t columns);

// The quarnel-cli command line that writes the same file: plan write for
// the choice, write with the row's divisor and size for another row and for
// every row of a plan that missed its tolerance.
struct TCommand_Texts {
  std::string Clock_Rate;
  std::vector<std::string> Tones;
  std::string Step, Min_Size, Max_Size, Tolerance_PPM, Candidates;
  std::string Bits;
  bool Signed = false;
  std::string Phase, Amplitude, Format, Name, File_Name;
  table_formats::TTable_Format Layout;  // its Align, Big_Endian, Csv_Header, Comment and Quarter_Wave, as they apply
  bool Sum = false;
  std::vector<std::string> Levels, Phases;  // a sum's, each none or one a tone
  std::string Phase_Law;                    // a sum's without phases
};
std::string Command_Line(const memory_plan::TPlan& plan, TRow row, const TCommand_Texts& texts);

}  // namespace planner
