#pragma once
// The objects of `quarnel-cli --json`: the plan and the analysis report with
// their numbers at full precision, an infinity as the string "inf" or "-inf",
// and an integer too large for 64 bits as its decimal string.

#include <nlohmann/json.hpp>
#include <vector>

#include "memory_plan/plan_command.hpp"
#include "nco/nco_command.hpp"
#include "spectrum/analyse.hpp"

namespace app {

using TJson = nlohmann::ordered_json;

// {"exact_size", "candidates": [{"size", "tones": [{"tone_hz", "periods",
// "played_hz", "error_ppm", "wrap_error_ps", "pattern_words", "sinad_db",
// "sfdr_dbc", "divisor"}]}], "choice": {"size", "table_tone", "divisor"}}; a
// figure not measured or of a table without a sine is null; an error beyond
// the largest double is its six significant digits as a string ("1e+322").
TJson Plan_Json(const memory_plan::TPlan& plan);

// {"Table_Words": 1920, "Periods": 256.0, ...}: the report's lines as keys; a
// line of a frequency and its level as {"hz": 400000000.0, "dbc": -63.22}, its
// "dbc" the word "carrier", "tone" or "dc" where the line has it; a level in
// dBFS (a sum's tones) as "dbfs"; a line of two frequencies (IMD2_dBc ..) as
// the array of both.
TJson Report_Json(const std::vector<spectrum::TReport_Item>& items);

// {"channels": [{"Tuning_Word": 171798692, "Tuning_Word_Hex": "0x0A3D70A4",
// "Played_Frequency_Hz": "10000000.00931322574615478515625", ...}]} with the
// report's lines as keys, each exact frequency as its decimal string, a spur
// as {"hz": "...", "dbc": -72.25}; with a map, {"map": [{"wanted_hz",
// "tuning_word", "played_hz", "band_spur", "worst_spur"}]}, a spur null where
// there is none.
TJson Nco_Json(const nco::TNco_Result& result);

}  // namespace app
