// Script-text maps: the joining of continued lines, the SVG text of a small
// map against its golden file (continuation, comment in a section, shared
// end point, the Lake region, a long element split at blanks, the name
// lines, both output files), the line limit with no output written, and the
// line layer with merged region codes.
#include "raster/script_text_maps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/temp_folders.h"
#include "geo/lines_layer.h"
#include "heap_leak_check.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "tree/startup.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& Name) {
  return std::string(P3_FIXTURES) + "/raster/" + Name;
}

std::string ReadMapFile(const std::string& OsName) {
  std::ifstream f(OsName, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct ScriptMapsTest : HeapLeakCheck {
  TempDir Dir;
  static void SetUpTestSuite() { K_AUDTreeInit(); }
  std::string Input(const std::string& Name) { return p3::SysPath(Fixture(Name)); }
};

p3::TStringList ListOf(const std::vector<std::string>& V) {
  p3::TStringList L;
  for (const std::string& S : V) L.Add(S);
  return L;
}

}  // namespace

TEST_F(ScriptMapsTest, JoinsContinuedLines) {
  struct Row {
    const char* What;
    std::vector<std::string> In;
    std::vector<std::string> Joined;
    std::vector<int32_t> LineNums;
  };
  const Row Rows[] = {
      {"three physical lines", {"a = \"x 1 \"+", "\"2 3 \"+", "\"4\");"}, {"a = \"x 1 2 3 4\");"}, {1}},
      {"two lines, then a plain one", {"\"ab\"+", "\"cd", "e"}, {"\"abcd", "e"}, {1, 3}},
      {"two characters do not continue", {"\"+", "x"}, {"\"+", "x"}, {1, 2}},
      {"continued at the end of the input", {"p", "\"q\"+"}, {"p", "\"q"}, {1, 2}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    std::vector<std::string> Got;
    std::vector<int32_t> Nums;
    for (const TN_ScriptLine& L : N_JoinScriptLines(ListOf(R.In))) {
      Got.push_back(L.Text);
      Nums.push_back(L.LineNum);
    }
    EXPECT_EQ(Got, R.Joined);
    EXPECT_EQ(Nums, R.LineNums);
  }
}

TEST_F(ScriptMapsTest, DecodesDeltaCodedLines) {
  struct Row {
    const char* Text;
    std::vector<TDPoint> Points;
  };
  const Row Rows[] = {
      {" 10 20 5 -5 1.5 0", {{10, 20}, {15, 15}, {16.5, 15}}},
      {" 1 2 3 x 5 6", {{1, 2}}},
      {" 1 2 3", {{1, 2}}},
      {"", {}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Text);
    EXPECT_EQ(N_DecodeScriptLine(R.Text, 1), R.Points);
  }
  std::string Long;
  for (int i = 0; i < 2001; ++i) Long += " 1 1";
  EXPECT_THROW(N_DecodeScriptLine(Long, 7), p3::EAssertionFailed);
}

TEST_F(ScriptMapsTest, SVGOfTheSmallMapEqualsItsGoldenFile) {
  TN_ActArgs A;
  A.CAStr4 = Input("script_map.txt");
  A.CAStr5 = Dir.Sys() + "map.svg";
  N_JavaToSVG1(A);
  const std::string Out = ReadMapFile(Dir.Os() + "/map.svg");
  const std::string Golden = Fixture("script_map.svg");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(Golden, std::ios::binary) << Out;
  EXPECT_EQ(Out, ReadMapFile(Golden));
  EXPECT_EQ(ReadMapFile(Dir.Os() + "/map.svg1"), Out);
  p3::TStringList L;
  L.LoadFromFile(A.CAStr5);
  // the Lake: the shared end point once, the centre of its three points
  EXPECT_NE(L.IndexOf("    <path id=\"Lake\" d=\"M 10 20 L 30 40 50 20 z\"/>"), -1);
  EXPECT_NE(L.IndexOf(" Name=Lake 30.00, 26.67"), -1);
  // the name is escaped
  EXPECT_NE(Out.find("id=\"Shore &amp; Sand\""), std::string::npos);
  // the long element comes out in three lines, each break at a blank
  int Long = -1;
  for (int i = 0; i < L.Count(); ++i)
    if (L[i].rfind("    <path id=\"\" d=\"M 100 100", 0) == 0) Long = i;
  ASSERT_GE(Long, 0);
  EXPECT_GE(L[Long].size(), 500u);
  EXPECT_EQ(L[Long + 1][0], ' ');
  EXPECT_EQ(L[Long + 2][0], ' ');
  EXPECT_EQ(L[Long + 2].substr(L[Long + 2].size() - 3), "\"/>");
  // 25 name lines close the file
  int Names = 0;
  for (int i = 0; i < L.Count(); ++i) Names += L[i].rfind(" Name=", 0) == 0;
  EXPECT_EQ(Names, 25);
}

TEST_F(ScriptMapsTest, TooManyLinesStopAtTheLineWithNoOutput) {
  TN_ActArgs A;
  A.CAStr4 = Input("script_map_107.txt");
  A.CAStr5 = Dir.Sys() + "map.svg";
  try {
    N_JavaToSVG1(A);
    ADD_FAILURE() << "no error";
  } catch (const p3::EAssertionFailed& E) {
    const std::string M = E.Message();
    EXPECT_EQ(M.substr(0, 4), "Err!");
    EXPECT_NE(M.find("line 108"), std::string::npos) << M;  // the 107th definition is input line 108
  }
  EXPECT_FALSE(fs::exists(Dir.Os() + "/map.svg"));
  EXPECT_FALSE(fs::exists(Dir.Os() + "/map.svg1"));
  // a missing input raises the file error
  A.CAStr4 = Dir.Sys() + "none.txt";
  EXPECT_THROW(N_JavaToSVG1(A), p3::Exception);
}

TEST_F(ScriptMapsTest, LineLayerItemsHoldTheLinesWithRegionCodes) {
  TN_ULines* Dst = TN_ULines::CreateOfType(1, "Dst");
  Dst->RefCounter = 1;
  // old content is replaced
  TN_DPArray Old;
  Old.SetLength(2);
  int32_t Item = -1, Part = -1;
  for (int k = 0; k < 5; ++k) {
    Item = -1;
    Dst->SetPartDCoords(Item, Part, 2, Old);
  }
  TN_ActArgs A;
  A.CAStr4 = Input("script_map.txt");
  A.CAUDBase1 = Dst;
  N_JavaToULines(A);
  ASSERT_EQ(Dst->WrkNumItems, 3);
  const std::vector<TDPoint> Rows[] = {
      {{10, 20}, {30, 40}},
      {{30, 40}, {50, 20}},
      {{50, 20}, {40, 20}, {30, 20}, {20, 20}, {10, 20}},
  };
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Dst->GetNumParts(k), 1);
    TN_DPArray P;
    Dst->GetPartDCoords(k, 0, P);
    EXPECT_EQ(std::vector<TDPoint>(P.begin(), P.end()), Rows[k]);
    TN_IArray Codes;
    Dst->GetItemCodes(k, Codes);
    const std::vector<int32_t> Want = k < 2 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{2};
    EXPECT_EQ(std::vector<int32_t>(Codes.begin(), Codes.end()), Want);
  }
  // a region number outside 1..26 is bad input; the layer keeps its content
  fs::path Bad = fs::path(Dir.Os()) / "bad.txt";
  std::ofstream(Bad, std::ios::binary) << "Lines\r\nL = \"iline 1 1 1 1\");\r\nEnd\r\nRegions\r\n"
                                          "R = \"lpoly lines 0 id=0 %Zero\");\r\nEnd\r\n";
  A.CAStr4 = Dir.Sys() + "bad.txt";
  EXPECT_THROW(N_JavaToULines(A), p3::EAssertionFailed);
  EXPECT_EQ(Dst->WrkNumItems, 3);
  TN_UDBase::ReleaseRef(Dst, nullptr);
}
