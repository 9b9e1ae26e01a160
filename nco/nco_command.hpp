#pragma once
// The command `nco`: reads the clock rate and the wanted frequencies from the
// fields (Sine_Freq_Edit unless tones are given), builds the ROM, and
// reports each channel's tuning word and output (nco_report.hpp), or maps a
// band (nco_map.hpp). It then gives the fields the ROM's table, the divisor
// and size 2^P, so that a write after it writes the ROM, and the origin
// comment's lines of the accumulator.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "nco/nco_map.hpp"
#include "nco/nco_report.hpp"
#include "nco/tuning.hpp"
#include "planning/field_access.hpp"
#include "planning/table_request.hpp"
#include "table_formats/table_formats.hpp"

namespace nco {

struct TNco_Request {
  unsigned Accumulator_Bits = Default_Accumulator_Bits;
  unsigned ROM_Address_Bits = Default_ROM_Address_Bits;  // at most Accumulator_Bits
  planning::TWord_Shape Word;
  bool Quarter_Wave = false;  // phase 0 alone
  std::size_t Spurs = Default_Spurs;
  std::vector<std::string> Tones;  // none: Sine_Freq_Edit's text
  std::optional<std::string> Map_Text;
};

// How a shell spells the inputs that a fault names.
struct TNco_Names {
  std::string_view Tone;       // "--tone"
  std::string_view Sine_Freq;  // "--sine-freq"
  std::string_view Map;        // "--nco-map"
};

// An input that the NCO cannot take, named as the shell spells it: the
// shell's usage error.
struct TNco_Fault {
  std::string Message;
};

struct TNco_Result {
  mpq_class Clock;
  std::vector<std::string> Tone_Texts;
  std::vector<TNco_Report> Channels;  // one a tone, without a map
  std::vector<TMap_Row> Map;
  std::vector<table_formats::TOrigin_Line> Origin;  // Accumulator_Bits, ROM_Address_Bits, Tuning_Word
  std::uint32_t ROM_Words = 0;
};

// Runs the command. A clock rate or frequency text that is no positive
// number raises the plan's errors (number_text::Read_Exact_Rate); a
// frequency the accumulator cannot play or a band that fails Band_Fault
// raises TNco_Fault; memory that runs out, std::bad_alloc.
TNco_Result Run_Nco(const planning::TField_Access& fields, const TNco_Request& request, const TNco_Names& names);

// Gives the fields the ROM's table: Divisor_Edit and Min_Memory_Size_Edit 2^P.
void Apply_Nco(planning::TField_Access& fields, const TNco_Result& result);

// The most lines a plot draws: the strongest, down to -160 dBc.
inline constexpr std::size_t Max_Plot_Lines = 200000;

// Draws the spectrum of the first channel's output to plot_file, SVG or PNG
// by its extension (spectrum/plot.hpp), replaced as the table file is; a map
// draws none. Raises what TPlot_File raises, std::bad_alloc.
void Plot_Nco(const TNco_Request& request, const TNco_Result& result, std::string_view plot_file);

// The report's text: each channel's lines, each block after a "Channel: K"
// line when there are several; or the map's rows.
std::string Nco_Text(const TNco_Result& result);

}  // namespace nco
