#pragma once
// quarnel-cli's command line read into the commands and what each runs with,
// apart from running them, so that tests reach every rule without a process.
// The options are the settings of setting_table.hpp; every refusal is a
// TUsage_Error with the message the program prints. The planner's command
// line is read here too, as the options of a plan and its write.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_plan/plan_command.hpp"
#include "nco/nco_report.hpp"
#include "nco/tuning.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "settings/setting_table.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/tone_sum.hpp"

namespace settings {

struct TField_Option {
  std::string_view Option;
  planning::TField Field;
};

// --sum and the options that only a sum reads, as given: the tones are the
// plan's (Plan.Tones, or Sine_Freq's text when there are none).
struct TSum_Settings {
  bool On = false;
  std::vector<std::string> Level_Texts;        // --tone-level, once per tone or never
  std::vector<std::string> Phase_Texts;        // --tone-phase, likewise
  std::vector<std::string> Notch_Texts;        // --notch LOW,HIGH, read by Read_Numbers into Notches
  std::vector<tone_sum::TNotch> Notches;       // their tones left out by Read_Numbers
  std::vector<std::string> Comb_Texts;         // --comb START,SPACING,COUNT: tones after --tone's, read by Read_Numbers
  tone_sum::TPhase_Law_Choice Law;             // --phase-law, checked as it is read
  std::optional<std::string> Crest_Time_Text;  // --crest-time, read by Crest_Seconds
};

// The options that only nco reads: the accumulator, its ROM's address, the
// spurs listed, and a band to map in place of the report.
struct TNco_Settings {
  unsigned Accumulator_Bits = nco::Default_Accumulator_Bits;
  unsigned ROM_Address_Bits = nco::Default_ROM_Address_Bits;
  std::size_t Spurs = nco::Default_Spurs;
  std::optional<std::string> Map_Text;  // --nco-map, read once the separators are set
};

// What the options other than the fields' give the commands they apply to.
struct TSettings {
  planning::TMemory_Growth Growth;
  table_formats::TTable_Format Table;  // its phase and amplitude from the texts below
  std::optional<std::string> Phase_Text;
  std::optional<std::string> Amplitude_Text;
  std::optional<std::string> Plot_File;
  bool Best_Phase = false;
  TSum_Settings Sum;
  bool Align_From_Preset = false;   // Table.Align is an instrument's, applied where the format takes it
  bool Align_Given = false;         // --align, whatever its value: only for a format that takes it
  bool Endian_Given = false;        // --endian, likewise
  memory_plan::TPlan_Options Plan;  // its step, sizes and table come from Growth and Table
  TNco_Settings Nco;
};

// An option as given: Value is empty for a flag.
struct TOption_Text {
  std::string_view Option;
  std::string_view Value;
};

// One command and what it runs with.
struct TStep {
  TCommand Command;
  TSettings Settings;
  std::vector<TOption_Text> Field_Texts;  // field options set just before it
};

struct TInvocation {
  planning::TMemory_Fields Fields;
  std::optional<char> Decimal_Separator;
  std::optional<char> Thousands_Separator;
  std::vector<TStep> Steps;
  bool Json = false;
  bool Help = false;
  bool Version = false;
  bool List_Instruments = false;  // --instrument list
  bool Clock_Rate_Given = false;  // --clock-rate set Fields; a step's own is among its Field_Texts
};

struct TUsage_Error {
  std::string Message;
};

// The option that sets a field, such as "--divisor"; none for another.
const TField_Option* Field_Option(std::string_view option);

// Reads the arguments after the program's name: the commands, the settings
// of each and the field options of the first segment set in Fields; numbers
// that depend on the separators are left as text for Read_Numbers. Raises
// TUsage_Error.
TInvocation Parse(std::vector<std::string_view> arguments);

// quarnel-planner's command line: the settings of a plan and its write.
struct TPlanner_Invocation {
  planning::TMemory_Fields Fields;        // --clock-rate and --file-name, else the initial texts
  TSettings Settings;                     // as plan reads them, their numbers read
  std::optional<std::string> Instrument;  // the last --instrument
  bool Help = false;
  bool Version = false;
  bool List_Instruments = false;
};

// Reads the planner's arguments as `quarnel-cli ARGUMENTS plan write` reads
// them: only the settings marked Planner, --help, -h and --version; a word
// that is not an option's value is an unknown command. Sets the separators
// given for the program. Raises TUsage_Error, and EConvertError for a number
// that does not read, as Read_Numbers.
TPlanner_Invocation Parse_Planner(std::vector<std::string_view> arguments);

// The table's phase and amplitude and the plan's tolerance from their texts,
// once the separators are set: a text that does not read as a number raises
// EConvertError naming the option, a number out of range TUsage_Error.
void Read_Numbers(TSettings& settings);

// The tones of a comb from its start, spacing and count, read with the
// separators as --comb reads them; a text out of range raises TUsage_Error
// naming the comb as the shell spells it: "LABEL's START takes ...".
std::vector<std::string> Comb_Tones(std::string_view label, std::string_view start, std::string_view spacing,
                                    std::string_view count);

// The sum's tones as the core takes them: the plan's tones, the levels and
// phases read with the separators (as Read_Numbers reads its numbers) and the
// phase law.
tone_sum::TSum_Tones Sum_Tones(const TSettings& settings);

// The lowest-crest search's bound in seconds: --crest-time's, finite and
// above 0, or the default; raises TUsage_Error for another value.
double Crest_Seconds(const TSettings& settings);

}  // namespace settings
