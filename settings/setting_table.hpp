#pragma once
// Every setting that a shell reads, described once: its spelling on the
// command line, in Python and in the planner, its default from the core's own
// constants, and the commands that read it. The shells read their input
// through it and name a setting in their own spelling in every message.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

enum class TCommand { Calculate, Plan, Write, Analyse, Nco };

// A set of commands, one bit each.
using TCommands = unsigned;
constexpr TCommands Bit(TCommand command) { return 1U << static_cast<unsigned>(command); }
inline constexpr TCommands Calculates = Bit(TCommand::Calculate);
inline constexpr TCommands Plans = Bit(TCommand::Plan);
inline constexpr TCommands Writes = Bit(TCommand::Write);
inline constexpr TCommands Analyses = Bit(TCommand::Analyse);
inline constexpr TCommands Ncos = Bit(TCommand::Nco);
inline constexpr TCommands Tables = Writes | Analyses | Plans;

// How a sum bears on a setting: none, it widens the commands that read it
// (write and analyse sum the tones), or the setting needs it.
enum class TSum_Use { None, Widens, Needed };

// The shells, each with its own spelling of a setting.
enum class TShell { Command_Line, Python, Planner };

struct TSetting {
  std::string_view Option;      // quarnel-cli and the planner's command line: "--max-size"
  std::string_view Keyword;     // Python's keyword: "max_size"; empty where Python has none
  std::string_view Label;       // the planner's input: "Maximum size"; empty where it has none
  std::string_view Value_Name;  // "M"; empty for a flag
  TCommands Commands = 0;       // the commands that read it, as its refusals name them; 0: the invocation
  TSum_Use Sum = TSum_Use::None;
  bool Nco = false;      // nco reads it too
  bool Field = false;    // one of the window's fields
  bool Planner = false;  // the planner's command line takes it
};

std::span<const TSetting> Settings();

// The setting of a command-line option or a Python keyword; none for another.
const TSetting* Setting_Of_Option(std::string_view option);
const TSetting* Setting_Of_Keyword(std::string_view keyword);

// The setting's name as the shell spells it: "--max-size", "max_size", "Maximum size".
std::string_view Shell_Name(const TSetting& setting, TShell shell);
std::string_view Shell_Name(std::string_view option, TShell shell);

// A setting's default as the shells show it, from the core's constants; none
// where it has none of its own (the field's initial text, the step).
std::optional<std::string> Default_Text(std::string_view option);

}  // namespace settings
