#pragma once
// The user's regional number settings, read from the locale that the environment
// selects (LANG, LC_ALL, LC_NUMERIC). Stands in for the system's locale-info call:
// the value is handed over as UTF-16 units into a caller's buffer.

#include <cstddef>

namespace platform {

enum class TLocale_Item { Decimal_Separator, Thousands_Separator };

// Stores the item's value and a terminating zero into buffer[0 .. size) and
// returns the number of units stored, the zero included. Returns 0 when the
// locale cannot be had or the value with its zero does not fit in size units.
int Get_Locale_Info(TLocale_Item item, char16_t* buffer, int size);

// The same for a value already at hand as UTF-8 (what the C library gives);
// invalid UTF-8 counts as a failed call.
int Utf8_To_Locale_Info(const char* value, char16_t* buffer, int size);

}  // namespace platform
