#pragma once
// Small text helpers that every layer uses to build messages and names.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The parts one after another.
std::string Concat(std::initializer_list<std::string_view> parts);

// text with its ASCII letters in upper (lower) case, any other byte as it is:
// names and keywords are ASCII, and a locale must not change them.
std::string Upper_Case(std::string_view text);
std::string Lower_Case(std::string_view text);

}  // namespace platform
