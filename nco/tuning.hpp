#pragma once
// The tuning of a phase accumulator of A bits that steps by the tuning word W
// each clock of rate F: its top P bits address a ROM of one sine period in
// 2^P words. W is the whole number nearest f 2^A / F (ties to even), computed
// exactly, and the accumulator plays W F / 2^A Hz, a finite decimal since F
// is one and 2^A divides a power of ten.
//
// With d = gcd(W, 2^A) = 2^t the accumulator only ever holds multiples of d:
// it is one of A - t bits stepping by W / d, whose output repeats every
// 2^(A - t) clocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

namespace nco {

inline constexpr unsigned Min_Accumulator_Bits = 1;
inline constexpr unsigned Max_Accumulator_Bits = 64;
// A ROM of 2^26 words is the largest table the spectrum is measured for.
inline constexpr unsigned Min_ROM_Address_Bits = 2;
inline constexpr unsigned Max_ROM_Address_Bits = 26;
// What an FPGA's NCO most often has: a 32-bit accumulator, a ROM of 4,096 words.
inline constexpr unsigned Default_Accumulator_Bits = 32;
inline constexpr unsigned Default_ROM_Address_Bits = 12;

// The whole number nearest wanted 2^bits / clock, ties to even; clock > 0.
mpz_class Tuning_Word(const mpq_class& wanted, const mpq_class& clock, unsigned bits);

// W F / 2^bits.
mpq_class Played_Frequency(const mpz_class& word, const mpq_class& clock, unsigned bits);

// The accumulator that W really drives: A - t bits stepping by the odd W / 2^t.
struct TReduced_Accumulator {
  unsigned Bits = 0;
  mpz_class Step;
};
// word > 0.
TReduced_Accumulator Reduced(const mpz_class& word, unsigned bits);

// The exact decimal of value, whose reduced denominator must divide a power
// of ten (asserted), with separator before the decimals; none for a whole
// number: 10000000.00931322574615478515625, -0.5, 250.
std::string Exact_Decimal_Text(const mpq_class& value, char separator);

// W as upper-case hex digits with "0x", ceil(bits / 4) of them: 0x0A3D70A4.
std::string Hex_Text(const mpz_class& word, unsigned bits);

// None for accumulator and ROM widths that an NCO takes, else why not,
// each input named as the shell spells it:
//   ACCUMULATOR takes a whole number from 1 to 64, not "TEXT" (read by the shell)
//   ROM takes a whole number from 2 to 26 ...
//   ACCUMULATOR 8 is below ROM 10
std::optional<std::string> Widths_Fault(std::string_view accumulator_name, std::string_view rom_name,
                                        unsigned accumulator_bits, unsigned rom_bits);

// None for a wanted frequency the accumulator can play, else why not:
//   FREQUENCY TEXT is at or above half the clock rate
//   FREQUENCY TEXT rounds to the tuning word 2^(A-1): half the clock rate
//   FREQUENCY TEXT gives the tuning word 0: it is below half a step of the clock rate / 2^A
std::optional<std::string> Frequency_Fault(std::string_view frequency_name, std::string_view text,
                                           const mpq_class& wanted, const mpq_class& clock, unsigned bits);

}  // namespace nco
