#include "planner/planner_jobs.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "number_text/conversions.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "spectrum/plot.hpp"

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
  for (const TRow row : rows) total += plan.Candidates[row.Candidate].Size;
  for (const TRow row : rows) {
    Check(cancelled);
    if (events.Progress) events.Progress(done, total);
    auto& measured = plan.Candidates[row.Candidate].Tones[row.Tone];
    // A table whose transform does not fit keeps "-", as quarnel-cli's note says.
    static_cast<void>(
        memory_plan::Measure_Row(measured, plan.Candidates[row.Candidate].Size, clock_rate, job.Options.Word));
    done += plan.Candidates[row.Candidate].Size;
    if (events.Measured) events.Measured(row.Candidate, row.Tone, measured);
  }
  if (events.Progress) events.Progress(total, total);
}

TWritten Write_Row(const TPlan& plan, TRow row, const std::string& clock_rate,
                   const table_formats::TTable_Format& format, const std::string& file_name) {
  // The plan cut after the row's candidate, with the row's tone as the table
  // tone, is the plan whose choice is the row: Apply_Plan gives its fields.
  TPlan chosen = plan;
  chosen.Candidates.resize(row.Candidate + 1);
  chosen.Table_Tone = row.Tone;
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::File_Name_Edit, file_name);
  memory_plan::Apply_Plan(fields, chosen);
  table_formats::Write_Sinewave_As(fields, format);
  return {chosen.Candidates.back().Size, static_cast<std::uint64_t>(std::filesystem::file_size(file_name))};
}

double Level_dBc(double p, double carrier) {
  if (!(p > 0.0)) return Floor_dBc;
  return std::max(Floor_dBc, 10.0 * std::log10(p / carrier));
}

TSpectrum Analyse_Row(const TPlan& plan, TRow row, double clock_rate, const planning::TWord_Shape& word,
                      std::size_t columns) {
  const auto& candidate = plan.Candidates.at(row.Candidate);
  auto analysis = std::make_shared<const spectrum::TAnalysis>(
      spectrum::Analyse_Table({clock_rate, candidate.Tones.at(row.Tone).Divisor, candidate.Size, word}));
  TSpectrum result;
  result.Items = spectrum::Report_Items(*analysis);
  result.Report = spectrum::Report_Text(result.Items);
  const double carrier = analysis->Power[analysis->Purity.Carrier_Bin];
  for (const double peak : spectrum::Column_Peaks(analysis->Power, columns))
    result.Column_dBc.push_back(Level_dBc(peak, carrier));
  result.Wrap_Words = spectrum::Wrap_Words(*analysis);
  result.Analysis = std::move(analysis);
  return result;
}

std::string Command_Line(const TPlan& plan, TRow row, const TCommand_Texts& texts) {
  const bool choice = row.Candidate + 1 == plan.Candidates.size();
  std::string line = "quarnel-cli";
  Add(line, "--clock-rate", texts.Clock_Rate);
  if (choice) {
    for (const auto& tone : texts.Tones) Add(line, "--tone", tone);
    Add(line, "--step", texts.Step);
    if (!texts.Min_Size.empty()) Add(line, "--min-size", texts.Min_Size);
    Add(line, "--max-size", texts.Max_Size);
    if (!texts.Tolerance_PPM.empty()) Add(line, "--tolerance-ppm", texts.Tolerance_PPM);
    Add(line, "--candidates", texts.Candidates);
    if (row.Tone != 0) Add(line, "--table-tone", std::to_string(row.Tone + 1));
  } else {
    const auto& candidate = plan.Candidates.at(row.Candidate);
    std::string divisor = memory_plan::Shortest_Text(candidate.Tones.at(row.Tone).Divisor);
    std::replace(divisor.begin(), divisor.end(), '.', number_text::Number_Format().Decimal_Separator);
    Add(line, "--divisor", divisor);
    Add(line, "--memory-size", std::to_string(candidate.Size));
  }
  Add(line, "--bits", texts.Bits);
  if (texts.Signed) line += " --signed";
  Add(line, "--phase", texts.Phase);
  Add(line, "--amplitude", texts.Amplitude);
  Add(line, "--format", texts.Format);
  Add(line, "--name", texts.Name);
  Add(line, "--file-name", texts.File_Name);
  return line + (choice ? " plan write" : " write");
}

}  // namespace planner
