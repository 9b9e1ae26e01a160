// quarnel-cli: the window's two commands on fields held in memory.
//
//   quarnel-cli [OPTIONS] COMMAND...     COMMAND: calculate | write
//
// Options set a field's text before the commands run; the commands then run in
// order on the same fields and stop at the first error. The fields are printed
// afterwards, one "Label: text" line each, whether the commands failed or not.

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"

namespace {

using planning::TField;

constexpr std::string_view Usage =
    "usage: quarnel-cli [OPTIONS] COMMAND...\n"
    "\n"
    "Commands, run in order on the same fields; the first error stops them:\n"
    "  calculate    find the smallest memory size for the clock rate and sine frequency\n"
    "  write        write the sine table for the divisor and memory size to the file\n"
    "\n"
    "Options (a field's text before the commands run; defaults are the window's):\n"
    "  --clock-rate TEXT           Clock_Rate (1.500e9)\n"
    "  --sine-freq TEXT            Sine_Freq (200.0e6)\n"
    "  --divisor TEXT              Divisor (TBD)\n"
    "  --memory-size TEXT          Min_Memory_Size (TBD)\n"
    "  --file-name TEXT            File_Name (File_Name.txt)\n"
    "  --decimal-separator C       one ASCII character (default: from the locale)\n"
    "  --thousands-separator C     one ASCII character (default: from the locale)\n"
    "  --help                      print this text\n"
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

enum class TCommand { Calculate, Write };

struct TInvocation {
  planning::TMemory_Fields Fields;
  std::optional<char> Decimal_Separator;
  std::optional<char> Thousands_Separator;
  std::vector<TCommand> Commands;
  bool Help = false;
};

struct TUsage_Error {
  std::string_view What;
  std::string_view Argument;
};

std::optional<char> Separator_Value(std::string_view value) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) > 0x7F) return std::nullopt;
  return value[0];
}

// Applies one option and its value; false when the option is unknown.
bool Apply_Option(TInvocation& invocation, std::string_view option, std::string_view value) {
  for (const auto& row : Field_Options) {
    if (row.Option == option) {
      invocation.Fields.Replace_Text(row.Field, value);
      return true;
    }
  }
  const bool is_decimal = option == "--decimal-separator";
  if (!is_decimal && option != "--thousands-separator") return false;
  const auto separator = Separator_Value(value);
  if (!separator) throw TUsage_Error{"a separator is one ASCII character", value};
  (is_decimal ? invocation.Decimal_Separator : invocation.Thousands_Separator) = separator;
  return true;
}

void Parse_Argument(TInvocation& invocation, std::string_view argument, std::string_view*& next,
                    std::string_view* end) {
  if (argument == "--help" || argument == "-h") {
    invocation.Help = true;
  } else if (argument == "calculate") {
    invocation.Commands.push_back(TCommand::Calculate);
  } else if (argument == "write") {
    invocation.Commands.push_back(TCommand::Write);
  } else if (argument.starts_with("--")) {
    std::string_view option = argument;
    std::string_view value;
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    } else if (next != end) {
      value = *next++;
    } else {
      throw TUsage_Error{"missing value for", argument};
    }
    if (!Apply_Option(invocation, option, value)) throw TUsage_Error{"unknown option", option};
  } else {
    throw TUsage_Error{"unknown command", argument};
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
  if (invocation.Commands.empty() && !invocation.Help) throw TUsage_Error{"no command given", ""};
  return invocation;
}

void Set_Separators(const TInvocation& invocation) {
  auto format = number_text::Read_System_Number_Format();
  if (invocation.Decimal_Separator) format.Decimal_Separator = *invocation.Decimal_Separator;
  if (invocation.Thousands_Separator) format.Thousands_Separator = *invocation.Thousands_Separator;
  number_text::Set_Number_Format(format);
}

void Run(TCommand command, planning::TField_Access& fields) {
  switch (command) {
    case TCommand::Calculate:
      planning::Calculate_Min_Memory(fields);
      break;
    case TCommand::Write:
      planning::Write_Sinewave(fields);
      break;
  }
}

void Print_Fields(const planning::TField_Access& fields) {
  for (const auto& row : Labels) {
    const auto text = fields.Read_Text(row.Field);
    std::printf("%.*s: %.*s\n", static_cast<int>(row.Label.size()), row.Label.data(), static_cast<int>(text.size()),
                text.data());
  }
}

// Runs the commands; returns the exit code.
int Run_Commands(TInvocation& invocation) {
  Set_Separators(invocation);
  try {
    for (const auto command : invocation.Commands) Run(command, invocation.Fields);
  } catch (const std::exception& error) {
    Print_Fields(invocation.Fields);
    std::fflush(stdout);
    std::fprintf(stderr, "quarnel-cli: %s\n", error.what());
    return 1;
  }
  Print_Fields(invocation.Fields);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto invocation = Parse(std::vector<std::string_view>(argv + 1, argv + argc));
    if (invocation.Help) {
      std::fputs(Usage.data(), stdout);
      return 0;
    }
    static_cast<void>(planning::Table_Sine());
    return Run_Commands(invocation);
  } catch (const platform::ESine_Variant& error) {
    std::fprintf(stderr, "quarnel-cli: %s\n", error.what());
    return 2;
  } catch (const TUsage_Error& error) {
    std::fprintf(stderr, "quarnel-cli: %.*s%s%.*s\n\n%s", static_cast<int>(error.What.size()), error.What.data(),
                 error.Argument.empty() ? "" : " ", static_cast<int>(error.Argument.size()), error.Argument.data(),
                 Usage.data());
    return 2;
  }
}
