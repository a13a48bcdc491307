// The vector layer editor window over a small map in an offscreen raster
// window: the option groups writing the shared records, the action buttons
// installing their actions, the page changes removing them, the window state
// in the ini, the messages of operations without what they need, the shapes
// and the segment histogram, deleting and moving marked parts, the affine
// conversion of the layer applied twice and cancelled, the launch routine
// opening a raster window and closing with it, and the comment edited in the
// modal text editor.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>

#include <fstream>
#include <sstream>

#include "base/ini_values.h"
#include "forms/ui/text_editors.h"
#include "geom/point_arrays.h"
#include "platform/format.h"
#include "forms/ui/tree_select.h"
#include "raster/line_edit_actions.h"
#include "raster/ui/vector_editor_fixture.h"

namespace {

// Drives the vector editor window through its own widgets and actions, then reads the effect back
// from the frame's edit group, the shared parameter records, the ini or the coordinates of the
// layer. A test usually gets its window from the fixture, walks a table of cases and triggers the
// control each row names. The edit group, the active frame and the layers are shared by the rows
// of a table, so a row may start from what the row before it left. Windows are closed in two
// steps, the close or click and then the deferred deletes, and only after both are pointers and
// ini values checked.
std::string ReadGolden(const std::string& path) {
  // Binary mode keeps line ends as they are stored, so the golden text is compared byte by byte. A
  // file that cannot be opened yields an empty string, and the failure then shows up in the
  // caller's comparison.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(VectorEditorTest, OptionGroupsWriteTheSharedRecords) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  // The rows hold member pointers, not widgets, so one loop can reach both the window's radio
  // group and the record field that group must write.
  struct Case {
    TN_RadioGroup* TN_CObjVectEditorForm::*group;
    int32_t* field;
  } cases[] = {
      {&TN_CObjVectEditorForm::rgHighlightL, &N_HighLineParams.HighlightL},
      {&TN_CObjVectEditorForm::rgHighlightSV, &N_HighLineParams.HighlightSV},
      {&TN_CObjVectEditorForm::rgSnapMode, &N_EditLinesParams.SnapMode},
      {&TN_CObjVectEditorForm::rgMoveComVert, &N_EditLinesParams.MoveComVert},
      {&TN_CObjVectEditorForm::rgSplitMode, &N_EditLinesParams.SplitMode},
  };
  for (const Case& c : cases) {
    TN_RadioGroup* g = E->*c.group;
    SCOPED_TRACE(g->objectName().toStdString());
    // the window shows the record's value
    EXPECT_EQ(g->ItemIndex(), *c.field);
    // Going from the last item down means item 0 is clicked after another choice in a group of
    // several items. If the record already held 0, clicking item 0 first would pass even with no
    // handler behind it. The loop also leaves each record at 0.
    for (int32_t i = g->Count() - 1; i >= 0; --i) {
      g->Item(i)->click();
      EXPECT_EQ(*c.field, i);
    }
  }
}

TEST_F(VectorEditorTest, ActionButtonsInstallTheirActionsFirstInTheEditGroup) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  ASSERT_TRUE(G);
  // Five of the buttons share the class N_rfaEditVertex and differ only in the sub-action, so the
  // class check alone could not tell them apart. A subAction of 0 means the row has none to check.
  struct Case {
    QRadioButton* TN_CObjVectEditorForm::*button;
    QWidget* TN_CObjVectEditorForm::*page;
    int32_t classInd, subAction;
  } cases[] = {
      {&TN_CObjVectEditorForm::rbMarkCObj, &TN_CObjVectEditorForm::tsActs1, N_rfaMarkCObjPart, 0},
      {&TN_CObjVectEditorForm::rbSetItemCodes, &TN_CObjVectEditorForm::tsActs1, N_rfaSetItemCodes, 0},
      {&TN_CObjVectEditorForm::rbEditItemCode, &TN_CObjVectEditorForm::tsActs1, N_rfaEditItemCode, 0},
      {&TN_CObjVectEditorForm::rbEditRegCodes, &TN_CObjVectEditorForm::tsActs1, N_rfaEditRegCodes, 0},
      {&TN_CObjVectEditorForm::rbMoveVertex, &TN_CObjVectEditorForm::tsActs1, N_rfaEditVertex, N_evMoveVertex},
      {&TN_CObjVectEditorForm::rbAddVertex, &TN_CObjVectEditorForm::tsActs1, N_rfaEditVertex, N_evAddVertexOnSegm},
      {&TN_CObjVectEditorForm::rbDeleteVertex, &TN_CObjVectEditorForm::tsActs1, N_rfaEditVertex, N_evDeleteVertex},
      {&TN_CObjVectEditorForm::rbEnlargeLine, &TN_CObjVectEditorForm::tsActs1, N_rfaEditVertex, N_evEnlargeLine},
      {&TN_CObjVectEditorForm::rbNewLine, &TN_CObjVectEditorForm::tsActs1, N_rfaEditVertex, N_evStartNewLine},
      {&TN_CObjVectEditorForm::rbDeleteLine, &TN_CObjVectEditorForm::tsActs1, N_rfaDeleteLine, 0},
      {&TN_CObjVectEditorForm::rbSplitCombLine, &TN_CObjVectEditorForm::tsActs1, N_rfaSplitCombLine, 0},
      {&TN_CObjVectEditorForm::rbAffConvLine, &TN_CObjVectEditorForm::tsActs1, N_rfaAffConvLine, 0},
      {&TN_CObjVectEditorForm::rbMovePoint, &TN_CObjVectEditorForm::tsActs2, N_rfaMovePoint, 0},
      {&TN_CObjVectEditorForm::rbAddPoint, &TN_CObjVectEditorForm::tsActs2, N_rfaAddPoint, 0},
      {&TN_CObjVectEditorForm::rbDeletePoint, &TN_CObjVectEditorForm::tsActs2, N_rfaDeletePoint, 0},
      {&TN_CObjVectEditorForm::rbMoveLabel, &TN_CObjVectEditorForm::tsActs2, N_rfaMoveLabel, 0},
      {&TN_CObjVectEditorForm::rbAddLabel, &TN_CObjVectEditorForm::tsActs2, N_rfaAddLabel, 0},
      {&TN_CObjVectEditorForm::rbDeleteLabel, &TN_CObjVectEditorForm::tsActs2, N_rfaDeleteLabel, 0},
      {&TN_CObjVectEditorForm::rbEditLabel, &TN_CObjVectEditorForm::tsActs2, N_rfaEditLabel, 0},
  };
  // Taken before a button is clicked. Each click must replace the action with key 1, so the size
  // stays at before + 1 through all the rows instead of growing by one per row.
  const size_t before = G->GActions.size();
  for (const Case& c : cases) {
    QRadioButton* b = E->*c.button;
    SCOPED_TRACE(b->objectName().toStdString());
    // The button's page is made current before the click, because a page change can itself remove
    // the editing action; the other order could undo the installation being checked.
    E->PageControl->setCurrentWidget(E->*c.page);
    b->click();
    EXPECT_TRUE(b->isChecked());
    ASSERT_FALSE(G->GActions.empty());
    TN_RFrameAction* a = G->GActions[0];
    // Index 0 matters as well as the class: the editing action has to stand ahead of the other
    // actions in the group.
    EXPECT_TRUE(N_RFAClassRefs[c.classInd].IsA(a));
    EXPECT_EQ(a->ActKey, 1);
    // one editing action at a time
    EXPECT_EQ(G->GActions.size(), before + 1);
    if (c.subAction) {
      auto* v = dynamic_cast<TN_RFAEditVertex*>(a);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->SubAction, c.subAction);
    }
  }
  // "Empty Action" removes it
  E->PageControl->setCurrentWidget(E->tsActs2);
  // Removal is checked twice: key 1 is no longer found, and the group is back to its size from
  // before the first click, so no action from an earlier row was left behind.
  E->rbEmptyAction2->click();
  EXPECT_EQ(G->GetActionIndByKey(1), -1);
  EXPECT_EQ(G->GActions.size(), before);
}

TEST_F(VectorEditorTest, OtherControlsSetTheEditGroup) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  ASSERT_TRUE(G);
  // The field shows the scale as a whole number with a leading space, so a scale of 5 would read "
  // 5".
  EXPECT_EQ(E->edRedrawLLWPixSize->text().toStdString(), p3::Format(" %.0f", double(G->SGScale)));
  E->cbMultiSelect->setChecked(true);
  EXPECT_EQ(G->SGFlags & 1, 1);
  E->cbMultiSelect->setChecked(false);
  EXPECT_EQ(G->SGFlags & 1, 0);
  // a key in the LLW field takes the text as it stood before the key
  E->edRedrawLLWPixSize->setText("3");
  // setText sends no key event, so the scale changes only with this key. The handler sees "3" and
  // sets 3.0, and afterwards the field itself takes the 5 and reads "35".
  QTest::keyClick(E->edRedrawLLWPixSize, Qt::Key_5);
  EXPECT_EQ(G->SGScale, 3.0f);
  EXPECT_EQ(E->edRedrawLLWPixSize->text().toStdString(), "35");
  // The key goes to a different field, yet the scale becomes 35: this field's key handling also
  // reads the LLW field, which by now holds the complete "35".
  QTest::keyClick(E->edOSMaxSize, Qt::Key_1);
  EXPECT_EQ(G->SGScale, 35.0f);
  // Enter in CDimInd: the information action's code dimension
  E->edCDimInd->setText("2");
  QTest::keyClick(E->edCDimInd, Qt::Key_Return);
  // The information action is searched for by type because its place in the group is not fixed
  // here. With several matches the loop would keep the last one.
  TN_RFAShowCObjInfo* info = nullptr;
  for (TN_RFrameAction* a : G->GActions)
    if (auto* i = dynamic_cast<TN_RFAShowCObjInfo*>(a)) info = i;
  ASSERT_TRUE(info);
  EXPECT_EQ(info->CDimInd, 2);
  // double clicks on the shape fields: the next click in the picture fills them
  struct Case {
    QLineEdit* TN_CObjVectEditorForm::*field;
    int32_t flags;
  } cases[] = {{&TN_CObjVectEditorForm::edShapeCenter, N_vesfCenter},
               {&TN_CObjVectEditorForm::edShapeR1, N_vesfR1},
               {&TN_CObjVectEditorForm::edShapeR2, N_vesfR2}};
  E->PageControl->setCurrentWidget(E->tsShape);
  for (const Case& c : cases) {
    // The three fields install the same action class, and only ActFlags says which field the next
    // click fills, so both are checked after every double click.
    QTest::mouseDClick(E->*c.field, Qt::LeftButton);
    ASSERT_FALSE(G->GActions.empty());
    EXPECT_TRUE(N_RFAClassRefs[N_rfaSetShapeCoords].IsA(G->GActions[0]));
    EXPECT_EQ(G->GActions[0]->ActFlags, c.flags);
  }
  // the actions reach the shape fields and the status bar through the link
  TN_VectEditorLink* L = N_FrameVectEditor(N_ActiveRFrame);
  // The link is the actions' way to the window without knowing its class: a value set through it
  // must appear in the widget, and a value in the widget must be readable through it.
  L->SetShapeField(N_vesfR2, "2.25");
  EXPECT_EQ(E->edShapeR2->text().toStdString(), "2.25");
  EXPECT_EQ(L->GetShapeField(N_vesfCenter), E->edShapeCenter->text().toStdString());
  L->SetStatusText("status");
  EXPECT_EQ(E->Status(), "status");
}

// Covers moves between the two action pages, to the shape page and to an options page. The last
// row leaves its action installed, so it stays last in the table.
TEST_F(VectorEditorTest, PageChangesRemoveTheEditingAction) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  struct Case {
    QWidget* TN_CObjVectEditorForm::*from;
    QRadioButton* TN_CObjVectEditorForm::*button;
    QWidget* TN_CObjVectEditorForm::*to;
    bool removed;
  } cases[] = {
      {&TN_CObjVectEditorForm::tsActs1, &TN_CObjVectEditorForm::rbMoveVertex, &TN_CObjVectEditorForm::tsActs2, true},
      {&TN_CObjVectEditorForm::tsActs2, &TN_CObjVectEditorForm::rbMovePoint, &TN_CObjVectEditorForm::tsActs1, true},
      {&TN_CObjVectEditorForm::tsActs1, &TN_CObjVectEditorForm::rbDeleteLine, &TN_CObjVectEditorForm::tsShape, true},
      // the options pages leave the action as it is
      {&TN_CObjVectEditorForm::tsActs1, &TN_CObjVectEditorForm::rbDeleteLine, &TN_CObjVectEditorForm::tsFlags2, false},
  };
  for (const Case& c : cases) {
    E->PageControl->setCurrentWidget(E->*c.from);
    (E->*c.button)->click();
    // Without this check a click that installed nothing would satisfy the removed rows, since the
    // key would be missing before the page change too.
    ASSERT_GE(G->GetActionIndByKey(1), 0);
    E->PageControl->setCurrentWidget(E->*c.to);
    EXPECT_EQ(G->GetActionIndByKey(1) < 0, c.removed);
    if (c.removed) {
      // Either of the two empty buttons may carry the selection, depending on the page. What
      // counts is that the window no longer shows a button for an action that is gone.
      EXPECT_TRUE(E->rbEmptyAction1->isChecked() || E->rbEmptyAction2->isChecked());
      EXPECT_FALSE((E->*c.button)->isChecked());
    }
  }
}

TEST_F(VectorEditorTest, WindowStateComesFromAndGoesToTheIni) {
  // These entries must be in the ini before the window is created, as it reads them while opening.
  // Index 5 has to select tsOther, and the index 1 read back after closing belongs to tsFlags2.
  N_IntToMemIni("N_CObjVectEdF", "TSInd", 5);
  N_StringToMemIni("N_CObjVectEdF", "NumGroups", "4");
  N_StringToMemIni("N_CObjVectEdF", "MinSize", "2.5");
  N_StringToMemIni("N_CObjVectEdF", "MaxSize", "12");
  p3::TStringList hist;
  hist.Add("CObjects\\Lines");
  hist.Add("CObjects\\Pts");
  N_StringsToMemIni("N_CObjVectEdF_frAuxCL", hist);
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  EXPECT_EQ(E->PageControl->currentWidget(), E->tsOther);
  EXPECT_EQ(E->edOSNumGroups->text().toStdString(), "4");
  EXPECT_EQ(E->edOSMinSize->text().toStdString(), "2.5");
  EXPECT_EQ(E->edOSMaxSize->text().toStdString(), "12");
  // The order of the history matters too: the second string stored must be the second item of the
  // combo box.
  ASSERT_EQ(E->frAuxCL->mb->count(), 2);
  EXPECT_EQ(E->frAuxCL->mb->itemText(1).toStdString(), "CObjects\\Pts");
  E->PageControl->setCurrentWidget(E->tsFlags2);
  E->edOSNumGroups->setText("7");
  E->close();
  ProcessDeferredDeletes();
  // The default of -1 is no page index, so a missing entry cannot pass for a saved one.
  EXPECT_EQ(N_MemIniToInt("N_CObjVectEdF", "TSInd", -1), 1);
  std::string s;
  N_MemIniToString("N_CObjVectEdF", "NumGroups", "", s);
  EXPECT_EQ(s, "7");
  // the defaults without an ini entry
  ini.EraseSection("N_CObjVectEdF");
  N_ActiveRFrame = &win->RFrame->RFrame;
  TN_CObjVectEditorForm* D = N_ShowMapLayerVectEditor(mLines, nullptr);
  EXPECT_EQ(D->PageControl->currentWidget(), D->tsActs1);
  EXPECT_EQ(D->edOSNumGroups->text().toStdString(), "1");
  EXPECT_EQ(D->edOSMinSize->text().toStdString(), "0");
  EXPECT_EQ(D->edOSMaxSize->text().toStdString(), "10");
}

// A points layer is used because several of the operations accept only lines. Failures are
// reported in two places, the message window or the status bar, and each row says which one must
// speak.
TEST_F(VectorEditorTest, OperationsWithoutWhatTheyNeedSayWhy) {
  TN_CObjVectEditorForm* E = Editor(mPts);
  ASSERT_TRUE(E);
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;  // in the message window
    const char* status;   // in the status bar
  } cases[] = {
      {"Aff. Conv. Marked, nothing marked", [&] { E->aAffConvMarked->trigger(); }, "No Marked Objects!", ""},
      {"Set Region Codes To Layer on points", [&] { E->aSetRegCodesToLayer->trigger(); }, "Is not ULines CObj!", ""},
      {"Copy Marked without an aux layer", [&] { E->aCopyMarked->trigger(); }, "Aux CObj Layer not given!", ""},
      {"View Segments on points", [&] { E->aViewSegments->trigger(); }, "", "Cur CObj is NOT Lines!"},
      {"Create Shape on points", [&] { E->aCreateShape->trigger(); }, "", "Cur CObj is NOT Lines!"},
      {"Create Round Rect on points", [&] { E->bnCreateRRClick(); }, "", "Cur CObj is NOT Lines!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and status are both emptied for each row, so text left by an earlier operation cannot
    // satisfy this one.
    msgs->log.clear();
    E->SetStatus("");
    c.run();
    // An empty message means the log is not examined, while an empty status is compared and
    // demands that the status bar stays blank.
    if (*c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    EXPECT_EQ(E->Status(), c.status);
  }
  // The refused conversion must not leave a dialog behind, and the copy without an aux layer must
  // have raised CopyFailed, the flag that tells a caller nothing was copied.
  EXPECT_EQ(E->AffEditor, nullptr);
  EXPECT_EQ(E->CopyFailed, 1);
  // without a current frame
  N_ActiveRFrame = nullptr;
  // Done after the table, since the frame stays null from here on and the rows above run with a
  // frame.
  for (QAction* a : {E->aAffConvLayer, E->aUnSparseLayer, E->aDeleteMarkedItems}) {
    msgs->log.clear();
    a->trigger();
    EXPECT_TRUE(Logged("RFrame not choosen!")) << a->objectName().toStdString();
  }
}

TEST_F(VectorEditorTest, ShapesAreAddedAsNewItems) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  struct Case {
    const char* name;
    int32_t type;  // -1: round rectangle
    const char *numVerts, *radius;
    // Every outline repeats its first point at the end, so a polygon of 5 has 6 points and a
    // circle 72 + 1 = 73, whatever the vertex field says. A rectangle with radius 0 has 4 + 1 = 5
    // points; with 3 segments per corner each corner gives 4 points, so 4 * 4 + 1 = 17.
    std::vector<int64_t> partSizes;
  } cases[] = {
      {"circle", 0, " 3", "", {73}},
      {"polygon of 5", 1, "5", "", {6}},
      {"ring", 2, " 3", "", {73, 73}},
      {"round rectangle of radius 0", -1, "", " 0", {5}},
      {"round rectangle of radius 4, 3 segments", -1, "", "4", {17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New items are appended, so the count before the operation is also the index of the item it
    // creates.
    const int32_t before = lines->WrkNumItems;
    if (c.type >= 0) {
      E->edShapeCenter->setText(" 40 40");
      E->edShapeNumVerts->setText(c.numVerts);
      E->rgShapeType->Item(c.type)->click();
      E->aCreateShape->trigger();
    } else {
      E->edRRUpperLeft->setText("10 10");
      E->edRadiusX->setText(c.radius);
      E->edRRNumSegments->setText("3");
      E->bnCreateRRClick();
    }
    ASSERT_EQ(lines->WrkNumItems, before + 1);
    ASSERT_EQ(lines->GetNumParts(before), int32_t(c.partSizes.size()));
    for (size_t k = 0; k < c.partSizes.size(); ++k) {
      const std::vector<TDPoint> p = Part(lines, before, int32_t(k));
      EXPECT_EQ(int64_t(p.size()), c.partSizes[k]);
      EXPECT_NEAR(p.front().X, p.back().X, 1e-6);  // closed
      EXPECT_NEAR(p.front().Y, p.back().Y, 1e-6);
    }
    if (c.type == 2) {
      // R1 1.5 and R2 0.5 about the centre
      EXPECT_NEAR(N_DPointsDist(Part(lines, before, 0)[10], {40, 40}), 1.5, 1e-5);
      EXPECT_NEAR(N_DPointsDist(Part(lines, before, 1)[10], {40, 40}), 0.5, 1e-5);
    }
  }
}

TEST_F(VectorEditorTest, SegmentHistogramMatchesItsGoldenText) {
  TN_ULines* segs = Obj(TN_ULines::CreateOfType(1, "Segs"), "Segs");
  // lengths 0.5, 3, 4, 5 (one item) and 9.99, 10, 12 (two parts of another)
  AddLine(segs, {{{0, 0}, {0.5, 0}, {3.5, 0}, {3.5, 4}, {0.5, 0}}}, 1);
  AddLine(segs, {{{0, 0}, {9.99, 0}}, {{0, 1}, {10, 1}, {10, 13}}}, 2);
  // Four groups from 2 to 10 are 2 wide each. The length 0.5 lies below the range, and 10 and 12
  // belong to the line above it, because the upper bound is excluded.
  std::vector<std::string> h = N_SegmentHistogramLines(segs, 4, 2, 10);
  std::string text;
  for (const std::string& l : h) text += l + "\n";
  EXPECT_EQ(text, ReadGolden(std::string(P3_FIXTURES) + "/raster/segment_histogram.txt"));
  // one group from 0 to 10: 10 goes to the last line, 9.99 to group 1
  struct Case {
    double len;
    int32_t line;  // of the three count lines
  } cases[] = {{10, 2}, {9.99, 1}, {0, 1}, {-0.0, 1}, {10.5, 2}};
  for (const Case& c : cases) {
    TN_ULines* one = TN_ULines::CreateOfType(1, "One");
    Keep(one);
    AddLine(one, {{{0, 0}, {c.len, 0}}}, 1);
    const std::vector<std::string> r = N_SegmentHistogramLines(one, 1, 0, 10);
    // Two leading lines are followed by three counts: below the range, the single group and above
    // it. That is why the count lines start at index 2 below.
    ASSERT_EQ(r.size(), 5u);
    // Each object has a single segment, so exactly one of the three lines may show 1. The count is
    // read from six columns starting at column 5.
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_EQ(r[size_t(k) + 2].substr(5, 6), k == c.line ? "     1" : "     0") << c.len << " line " << k;
  }
  // a range of no width sends lengths to the outer groups
  const std::vector<std::string> z = N_SegmentHistogramLines(segs, 2, 5, 5);
  // Two leading lines, two groups and the two outer lines make 6: a range of width 0 must still
  // give the full table.
  EXPECT_EQ(z.size(), 6u);
  // from the window: into the info window, or the status text for points
  TN_CObjVectEditorForm* E = Editor(mLines);
  E->aViewSegments->trigger();
  EXPECT_EQ(E->Status(), "");
}

// Deleting a part moves the later ones down by one, so working through the marks in marking order
// would hit wrong parts. With marks 3, 0, 1 the parts 2 and 4 must remain, which start at Y 40 and
// 60.
TEST_F(VectorEditorTest, DeleteMarkedItemsDeletesExactlyTheMarkedParts) {
  TN_CObjVectEditorForm* E = Editor(mParts);
  ASSERT_TRUE(E);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  struct Case {
    const char* name;
    std::vector<int32_t> marked;  // parts of item 0, in marking order
  } cases[] = {
      {"three in order", {0, 2, 4}},
      {"three out of order", {3, 0, 1}},
      {"the last two", {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // the item anew: five parts whose first point tells them apart
    parts->InitItems(0);
    AddLine(
        parts,
        {{{10, 20}, {20, 20}}, {{10, 30}, {30, 30}}, {{10, 40}, {40, 40}}, {{10, 50}, {50, 50}}, {{10, 60}, {60, 60}}},
        7);
    G->MarkedParts.clear();
    for (int32_t p : c.marked) G->MarkedParts.push_back({parts, 0, p});
    E->aDeleteMarkedItems->trigger();
    std::vector<double> left;
    for (int32_t k = 0; k < parts->GetNumParts(0); ++k) left.push_back(Part(parts, 0, k)[0].Y);
    std::vector<double> expected;
    // Part p starts at Y = 20 + 10 * p, so the first points alone show which parts are left and
    // that they kept their order.
    for (int32_t p = 0; p < 5; ++p)
      if (std::find(c.marked.begin(), c.marked.end(), p) == c.marked.end()) expected.push_back(20 + 10 * p);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(G->MarkedParts.empty());
    EXPECT_EQ(E->Status(), p3::Format("%d  Elems Deleted", int32_t(c.marked.size())));
  }
}

// The refused move runs first because it must leave the layer whole for the second row. Were the
// marked parts deleted without a copy having been made, the data would be lost.
TEST_F(VectorEditorTest, MoveMarkedMovesOnlyWhatWasCopied) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  TN_ULines* aux = Obj(TN_ULines::CreateOfType(1, "Aux"), "Aux");
  struct Case {
    const char* name;
    TN_UCObjLayer* auxObj;
    int32_t movedParts;
    const char* status;
  } cases[] = {
      {"to a points object", pts, 0, "No Marked Elems Copied"},
      {"to a lines object", aux, 2, "2  Elems Deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t auxBefore = c.auxObj->WrkNumItems;
    // Copied before the move, since a successful move leaves the source items without parts and
    // nothing to compare against.
    const std::vector<TDPoint> l0 = Part(lines, 0, 0), l2 = Part(lines, 2, 0);
    G->MarkedParts = {{lines, 0, 0}, {lines, 2, 0}};
    E->frAuxCL->UObj = c.auxObj;
    E->aMoveMarked->trigger();
    EXPECT_EQ(E->Status(), c.status);
    EXPECT_EQ(c.auxObj->WrkNumItems, auxBefore + c.movedParts);
    // A moved item stays in the layer with no parts instead of being removed, so item 1 keeps its
    // index and its own part.
    EXPECT_EQ(lines->GetNumParts(0), c.movedParts ? 0 : 1);
    EXPECT_EQ(lines->GetNumParts(2), c.movedParts ? 0 : 1);
    EXPECT_EQ(lines->GetNumParts(1), 1);
    if (c.movedParts) {
      EXPECT_EQ(Part(aux, auxBefore, 0), l0);
      EXPECT_EQ(Part(aux, auxBefore + 1, 0), l2);
      // The code 3 of the source item travels with its geometry into the new item.
      EXPECT_EQ(aux->GetItemCode(auxBefore + 1), 3);
    }
  }
}

TEST_F(VectorEditorTest, LayerConversionAppliedTwiceConvertsOnceAndCancelRestores) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  // The clone has to be made before the dialog converts anything, as it is the reference for the
  // state after Cancel.
  TN_UDBase* orig = Keep(N_CloneUObjWithChilds(lines));
  // Both values are set to something other than 0 so that the reset to 0 when the conversion
  // starts can be seen.
  N_ActiveRFrame->SCType = 2;
  N_HighLineParams.HighlightL = 2;
  E->aAffConvLayer->trigger();
  ASSERT_TRUE(E->AffEditor);
  EXPECT_EQ(N_ActiveRFrame->SCType, 0);
  EXPECT_EQ(N_HighLineParams.HighlightL, 0);
  EXPECT_EQ(E->AffConvMarkedOn, 0);
  const TN_AffCoefs8 shift{1, 0, 5, 0, 0, 1, -3, 0};
  // Each application starts from the coordinates held when the dialog opened, not from the last
  // result. The shift of 5 and -3 takes (50, 50) to (55, 47) both times; adding up would give (60,
  // 44).
  for (int i = 0; i < 2; ++i) {
    E->AffEditor->CurCoefs = shift;
    E->AffEditor->ApplyCoefs(0);
  }
  EXPECT_EQ(Part(lines, 2, 0), (std::vector<TDPoint>{{55, 47}, {55, 87}}));
  E->AffEditor->bnCancel->click();
  ProcessDeferredDeletes();
  EXPECT_EQ(E->AffEditor, nullptr);
  // the content as it was (the change mark is no content)
  orig->ClassFlags = lines->ClassFlags;
  EXPECT_TRUE(lines->SameFields(orig, 0));
}

TEST_F(VectorEditorTest, MarkedConversionTouchesOnlyTheMarkedParts) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  // Item 1 runs from (50, 50) to (90, 10) and shares its first point with the end of item 0. The
  // shared point must move in item 1 only.
  G->MarkedParts = {{lines, 1, 0}};
  E->aAffConvMarked->trigger();
  ASSERT_TRUE(E->AffEditor);
  EXPECT_EQ(E->AffConvMarkedOn, 1);
  EXPECT_TRUE(N_FrameVectEditor(N_ActiveRFrame)->AffConvMarkedOn());
  const TN_AffCoefs8 twice{2, 0, 0, 0, 0, 2, 0, 0};
  E->AffEditor->CurCoefs = twice;
  // Doubling twice from the stored coordinates still gives (100, 100) and (180, 20); from the
  // previous result it would give (200, 200).
  E->AffEditor->ApplyCoefs(0);
  E->AffEditor->ApplyCoefs(0);
  EXPECT_EQ(Part(lines, 1, 0), (std::vector<TDPoint>{{100, 100}, {180, 20}}));
  EXPECT_EQ(Part(lines, 0, 0), (std::vector<TDPoint>{{10, 10}, {50, 50}}));
  E->AffEditor->bnOK->click();
  ProcessDeferredDeletes();
  EXPECT_EQ(E->AffEditor, nullptr);
  EXPECT_EQ(E->AffConvMarkedOn, 0);
  // Compared again after OK, because closing the dialog must neither restore the old coordinates
  // nor apply the coefficients once more.
  EXPECT_EQ(Part(lines, 1, 0), (std::vector<TDPoint>{{100, 100}, {180, 20}}));
}

TEST_F(VectorEditorTest, TheLaunchOpensARasterWindowAndTheEditorClosesWithIt) {
  ASSERT_EQ(N_ActiveRFrame, nullptr);
  // QPointer becomes null when the window is destroyed, so the checks after closing can ask
  // whether it still exists. A raw pointer would dangle there.
  QPointer<TN_CObjVectEditorForm> E = N_ShowMapLayerVectEditor(mLines, nullptr);
  ASSERT_TRUE(E);
  ASSERT_TRUE(N_ActiveRFrame);
  TN_Rast1Frame* F = N_ActiveRFrame;
  EXPECT_EQ(E->RFrame, F);
  EXPECT_EQ(F->SCType, 0);
  EXPECT_EQ(E->CObj, lines);
  EXPECT_EQ(N_FrameVectEditor(F), E->Link());
  EXPECT_TRUE(E->isVisible());
  // a second editor on the same frame opens its own raster window
  QPointer<TN_CObjVectEditorForm> E2 = N_ShowMapLayerVectEditor(mPts, nullptr);
  ASSERT_TRUE(E2);
  EXPECT_NE(E2->RFrame, F);
  EXPECT_EQ(E2->CObj, pts);
  // closing the first raster window closes its editor
  auto* W = qobject_cast<TN_BaseForm*>(F->OwnerForm);
  ASSERT_TRUE(W);
  W->close();
  ProcessDeferredDeletes();
  EXPECT_TRUE(E.isNull());
  EXPECT_FALSE(E2.isNull());
  // closing the editor deletes the frame's edit group
  TN_Rast1Frame* F2 = E2->RFrame;
  ASSERT_TRUE(N_GetVectEditGroup(F2));
  E2->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(N_GetVectEditGroup(F2), nullptr);
}

// The rows build on each other: Cancel must leave the comment accepted in the first row, so
// "dropped" never reaches the layer.
TEST_F(VectorEditorTest, TheCommentIsEditedInTheModalTextEditor) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  lines->WComment = p3::HString("old");
  struct Case {
    const char* typed;
    bool ok;
    const char* result;
  } cases[] = {{"new comment", true, "new comment"}, {"dropped", false, "new comment"}};
  for (const Case& c : cases) {
    // Registered before the trigger, which does not return until the modal editor closes. The
    // callback runs while the editor is up, types the text and presses the button that ends it.
    WhenModal([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TN_PlainEditorForm*>(w); f && f->IsModalShown()) {
          f->Memo->setPlainText(c.typed);
          (c.ok ? f->bnOK : f->bnCancel)->click();
        }
    });
    E->aEditCObjComment->trigger();
    ProcessDeferredDeletes();
    EXPECT_EQ(lines->WComment.str(), c.result);
  }
}

}  // namespace
