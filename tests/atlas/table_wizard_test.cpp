// The table wizard's logic on a copied fragment: splitting with quoted
// multi-line cells, names and caption, the linked lines, the texts that are no
// numbers, and the values cells give (captions, numbers, and the first
// special value with a warning for anything else).
#include "atlas/table_wizard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "atlas/special_values.h"
#include "platform/text.h"
#include "window_fixture.h"

namespace {

const char* const kFragment =
    "Regions\tPop\tArea\tGDP\r\n"
    "North\t12.5\tn/a\t3\r\n"
    "\"South\nfar\"\t7\t1E3\t-\r\n"
    "East\tn/a\t4.25\t-1.5\r\n"
    "West\t0\t2\tn/a\r\n";

TEST(QzTableWizard, FragmentNamesCaptionAndLinkedLines) {
  const TK_QzCellMatrix m = K_QzSplitFragment(kFragment);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[2][0], "South\nfar");  // a name over two lines, quoted
  EXPECT_EQ(m[1], (std::vector<std::string>{"North", "12.5", "n/a", "3"}));
  EXPECT_EQ(K_QzFragmentNames(m), (std::vector<std::string>{"North", "South\nfar", "East", "West"}));
  EXPECT_EQ(K_QzFragmentCaption(m), "Regions");
  struct Case {
    std::vector<int32_t> links;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, {1, 2, 3, 4}},
      {{-1, 5, -1, 0}, {2, 4}},
      {{3}, {1}},  // links shorter than the names: the rest is unlinked
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(K_QzLinkedLines(m, c.links), c.lines);
  // the texts that are no numbers, once each, in the order they appear;
  // names (column 0) never count
  EXPECT_EQ(K_QzNonNumericTexts(m, {1, 2, 3, 4}), (std::vector<std::string>{"n/a", "-"}));
  EXPECT_EQ(K_QzNonNumericTexts(m, {4}), (std::vector<std::string>{"n/a"}));
  EXPECT_TRUE(K_QzNonNumericTexts(m, {}).empty());
}

TEST(QzTableWizard, CaptionOfAnEmptyOrUntitledFragment) {
  for (const char* text : {"", "\tA\tB\r\nx\t1\t2\r\n"}) {
    const TK_QzCellMatrix m = K_QzSplitFragment(text);
    EXPECT_EQ(K_QzFragmentCaption(m), "Untitled") << text;
  }
}

struct QzWizardValues : QzWinTest {};

TEST_F(QzWizardValues, CellsGiveNumbersSpecialValuesOrTheFirstOneWithAWarning) {
  TK_RArray* svs = K_RCreateByTypeName("TK_QzDataSpecVal", 2);
  const double values[2] = {2e15, 3e15};
  const char* captions[2] = {"н/д", "нет"};
  for (int32_t i = 0; i < 2; ++i) {
    char* rec = static_cast<char*>(svs->ElemPtr(i));
    std::memcpy(rec + 4, &values[i], 8);
    K_QzSetStr(rec + 12, p3::Ru(captions[i]));
  }
  struct Case {
    const char* text;  // UTF-8
    double value;
    bool warned;
  };
  const Case cases[] = {
      {"12.5", 12.5, false}, {"-1E3", -1000, false}, {"н/д", 2e15, false},
      {"нет", 3e15, false},  {"?", 2e15, true},      {"", 2e15, true},
  };
  for (const Case& c : cases) {
    std::string warning;
    EXPECT_EQ(K_QzWizardCellValue(p3::Ru(c.text), svs, 3, 2, &warning), c.value) << c.text;
    EXPECT_EQ(!warning.empty(), c.warned) << c.text;
    if (c.warned) {
      EXPECT_NE(warning.find("(3, 2)"), std::string::npos) << warning;
    }
  }
  TK_RArray::ARelease(svs);
}

}  // namespace
