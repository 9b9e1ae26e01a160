/*
 * Does the exact arithmetic between a wanted frequency and a tuning word, and writes the results
 * as text. Tuning_Word rounds to a whole step, Played_Frequency maps that step back to hertz, and
 * Reduced strips the word's factors of two. The fault functions return a message or nothing, and
 * Frequency_Fault judges the same rounded word that Tuning_Word gives.
 */
#include "nco/tuning.hpp"

#include <algorithm>
#include <cassert>

#include "planning/whole_periods.hpp"
#include "platform/text.hpp"

namespace nco {

namespace {

mpz_class Power_Of_Two(unsigned bits) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 2, bits);
  return power;
}

// The exponent of prime in value (> 0), value divided by it.
unsigned Strip_Factor(mpz_class& value, unsigned long prime) {
  unsigned count = 0;
  while (mpz_divisible_ui_p(value.get_mpz_t(), prime) != 0) {
    mpz_divexact_ui(value.get_mpz_t(), value.get_mpz_t(), prime);
    ++count;
  }
  return count;
}

}  // namespace

mpz_class Tuning_Word(const mpq_class& wanted, const mpq_class& clock, unsigned bits) {
  // 10000000 Hz at a 250000000 Hz clock with 32 bits gives 171798691.84, so the word is 171798692.
  return planning::Nearest_Whole(wanted * Power_Of_Two(bits) / clock);
}

mpq_class Played_Frequency(const mpz_class& word, const mpq_class& clock, unsigned bits) {
  mpq_class played = word * clock / Power_Of_Two(bits);
  played.canonicalize();
  return played;
}

TReduced_Accumulator Reduced(const mpz_class& word, unsigned bits) {
  assert(word > 0);
  // The index of the lowest set bit is the power of two in word; 0 has no such bit, hence the
  // assert. 171798692 has t = 2, so 32 bits become 30 and the step 42949673.
  const auto t = static_cast<unsigned>(mpz_scan1(word.get_mpz_t(), 0));
  TReduced_Accumulator reduced{bits - std::min(t, bits), word};
  mpz_fdiv_q_2exp(reduced.Step.get_mpz_t(), word.get_mpz_t(), t);
  return reduced;
}

std::string Exact_Decimal_Text(const mpq_class& value, char separator) {
  mpz_class rest = value.get_den();
  const unsigned twos = Strip_Factor(rest, 2);
  const unsigned fives = Strip_Factor(rest, 5);
  assert(rest == 1);
  // The larger exponent gives the smallest power of ten that the denominator divides, which makes
  // the division below exact: 1/40 has 2^3 and 5, so 3 decimals and scaled 25.
  const unsigned decimals = std::max(twos, fives);
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, decimals);
  const mpz_class scaled = abs(value.get_num()) * ten_power / value.get_den();
  std::string digits = scaled.get_str();
  // Padding leaves a digit before the separator: 25 with 3 decimals becomes 0025, then 0.025.
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  if (decimals > 0) digits.insert(digits.size() - decimals, 1, separator);
  return value < 0 ? "-" + digits : digits;
}

std::string Hex_Text(const mpz_class& word, unsigned bits) {
  std::string digits = word.get_str(16);
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  const std::size_t width = (bits + 3) / 4;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return "0x" + digits;
}

std::optional<std::string> Widths_Fault(std::string_view accumulator_name, std::string_view rom_name,
                                        unsigned accumulator_bits, unsigned rom_bits) {
  if (accumulator_bits < rom_bits)
    return platform::Concat({accumulator_name, " ", std::to_string(accumulator_bits), " is below ", rom_name, " ",
                             std::to_string(rom_bits)});
  return std::nullopt;
}

std::optional<std::string> Frequency_Fault(std::string_view frequency_name, std::string_view text,
                                           const mpq_class& wanted, const mpq_class& clock, unsigned bits) {
  const mpz_class word = Tuning_Word(wanted, clock, bits);
  if (wanted * 2 >= clock) return platform::Concat({frequency_name, " ", text, " is at or above half the clock rate"});
  // A frequency below half the clock can still round up to it: 7.6 Hz at a 16 Hz clock with 4 bits
  // gives the word 8, and 8 * 2 reaches 16.
  if (word * 2 >= Power_Of_Two(bits))
    return platform::Concat({frequency_name, " ", text, " rounds to the tuning word 2^", std::to_string(bits - 1),
                             ": half the clock rate"});
  if (word == 0)
    return platform::Concat({frequency_name, " ", text,
                             " gives the tuning word 0: it is below half a step of the clock rate / 2^",
                             std::to_string(bits)});
  return std::nullopt;
}

}  // namespace nco
