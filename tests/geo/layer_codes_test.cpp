// Packed item codes: packing limits, runs of one dimension and the text form
// of code lists, with its odd and single-integer cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/layer_codes.h"
#include "map_layer_fixture.h"
#include "platform/exceptions.h"

namespace {

// Packs the pairs in the order given and sorts nothing, so a test that needs the codes of one
// dimension side by side must list them that way.
std::vector<int32_t> Words(std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
  std::vector<int32_t> w;
  for (auto [d, c] : pairs) w.push_back(N_PackCode(d, c));
  return w;
}


// The dimension sits above the low 24 bits that hold the code: dimension 2 with code 5 gives 2 *
// 0x1000000 + 5 = 0x02000005. Code 0x800000 sets the top code bit, which must neither spill into
// the dimension nor come back as a negative code.
TEST(LayerCodes, PackAndUnpackKeepTheFieldsApart) {
  const struct {
    int32_t dim, code;
    uint32_t word;
  } cases[] = {{0, 0, 0}, {0, 17, 17}, {2, 5, 0x02000005}, {31, 0xFFFFFF, 0x1FFFFFFF}, {1, 0x800000, 0x01800000}};
  for (const auto& c : cases) {
    const int32_t w = N_PackCode(c.dim, c.code);
    EXPECT_EQ(uint32_t(w), c.word) << c.dim << " " << c.code;
    int32_t d, v;
    N_UnpackCode(w, d, v);
    EXPECT_EQ(d, c.dim);
    EXPECT_EQ(v, c.code);
  }
}

TEST(LayerCodes, PackRefusesCodesAndDimensionsOutOfRange) {
  // Each bound is tried one step outside: 0x1000000 is the first code that needs a 25th bit, and
  // 32 follows the largest dimension packed above, 31.
  const struct {
    int32_t dim, code;
    const char* error;
  } cases[] = {{0, -1, "Bad Code!"}, {0, 0x1000000, "Bad Code!"}, {32, 1, "Bad CDimInd!"}, {-1, 1, "Bad CDimInd!"}};
  for (const auto& c : cases)
    EXPECT_NE(ErrorOf([&] { N_PackCode(c.dim, c.code); }).find(c.error), std::string::npos) << c.dim << " " << c.code;
}

TEST(LayerCodes, RunsAreWalkedAndFoundByDimension) {
  const std::vector<int32_t> w = Words({{0, 5}, {1, 3}, {1, 7}, {2, 9}});
  const int32_t n = int32_t(w.size());
  int32_t pos = 0, len;
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (;;) {
    // The call moves pos past the run it reports, so the loop must not advance pos itself. At the
    // end it returns 256 with length 0, a value no packed dimension can have.
    const int32_t d = N_NextCodesRun(w.data(), n, pos, len);
    runs.push_back({d, len});
    if (d == 256) break;
  }
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 1}, {256, 0}}));
  EXPECT_EQ(pos, n);

  // pos is the index just after the run: dimension 1 fills indices 1 and 2, so 3 is expected.
  const struct {
    int32_t dim, pos, len;
  } finds[] = {{0, 1, 1}, {1, 3, 2}, {2, 4, 1}, {3, 4, 0}};
  for (const auto& f : finds) {
    N_FindCodesRun(w.data(), n, f.dim, pos, len);
    EXPECT_EQ(len, f.len) << f.dim;
    // For an absent dimension only the zero length is checked, so the 4 in the last row is not
    // compared.
    if (f.len) {
      EXPECT_EQ(pos, f.pos) << f.dim;
    }
  }
  // a dimension between two present ones is absent
  const std::vector<int32_t> gap = Words({{0, 1}, {2, 2}});
  N_FindCodesRun(gap.data(), 2, 1, pos, len);
  EXPECT_EQ(len, 0);
}

TEST(LayerCodes, TextFormsOfCodeLists) {
  const struct {
    const char* text;
    std::vector<int32_t> words;
  } cases[] = {
      {"-1", {}},
      {"17", Words({{0, 17}})},
      {"0 17 2 5", Words({{0, 17}, {2, 5}})},
      {" 0 17 2 5 ", Words({{0, 17}, {2, 5}})},
      {"", {}},
      {"1 3 x 5", Words({{1, 3}})},  // parsing stops at a word that is no integer
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TN_IArray codes;
    const int32_t n = N_StrToCodes(cases[i].text, codes);
    // A wrong count must stop the test here, because the loop below indexes both lists up to n.
    ASSERT_EQ(n, int32_t(cases[i].words.size())) << cases[i].text;
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(codes[k], cases[i].words[size_t(k)]) << cases[i].text;
  }
  // A lone integer is a code in dimension 0, but in a longer list the final 2 is a dimension left
  // without its code.
  EXPECT_NE(ErrorOf([] {
              TN_IArray c;
              N_StrToCodes("0 17 2", c);
            }).find("Bad Code!"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] {
              TN_IArray c;
              N_StrToCodes("4 16777216", c);
            }).find("Bad Code!"),
            std::string::npos);
  const std::vector<int32_t> w = Words({{0, 17}, {2, 5}});
  // A blank follows every number, the last one included.
  EXPECT_EQ(N_CodesToStr(w.data(), 2), "0 17 2 5 ");
  EXPECT_EQ(N_CodesToStr(nullptr, 0), "");
  // the text form reads back as the same words
  TN_IArray back;
  ASSERT_EQ(N_StrToCodes(N_CodesToStr(w.data(), 2), back), 2);
  EXPECT_EQ(back[0], w[0]);
  EXPECT_EQ(back[1], w[1]);
}

}  // namespace
