/*
 * Turns the text of a table request into numbers and words the complaints for values out of range.
 * The path through the window's fields throws on bad input, while the checks on single values
 * return a message or nothing, so that a shell decides how to report it. No state is kept between
 * calls.
 */
#include "planning/table_request.hpp"

#include <charconv>
#include <cmath>
#include <numeric>

#include "number_text/conversions.hpp"
#include "number_text/exact_decimal.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace planning {

namespace {

using platform::Concat;

// The clock rate that scales the frequencies. A NaN is an invalid operation,
// as in every checked calculation; zero or a negative rate would give
// frequencies of zero or below. +inf stays: its frequencies read "inf".
double Scaled_Clock_Rate(const std::string& text) {
  const double clock_rate = number_text::Text_To_Float(text);
  if (std::isnan(clock_rate)) throw platform::EInvalidOp();
  // A text such as 1e-400 is positive, yet its double is 0. This test must come before the general
  // one below, which would otherwise report it as a rate of zero or less.
  if (clock_rate == 0.0 &&
      number_text::Is_Positive(number_text::Text_To_Exact_Decimal(text, number_text::Number_Format())))
    throw platform::EAnalyseError(platform::EAnalyseError::TKind::Clock_Rate_Underflows, text);
  if (!(clock_rate > 0.0)) throw platform::EAnalyseError(platform::EAnalyseError::TKind::Clock_Rate, text);
  return clock_rate;
}

}  // namespace

std::vector<std::int32_t> Word_Values(const std::uint16_t* amplitudes, std::size_t count, const TWord_Shape& word) {
  std::vector<std::int32_t> values(count);
  // With 9 signed bits, amplitude 0 becomes -256 and 511 becomes 255.
  for (std::size_t i = 0; i < count; ++i) values[i] = Word_Value(amplitudes[i], word.Bits, word.Signed);
  return values;
}

TTable_Request Read_Table_Request(const TField_Access& fields, const TWord_Shape& word, TClock_Use clock) {
  const std::string clock_text = fields.Read_Text(TField::Clock_Rate_Edit);
  TTable_Request request;
  request.Clock_Rate =
      clock == TClock_Use::Scaled ? Scaled_Clock_Rate(clock_text) : number_text::Text_To_Float(clock_text);
  request.Divisor = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  // Without the test, a size of -1 would convert to 4294967295 words.
  request.Words = N > 0 ? static_cast<std::uint32_t>(N) : 0;
  request.Word = word;
  return request;
}

std::uint32_t Pattern_Words(std::uint32_t words, std::uint64_t periods) {
  // The gcd divides words, so it fits 32 bits even when periods does not. For 12 words and 8
  // periods it is 4, and the pattern repeats after 3 words.
  return words / static_cast<std::uint32_t>(std::gcd(std::uint64_t{words}, periods));
}

std::optional<std::uint32_t> Whole_Number(std::string_view text, TWhole_Range range) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Parsing must stop exactly at the end, which rejects "12 " and "12x". The number is held in 64
  // bits, so 4294967297 fails the range test instead of wrapping to 1.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < range.Lowest ||
      number > range.Highest)
    return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

std::string Whole_Number_Fault(std::string_view name, TWhole_Range range, std::string_view text) {
  return Concat({name, " takes a whole number from ", std::to_string(range.Lowest), " to ",
                 std::to_string(range.Highest), ", not \"", text, "\""});
}

std::optional<std::string> Phase_Fault(std::string_view name, std::string_view text, double degrees) {
  // Infinities and NaN go first, since the next check would also refuse them, but as too large.
  if (!std::isfinite(degrees)) return Concat({name, " takes a finite number of degrees, not \"", text, "\""});
  if (!Phase_Allowed(degrees))
    return Concat({name, " ", text, " is too large: its radians overflow a double (about 5.72e307 degrees at most)"});
  return std::nullopt;
}

std::optional<std::string> Amplitude_Fault(std::string_view name, std::string_view text, double amplitude) {
  // A NaN fails both comparisons and is refused here too.
  if (!Amplitude_Allowed(amplitude)) return Concat({name, " takes a number above 0 and at most 1, not \"", text, "\""});
  return std::nullopt;
}

std::optional<std::string> Sizes_Fault(const TSize_Names& names, std::uint32_t step,
                                       std::optional<std::uint32_t> min_size, std::uint32_t max_size) {
  if (max_size < step)
    return Concat({names.Max_Size, " ", std::to_string(max_size), " is below ", names.Step, " ", std::to_string(step)});
  // Equal sizes pass, and an absent minimum is not checked.
  if (min_size && *min_size > max_size)
    return Concat(
        {names.Min_Size, " ", std::to_string(*min_size), " is above ", names.Max_Size, " ", std::to_string(max_size)});
  return std::nullopt;
}

}  // namespace planning
