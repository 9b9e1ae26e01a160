// The conversions next to their std neighbours on the same pre-built inputs:
// Text_To_Float against std::from_chars, Format_Fixed against std::to_chars
// with the 17 significant digits it starts from.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"

namespace {

// Measures text-to-double and double-to-text conversion over batches of 4096 values. One seeded
// generator feeds every benchmark, either directly or through one of two text makers passed as a
// function pointer. Inputs are made before the timed loop, so only conversions are timed, and each
// pair of rivals works on equal data.
constexpr std::size_t Count = 4096;

std::vector<double> Values() {
  // The fixed seed makes each call return the same values, so separate benchmarks can build their
  // own copy.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  // Both ends are included: values run from 1e-8 to just under 1e16.
  std::uniform_int_distribution<int> exponent(-8, 15);
  std::vector<double> values(Count);
  for (auto& v : values) v = mantissa(random) * std::pow(10.0, exponent(random));
  return values;
}

// The shortest texts that read back to each value: up to 17 significant
// digits, often with an exponent.
std::vector<std::string> Shortest_Texts() {
  std::vector<std::string> texts;
  for (const double v : Values()) {
    char buffer[32];
    // to_chars writes no terminating null, so the returned end pointer bounds the string. The
    // shortest form of a double takes at most 24 characters, which fits in 32.
    texts.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  }
  return texts;
}

// The texts the fields hold: results with six decimals, as the divisor field
// shows them.
std::vector<std::string> Field_Texts() {
  std::vector<std::string> texts;
  for (const double v : Values())
    texts.push_back(number_text::Format_Fixed(number_text::TFixed_Pattern::Decimals_6, v));
  return texts;
}

using TTexts = std::vector<std::string> (*)();

void Text_To_Float(benchmark::State& state, TTexts make_texts) {
  const auto texts = make_texts();
  const number_text::TNumber_Format format;
  for (auto _ : state)
    for (const auto& text : texts) benchmark::DoNotOptimize(number_text::Text_To_Float(text, format));
  // One iteration converts the whole batch, so counting 4096 items for each gives a rate per
  // conversion.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Count));
}
BENCHMARK_CAPTURE(Text_To_Float, Shortest, Shortest_Texts);
BENCHMARK_CAPTURE(Text_To_Float, Field, Field_Texts);

void Std_From_Chars(benchmark::State& state, TTexts make_texts) {
  const auto texts = make_texts();
  for (auto _ : state)
    for (const auto& text : texts) {
      // from_chars leaves its target unchanged when it fails, so the value starts defined.
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Count));
}
BENCHMARK_CAPTURE(Std_From_Chars, Shortest, Shortest_Texts);
BENCHMARK_CAPTURE(Std_From_Chars, Field, Field_Texts);

void Format_Fixed(benchmark::State& state) {
  const auto values = Values();
  const number_text::TNumber_Format format;
  char buffer[number_text::Format_Fixed_Max];
  for (auto _ : state)
    for (const double v : values) {
      benchmark::DoNotOptimize(number_text::Format_Fixed(buffer, number_text::TFixed_Pattern::Decimals_6, v, format));
      // The buffer is overwritten for each value and never read here; the clobber makes the
      // compiler treat its bytes as used and keep the writes.
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Count));
}
BENCHMARK(Format_Fixed);

void Std_To_Chars_17_Digits(benchmark::State& state) {
  const auto values = Values();
  char buffer[32];
  for (auto _ : state)
    for (const double v : values) {
      // Precision 16 counts the digits after the point; with the one before it that makes 17.
      benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Count));
}
BENCHMARK(Std_To_Chars_17_Digits);

}  // namespace
