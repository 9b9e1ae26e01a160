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

// The window's inputs as texts; the defaults are quarnel-cli's.
struct TPlanner_Inputs {
  QString Clock_Rate;
  QStringList Tones;  // at least one
  QString Step = QStringLiteral("128");
  QString Min_Size;  // empty: the step
  QString Max_Size = QStringLiteral("8323072");
  QString Tolerance_PPM;  // empty: none
  QString Candidates = QStringLiteral("12");
  QString Bits = QStringLiteral("9");
  bool Signed = false;
  QString Phase = QStringLiteral("0");
  QString Amplitude = QStringLiteral("1");
  QString Format = QStringLiteral("text");
  QString Name = QStringLiteral("sine_table");
  QString File_Name;
  // The file's layout; each applies where the format takes it.
  QString Align = QStringLiteral("lsb");        // bin, npy and c
  QString Endian = QStringLiteral("little");    // bin
  bool Csv_Header = true;                       // csv
  bool Comment = true;                          // c, vhdl and sv: the origin comment
  bool Quarter_Wave = false;                    // the first quarter of one period alone
  QString Instrument = QStringLiteral("none");  // the preset that set the sizes and the word, if any
  // One table of the sum of the tones; its levels (dBFS) and phases (degrees)
  // are each none or one a tone, the phase law for phases not given.
  bool Sum = false;
  QStringList Levels, Phases;
  QString Phase_Law = QStringLiteral("newman");
};

// What the command line asks: run with inputs, or print a text and end.
struct TPlanner_Command {
  TPlanner_Inputs Inputs;
  std::optional<QString> Print;  // --help or --version: the text for stdout
  std::optional<QString> Usage_Error;
};

// Reads the arguments after the program's name. Separators given with
// --decimal-separator and --thousands-separator are set for the program.
TPlanner_Command Read_Command_Line(const QStringList& arguments);

// Sets what the preset sets: the sizes it gives, the word and the alignment.
void Apply_Instrument(const instruments::TInstrument& preset, TPlanner_Inputs& inputs);

// The texts of the window's defaults: the initial fields and quarnel-cli's.
TPlanner_Inputs Default_Inputs();

}  // namespace planner
