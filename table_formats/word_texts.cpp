/*
 * Builds lookup tables holding the text of each of the 2^bits words, indexed by amplitude.
 * Word_Texts gives decimal or hex digits, and Line_Texts appends a line's end to such a table;
 * Bit_Texts separately gives rows of '0' and '1'.
 */
#include "table_formats/word_texts.hpp"

#include <cassert>

#include "number_text/conversions.hpp"

namespace table_formats {

namespace {

constexpr std::array<char, 16> Hex_Digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

TWord_Text Decimal_Text(std::int32_t value) {
  TWord_Text text;
  char digits[number_text::Integer_To_Text_Max];
  // Converted in a buffer of the converter's own maximum, since Bytes holds just 7; values of at
  // most 16 bits need 6.
  const std::size_t length = number_text::Integer_To_Text(digits, std::int64_t{value});
  std::memcpy(text.Bytes.data(), digits, length);
  text.Length = static_cast<std::uint8_t>(length);
  return text;
}

TWord_Text Hex_Text(std::uint16_t pattern, int bits) {
  TWord_Text text;
  text.Length = static_cast<std::uint8_t>((bits + 3) / 4);
  // Fills from the last digit backwards, lowest four bits first, so leading zeros stay: 0x2A in 12
  // bits gives "02A".
  for (std::size_t k = text.Length; k-- > 0; pattern = static_cast<std::uint16_t>(pattern >> 4))
    text.Bytes[k] = Hex_Digits[pattern & 0xFu];
  return text;
}

}  // namespace

std::vector<TLine_Text> Line_Texts(const std::vector<TWord_Text>& words, std::string_view end) {
  std::vector<TLine_Text> lines(words.size());
  for (std::size_t a = 0; a < words.size(); ++a) {
    const std::size_t length = words[a].Length + end.size();
    // "-32768" with a two-byte end fills the 8 bytes exactly.
    assert(length <= lines[a].Bytes.size());
    std::memcpy(lines[a].Bytes.data(), words[a].Bytes.data(), words[a].Length);
    std::memcpy(lines[a].Bytes.data() + words[a].Length, end.data(), end.size());
    lines[a].Length = static_cast<std::uint8_t>(length);
  }
  return lines;
}

std::vector<TBit_Text> Bit_Texts(int bits, bool is_signed) {
  assert(bits >= 1 && bits <= 16);
  std::vector<TBit_Text> texts(std::size_t{1} << bits);
  for (std::size_t a = 0; a < texts.size(); ++a) {
    const unsigned pattern = Word_Pattern(static_cast<std::uint16_t>(a), bits, is_signed);
    // The top bit comes first: 110 in 3 bits gives '1', '1', '0', and the remaining bytes stay
    // zero.
    for (int k = 0; k < bits; ++k)
      texts[a][static_cast<std::size_t>(k)] = ((pattern >> (bits - 1 - k)) & 1u) != 0 ? '1' : '0';
  }
  return texts;
}

std::vector<TWord_Text> Word_Texts(int bits, bool is_signed, TRadix radix, int shift) {
  assert(bits >= 1 && bits + shift <= 16 && shift >= 0);
  std::vector<TWord_Text> texts(std::size_t{1} << bits);
  for (std::size_t a = 0; a < texts.size(); ++a) {
    const auto amplitude = static_cast<std::uint16_t>(a);
    // The shift scales decimal values only: signed 12-bit amplitude 0 with shift 4 gives -2048 *
    // 16 = -32768.
    texts[a] = radix == TRadix::Decimal ? Decimal_Text(Word_Value(amplitude, bits, is_signed) * (1 << shift))
                                        : Hex_Text(Word_Pattern(amplitude, bits, is_signed), bits);
  }
  return texts;
}

}  // namespace table_formats
