#pragma once
// quarnel-planner's command line: the options of quarnel-cli that a plan and
// its write read, as texts the window starts with. The window reads them as
// it reads what the user types, so a text that does not read shows beside its
// input rather than ending the program.

#include <QString>
#include <QStringList>
#include <optional>

#include "instruments/instruments.hpp"

namespace planner {

// The window's inputs as texts; Default_Inputs() gives quarnel-cli's defaults.
struct TPlanner_Inputs {
  QString Clock_Rate;
  QStringList Tones;  // at least one
  QString Step;
  QString Min_Size;  // empty: the step
  QString Max_Size;
  QString Tolerance_PPM;  // empty: none
  QString Candidates;
  QString Bits;
  bool Signed = false;
  QString Phase;
  QString Amplitude;
  QString Format;
  QString Name;
  QString File_Name;
  // The file's layout; each applies where the format takes it.
  QString Align;              // bin, npy and c
  QString Endian;             // bin
  bool Csv_Header = true;     // csv
  bool Comment = true;        // c, vhdl and sv: the origin comment
  bool Quarter_Wave = false;  // the first quarter of one period alone
  QString Instrument;         // the preset that set the sizes and the word, if any
  // One table of the sum of the tones; its levels (dBFS) and phases (degrees)
  // are each none or one a tone, the phase law for phases not given.
  bool Sum = false;
  QStringList Levels, Phases;
  QString Phase_Law;
};

// What the command line asks: run with inputs, or print a text and end.
struct TPlanner_Command {
  TPlanner_Inputs Inputs;
  std::optional<QString> Print;  // --help or --version: the text for stdout
  std::optional<QString> Usage_Error;
  std::optional<QString> Error;  // a number that does not read, as quarnel-cli's error (exit 1)
};

// Reads the arguments after the program's name as quarnel-cli reads them
// before plan write, with its refusals. Separators given with
// --decimal-separator and --thousands-separator are set for the program.
TPlanner_Command Read_Command_Line(const QStringList& arguments);

// Sets what the preset sets: the sizes it gives, the word and the alignment.
void Apply_Instrument(const instruments::TInstrument& preset, TPlanner_Inputs& inputs);

// The texts of the window's defaults: the initial fields and quarnel-cli's.
TPlanner_Inputs Default_Inputs();

// The inputs as "Label: text" lines, a list's one a line: what the planner
// prints in place of its window under QUARNEL_PLANNER_PRINT_INPUTS, so that
// tests compare its reading of a command line with quarnel-cli's.
QString Inputs_Text(const TPlanner_Inputs& inputs);

}  // namespace planner
