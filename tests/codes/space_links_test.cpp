// Links of external rows to a space's elements: names found by third text
// ignoring case, the problems of a set of links, and the subspace the links
// give (reused when equal, never a projection).
#include "codes/space_links.h"

#include "data_space_fixture.h"

namespace {

struct SpaceLinks : DCSTest {
  TK_UDDCSpace* s = nullptr;
  void SetUp() override {
    DCSTest::SetUp();
    std::vector<Item> items;
    static const char* texts[] = {"Москва", "тверь", "", "Тула", "Tula", "ТВЕРЬ", "x", "Орёл"};
    static const std::string codes[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
    for (int i = 0; i < 8; ++i) items.push_back({codes[i].c_str(), "n", texts[i]});
    s = Space("S", "Пространство", items);
  }
};

TEST_F(SpaceLinks, NamesAreFoundByThirdTextIgnoringCase) {
  const std::vector<std::string> names = {p3::Ru("ТВЕРЬ"), "tULA", p3::Ru("москва"), p3::Ru("Рязань"), "",
                                          p3::Ru("орёл")};
  EXPECT_EQ(K_LinkNamesByThirdText(s, names), (std::vector<int32_t>{1, 4, 0, -1, 2, 7}));
  EXPECT_EQ(K_LinkNamesByThirdText(nullptr, names), std::vector<int32_t>(6, -1));
}

TEST_F(SpaceLinks, ProblemsAreUnlinkedRowsAndRepeatsAmongLinkedRows) {
  using P = TK_DCSSLinkProblem;
  struct Case {
    std::vector<int32_t> inds;
    std::vector<P> problems;
  } cases[] = {
      {{7, -1, 2, -1}, {{1, 0, -1}, {3, 0, -1}}},  // two unlinked rows are no repeat
      {{5, 1, 5, 5}, {{2, 1, 5}, {3, 1, 5}}},      // element 5 three times
      {{0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<P> got = K_FindDCSSLinkProblems(c.inds);
    ASSERT_EQ(got.size(), c.problems.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Row, c.problems[i].Row) << i;
      EXPECT_EQ(got[i].Kind, c.problems[i].Kind) << i;
      EXPECT_EQ(got[i].Elem, c.problems[i].Elem) << i;
    }
  }
}

TEST_F(SpaceLinks, LinksGiveASubspaceReusedWhenEqual) {
  // a projection of s onto itself holding the same values is never taken
  TK_UDVector* proj = K_CreateDCSProjection(s, s, "", "");
  proj->Values()->ASetLength(2);
  proj->Values()->At<int32_t>(0) = 7;
  proj->Values()->At<int32_t>(1) = 2;
  bool created = false;
  TK_UDDCSSpace* a = K_DCSSpaceOfLinks(s, {-1, 7, -1, 2}, p3::Ru("Связь"), created);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{7, 2}));
  EXPECT_EQ(a->ObjAliase.str(), p3::Ru("Связь"));
  EXPECT_EQ(a->GetDCSpace(), s);
  TK_UDDCSSpace* b = K_DCSSpaceOfLinks(s, {7, 2}, "other", created);
  EXPECT_EQ(b, a);
  EXPECT_FALSE(created);
  // the full subspace is not reused either
  TK_UDDCSSpace* full = K_DCSSpaceOfLinks(s, {0, 1, 2, 3, 4, 5, 6, 7}, "", created);
  EXPECT_NE(full, s->GetFullSSpace());
  EXPECT_TRUE(created);
  EXPECT_EQ(K_DCSSpaceOfLinks(s, {-1, -1}, "", created), nullptr);
  EXPECT_FALSE(created);
}

}  // namespace
