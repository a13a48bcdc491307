// Line filter: the web-site builder's lists over a fixture script equal a
// golden file; a table of single-line cases for the list rules.
#include "atlas/library_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace {

p3::TStringList List(std::initializer_list<std::string> items) {
  p3::TStringList l;
  for (const std::string& s : items) l.Add(s);
  return l;
}

// The lists the web-site builder passes for library pages.
struct SiteLists {
  p3::TStringList exact = List({"", "//"});
  p3::TStringList prefixes = List({"// ", "N_AMP2("});
  p3::TStringList blocks = List({"/*", "*/", "//##Begin", "//##End"});
};

TEST(LineFilter, SiteBuilderListsOverAFixtureScriptEqualTheGoldenFile) {
  p3::TStringList src, expected, dest;
  src.LoadFromFile(p3::SysPath(std::string(P3_FIXTURES) + "/forms/filter_source.js"));
  expected.LoadFromFile(p3::SysPath(std::string(P3_FIXTURES) + "/forms/filter_expected.js"));
  SiteLists s;
  dest.Add("kept before");
  K_FilterStringsByMasks(dest, src, &s.exact, &s.prefixes, &s.blocks);
  ASSERT_GT(expected.Count(), 0);
  expected.Insert(0, "kept before");  // the destination is appended to
  EXPECT_EQ(dest.ToVector(), expected.ToVector());
}

TEST(LineFilter, Rules) {
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  } cases[] = {
      {"trimmed", {"  a  ", "\tb\t"}, {"a", "b"}},
      {"exact lines after trimming", {"   ", " // ", "//x", "// y"}, {"//x"}},
      {"prefixes are case-sensitive", {"n_amp2(1)", "N_AMP2(1)"}, {"n_amp2(1)"}},
      {"a one-line comment keeps its block open", {"/* c */", "x", "*/", "y"}, {"y"}},
      {"only the end text alone ends a block", {"/*", "a */", "*/ b", " */ ", "c"}, {"c"}},
      {"a block ends at its own end text", {"//##Begin", "*/", "x", "//##End", "y"}, {"y"}},
      {"an unclosed block drops the rest", {"a", "/*", "b"}, {"a"}},
  };
  SiteLists s;
  for (const Case& c : cases) {
    p3::TStringList src, dest;
    for (const std::string& l : c.in) src.Add(l);
    K_FilterStringsByMasks(dest, src, &s.exact, &s.prefixes, &s.blocks);
    EXPECT_EQ(dest.ToVector(), c.out) << c.what;
  }
  // Exact lines compare as their list does (case-insensitively by default);
  // no lists: every line, trimmed.
  p3::TStringList src = List({"End", "end ", "x"}), dest;
  p3::TStringList exact = List({"END"});
  K_FilterStringsByMasks(dest, src, &exact, nullptr, nullptr);
  EXPECT_EQ(dest.ToVector(), std::vector<std::string>{"x"});
  dest.Clear();
  exact.SetCaseSensitive(true);
  K_FilterStringsByMasks(dest, src, &exact, nullptr, nullptr);
  EXPECT_EQ(dest.ToVector(), (std::vector<std::string>{"End", "end", "x"}));
  dest.Clear();
  K_FilterStringsByMasks(dest, src, nullptr, nullptr, nullptr);
  EXPECT_EQ(dest.Count(), 3);
}

}  // namespace
