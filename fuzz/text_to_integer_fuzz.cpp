// Text_To_Integer against a plain reference: the whole input is the field
// text. Both must agree on validity and value, and a rejected text must raise
// EConvertError naming the text exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reference_reader.hpp"
#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

unsigned Digit_Value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 99;
}

// The base a prefix selects, and the prefix's length.
std::pair<unsigned, std::size_t> Prefix(std::string_view t) {
  if (t.starts_with("0x") || t.starts_with("0X")) return {16, 2};
  if (t.starts_with('$') || t.starts_with('x') || t.starts_with('X')) return {16, 1};
  if (t.starts_with('&')) return {8, 1};
  if (t.starts_with('%')) return {2, 1};
  return {10, 0};
}

std::optional<std::int32_t> Reference_Text_To_Integer(std::string_view s) {
  if (s.size() > 255) return std::nullopt;
  std::string_view t = s;
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  const auto [base, prefix_length] = Prefix(t);
  t.remove_prefix(prefix_length);
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  // 128 bits hold every magnitude up to the limit times the base plus a digit.
  unsigned __int128 magnitude = 0;
  const unsigned __int128 limit = base != 10 ? ~std::uint64_t{0} : (std::uint64_t{1} << 63) - (negative ? 0 : 1);
  for (const char c : t) {
    const unsigned digit = Digit_Value(c);
    if (digit >= base) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  const auto low = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
  return static_cast<std::int32_t>(low);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = Reference_Text_To_Integer(text);
  try {
    const std::int32_t got = number_text::Text_To_Integer(text);
    if (!want) fuzz::Fail("Text_To_Integer accepts a text that is no integer", text, std::to_string(got));
    if (got != *want)
      fuzz::Fail("Text_To_Integer value", text, "got " + std::to_string(got) + ", want " + std::to_string(*want));
  } catch (const platform::EConvertError& error) {
    if (want) fuzz::Fail("Text_To_Integer rejects an integer", text, "want " + std::to_string(*want));
    if (error.Message() != "\"" + std::string(text) + "\" is an invalid integer")
      fuzz::Fail("Text_To_Integer message", text, error.Message());
  }
  return 0;
}
