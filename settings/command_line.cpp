#include "settings/command_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "instruments/instruments.hpp"
#include "nco/nco_map.hpp"
#include "nco/tuning.hpp"
#include "number_text/conversions.hpp"
#include "number_text/exact_decimal.hpp"
#include "number_text/exact_rational.hpp"
#include "number_text/number_format.hpp"
#include "planning/sine_shape.hpp"
#include "planning/table_request.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "spectrum/plot.hpp"

namespace settings {

namespace {

using planning::TField;
using platform::Concat;

}  // namespace

const TField_Option* Field_Option(std::string_view option) {
  static constexpr std::array<TField_Option, 5> Field_Options = {{
      {"--clock-rate", TField::Clock_Rate_Edit},
      {"--sine-freq", TField::Sine_Freq_Edit},
      {"--divisor", TField::Divisor_Edit},
      {"--memory-size", TField::Min_Memory_Size_Edit},
      {"--file-name", TField::File_Name_Edit},
  }};
  const auto row = std::find_if(Field_Options.begin(), Field_Options.end(),
                                [option](const TField_Option& field) { return field.Option == option; });
  return row == Field_Options.end() ? nullptr : &*row;
}

namespace {

constexpr std::array<std::string_view, 5> Command_Names = {"calculate", "plan", "write", "analyse", "nco"};

// The options that only some commands read, and those commands. Given where
// no command that reads it follows, such an option would be ignored without a
// word: a usage error instead. A sum widens what reads --tone (write and
// analyse sum the tones) and is what the options of its tones need.
struct TOption_Use {
  std::string_view Option;
  TCommands Commands;
  TSum_Use Sum = TSum_Use::None;
};

// The option's use, nco's among its readers; none for an option every command reads.
std::optional<TOption_Use> Use_Of(std::string_view option) {
  const auto* setting = Setting_Of_Option(option);
  if (setting == nullptr || setting->Commands == 0) return std::nullopt;
  return TOption_Use{setting->Option, setting->Commands | (setting->Nco ? Ncos : 0), setting->Sum};
}

// The use that a refusal names: the commands an option had before nco read
// it, so that their messages stay as they were; nco's own options name nco.
TOption_Use Named_Use(const TOption_Use& use) {
  const auto* setting = Setting_Of_Option(use.Option);
  return {use.Option, setting->Commands, setting->Sum};
}

constexpr planning::TWhole_Range Accumulator_Range{nco::Min_Accumulator_Bits, nco::Max_Accumulator_Bits};
constexpr planning::TWhole_Range ROM_Address_Range{nco::Min_ROM_Address_Bits, nco::Max_ROM_Address_Bits};
constexpr planning::TWhole_Range Spurs_Range{0, nco::Max_Spurs};

// "what argument", without a stray space when the argument is empty.
TUsage_Error Naming(std::string_view what, std::string_view argument) {
  return {argument.empty() ? std::string(what) : Concat({what, " ", argument})};
}

// A separator's one ASCII character. Digits, exponent markers and signs are
// refused: with such a separator the numbers printed could not be read back;
// so is a decimal separator of white space, which would split a number of the
// space-separated report lines in two.
char Separator_Value(std::string_view value, bool is_decimal) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) > 0x7F)
    throw Naming("a separator is one ASCII character", value);
  if (value.find_first_of("0123456789eE+-") != std::string_view::npos)
    throw Naming("a separator cannot be a digit, e, E, + or -:", value);
  if (is_decimal && std::string_view(" \t\n\v\f\r").find(value[0]) != std::string_view::npos)
    throw TUsage_Error{"the decimal separator cannot be white space"};
  return value[0];
}

// value as decimal digits alone (no sign, no blank) in range.
std::uint32_t Whole_Number(std::string_view option, std::string_view value, planning::TWhole_Range range) {
  if (const auto number = planning::Whole_Number(value, range)) return *number;
  throw TUsage_Error{planning::Whole_Number_Fault(option, range, value)};
}

table_formats::TFormat Format_Value(std::string_view value) {
  if (const auto format = table_formats::Format_Named(value)) return *format;
  throw TUsage_Error{table_formats::Unknown_Format_Text("--format", value)};
}

// A table name that the format's language cannot take is a usage error.
void Check_Name(const table_formats::TTable_Format& table) {
  if (auto fault = table_formats::Name_Fault_Text("--name", table.Format, table.Name))
    throw TUsage_Error{std::move(*fault)};
}

// An option that takes no value.
bool Is_Flag(std::string_view option) {
  const auto* setting = Setting_Of_Option(option);
  return setting != nullptr && setting->Value_Name.empty();
}

// One of two words, the first giving false.
bool Choice(std::string_view option, std::string_view value, std::string_view no, std::string_view yes) {
  if (value != no && value != yes)
    throw TUsage_Error{Concat({option, " takes ", no, " or ", yes, ", not \"", value, "\""})};
  return value == yes;
}

// Sets what the preset sets; later options override it.
void Apply_Instrument(TSettings& settings, std::string_view value) {
  const auto* instrument = instruments::Instrument_Named(value);
  if (instrument == nullptr) throw TUsage_Error{instruments::Unknown_Instrument_Text("--instrument", value, "list")};
  if (instrument->Step) settings.Growth.Step = *instrument->Step;
  if (instrument->Min_Size) settings.Plan.Min_Size = *instrument->Min_Size;
  if (instrument->Max_Size) settings.Growth.Max_Size = *instrument->Max_Size;
  settings.Table.Bits = instrument->Bits;
  settings.Table.Signed = instrument->Signed;
  settings.Table.Align = instrument->Align;
  settings.Align_From_Preset = true;
}

// Applies a word layout option; false when the option is none of them.
bool Apply_Layout_Option(TSettings& settings, std::string_view option, std::string_view value) {
  if (option == "--instrument") {
    Apply_Instrument(settings, value);
  } else if (option == "--align") {
    settings.Table.Align =
        Choice(option, value, "lsb", "msb") ? table_formats::TAlign::Msb : table_formats::TAlign::Lsb;
    settings.Align_From_Preset = false;
    settings.Align_Given = true;
  } else if (option == "--endian") {
    settings.Table.Big_Endian = Choice(option, value, "little", "big");
    settings.Endian_Given = true;
  } else if (option == "--no-header") {
    settings.Table.Csv_Header = false;
  } else if (option == "--no-comment") {
    settings.Table.Comment = false;
  } else if (option == "--quarter-wave") {
    settings.Table.Quarter_Wave = true;
  } else {
    return false;
  }
  return true;
}

// Applies a table or memory option; false when the option is none of them.
bool Apply_Shape_Option(TSettings& settings, std::string_view option, std::string_view value) {
  if (Apply_Layout_Option(settings, option, value)) return true;
  if (option == "--bits") {
    settings.Table.Bits = static_cast<int>(Whole_Number(option, value, planning::Bits_Range));
  } else if (option == "--signed") {
    settings.Table.Signed = true;
  } else if (option == "--format") {
    settings.Table.Format = Format_Value(value);
  } else if (option == "--phase") {
    settings.Phase_Text = value;
  } else if (option == "--amplitude") {
    settings.Amplitude_Text = value;
  } else if (option == "--name") {
    settings.Table.Name = value;
  } else if (option == "--step") {
    settings.Growth.Step = Whole_Number(option, value, planning::Size_Range);
  } else if (option == "--max-size") {
    settings.Growth.Max_Size = Whole_Number(option, value, planning::Size_Range);
  } else if (option == "--min-size") {
    settings.Plan.Min_Size = Whole_Number(option, value, planning::Size_Range);
  } else if (option == "--candidates") {
    settings.Plan.Candidates = Whole_Number(option, value, planning::Size_Range);
  } else if (option == "--table-tone") {
    settings.Plan.Table_Tone = Whole_Number(option, value, planning::Size_Range);
  } else {
    return false;
  }
  return true;
}

// Applies an option of nco's own; false when the option is none of them.
bool Apply_Nco_Option(TNco_Settings& settings, std::string_view option, std::string_view value) {
  if (option == "--accumulator-bits") {
    settings.Accumulator_Bits = Whole_Number(option, value, Accumulator_Range);
  } else if (option == "--rom-address-bits") {
    settings.ROM_Address_Bits = Whole_Number(option, value, ROM_Address_Range);
  } else if (option == "--spurs") {
    settings.Spurs = Whole_Number(option, value, Spurs_Range);
  } else if (option == "--nco-map") {
    settings.Map_Text = value;  // read once the separators are known
  } else {
    return false;
  }
  return true;
}

// The list separator of --comb: ';' where the decimal separator is ',', else ','.
char List_Separator() { return number_text::Number_Format().Decimal_Separator == ',' ? ';' : ','; }

// A comb's count, its last field: whole digits, so that the per-tone options
// are counted before the separators are known.
std::uint32_t Comb_Count(std::string_view value) {
  const auto last = value.find_last_of(",;");
  return Whole_Number("--comb's COUNT", last == std::string_view::npos ? value : value.substr(last + 1),
                      planning::Size_Range);
}

// Applies one option other than a field's; false when the option is unknown.
bool Apply_Setting(TSettings& settings, std::string_view option, std::string_view value) {
  if (Apply_Shape_Option(settings, option, value)) return true;
  if (Apply_Nco_Option(settings.Nco, option, value)) return true;
  if (option == "--tone") {
    // A rate never starts with "--": that is the next option, and the tone has no value.
    if (value.empty() || value.starts_with("--")) throw Naming("missing value for", option);
    settings.Plan.Tones.emplace_back(value);
  } else if (option == "--tolerance-ppm") {
    settings.Plan.Tolerance_PPM = value;  // read once the separators are known
  } else if (option == "--plot") {
    if (!spectrum::Plot_Format_Of(value)) throw Naming(spectrum::Plot_Name_Rule, value);
    settings.Plot_File = value;
  } else if (option == "--per-tone") {
    settings.Plan.Per_Tone = true;
  } else if (option == "--best-phase") {
    settings.Best_Phase = true;
  } else if (option == "--sum") {
    settings.Sum.On = true;
  } else if (option == "--tone-level") {
    settings.Sum.Level_Texts.emplace_back(value);
  } else if (option == "--tone-phase") {
    settings.Sum.Phase_Texts.emplace_back(value);
  } else if (option == "--comb") {
    static_cast<void>(Comb_Count(value));
    settings.Sum.Comb_Texts.emplace_back(value);
  } else if (option == "--notch") {
    settings.Sum.Notch_Texts.emplace_back(value);
  } else if (option == "--crest-time") {
    settings.Sum.Crest_Time_Text = std::string(value);
  } else if (option == "--phase-law") {
    const auto law = tone_sum::Phase_Law_Named(value);
    if (!law) throw TUsage_Error{tone_sum::Unknown_Phase_Law_Text(option, value)};
    settings.Sum.Law = *law;
  } else {
    return false;
  }
  return true;
}

// The command line split at its commands: Segments[i] holds the options just
// before command i, those after the last command at the end of Segments[0].
struct TCommand_Line {
  std::vector<TCommand> Commands;
  std::vector<std::vector<TOption_Text>> Segments{1};
};

// Reads one option, its value checked at once where it does not depend on the
// separators; false when the option is unknown.
bool Take_Option(TInvocation& invocation, TCommand_Line& line, std::string_view option, std::string_view value) {
  if (option == "--decimal-separator" || option == "--thousands-separator") {
    const bool is_decimal = option == "--decimal-separator";
    (is_decimal ? invocation.Decimal_Separator : invocation.Thousands_Separator) = Separator_Value(value, is_decimal);
    return true;
  }
  if (option == "--instrument" && value == "list") {
    invocation.List_Instruments = true;
    return true;
  }
  TSettings checked;
  if (Field_Option(option) == nullptr && !Apply_Setting(checked, option, value)) return false;
  line.Segments.back().push_back({option, value});
  return true;
}

// An option that takes a value: a field's, one that some command reads, or
// one that the whole invocation reads.
bool Is_Known_Option(std::string_view option) { return Setting_Of_Option(option) != nullptr; }

std::optional<TCommand> Command_Named(std::string_view argument) {
  if (argument == "analyze") return TCommand::Analyse;
  const auto name = std::find(Command_Names.begin(), Command_Names.end(), argument);
  if (name == Command_Names.end()) return std::nullopt;
  return static_cast<TCommand>(name - Command_Names.begin());
}

void Parse_Argument(TInvocation& invocation, TCommand_Line& line, std::string_view argument, std::string_view*& next,
                    std::string_view* end) {
  if (argument == "--help" || argument == "-h") {
    invocation.Help = true;
  } else if (argument == "--version") {
    invocation.Version = true;
  } else if (argument == "--json") {
    invocation.Json = true;
  } else if (const auto command = Command_Named(argument)) {
    line.Commands.push_back(*command);
    line.Segments.emplace_back();
  } else if (Is_Flag(argument)) {
    line.Segments.back().push_back({argument, {}});
  } else if (Is_Flag(argument.substr(0, argument.find('=')))) {
    throw TUsage_Error{Concat({argument.substr(0, argument.find('=')), " takes no value"})};
  } else if (argument.starts_with("--")) {
    std::string_view option = argument;
    std::string_view value;
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    } else if (!Is_Known_Option(option)) {
      throw Naming("unknown option", option);
    } else if (next != end) {
      value = *next++;
    } else {
      throw Naming("missing value for", argument);
    }
    if (!Take_Option(invocation, line, option, value)) throw Naming("unknown option", option);
  } else {
    throw Naming("unknown command", argument);
  }
}

// "the command plan", "one of the commands calculate or plan"
std::string Needed_Commands(TCommands commands) {
  std::vector<std::string_view> names;
  for (std::size_t c = 0; c < Command_Names.size(); ++c)
    if ((commands & Bit(static_cast<TCommand>(c))) != 0) names.push_back(Command_Names[c]);
  if (names.size() == 1) return Concat({"the command ", names.front()});
  std::string text = "one of the commands ";
  for (std::size_t n = 0; n < names.size(); ++n)
    text.append(n == 0 ? "" : n + 1 == names.size() ? " or " : ", ").append(names[n]);
  return text;
}

bool Has_Option(const std::vector<TOption_Text>& segment, std::string_view option) {
  return std::any_of(segment.begin(), segment.end(),
                     [option](const TOption_Text& given) { return given.Option == option; });
}

// The commands that an option of Segments[s] applies to: those from s on, all
// of them for Segments[0]; with sum, only those that a --sum applies to.
TCommands Applied_Commands(const TCommand_Line& line, std::size_t s, bool sum) {
  TCommands applied = 0;
  bool summed = Has_Option(line.Segments.front(), "--sum");
  for (std::size_t c = 0; c < line.Commands.size(); ++c) {
    summed = summed || (c > 0 && Has_Option(line.Segments[c], "--sum"));
    if (c >= s && (!sum || summed)) applied |= Bit(line.Commands[c]);
  }
  return applied;
}

// The commands that read the option of Segments[s], as its use says.
TCommands Reading_Commands(const TCommand_Line& line, std::size_t s, const TOption_Use& use) {
  switch (use.Sum) {
    case TSum_Use::None:
      return Applied_Commands(line, s, false) & use.Commands;
    case TSum_Use::Widens:
      return (Applied_Commands(line, s, false) & use.Commands) | (Applied_Commands(line, s, true) & Tables);
    case TSum_Use::Needed:
      break;
  }
  return Applied_Commands(line, s, true) & use.Commands;
}

std::string Use_Fault(const TOption_Use& use, bool after) {
  const std::string_view where = after ? " after it" : "";
  switch (use.Sum) {
    case TSum_Use::None:
    case TSum_Use::Widens:
      break;
    case TSum_Use::Needed:
      return Concat({use.Option, " needs --sum with ", Needed_Commands(use.Commands), where});
  }
  return Concat({use.Option, " needs ", Needed_Commands(use.Commands), where});
}

// An option of Segments[s] applies to the commands from s on, one of
// Segments[0] to all; it must apply to a command that reads it.
void Check_Option_Uses(const TCommand_Line& line) {
  for (std::size_t s = 0; s < line.Segments.size(); ++s) {
    for (const auto& option : line.Segments[s]) {
      const auto use = Use_Of(option.Option);
      if (use && Reading_Commands(line, s, *use) == 0) throw TUsage_Error{Use_Fault(Named_Use(*use), s != 0)};
    }
  }
}

void Check_Settings(const TSettings& settings) {
  const auto& growth = settings.Growth;
  if (auto fault = planning::Sizes_Fault({"--step", "--min-size", "--max-size"}, growth.Step, settings.Plan.Min_Size,
                                         growth.Max_Size))
    throw TUsage_Error{std::move(*fault)};
  Check_Name(settings.Table);
}

// The table that write writes: an instrument's layout where the format takes
// it, and a layout option, whatever its value, only with a format it applies
// to (the check sees one given as if it differed from the default).
void Check_Write(TSettings& settings) {
  auto& table = settings.Table;
  if (settings.Align_From_Preset && !table_formats::Takes_Align(table.Format)) table.Align = table_formats::TAlign::Lsb;
  auto given = table;
  if (settings.Align_Given) given.Align = table_formats::TAlign::Msb;
  given.Big_Endian = given.Big_Endian || settings.Endian_Given;
  if (auto fault = table_formats::Layout_Fault_Text(given, {"--align", "--endian", "--no-header"}))
    throw TUsage_Error{std::move(*fault)};
}

// A quarter-wave table rebuilds one sine of phase 0 alone, and its analysis
// searches no phase.
void Check_Quarter_Wave(const TSettings& settings) {
  if (!settings.Table.Quarter_Wave) return;
  if (settings.Phase_Text) throw TUsage_Error{"--quarter-wave takes no --phase"};
  if (settings.Sum.On) throw TUsage_Error{"--quarter-wave takes no --sum"};
  if (settings.Best_Phase) throw TUsage_Error{"--quarter-wave takes no --best-phase"};
}

// The accumulator drives the ROM's address, and the ROM holds one sine; a
// map reads the band, not the tones.
void Check_Nco(const TSettings& settings) {
  if (auto fault = nco::Widths_Fault("--accumulator-bits", "--rom-address-bits", settings.Nco.Accumulator_Bits,
                                     settings.Nco.ROM_Address_Bits))
    throw TUsage_Error{std::move(*fault)};
  if (settings.Sum.On) throw TUsage_Error{"nco takes no --sum: the ROM holds one sine"};
  if (settings.Nco.Map_Text && !settings.Plan.Tones.empty())
    throw TUsage_Error{"--nco-map takes no --tone: the band gives the frequencies"};
}

// Without --tone the plan has the one tone of --sine-freq.
void Check_Table_Tone(const memory_plan::TPlan_Options& plan) {
  const std::size_t tones = std::max<std::size_t>(plan.Tones.size(), 1);
  if (plan.Table_Tone > tones)
    throw TUsage_Error{Concat({"--table-tone ", std::to_string(plan.Table_Tone), " is beyond the ",
                               std::to_string(tones), tones == 1 ? " tone" : " tones"})};
}

// The number of tones that a plan or sum has: those of --tone, or Sine_Freq's.
std::size_t Tone_Count(const TSettings& settings) {
  std::size_t tones = settings.Plan.Tones.size();
  for (const auto& comb : settings.Sum.Comb_Texts) tones += Comb_Count(comb);
  return std::max<std::size_t>(tones, 1);
}

// An option of a sum's tones given once per tone or not at all.
void Check_Per_Tone(std::string_view option, std::size_t given, std::size_t tones) {
  if (given != 0 && given != tones)
    throw TUsage_Error{
        Concat({option, " is given ", std::to_string(given), given == 1 ? " time for " : " times for ",
                std::to_string(tones), tones == 1 ? " tone" : " tones", ": give it once per tone or not at all"})};
}

// The options that a sum of tones sets in their place, or that contradict
// each other, among those given up to and at a command with --sum.
void Check_Sum(const TSettings& settings, TCommand command, const std::vector<std::string_view>& given) {
  const auto has = [&given](std::string_view option) {
    return std::find(given.begin(), given.end(), option) != given.end();
  };
  if (has("--divisor")) throw TUsage_Error{"--sum takes no --divisor: the divisors come from the tones"};
  if (command == TCommand::Plan && has("--table-tone"))
    throw TUsage_Error{"--sum takes no --table-tone: the table is the sum of every tone"};
  if (has("--phase"))
    throw TUsage_Error{"--sum takes no --phase: the phases are the tones' (--tone-phase, --phase-law)"};
  if (has("--amplitude") && has("--tone-level"))
    throw TUsage_Error{"--amplitude and --tone-level exclude each other: the tones' levels are absolute"};
  if (has("--tone-phase") && has("--phase-law")) throw TUsage_Error{"--tone-phase and --phase-law exclude each other"};
  if (command == TCommand::Analyse && has("--best-phase"))
    throw TUsage_Error{"--sum takes no --best-phase: the phases are the tones' (--tone-phase, --phase-law)"};
  Check_Per_Tone("--tone-level", settings.Sum.Level_Texts.size(), Tone_Count(settings));
  Check_Per_Tone("--tone-phase", settings.Sum.Phase_Texts.size(), Tone_Count(settings));
}

// The settings of each command: those before it, the options of its segment
// on top. Tones, and the levels and phases of a sum's tones, given anew
// replace the earlier ones. The field options of Segments[0] set the fields
// at once, later ones just before their command.
void Make_Steps(TInvocation& invocation, const TCommand_Line& line) {
  TSettings settings;
  std::vector<std::string_view> given;  // every option that applies from here on
  for (std::size_t s = 0; s < line.Segments.size(); ++s) {
    std::vector<TOption_Text> field_texts;
    std::vector<std::string_view> renewed;  // the lists that this segment begins anew
    for (const auto& option : line.Segments[s]) {
      given.push_back(option.Option);
      if (const auto* field = Field_Option(option.Option)) {
        if (s == 0) {
          invocation.Fields.Replace_Text(field->Field, option.Value);
          invocation.Clock_Rate_Given = invocation.Clock_Rate_Given || field->Field == TField::Clock_Rate_Edit;
        } else {
          field_texts.push_back(option);
        }
        continue;
      }
      if (std::find(renewed.begin(), renewed.end(), option.Option) == renewed.end()) {
        renewed.push_back(option.Option);
        if (option.Option == "--tone") settings.Plan.Tones.clear();
        if (option.Option == "--tone-level") settings.Sum.Level_Texts.clear();
        if (option.Option == "--tone-phase") settings.Sum.Phase_Texts.clear();
        if (option.Option == "--comb") settings.Sum.Comb_Texts.clear();
        if (option.Option == "--notch") settings.Sum.Notch_Texts.clear();
      }
      Apply_Setting(settings, option.Option, option.Value);
    }
    Check_Settings(settings);
    if (s >= line.Commands.size()) continue;
    const TCommand command = line.Commands[s];
    if (settings.Sum.On && command != TCommand::Calculate) Check_Sum(settings, command, given);
    if (command == TCommand::Plan && !settings.Sum.On) Check_Table_Tone(settings.Plan);
    invocation.Steps.push_back({command, settings, std::move(field_texts)});
    if (command == TCommand::Write) Check_Write(invocation.Steps.back().Settings);
    if (command == TCommand::Write || command == TCommand::Analyse) Check_Quarter_Wave(settings);
    if (command == TCommand::Nco) {
      Check_Nco(settings);
      Check_Quarter_Wave(settings);
    }
  }
}

// An option's text read as a field's number; one that does not read raises
// EConvertError naming the option.
double Option_Number(std::string_view option, const std::string& text) {
  try {
    return number_text::Text_To_Float(text);
  } catch (const platform::EConvertError&) {
    throw platform::EConvertError(platform::EConvertError::TKind::Float, text, option);
  }
}

}  // namespace

TInvocation Parse(std::vector<std::string_view> arguments) {
  TInvocation invocation;
  TCommand_Line line;
  std::string_view* next = arguments.data();
  std::string_view* const end = next + arguments.size();
  while (next != end) {
    const std::string_view argument = *next++;
    Parse_Argument(invocation, line, argument, next, end);
  }
  // Options after the last command apply from the first on.
  if (line.Segments.size() > 1) {
    auto& after = line.Segments.back();
    line.Segments.front().insert(line.Segments.front().end(), after.begin(), after.end());
    line.Segments.pop_back();
  }
  const bool informs = invocation.Help || invocation.Version || invocation.List_Instruments;
  if (line.Commands.empty() && !informs) throw TUsage_Error{"no command given"};
  if (invocation.List_Instruments && !line.Commands.empty())
    throw Naming("--instrument list takes no command:", Command_Names[static_cast<std::size_t>(line.Commands.front())]);
  if (!informs) Check_Option_Uses(line);
  Make_Steps(invocation, line);
  return invocation;
}

namespace {

// What the planner's arguments ask beyond the settings.
struct TPlanner_Scan {
  bool Informs = false;  // --help, --version or --instrument list: a text, no window
  std::optional<std::string> Instrument;
};

// The planner's arguments held to what it takes: the settings marked Planner
// and the options that print a text; it has no commands.
TPlanner_Scan Scan_Planner_Arguments(const std::vector<std::string_view>& arguments) {
  TPlanner_Scan scan;
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    const std::string_view argument = arguments[a];
    if (argument == "--help" || argument == "-h" || argument == "--version") {
      scan.Informs = true;
      continue;
    }
    if (!argument.starts_with("--")) throw Naming("unknown command", argument);
    const auto equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    const auto* setting = Setting_Of_Option(option);
    if (setting == nullptr || !setting->Planner) throw Naming("unknown option", option);
    if (setting->Value_Name.empty()) continue;
    std::string_view value;
    if (equals != std::string_view::npos)
      value = argument.substr(equals + 1);
    else if (a + 1 < arguments.size())
      value = arguments[++a];
    else
      throw Naming("missing value for", argument);  // not the commands that follow
    if (option != "--instrument") continue;
    scan.Informs = scan.Informs || value == "list";
    scan.Instrument = std::string(value);
  }
  return scan;
}

void Set_Separators(const TInvocation& invocation) {
  auto format = number_text::Number_Format();
  if (invocation.Decimal_Separator) format.Decimal_Separator = *invocation.Decimal_Separator;
  if (invocation.Thousands_Separator) format.Thousands_Separator = *invocation.Thousands_Separator;
  number_text::Set_Number_Format(format);
}

}  // namespace

TPlanner_Invocation Parse_Planner(std::vector<std::string_view> arguments) {
  const auto scan = Scan_Planner_Arguments(arguments);
  if (!scan.Informs) arguments.insert(arguments.end(), {"plan", "write"});
  auto invocation = Parse(std::move(arguments));
  TPlanner_Invocation planner;
  planner.Help = invocation.Help;
  planner.Version = invocation.Version;
  planner.List_Instruments = invocation.List_Instruments;
  if (scan.Informs) return planner;
  Set_Separators(invocation);
  planner.Fields = invocation.Fields;
  planner.Instrument = scan.Instrument;
  // The plan's settings: the write's differ only in an instrument's
  // alignment dropped for a format without one, which the window keeps.
  planner.Settings = std::move(invocation.Steps.front().Settings);
  Read_Numbers(planner.Settings);
  return planner;
}

namespace {

// A comb's start or spacing: a positive finite decimal, kept exact.
number_text::TExact_Decimal Comb_Term(std::string_view label, std::string_view what, std::string_view text) {
  try {
    auto decimal = number_text::Text_To_Exact_Decimal(text, number_text::Number_Format());
    if (number_text::Is_Positive(decimal)) return decimal;
  } catch (const platform::EConvertError&) {
  }
  throw TUsage_Error{Concat({label, "'s ", what, " takes a positive finite number, not \"", text, "\""})};
}

// A list option's values, split at the list separator.
std::vector<std::string_view> List_Fields(std::string_view value) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const auto end = value.find(List_Separator(), begin);
    fields.push_back(value.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return fields;
    begin = end + 1;
  }
}

// A comb's tones.
std::vector<std::string> Comb_Tones(std::string_view value) {
  const char separator = List_Separator();
  const auto fields = List_Fields(value);
  if (fields.size() != 3)
    throw TUsage_Error{Concat({"--comb takes START", std::string(1, separator), "SPACING", std::string(1, separator),
                               "COUNT, not \"", value, "\""})};
  return settings::Comb_Tones("--comb", fields[0], fields[1], fields[2]);
}

// A notch's edges: finite decimals, 0 <= LOW <= HIGH, kept exact.
tone_sum::TNotch Notch_Of(std::string_view value) {
  const char separator = List_Separator();
  const auto fields = List_Fields(value);
  const auto fault = TUsage_Error{
      Concat({"--notch takes LOW", std::string(1, separator), "HIGH in Hz, 0 <= LOW <= HIGH, not \"", value, "\""})};
  if (fields.size() != 2) throw fault;
  tone_sum::TNotch notch;
  for (std::size_t i = 0; i < 2; ++i) {
    number_text::TExact_Decimal edge;
    try {
      edge = number_text::Text_To_Exact_Decimal(fields[i], number_text::Number_Format());
    } catch (const platform::EConvertError&) {
      throw fault;
    }
    if (edge.Kind != number_text::TNumber_Kind::Finite || (edge.Negative && !edge.Digits.empty())) throw fault;
    (i == 0 ? notch.Low : notch.High) = number_text::Exact_Value(edge);
  }
  if (notch.Low > notch.High) throw fault;
  return notch;
}

// Leaves out the tones in a notch, with their levels and phases; a tone text
// that does not read stays for the sum to name.
void Leave_Out_Notched(TSettings& settings) {
  auto& tones = settings.Plan.Tones;
  const std::size_t given = tones.size();
  for (std::size_t k = given; k-- > 0;) {
    mpq_class rate;
    try {
      rate = number_text::Exact_Value(number_text::Text_To_Exact_Decimal(tones[k], number_text::Number_Format()));
    } catch (const platform::EConvertError&) {
      continue;
    }
    const auto notched = [&rate](const tone_sum::TNotch& notch) { return tone_sum::In_Notch(rate, notch); };
    if (std::none_of(settings.Sum.Notches.begin(), settings.Sum.Notches.end(), notched)) continue;
    for (auto* texts : {&settings.Sum.Level_Texts, &settings.Sum.Phase_Texts})
      if (texts->size() == tones.size()) texts->erase(texts->begin() + static_cast<std::ptrdiff_t>(k));
    tones.erase(tones.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (given > 0 && tones.empty()) throw TUsage_Error{"--notch leaves out every tone"};
}

}  // namespace

std::vector<std::string> Comb_Tones(std::string_view label, std::string_view start, std::string_view spacing,
                                    std::string_view count) {
  return tone_sum::Comb_Tones(Comb_Term(label, "START", start), Comb_Term(label, "SPACING", spacing),
                              Whole_Number(Concat({label, "'s COUNT"}), count, planning::Size_Range));
}

// The table's phase and amplitude and the plan's tolerance from their texts,
// once the separators are set; a number out of range is a usage error.
void Read_Numbers(TSettings& settings) {
  for (const auto& comb : settings.Sum.Comb_Texts)
    for (auto& tone : Comb_Tones(comb)) settings.Plan.Tones.push_back(std::move(tone));
  settings.Sum.Comb_Texts.clear();
  for (const auto& notch : settings.Sum.Notch_Texts) settings.Sum.Notches.push_back(Notch_Of(notch));
  settings.Sum.Notch_Texts.clear();
  Leave_Out_Notched(settings);
  if (const auto& text = settings.Phase_Text) {
    const double degrees = Option_Number("--phase", *text);
    if (auto fault = planning::Phase_Fault("--phase", *text, degrees)) throw TUsage_Error{std::move(*fault)};
    settings.Table.Phase_Degrees = degrees;
  }
  if (const auto& text = settings.Amplitude_Text) {
    const double amplitude = Option_Number("--amplitude", *text);
    if (auto fault = planning::Amplitude_Fault("--amplitude", *text, amplitude)) throw TUsage_Error{std::move(*fault)};
    settings.Table.Amplitude = amplitude;
  }
  if (const auto& text = settings.Plan.Tolerance_PPM; text && !memory_plan::Tolerance_Value(*text))
    throw TUsage_Error{Concat({"--tolerance-ppm takes a decimal number of at least 0, not \"", *text, "\""})};
  if (settings.Sum.On) static_cast<void>(Sum_Tones(settings));
  if (settings.Sum.On) static_cast<void>(Crest_Seconds(settings));
  if (const auto& text = settings.Nco.Map_Text)
    if (auto fault = nco::Band_Text_Fault("--nco-map", *text)) throw TUsage_Error{std::move(*fault)};
}

tone_sum::TSum_Tones Sum_Tones(const TSettings& settings) {
  tone_sum::TSum_Tones sum;
  sum.Tones = settings.Plan.Tones;
  for (const auto& text : settings.Sum.Level_Texts) {
    const double level = Option_Number("--tone-level", text);
    if (!tone_sum::Level_Allowed(level))
      throw TUsage_Error{Concat({"--tone-level takes a finite level of at most +3000 dBFS, not \"", text, "\""})};
    sum.Levels_dBFS.push_back(level);
  }
  for (const auto& text : settings.Sum.Phase_Texts) {
    const double degrees = Option_Number("--tone-phase", text);
    if (auto fault = planning::Phase_Fault("--tone-phase", text, degrees)) throw TUsage_Error{std::move(*fault)};
    sum.Phases_Degrees.push_back(degrees);
  }
  sum.Phase_Law = settings.Sum.Law;
  return sum;
}

double Crest_Seconds(const TSettings& settings) {
  const auto& text = settings.Sum.Crest_Time_Text;
  if (!text) return tone_sum::Default_Crest_Seconds;
  const double seconds = Option_Number("--crest-time", *text);
  if (!std::isfinite(seconds) || !(seconds > 0.0))
    throw TUsage_Error{Concat({"--crest-time takes a number of seconds above 0, not \"", *text, "\""})};
  return seconds;
}

}  // namespace settings
