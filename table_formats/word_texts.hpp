#pragma once
// The pieces of text that the formats assemble line by line, prepared so that
// the loop over the words only copies bytes.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "planning/table_request.hpp"

namespace table_formats {

// A word's text, padded to 8 bytes so that it is copied whole; Length counts
// the bytes that belong to it. The longest is "-32768".
struct TWord_Text {
  std::array<char, 7> Bytes{};
  std::uint8_t Length = 0;
};

inline char* Put(char* at, const TWord_Text& text) {
  std::memcpy(at, &text, sizeof text);
  return at + text.Length;
}

// A word's text with its line's end, copied as 8 bytes whole; Length counts
// the bytes that belong to it. The longest is "-32768\r\n".
inline constexpr std::size_t Line_Text_Bytes = 8;

struct TLine_Text {
  std::array<char, Line_Text_Bytes> Bytes{};
  std::uint8_t Length = 0;
};

inline char* Put(char* at, const TLine_Text& text) {
  std::memcpy(at, text.Bytes.data(), text.Bytes.size());
  return at + text.Length;
}

enum class TRadix { Decimal, Hex };

// The text of every word, indexed by amplitude a (0 .. 2^bits - 1): the value
// v * 2^shift in decimal (a '-' before a negative one), or its bits-bit
// pattern as ceil(bits / 4) upper-case hex digits. bits + shift <= 16.
std::vector<TWord_Text> Word_Texts(int bits, bool is_signed, TRadix radix, int shift = 0);

// Each word's text followed by end, which leaves 8 bytes at most.
std::vector<TLine_Text> Line_Texts(const std::vector<TWord_Text>& words, std::string_view end);

// A word's bits-bit pattern as '0' and '1' characters, most significant
// first: its first bits bytes, the rest padding, so that it is copied whole.
using TBit_Text = std::array<char, 16>;

// The bit text of every word, indexed by amplitude a (0 .. 2^bits - 1).
std::vector<TBit_Text> Bit_Texts(int bits, bool is_signed);

using planning::Word_Value;

// The bits-bit two's complement pattern of Word_Value: flipping the top bit
// subtracts 2^(bits-1) modulo 2^bits.
inline std::uint16_t Word_Pattern(std::uint16_t a, int bits, bool is_signed) {
  return is_signed ? static_cast<std::uint16_t>(a ^ (1u << (bits - 1))) : a;
}

// The decimal text of a count that goes up by one at a time: the last two
// digits from a table, the ones before them kept as text and carried once in
// a hundred steps, so that a step costs neither a division nor a re-read of
// bytes just written one at a time. Up to 10 digits: every word index lies
// below 2^31.
class TDecimal_Counter {
public:
  // Copies a fixed 16 bytes for the leading digits; the text ends at the result.
  char* Put(char* at) const {
    std::memcpy(at, High.data(), High.size());
    at += High_Length;
    if (High_Length == 0 && Low < 10) {
      *at = static_cast<char>('0' + Low);
      return at + 1;
    }
    std::memcpy(at, Pairs[Low].data(), 2);
    return at + 2;
  }
  void Increment() {
    if (++Low < 100) return;
    Low = 0;
    std::size_t k = High_Length;
    while (k > 0 && High[k - 1] == '9') High[--k] = '0';
    if (k > 0) {
      ++High[k - 1];
    } else {
      // "" or 9...9: one digit more, 1 then zeros.
      High[High_Length++] = '0';
      High[0] = '1';
    }
  }

private:
  static constexpr auto Pairs = [] {
    std::array<std::array<char, 2>, 100> pairs{};
    for (std::size_t k = 0; k < pairs.size(); ++k)
      pairs[k] = {static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10)};
    return pairs;
  }();

  std::array<char, 16> High{};  // the digits before the last two, none below 100
  std::size_t High_Length = 0;
  std::uint32_t Low = 0;  // the count modulo 100
};

}  // namespace table_formats
