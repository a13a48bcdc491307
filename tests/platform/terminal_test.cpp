// The terminal's character set from the locale variables and text converted
// to it.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"

using namespace p3;

namespace {
// Sets the three locale variables for a scope ("" unsets one) and restores them.
struct LocaleVars {
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3] = {};
  LocaleVars(const char* all, const char* ctype, const char* lang) {
    const char* values[3] = {all, ctype, lang};
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      had[i] = v != nullptr;
      if (v) saved[i] = v;
      if (*values[i])
        ::setenv(kNames[i], values[i], 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  ~LocaleVars() {
    for (int i = 0; i < 3; ++i) {
      if (had[i])
        ::setenv(kNames[i], saved[i].c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
};
}  // namespace

TEST(Terminal, CodesetFromTheLocaleVariables) {
  struct Case {
    const char *all, *ctype, *lang, *codeset;
  } cases[] = {
      {"", "", "", "UTF-8"},                                  // nothing set
      {"C", "", "", "UTF-8"},                                 // no character set named
      {"POSIX", "ru_RU.KOI8-R", "", "UTF-8"},                 // LC_ALL wins
      {"", "ru_RU.KOI8-R", "en_US.UTF-8", "KOI8-R"},          // then LC_CTYPE
      {"", "", "ru_RU.CP1251", "CP1251"},                     // then LANG
      {"", "", "sr_RS.UTF-8@latin", "UTF-8"},                 // the modifier is not part of it
      {"de_DE.ISO-8859-1@euro", "", "", "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    LocaleVars vars(c.all, c.ctype, c.lang);
    EXPECT_EQ(TerminalCodeset(), c.codeset) << c.all << "|" << c.ctype << "|" << c.lang;
  }
}

TEST(Terminal, TextInTheTerminalsSet) {
  {
    LocaleVars vars("", "", "en_US.utf8");
    EXPECT_EQ(Cp1251ToTerminal(Ru("Ошибка")), "Ошибка");
    EXPECT_EQ(Utf8ToTerminal("a → b"), "a → b");
  }
  {
    LocaleVars vars("", "", "ru_RU.KOI8-R");
    // "Ошибка" in KOI8-R; the arrow as "->"
    EXPECT_EQ(Cp1251ToTerminal(Ru("Ошибка")), "\xEF\xDB\xC9\xC2\xCB\xC1");
    EXPECT_EQ(Utf8ToTerminal("a → b"), "a -> b");
  }
  {
    LocaleVars vars("", "", "en_US.ISO-8859-1");
    // Cyrillic is not in Latin-1: one '?' for each letter, the rest stays
    EXPECT_EQ(Utf8ToTerminal("Да: yes é"), "??: yes \xE9");
  }
  {
    LocaleVars vars("", "", "xx_XX.NO-SUCH-SET");
    EXPECT_EQ(Utf8ToTerminal("a → b"), "a -> b");  // an unknown set: UTF-8 without the arrow
  }
}
