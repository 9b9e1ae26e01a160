/*
 * Joins text pieces and shifts ASCII case byte by byte, each function returning a new string and
 * leaving its input unchanged.
 */
#include "platform/text.hpp"

namespace platform {

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const auto part : parts) text += part;
  return text;
}

std::string Upper_Case(std::string_view text) {
  std::string upper(text);
  // For example 'q' (113) becomes 113 - 97 + 65 = 81, 'Q'; UTF-8 multibyte sequences fall outside
  // the range.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string Lower_Case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace platform
