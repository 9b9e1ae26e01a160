/*
 * Turns the results of a plan, a spectrum analysis and a phase-accumulator run into JSON objects
 * that keep their keys in insertion order. Small helpers give each kind of number a form that JSON
 * can hold, and the three builders at the end walk a result and assemble its rows from them. The
 * inputs are only read, and nothing is kept from one call to the next.
 */
#include "app/json_output.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "nco/tuning.hpp"

namespace app {

namespace {

TJson Number(double value) {
  // The JSON library prints an infinity as null, which here stands for an absent figure, so it
  // becomes a string first. A NaN passes this test and prints as null.
  if (std::isinf(value)) return value > 0.0 ? "inf" : "-inf";
  return value;
}

TJson Figure(const std::optional<double>& value) { return value ? Number(*value) : TJson(nullptr); }

// A negative value fails the unsigned test too, so -1 becomes the string "-1". With a 64-bit
// unsigned long, 2^64 - 1 is still a number and 2^64 a string.
TJson Integer(const mpz_class& value) {
  if (mpz_fits_ulong_p(value.get_mpz_t())) return static_cast<std::uint64_t>(value.get_ui());
  return value.get_str();
}

// An exact value as the nearest double; beyond the doubles, its six
// significant digits as a string ("1e+322"), never an infinity.
TJson Exact(const mpq_class& value) {
  const double nearest = memory_plan::Nearest_Double(value);
  if (std::isinf(nearest)) return memory_plan::Six_Digits_Text(value);
  return nearest;
}

TJson Tone_Json(const memory_plan::TTone_Row& row) {
  return {{"tone_hz", Number(row.Tone_Hz)},
          {"periods", Integer(row.Periods)},
          {"played_hz", Number(row.Played_Hz)},
          {"error_ppm", Exact(row.Error_PPM)},
          {"wrap_error_ps", Exact(row.Wrap_Error_PS)},
          {"pattern_words", row.Pattern_Words},
          {"sinad_db", Figure(row.SINAD_dB)},
          {"sfdr_dbc", Figure(row.SFDR_dBc)},
          {"divisor", row.Divisor}};
}

// The second frequency of a line of two, with its level or word.
TJson Level_Json(const spectrum::TReport_Level& level) {
  // A numeric level wins; the word is read only where there is none.
  if (level.Level_dBc) return {{"hz", Number(level.Value)}, {"dbc", Number(*level.Level_dBc)}};
  return {{"hz", Number(level.Value)}, {"dbc", level.Level_Word}};
}

// The separator is fixed, so these strings do not follow the decimal separator chosen for the
// fields.
std::string Exact_Hz(const mpq_class& value) { return nco::Exact_Decimal_Text(value, '.'); }

TJson Spur_Json(const std::optional<nco::TNco_Line>& line) {
  if (!line) return nullptr;
  return {{"hz", Exact_Hz(line->Frequency_Hz)}, {"dbc", Number(line->Level_dBc)}};
}

TJson Channel_Json(const nco::TNco_Report& report) {
  TJson channel{{"Tuning_Word", Integer(report.Tuning_Word)},
                {"Tuning_Word_Hex", nco::Hex_Text(report.Tuning_Word, report.Accumulator_Bits)},
                {"Played_Frequency_Hz", Exact_Hz(report.Played_Hz)},
                {"Frequency_Error_Hz", Exact_Hz(report.Error_Hz)},
                {"Frequency_Error_PPM", Exact(report.Error_PPM)},
                {"Output_Period_Clocks", Integer(report.Period_Clocks)},
                {"Carrier_Frequency_Hz", Exact_Hz(report.Carrier_Hz)},
                {"SINAD_dB", Number(report.SINAD_dB)},
                {"SFDR_dBc", Number(report.SFDR_dBc)},
                {"Worst_Spur_Frequency_Hz", report.Worst_Spur_Hz ? TJson(Exact_Hz(*report.Worst_Spur_Hz)) : TJson()},
                {"ENOB_bits", Number(report.ENOB_bits)}};
  // Keys count from 1. An empty entry keeps its key with a null value, so three entries give
  // Spur_1 to Spur_3 whatever they hold.
  for (std::size_t s = 0; s < report.Spurs.size(); ++s)
    channel["Spur_" + std::to_string(s + 1)] = Spur_Json(report.Spurs[s]);
  return channel;
}

}  // namespace

TJson Nco_Json(const nco::TNco_Result& result) {
  // A map with rows replaces the channels altogether.
  if (!result.Map.empty()) {
    TJson rows = TJson::array();
    for (const auto& row : result.Map)
      rows.push_back({{"wanted_hz", Exact_Hz(row.Wanted_Hz)},
                      {"tuning_word", Integer(row.Tuning_Word)},
                      {"played_hz", Exact_Hz(row.Played_Hz)},
                      {"band_spur", Spur_Json(row.Band_Spur)},
                      {"worst_spur", Spur_Json(row.Worst_Spur)}});
    // The inner pair starts with a string, so the library reads the outer braces as an object with
    // one key, not as an array.
    return {{"map", std::move(rows)}};
  }
  TJson channels = TJson::array();
  for (const auto& report : result.Channels) channels.push_back(Channel_Json(report));
  return {{"channels", std::move(channels)}};
}

TJson Plan_Json(const memory_plan::TPlan& plan) {
  TJson candidates = TJson::array();
  for (const auto& candidate : plan.Candidates) {
    TJson tones = TJson::array();
    for (const auto& row : candidate.Tones) tones.push_back(Tone_Json(row));
    TJson line = {{"size", candidate.Size}, {"tones", std::move(tones)}};
    // Without a crest factor the key is left out, not set to null.
    if (candidate.Crest_Factor_dB) line["crest_factor_db"] = Number(*candidate.Crest_Factor_dB);
    candidates.push_back(std::move(line));
  }
  // The plan must hold at least one candidate: the last one is the choice, and back() on an empty
  // list is undefined.
  const memory_plan::TCandidate& choice = plan.Candidates.back();
  // Every channel's divisor: each tone of a sum plays from its own table.
  TJson divisors = TJson::array();
  for (const auto& row : choice.Tones) divisors.push_back(row.Divisor);
  // Table_Tone is an index from 0 but is printed from 1: index 0 gives "table_tone": 1 with the
  // first row's divisor. An index past the choice's tones makes at() throw.
  return {{"exact_size", Integer(plan.Exact_Size)},
          {"candidates", std::move(candidates)},
          {"choice",
           {{"size", choice.Size},
            {"table_tone", plan.Table_Tone + 1},
            {"divisor", choice.Tones.at(plan.Table_Tone).Divisor},
            {"divisors", std::move(divisors)}}}};
}

TJson Report_Json(const std::vector<spectrum::TReport_Item>& items) {
  // Starts as an object so that an empty list gives {} and not null.
  TJson report = TJson::object();
  for (const auto& item : items) {
    // The cast drops the fraction, so that a count prints as 1920 and not 1920.0.
    TJson value = !item.Value    ? TJson(nullptr)
                  : item.Pattern ? Number(*item.Value)
                                 : TJson(static_cast<std::uint64_t>(*item.Value));
    const char* unit = item.Level_In_dBFS ? "dbfs" : "dbc";
    if (item.Level_dBc)
      value = {{"hz", std::move(value)}, {unit, Number(*item.Level_dBc)}};
    else if (!item.Level_Word.empty())
      value = {{"hz", std::move(value)}, {unit, item.Level_Word}};
    // Adding a key works on an object or null, but the library throws on a bare number, so a value
    // with a phase needs a level or a word as well.
    if (item.Phase_Degrees) value["deg"] = Number(*item.Phase_Degrees);
    // Comes last, so that the level and phase above stay with the first frequency.
    if (item.Second) value = TJson::array({std::move(value), Level_Json(*item.Second)});
    // NPR_dB, one line a notch: a list of their values.
    if (item.Name == "NPR_dB") {
      // The first notch finds null, which push_back turns into an array, so even a single notch
      // gives a list.
      report[item.Name].push_back(std::move(value));
      continue;
    }
    report[std::string(item.Name)] = std::move(value);
  }
  return report;
}

}  // namespace app
