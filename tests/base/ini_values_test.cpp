// Memory-ini helpers: every typed value written and read back, texts as
// stored, defaults without an ini, string lists, window positions (damaged
// texts keep the window), SPL values through installed converters,
// histories, combo boxes and enumeration lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/ini_values.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"

using namespace p3;

namespace {
// Each test gets a fresh fixture object and so an empty ini. The helpers find it through the
// global N_CurMemIni, which therefore has to be set before the first call. TearDown must put it
// back to null: otherwise it would point at a destroyed ini, and MemIniAbsent, which starts by
// asserting null, would fail.
struct MemIni : ::testing::Test {
  TMemIniFile ini;
  void SetUp() override { N_CurMemIni = &ini; }
  void TearDown() override { N_CurMemIni = nullptr; }
  std::string Raw(const char* sec, const char* key) { return ini.ReadString(sec, key, "<none>"); }
};

TStringList List(std::initializer_list<const char*> items) {
  TStringList l;
  for (const char* s : items) l.Add(s);
  return l;
}
std::vector<std::string> Vec(const TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

// The text and the selected index are separate state. SetItems resets the index but leaves the
// text alone, so a helper that fills the list must also select an item or clear the text, or the
// old text stays visible. The tests that start with "stale" check this.
struct FakeCombo : TN_ComboBoxIntf {
  TStringList items;
  std::string text;
  int32_t index = -1;
  void GetItems(TStringList& l) const override { l.Assign(items); }
  void SetItems(const TStringList& l) override { items.Assign(l); index = -1; }
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  // Only an index within the items copies an item to the text; -1 or an index past the end is
  // stored but leaves the text as it was.
  void SetItemIndex(int32_t i) override {
    index = i;
    if (i >= 0 && i < items.Count()) text = items[i];
  }
};
}  // namespace

TEST_F(MemIni, ScalarsRoundTripWithTheirStoredTexts) {
  N_BoolToMemIni("S", "b1", true);
  N_BoolToMemIni("S", "b0", false);
  N_IntToMemIni("S", "i", -42);
  N_HexToMemIni("S", "h", 255, 6);
  // The digit count is a minimum, not a width to cut to: 255 with 6 digits is padded to $0000FF,
  // while -1 with 2 digits still gives all eight digits of its 32-bit pattern.
  N_HexToMemIni("S", "hneg", -1, 2);
  N_HexToMemIni("S", "hwide", 0x12345678, 2);
  N_StringToMemIni("S", "s", Ru("текст = x"));
  EXPECT_EQ(Raw("S", "b1"), "True");
  EXPECT_EQ(Raw("S", "b0"), "False");
  EXPECT_EQ(Raw("S", "i"), "-42");
  EXPECT_EQ(Raw("S", "h"), "$0000FF");
  EXPECT_EQ(Raw("S", "hneg"), "$FFFFFFFF");
  EXPECT_EQ(Raw("S", "hwide"), "$12345678");
  EXPECT_TRUE(N_MemIniToBool("S", "b1", false));
  EXPECT_FALSE(N_MemIniToBool("S", "b0", true));
  EXPECT_EQ(N_MemIniToInt("S", "i", 0), -42);
  EXPECT_EQ(N_MemIniToHex("S", "h", 0), 255);
  EXPECT_EQ(N_MemIniToHex("s", "HNEG", 0), -1);  // names without regard to case
  EXPECT_EQ(N_MemIniToHex("S", "hwide", 0), 0x12345678);
  std::string s;
  N_MemIniToString("S", "s", "def", s);
  EXPECT_EQ(s, Ru("текст = x"));
  N_MemIniToString("S", "missing", "def", s);
  EXPECT_EQ(s, "def");
}

TEST_F(MemIni, TextsReadAsBooleansIntegersAndDoubles) {
  // An empty text counts as false even when the default is true, whereas an unknown text gives the
  // default. "!Absent!" is tried with both defaults to show that the result follows the default.
  struct BoolCase { const char* text; bool def; bool expected; } bools[] = {
      {"no", true, false}, {"1", false, true}, {"0", true, false}, {"False", true, false},
      {"yes", false, true}, {"", true, false}, {"!Absent!", true, true}, {"!Absent!", false, false},
  };
  for (const BoolCase& c : bools) {
    ini.WriteString("B", "k", c.text);
    EXPECT_EQ(N_MemIniToBool("B", "k", c.def), c.expected) << c.text;
  }
  ini.WriteString("B", "ru", Ru("нет"));
  EXPECT_FALSE(N_MemIniToBool("B", "ru", true));
  EXPECT_TRUE(N_MemIniToBool("B", "missing", true));
  EXPECT_FALSE(N_MemIniToBool("B", "missing", false));

  // Hex texts may fill all 32 bits, so $80000000 becomes INT32_MIN, but $100000000 needs a 33rd
  // bit and gives the default. A number with trailing letters is refused whole: "12x" gives 99,
  // not 12.
  struct IntCase { const char* text; int32_t expected; } ints[] = {
      {"17", 17}, {"-5", -5}, {"$1F", 31}, {"0x10", 16}, {"$80000000", INT32_MIN},
      {"abc", 99}, {"", 99}, {"12x", 99}, {"$100000000", 99}, {"99999999999", 99},
  };
  for (const IntCase& c : ints) {
    ini.WriteString("I", "k", c.text);
    EXPECT_EQ(N_MemIniToInt("I", "k", 99), c.expected) << c.text;
  }
  EXPECT_EQ(N_MemIniToInt("I", "missing", 7), 7);

  // Both the point and the comma work as decimal sign. The expected values are exact in binary, so
  // comparing with EXPECT_EQ needs no tolerance.
  struct DblCase { const char* text; double expected; } dbls[] = {
      {"1.5", 1.5}, {"-2,25", -2.25}, {"1e3", 1000}, {"x", -1}, {"", -1},
  };
  for (const DblCase& c : dbls) {
    ini.WriteString("D", "k", c.text);
    EXPECT_EQ(N_MemIniToDbl("D", "k", -1), c.expected) << c.text;
  }
  EXPECT_EQ(N_MemIniToDbl("D", "missing", 3.5), 3.5);
}

TEST(MemIniAbsent, ReadersGiveDefaultsWritersDoNothing) {
  ASSERT_EQ(N_CurMemIni, nullptr);
  N_BoolToMemIni("S", "k", true);
  N_IntToMemIni("S", "k", 1);
  N_HexToMemIni("S", "k", 1, 2);
  N_StringToMemIni("S", "k", "v");
  N_StringsToMemIni("S", List({"a"}));
  N_FormPosToMemIni("S", "k", TRect{1, 2, 3, 4});
  EXPECT_TRUE(N_MemIniToBool("S", "k", true));
  EXPECT_EQ(N_MemIniToInt("S", "k", 5), 5);
  EXPECT_EQ(N_MemIniToHex("S", "k", 6), 6);
  EXPECT_EQ(N_MemIniToDbl("S", "k", 2.5), 2.5);
  std::string s = "x";
  N_MemIniToString("S", "k", "def", s);
  EXPECT_EQ(s, "def");
  // Without an ini the list readers leave the caller's list as it is, while the string reader
  // above stores its default and the enumeration reader below empties its array. Callers can't
  // count on one common behaviour.
  TStringList keep = List({"kept"});
  N_MemIniToStrings("S", keep);
  N_MemIniToSectionValues("S", keep);
  EXPECT_EQ(Vec(keep), (std::vector<std::string>{"kept"}));
  TRect r{9, 9, 9, 9};
  EXPECT_FALSE(N_MemIniToFormPos("S", "k", r));
  EXPECT_EQ(r, (TRect{9, 9, 9, 9}));
  FakeCombo combo;
  combo.items = List({"x"});
  N_MemIniToComboBoxItems("S", &combo);
  EXPECT_EQ(Vec(combo.items), (std::vector<std::string>{"x"}));
  TN_ENumElems e{{"a", 1}};
  N_MemIniToENumElems("S", e);
  EXPECT_TRUE(e.empty());
}

TEST_F(MemIni, StringListsRoundTrip) {
  const std::vector<TStringList> lists = {
      List({"a=b", "c"}), List({}), List({"", "x", ""}), List({"k=v=w", "=lead"}),
  };
  // The writer has to replace the whole section. If it only wrote its own keys, "old" would
  // survive and come back as an extra line, and so would the lines of a longer list when a shorter
  // one follows it.
  ini.WriteString("L", "old", "stale");
  for (const TStringList& l : lists) {
    N_StringsToMemIni("L", l);
    // The junk line shows that the reader clears its target before filling it.
    TStringList back = List({"junk"});
    N_MemIniToStrings("L", back);
    EXPECT_EQ(Vec(back), Vec(l));
  }
  N_StringsToMemIni("L", List({"a=b", "c"}));
  TStringList values;
  N_MemIniToSectionValues("L", values);
  // Lines are stored under their position as key, and only the first "=" separates key from line.
  // That is why "a=b" survives: it is stored as 0=a=b and read back as the text after the first
  // "=".
  EXPECT_EQ(Vec(values), (std::vector<std::string>{"0=a=b", "1=c"}));
  // Lines of a hand-written section: text after the first "=".
  ini.EraseSection("H");
  ini.WriteString("H", "first", "1");
  ini.WriteString("H", "second", "two=2");
  TStringList h;
  N_MemIniToStrings("H", h);
  EXPECT_EQ(Vec(h), (std::vector<std::string>{"1", "two=2"}));
}

TEST_F(MemIni, WindowPositions) {
  N_FormPosToMemIni("N_Forms", "Main", TRect{-10, 20, 640, 480});
  EXPECT_EQ(Raw("N_Forms", "Main"), "-10 20 640 480");
  TRect r{1, 1, 1, 1};
  EXPECT_TRUE(N_MemIniToFormPos("N_Forms", "Main", r));
  EXPECT_EQ(r, (TRect{-10, 20, 640, 480}));

  // Reading is all or nothing. In "1 2 x 4" the first two numbers are good, yet the rectangle
  // keeps all four old values. Repeated blanks are skipped, $10 is read as hex 16, and text after
  // the fourth number is ignored.
  struct Case { const char* text; bool applied; TRect expected; } cases[] = {
      {"  5   6 7 8", true, {5, 6, 7, 8}},
      {"$10 2 3 4 extra", true, {16, 2, 3, 4}},
      {"1 2 3", false, {1, 1, 1, 1}},   // fewer than four: keep the window's geometry
      {"", false, {1, 1, 1, 1}},
      {"1 2 x 4", false, {1, 1, 1, 1}},
      {"1 2 3x 4", false, {1, 1, 1, 1}},  // a damaged number
  };
  for (const Case& c : cases) {
    ini.WriteString("N_Forms", "W", c.text);
    TRect w{1, 1, 1, 1};
    EXPECT_EQ(N_MemIniToFormPos("N_Forms", "W", w), c.applied) << c.text;
    EXPECT_EQ(w, c.expected) << c.text;
  }
  TRect w{3, 3, 3, 3};
  EXPECT_FALSE(N_MemIniToFormPos("N_Forms", "Missing", w));
  EXPECT_EQ(w, (TRect{3, 3, 3, 3}));
}

namespace {
// Integer values (type code 0) as text; "bad" texts report an error.
std::string IntToText(const void* p, int32_t code) { return code == 0 ? std::to_string(*static_cast<const int32_t*>(p)) : "?"; }
// An empty result means success; any other text is the error message. The target is written only
// after the parse succeeded, so a bad text leaves the caller's value unchanged.
std::string IntFromText(std::string_view t, void* p, int32_t) {
  int32_t v;
  if (!TryStrToInt(t, v)) return "not an integer";
  *static_cast<int32_t*>(p) = v;
  return {};
}
}  // namespace

TEST_F(MemIni, SPLValuesThroughInstalledConverters) {
  int32_t v = 1234;
  {
    p3test::HooksScope scope(N_SetSPLValueTextHooks, TN_SPLValueTextHooks{&IntToText, &IntFromText});
    N_SPLValueToMemIni("V", "k", &v, 0);
    EXPECT_EQ(Raw("V", "k"), "1234");
    int32_t back = 0;
    N_MemIniToSPLValue("V", "k", &back, 0);
    EXPECT_EQ(back, 1234);
    N_MemIniToSPLValue("V", "missing", &back, 0);  // left as it is
    EXPECT_EQ(back, 1234);
    ini.WriteString("V", "bad", "zz");
    // The message is checked as well as the throw. It joins three parts with line breaks: a fixed
    // heading, the converter's own error and the text that failed.
    try {
      N_MemIniToSPLValue("V", "bad", &back, 0);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "K_SPLValueFromString error\r\nnot an integer\r\nzz");
    }
  }
  p3test::HooksScope none(N_SetSPLValueTextHooks, TN_SPLValueTextHooks{});
  EXPECT_THROW(N_SPLValueToMemIni("V", "k", &v, 0), EAssertionFailed);
}

TEST(StringsHistory, NewestFirstWithoutDuplicates) {
  // The text is trimmed first, then an equal entry in any case is removed, and the new one goes to
  // the front. With "  x " the list a, X, b becomes x, a, b. The limit is applied after that:
  // adding d to a, b, c with limit 3 drops c, but moving b forward drops nothing.
  struct Case { std::vector<const char*> before; const char* text; int32_t max; std::vector<const char*> after; } cases[] = {
      {{"a", "X", "b"}, "  x ", 0, {"x", "a", "b"}},
      {{"a", "b"}, "a", 0, {"a", "b"}},
      {{"a", "b"}, "   ", 0, {"a", "b"}},
      {{"a", "b"}, "", 0, {"a", "b"}},
      {{"A", "b"}, "a", 0, {"a", "b"}},     // same letters, other case: replaced
      {{"a", "b", "c"}, "d", 3, {"d", "a", "b"}},
      {{"a", "b", "c"}, "b", 3, {"b", "a", "c"}},
      {{"a", "b", "c"}, "d", -1, {"d", "a", "b", "c"}},
      {{}, "z", 0, {"z"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    for (const char* s : c.before) l.Add(s);
    N_AddToStringsHistory(l, c.text, c.max);
    std::vector<std::string> expected(c.after.begin(), c.after.end());
    EXPECT_EQ(Vec(l), expected) << c.text;
  }
  // The 21st distinct entry with the default limit drops the oldest.
  TStringList l;
  for (int i = 1; i <= 21; ++i) N_AddToStringsHistory(l, "e" + std::to_string(i), 0);
  ASSERT_EQ(l.Count(), 20);
  EXPECT_EQ(l[0], "e21");
  EXPECT_EQ(l[19], "e2");
}

TEST_F(MemIni, ComboBoxHistories) {
  FakeCombo combo;
  combo.items = List({"old", "new"});
  combo.text = " typed ";
  N_HistComboBoxKeyDown(&combo, VK_RETURN, 0, 0);
  // The typed text is trimmed, put in front and selected. Since SetItems resets the index to -1,
  // the 0 below shows that the selection is made after the items are set.
  EXPECT_EQ(Vec(combo.items), (std::vector<std::string>{"typed", "old", "new"}));
  EXPECT_EQ(combo.index, 0);
  EXPECT_EQ(combo.text, "typed");

  // Ctrl+Delete removes the entry equal to the text; Delete alone nothing.
  combo.text = "old";
  N_HistComboBoxKeyDown(&combo, VK_DELETE, 0, 0);
  EXPECT_EQ(combo.items.Count(), 3);
  N_HistComboBoxKeyDown(&combo, VK_DELETE, ssCtrl, 0);
  EXPECT_EQ(Vec(combo.items), (std::vector<std::string>{"typed", "new"}));
  N_HistComboBoxKeyDown(&combo, VK_ESCAPE, ssCtrl, 0);
  N_HistComboBoxKeyDown(nullptr, VK_RETURN, 0, 0);  // not a combo box
  EXPECT_EQ(combo.items.Count(), 2);

  // Saved with the current text first, restored without empty lines.
  combo.text = "last";
  N_ComboBoxToMemIni("Hist", &combo);
  EXPECT_EQ(Raw("Hist", "0"), "last");
  EXPECT_EQ(Raw("Hist", "2"), "new");
  // The plain list reader keeps empty lines, so leaving out this one is the combo box reader's own
  // work.
  ini.WriteString("Hist", "3", "");
  FakeCombo restored;
  N_MemIniToComboBoxItems("Hist", &restored);
  EXPECT_EQ(Vec(restored.items), (std::vector<std::string>{"last", "typed", "new"}));
  EXPECT_EQ(restored.index, 0);
  EXPECT_EQ(restored.text, "last");
  FakeCombo empty;
  empty.text = "stale";
  // A missing section clears the combo box, unlike a missing ini, which leaves its items alone.
  N_MemIniToComboBoxItems("NoSection", &empty);
  EXPECT_EQ(empty.items.Count(), 0);
  EXPECT_EQ(empty.text, "");
}

TEST_F(MemIni, EnumerationLists) {
  // The value of "Ind" becomes the number of element 0, the index to preselect. The other keys are
  // the values and their texts the names, so "3=JPEG" becomes {"JPEG", 3}.
  ini.WriteString("Fmt", "Ind", "1");
  ini.WriteString("Fmt", "0", "BMP");
  ini.WriteString("Fmt", "3", "JPEG");
  TN_ENumElems e;
  N_MemIniToENumElems("Fmt", e);
  EXPECT_EQ(e, (TN_ENumElems{{"", 1}, {"BMP", 0}, {"JPEG", 3}}));
  FakeCombo combo;
  N_ENumElemsToComboBox(&combo, e);
  EXPECT_EQ(Vec(combo.items), (std::vector<std::string>{"BMP", "JPEG"}));
  EXPECT_EQ(combo.index, 1);
  EXPECT_EQ(combo.text, "JPEG");
  // Indexes count the choices as the combo box shows them, without element 0: JPEG is element 2 of
  // the array but choice 1.
  EXPECT_EQ(N_ENumElemsIndexOfValue(3, e), 1);
  EXPECT_EQ(N_ENumElemsIndexOfValue(0, e), 0);
  EXPECT_EQ(N_ENumElemsIndexOfValue(1, e), -1);  // element 0 is no choice
  EXPECT_EQ(N_ENumElemsValueAt(0, e), 0);
  EXPECT_EQ(N_ENumElemsValueAt(1, e), 3);
  // The array has three elements but only two choices, so 2 is already out of range.
  EXPECT_THROW(N_ENumElemsValueAt(2, e), ERangeError);
  EXPECT_THROW(N_ENumElemsValueAt(-1, e), ERangeError);

  // An index beyond the items selects the first; no items clear the text.
  N_ENumElemsToComboBox(&combo, TN_ENumElems{{"", 5}, {"A", 1}, {"B", 2}});
  EXPECT_EQ(combo.index, 0);
  combo.text = "stale";
  N_ENumElemsToComboBox(&combo, TN_ENumElems{{"", 0}});
  EXPECT_EQ(combo.items.Count(), 0);
  EXPECT_EQ(combo.text, "");

  // Absent section: empty array; a damaged one: conversion error.
  N_MemIniToENumElems("Nothing", e);
  EXPECT_TRUE(e.empty());
  // Two kinds of damage are covered: here the preselected index is no number, and in "Bad2" a key
  // that should be a value is none.
  ini.WriteString("Bad", "Ind", "x");
  ini.WriteString("Bad", "1", "One");
  EXPECT_THROW(N_MemIniToENumElems("Bad", e), EConvertError);
  ini.WriteString("Bad2", "Ind", "0");
  ini.WriteString("Bad2", "one", "One");
  EXPECT_THROW(N_MemIniToENumElems("Bad2", e), EConvertError);
}
