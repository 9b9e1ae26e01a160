#pragma once
// The process-wide number format settings: the decimal and the thousands
// separator, one ASCII byte each, taken from the user's regional settings.
// They are read at start-up and again whenever the system reports a change of
// settings; the conversions take them as an argument or read them at the call.

namespace number_text {

struct TNumber_Format {
  char Decimal_Separator = '.';
  char Thousands_Separator = ',';
};

// Chooses one separator from what the system's locale-info call stored into a
// 4-unit buffer (stored counts the terminating zero):
//   stored <= 1 -> fallback (failed, empty, or too long to fit)
//   stored == 2 -> the value's one character
//   stored >= 3 -> the first character that is not a space (U+0020, U+00A0,
//                  U+2002, U+2003, U+2009, U+202F), else the last character
// and maps it to a byte: ASCII as is; the spaces to ' '; U+00B7 to '.';
// U+02D9, U+066C, U+2396 to '\''; U+066B to ','; U+2014 to '-'; anything else
// to the fallback.
char Choose_Separator(const char16_t* buffer, int stored, char fallback);

// Reads both separators from the system (the environment's locale).
TNumber_Format Read_System_Number_Format();

// The current process-wide settings, and their replacement.
const TNumber_Format& Number_Format() noexcept;
void Set_Number_Format(const TNumber_Format& format) noexcept;

// Set_Number_Format(Read_System_Number_Format()): at start-up and on a change.
void Read_Number_Format_Settings();

}  // namespace number_text
