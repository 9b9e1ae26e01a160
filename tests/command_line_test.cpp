/*
 * Turns command lines into per-command settings and compares the outcome with fixed expectations.
 * A line is split into words and parsed; a refused line is judged by its exact message, an
 * accepted one by its steps, fields and flags. Tests of numbers go one stage further: they set the
 * separators, copy the settings of the first step and pass them to settings::Read_Numbers, which
 * fills them in place. The separators outlive a test, so the tests that loop over rows set them
 * per row and finish with Set_Number_Format({}). The last test holds the settings table against
 * the Python stub.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "number_text/number_format.hpp"
#include "platform/errors.hpp"
#include "settings/command_line.hpp"

namespace {

using planning::TField;
using settings::TCommand;

// The arguments split at blanks, kept alive for the views that Parse keeps.
class TArguments {
public:
  // For "--bits 12" the first blank is at 6, giving "--bits" and start 7; no further blank is
  // found, so min() clips npos to the size 9, giving "12", and start 10 ends the loop. An empty
  // line gives no words and a blank at the end adds none, but two blanks in a row give an empty
  // word. There is no quoting, so a value cannot hold a blank.
  explicit TArguments(std::string_view line) {
    for (std::size_t start = 0; start < line.size();) {
      const std::size_t end = std::min(line.find(' ', start), line.size());
      Words.emplace_back(line.substr(start, end - start));
      start = end + 1;
    }
  }
  // The words go in without a program name in front, so the first word is already an option or a
  // command.
  settings::TInvocation Parse() const { return settings::Parse({Words.begin(), Words.end()}); }

private:
  // Owned copies, so the line may be a temporary such as "--instrument " + name.
  std::vector<std::string> Words;
};

// Returns the message of a refused line and the marker "no error" for an accepted one, so both
// kinds fit one table. Numbers are not read here, so a row can expect just what Parse itself
// finds. An exception of an unrelated type passes through and fails the test.
std::string Usage_Error(std::string_view line) {
  try {
    TArguments(line).Parse();
  } catch (const settings::TUsage_Error& error) {
    return error.Message;
  }
  return "no error";
}

// Message is the whole expected text, or "no error" for a line that Parse must accept.
struct TUsage_Row {
  // Last part of the googletest name, so it must be unique within its suite and consist of letters
  // and digits.
  const char* Name;
  const char* Arguments;
  const char* Message;
};

// Both suites below run on this fixture, so a row is selected by a name such as
// Order/CliOptions.RefusesWithTheUsageMessage/Accepted.
class CliOptions : public testing::TestWithParam<TUsage_Row> {};

// Usage_Error returns a std::string, so the comparison is by content although the row holds a
// plain pointer.
TEST_P(CliOptions, RefusesWithTheUsageMessage) { EXPECT_EQ(Usage_Error(GetParam().Arguments), GetParam().Message); }

// The process rows (cli_test.cpp) show every message; these pin the order of
// the checks.
INSTANTIATE_TEST_SUITE_P(Order, CliOptions,
                         testing::Values(
                             // No command is the first fault, before an option that no command reads.
                             TUsage_Row{"NoCommandWithOptions", "--bits 12", "no command given"},
                             // Checked with the settings that the later command gathers.
                             TUsage_Row{"MinAboveMaxAtTheLaterCommand", "calculate --min-size 300 --max-size 200 plan",
                                        "--min-size 300 is above --max-size 200"},
                             // Without --tone the plan has the one tone of --sine-freq.
                             TUsage_Row{"TableToneOfTheOneTone", "--table-tone 2 plan",
                                        "--table-tone 2 is beyond the 1 tone"},
                             TUsage_Row{"Accepted", "--bits 12 write", "no error"},
                             // An unknown option is named so wherever it stands, last included.
                             TUsage_Row{"UnknownLast", "calculate --bogus", "unknown option --bogus"},
                             TUsage_Row{"UnknownFirst", "--bogus calculate", "unknown option --bogus"},
                             TUsage_Row{"KnownWithoutValue", "calculate --bits", "missing value for --bits"},
                             // The list of presets is all that --instrument list prints.
                             TUsage_Row{"InstrumentListWithACommand", "--instrument list calculate",
                                        "--instrument list takes no command: calculate"},
                             TUsage_Row{"InstrumentListAlone", "--instrument list --json", "no error"}),
                         [](const auto& row) { return std::string(row.param.Name); });

// What a sum reads, and what it sets in the place of other options.
INSTANTIATE_TEST_SUITE_P(
    Sum, CliOptions,
    testing::Values(
        TUsage_Row{"ToneWithWriteAlone", "--tone 1e6 write", "--tone needs the command plan"},
        TUsage_Row{"ToneWithASum", "--tone 1e6 --tone 2e6 --sum write analyse", "no error"},
        TUsage_Row{"SumFromTheLaterCommand", "--tone 1e6 write --sum analyse", "no error"},
        TUsage_Row{"LevelWithoutSum", "--tone-level -7 write",
                   "--tone-level needs --sum with one of the commands plan, write or analyse"},
        TUsage_Row{"LevelBeforeTheSum", "write --tone-phase 0 analyse",
                   "--tone-phase needs --sum with one of the commands plan, write or analyse after it"},
        TUsage_Row{"LawWithCalculate", "--phase-law zero --sum calculate",
                   "--phase-law needs --sum with one of the commands plan, write or analyse"},
        TUsage_Row{"SumWithCalculate", "--sum calculate", "--sum needs one of the commands plan, write or analyse"},
        TUsage_Row{"SumTakesNoValue", "--sum=1 write", "--sum takes no value"},
        TUsage_Row{"Divisor", "--divisor 8 --sum write", "--sum takes no --divisor: the divisors come from the tones"},
        TUsage_Row{"TableTone", "--tone 1 --tone 2 --table-tone 2 --sum plan",
                   "--sum takes no --table-tone: the table is the sum of every tone"},
        TUsage_Row{"TableToneOfAPlanBeforeTheSum", "--tone 1 --tone 2 --table-tone 2 plan --sum write", "no error"},
        TUsage_Row{"Phase", "--phase 90 --sum write",
                   "--sum takes no --phase: the phases are the tones' (--tone-phase, --phase-law)"},
        TUsage_Row{"AmplitudeWithLevels", "--amplitude 0.5 --tone-level -6 --sum write",
                   "--amplitude and --tone-level exclude each other: the tones' levels are absolute"},
        TUsage_Row{"AmplitudeAlone", "--amplitude 0.5 --sum write", "no error"},
        TUsage_Row{"BestPhase", "--tone 1e6 --best-phase --sum analyse",
                   "--sum takes no --best-phase: the phases are the tones' (--tone-phase, --phase-law)"},
        TUsage_Row{"BestPhaseOfAnAnalysisBeforeTheSum", "--best-phase analyse --sum write", "no error"},
        TUsage_Row{"PhasesAndLaw", "--tone-phase 0 --phase-law zero --sum write",
                   "--tone-phase and --phase-law exclude each other"},
        TUsage_Row{"CrestTimeWithoutSum", "--crest-time 5 write",
                   "--crest-time needs --sum with one of the commands write or analyse"},
        TUsage_Row{"CrestTimeOfTheLaw", "--phase-law lowest-crest --crest-time 0.5 --sum write analyse", "no error"},
        TUsage_Row{"LevelsOfSomeTones", "--tone 1 --tone 2 --tone-level -7 --sum write",
                   "--tone-level is given 1 time for 2 tones: give it once per tone or not at all"},
        TUsage_Row{"PhasesOfTheOneTone", "--tone-phase 0 --tone-phase 90 --sum write",
                   "--tone-phase is given 2 times for 1 tone: give it once per tone or not at all"},
        TUsage_Row{"CombWithoutSum", "--comb 1e6,1e6,2 write",
                   "--comb needs --sum with one of the commands plan, write or analyse"},
        // A comb's tones count for the per-tone options before the separators are known.
        TUsage_Row{"CombCountsItsTones",
                   "--tone 1 --comb 1e6,1e6,2 --tone-level -9 --tone-level -9 --tone-level -9 --sum write", "no error"},
        TUsage_Row{"CombLevelsShort", "--comb 1e6;1e6;2 --tone-level -7 --sum write",
                   "--tone-level is given 1 time for 2 tones: give it once per tone or not at all"},
        TUsage_Row{"CombCountNotWhole", "--comb 1e6,1e6,2.5 --sum write",
                   "--comb's COUNT takes a whole number from 1 to 2147483647, not \"2.5\""},
        // Levels given anew replace the earlier ones, as tones do.
        TUsage_Row{"LevelsRenewed",
                   "--tone 1 --tone-level -7 --sum write --tone 2 --tone 3 --tone-level -6 "
                   "--tone-level -6 analyse",
                   "no error"}),
    [](const auto& row) { return std::string(row.param.Name); });

// Options apply from the next command on; those after the last command to
// every command; tones given anew replace the earlier ones.
TEST(CliOptionsSteps, EachCommandGetsTheOptionsBeforeIt) {
  // Four segments: tones 1 and 2 for plan, 12 bits for write, tone 3 for the second plan, nothing
  // new for analyse. The arguments are a named object because the result may hold views of their
  // words.
  const TArguments arguments("--tone 1 --tone 2 plan --bits 12 write --tone 3 plan analyse --signed");
  const auto invocation = arguments.Parse();
  // An assertion that ends the test, since the loop below indexes four steps without a further
  // check.
  ASSERT_EQ(invocation.Steps.size(), 4u);
  const std::vector<TCommand> commands = {TCommand::Plan, TCommand::Write, TCommand::Plan, TCommand::Analyse};
  for (std::size_t s = 0; s < commands.size(); ++s) {
    const auto& settings = invocation.Steps[s].Settings;
    EXPECT_EQ(invocation.Steps[s].Command, commands[s]) << s;
    // Holds from step 0 on, although --signed is the last word of the line.
    EXPECT_TRUE(settings.Table.Signed) << s;
    // The first plan stands before --bits 12 and keeps the default of 9; the other three steps
    // inherit 12, so a setting carries over from segment to segment until it is given again.
    EXPECT_EQ(settings.Table.Bits, s == 0 ? 9 : 12) << s;
  }
  // Two --tone options within one segment add up.
  EXPECT_EQ(invocation.Steps[0].Settings.Plan.Tones, (std::vector<std::string>{"1", "2"}));
  // The first --tone after a command starts a new list, so the result is 3 alone and not 1, 2, 3.
  EXPECT_EQ(invocation.Steps[2].Settings.Plan.Tones, (std::vector<std::string>{"3"}));
}

// The field options of the first segment set the fields at once; later ones
// wait for their command.
TEST(CliOptionsSteps, FieldOptionsSetTheFieldsOrWaitForTheirCommand) {
  const TArguments arguments("--divisor 7.5 calculate --divisor=8 write --memory-size 100");
  const auto invocation = arguments.Parse();
  // The 8 given for write must not have reached the field yet: calculate, which runs first, needs
  // 7.5.
  EXPECT_EQ(invocation.Fields.Read_Text(TField::Divisor_Edit), "7.5");
  // An option after the last command holds for the whole line, so it has no command to wait for
  // and is in the field straight after parsing.
  EXPECT_EQ(invocation.Fields.Read_Text(TField::Min_Memory_Size_Edit), "100");
  // Neither the 7.5, which is already in its field, nor the trailing --memory-size is queued here.
  EXPECT_TRUE(invocation.Steps[0].Field_Texts.empty());
  // Exactly one entry shows that --memory-size is not queued for write either; the check also
  // guards the index 0 below.
  ASSERT_EQ(invocation.Steps[1].Field_Texts.size(), 1u);
  // The form --divisor=8 arrives split at the equals sign, just as if the value were a word of its
  // own.
  EXPECT_EQ(invocation.Steps[1].Field_Texts[0].Option, "--divisor");
  EXPECT_EQ(invocation.Steps[1].Field_Texts[0].Value, "8");
}

// Every preset sets what its record in the data file holds, and leaves the
// rest at the defaults; the values are read from the file, not typed here.
TEST(CliOptionsInstruments, EachPresetSetsItsRecordsValues) {
  // The path is a macro that the build has to define. If the file cannot be opened, the JSON
  // parser meets empty input and throws, which fails the test.
  std::ifstream file(INSTRUMENTS_JSON);
  const auto data = nlohmann::json::parse(file);
  // The baseline for whatever a record leaves out.
  const settings::TSettings defaults;
  // Keeps the loop from passing on an empty list. Adding a preset to the data file means changing
  // this number too.
  ASSERT_EQ(data.at("instruments").size(), 6u);
  for (const auto& record : data.at("instruments")) {
    const auto name = record.at("name").get<std::string>();
    // Each value comes with its source: a document's title and page.
    for (const char* key : {"step", "min_size", "max_size", "bits", "signed", "align"}) {
      // A key may be absent here, but bits and signed are read unconditionally further down, so a
      // record without them fails there.
      if (!record.contains(key)) continue;
      // at() throws on a missing key, so a value without a source stops the test instead of being
      // skipped.
      const auto& source = record.at(key).at("source");
      EXPECT_FALSE(source.at("title").get<std::string>().empty()) << name << " " << key;
      EXPECT_FALSE(source.at("pages").get<std::string>().empty()) << name << " " << key;
    }
    // The type of the default decides how the JSON value is read. That is why align passes
    // std::string("lsb"): a bare literal would ask for a const char*.
    const auto value = [&record](const char* key, auto otherwise) {
      return record.contains(key) ? record.at(key).at("value").get<decltype(otherwise)>() : otherwise;
    };
    // The binary format is chosen because the preset's alignment has no effect with text. Two
    // commands show that the preset reaches both steps. The steps are stored in a variable because
    // the parsed result is a temporary that ends with this statement.
    const auto steps = TArguments("--instrument " + name + " --format bin calculate write").Parse().Steps;
    for (const auto& step : steps) {
      const auto& settings = step.Settings;
      EXPECT_EQ(settings.Growth.Step, value("step", defaults.Growth.Step)) << name;
      // The default is itself an optional, so the helper above would ask the JSON value for an
      // optional; the case is written out instead. Without the key the default is expected
      // unchanged.
      const auto min_size = record.contains("min_size")
                                ? std::optional(record.at("min_size").at("value").get<std::uint32_t>())
                                : defaults.Plan.Min_Size;
      EXPECT_EQ(settings.Plan.Min_Size, min_size) << name;
      EXPECT_EQ(settings.Growth.Max_Size, value("max_size", defaults.Growth.Max_Size)) << name;
      EXPECT_EQ(settings.Table.Bits, record.at("bits").at("value").get<int>()) << name;
      EXPECT_EQ(settings.Table.Signed, record.at("signed").at("value").get<bool>()) << name;
      // Compares two truth values: a record without align counts as "lsb", so the setting must
      // then differ from Msb.
      EXPECT_EQ(settings.Table.Align == table_formats::TAlign::Msb, value("align", std::string("lsb")) == "msb")
          << name;
    }
  }
}

// Options after a preset override it; those before it are overridden.
TEST(CliOptionsInstruments, LaterOptionsOverrideThePreset) {
  // The preset alone would give 14 bits and Msb, as the reverse order below shows. The second step
  // is examined, so the overrides must also outlast the first command.
  const auto after =
      TArguments("--instrument m8190a-14 --bits 10 --step 96 --align lsb --format bin calculate write").Parse();
  EXPECT_EQ(after.Steps[1].Settings.Table.Bits, 10);
  EXPECT_EQ(after.Steps[1].Settings.Growth.Step, 96u);
  EXPECT_EQ(after.Steps[1].Settings.Table.Align, table_formats::TAlign::Lsb);
  // The 10 bits are set first and then replaced by the preset's 14.
  const auto before = TArguments("--bits 10 --instrument m8190a-14 --format bin write").Parse();
  EXPECT_EQ(before.Steps[0].Settings.Table.Bits, 14);
  EXPECT_EQ(before.Steps[0].Settings.Table.Align, table_formats::TAlign::Msb);
  // The preset's layout applies where the format holds it; text holds none.
  EXPECT_EQ(TArguments("--instrument m8190a-14 write").Parse().Steps[0].Settings.Table.Align,
            table_formats::TAlign::Lsb);
  // The word list is not looked up as a preset: it sets a flag, and the line is accepted without a
  // command.
  EXPECT_TRUE(TArguments("--instrument list").Parse().List_Instruments);
}

// A line such as "--bits 12" without a command is refused with "no command given"; these flags
// lift that rule and leave the list of steps empty.
TEST(CliOptionsSteps, HelpAndVersionNeedNoCommand) {
  EXPECT_TRUE(TArguments("--help").Parse().Help);
  EXPECT_TRUE(TArguments("--version --json").Parse().Version);
  EXPECT_TRUE(TArguments("-h").Parse().Steps.empty());
}

// Numbers are read once the separators are known: a text that does not read
// is a conversion error, a number out of range a usage error.
TEST(CliOptionsNumbers, ReadWithTheSeparators) {
  // The first member is the decimal separator. It must be in place before Read_Numbers, which
  // turns the texts into numbers.
  number_text::Set_Number_Format({',', '.'});
  // The settings are copied out of the temporary result, so they can be changed after it is gone.
  auto settings = TArguments("--phase 22,5 --amplitude 0,5 write").Parse().Steps[0].Settings;
  settings::Read_Numbers(settings);
  // 22.5 and 0.5 have exact binary forms, so plain equality is sound.
  EXPECT_EQ(settings.Table.Phase_Degrees, 22.5);
  EXPECT_EQ(settings.Table.Amplitude, 0.5);
  // 1e308 still fits a double, whose largest value is about 1.80e308, but multiplied by pi it
  // would be about 3.14e308. Dividing 1.80e308 by pi gives the limit of 5.72e307 in the message.
  settings = TArguments("--phase 1e308 write").Parse().Steps[0].Settings;
  try {
    settings::Read_Numbers(settings);
    // Without this line a missing exception would go unnoticed. FAIL returns from the test rather
    // than throwing, so the handler below does not see it.
    FAIL() << "no error";
  } catch (const settings::TUsage_Error& error) {
    EXPECT_EQ(error.Message,
              "--phase 1e308 is too large: its radians overflow a double (about 5.72e307 degrees at most)");
  }
  // A text that is no number at all gives the conversion error, with the option's name put in
  // front of the usual wording.
  settings = TArguments("--amplitude abc write").Parse().Steps[0].Settings;
  try {
    settings::Read_Numbers(settings);
    FAIL() << "no error";
  } catch (const platform::EConvertError& error) {
    EXPECT_STREQ(error.what(), "--amplitude: \"abc\" is an invalid float");
  }
  // The word -1 is taken as the option's value despite its leading minus; the range check of
  // Read_Numbers then refuses it. Zero itself would be within the range.
  settings = TArguments("--tolerance-ppm -1 plan").Parse().Steps[0].Settings;
  try {
    settings::Read_Numbers(settings);
    FAIL() << "no error";
  } catch (const settings::TUsage_Error& error) {
    EXPECT_EQ(error.Message, "--tolerance-ppm takes a decimal number of at least 0, not \"-1\"");
  }
}

// --crest-time: seconds above 0 in the separators' form, read with the
// numbers; the default without it.
TEST(CliOptionsNumbers, CrestTimeIsAPositiveNumber) {
  // An empty Error marks a row that must be accepted; Seconds counts in that case alone.
  struct TRow {
    const char* Arguments;
    char Decimal;
    double Seconds;
    const char* Error;
  };
  // Without the option the result is 10 seconds. The bound 0 is itself refused while 1e-9 passes.
  // The texts nan and 1e999, the latter beyond the range of a double, get the same message as 0.
  const TRow rows[] = {
      {"", '.', 10.0, ""},
      {"--crest-time 0,25", ',', 0.25, ""},
      {"--crest-time 1e-9", '.', 1e-9, ""},
      {"--crest-time 0", '.', 0.0, "--crest-time takes a number of seconds above 0, not \"0\""},
      {"--crest-time -1", '.', 0.0, "--crest-time takes a number of seconds above 0, not \"-1\""},
      {"--crest-time nan", '.', 0.0, "--crest-time takes a number of seconds above 0, not \"nan\""},
      {"--crest-time 1e999", '.', 0.0, "--crest-time takes a number of seconds above 0, not \"1e999\""},
  };
  for (const auto& row : rows) {
    number_text::Set_Number_Format({row.Decimal, row.Decimal == ',' ? '.' : ','});
    // --crest-time is refused without --sum, so the sum is part of the fixed beginning of the
    // line.
    std::string line = "--phase-law lowest-crest --sum";
    // Joining an empty text would leave two blanks before write, and the splitter would make an
    // empty word of them.
    if (*row.Arguments != '\0') line += std::string(" ") + row.Arguments;
    // Parsing stays outside the try block: a refusal by Parse would escape and fail the test, so
    // the expected messages must come from Read_Numbers.
    auto settings = TArguments(line + " write").Parse().Steps[0].Settings;
    try {
      settings::Read_Numbers(settings);
      EXPECT_EQ(settings::Crest_Seconds(settings), row.Seconds) << row.Arguments;
      // Reached when nothing was thrown; a row that expects a message fails here.
      EXPECT_STREQ(row.Error, "") << row.Arguments;
    } catch (const settings::TUsage_Error& error) {
      // An accepted row has an empty Error, so an unexpected refusal fails here and shows its
      // message.
      EXPECT_EQ(error.Message, row.Error) << row.Arguments;
    }
  }
  number_text::Set_Number_Format({});
}

// A comb's tones are exact decimals, after the tones of --tone; its list
// separator is ',' or, where the decimal separator is ',', ';'.
TEST(CliOptionsNumbers, CombsAreExactDecimals) {
  // Tones are compared as texts, so their spelling counts as well as their value. Refused rows
  // leave the list empty, as it is not looked at.
  struct TRow {
    const char* Arguments;
    char Decimal;
    std::vector<std::string> Tones;
    const char* Error;
  };
  // START and SPACING are brought to the smaller of their exponents and added as whole numbers:
  // 1.5e6 and 250e3 become 1500e3 and 250e3, so the second tone is 1750e3. Likewise 1,5 and 0,25
  // give 150e-2 and 175e-2. A COUNT of 1 gives START alone.
  const TRow rows[] = {
      {"--comb 10e6,1e6,3", '.', {"10e6", "11e6", "12e6"}, ""},
      {"--comb 1.5e6,250e3,2", '.', {"1500e3", "1750e3"}, ""},
      // 0.1 + 0.2 is 0.3 exactly; a double would make it 0.30000000000000004.
      {"--comb 0.1,0.2,3", '.', {"1e-1", "3e-1", "5e-1"}, ""},
      {"--comb 1,5;0,25;2", ',', {"150e-2", "175e-2"}, ""},
      {"--tone 5e6 --comb 10e6,1e6,1 --comb 7,1,2", '.', {"5e6", "10e6", "7", "8"}, ""},
      {"--comb 10e6,1e6,1e6,3", '.', {}, "--comb takes START,SPACING,COUNT, not \"10e6,1e6,1e6,3\""},
      {"--comb 1,5,1,3", ',', {}, "--comb takes START;SPACING;COUNT, not \"1,5,1,3\""},
      {"--comb 0,1e6,3", '.', {}, "--comb's START takes a positive finite number, not \"0\""},
      {"--comb 1e6,-1,3", '.', {}, "--comb's SPACING takes a positive finite number, not \"-1\""},
      {"--comb 1e6,x,3", '.', {}, "--comb's SPACING takes a positive finite number, not \"x\""},
  };
  for (const auto& row : rows) {
    number_text::Set_Number_Format({row.Decimal, row.Decimal == ',' ? '.' : ','});
    // Parse lets these lines pass, the faulty ones included: START and SPACING are judged by
    // Read_Numbers, whereas a COUNT of 2.5 is already refused by Parse, as the row
    // CombCountNotWhole shows.
    auto settings = TArguments(std::string(row.Arguments) + " --sum write").Parse().Steps[0].Settings;
    try {
      settings::Read_Numbers(settings);
      // Texts from --tone stay as typed and come first; the combs follow in the order of the line.
      EXPECT_EQ(settings.Plan.Tones, row.Tones) << row.Arguments;
      EXPECT_STREQ(row.Error, "") << row.Arguments;
    } catch (const settings::TUsage_Error& error) {
      EXPECT_EQ(error.Message, row.Error) << row.Arguments;
    }
  }
  number_text::Set_Number_Format({});
}

// A notch leaves out the tones at LOW <= f <= HIGH, exactly, with their
// levels and phases; its list separator is that of --comb.
TEST(CliOptionsNumbers, NotchesLeaveOutTheirTones) {
  // Levels holds the level texts that remain, one per remaining tone, or none where the line gives
  // no levels.
  struct TRow {
    const char* Arguments;
    char Decimal;
    std::vector<std::string> Tones, Levels;
    const char* Error;
  };
  // In the first row 3e6 and 4e6 fall within 3e6 to 4.5e6, the lower bound included. In the
  // second, 2000000 matches 2e6 by value and not by spelling; it goes together with its level -11,
  // and the second notch then takes 3e6 and -12.
  const TRow rows[] = {
      {"--comb 1e6,1e6,6 --notch 3e6,4.5e6", '.', {"1e6", "2e6", "5e6", "6e6"}, {}, ""},
      {"--tone 1e6 --tone 2000000 --tone 3e6 --tone-level -10 --tone-level -11 --tone-level -12 --notch 2e6,2e6 "
       "--notch 3e6,3e6",
       '.',
       {"1e6"},
       {"-10"},
       ""},
      // 0.1 + 0.2 lies in [0.3, 1] exactly as decimals.
      {"--comb 0.1,0.2,3 --notch 0.3,1", '.', {"1e-1"}, {}, ""},
      {"--comb 1e6;1e6;3 --notch 1,5e6;2,5e6", ',', {"1e6", "3e6"}, {}, ""},
      {"--comb 1e6,1e6,3 --notch 0,1e9", '.', {}, {}, "--notch leaves out every tone"},
      {"--comb 1e6,1e6,3 --notch 5e6,3e6",
       '.',
       {},
       {},
       "--notch takes LOW,HIGH in Hz, 0 <= LOW <= HIGH, not \"5e6,3e6\""},
      {"--comb 1e6,1e6,3 --notch 5e6", '.', {}, {}, "--notch takes LOW,HIGH in Hz, 0 <= LOW <= HIGH, not \"5e6\""},
      {"--comb 1e6,1e6,3 --notch -1,3e6",
       '.',
       {},
       {},
       "--notch takes LOW,HIGH in Hz, 0 <= LOW <= HIGH, not \"-1,3e6\""},
      {"--comb 1e6,1e6,3 --notch 1,inf", '.', {}, {}, "--notch takes LOW,HIGH in Hz, 0 <= LOW <= HIGH, not \"1,inf\""},
  };
  for (const auto& row : rows) {
    number_text::Set_Number_Format({row.Decimal, row.Decimal == ',' ? '.' : ','});
    auto settings = TArguments(std::string(row.Arguments) + " --sum analyse").Parse().Steps[0].Settings;
    try {
      settings::Read_Numbers(settings);
      EXPECT_EQ(settings.Plan.Tones, row.Tones) << row.Arguments;
      // Levels belong to tones by position, so one left behind would shift the rest onto the wrong
      // tones.
      EXPECT_EQ(settings.Sum.Level_Texts, row.Levels) << row.Arguments;
      EXPECT_STREQ(row.Error, "") << row.Arguments;
    } catch (const settings::TUsage_Error& error) {
      // Also covers a notch over the whole comb, which is an error and not an empty list of tones.
      EXPECT_EQ(error.Message, row.Error) << row.Arguments;
    }
  }
  number_text::Set_Number_Format({});
}

}  // namespace

// Every keyword that the settings give Python is a parameter of the stub the
// type checkers read, and no two settings share an option or a keyword.
TEST(Settings, PythonStubAndTheTableAgree) {
  std::ifstream file(PYTHON_STUB);
  // The extra parentheses around the first iterator keep the compiler from reading this as a
  // function declaration.
  const std::string stub((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A stub that cannot be opened reads as an empty text, so a wrong path shows here and not as a
  // series of missing keywords.
  ASSERT_FALSE(stub.empty());
  std::vector<std::string_view> options, keywords;
  for (const auto& setting : settings::Settings()) {
    options.push_back(setting.Option);
    // Some settings may have no keyword; kept in the list, two empty ones would count as a
    // duplicate.
    if (setting.Keyword.empty()) continue;
    keywords.push_back(setting.Keyword);
    // The colon after the name and the blank or parenthesis before it rule out partial matches:
    // "size: " is not found inside "max_size: ". The parenthesis is for a first parameter.
    const std::string parameter = std::string(setting.Keyword) + ": ";
    EXPECT_TRUE(stub.find(" " + parameter) != std::string::npos || stub.find("(" + parameter) != std::string::npos)
        << setting.Keyword;
    // Compares addresses: the lookup must return the very entry of the table, not an equal copy.
    EXPECT_EQ(settings::Setting_Of_Keyword(setting.Keyword), &setting) << setting.Keyword;
  }
  for (auto* names : {&options, &keywords}) {
    // Sorting puts equal names next to each other, where adjacent_find can see them.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(std::adjacent_find(names->begin(), names->end()), names->end());
  }
}
