#pragma once
// What a table is, whoever asks for it: the window's write, quarnel-cli's
// write, analyse and plan, Python. A shell maps its own syntax (fields,
// options, keyword arguments) onto a TTable_Request; the checks and their
// messages below are the ones every shell shows, each naming the input as
// that shell spells it ("--phase" or "phase").

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine_shape.hpp"

namespace planning {

// The table's word: its width and coding, and its sine.
struct TWord_Shape {
  int Bits = Default_Bits;  // 1..16
  bool Signed = false;      // two's complement -2^(Bits-1) .. 2^(Bits-1) - 1, else 0 .. 2^Bits - 1
  double Phase_Degrees = 0.0;
  double Amplitude = 1.0;

  TSine_Shape Sine() const { return {Bits, Phase_Degrees, Amplitude}; }
};

// The value v of amplitude a as the table holds it: a, or a - 2^(bits-1) in
// two's complement.
inline std::int32_t Word_Value(std::uint16_t a, int bits, bool is_signed) {
  return is_signed ? std::int32_t{a} - (std::int32_t{1} << (bits - 1)) : std::int32_t{a};
}

// The values of amplitudes[0 .. count - 1] as the table holds them.
std::vector<std::int32_t> Word_Values(const std::uint16_t* amplitudes, std::size_t count, const TWord_Shape& word);

struct TTable_Request {
  double Clock_Rate = 0.0;  // the rate the table is played at
  double Divisor = 0.0;     // D: words a period
  std::uint32_t Words = 0;  // N; a size of 0 or below reads as 0
  TWord_Shape Word;
};

// What a command does with the clock rate. Only the analysis scales its
// frequencies by it; the table file never uses it.
enum class TClock_Use { Checked, Scaled };

// A rate in Hz that a table can be planned for: finite and above 0.
inline bool Rate_Allowed(double rate) { return std::isfinite(rate) && rate > 0.0; }

// The words after which a table of words words (at least 1) that holds a
// whole number of periods repeats: words / gcd(words, periods).
std::uint32_t Pattern_Words(std::uint32_t words, std::uint64_t periods);

// Reads Clock_Rate_Edit, Divisor_Edit and Min_Memory_Size_Edit in that order,
// each raising its conversion error. A Scaled clock rate that is NaN raises
// EInvalidOp, one positive whose double is 0 or one of 0 or below
// EAnalyseError, before the divisor is read; +inf stays.
TTable_Request Read_Table_Request(const TField_Access& fields, const TWord_Shape& word, TClock_Use clock);

// A whole number's range, inclusive.
struct TWhole_Range {
  std::uint32_t Lowest;
  std::uint32_t Highest;
};

inline constexpr TWhole_Range Bits_Range{Min_Bits, Max_Bits};
// A memory size, step or count of a search: 1 .. 2^31 - 1.
inline constexpr TWhole_Range Size_Range{1, Max_Memory_Size};

// text as decimal digits alone (no sign, no blank) in range; none otherwise.
std::optional<std::uint32_t> Whole_Number(std::string_view text, TWhole_Range range);

// NAME takes a whole number from LOWEST to HIGHEST, not "TEXT"
std::string Whole_Number_Fault(std::string_view name, TWhole_Range range, std::string_view text);

// None for a phase in degrees that a table takes, else why not:
//   NAME takes a finite number of degrees, not "TEXT"
//   NAME TEXT is too large: its radians overflow a double (about 5.72e307 degrees at most)
std::optional<std::string> Phase_Fault(std::string_view name, std::string_view text, double degrees);

// None for an amplitude that a table takes, else why not:
//   NAME takes a number above 0 and at most 1, not "TEXT"
std::optional<std::string> Amplitude_Fault(std::string_view name, std::string_view text, double amplitude);

// How a shell spells the sizes of a search.
struct TSize_Names {
  std::string_view Step, Min_Size, Max_Size;
};

// None for sizes that a search takes, else why not (the step first):
//   MAX_SIZE M is below STEP S
//   MIN_SIZE m is above MAX_SIZE M
std::optional<std::string> Sizes_Fault(const TSize_Names& names, std::uint32_t step,
                                       std::optional<std::uint32_t> min_size, std::uint32_t max_size);

}  // namespace planning
