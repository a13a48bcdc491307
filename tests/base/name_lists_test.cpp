// Name helpers, name=value lines, the named-object registry, and prefix and
// line searches in string lists.
#include <gtest/gtest.h>

#include <string>

#include "base/name_lists.h"
#include "platform/exceptions.h"
#include "platform/text.h"

using namespace p3;

// Characters map by position from src to dst, in place. A dst shorter than src repeats its last
// character, so both kinds of slash become "_" in the first row.
TEST(KNames, ReplaceChars) {
  struct Case { const char* text; const char* src; const char* dst; const char* result; } cases[] = {
      {"a/b\\c/d", "/\\", "_", "a_b_c_d"},
      {"abc", "abc", "xyz", "xyz"},
      {"abcabc", "abc", "xy", "xyyxyy"},  // past the end of DstChars: its last character
      {"keep", "abc", "", "keep"},
      {"", "a", "b", ""},
      {"a:b*c", ":*", "-+", "a-b+c"},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    K_ReplaceChars(t, c.src, c.dst);
    EXPECT_EQ(t, c.result) << c.text;
  }
}

TEST(KNames, UniqueNames) {
  // The base is the length left after dropping a trailing bracketed number: "a(b)(12)" gives 4,
  // for "a(b)". With no such ending it is the whole length, as for "x(1)y".
  struct Case { const char* name; int32_t base; } cases[] = {
      {"Map(2)", 3}, {"Map", 3}, {"Map)", 4}, {"", 0}, {"a(b)(12)", 4}, {"(7)", 0}, {"x(1)y", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(K_GetUniqNameBaseLength(c.name), c.base) << c.name;
  EXPECT_EQ(K_BuildUniqName("Map(2)", K_GetUniqNameBaseLength("Map(2)"), 3), "Map(3)");
  EXPECT_EQ(K_BuildUniqName("Map", K_GetUniqNameBaseLength("Map"), 1), "Map(1)");
  EXPECT_EQ(K_BuildUniqName("Map", 0, 12), "(12)");
  // A base past the end takes the whole name: 10 against the three letters of "Map".
  EXPECT_EQ(K_BuildUniqName("Map", 10, -1), "Map(-1)");
}

TEST(KNameValue, SetGetAndIndex) {
  TStringList s;
  s.Add("Alpha=1");
  s.Add("plain");
  s.Add("beta=2");
  EXPECT_EQ(K_SetStringsValue(s, "ALPHA", "x"), 0);  // the list's own lookup ignores case
  // The whole line is replaced, so the name takes the caller's spelling as well as the new value.
  EXPECT_EQ(s[0], "ALPHA=x");
  // An unknown name is appended, and an empty value still leaves a "gamma=" line.
  EXPECT_EQ(K_SetStringsValue(s, "gamma", ""), 3);
  EXPECT_EQ(s[3], "gamma=");
  EXPECT_EQ(K_GetStringsValue(s, "beta", "d"), "2");
  EXPECT_EQ(K_GetStringsValue(s, "Beta", "d"), "d");  // case-sensitive
  // A stored empty value counts as found, so the default is not used.
  EXPECT_EQ(K_GetStringsValue(s, "gamma", "d"), "");
  EXPECT_EQ(K_GetStringsValue(s, "plain", "d"), "d");
  EXPECT_EQ(K_IndexOfStringsName(s, "beta"), 2);
  EXPECT_EQ(K_IndexOfStringsName(s, "BETA"), -1);
  EXPECT_EQ(K_IndexOfStringsName(s, "bet"), -1);
}

TEST(KRegistry, RegisterNamedObject) {
  // The first registration creates the list through the reference; the test then owns it and
  // deletes it.
  THashedStringList* reg = nullptr;
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(K_RegisterNamedObject(reg, "Proc", &a), 0);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(K_RegisterNamedObject(reg, "Other", &c), 1);
  // The name differs only in case, so slot 0 is reused: its object and spelling change and the
  // count stays 2.
  EXPECT_EQ(K_RegisterNamedObject(reg, "PROC", &b), 0);
  EXPECT_EQ(reg->Count(), 2);
  EXPECT_EQ(reg->Objects(0), &b);
  EXPECT_EQ((*reg)[0], "PROC=");
  EXPECT_EQ(reg->IndexOfName("proc"), 0);
  EXPECT_EQ(reg->Objects(reg->IndexOfName("other")), &c);
  delete reg;
}

TEST(KSearch, StrStartsWith) {
  // A maxLen of 0 compares the whole prefix. A positive one limits the comparison: "abX" matches
  // "abc" over 2 characters but not over 3.
  struct Case { std::string prefix, text; bool ignoreCase; int32_t maxLen; bool result; } cases[] = {
      {"ab", "abc", false, 0, true},     {"AB", "abc", false, 0, false},  {"AB", "abc", true, 0, true},
      {"abc", "ab", false, 0, false},    {"abX", "abc", false, 2, true},  {"abX", "abc", false, 3, false},
      {"abX", "ab", false, 2, true},     {"", "x", false, 0, true},       {"abc", "ab", false, 5, false},
      {Ru("Ёж"), Ru("ёжик"), true, 0, true}, {Ru("Ёж"), Ru("ёжик"), false, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_StrStartsWith(c.prefix, c.text, c.ignoreCase, c.maxLen), c.result) << c.prefix << " " << c.text;
}

TEST(KSearch, SearchInStrings) {
  TStringList s;
  for (const char* x : {"alpha", "Beta", "beta two", "gamma", "BETA"}) s.Add(x);
  // A count of 0 searches to the end of the list; otherwise only count lines from start are
  // examined.
  struct Case { const char* text; int32_t start; bool ignoreCase, wholeLine; int32_t count, result; } cases[] = {
      {"beta", 0, false, false, 0, 2}, {"beta", 0, true, false, 0, 1},  {"beta", 0, true, true, 0, 1},
      {"beta", 2, true, true, 0, 4},   {"beta", 0, false, true, 0, -1}, {"beta", 0, true, false, 1, -1},
      {"gam", 3, false, false, 1, 3},  {"gamma", 4, false, true, 0, -1}, {"BETA", 1, false, true, 4, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_SearchInStrings(s, c.text, c.start, c.ignoreCase, c.wholeLine, c.count), c.result)
        << c.text << " " << c.start;
  EXPECT_THROW(K_SearchInStrings(s, "zzz", 3, false, false, 5), EListError);
  EXPECT_THROW(K_SearchInStrings(s, "zzz", -1, false, false, 0), EListError);
}
