// quarnel-cli: the window's two commands on fields held in memory, and the
// spectral purity report of the table.
//
//   quarnel-cli [OPTIONS] COMMAND...     COMMAND: calculate | plan | write | analyse
//
// Options before the first command and after the last set a field's text or a
// setting before the commands run; options between two commands take effect
// from the next command on. The commands run in order on the same fields and
// stop at the first error. The reports of the
// plans and analyses that succeeded are printed first, then the fields, one
// "Label: text" line each, whether the commands failed or not; with --json,
// one JSON object instead. A large table shows its progress on stderr when
// that is a terminal.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/json_output.hpp"
#include "app/progress_line.hpp"
#include "memory_plan/calculate_notes.hpp"
#include "memory_plan/plan_command.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine.hpp"
#include "planning/table_request.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "platform/text.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/plot.hpp"
#include "table_formats/table_formats.hpp"

namespace {

using planning::TField;
using platform::Concat;

constexpr std::string_view Usage =
    "usage: quarnel-cli [OPTIONS] COMMAND...\n"
    "\n"
    "Commands, run in order on the same fields; the first error stops them:\n"
    "  calculate    find the smallest memory size for the clock rate and sine frequency\n"
    "  plan         rank the memory sizes for the clock rate and the tones, exactly\n"
    "  write        write the sine table for the divisor and memory size to the file\n"
    "  analyse      report the spectral purity of that table (also: analyze)\n"
    "\n"
    "Options before the first command or after the last apply to every command;\n"
    "options between two commands, from the next command on. An option that no\n"
    "command it applies to reads is a usage error (defaults are the window's):\n"
    "  --clock-rate TEXT           Clock_Rate (1.500e9)\n"
    "  --sine-freq TEXT            Sine_Freq (200.0e6)\n"
    "  --divisor TEXT              Divisor (TBD)\n"
    "  --memory-size TEXT          Min_Memory_Size (TBD)\n"
    "  --file-name TEXT            File_Name (File_Name.txt)\n"
    "  --plot FILE                 with analyse: draw the spectrum to FILE (.svg or .png)\n"
    "  --best-phase                with analyse: report the phase of 0.00 .. 359.99 degrees with\n"
    "                              the highest SFDR (tables of at most 65536 words)\n"
    "  --decimal-separator C       one ASCII character (default: from the locale)\n"
    "  --thousands-separator C     one ASCII character (default: from the locale)\n"
    "\n"
    "The memory that calculate and plan search:\n"
    "  --step S                    the memory grows in steps of S words (128)\n"
    "  --max-size M                up to M words, S <= M <= 2147483647 (8323072)\n"
    "  --min-size M                from the least multiple of S at or above M words (S)\n"
    "  --tone TEXT                 plan: a tone in Hz; repeat for several (Sine_Freq)\n"
    "  --tolerance-ppm T           plan: stop at the first size within T ppm of every tone\n"
    "  --candidates K              plan: list the last K candidates, the choice among them (12)\n"
    "  --table-tone K              plan: the fields get tone K's whole-period table (1)\n"
    "\n"
    "The table that write writes (analyse and plan take the same words and sine):\n"
    "  --bits B                    word width, 2 to 16 bits (9): amplitudes 0 .. 2^B-1\n"
    "  --signed                    two's complement -2^(B-1) .. 2^(B-1)-1 (default: 0 .. 2^B-1)\n"
    "  --phase DEG                 the sine's phase at word 0 in degrees, |DEG| <= 5.72e307 (0);\n"
    "                              90 gives the cosine, the Q table beside an I table of 0\n"
    "  --amplitude A               the swing as a fraction of full scale, 0 < A <= 1 (1)\n"
    "  --format NAME               the file format (text):\n"
    "      text   decimal, one word a line, CR LF (the window's file)\n"
    "      coe    FPGA block memory coefficient file, radix 16\n"
    "      mif    memory initialisation file, decimal\n"
    "      hex    Intel HEX, one word a record at word addresses\n"
    "      mem    Verilog $readmemh, one hex word a line\n"
    "      c      C header: static const NAME[N] of (u)int8_t or (u)int16_t\n"
    "      csv    index,value\n"
    "      bin    2 bytes a word, little-endian\n"
    "      vhdl   VHDL package NAME_pkg with the constant NAME (upper case)\n"
    "      sv     SystemVerilog package NAME_pkg with the localparam NAME (upper case)\n"
    "      lmem   Lattice memory file, hex, at most 65536 words\n"
    "      npy    NumPy array: uint8 or int8 up to 8 bits, else uint16 or int16\n"
    "  --name NAME                 the table's name in c, vhdl and sv, a C identifier (sine_table)\n"
    "  --json                      print one JSON object instead of the lines\n"
    "  --help                      print this text\n"
    "  --version                   print the program's name and version\n"
    "\n"
    "Environment: QUARNEL_SINE=avx512|avx2|scalar forces that sine (default: the\n"
    "fastest this processor runs); the table is the same under every one.\n"
    "\n"
    "Prints every field as 'Label: text'. Exit 0 on success, 1 on an error (its\n"
    "message on stderr), 2 on a usage error or a sine this program cannot use.\n"
    "--phase and --amplitude are numbers as the fields read them, with their\n"
    "separators, checked before the first command: a text that does not read as\n"
    "a number is an error (1), a number out of range a usage error (2).\n";

struct TField_Option {
  std::string_view Option;
  TField Field;
};
constexpr std::array<TField_Option, 5> Field_Options = {{
    {"--clock-rate", TField::Clock_Rate_Edit},
    {"--sine-freq", TField::Sine_Freq_Edit},
    {"--divisor", TField::Divisor_Edit},
    {"--memory-size", TField::Min_Memory_Size_Edit},
    {"--file-name", TField::File_Name_Edit},
}};

// The window's label of each field, in the order printed.
struct TField_Label {
  TField Field;
  std::string_view Label;
};
constexpr std::array<TField_Label, planning::Field_Count> Labels = {{
    {TField::Clock_Rate_Edit, "Clock_Rate"},
    {TField::Sine_Freq_Edit, "Sine_Freq"},
    {TField::Divisor_Edit, "Divisor"},
    {TField::Min_Memory_Size_Edit, "Min_Memory_Size"},
    {TField::Error_Psec_Edit, "Error_Picoseconds"},
    {TField::PPM_Edit, "PPM"},
    {TField::File_Name_Edit, "File_Name"},
}};

enum class TCommand { Calculate, Plan, Write, Analyse };

// A set of commands, one bit each.
using TCommands = unsigned;
constexpr TCommands Bit(TCommand command) { return 1U << static_cast<unsigned>(command); }
constexpr TCommands Calculates = Bit(TCommand::Calculate);
constexpr TCommands Plans = Bit(TCommand::Plan);
constexpr TCommands Writes = Bit(TCommand::Write);
constexpr TCommands Analyses = Bit(TCommand::Analyse);

constexpr std::array<std::string_view, 4> Command_Names = {"calculate", "plan", "write", "analyse"};

// The options that only some commands read, and those commands. Given where
// no command that reads it follows, such an option would be ignored without a
// word: a usage error instead.
struct TOption_Use {
  std::string_view Option;
  TCommands Commands;
};
constexpr std::array<TOption_Use, 15> Option_Uses = {{
    {"--tone", Plans},
    {"--tolerance-ppm", Plans},
    {"--candidates", Plans},
    {"--table-tone", Plans},
    {"--plot", Analyses},
    {"--best-phase", Analyses},
    {"--format", Writes},
    {"--name", Writes},
    {"--bits", Writes | Analyses | Plans},
    {"--signed", Writes | Analyses | Plans},
    {"--phase", Writes | Analyses | Plans},
    {"--amplitude", Writes | Analyses | Plans},
    {"--step", Calculates | Plans},
    {"--max-size", Calculates | Plans},
    {"--min-size", Calculates | Plans},
}};

// What the options other than the fields' give the commands they apply to.
struct TSettings {
  planning::TMemory_Growth Growth;
  table_formats::TTable_Format Table;  // its phase and amplitude from the texts below
  std::optional<std::string> Phase_Text;
  std::optional<std::string> Amplitude_Text;
  std::optional<std::string> Plot_File;
  bool Best_Phase = false;
  memory_plan::TPlan_Options Plan;  // its step, sizes and table come from Growth and Table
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
};

struct TUsage_Error {
  std::string Message;
};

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

// Applies a table or memory option; false when the option is none of them.
bool Apply_Shape_Option(TSettings& settings, std::string_view option, std::string_view value) {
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

// Applies one option other than a field's; false when the option is unknown.
bool Apply_Setting(TSettings& settings, std::string_view option, std::string_view value) {
  if (Apply_Shape_Option(settings, option, value)) return true;
  if (option == "--tone") {
    // A rate never starts with "--": that is the next option, and the tone has no value.
    if (value.empty() || value.starts_with("--")) throw Naming("missing value for", option);
    settings.Plan.Tones.emplace_back(value);
  } else if (option == "--tolerance-ppm") {
    settings.Plan.Tolerance_PPM = value;  // read once the separators are known
  } else if (option == "--plot") {
    if (!spectrum::Plot_Format_Of(value)) throw Naming("a plot file name ends in .svg or .png:", value);
    settings.Plot_File = value;
  } else if (option == "--best-phase") {
    settings.Best_Phase = true;
  } else {
    return false;
  }
  return true;
}

const TField_Option* Field_Option(std::string_view option) {
  const auto row = std::find_if(Field_Options.begin(), Field_Options.end(),
                                [option](const TField_Option& field) { return field.Option == option; });
  return row == Field_Options.end() ? nullptr : &*row;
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
  TSettings checked;
  if (Field_Option(option) == nullptr && !Apply_Setting(checked, option, value)) return false;
  line.Segments.back().push_back({option, value});
  return true;
}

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
  } else if (argument == "--best-phase" || argument == "--signed") {
    line.Segments.back().push_back({argument, {}});
  } else if (argument.starts_with("--best-phase=") || argument.starts_with("--signed=")) {
    throw TUsage_Error{Concat({argument.substr(0, argument.find('=')), " takes no value"})};
  } else if (argument.starts_with("--")) {
    std::string_view option = argument;
    std::string_view value;
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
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

// An option of Segments[s] applies to the commands from s on, one of
// Segments[0] to all; it must apply to a command that reads it.
void Check_Option_Uses(const TCommand_Line& line) {
  for (std::size_t s = 0; s < line.Segments.size(); ++s) {
    TCommands applied = 0;
    for (std::size_t c = s; c < line.Commands.size(); ++c) applied |= Bit(line.Commands[c]);
    for (const auto& option : line.Segments[s]) {
      const auto use = std::find_if(Option_Uses.begin(), Option_Uses.end(),
                                    [&option](const TOption_Use& row) { return row.Option == option.Option; });
      if (use != Option_Uses.end() && (applied & use->Commands) == 0)
        throw TUsage_Error{
            Concat({option.Option, " needs ", Needed_Commands(use->Commands), s == 0 ? "" : " after it"})};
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

// Without --tone the plan has the one tone of --sine-freq.
void Check_Table_Tone(const memory_plan::TPlan_Options& plan) {
  const std::size_t tones = std::max<std::size_t>(plan.Tones.size(), 1);
  if (plan.Table_Tone > tones)
    throw TUsage_Error{Concat({"--table-tone ", std::to_string(plan.Table_Tone), " is beyond the ",
                               std::to_string(tones), tones == 1 ? " tone" : " tones"})};
}

// The settings of each command: those before it, the options of its segment
// on top. Tones given anew replace the earlier ones. The field options of
// Segments[0] set the fields at once, later ones just before their command.
void Make_Steps(TInvocation& invocation, const TCommand_Line& line) {
  TSettings settings;
  for (std::size_t s = 0; s < line.Segments.size(); ++s) {
    std::vector<TOption_Text> field_texts;
    bool new_tones = true;
    for (const auto& option : line.Segments[s]) {
      if (const auto* field = Field_Option(option.Option)) {
        if (s == 0)
          invocation.Fields.Replace_Text(field->Field, option.Value);
        else
          field_texts.push_back(option);
        continue;
      }
      if (option.Option == "--tone" && std::exchange(new_tones, false)) settings.Plan.Tones.clear();
      Apply_Setting(settings, option.Option, option.Value);
    }
    Check_Settings(settings);
    if (s < line.Commands.size() && line.Commands[s] == TCommand::Plan) Check_Table_Tone(settings.Plan);
    if (s < line.Commands.size()) invocation.Steps.push_back({line.Commands[s], settings, std::move(field_texts)});
  }
}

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
  const bool informs = invocation.Help || invocation.Version;
  if (line.Commands.empty() && !informs) throw TUsage_Error{"no command given"};
  if (!informs) Check_Option_Uses(line);
  Make_Steps(invocation, line);
  return invocation;
}

void Set_Separators(const TInvocation& invocation) {
  auto format = number_text::Read_System_Number_Format();
  if (invocation.Decimal_Separator) format.Decimal_Separator = *invocation.Decimal_Separator;
  if (invocation.Thousands_Separator) format.Thousands_Separator = *invocation.Thousands_Separator;
  number_text::Set_Number_Format(format);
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

// The table's phase and amplitude and the plan's tolerance from their texts,
// once the separators are set; a number out of range is a usage error.
void Read_Numbers(TSettings& settings) {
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
}

// What the commands print before the fields: the text lines, or the objects
// of --json.
struct TOutput {
  std::string Reports;
  std::optional<app::TJson> Plan;
  std::optional<app::TJson> Analyse;
};

void Print_Notes(const std::vector<std::string>& notes) {
  for (const auto& note : notes) std::fprintf(stderr, "quarnel-cli: note: %s\n", note.c_str());
}

void Run_Plan(const TSettings& settings, TInvocation& invocation, const planning::TProgress& progress,
              TOutput& output) {
  memory_plan::TPlan_Options options = settings.Plan;
  options.Step = settings.Growth.Step;
  options.Max_Size = settings.Growth.Max_Size;
  options.Word = settings.Table.Word();
  const memory_plan::TPlan plan = memory_plan::Make_Plan(invocation.Fields, options, progress);
  Print_Notes(plan.Notes);
  if (invocation.Json)
    output.Plan = app::Plan_Json(plan);
  else
    output.Reports += memory_plan::Plan_Text(plan);
  memory_plan::Apply_Plan(invocation.Fields, plan);
}

// Runs one command; a plan or an analysis adds its report to output.
void Run(const TStep& step, TInvocation& invocation, const planning::TProgress& progress, TOutput& output) {
  for (const auto& text : step.Field_Texts)
    invocation.Fields.Replace_Text(Field_Option(text.Option)->Field, text.Value);
  const TSettings& settings = step.Settings;
  switch (step.Command) {
    case TCommand::Calculate: {
      planning::TMemory_Growth growth = settings.Growth;
      growth.Min_Size = settings.Plan.Min_Size.value_or(1);
      const auto found = planning::Calculate_Min_Memory(invocation.Fields, growth);
      Print_Notes(memory_plan::Calculate_Notes(invocation.Fields, found, growth));
      break;
    }
    case TCommand::Plan:
      Run_Plan(settings, invocation, progress, output);
      break;
    case TCommand::Write:
      table_formats::Write_Sinewave_As(invocation.Fields, settings.Table, progress);
      break;
    case TCommand::Analyse: {
      const auto items = spectrum::Analyse_Sinewave(invocation.Fields, settings.Table.Word(), settings.Plot_File,
                                                    progress, settings.Best_Phase);
      if (invocation.Json)
        output.Analyse = app::Report_Json(items);
      else
        output.Reports += spectrum::Report_Text(items);
      break;
    }
  }
}

void Print_Fields(const std::string& reports, const planning::TField_Access& fields) {
  std::fputs(reports.c_str(), stdout);
  for (const auto& row : Labels) {
    const auto text = fields.Read_Text(row.Field);
    std::printf("%.*s: %.*s\n", static_cast<int>(row.Label.size()), row.Label.data(), static_cast<int>(text.size()),
                text.data());
  }
}

// {"fields": {label: text}, "plan": ..., "analyse": ..., "error": message}.
void Print_Json(const TOutput& output, const planning::TField_Access& fields, const char* error) {
  app::TJson object;
  app::TJson& texts = object["fields"] = app::TJson::object();
  for (const auto& row : Labels) texts[std::string(row.Label)] = fields.Read_Text(row.Field);
  if (output.Plan) object["plan"] = *output.Plan;
  if (output.Analyse) object["analyse"] = *output.Analyse;
  if (error != nullptr) object["error"] = error;
  // A text that is not UTF-8 (a file name) is kept with U+FFFD, not refused.
  std::puts(object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void Print_Output(const TInvocation& invocation, const TOutput& output, const char* error) {
  if (invocation.Json)
    Print_Json(output, invocation.Fields, error);
  else
    Print_Fields(output.Reports, invocation.Fields);
}

// Runs the commands; returns the exit code.
int Run_Commands(TInvocation& invocation) {
  Set_Separators(invocation);
  app::TProgress_Line line(stderr, number_text::Number_Format().Decimal_Separator);
  planning::TProgress progress;
  if (isatty(STDERR_FILENO) == 1)
    progress = [&line](planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
      line.Update(step, done, total);
    };
  TOutput output;
  std::optional<std::string> failure;
  std::vector<std::string> failure_notes;  // why a write failed, after its line
  try {
    for (auto& step : invocation.Steps) Read_Numbers(step.Settings);
    for (const auto& step : invocation.Steps) Run(step, invocation, progress, output);
  } catch (const platform::EWriteError& error) {
    failure = error.what();
    if (!error.Note().empty()) failure_notes.push_back(error.Note());
  } catch (const std::exception& error) {
    failure = error.what();
  }
  line.Erase();
  Print_Output(invocation, output, failure ? failure->c_str() : nullptr);
  if (failure) {
    std::fflush(stdout);  // the fields before the message, where both go to one terminal
    std::fprintf(stderr, "quarnel-cli: %s\n", failure->c_str());
  }
  Print_Notes(failure_notes);
  Print_Notes(platform::Take_Leftover_Notes());
  return failure ? 1 : 0;
}

int Run_Invocation(int argc, char** argv) {
  try {
    auto invocation = Parse(std::vector<std::string_view>(argv + 1, argv + argc));
    if (invocation.Help) {
      std::fputs(Usage.data(), stdout);
      return 0;
    }
    if (invocation.Version) {
      std::fputs("quarnel-cli " QUARNEL_VERSION "\n", stdout);
      return 0;
    }
    static_cast<void>(planning::Table_Sine());
    return Run_Commands(invocation);
  } catch (const platform::ESine_Variant& error) {
    std::fprintf(stderr, "quarnel-cli: %s\n", error.what());
    return 2;
  } catch (const TUsage_Error& error) {
    std::fprintf(stderr, "quarnel-cli: %s\nTry 'quarnel-cli --help' for more information.\n", error.Message.c_str());
    return 2;
  }
}

// A full disk or a closed pipe behind stdout shows only when the buffered
// output is flushed; a status of 0 would then claim output that never arrived.
int Close_Output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "quarnel-cli: cannot write the output: %s\n", std::strerror(error));
    status = 1;
  }
  if ((std::fflush(stderr) != 0 || std::ferror(stderr) != 0) && status == 0) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone then fails the write with EPIPE, which
  // Close_Output reports, instead of ending the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
  return Close_Output(Run_Invocation(argc, argv));
}
