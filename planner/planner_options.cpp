#include "planner/planner_options.hpp"

#include <QCommandLineParser>
#include <tuple>

#include "instruments/instruments.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/tone_sum.hpp"

namespace planner {

namespace {

QString Initial(planning::TField field) {
  const std::string_view text = planning::Initial_Text(field);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct TText_Option {
  const char* Name;
  const char* Value_Name;
  const char* Help;
  QString TPlanner_Inputs::*Input;
};

// quarnel-cli's wording, so that --help reads as its does.
const TText_Option Text_Options[] = {
    {"clock-rate", "TEXT", "the clock rate in Hz (1.500e9)", &TPlanner_Inputs::Clock_Rate},
    {"step", "S", "the memory grows in steps of S words (128)", &TPlanner_Inputs::Step},
    {"min-size", "M", "from the least multiple of S at or above M words (S)", &TPlanner_Inputs::Min_Size},
    {"max-size", "M", "up to M words, S <= M <= 2147483647 (8323072)", &TPlanner_Inputs::Max_Size},
    {"tolerance-ppm", "T", "stop at the first size within T ppm of every tone", &TPlanner_Inputs::Tolerance_PPM},
    {"candidates", "K", "list the last K candidates, the choice among them (12)", &TPlanner_Inputs::Candidates},
    {"bits", "B", "word width, 2 to 16 bits (9): amplitudes 0 .. 2^B-1", &TPlanner_Inputs::Bits},
    {"phase", "DEG", "the sine's phase at word 0 in degrees (0)", &TPlanner_Inputs::Phase},
    {"amplitude", "A", "the swing as a fraction of full scale, 0 < A <= 1 (1)", &TPlanner_Inputs::Amplitude},
    {"format", "NAME", "the file format: text coe mif hex mem c csv bin vhdl sv lmem npy float (text)",
     &TPlanner_Inputs::Format},
    {"name", "NAME", "the table's name in c, vhdl and sv, a C identifier (sine_table)", &TPlanner_Inputs::Name},
    {"file-name", "TEXT", "the file that Write writes (File_Name.txt)", &TPlanner_Inputs::File_Name},
};

// A separator option's one ASCII character; none for another text.
std::optional<char> Separator(const QString& text) {
  if (text.size() != 1 || text[0].unicode() > 0x7f) return std::nullopt;
  return static_cast<char>(text[0].unicode());
}

// The usage errors of a sum's options that quarnel-cli gives before any work.
std::optional<QString> Sum_Fault(const QCommandLineParser& parser, const TPlanner_Inputs& inputs,
                                 const QCommandLineOption& sum, std::initializer_list<const QCommandLineOption*> sums) {
  for (const auto* option : sums)
    if (parser.isSet(*option) && !parser.isSet(sum))
      return "--" + option->names().front() + " needs --sum with one of the commands plan, write or analyse";
  if (!tone_sum::Phase_Law_Named(inputs.Phase_Law.toStdString()))
    return QString::fromStdString(tone_sum::Unknown_Phase_Law_Text("--phase-law", inputs.Phase_Law.toStdString()));
  if (!inputs.Phases.isEmpty() && parser.isSet("phase-law"))
    return QStringLiteral("--tone-phase and --phase-law exclude each other");
  for (const auto& [name, given] :
       {std::pair{"--tone-level", inputs.Levels.size()}, std::pair{"--tone-phase", inputs.Phases.size()}})
    if (given != 0 && given != inputs.Tones.size())
      return QStringLiteral("%1 is given %2 %3 for %4 %5: give it once per tone or not at all")
          .arg(name)
          .arg(given)
          .arg(given == 1 ? "time" : "times")
          .arg(inputs.Tones.size())
          .arg(inputs.Tones.size() == 1 ? "tone" : "tones");
  return std::nullopt;
}

}  // namespace

void Apply_Instrument(const instruments::TInstrument& preset, TPlanner_Inputs& inputs) {
  inputs.Instrument = QString::fromStdString(preset.Name);
  if (preset.Step) inputs.Step = QString::number(*preset.Step);
  if (preset.Min_Size) inputs.Min_Size = QString::number(*preset.Min_Size);
  if (preset.Max_Size) inputs.Max_Size = QString::number(*preset.Max_Size);
  inputs.Bits = QString::number(preset.Bits);
  inputs.Signed = preset.Signed;
  inputs.Align = preset.Align == table_formats::TAlign::Msb ? QStringLiteral("msb") : QStringLiteral("lsb");
}

TPlanner_Inputs Default_Inputs() {
  TPlanner_Inputs inputs;
  inputs.Clock_Rate = Initial(planning::TField::Clock_Rate_Edit);
  inputs.Tones = {Initial(planning::TField::Sine_Freq_Edit)};
  inputs.File_Name = Initial(planning::TField::File_Name_Edit);
  return inputs;
}

TPlanner_Command Read_Command_Line(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "The memory plan in a window: rank the memory sizes for the clock rate and the tones, look at each\n"
      "candidate's spectrum and write its sine table, as quarnel-cli plan write does.");
  const QCommandLineOption help({"h", "help"}, "print this text");
  const QCommandLineOption version("version", "print the program's name and version");
  const QCommandLineOption tone("tone", "a tone in Hz; repeat for several (200.0e6)", "TEXT");
  const QCommandLineOption is_signed("signed", "two's complement -2^(B-1) .. 2^(B-1)-1 (default: 0 .. 2^B-1)");
  const QCommandLineOption instrument(
      "instrument", "an instrument's step, sizes, bits, signedness and alignment; the options given beside it win",
      "NAME");
  const QCommandLineOption align("align", "lsb or msb: where a word sits in bin, npy and c (lsb)", "SIDE");
  const QCommandLineOption endian("endian", "little or big: the byte order of bin (little)", "ORDER");
  const QCommandLineOption no_header("no-header", "csv without its header line");
  const QCommandLineOption no_comment("no-comment", "c, vhdl and sv without the origin comment");
  const QCommandLineOption quarter_wave("quarter-wave", "the first quarter of one period alone");
  const QCommandLineOption sum("sum", "one table of the sum of the tones, not one a tone");
  const QCommandLineOption level("tone-level", "a sum's tone's level in dBFS, once per tone (scaled to the peak)",
                                 "DB");
  const QCommandLineOption tone_phase("tone-phase", "a sum's tone's phase in degrees, once per tone", "DEG");
  const QCommandLineOption law(
      "phase-law", "a sum's phases without --tone-phase: zero, newman, schroeder, random:SEED (newman)", "LAW");
  const QCommandLineOption decimal("decimal-separator", "one ASCII character (default: from the locale)", "C");
  const QCommandLineOption thousands("thousands-separator", "one ASCII character (default: from the locale)", "C");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(decimal);
  parser.addOption(thousands);
  bool added_tone = false;
  for (const auto& option : Text_Options) {
    parser.addOption(QCommandLineOption(option.Name, option.Help, option.Value_Name));
    if (QString(option.Name) == "tolerance-ppm" && !added_tone) {
      parser.addOption(tone);
      added_tone = true;
    }
    if (QString(option.Name) == "bits") parser.addOption(is_signed);
  }
  for (const auto* option :
       {&instrument, &align, &endian, &no_header, &no_comment, &quarter_wave, &sum, &level, &tone_phase, &law})
    parser.addOption(*option);
  TPlanner_Command command;
  command.Inputs = Default_Inputs();
  if (!parser.parse(QStringList{"quarnel-planner"} + arguments)) {
    command.Usage_Error = parser.errorText();
    return command;
  }
  if (parser.isSet(help)) {
    // Qt names the program as it was started; the manual page wants its name.
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: quarnel-planner [options]"));
    command.Print = text;
    return command;
  }
  if (parser.isSet(version)) {
    command.Print = QStringLiteral("quarnel-planner " QUARNEL_VERSION "\n");
    return command;
  }
  // The planner takes no command: each word is one quarnel-cli does not know here.
  if (!parser.positionalArguments().isEmpty()) {
    command.Usage_Error = "unknown command " + parser.positionalArguments().front();
    return command;
  }
  auto format = number_text::Number_Format();
  for (const auto& [option, field] : {std::pair{&decimal, &number_text::TNumber_Format::Decimal_Separator},
                                      std::pair{&thousands, &number_text::TNumber_Format::Thousands_Separator}}) {
    if (!parser.isSet(*option)) continue;
    const auto separator = Separator(parser.value(*option));
    if (!separator) {
      // quarnel-cli's words, so that both refuse alike.
      command.Usage_Error = "a separator is one ASCII character " + parser.value(*option);
      return command;
    }
    format.*field = *separator;
  }
  number_text::Set_Number_Format(format);
  if (parser.isSet(instrument)) {
    const QString name = parser.values(instrument).back();
    const auto* preset = instruments::Instrument_Named(name.toStdString());
    if (preset == nullptr) {
      command.Usage_Error =
          QString::fromStdString(instruments::Unknown_Instrument_Text("--instrument", name.toStdString()));
      return command;
    }
    Apply_Instrument(*preset, command.Inputs);
  }
  for (const auto& option : Text_Options)
    if (parser.isSet(option.Name)) command.Inputs.*(option.Input) = parser.values(option.Name).back();
  for (const auto& [option, input, no, yes] : {std::tuple{&align, &TPlanner_Inputs::Align, "lsb", "msb"},
                                               std::tuple{&endian, &TPlanner_Inputs::Endian, "little", "big"}}) {
    if (!parser.isSet(*option)) continue;
    const QString value = parser.values(*option).back();
    if (value != no && value != yes) {
      command.Usage_Error =
          QStringLiteral("--%1 takes %2 or %3, not \"%4\"").arg(option->names().front(), no, yes, value);
      return command;
    }
    command.Inputs.*input = value;
  }
  command.Inputs.Csv_Header = !parser.isSet(no_header);
  command.Inputs.Comment = !parser.isSet(no_comment);
  command.Inputs.Quarter_Wave = parser.isSet(quarter_wave);
  if (parser.isSet(tone)) command.Inputs.Tones = parser.values(tone);
  command.Inputs.Signed = command.Inputs.Signed || parser.isSet(is_signed);
  command.Inputs.Sum = parser.isSet(sum);
  command.Inputs.Levels = parser.values(level);
  command.Inputs.Phases = parser.values(tone_phase);
  if (parser.isSet(law)) command.Inputs.Phase_Law = parser.values(law).back();
  if (const auto fault = Sum_Fault(parser, command.Inputs, sum, {&level, &tone_phase, &law})) {
    command.Usage_Error = *fault;
    return command;
  }
  // The format is a list in the window: a name that is none is refused here, as quarnel-cli refuses it.
  const std::string format_name = command.Inputs.Format.toStdString();
  const auto chosen = table_formats::Format_Named(format_name);
  if (!chosen) {
    command.Usage_Error = QString::fromStdString(table_formats::Unknown_Format_Text("--format", format_name));
  } else if (const auto fault = table_formats::Name_Fault_Text("--name", *chosen, command.Inputs.Name.toStdString())) {
    command.Usage_Error = QString::fromStdString(*fault);
  }
  return command;
}

}  // namespace planner
