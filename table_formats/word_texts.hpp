#pragma once
// The pieces of text that the formats assemble line by line, prepared so that
// the loop over the words only copies bytes.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

enum class TRadix { Decimal, Hex };

// The text of every word, indexed by amplitude a (0 .. 2^bits - 1): the value
// v in decimal (a '-' before a negative one), or its bits-bit pattern as
// ceil(bits / 4) upper-case hex digits.
std::vector<TWord_Text> Word_Texts(int bits, bool is_signed, TRadix radix);

// The value v of amplitude a: a, or a - 2^(bits-1) in two's complement.
inline std::int32_t Word_Value(std::uint16_t a, int bits, bool is_signed) {
  return is_signed ? std::int32_t{a} - (std::int32_t{1} << (bits - 1)) : std::int32_t{a};
}

// The bits-bit two's complement pattern of Word_Value: flipping the top bit
// subtracts 2^(bits-1) modulo 2^bits.
inline std::uint16_t Word_Pattern(std::uint16_t a, int bits, bool is_signed) {
  return is_signed ? static_cast<std::uint16_t>(a ^ (1u << (bits - 1))) : a;
}

// The decimal text of a count that goes up by one at a time, kept as digits so
// that a step costs a carry rather than a division. Up to 10 digits: every
// word index lies below 2^31.
class TDecimal_Counter {
public:
  char* Put(char* at) const {
    const std::size_t length = Digits.size() - First;
    std::memcpy(at, Digits.data() + First, length);
    return at + length;
  }
  void Increment() {
    std::size_t k = Digits.size() - 1;
    for (; Digits[k] == '9'; --k) Digits[k] = '0';
    ++Digits[k];
    if (k < First) First = k;
  }

private:
  std::array<char, 10> Digits{'0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  std::size_t First = Digits.size() - 1;
};

}  // namespace table_formats
