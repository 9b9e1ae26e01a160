/*
 * Answers lookups on one constexpr table of settings by option, by keyword and by the spelling a
 * shell shows. The lookups that take a name scan the rows through Find and give null when no row
 * matches; Shell_Name by option text builds on that and falls back to the text it was given.
 * Nothing has to be set up first, and a returned row stays valid for the program's life.
 * Default_Text does not use the rows: it compares option spellings itself, so an option renamed in
 * the table must be renamed there too.
 */
#include "settings/setting_table.hpp"

#include <algorithm>
#include <array>

#include "memory_plan/plan_command.hpp"
#include "nco/nco_report.hpp"
#include "nco/tuning.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine_shape.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/tone_sum.hpp"

namespace settings {

namespace {

// A field's row has no command bits, and the planner takes it exactly when it has a label:
// --clock-rate with "Clock rate (Hz)" gets Planner true, --divisor with an empty label gets false.
constexpr TSetting Field(std::string_view option, std::string_view keyword, std::string_view label) {
  // The values fill TSetting by position. The last three are all bools (Nco, Field, Planner), so
  // swapping two of them still compiles and changes which shell or command takes the setting.
  return {option, keyword, label, "TEXT", 0, TSum_Use::None, false, true, !label.empty()};
}

// Options of the whole invocation: no command reads them alone.
constexpr TSetting Invocation(std::string_view option, std::string_view label, std::string_view value_name) {
  // The empty keyword keeps these rows out of reach of Setting_Of_Keyword.
  return {option, {}, label, value_name, 0, TSum_Use::None, false, false, !label.empty()};
}

// In the order of quarnel-cli --help.
constexpr std::array<TSetting, 40> Table = {{
    Field("--clock-rate", "clock_rate", "Clock rate (Hz)"),
    Field("--sine-freq", "sine_freq", {}),
    Field("--divisor", "divisor", {}),
    Field("--memory-size", "size", {}),
    Field("--file-name", "path", "File name"),
    {"--plot", {}, {}, "FILE", Analyses},
    {"--best-phase", {}, {}, {}, Analyses},
    Invocation("--decimal-separator", "Decimal separator", "C"),
    Invocation("--thousands-separator", "Thousands separator", "C"),
    {"--step", "step", "Step (words)", "S", Calculates | Plans, TSum_Use::None, false, false, true},
    {"--max-size", "max_size", "Maximum size", "M", Calculates | Plans, TSum_Use::None, false, false, true},
    {"--min-size", "min_size", "Minimum size", "M", Calculates | Plans, TSum_Use::None, false, false, true},
    {"--tone", "tones", "Tones", "TEXT", Plans, TSum_Use::Widens, true, false, true},
    {"--tolerance-ppm", "tolerance_ppm", "Tolerance (ppm)", "T", Plans, TSum_Use::None, false, false, true},
    {"--candidates", "candidates", "Candidates", "K", Plans, TSum_Use::None, false, false, true},
    {"--table-tone", "table_tone", {}, "K", Plans},
    Invocation("--instrument", "Instrument", "NAME"),
    {"--accumulator-bits", "accumulator_bits", {}, "A", Ncos},
    {"--rom-address-bits", "rom_address_bits", {}, "P", Ncos},
    {"--spurs", "spurs", {}, "K", Ncos},
    {"--nco-map", {}, {}, "LOW,HIGH,STEP", Ncos},
    {"--bits", "bits", "Bits", "B", Tables, TSum_Use::None, true, false, true},
    {"--signed", "signed", "Signed (two's complement)", {}, Tables, TSum_Use::None, true, false, true},
    {"--phase", "phase", "Phase (degrees)", "DEG", Tables, TSum_Use::None, true, false, true},
    {"--amplitude", "amplitude", "Amplitude", "A", Tables, TSum_Use::None, true, false, true},
    {"--sum", "sum", "Sum of the tones", {}, Tables, TSum_Use::None, false, false, true},
    {"--tone-level", "levels_dbfs", "Level (dBFS)", "DBFS", Tables, TSum_Use::Needed, false, false, true},
    {"--tone-phase", "phases", "Phase (degrees)", "DEG", Tables, TSum_Use::Needed, false, false, true},
    // Python takes a law's name through phases.
    {"--phase-law", {}, "Phase law", "LAW", Tables, TSum_Use::Needed, false, false, true},
    {"--crest-time", "crest_time", {}, "SECONDS", Writes | Analyses, TSum_Use::Needed},
    {"--comb", "comb", "Add comb", "START,SPACING,COUNT", Tables, TSum_Use::Needed, false, false, true},
    {"--per-tone", {}, {}, {}, Plans, TSum_Use::Needed},
    {"--notch", {}, {}, "LOW,HIGH", Tables, TSum_Use::Needed},
    {"--format", "format", "Format", "NAME", Writes, TSum_Use::None, false, false, true},
    {"--name", "name", "Table name", "NAME", Writes, TSum_Use::None, false, false, true},
    {"--align", "align", "Align (bin, npy, c)", "lsb|msb", Writes, TSum_Use::None, false, false, true},
    {"--endian", "endian", "Byte order (bin)", "little|big", Writes, TSum_Use::None, false, false, true},
    {"--no-header", "header", "CSV header line", {}, Writes, TSum_Use::None, false, false, true},
    {"--no-comment", "comment", "Origin comment (c, vhdl, sv)", {}, Writes, TSum_Use::None, false, false, true},
    {"--quarter-wave", "quarter_wave", "Quarter-wave table", {}, Writes | Analyses, TSum_Use::None, true, false, true},
}};

// Despite its type's name, the argument is a predicate on a row, not a name. The first row that
// satisfies it wins, so a second row with the same option or keyword would never be found.
template <typename TName>
const TSetting* Find(TName name) {
  const auto row = std::find_if(Table.begin(), Table.end(), name);
  // The pointer goes into the static Table, so callers may keep it but must not free it.
  return row == Table.end() ? nullptr : &*row;
}

}  // namespace

std::span<const TSetting> Settings() { return Table; }

// The match is exact, dashes included: "--max-size" is found, "max-size" gives null.
const TSetting* Setting_Of_Option(std::string_view option) {
  return Find([option](const TSetting& setting) { return setting.Option == option; });
}

const TSetting* Setting_Of_Keyword(std::string_view keyword) {
  // Rows without a keyword hold an empty one, so without this test an empty keyword would match
  // the first of them, --plot.
  if (keyword.empty()) return nullptr;
  return Find([keyword](const TSetting& setting) { return setting.Keyword == keyword; });
}

// A shell without a spelling of its own for the setting leaves the switch and gets the option:
// --plot stays "--plot" in Python. Labels are not unique, as --phase and --tone-phase share "Phase
// (degrees)", so a label cannot be turned back into its setting.
std::string_view Shell_Name(const TSetting& setting, TShell shell) {
  switch (shell) {
    case TShell::Command_Line:
      break;
    case TShell::Python:
      if (!setting.Keyword.empty()) return setting.Keyword;
      break;
    case TShell::Planner:
      if (!setting.Label.empty()) return setting.Label;
      break;
  }
  return setting.Option;
}

std::string_view Shell_Name(std::string_view option, TShell shell) {
  const auto* setting = Setting_Of_Option(option);
  // For an unknown option the result views the caller's own text and lasts only as long as that
  // text does.
  return setting == nullptr ? option : Shell_Name(*setting, shell);
}

std::optional<std::string> Default_Text(std::string_view option) {
  if (option == "--step") return std::to_string(planning::Default_Step);
  if (option == "--max-size") return std::to_string(planning::Default_Max_Size);
  if (option == "--candidates") return std::to_string(memory_plan::Default_Candidates);
  // A literal, as for phase, amplitude, align and endian: unlike the defaults built from
  // constants, it does not follow a change in the core.
  if (option == "--table-tone") return "1";
  if (option == "--bits") return std::to_string(planning::Default_Bits);
  if (option == "--phase") return "0";
  if (option == "--amplitude") return "1";
  if (option == "--phase-law") return tone_sum::Phase_Law_Text({});
  if (option == "--crest-time") return table_formats::Shortest_Text(tone_sum::Default_Crest_Seconds);
  // The default is whichever format comes first in Format_Names, so reordering that list changes
  // it.
  if (option == "--format") return std::string(table_formats::Format_Names.front().Name);
  if (option == "--name") return std::string(table_formats::Default_Table_Name);
  if (option == "--align") return "lsb";
  if (option == "--endian") return "little";
  if (option == "--accumulator-bits") return std::to_string(nco::Default_Accumulator_Bits);
  if (option == "--rom-address-bits") return std::to_string(nco::Default_ROM_Address_Bits);
  if (option == "--spurs") return std::to_string(nco::Default_Spurs);
  // A known setting without a default, such as --min-size, and a misspelt option both end here, so
  // the caller cannot tell them apart.
  return std::nullopt;
}

}  // namespace settings
