/*
 * Turns the arguments of the planner's command line into one of several outcomes: text to print,
 * the window's starting inputs, a usage error or a conversion error. Parsing and the defaults
 * belong to the settings module. Here its result is copied setting by setting into texts and
 * flags, because the window holds inputs as the user would type them. The help is assembled from
 * the settings' own list joined with a local table of wordings, so the two must be kept in step.
 * An instrument's values can be laid over existing inputs, and a set of inputs can be written back
 * as labelled lines.
 */
#include "planner/planner_options.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/instruments.hpp"
#include "planning/field_access.hpp"
#include "platform/errors.hpp"
#include "settings/command_line.hpp"
#include "settings/setting_table.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/tone_sum.hpp"

namespace planner {

namespace {

// The length is passed along because a string_view need not end in a null.
QString From(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An option without a default gives an empty text.
QString Default_Of(std::string_view option) { return From(settings::Default_Text(option).value_or("")); }

// Looked up by Option, so the order of the table below has no effect on the help; the printed
// order is that of settings::Settings().
struct THelp_Line {
  std::string_view Option;
  std::string_view Help;  // quarnel-cli's wording; the default is added from the settings
};

// The planner's settings in --help: each one the settings mark Planner.
constexpr THelp_Line Help_Lines[] = {
    {"--clock-rate", "the clock rate in Hz"},
    {"--file-name", "the file that Write writes"},
    {"--decimal-separator", "one ASCII character (default: from the locale)"},
    {"--thousands-separator", "one ASCII character (default: from the locale)"},
    {"--step", "the memory grows in steps of S words"},
    {"--max-size", "up to M words, S <= M <= 2147483647"},
    {"--min-size", "from the least multiple of S at or above M words (S)"},
    {"--tone", "a tone in Hz; repeat for several"},
    {"--tolerance-ppm", "stop at the first size within T ppm of every tone"},
    {"--candidates", "list the last K candidates, the choice among them"},
    {"--instrument",
     "an instrument's step, sizes, bits, signedness and alignment (options after it override them); "
     "list: the names"},
    {"--bits", "word width, 2 to 16 bits: amplitudes 0 .. 2^B-1"},
    {"--signed", "two's complement -2^(B-1) .. 2^(B-1)-1 (default: 0 .. 2^B-1)"},
    {"--phase", "the sine's phase at word 0 in degrees"},
    {"--amplitude", "the swing as a fraction of full scale, 0 < A <= 1"},
    {"--sum", "one table of the sum of the tones, not one a tone"},
    {"--tone-level", "a sum's tone's level in dBFS, once per tone (scaled to the peak)"},
    {"--tone-phase", "a sum's tone's phase in degrees, once per tone"},
    {"--phase-law", "a sum's phases without --tone-phase: zero, newman, schroeder, lowest-crest, random:SEED"},
    {"--format", "the file format: text coe mif hex mem c csv bin vhdl sv lmem npy float"},
    {"--name", "the table's name in c, vhdl and sv, a C identifier"},
    {"--align", "where a word sits in bin, npy and c"},
    {"--endian", "the byte order of bin"},
    {"--no-header", "csv without its header line"},
    {"--no-comment", "c, vhdl and sv without the origin comment"},
    {"--quarter-wave", "the first quarter of one period alone"},
};

// The default a help line shows: quarnel-cli's, or the field's initial text.
std::string Shown_Default(std::string_view option) {
  // These three are answered before the settings are asked, since Inputs_Of too takes them from
  // the planning fields and not from the settings' values.
  if (option == "--clock-rate") return std::string(planning::Initial_Text(planning::TField::Clock_Rate_Edit));
  if (option == "--tone") return std::string(planning::Initial_Text(planning::TField::Sine_Freq_Edit));
  if (option == "--file-name") return std::string(planning::Initial_Text(planning::TField::File_Name_Edit));
  // An empty result tells Help_Text to show no default at all.
  return settings::Default_Text(option).value_or("");
}

// Each line has 92 - 30 = 62 characters for help text, the first 30 being the option or the
// indent.
constexpr std::size_t Help_Column = 30;
constexpr std::size_t Help_Width = 92;

// "  --option VALUE   help", the help wrapped at the words into its column.
std::string Help_Entry(std::string_view head, std::string_view help) {
  // A head that already fills the column is not cut or moved to a line of its own: it gets one
  // space, and the help goes on behind it.
  std::string entry = "  " + std::string(head);
  std::size_t line_start = 0;
  entry.append(entry.size() < Help_Column ? Help_Column - entry.size() : 1, ' ');
  while (!help.empty()) {
    const auto space = help.find(' ');
    const auto word = help.substr(0, space);
    // Without a further space this was the last word, and the emptied view ends the loop.
    help = space == std::string_view::npos ? std::string_view{} : help.substr(space + 1);
    // True while the line holds only its indent or padded head, so that the first word sits
    // exactly at the column with no space before it.
    const bool starts_line = entry.size() - line_start <= Help_Column;
    // The 1 is the space before the word: at 85 characters a word of 6 still fits (85 + 1 + 6 =
    // 92), one of 7 starts a new line. A word too long for even a fresh line is written whole,
    // past the width.
    if (!starts_line && entry.size() - line_start + 1 + word.size() > Help_Width) {
      entry.append("\n");
      line_start = entry.size();
      entry.append(Help_Column, ' ');
    } else if (!starts_line) {
      entry.append(" ");
    }
    entry.append(word);
  }
  return entry + "\n";
}

QString Help_Text() {
  std::string text =
      "Usage: quarnel-planner [options]\n"
      "The memory plan in a window: rank the memory sizes for the clock rate and the tones, look at each\n"
      "candidate's spectrum and write its sine table, as quarnel-cli plan write does. The options are\n"
      "quarnel-cli's, read as it reads them before plan write.\n"
      "\n"
      "Options:\n";
  text += Help_Entry("-h, --help", "print this text");
  text += Help_Entry("--version", "print the program's name and version");
  for (const auto& setting : settings::Settings()) {
    if (!setting.Planner) continue;
    // A planner setting that has no entry in Help_Lines is still listed, with its head and its
    // default but no wording.
    const auto line = std::find_if(std::begin(Help_Lines), std::end(Help_Lines),
                                   [&setting](const THelp_Line& help) { return help.Option == setting.Option; });
    std::string head(setting.Option);
    if (!setting.Value_Name.empty()) head.append(" ").append(setting.Value_Name);
    std::string help(line == std::end(Help_Lines) ? std::string_view{} : line->Help);
    // With an empty wording the text starts with a space; Help_Entry reads that as an empty word
    // at the line's start and drops it, so the column still holds.
    if (const auto shown = Shown_Default(setting.Option); !shown.empty()) help.append(" (").append(shown).append(")");
    text += Help_Entry(head, help);
  }
  return From(text);
}

QString Instruments_Text() {
  std::string text;
  for (const auto& instrument : instruments::Instruments()) text += instruments::Instrument_Line(instrument) + "\n";
  return From(text);
}

QStringList From_List(const std::vector<std::string>& texts) {
  QStringList list;
  for (const auto& text : texts) list << From(text);
  return list;
}

// Gives the first name listed for format. The search result is dereferenced directly, so every
// format that can reach here needs an entry in Format_Names.
std::string_view Format_Name(table_formats::TFormat format) {
  const auto& names = table_formats::Format_Names;
  return std::find_if(names.begin(), names.end(), [format](const auto& name) { return name.Format == format; })->Name;
}

// The inputs from what the command line gave, the rest quarnel-cli's defaults.
TPlanner_Inputs Inputs_Of(const settings::TPlanner_Invocation& invocation) {
  const auto& given = invocation.Settings;
  const auto& table = given.Table;
  TPlanner_Inputs inputs;
  inputs.Clock_Rate = From(invocation.Fields.Read_Text(planning::TField::Clock_Rate_Edit));
  inputs.Tones = From_List(given.Plan.Tones);
  // Ensures at least one tone: with none given, the list holds the single frequency of the field.
  if (inputs.Tones.isEmpty()) inputs.Tones << From(invocation.Fields.Read_Text(planning::TField::Sine_Freq_Edit));
  inputs.Step = QString::number(given.Growth.Step);
  // Left untouched when not given, so an unset minimum stays distinct from one typed as a number.
  if (given.Plan.Min_Size) inputs.Min_Size = QString::number(*given.Plan.Min_Size);
  inputs.Max_Size = QString::number(given.Growth.Max_Size);
  // No tolerance is shown as an empty text.
  inputs.Tolerance_PPM = From(given.Plan.Tolerance_PPM.value_or(""));
  inputs.Candidates = QString::number(given.Plan.Candidates);
  inputs.Bits = QString::number(table.Bits);
  inputs.Signed = table.Signed;
  // The texts as given, which the window reads with the same separators.
  inputs.Phase = given.Phase_Text ? From(*given.Phase_Text) : Default_Of("--phase");
  inputs.Amplitude = given.Amplitude_Text ? From(*given.Amplitude_Text) : Default_Of("--amplitude");
  inputs.Format = From(Format_Name(table.Format));
  inputs.Name = From(table.Name);
  inputs.File_Name = From(invocation.Fields.Read_Text(planning::TField::File_Name_Edit));
  inputs.Align = table.Align == table_formats::TAlign::Msb ? QStringLiteral("msb") : QStringLiteral("lsb");
  inputs.Endian = table.Big_Endian ? QStringLiteral("big") : QStringLiteral("little");
  inputs.Csv_Header = table.Csv_Header;
  inputs.Comment = table.Comment;
  inputs.Quarter_Wave = table.Quarter_Wave;
  // Only the name is recorded here. The step, sizes, bits and alignment come from the parsed
  // settings above, so options that override the instrument are kept; calling Apply_Instrument
  // here would undo them.
  inputs.Instrument = invocation.Instrument ? From(*invocation.Instrument) : QStringLiteral("none");
  inputs.Sum = given.Sum.On;
  inputs.Levels = From_List(given.Sum.Level_Texts);
  inputs.Phases = From_List(given.Sum.Phase_Texts);
  inputs.Phase_Law = From(tone_sum::Phase_Law_Text(given.Sum.Law));
  return inputs;
}

}  // namespace

// Lays a preset over the inputs. Step and sizes change only where the preset has them, so earlier
// values stay otherwise: a preset with a step but no sizes replaces Step and leaves Min_Size and
// Max_Size. Bits, signedness and alignment are overwritten every time; tones, format and the other
// inputs are not touched.
void Apply_Instrument(const instruments::TInstrument& preset, TPlanner_Inputs& inputs) {
  inputs.Instrument = QString::fromStdString(preset.Name);
  if (preset.Step) inputs.Step = QString::number(*preset.Step);
  if (preset.Min_Size) inputs.Min_Size = QString::number(*preset.Min_Size);
  if (preset.Max_Size) inputs.Max_Size = QString::number(*preset.Max_Size);
  inputs.Bits = QString::number(preset.Bits);
  inputs.Signed = preset.Signed;
  inputs.Align = preset.Align == table_formats::TAlign::Msb ? QStringLiteral("msb") : QStringLiteral("lsb");
}

// Goes through the same conversion as a parsed command line, from an invocation with nothing set,
// so both agree on how a default is written.
TPlanner_Inputs Default_Inputs() { return Inputs_Of({}); }

TPlanner_Command Read_Command_Line(const QStringList& arguments) {
  // Owns the characters that the views handed to the parser point into; it is filled completely
  // first, since growing the vector could move the strings and leave earlier views dangling.
  std::vector<std::string> texts;
  for (const auto& argument : arguments) texts.push_back(argument.toStdString());
  TPlanner_Command command;
  try {
    const auto invocation = settings::Parse_Planner(std::vector<std::string_view>(texts.begin(), texts.end()));
    // The order decides when several are asked for: help wins over the instrument list, that over
    // the version, and the inputs are set only when none of them is.
    if (invocation.Help)
      command.Print = Help_Text();
    else if (invocation.List_Instruments)
      command.Print = Instruments_Text();
    else if (invocation.Version)
      command.Print = QStringLiteral("quarnel-planner " QUARNEL_VERSION "\n");
    else
      command.Inputs = Inputs_Of(invocation);
  } catch (const settings::TUsage_Error& error) {
    // Usage errors and conversion errors go to separate members so that the caller can tell them
    // apart. Either is thrown before Print or Inputs is assigned, so a returned command has just
    // one outcome set. Other exceptions pass through to the caller.
    command.Usage_Error = From(error.Message);
  } catch (const platform::EConvertError& error) {
    command.Error = From(error.what());
  }
  return command;
}

QString Inputs_Text(const TPlanner_Inputs& inputs) {
  const auto yes_no = [](bool flag) { return flag ? QStringLiteral("yes") : QStringLiteral("no"); };
  // Every value is held as a list so that one loop writes them all; single values become lists of
  // one.
  const std::pair<const char*, QStringList> lines[] = {
      {"Clock_Rate", {inputs.Clock_Rate}},
      {"Tone", inputs.Tones},
      {"Step", {inputs.Step}},
      {"Min_Size", {inputs.Min_Size}},
      {"Max_Size", {inputs.Max_Size}},
      {"Tolerance_PPM", {inputs.Tolerance_PPM}},
      {"Candidates", {inputs.Candidates}},
      {"Bits", {inputs.Bits}},
      {"Signed", {yes_no(inputs.Signed)}},
      {"Phase", {inputs.Phase}},
      {"Amplitude", {inputs.Amplitude}},
      {"Format", {inputs.Format}},
      {"Name", {inputs.Name}},
      {"File_Name", {inputs.File_Name}},
      {"Align", {inputs.Align}},
      {"Endian", {inputs.Endian}},
      {"Csv_Header", {yes_no(inputs.Csv_Header)}},
      {"Comment", {yes_no(inputs.Comment)}},
      {"Quarter_Wave", {yes_no(inputs.Quarter_Wave)}},
      {"Instrument", {inputs.Instrument}},
      {"Sum", {yes_no(inputs.Sum)}},
      {"Level", inputs.Levels},
      {"Tone_Phase", inputs.Phases},
      {"Phase_Law", {inputs.Phase_Law}},
  };
  // One line per value: tones 1000 and 2000 give "Tone: 1000" and "Tone: 2000". An empty list
  // gives no line, whereas an empty single value still gives its label. Both arguments go in one
  // arg call, so a "%1" inside a file name is not taken for a placeholder.
  QString text;
  for (const auto& [label, values] : lines)
    for (const auto& value : values) text += QStringLiteral("%1: %2\n").arg(label, value);
  return text;
}

}  // namespace planner
