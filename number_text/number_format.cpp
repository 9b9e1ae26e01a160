/*
 * Holds the process-wide separators and refreshes them from the system's locale.
 * Read_Number_Format_Settings asks for each separator, reduces the UTF-16 answer to one byte
 * through Choose_Separator and then replaces Current; until a format is set, the defaults '.' and
 * ',' stand. Number_Format returns a reference to Current, so a caller that keeps it sees later
 * replacements.
 */
#include "number_text/number_format.hpp"

#include "platform/locale_info.hpp"

namespace number_text {

namespace {

TNumber_Format Current;

bool Is_Space(char16_t unit) {
  switch (unit) {
    case u' ':
    case u'\u00A0':
    case u'\u2002':
    case u'\u2003':
    case u'\u2009':
    case u'\u202F':
      return true;
    default:
      return false;
  }
}

// Needs stored to be at least 2, which Choose_Separator ensures: with a length of 0 the final
// return would read before the buffer.
char16_t Pick_Unit(const char16_t* buffer, int stored) {
  const int length = stored - 1;  // without the terminating zero
  for (int i = 0; i < length; ++i)
    if (!Is_Space(buffer[i])) return buffer[i];
  return buffer[length - 1];
}

char Map_Unit(char16_t unit, char fallback) {
  if (unit < 0x80) return static_cast<char>(unit);
  if (Is_Space(unit)) return ' ';
  switch (unit) {
    case u'\u00B7':
      return '.';
    case u'\u02D9':
    case u'\u066C':
    case u'\u2396':
      return '\'';
    case u'\u066B':
      return ',';
    case u'\u2014':
      return '-';
    default:
      return fallback;
  }
}

// The system call's buffer: three characters and the terminating zero.
constexpr int Buffer_Units = 4;

char Read_Separator(platform::TLocale_Item item, char fallback) {
  char16_t buffer[Buffer_Units] = {};
  const int stored = platform::Get_Locale_Info(item, buffer, Buffer_Units);
  return Choose_Separator(buffer, stored, fallback);
}

}  // namespace

char Choose_Separator(const char16_t* buffer, int stored, char fallback) {
  if (stored <= 1) return fallback;
  return Map_Unit(Pick_Unit(buffer, stored), fallback);
}

TNumber_Format Read_System_Number_Format() {
  // The fallbacks come from a fresh format and not from Current, so a failed read returns to '.'
  // or ',' whatever was set before.
  const TNumber_Format defaults;
  return {Read_Separator(platform::TLocale_Item::Decimal_Separator, defaults.Decimal_Separator),
          Read_Separator(platform::TLocale_Item::Thousands_Separator, defaults.Thousands_Separator)};
}

const TNumber_Format& Number_Format() noexcept { return Current; }

void Set_Number_Format(const TNumber_Format& format) noexcept { Current = format; }

void Read_Number_Format_Settings() { Set_Number_Format(Read_System_Number_Format()); }

}  // namespace number_text
