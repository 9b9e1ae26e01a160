/*
 * Turns the instrument JSON built into the program into preset records, and serves lookups and
 * user messages from them. The first call to Instruments() parses the text; later calls, the
 * lookup by name and the unknown-name message share that one constant list.
 */
#include "instruments/instruments.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "instruments_data.hpp"
#include "platform/text.hpp"

namespace instruments {

namespace {

using TJson = nlohmann::json;

// A value of the record, which the data gives with its source; none when the
// record leaves it out.
const TJson* Value_Of(const TJson& record, const char* key) {
  const auto found = record.find(key);
  // An explicit null counts as left out, but an entry present without a "value" member raises the
  // JSON library's exception.
  if (found == record.end() || found->is_null()) return nullptr;
  return &found->at("value");
}

std::optional<std::uint32_t> Size_Of(const TJson& record, const char* key) {
  if (const auto* value = Value_Of(record, key)) return value->get<std::uint32_t>();
  return std::nullopt;
}

TInstrument Read_Instrument(const TJson& record) {
  TInstrument instrument;
  instrument.Name = record.at("name").get<std::string>();
  instrument.Title = record.at("title").get<std::string>();
  instrument.Step = Size_Of(record, "step");
  instrument.Min_Size = Size_Of(record, "min_size");
  instrument.Max_Size = Size_Of(record, "max_size");
  // Bits and signed have no fallback, unlike the sizes: every record must give both.
  instrument.Bits = Value_Of(record, "bits")->get<int>();
  instrument.Signed = Value_Of(record, "signed")->get<bool>();
  // Without an entry the Lsb default stays; a text other than exactly "msb" also reads as Lsb.
  if (const auto* align = Value_Of(record, "align"))
    instrument.Align = align->get<std::string>() == "msb" ? planning::TAlign::Msb : planning::TAlign::Lsb;
  instrument.Loads = record.at("loads").get<std::string>();
  instrument.Caveats = record.at("caveats").get<std::vector<std::string>>();
  return instrument;
}

}  // namespace

std::string_view Instruments_Json() { return Instruments_Data; }

const std::vector<TInstrument>& Instruments() {
  // Initialised once even with several threads calling; if parsing throws, the next call tries
  // again. The records own copies of their strings, so the parsed JSON can go.
  static const std::vector<TInstrument> instruments = [] {
    const TJson data = TJson::parse(Instruments_Data);
    std::vector<TInstrument> read;
    for (const auto& record : data.at("instruments")) read.push_back(Read_Instrument(record));
    return read;
  }();
  return instruments;
}

// The match is exact, case included. The pointer leads into the static list, so the caller must
// not free it.
const TInstrument* Instrument_Named(std::string_view name) {
  const auto& all = Instruments();
  const auto found =
      std::find_if(all.begin(), all.end(), [name](const TInstrument& instrument) { return instrument.Name == name; });
  return found == all.end() ? nullptr : &*found;
}

std::string Unknown_Instrument_Text(std::string_view label, std::string_view name, std::string_view list) {
  std::string names;
  for (const auto& instrument : Instruments()) names.append(names.empty() ? "" : ", ").append(instrument.Name);
  if (!list.empty()) names.append(" or ").append(list);
  return platform::Concat({label, " takes one of ", names, ", not \"", name, "\""});
}

std::string Instrument_Line(const TInstrument& instrument) {
  std::string line = instrument.Name;
  // Titles line up at column 14: a 9-character name gets 5 spaces, and one of 14 or more still
  // gets one.
  line.append(std::max<std::size_t>(14, line.size() + 1) - line.size(), ' ').append(instrument.Title).append(":");
  const auto size = [&line](std::string_view what, const std::optional<std::uint32_t>& value) {
    // Each size ends in a comma because the bits always follow.
    if (value) line.append(" ").append(what).append(" ").append(std::to_string(*value)).append(",");
  };
  size("step", instrument.Step);
  size("min-size", instrument.Min_Size);
  size("max-size", instrument.Max_Size);
  line.append(" ")
      .append(std::to_string(instrument.Bits))
      .append(instrument.Signed ? " bits signed" : " bits unsigned");
  if (instrument.Align == planning::TAlign::Msb) line.append(", align msb");
  for (const auto& caveat : instrument.Caveats) line.append("; ").append(caveat);
  return line;
}

}  // namespace instruments
