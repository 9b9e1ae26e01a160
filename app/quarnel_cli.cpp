// quarnel-cli: the window's two commands on fields held in memory, and the
// spectral purity report of the table.
//
//   quarnel-cli [OPTIONS] COMMAND...     COMMAND: calculate | write | analyse
//
// Options set a field's text before the commands run; the commands then run in
// order on the same fields and stop at the first error. The reports of the
// analyses that succeeded are printed first, then the fields, one
// "Label: text" line each, whether the commands failed or not. A large table
// shows its progress on stderr when that is a terminal.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_line.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/plot.hpp"
#include "table_formats/table_formats.hpp"

namespace {

using planning::TField;

constexpr std::string_view Usage =
    "usage: quarnel-cli [OPTIONS] COMMAND...\n"
    "\n"
    "Commands, run in order on the same fields; the first error stops them:\n"
    "  calculate    find the smallest memory size for the clock rate and sine frequency\n"
    "  write        write the sine table for the divisor and memory size to the file\n"
    "  analyse      report the spectral purity of that table (also: analyze)\n"
    "\n"
    "Options (a field's text before the commands run; defaults are the window's):\n"
    "  --clock-rate TEXT           Clock_Rate (1.500e9)\n"
    "  --sine-freq TEXT            Sine_Freq (200.0e6)\n"
    "  --divisor TEXT              Divisor (TBD)\n"
    "  --memory-size TEXT          Min_Memory_Size (TBD)\n"
    "  --file-name TEXT            File_Name (File_Name.txt)\n"
    "  --plot FILE                 with analyse: draw the spectrum to FILE (.svg or .png)\n"
    "  --decimal-separator C       one ASCII character (default: from the locale)\n"
    "  --thousands-separator C     one ASCII character (default: from the locale)\n"
    "\n"
    "The memory that calculate searches:\n"
    "  --step S                    the memory grows in steps of S words (128)\n"
    "  --max-size M                up to M words, S <= M <= 2147483647 (8323072)\n"
    "\n"
    "The table that write writes (analyse takes the same --bits and --signed):\n"
    "  --bits B                    word width, 1 to 16 bits (9): amplitudes 0 .. 2^B-1\n"
    "  --signed                    two's complement -2^(B-1) .. 2^(B-1)-1 (default: 0 .. 2^B-1)\n"
    "  --format NAME               the file format (text):\n"
    "      text   decimal, one word a line, CR LF (the window's file)\n"
    "      coe    FPGA block memory coefficient file, radix 16\n"
    "      mif    memory initialisation file, decimal\n"
    "      hex    Intel HEX, one word a record at word addresses\n"
    "      mem    Verilog $readmemh, one hex word a line\n"
    "      c      C header: static const sine_table[N] of (u)int8_t or (u)int16_t\n"
    "      csv    index,value\n"
    "      bin    2 bytes a word, little-endian\n"
    "  --help                      print this text\n"
    "  --version                   print the program's name and version\n"
    "\n"
    "Environment: QUARNEL_SINE=avx512|avx2|scalar forces that sine (default: the\n"
    "fastest this processor runs); the table is the same under every one.\n"
    "\n"
    "Prints every field as 'Label: text'. Exit 0 on success, 1 on an error (its\n"
    "message on stderr), 2 on a usage error or a sine this program cannot use.\n";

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

enum class TCommand { Calculate, Write, Analyse };

struct TInvocation {
  planning::TMemory_Fields Fields;
  std::optional<char> Decimal_Separator;
  std::optional<char> Thousands_Separator;
  planning::TMemory_Growth Growth;
  table_formats::TTable_Format Table;
  std::vector<TCommand> Commands;
  std::optional<std::string> Plot_File;
  bool Help = false;
  bool Version = false;
};

struct TUsage_Error {
  std::string Message;
};

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const auto part : parts) text += part;
  return text;
}

// "what argument", without a stray space when the argument is empty.
TUsage_Error Naming(std::string_view what, std::string_view argument) {
  return {argument.empty() ? std::string(what) : Concat({what, " ", argument})};
}

std::optional<char> Separator_Value(std::string_view value) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) > 0x7F) return std::nullopt;
  return value[0];
}

// value as decimal digits alone (no sign, no blank) in lowest .. highest.
std::uint32_t Whole_Number(std::string_view option, std::string_view value, std::uint32_t lowest,
                           std::uint32_t highest) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < lowest ||
      number > highest)
    throw TUsage_Error{Concat({option, " takes a whole number from ", std::to_string(lowest), " to ",
                               std::to_string(highest), ", not \"", value, "\""})};
  return static_cast<std::uint32_t>(number);
}

table_formats::TFormat Format_Value(std::string_view value) {
  if (const auto format = table_formats::Format_Named(value)) return *format;
  std::string names;
  for (const auto& row : table_formats::Format_Names) names.append(names.empty() ? "" : ", ").append(row.Name);
  throw TUsage_Error{Concat({"--format takes one of ", names, ", not \"", value, "\""})};
}

// Applies a table or memory option; false when the option is none of them.
bool Apply_Shape_Option(TInvocation& invocation, std::string_view option, std::string_view value) {
  if (option == "--bits") {
    invocation.Table.Bits = static_cast<int>(Whole_Number(option, value, 1, 16));
  } else if (option == "--format") {
    invocation.Table.Format = Format_Value(value);
  } else if (option == "--step") {
    invocation.Growth.Step = Whole_Number(option, value, 1, planning::Max_Memory_Size);
  } else if (option == "--max-size") {
    invocation.Growth.Max_Size = Whole_Number(option, value, 1, planning::Max_Memory_Size);
  } else {
    return false;
  }
  return true;
}

// Applies one option and its value; false when the option is unknown.
bool Apply_Option(TInvocation& invocation, std::string_view option, std::string_view value) {
  for (const auto& row : Field_Options) {
    if (row.Option == option) {
      invocation.Fields.Replace_Text(row.Field, value);
      return true;
    }
  }
  if (Apply_Shape_Option(invocation, option, value)) return true;
  if (option == "--plot") {
    if (!spectrum::Plot_Format_Of(value)) throw Naming("a plot file name ends in .svg or .png:", value);
    invocation.Plot_File = value;
    return true;
  }
  const bool is_decimal = option == "--decimal-separator";
  if (!is_decimal && option != "--thousands-separator") return false;
  const auto separator = Separator_Value(value);
  if (!separator) throw Naming("a separator is one ASCII character", value);
  (is_decimal ? invocation.Decimal_Separator : invocation.Thousands_Separator) = separator;
  return true;
}

void Parse_Argument(TInvocation& invocation, std::string_view argument, std::string_view*& next,
                    std::string_view* end) {
  if (argument == "--help" || argument == "-h") {
    invocation.Help = true;
  } else if (argument == "--version") {
    invocation.Version = true;
  } else if (argument == "calculate") {
    invocation.Commands.push_back(TCommand::Calculate);
  } else if (argument == "write") {
    invocation.Commands.push_back(TCommand::Write);
  } else if (argument == "analyse" || argument == "analyze") {
    invocation.Commands.push_back(TCommand::Analyse);
  } else if (argument == "--signed") {
    invocation.Table.Signed = true;
  } else if (argument.starts_with("--signed=")) {
    throw TUsage_Error{"--signed takes no value"};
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
    if (!Apply_Option(invocation, option, value)) throw Naming("unknown option", option);
  } else {
    throw Naming("unknown command", argument);
  }
}

TInvocation Parse(std::vector<std::string_view> arguments) {
  TInvocation invocation;
  std::string_view* next = arguments.data();
  std::string_view* const end = next + arguments.size();
  while (next != end) {
    const std::string_view argument = *next++;
    Parse_Argument(invocation, argument, next, end);
  }
  if (invocation.Commands.empty() && !invocation.Help && !invocation.Version) throw TUsage_Error{"no command given"};
  const bool analyses =
      std::find(invocation.Commands.begin(), invocation.Commands.end(), TCommand::Analyse) != invocation.Commands.end();
  if (invocation.Plot_File && !analyses && !invocation.Help && !invocation.Version)
    throw TUsage_Error{"--plot needs the command analyse"};
  const auto& growth = invocation.Growth;
  if (growth.Max_Size < growth.Step)
    throw TUsage_Error{
        Concat({"--max-size ", std::to_string(growth.Max_Size), " is below --step ", std::to_string(growth.Step)})};
  return invocation;
}

void Set_Separators(const TInvocation& invocation) {
  auto format = number_text::Read_System_Number_Format();
  if (invocation.Decimal_Separator) format.Decimal_Separator = *invocation.Decimal_Separator;
  if (invocation.Thousands_Separator) format.Thousands_Separator = *invocation.Thousands_Separator;
  number_text::Set_Number_Format(format);
}

// Runs one command; an analysis appends its report to reports.
void Run(TCommand command, TInvocation& invocation, const planning::TProgress& progress, std::string& reports) {
  switch (command) {
    case TCommand::Calculate:
      planning::Calculate_Min_Memory(invocation.Fields, invocation.Growth);
      break;
    case TCommand::Write:
      table_formats::Write_Sinewave_As(invocation.Fields, invocation.Table, progress);
      break;
    case TCommand::Analyse:
      reports += spectrum::Analyse_Sinewave(invocation.Fields, invocation.Table, invocation.Plot_File, progress);
      break;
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

// Runs the commands; returns the exit code.
int Run_Commands(TInvocation& invocation) {
  Set_Separators(invocation);
  app::TProgress_Line line(stderr);
  planning::TProgress progress;
  if (isatty(STDERR_FILENO) == 1)
    progress = [&line](planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
      line.Update(step, done, total);
    };
  std::string reports;
  try {
    for (const auto command : invocation.Commands) Run(command, invocation, progress, reports);
    line.Erase();
  } catch (const std::exception& error) {
    line.Erase();
    Print_Fields(reports, invocation.Fields);
    std::fflush(stdout);
    std::fprintf(stderr, "quarnel-cli: %s\n", error.what());
    return 1;
  }
  Print_Fields(reports, invocation.Fields);
  return 0;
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
    std::fprintf(stderr, "quarnel-cli: %s\n\n%s", error.Message.c_str(), Usage.data());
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

int main(int argc, char** argv) { return Close_Output(Run_Invocation(argc, argv)); }
