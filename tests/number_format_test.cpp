#include <gtest/gtest.h>

#include <clocale>

#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "platform/locale_info.hpp"

namespace {

struct TSeparator_Row {
  const char* Name;
  std::u16string Value;  // what the locale holds
  char Fallback;
  char Expected;
};

// What the system call stores into a 4-unit buffer for value.
int Store(const std::u16string& value, char16_t (&buffer)[4]) {
  if (value.size() + 1 > 4) return 0;
  value.copy(buffer, value.size());
  buffer[value.size()] = u'\0';
  return static_cast<int>(value.size()) + 1;
}

const std::vector<TSeparator_Row> Rows = {
    {"Point", u".", ',', '.'},
    {"Comma", u",", '.', ','},
    {"Empty", u"", ',', ','},
    {"TooLongToFit", u"abcd", '.', '.'},
    {"NoBreakSpace", u"\u00A0", ',', ' '},
    {"NarrowNoBreakSpace", u"\u202F", ',', ' '},
    {"ThinSpace", u"\u2009", ',', ' '},
    {"MiddleDot", u"\u00B7", ',', '.'},
    {"DotAbove", u"\u02D9", ',', '\''},
    {"ArabicThousands", u"\u066C", ',', '\''},
    {"DecimalKeySymbol", u"\u2396", '.', '\''},
    {"ArabicDecimal", u"\u066B", '.', ','},
    {"EmDash", u"\u2014", ',', '-'},
    {"UnknownUnit", u"\u20AC", '.', '.'},
    {"SpacesBeforeCharacter", u" \u00A0'", ',', '\''},
    {"AllSpacesTakesLast", u" \u2009", ',', ' '},
    {"TwoCharactersTakesFirst", u"',", ',', '\''},
    {"SingleSpace", u" ", ',', ' '},
};

class ChooseSeparator : public testing::TestWithParam<TSeparator_Row> {};

TEST_P(ChooseSeparator, PicksAndMapsOneUnit) {
  const TSeparator_Row& row = GetParam();
  char16_t buffer[4] = {};
  const int stored = Store(row.Value, buffer);
  EXPECT_EQ(number_text::Choose_Separator(buffer, stored, row.Fallback), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooseSeparator, testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(LocaleInfo, DecodesUtf8IntoTheBuffer) {
  char16_t buffer[4] = {};
  EXPECT_EQ(platform::Utf8_To_Locale_Info("\xE2\x80\xAF", buffer, 4), 2);  // U+202F
  EXPECT_EQ(buffer[0], u'\u202F');
  EXPECT_EQ(platform::Utf8_To_Locale_Info("", buffer, 4), 1);
  EXPECT_EQ(platform::Utf8_To_Locale_Info("abc", buffer, 4), 4);
  EXPECT_EQ(platform::Utf8_To_Locale_Info("abcd", buffer, 4), 0);
  EXPECT_EQ(platform::Utf8_To_Locale_Info("\xF0\x9F\x98\x80", buffer, 4), 3);  // a surrogate pair
  EXPECT_EQ(platform::Utf8_To_Locale_Info("\xE2\x80", buffer, 4), 0);          // cut short
  EXPECT_EQ(platform::Utf8_To_Locale_Info("\xFF", buffer, 4), 0);
}

struct TLocale_Row {
  const char* Name;
  const char* Locale;  // the environment's LC_ALL
  char Decimal;
  char Thousands;
};

// What the environment selects, as the system gives it: the C locale has an
// empty thousands separator (the default ","); de_DE has "," and "."; fr_FR a
// narrow no-break space (U+202F), which becomes a space; an unknown locale
// cannot be had and gives the defaults.
const std::vector<TLocale_Row> Locales = {
    {"C", "C", '.', ','},
    {"German", "de_DE.UTF-8", ',', '.'},
    {"French", "fr_FR.UTF-8", ',', ' '},
    {"Unknown", "xx_NOWHERE.UTF-8", '.', ','},
};

bool Is_Generated(const char* name) {
  const locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (probe == static_cast<locale_t>(nullptr)) return false;
  freelocale(probe);
  return true;
}

class SystemLocale : public testing::TestWithParam<TLocale_Row> {};

TEST_P(SystemLocale, ReadsTheLocaleTheEnvironmentSelects) {
  const TLocale_Row& row = GetParam();
  // A locale that should be found but is not generated here says nothing about the reader.
  if (row.Decimal != '.' && !Is_Generated(row.Locale))
    GTEST_SKIP() << row.Locale << " is not generated on this machine (scripts/setup generates it)";
  setenv("LC_ALL", row.Locale, 1);
  const auto format = number_text::Read_System_Number_Format();
  unsetenv("LC_ALL");
  EXPECT_EQ(format.Decimal_Separator, row.Decimal);
  EXPECT_EQ(format.Thousands_Separator, row.Thousands);
}

INSTANTIATE_TEST_SUITE_P(Locales, SystemLocale, testing::ValuesIn(Locales),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
