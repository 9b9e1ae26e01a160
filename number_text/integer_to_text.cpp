/*
 * Writes 64-bit integers as decimal digits into a caller's buffer, with no terminating zero, and
 * returns the length; the signed and the string forms all end in the unsigned buffer form.
 */
#include <algorithm>

#include "number_text/conversions.hpp"

namespace number_text {

std::size_t Integer_To_Text(char* buffer, std::uint64_t value) {
  char digits[Integer_To_Text_Max];
  char* first = digits + sizeof digits;
  // Digits come lowest first, so they fill the array from its end: 42 stores '2', then '4' before
  // it. Testing after the step gives 0 its one digit.
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
  std::copy(first, digits + sizeof digits, buffer);
  return length;
}

std::size_t Integer_To_Text(char* buffer, std::int64_t value) {
  if (value >= 0) return Integer_To_Text(buffer, static_cast<std::uint64_t>(value));
  *buffer = '-';
  // 0 - u is the magnitude also for the smallest int64, whose negation overflows.
  return 1 + Integer_To_Text(buffer + 1, 0 - static_cast<std::uint64_t>(value));
}

std::string Integer_To_Text(std::int64_t value) {
  char buffer[Integer_To_Text_Max];
  return {buffer, Integer_To_Text(buffer, value)};
}

std::string Integer_To_Text(std::uint64_t value) {
  char buffer[Integer_To_Text_Max];
  return {buffer, Integer_To_Text(buffer, value)};
}

}  // namespace number_text
