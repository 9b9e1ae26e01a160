#pragma once
// Instrument presets: the memory granularity, sizes and word of an instrument
// family, from resources/instruments.json, which holds each value with the
// document it comes from. The data is built into the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planning/table_request.hpp"

namespace instruments {

// What a preset sets; a value the data leaves out keeps the shell's own.
struct TInstrument {
  std::string Name;   // as --instrument takes it: "m8190a-14"
  std::string Title;  // "Keysight M8190A arbitrary waveform generator, 14-bit mode"
  std::optional<std::uint32_t> Step;
  std::optional<std::uint32_t> Min_Size;
  std::optional<std::uint32_t> Max_Size;
  int Bits = 0;
  bool Signed = false;
  planning::TAlign Align = planning::TAlign::Lsb;
  std::string Loads;  // the words it loads, in a phrase
  std::vector<std::string> Caveats;
};

// The data file's text, as built in.
std::string_view Instruments_Json();

// Every preset in the data file's order, read once.
const std::vector<TInstrument>& Instruments();

// The preset of that name; none for another text.
const TInstrument* Instrument_Named(std::string_view name);

// Why name is no preset, the input named as the shell spells it, and the
// shell's word for the list of presets when it has one:
//   LABEL takes one of m8190a-14, ..., redpitaya-14 or list, not "NAME"
std::string Unknown_Instrument_Text(std::string_view label, std::string_view name, std::string_view list = {});

// The preset in one line: its name, title and values.
//   m8190a-14     Keysight ...: step 48, min-size 240, 14 bits signed, align msb
std::string Instrument_Line(const TInstrument& instrument);

}  // namespace instruments
