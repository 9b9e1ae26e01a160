#include <limits>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace number_text {

namespace {

constexpr std::size_t Max_Length = 255;

// The value of an ASCII digit in bases up to 16, or 16 for any other byte.
unsigned Digit_Value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 16;
}

// Reads the base prefix at text[pos], if any, and moves pos past it.
unsigned Read_Base(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return 10;
  switch (text[pos]) {
    case '$':
    case 'x':
    case 'X':
      ++pos;
      return 16;
    case '&':
      ++pos;
      return 8;
    case '%':
      ++pos;
      return 2;
    case '0':
      if (pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        pos += 2;
        return 16;
      }
      return 10;
    default:
      return 10;
  }
}

struct TMagnitude {
  bool Valid = false;
  bool Negative = false;
  std::uint64_t Value = 0;
};

TMagnitude Read_Magnitude(std::string_view text) {
  TMagnitude result;
  if (text.size() > Max_Length) return result;
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) result.Negative = text[pos++] == '-';
  const unsigned base = Read_Base(text, pos);
  // Leading zeros go, but never the last byte: "0" still has its digit.
  while (pos + 1 < text.size() && text[pos] == '0') ++pos;
  if (pos == text.size()) return result;

  // 2^63 - 1 for plain decimal, 2^63 for negative decimal, 2^64 - 1 otherwise.
  constexpr std::uint64_t Max_Signed = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t limit =
      base != 10 ? std::numeric_limits<std::uint64_t>::max() : Max_Signed + (result.Negative ? 1u : 0u);
  for (; pos < text.size(); ++pos) {
    const unsigned digit = Digit_Value(text[pos]);
    if (digit >= base) return result;
    if (result.Value > (limit - digit) / base) return result;
    result.Value = result.Value * base + digit;
  }
  result.Valid = true;
  return result;
}

}  // namespace

std::int32_t Text_To_Integer(std::string_view text) {
  const TMagnitude magnitude = Read_Magnitude(text);
  if (!magnitude.Valid) throw platform::EConvertError(platform::EConvertError::TKind::Integer, text);
  // Negation and the cut to 32 bits are both modulo 2^n: the low 32 bits of
  // the two's complement, read as signed.
  const std::uint64_t value = magnitude.Negative ? 0 - magnitude.Value : magnitude.Value;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace number_text
