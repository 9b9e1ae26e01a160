#include "planner/planner_jobs.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "crest_factor/sum_phases.hpp"
#include "number_text/conversions.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse_sum.hpp"
#include "spectrum/plot.hpp"
#include "tone_sum/sum_file.hpp"
#include "tone_sum/tone_sum.hpp"

namespace planner {

namespace {

using memory_plan::TPlan;
using planning::TField;

// The rows to measure, the choice's first: it is the row shown at first.
std::vector<TRow> Measured_Rows(const TPlan& plan) {
  std::vector<TRow> rows;
  for (std::size_t c = plan.Candidates.size(); c-- > 0;) {
    if (plan.Candidates[c].Size > memory_plan::Max_Measured_Words) continue;
    for (std::size_t t = 0; t < plan.Candidates[c].Tones.size(); ++t) rows.push_back({c, t});
  }
  return rows;
}

void Check(const std::atomic<bool>& cancelled) {
  if (cancelled) throw ECancelled();
}

// A word for a shell's command line: quoted unless it is plain.
std::string Shell_Word(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("._,+-=/:@%").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Add(std::string& line, const std::string& option, const std::string& value) {
  line += " " + option + " " + Shell_Word(value);
}

bool Has_Choice(const TPlan& plan) { return !(plan.Tolerance && plan.End == memory_plan::TPlan_End::Largest_Size); }

}  // namespace

void Run_Plan(const TPlan_Job& job, const std::atomic<bool>& cancelled, const TPlan_Events& events) {
  Check(cancelled);
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, job.Clock_Rate);
  memory_plan::TPlan_Options options = job.Options;
  options.Measure = false;
  const auto searching = [&](planning::TTable_Step, std::uint32_t done, std::uint32_t total) {
    Check(cancelled);
    if (events.Progress) events.Progress(done, total);
  };
  TPlan plan = memory_plan::Make_Plan(fields, options, searching);
  Check(cancelled);
  if (events.Sizes) events.Sizes(plan);
  const double clock_rate = number_text::Text_To_Float(job.Clock_Rate);
  const std::vector<TRow> rows = Measured_Rows(plan);
  std::uint64_t total = 0, done = 0;
  for (const TRow row : rows)
    if (!job.Options.Sum || row.Tone == 0) total += plan.Candidates[row.Candidate].Size;
  for (const TRow row : rows) {
    Check(cancelled);
    if (events.Progress) events.Progress(done, total);
    auto& candidate = plan.Candidates[row.Candidate];
    if (job.Options.Sum) {
      // A sum's figures are its candidate's: measured once, told for every tone.
      if (row.Tone != 0) continue;
      static_cast<void>(memory_plan::Measure_Sum(candidate, job.Clock_Rate, *job.Options.Sum, job.Options.Word));
      done += candidate.Size;
      if (events.Measured)
        for (std::size_t t = 0; t < candidate.Tones.size(); ++t) events.Measured(row.Candidate, t, candidate.Tones[t]);
      continue;
    }
    auto& measured = candidate.Tones[row.Tone];
    // A table whose transform does not fit keeps "-", as quarnel-cli's note says.
    static_cast<void>(
        memory_plan::Measure_Row(measured, plan.Candidates[row.Candidate].Size, clock_rate, job.Options.Word));
    done += plan.Candidates[row.Candidate].Size;
    if (events.Measured) events.Measured(row.Candidate, row.Tone, measured);
  }
  if (events.Progress) events.Progress(total, total);
}

std::optional<std::string> Missed_Tolerance(const TPlan& plan) {
  if (Has_Choice(plan)) return std::nullopt;
  // Apply_Plan words the message as quarnel-cli's plan gives it.
  try {
    planning::TMemory_Fields fields;
    memory_plan::Apply_Plan(fields, plan);
  } catch (const platform::EPlanError& error) {
    return error.what();
  }
  return std::nullopt;
}

// The fields of the plan whose choice is the row, as quarnel-cli's plan
// gives them to the command after it.
planning::TMemory_Fields Row_Fields(const TPlan& plan, TRow row, const TPlan_Job& job) {
  // The plan cut after the row's candidate, with the row's tone as the table
  // tone, is the plan whose choice is the row: Apply_Plan gives its fields.
  TPlan chosen = plan;
  chosen.Candidates.resize(row.Candidate + 1);
  chosen.Table_Tone = row.Tone;
  // A missed tolerance leaves no choice, so the row is an explicit size.
  if (!Has_Choice(plan)) chosen.Tolerance.reset();
  // The tone's text as given: the origin comment of c, vhdl and sv shows it.
  if (row.Tone < job.Options.Tones.size()) chosen.Table_Tone_Text = job.Options.Tones[row.Tone];
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, job.Clock_Rate);
  memory_plan::Apply_Plan(fields, chosen);
  return fields;
}

TWritten Write_Row(const TPlan& plan, TRow row, const TPlan_Job& job, const table_formats::TTable_Format& format,
                   const std::string& file_name) {
  planning::TMemory_Fields fields = Row_Fields(plan, row, job);
  fields.Replace_Text(TField::File_Name_Edit, file_name);
  if (job.Options.Sum) {
    // lowest-crest's search runs again for the row's size; where its cap, not
    // the clock, ends it, the phases are those of the row's analysis.
    std::optional<crest_factor::TFound_Phases> found;
    tone_sum::Write_Tone_Sum_As(fields,
                                crest_factor::With_Lowest_Crest(fields, *job.Options.Sum, format.Word(),
                                                                tone_sum::Default_Crest_Seconds, found),
                                format);
  } else {
    // The plan derived the divisor from the clock rate and the row's tone.
    auto derived = format;
    derived.Origin_Clock_Rate = derived.Origin_Tone = true;
    table_formats::Write_Sinewave_As(fields, derived);
  }
  TWritten written{plan.Candidates.at(row.Candidate).Size, std::nullopt};
  // A device such as /dev/null takes the words but has no size to tell.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(file_name, ignored))
    written.Bytes = static_cast<std::uint64_t>(std::filesystem::file_size(file_name));
  return written;
}

double Level_dBc(double p, double carrier) {
  if (!(p > 0.0)) return Floor_dBc;
  return std::max(Floor_dBc, 10.0 * std::log10(p / carrier));
}

TFrequency_Unit Frequency_Unit(double top_hz) {
  for (const TFrequency_Unit unit :
       {TFrequency_Unit{1e9, "GHz"}, TFrequency_Unit{1e6, "MHz"}, TFrequency_Unit{1e3, "kHz"}})
    if (top_hz >= unit.Hz) return unit;
  return {};
}

double Tick_Step(double span) {
  const double decade = std::pow(10.0, std::floor(std::log10(span / 5.0)));
  // span / decade is in [5, 50): the first multiple leaving at most 8 intervals.
  for (const double multiple : {1.0, 2.0, 5.0})
    if (span / (multiple * decade) <= 8.0) return multiple * decade;
  return 10.0 * decade;
}

std::optional<std::size_t> Nearest_Stem(const std::vector<TStem>& stems, double floor_y, double x, double y,
                                        double reach) {
  // Stems beyond reach horizontally cannot be nearer than reach.
  auto each = std::lower_bound(stems.begin(), stems.end(), x - reach,
                               [](const TStem& stem, double left) { return stem.X < left; });
  std::optional<std::size_t> nearest;
  double least = reach;
  for (; each != stems.end() && each->X <= x + reach; ++each) {
    const double dy = y < each->Top_Y ? each->Top_Y - y : y > floor_y ? y - floor_y : 0.0;
    const double distance = std::hypot(x - each->X, dy);
    if (distance < least || (distance == least && !nearest)) {
      least = distance;
      nearest = static_cast<std::size_t>(each - stems.begin());
    }
  }
  return nearest;
}

TBox Tip_Place(const TBox& area, double x, double y, double width, double height) {
  constexpr double gap = 10.0;  // between the point and the tip, so that the tip leaves the line in view
  const double right = area.Left + area.Width;
  const double bottom = area.Top + area.Height;
  double left = x + gap + width <= right ? x + gap : x - gap - width;
  double top = y - gap - height >= area.Top ? y - gap - height : y + gap;
  left = std::max(area.Left, std::min(left, right - width));
  top = std::max(area.Top, std::min(top, bottom - height));
  return {left, top, width, height};
}

namespace {

// One tone's spectrum from its analysis.
TSpectrum Spectrum_Of(std::shared_ptr<const spectrum::TAnalysis> analysis, std::size_t columns) {
  const double clock_rate = analysis->Clock_Rate;
  TSpectrum result;
  result.Items = spectrum::Report_Items(*analysis);
  result.Report = spectrum::Report_Text(result.Items);
  const double carrier = analysis->Power[analysis->Purity.Carrier_Bin];
  for (const double peak : spectrum::Column_Peaks(analysis->Power, columns))
    result.Column_dBc.push_back(Level_dBc(peak, carrier));
  result.Wrap_Words = spectrum::Wrap_Words(*analysis);
  const auto words = static_cast<double>(analysis->Power.Words());
  const auto bin_hz = [&](std::uint32_t k) { return static_cast<double>(k) / words * clock_rate; };
  result.Tones.push_back({bin_hz(analysis->Purity.Carrier_Bin), 0.0});
  for (const auto& harmonic : spectrum::Harmonics(analysis->Power, analysis->Purity.Carrier_Bin))
    if (harmonic.Fold == spectrum::TFold::Bin)
      result.Products.push_back({bin_hz(harmonic.Bin), Level_dBc(analysis->Power[harmonic.Bin], carrier)});
  result.Analysis = std::move(analysis);
  return result;
}

}  // namespace

TSpectrum Analyse_Row(const TPlan& plan, TRow row, double clock_rate, const planning::TWord_Shape& word,
                      std::size_t columns) {
  const auto& candidate = plan.Candidates.at(row.Candidate);
  return Spectrum_Of(std::make_shared<const spectrum::TAnalysis>(spectrum::Analyse_Table(
                         {clock_rate, candidate.Tones.at(row.Tone).Divisor, candidate.Size, word})),
                     columns);
}

TSpectrum Analyse_Quarter_Wave_Row(const TPlan& plan, TRow row, const TPlan_Job& job, const planning::TWord_Shape& word,
                                   std::size_t columns) {
  const planning::TMemory_Fields fields = Row_Fields(plan, row, job);
  const auto request = planning::Read_Table_Request(fields, word, planning::TClock_Use::Scaled);
  TSpectrum result = Spectrum_Of(std::make_shared<const spectrum::TAnalysis>(
                                     spectrum::Analyse_Rebuilt_Period(request, fields.Read_Text(TField::Divisor_Edit))),
                                 columns);
  result.Items.emplace_back("Quarter_Wave_Words", request.Words / 4, std::nullopt);
  result.Report = spectrum::Report_Text(result.Items);
  return result;
}

TSpectrum Analyse_Sum_Row(const TPlan& plan, TRow row, const std::string& clock_rate, const tone_sum::TSum_Tones& sum,
                          const planning::TWord_Shape& word, std::size_t columns) {
  const std::uint32_t size = plan.Candidates.at(row.Candidate).Size;
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::Min_Memory_Size_Edit, std::to_string(size));
  TSpectrum result;
  // The chart needs the spectrum beside the report.
  try {
    std::optional<crest_factor::TFound_Phases> found;
    const auto phased = crest_factor::With_Lowest_Crest(fields, sum, word, tone_sum::Default_Crest_Seconds, found);
    const tone_sum::TTone_Sum table = tone_sum::Prepare_Tone_Sum(tone_sum::Read_Tone_Sum_Request(fields, phased, word));
    auto analysis = std::make_shared<const spectrum::TSum_Analysis>(spectrum::Analyse_Sum_Table(table));
    result.Items = spectrum::Sum_Report_Items(*analysis);
    result.Report = spectrum::Report_Text(result.Items);
    std::vector<spectrum::TReport_Item> headline;
    std::copy_if(
        result.Items.begin(), result.Items.end(), std::back_inserter(headline),
        [](const spectrum::TReport_Item& item) { return item.Name == "Crest_Factor_dB" || item.Name == "IMD3_dBc"; });
    result.Headline = spectrum::Report_Text(headline);
    const auto& power = analysis->Power;
    const double reference = power[analysis->Purity.Strongest_Tone_Bin];
    for (const double peak : spectrum::Column_Peaks(power, columns))
      result.Column_dBc.push_back(Level_dBc(peak, reference));
    const auto words = static_cast<double>(power.Words());
    const auto bin_hz = [&](std::uint32_t k) { return static_cast<double>(k) / words * table.Clock_Rate; };
    for (const std::uint32_t n : analysis->Tone_Bins)
      result.Tones.push_back(
          {bin_hz(static_cast<std::uint32_t>(n)), Level_dBc(power[static_cast<std::uint32_t>(n)], reference)});
    if (const auto products = spectrum::Intermods(*analysis))
      for (const auto& order : products->Orders)
        for (const auto& product : order)
          if (product.Fold == spectrum::TProduct_Fold::Bin)
            result.Products.push_back({bin_hz(product.Bin), Level_dBc(power[product.Bin], reference)});
    // The words around the wrap: the last ones of the table, then its first.
    const std::size_t shown = std::min<std::size_t>(analysis->Values.size(), 16);
    result.Wrap_Words.assign(analysis->Values.end() - static_cast<std::ptrdiff_t>(shown), analysis->Values.end());
    result.Wrap_Words.insert(result.Wrap_Words.end(), analysis->Values.begin(),
                             analysis->Values.begin() + static_cast<std::ptrdiff_t>(shown));
    result.Sum_Analysis = std::move(analysis);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
  return result;
}

std::string Command_Line(const TPlan& plan, TRow row, const TCommand_Texts& texts) {
  const bool choice = row.Candidate + 1 == plan.Candidates.size() && Has_Choice(plan);
  std::string line = "quarnel-cli";
  Add(line, "--clock-rate", texts.Clock_Rate);
  if (choice) {
    for (const auto& tone : texts.Tones) Add(line, "--tone", tone);
    Add(line, "--step", texts.Step);
    if (!texts.Min_Size.empty()) Add(line, "--min-size", texts.Min_Size);
    Add(line, "--max-size", texts.Max_Size);
    if (!texts.Tolerance_PPM.empty()) Add(line, "--tolerance-ppm", texts.Tolerance_PPM);
    Add(line, "--candidates", texts.Candidates);
    if (row.Tone != 0 && !texts.Sum) Add(line, "--table-tone", std::to_string(row.Tone + 1));
  } else if (texts.Sum) {
    for (const auto& tone : texts.Tones) Add(line, "--tone", tone);
    Add(line, "--memory-size", std::to_string(plan.Candidates.at(row.Candidate).Size));
  } else {
    // The plan of the row's size alone derives the row's divisor from its
    // tone, as the window's plan did, so that the origin comment names both.
    const std::string size = std::to_string(plan.Candidates.at(row.Candidate).Size);
    for (const auto& tone : texts.Tones) Add(line, "--tone", tone);
    Add(line, "--step", texts.Step);
    Add(line, "--min-size", size);
    Add(line, "--max-size", size);
    Add(line, "--candidates", "1");
    if (row.Tone != 0) Add(line, "--table-tone", std::to_string(row.Tone + 1));
  }
  Add(line, "--bits", texts.Bits);
  if (texts.Signed) line += " --signed";
  if (texts.Sum) {
    // A sum's tones carry the phases, and levels are absolute: no --phase, no --amplitude beside them.
    line += " --sum";
    for (const auto& level : texts.Levels) Add(line, "--tone-level", level);
    for (const auto& phase : texts.Phases) Add(line, "--tone-phase", phase);
    if (texts.Phases.empty()) Add(line, "--phase-law", texts.Phase_Law);
    if (texts.Levels.empty()) Add(line, "--amplitude", texts.Amplitude);
  } else {
    // A quarter-wave table is of phase 0 alone, and quarnel-cli refuses a --phase beside it.
    if (!texts.Layout.Quarter_Wave) Add(line, "--phase", texts.Phase);
    Add(line, "--amplitude", texts.Amplitude);
  }
  Add(line, "--format", texts.Format);
  Add(line, "--name", texts.Name);
  // The layout options that differ from their defaults; the window applies each only where the format takes it.
  if (texts.Layout.Align == table_formats::TAlign::Msb) Add(line, "--align", "msb");
  if (texts.Layout.Big_Endian) Add(line, "--endian", "big");
  if (!texts.Layout.Csv_Header) line += " --no-header";
  if (!texts.Layout.Comment) line += " --no-comment";
  if (texts.Layout.Quarter_Wave) line += " --quarter-wave";
  Add(line, "--file-name", texts.File_Name);
  return line + (texts.Sum && !choice ? " write" : " plan write");
}

}  // namespace planner
