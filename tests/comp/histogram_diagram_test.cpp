// The histogram diagram: its records against the compiled N_Comps, the
// working values of the preparation, the rows of blocks, the checks of
// the data and the patterns with their reports on protocol channel 0,
// alignment, and every pattern's rectangle per block in modes 0 and 1
// and both orientations against a golden dump.
#include <gtest/gtest.h>

#include <algorithm>

#include "diagram_fixture.h"
#include "tree/objects.h"

namespace {

// Matches the prefix at position 0 only, because rfind with start 0 can't look further along the
// line. So "Header " doesn't count the "BlockHeader " lines, and the blank at the end of a prefix
// keeps a longer word with the same beginning out of the count.
int Count(const std::vector<std::string>& log, const std::string& prefix) {
  return int(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// Pins the record layout byte by byte, since other code reaches these fields by position. The
// numbers tie together: the last field, LHALegend, starts at 104 and takes 4 bytes, which gives
// the 108 of TN_CLinHistAuto1, and that part placed at 133 gives 133 + 108 = 241 for the whole
// record.
TEST_F(DiagramTest, RecordsMatchTheCompiledUnit) {
  struct Row {
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"LHAFlags", 0},        {"LHAMode", 2},          {"LHAOrient", 3},        {"LHAAlign", 4},
      {"LHAMinWidth", 8},     {"LHAMinHeight", 12},    {"LHARowWidth", 16},     {"LHABarsWidth", 24},
      {"LHABarsHeight", 28},  {"LHABarSize", 32},      {"LHANamesWidth", 36},   {"LHAValTextsWidth", 40},
      {"LHAGapX", 44},        {"LHAGapY", 48},         {"LHAMarginLeft", 52},   {"LHAMarginTop", 56},
      {"LHAMarginRight", 60}, {"LHAMarginBottom", 64}, {"LHALegendHeight", 68}, {"LHABlocksPerRow", 72},
      {"LHAUserParams", 76},  {"LHAMainHeader", 80},   {"LHABlockHeader", 84},  {"LHAElemsNames", 88},
      {"LHAValTexts", 92},    {"LHAPatLinHist", 96},   {"LHAFuncsTicks", 100},  {"LHALegend", 104},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos("TN_CLinHistAuto1", r.field), r.pos) << r.field;
  EXPECT_EQ(p3test::CompFieldPos("TN_RLinHistAuto1", "CLinHistAuto1"), 133);
  EXPECT_EQ(K_GetSPLTypeSize(Type("TN_CLinHistAuto1")), 108);
  EXPECT_EQ(K_GetSPLTypeSize(Type("TN_RLinHistAuto1")), 241);

  // The class: code 151, name, image, visual kind, its record type.
  TN_UDBase* o = K_CreateUDByClassCode(N_UDLinHistAuto1CI);
  // Both pointers are asserted rather than expected, as the lines after them dereference the
  // object.
  ASSERT_NE(o, nullptr);
  auto* d = dynamic_cast<TN_UDLinHistAuto1*>(o);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->CI(), 151);
  EXPECT_EQ(d->ImgInd, 101);
  EXPECT_EQ(d->CompKindFlags, N_ckfVisual);
  EXPECT_EQ(K_UDClassNames[151], "LinHistAuto1");
  d->SetDefParams();
  EXPECT_EQ(K_GetSPLTypeName(d->R->ElemType()), "TN_RLinHistAuto1");
  EXPECT_EQ(d->R->ElemSize, 241);
  // The object was created here without Keep, so the test has to release it itself.
  TN_UDBase::ReleaseRef(o);
}

// Runs the preparation without drawing and reads the result as raw bytes, so the positions of the
// working values are checked as well as their contents. A field moved in TN_LHAWrkParams breaks
// this test even if the code that uses the struct still agrees with itself.
TEST_F(DiagramTest, PreparationLeavesItsWorkingValuesIn88Bytes) {
  Build();
  diagram->PrepRootComp();
  TK_RArray* a = diagram->UDLHAWrkParams;
  // The length must hold before the reads below, which go up to byte 87.
  ASSERT_EQ(TK_RArray::ALength(a), 88);
  EXPECT_EQ(a->ElemSType.TypeCode, K_isByte);
  const auto* b = static_cast<const uint8_t*>(a->ElemPtr(0));
  // Copies the four bytes out instead of casting the pointer, so the read depends on neither the
  // alignment nor the declared type of the buffer.
  auto F = [b](int o) {
    float v;
    std::memcpy(&v, b + o, 4);
    return v;
  };
  auto I = [b](int o) {
    int32_t v;
    std::memcpy(&v, b + o, 4);
    return v;
  };
  EXPECT_EQ(F(0), 8);    // main header height
  EXPECT_EQ(F(4), 5);    // block header height
  EXPECT_EQ(F(8), 25);   // names width
  EXPECT_EQ(F(12), 12);  // value texts width
  EXPECT_EQ(F(16), 0);   // content shift
  // The block width is the bar area and the value-text column together: 40 + 12 = 52. The block
  // height of 30 is that of the bar area alone, because the block header is counted separately in
  // the row height.
  EXPECT_EQ(F(20), 52);  // block width
  EXPECT_EQ(F(24), 30);  // block height
  EXPECT_EQ(F(28), 40);
  EXPECT_EQ(F(32), 30);
  EXPECT_EQ(b[36], 0);  // one column of colours
  EXPECT_EQ(b[37], 0);
  EXPECT_EQ(b[38], 1);  // colours given
  EXPECT_EQ(b[39], 0);  // no error
  EXPECT_EQ(I(40), 3);
  EXPECT_EQ(I(44), 4);
  EXPECT_EQ(I(48), 3);  // blocks
  EXPECT_EQ(I(52), 4);  // elements per block
  // Three blocks at two per row need two rows, the second of them half filled.
  EXPECT_EQ(I(56), 2);  // rows of blocks
  EXPECT_EQ(I(60), 2);  // blocks per row
  // The value arrays are the user params' own, each held once more.
  const char* names[] = {"Values", "Colors", "LHRowNames", "LHColNames", "ValTexts", "FuncsTicks"};
  // The six array slots are 4 bytes each and start at byte 64, so they fill the record exactly to
  // 64 + 6 x 4 = 88. The order of the names is the order of the slots.
  for (int i = 0; i < 6; ++i) {
    TK_RArray* v = K_GetRArrayAt(b + 64 + 4 * i);
    // The pointers themselves are compared, which shows that the arrays are shared with the user
    // parameters and not copied.
    EXPECT_EQ(v, data->GetStaticUserParValue(names[i])) << names[i];
    // The one counted reference is the one held by the working values. The user parameter's own
    // hold doesn't show in the counter, which is why it falls to 0 once the run-time fields are
    // cleared.
    EXPECT_EQ(v->RefCounter, 1) << names[i];
  }
  // The size: W = 4 + 25 + (52 + 6) x 2 - 6 + 4, H = 4 + 8 + (30 + 5 + 4) x 2 - 4 + 0 + 4.
  const TFPoint s = Size();
  EXPECT_FLOAT_EQ(s.X, 143);
  EXPECT_FLOAT_EQ(s.Y, 90);
  // The preparation has to write the size units to both the static and the current coordinates.
  for (TN_CompCoords* cc : {diagram->GetStaticCompVis(), diagram->GetCurCompVis()}) {
    EXPECT_EQ(cc->CCSizeUnitX, 5);
    EXPECT_EQ(cc->CCSizeUnitY, 5);
  }
  // A new preparation lets the old arrays go.
  diagram->PrepRootComp();
  // The count would be 2 here if the second preparation took the arrays again without releasing
  // those of the first.
  EXPECT_EQ(data->GetStaticUserParValue("Values")->RefCounter, 1);
  // Clearing the run-time fields frees the working values and gives back their references, while
  // the arrays live on in the user parameters.
  diagram->ClearRunTimeFields(0);
  EXPECT_EQ(diagram->UDLHAWrkParams, nullptr);
  EXPECT_EQ(data->GetStaticUserParValue("Values")->RefCounter, 0);
}

// The same pattern components are drawn again for each block, so the log tells how often each was
// used, and the state left in a pattern afterwards is that of its last use.
TEST_F(DiagramTest, ThreeBlocksWithRoomForTwoMakeTwoRows) {
  Build();
  PrepAndDraw();
  EXPECT_TRUE(Protocol().empty());
  const TN_LHAWrkParams& w = *diagram->WrkParams();
  EXPECT_EQ(+w.BlocksPerRow, 2);
  EXPECT_EQ(+w.NumRows, 2);
  // Three blocks of four bars, names left of the first block of each row
  // only, a header and a value-text column per block, ticks on each.
  EXPECT_EQ(Count(drawn, "Bars "), 3);
  // Two and not three: the names column stands once per row of blocks, so the block to the right
  // in the first row has none.
  EXPECT_EQ(Count(drawn, "Names "), 2);
  EXPECT_EQ(Count(drawn, "ValTexts "), 3);
  EXPECT_EQ(Count(drawn, "BlockHeader "), 3);
  EXPECT_EQ(Count(drawn, "Ticks "), 3);
  EXPECT_EQ(Count(drawn, "Header "), 1);
  // The rectangles are those of one block with its four elements; they don't pile up over the
  // three blocks.
  EXPECT_EQ(bars->LHBarRects.size(), 4u);
  // The last block is block 2 (the third column of the values).
  const TN_C2DLinHist& l = *bars->GetCurCLinHist();
  EXPECT_EQ(Nums(l.LHValues.Get()), "45 60 35 28");
  // The names of the second row stand at the second row's bars.
  std::vector<std::string> nameLines;
  for (const std::string& s : drawn)
    if (s.rfind("Names ", 0) == 0) nameLines.push_back(s);
  ASSERT_EQ(nameLines.size(), 2u);
  // The texts are the same in both rows, so a difference between the lines has to come from where
  // they were placed.
  EXPECT_NE(nameLines[0], nameLines[1]);
  EXPECT_NE(nameLines[1].find("texts North|South|East|West"), std::string::npos);
}

// The data's value styles (1 for a special value such as "no data") reach
// the bars pattern block by block as its bars' element-style indices; an
// array of another shape than the values is not handed on.
TEST_F(DiagramTest, ValueStylesChooseTheBarsElementStyles) {
  Build();
  TK_RArray* st = UPar(data, "ValStyleInds", "Byte", 3, 4);
  // The bytes lie row by row with three columns, one column per block. Block 0 takes items 0, 3, 6
  // and 9, which are 0 0 1 0; block 1 takes 1, 4, 7 and 10, which are 1 0 0 0; block 2 takes 2, 5,
  // 8 and 11, which are 0 0 0 1.
  const uint8_t v[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int32_t i = 0; i < 12; ++i) st->At<uint8_t>(i) = v[i];
  PrepAndDraw();
  EXPECT_TRUE(Protocol().empty());
  std::vector<std::string> blocks;
  for (const std::string& s : drawn)
    if (s.rfind("Bars ", 0) == 0) blocks.push_back(s);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0].find(" styles 1: 0 0 1 0"), std::string::npos) << blocks[0];
  EXPECT_NE(blocks[1].find(" styles 1: 1 0 0 0"), std::string::npos) << blocks[1];
  EXPECT_NE(blocks[2].find(" styles 1: 0 0 0 1"), std::string::npos) << blocks[2];
  // The second half starts from a new fixture, so no styles from the first run can linger in the
  // bars pattern.
  DropRefs();
  Build();
  // Two columns against the three of the values: the styles are left out without a report, and the
  // diagram is still drawn.
  UPar(data, "ValStyleInds", "Byte", 2, 4);
  PrepAndDraw();
  EXPECT_TRUE(Protocol().empty());
  for (const std::string& s : drawn) EXPECT_EQ(s.find(" styles"), std::string::npos) << s;
}

// Collects all the cases in one text and compares it once after the loop. The order of the cases
// is therefore part of the golden file, and a new case belongs at the end if the existing text is
// to stay as it is.
TEST_F(DiagramTest, EveryPatternRectanglePerBlockMatchesTheGoldenDump) {
  std::string dump;
  struct Case {
    uint8_t mode, orient;
    uint16_t flags;
    int32_t perRow;
  };
  const Case cases[] = {{0, 0, 0, 0},
                        {0, 0, N_lhafNoLegend, 0},
                        {0, 0, N_lhafNoLegend | N_lhafHeadersBelow, 3},
                        {0, 1, N_lhafNoLegend, 0},
                        {1, 0, N_lhafNoLegend, 0},
                        {1, 1, N_lhafNoLegend, 0}};
  for (const Case& c : cases) {
    // The legend component is built just for the cases that don't switch the legend off, which
    // here is the first one.
    Build(true, !(c.flags & N_lhafNoLegend));
    // The settings are written after Build, as they replace what the fixture has put into the
    // record.
    Own().LHAMode = c.mode;
    Own().LHAOrient = c.orient;
    Own().LHAFlags = c.flags;
    Own().LHABlocksPerRow = c.perRow;
    if (c.mode == 1) Own().LHABarSize = 6;
    PrepAndDraw();
    EXPECT_TRUE(Protocol().empty());
    const TFPoint s = Size();
    // Sizes are written with two decimals, which keeps float noise out of the golden text.
    dump += p3::Format("mode %d orient %d flags 0x%02X per row %d: size %.2f x %.2f mm (units %d %d)\n", int(c.mode),
                       int(c.orient), int(c.flags), c.perRow, s.X, s.Y, int(diagram->GetStaticCompVis()->CCSizeUnitX),
                       int(diagram->GetStaticCompVis()->CCSizeUnitY));
    for (const std::string& line : drawn) dump += "  " + line + "\n";
    DropRefs();
  }
  ExpectGolden(dump, "diagram-blocks.txt");
}

// A fixture change and the report it gives.
struct BadCase {
  // The exact first line expected in the protocol, not just a part of it.
  const char* text;
  // A plain function pointer, so the lambdas can't capture anything and reach the fixture through
  // their argument.
  void (*change)(DiagramTest&);
};

// Each case breaks one thing in an otherwise valid fixture and expects exactly two lines: the
// report of that check and the closing line of the preparation. An extra line from a second check
// fails the case too.
TEST_F(DiagramTest, EveryCheckReportsOnChannel0AndBlocksTheDrawing) {
  const BadCase cases[] = {
      {"Bad LHAUserParams", [](DiagramTest& t) { t.Repoint(t.Own().LHAUserParams, nullptr); }},
      {"Bad LHAUserParams", [](DiagramTest& t) { t.Repoint(t.Own().LHAUserParams, t.Keep(new TN_UDBase)); }},
      {"No Data in Values UPar", [](DiagramTest& t) { Drop(t.data, "Values"); }},
      {"No Data in Values UPar",
       [](DiagramTest& t) { N_GetUserParPtr(t.data->R.get(), "Values")->UPValue.Get()->ASetLength(0); }},
      {"Bad Colors dimensions1",
       [](DiagramTest& t) {
         // One column of colours means one per element, and three colours don't cover the four
         // elements.
         UColors(t.data, "Colors", 1, {1, 2, 3});
       }},
      {"Bad Colors dimensions2",
       [](DiagramTest& t) {
         // Eight colours in two columns give the right four rows, but the columns may be one, for
         // the elements, or three, for the blocks.
         UColors(t.data, "Colors", 2, {1, 2, 3, 4, 5, 6, 7, 8});
       }},
      {"Bad Colors dimensions2",
       [](DiagramTest& t) {
         // The three columns fit the blocks, but six colours make two rows where four are needed.
         UColors(t.data, "Colors", 3, {1, 2, 3, 4, 5, 6});
       }},
      {"Bad LHRowNames dimensions",
       [](DiagramTest& t) {
         UStrings(t.data, "LHRowNames", 1, {"a", "b", "c"});
       }},
      {"Bad LHColNames dimensions",
       [](DiagramTest& t) {
         // Two names for three blocks. The next case has the right number of names but lays them
         // out as one row of three columns, which is refused as well.
         UStrings(t.data, "LHColNames", 1, {"a", "b"});
       }},
      {"Bad LHColNames dimensions",
       [](DiagramTest& t) {
         UStrings(t.data, "LHColNames", 3, {"a", "b", "c"});
       }},
      {"Bad ValTexts dimensions",
       [](DiagramTest& t) {
         // Four texts in one column would do for one block; the values have 3 x 4 cells, and the
         // texts must have the same shape.
         UStrings(t.data, "ValTexts", 1, {"a", "b", "c", "d"});
       }},
      {"Bad FuncsTicks dimensions",
       [](DiagramTest& t) {
         UDoubles(t.data, "FuncsTicks", 2, {0, 1, 2, 3});
       }},
      {"Bad FuncsMin dimensions", [](DiagramTest& t) { Drop(t.data, "FuncsMin"); }},
      {"Bad FuncsMax dimensions", [](DiagramTest& t) { Drop(t.data, "FuncsMax"); }},
      {"Bad LHAMainHeader", [](DiagramTest& t) { t.Repoint(t.Own().LHAMainHeader, t.names); }},
      {"Bad LHABlockHeader", [](DiagramTest& t) { t.Repoint(t.Own().LHABlockHeader, t.bars); }},
      {"Bad LHAElemsNames", [](DiagramTest& t) { t.Repoint(t.Own().LHAElemsNames, t.header); }},
      {"Bad LHAValTexts", [](DiagramTest& t) { t.Repoint(t.Own().LHAValTexts, t.ticks); }},
      {"Bad LHAFuncsTicks", [](DiagramTest& t) { t.Repoint(t.Own().LHAFuncsTicks, t.names); }},
      {"Bad LHALegend",
       [](DiagramTest& t) {
         // Clears N_lhafNoLegend with the other flags, so that a legend is wanted and its
         // reference gets checked.
         t.Own().LHAFlags = 0;
         t.Repoint(t.Own().LHALegend, t.names);
       }},
      {"Bad LHAPatLinHist", [](DiagramTest& t) { t.Repoint(t.Own().LHAPatLinHist, t.ticks); }},
      {"Bad LHAPatLinHist", [](DiagramTest& t) { t.Repoint(t.Own().LHAPatLinHist, nullptr); }},
  };
  // The hexadecimal escape ends before the "t", which is no hexadecimal digit. A letter from a to
  // f in that place would be taken into the escape and change the byte.
  const std::string prepError = "Error dete\xF1ted in PrepRootComp";
  for (const BadCase& c : cases) {
    Build();
    c.change(*this);
    // The channel and its file are reset for each case, so the flag and the lines checked below
    // can't come from the case before.
    N_ProtChannelCmd(0, 4);
    p3::DeleteFile(protFile);
    PrepAndDraw();
    EXPECT_TRUE(N_ProtFlagged(0)) << c.text;
    // The error mark in the working values is what remains of the failed preparation when the
    // drawing step comes, and nothing is drawn.
    EXPECT_EQ(diagram->WrkParams()->PrepError, 1) << c.text;
    EXPECT_EQ(Protocol(), (std::vector<std::string>{c.text, prepError})) << c.text;
    EXPECT_TRUE(drawn.empty()) << c.text;
    DropRefs();
  }
  // The report holds the Cyrillic letter as one byte.
  EXPECT_EQ(std::string(N_LHAPrepErrorText).size(), 30u);
  // "Error dete" takes 10 bytes, so the letter is at index 10. Stored as UTF-8 it would take two
  // bytes and the text would have 31 instead of 30.
  EXPECT_EQ(uint8_t(N_LHAPrepErrorText[10]), 0xF1);
}

// Calls BeforeAction directly, which skips PrepRootComp. The drawing step must notice that its
// working values are absent and report this instead of reading through a null array.
TEST_F(DiagramTest, WithoutPreparationItReportsTheMissingWorkingValues) {
  Build();
  // The context and the pixel rectangles are set by hand, because no run does it here.
  diagram->GCont = &G;
  diagram->CompPixRect = diagram->CompIntPixRect = {0, 0, 399, 299};
  diagram->BeforeAction();
  EXPECT_EQ(Protocol(), (std::vector<std::string>{"Bad UDLHAWrkParams"}));
  EXPECT_TRUE(N_ProtFlagged(0));
  EXPECT_TRUE(drawn.empty());
}

TEST_F(DiagramTest, AHeaderSizedOtherwiseThanInMillimetresComputesTheSizeButDrawsNothing) {
  Build();
  // Any unit other than millimetres would do; the preparation adds the header height to sizes in
  // millimetres and can't use this one.
  blockHeader->GetStaticCompVis()->CCSizeUnitY = 2;
  PrepAndDraw();
  EXPECT_EQ(Protocol(), (std::vector<std::string>{"Bad Y Size in BlockHeader", "Error dete\xF1ted in PrepRootComp"}));
  // 0.1 mm stands for the block header: H = 4 + 8 + (30 + 0.1 + 4) x 2 - 4 + 4.
  EXPECT_NEAR(Size().Y, 80.2, 1e-4);
  EXPECT_FLOAT_EQ(Size().X, 143);
  // The blocks per row follow from widths alone, so the bad header height leaves them at 2.
  EXPECT_EQ(+diagram->WrkParams()->BlocksPerRow, 2);
  EXPECT_TRUE(drawn.empty());
}

// An error must not outlast the data that caused it: the second preparation works out its error
// mark afresh, without the component being built anew.
TEST_F(DiagramTest, ASecondPreparationWithCorrectedDataDraws) {
  Build();
  UColors(data, "Colors", 1, {1, 2, 3});
  PrepAndDraw();
  EXPECT_EQ(Protocol().front(), "Bad Colors dimensions1");
  EXPECT_TRUE(drawn.empty());
  UColors(data, "Colors", 1, {0xFF, 0xFF00, 0xFF0000, 0x808080});
  N_ProtChannelCmd(0, 4);
  p3::DeleteFile(protFile);
  PrepAndDraw();
  EXPECT_FALSE(N_ProtFlagged(0));
  EXPECT_TRUE(Protocol().empty());
  // This has to hold before the search below, whose result is dereferenced without a check for the
  // end.
  ASSERT_EQ(Count(drawn, "Bars "), 3);
  const auto last =
      std::find_if(drawn.rbegin(), drawn.rend(), [](const std::string& s) { return s.rfind("Bars ", 0) == 0; });
  EXPECT_NE(last->find("colors 0000FF 00FF00 FF0000 808080"), std::string::npos) << *last;
}

// Absent block names are a valid choice, unlike names of the wrong shape, so there is no report.
TEST_F(DiagramTest, WithoutBlockNamesThereAreNoBlockHeadersAndNoRoomForThem) {
  Build();
  Drop(data, "LHColNames");
  PrepAndDraw();
  EXPECT_TRUE(Protocol().empty());
  EXPECT_EQ(Count(drawn, "BlockHeader "), 0);
  EXPECT_EQ(Count(drawn, "Bars "), 3);
  EXPECT_EQ(+diagram->WrkParams()->BlockHeaderHeight, 0);
  EXPECT_FLOAT_EQ(Size().Y, 80);  // 90 less two 5 mm headers
  // The preparation turns the flag on in the current record, so missing names have the same effect
  // as headers switched off by the user.
  EXPECT_TRUE(diagram->GetCurCLinHistAuto1()->LHAFlags & N_lhafNoBlockHeaders);
}

TEST_F(DiagramTest, AlignmentShiftsTheContentInAWiderDiagram) {
  struct Case {
    uint8_t align;
    float shift;
  };
  // Min width 20 mm more than the content's 143 mm.
  const Case cases[] = {{0, 0}, {1, 10}, {2, 20}, {3, 0}};
  // The reference position comes from the case with alignment 0, which therefore has to stay first
  // in the table.
  int32_t left0 = 0;
  for (const Case& c : cases) {
    Build();
    Own().LHAAlign = c.align;
    Own().LHAMinWidth = 163;
    PrepAndDraw();
    EXPECT_FLOAT_EQ(+diagram->WrkParams()->ContentShift, c.shift) << int(c.align);
    EXPECT_FLOAT_EQ(Size().X, 163);
    ASSERT_FALSE(drawn.empty());
    // The first bars' left edge moves by the shift in pixels (the grid's
    // left edge is the margin, the shift and the names width together).
    int32_t left = -1;
    for (const std::string& s : drawn)
      if (s.rfind("Bars (", 0) == 0) {
        // "Bars (" is six characters long, so the text from index 6 begins with the left edge, and
        // stoi stops at the first character that isn't part of the number.
        left = std::stoi(s.substr(6));
        break;
      }
    if (c.align == 0) left0 = left;
    // Both positions are rounded to pixels before they are subtracted, as rounding the shift alone
    // could be one pixel off. The 29 mm are the margin of 4 and the names width of 25. For a shift
    // of 10, 39 mm give 111 pixels and 29 mm give 82, so the bars move by 29.
    EXPECT_EQ(left - left0, std::lround((29 + c.shift) * 72 / 25.4) - std::lround(29 * 72 / 25.4)) << int(c.align);
    DropRefs();
  }
}

TEST_F(DiagramTest, BarSizeFixesTheBarAreaAlongTheCategories) {
  struct Case {
    uint8_t mode, orient;
    float barSize, wantWidth, wantHeight;
  };
  // Mode 0: four bars a block, margins 2 + 2 mm of the bar cells; mode 1:
  // three groups, margins of the group cells.
  const Case cases[] = {{0, 0, 10, 40, 44}, {0, 0, 5, 40, 30}, {0, 1, 12, 52, 30}, {1, 0, 10, 40, 34}};
  for (const Case& c : cases) {
    Build();
    Own().LHAMode = c.mode;
    Own().LHAOrient = c.orient;
    Own().LHABarSize = c.barSize;
    diagram->PrepRootComp();
    const TN_LHAWrkParams& w = *diagram->WrkParams();
    EXPECT_FLOAT_EQ(+w.BarsWidth, c.wantWidth) << int(c.mode) << int(c.orient) << c.barSize;
    EXPECT_FLOAT_EQ(+w.BarsHeight, c.wantHeight) << int(c.mode) << int(c.orient) << c.barSize;
    const TN_C2DLinHist& l = *bars->GetCurCLinHist();
    const TN_CellsDistrParams& p = c.mode == 1 ? l.LHGroupCells : l.LHBarCells;
    // The bar size covers a cell and its gap, and the gap is a percentage of the cell. With a gap
    // of 25 %, for instance, a bar size of 10 would give a cell of 8 and a gap of 2.
    EXPECT_FLOAT_EQ(+p.CellSize.Value, c.barSize / (1 + p.Gap.Value / 100)) << int(c.mode);
    EXPECT_EQ(p.CellSize.Unit, N_msuMM);
    // The two modes differ in bit 0x02, which is set for mode 1.
    EXPECT_EQ(l.LHFlags, c.mode == 1 ? 0x0E : 0x0C);
    DropRefs();
  }
}

TEST_F(DiagramTest, TheLegendTakesItsOwnTextsOrTheElementNamesAndColours) {
  struct Case {
    const char* what;
    void (*change)(DiagramTest&);
    const char* captions;
    const char* colors;
  };
  const Case cases[] = {
      {"element names and colours", [](DiagramTest&) {}, "North|South|East|West", "C08040 40A0E0 60C060 8060D0"},
      {"own texts and colours",
       [](DiagramTest& t) {
         UStrings(t.data, "LegNames", 1, {"Plan", "Fact"});
         UColors(t.data, "LegColors", 1, {0x0000FF, 0x00FF00});
       },
       "Plan|Fact", "0000FF 00FF00"},
      {"own texts, the legend's colours",
       [](DiagramTest& t) {
         // Texts without colours: the legend keeps its own three colours, although there are two
         // captions. The colours of the elements aren't used, as they belong to the element names.
         UStrings(t.data, "LegNames", 1, {"Plan", "Fact"});
       },
       "Plan|Fact", "0000FF 00FF00 FF0000"},
      {"a colour a cell: the legend's own",
       [](DiagramTest& t) {
         // With a colour for each of the 12 cells no element has a single colour to show, so the
         // legend keeps both its own texts and its own colours.
         UColors(t.data, "Colors", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
       },
       "Element 1|Second Element|Element 3 in new Legend", "0000FF 00FF00 FF0000"},
      {"stacked: the names of the rows", [](DiagramTest& t) { t.Own().LHAMode = 1; }, "North|South|East|West",
       "C08040 40A0E0 60C060 8060D0"},
  };
  for (const Case& c : cases) {
    Build(true, true);
    c.change(*this);
    PrepAndDraw();
    EXPECT_TRUE(Protocol().empty()) << c.what;
    ASSERT_EQ(Count(drawn, "Legend "), 1) << c.what;
    const TN_CLegend& cl = *legend->GetCurCLegend();
    EXPECT_EQ(Strs(cl.LegCaptions.Get()), c.captions) << c.what;
    std::string colors;
    for (int32_t i = 0; i < TK_RArray::ALength(cl.LegColors.Get()); ++i) {
      char hex[16];
      // Six digits with leading zeros, so that 0x0000FF is printed as 0000FF and matches the
      // strings in the table.
      std::snprintf(hex, sizeof hex, "%s%06X", i ? " " : "", unsigned(cl.LegColors.Get()->At<int32_t>(i)));
      colors += hex;
    }
    EXPECT_EQ(colors, c.colors) << c.what;
    // The legend lies under the blocks, above the bottom margin.
    const TRect& r = legend->CompPixRect;
    // The 4 mm margin is 4 x 72 / 25.4 = 11.3, rounded to 11 pixels.
    EXPECT_GE(r.Top, diagram->CompIntPixRect.Top + 11) << c.what;
    EXPECT_LE(r.Bottom, diagram->CompIntPixRect.Bottom - 11) << c.what;
    DropRefs();
  }
  // Flag 0x20: no legend is drawn.
  Build(true, true);
  // The legend component is there and referenced, so it is the flag alone that keeps it from being
  // drawn.
  Own().LHAFlags = N_lhafNoLegend;
  PrepAndDraw();
  EXPECT_EQ(Count(drawn, "Legend "), 0);
  EXPECT_EQ(Count(drawn, "Bars "), 3);
}

}  // namespace
