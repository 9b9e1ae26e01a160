#include "platform/locale_info.hpp"

#include <langinfo.h>
#include <clocale>

namespace platform {

namespace {

// Decodes one UTF-8 sequence starting at *p; returns false on malformed input.
bool Decode_Utf8(const unsigned char*& p, char32_t& code) {
  const unsigned lead = *p++;
  int more = 0;
  if (lead < 0x80) {
    code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    code = lead & 0x1F, more = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F, more = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    code = lead & 0x07, more = 3;
  } else {
    return false;
  }
  for (; more > 0; --more) {
    if ((*p & 0xC0) != 0x80) return false;
    code = (code << 6) | (*p++ & 0x3Fu);
  }
  return code <= 0x10FFFF;
}

}  // namespace

int Utf8_To_Locale_Info(const char* value, char16_t* buffer, int size) {
  int count = 0;
  auto put = [&](char16_t unit) {
    if (count >= size) return false;
    buffer[count++] = unit;
    return true;
  };
  for (auto p = reinterpret_cast<const unsigned char*>(value); *p != 0;) {
    char32_t code = 0;
    if (!Decode_Utf8(p, code)) return 0;
    if (code >= 0x10000) {
      code -= 0x10000;
      if (!put(static_cast<char16_t>(0xD800 + (code >> 10))) || !put(static_cast<char16_t>(0xDC00 + (code & 0x3FF))))
        return 0;
    } else if (!put(static_cast<char16_t>(code))) {
      return 0;
    }
  }
  return put(u'\0') ? count : 0;
}

int Get_Locale_Info(TLocale_Item item, char16_t* buffer, int size) {
  // A locale object of its own: the process-wide locale belongs to whoever
  // called setlocale last (the window toolkit does), not to us.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return 0;
  const char* value = nl_langinfo_l(item == TLocale_Item::Decimal_Separator ? RADIXCHAR : THOUSEP, locale);
  const int stored = Utf8_To_Locale_Info(value, buffer, size);
  freelocale(locale);
  return stored;
}

}  // namespace platform
