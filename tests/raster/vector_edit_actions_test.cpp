// The vector editing group and the point, label, code, marking and
// information actions on a small map in an offscreen raster frame: the
// group's actions by the layer's object, installing and removing the
// editing action, moving points (drag, click-click, Esc), deleting and
// adding points with undo, moving, adding and deleting labels, numbering
// items, marking parts, the object information, "ForceRecording" exactly
// while an edit runs, and the debugging action in every frame.
#include <cmath>

#include "base/hooks.h"
#include "base/show_info.h"
#include "platform/scope_exit.h"
#include "forms/hooks.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "raster/hooks.h"
#include "vector_edit_fixture.h"

// Drives the vector editing actions with the mouse and key events a frame would receive, then
// checks the layer data, the group and the status text. Where a test calls Edit, it builds a new
// group for one layer in G and can install an action under key 1; installation works on the frame
// in N_ActiveRFrame, which the fixture sets. Events given as user points become whole pixels at
// four pixels per unit, so positions made by a click are compared through AtPix. Tables of cases
// share one map, so a case that changes data must put it back first, while tables of steps build
// on the step before.
TEST_F(VectEditTest, TheGroupHoldsTheInformationAndHighlightingActionsOfItsLayer) {
  struct Case {
    const char* name;
    TN_UDMapLayer* VectEditTest::*layer;
    std::vector<std::string> actions;
    bool newPoints, newLines;
  } cases[] = {
      {"points", &VectEditTest::mPts, {"ShowCObjInfo/0", "HighPoint/0"}, true, false},
      {"lines", &VectEditTest::mLines, {"ShowCObjInfo/0", "HighLine/0"}, false, true},
      {"contours", &VectEditTest::mConts, {"ShowCObjInfo/0", "HighLine/0"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the parameter records, so a new-points or new-lines layer set by the previous case
    // cannot satisfy this one.
    N_InitVectEditParams();
    TN_SGMLayers* G1 = N_CreateVectEditGroup(&*F, this->*c.layer);
    TN_SGMLayers* G2 = N_CreateVectEditGroup(&*F, this->*c.layer);  // the first one is replaced
    int32_t groups = 0;
    // Counts by name, since a second creation must replace the group and not add another of the
    // same name; G1 is not used after that.
    for (TN_SGBase* g : F->RFSGroups) groups += g->GName == "VectEditGroup";
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(N_GetVectEditGroup(&*F), G2);
    (void)G1;
    EXPECT_EQ(ActionNames(G2), c.actions);
    ASSERT_EQ(G2->SComps.size(), 1u);
    // 3 combines the two bits that the label tests below set singly: 1 for the points and 2 for
    // the label rectangles.
    EXPECT_EQ(G2->SComps[0].SCFlags, 3);
    EXPECT_EQ(G2->GActions[0]->ActFlags, 0x602);
    // Comparing two booleans checks both directions: the layer must be set for the points case and
    // must not be this one for lines and contours.
    EXPECT_EQ(N_EditPointsParams.NewPointsLayer == pts, c.newPoints);
    EXPECT_EQ(N_EditLinesParams.NewLinesLayer == ln, c.newLines);
  }
}

TEST_F(VectEditTest, InstallingAndRemovingTheEditingAction) {
  Edit(mPts, 0);
  struct Step {
    int32_t cls;
    std::vector<std::string> want;
    bool returnsAction;
  } steps[] = {
      {N_rfaMovePoint, {"MovePoint/1", "ShowCObjInfo/0", "HighPoint/0"}, true},
      {N_rfaDeletePoint, {"DeletePoint/1", "ShowCObjInfo/0", "HighPoint/0"}, true},  // key 1 replaced
      {N_rfaEditVertex, {"EditVertex/1", "ShowCObjInfo/0", "HighPoint/0"}, true},
      {0, {"ShowCObjInfo/0", "HighPoint/0"}, false},  // class 0 removes the key-1 action only
      {0, {"ShowCObjInfo/0", "HighPoint/0"}, false},
  };
  // The steps run on one group, so each expected list also depends on the step before. The editing
  // action stands ahead of the group's own two, and the last step removes again when no key-1
  // action is left.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.cls);
    TN_RFrameAction* A = N_SetVectEditAction(s.cls, 0, 1);
    EXPECT_EQ(A != nullptr, s.returnsAction);
    EXPECT_EQ(ActionNames(G), s.want);
  }
  // Without a current frame nothing is installed; without a group it is an
  // error of the caller.
  N_ActiveRFrame = nullptr;
  EXPECT_EQ(N_SetVectEditAction(N_rfaMovePoint, 0, 1), nullptr);
  // The frame must be back before the group is deleted; with a null frame the call returns null,
  // as just checked, and would never reach the assertion.
  N_ActiveRFrame = &*F;
  F->DeleteSGroup("VectEditGroup");
  try {
    N_SetVectEditAction(N_rfaMovePoint, 0, 1);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("No TmpEditGroup"), std::string::npos) << e.Message();
  }
}

// Items 0, 1 and 5 share one place, so a single drag must carry all three. The events are replayed
// one character at a time and the recording flag is noted after each. In "dumd" the press, the
// release and the move each leave 1, and the second press ends the edit with 0, which gives
// "1110".
TEST_F(VectEditTest, MovingAPointMovesEveryCoincidentPointAndEscRestoresIt) {
  // Events: d down, m move, u up, e Esc; ForceRecording after each event.
  struct Case {
    const char* name;
    int32_t dragMode;
    std::string events;
    std::string recording;  // after each event
    bool moved;
  } cases[] = {
      {"drag", 0, "dmu", "110", true},
      {"drag, Esc before the release", 0, "dmeu", "1100", false},
      {"click-click: the release between does nothing", 1, "dumd", "1110", true},
      {"click-click, Esc", 1, "dume", "1110", false},
  };
  const TDPoint from{30, 20}, to{40, 26};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the three items back where an earlier case may have moved them. Indexing DPoints by
    // item number works because each item of this layer has exactly one point.
    for (int k : {0, 1, 5}) pts->DPoints[k] = from;
    N_EditPointsParams.DragMode = c.dragMode;
    Edit(mPts, N_rfaMovePoint);
    std::string rec;
    // Holds the pointer position between events, so a release or second press after 'm' happens at
    // the new place.
    TDPoint cur = from;
    for (char e : c.events) {
      if (e == 'd') Down(cur);
      if (e == 'u') Up(cur);
      if (e == 'm') Move(cur = to);
      if (e == 'e') Key(27);
      rec += char('0' + F->ForceRecording);
    }
    EXPECT_EQ(rec, c.recording);
    // A finished move ends on the point of the pixel under the pointer, hence AtPix. After Esc the
    // exact original coordinates are expected, without a round trip through pixels.
    const TDPoint want = c.moved ? AtPix(to) : from;
    for (int k : {0, 1, 5}) EXPECT_EQ(ItemPoints(pts, k)[0], want) << "item " << k;
    EXPECT_EQ(ItemPoints(pts, 2)[0], (TDPoint{10, 10}));  // others stay
  }
}

TEST_F(VectEditTest, DeletedPointsComeBackLastFirstWithEsc) {
  Edit(mPts, N_rfaDeletePoint);
  for (TDPoint p : {TDPoint{10, 10}, TDPoint{70, 20}, TDPoint{90, 10}}) Click(p);
  // Each row tells whether items 2, 3 and 4 are empty. The clicks delete them in that order, so
  // Esc brings back 4, then 3, then 2.
  const std::vector<std::vector<bool>> want = {
      {true, true, true},    // after the deletions: items 2, 3, 4 empty
      {true, true, false},   // first Esc: item 4 back
      {true, false, false},  // then item 3
      {false, false, false}, {false, false, false},  // a fourth Esc finds nothing
  };
  for (size_t step = 0; step < want.size(); ++step) {
    SCOPED_TRACE(step);
    if (step > 0) Key(27);
    EXPECT_EQ((std::vector<bool>{IsEmpty(pts, 2), IsEmpty(pts, 3), IsEmpty(pts, 4)}), want[step]);
  }
  // Adding a point: a new item without code at the click.
  N_SetVectEditAction(N_rfaAddPoint, 0, 1);
  // The count before the click is also the index the new item gets.
  const int32_t n = pts->WrkNumItems;
  Click({60, 45});
  ASSERT_EQ(pts->WrkNumItems, n + 1);
  EXPECT_EQ(ItemPoints(pts, n)[0], AtPix({60, 45}));
  EXPECT_EQ(pts->GetItemCode(n), -1);
}

TEST_F(VectEditTest, LabelsMoveByPixelsOverTheShiftFactorAndEscChangesNothing) {
  struct Case {
    const char* name;
    bool esc;
  } cases[] = {{"dragged 10 pixels right and 6 down", false}, {"Esc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(mLabels, N_rfaMoveLabel);
    // Limits the search to the label rectangles, so the press picks the label by its text area and
    // not by its point.
    G->SComps[0].SCFlags = 2;  // the label rectangles
    F->RedrawAllAndShow();
    ASSERT_EQ(mLabels->LabelRects.Length(), 3);
    const TRect r = mLabels->LabelRects[1];
    // The centre of the rectangle of label "B", turned from pixels into user units because Down
    // takes a user point.
    const TDPoint in = N_AffConvIPToDP(mPts->CompP2U, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    // Points straight at the stored shift of label 1. It is set again for each case, and starting
    // from (1, 2) instead of zero shows that a drag adds to the old shift.
    auto* sh = static_cast<TFPoint*>(shifts->PElem(1));
    *sh = {1, 2};
    Down(in);
    ASSERT_EQ(F->ForceRecording, 1);
    const TPoint p = Pix(in);
    F->PaintBoxMouseMove(0, p.X + 10, p.Y + 6);
    // Pixels per unit of label shift. If it were 2, the drag of 10 and 6 pixels would turn (1, 2)
    // into (6, 5).
    const double k = F->OCanv->ShiftLSUPix;
    if (c.esc) {
      Key(27);
      // The button is still released after Esc, and this late release must not apply the cancelled
      // move.
      F->PaintBoxMouseUp(0, 0, p.X + 10, p.Y + 6);
      EXPECT_EQ(sh->X, 1.0f);
      EXPECT_EQ(sh->Y, 2.0f);
    } else {
      F->PaintBoxMouseUp(0, 0, p.X + 10, p.Y + 6);
      EXPECT_NEAR(sh->X, 1 + 10 / k, 1e-5);
      EXPECT_NEAR(sh->Y, 2 + 6 / k, 1e-5);
    }
    EXPECT_EQ(F->ForceRecording, 0);
    // Both rectangle bitmaps must be back at 0 whichever way the drag ended.
    EXPECT_EQ(N_EditLabelsParams.MoveRectAttr.RABitmap, 0);
    EXPECT_EQ(N_EditLabelsParams.ResultRectAttr.RABitmap, 0);
    // The other labels did not move.
    EXPECT_EQ(static_cast<TFPoint*>(shifts->PElem(0))->X, 0.0f);
  }
}

TEST_F(VectEditTest, AddedLabelsGetTheirTextAndDeletedLabelsLeaveTheOthersOnTheirPoints) {
  Edit(mLabels, N_rfaAddLabel);
  Click({60, 50});
  ASSERT_EQ(lp->WrkNumItems, 4);
  EXPECT_EQ(texts->ALength(), 4);  // lengthened to the item count
  static_cast<K_PackedString*>(texts->ElemPtr(3))->Assign("D");
  // Looks the element up anew at each call, because deleting a label changes which text stands at
  // an index.
  auto label = [&](int32_t i) { return static_cast<K_PackedString*>(texts->ElemPtr(i))->Str(); };
  // Deleting "B" (item 1): every later label stays on its own point.
  struct Want {
    std::string text;
    TDPoint at;
  };
  N_SetVectEditAction(N_rfaDeleteLabel, 0, 1);
  G->SComps[0].SCFlags = 1;  // the points
  Click({45, 35});
  // "A" and "C" keep the fixture's exact points, while "D" was placed by a click and so lies on
  // its pixel's point. "C" and "D" move down one index, and their texts must move with them.
  const std::vector<Want> want = {{"A", {15, 35}}, {"C", {75, 35}}, {"D", AtPix({60, 50})}};
  ASSERT_EQ(lp->WrkNumItems, int32_t(want.size()));
  ASSERT_EQ(texts->ALength(), int32_t(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(label(int32_t(i)), want[i].text);
    EXPECT_EQ(ItemPoints(lp, int32_t(i))[0], want[i].at);
  }
}

TEST_F(VectEditTest, ItemsAreNumberedInTheOrderOfClicking) {
  struct Case {
    const char* name;
    std::vector<std::pair<TDPoint, int32_t>> clicks;  // point, the item's code afterwards
  } cases[] = {
      {"from an item with code 7", {{{10, 10}, 7}, {{70, 20}, 8}, {{90, 10}, 9}, {{30, 20}, 10}}},
      {"from an item without code", {{{70, 20}, 0}, {{90, 10}, 1}}},
  };
  const int32_t items[] = {2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the codes that the previous case renumbered: item 2 has 7, item 3 none and item 4
    // has 4. The first click sets the start, 7 or, without a code, 0; later clicks count up and
    // overwrite old codes, so item 4 goes from 4 to 9 in the first case and to 1 in the second.
    pts->SetItemCode(2, 7);
    pts->SetItemCodes(3, nullptr, 0);
    pts->SetItemCode(4, 4);
    Edit(mPts, N_rfaSetItemCodes);
    EXPECT_EQ(status.Text, "Click on initial CObj Item");
    for (const auto& [p, code] : c.clicks) {
      Down(p);
      // The item comes from the group's search result, since three items lie at (30, 20) and the
      // point alone does not tell which was numbered.
      const int32_t item = G->CurSR.SRValues[N_srvItem];
      EXPECT_EQ(pts->GetItemDimCode(item, 0), code) << "item " << item;
      EXPECT_EQ(status.Text, "CCode = " + std::to_string(code));
      Up(p);
    }
    (void)items;
  }
}

TEST_F(VectEditTest, TheInformationActionCountsOverlappingObjects) {
  Edit(mPts, 0);
  struct Case {
    const char* name;
    TDPoint at;
    int32_t sgFlags;
    std::string want;
  } cases[] = {
      {"three coincident items, all searched", {30, 20}, 1, "*** 3 Selected Objects! ***"},
      {"one item", {10, 10}, 0, "DP,  EdPts Ii=2, C=(0 7 )"},
      {"the last of the coincident items", {30, 20}, 0, "DP,  EdPts Ii=5, C=(0 6 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G->SGFlags = c.sgFlags;
    // Starts each case from a spot with no point near it, so the pointer arrives at the object
    // from outside.
    Move({0, 0});
    Move(c.at);
    // Compares only the end of the status text. With a text of 40 characters and 25 wanted, the
    // comparison starts at 15; a text shorter than the wanted one is taken whole and fails without
    // substr throwing.
    EXPECT_EQ(status.Text.substr(status.Text.size() - std::min(status.Text.size(), c.want.size())), c.want)
        << status.Text;
  }
}

TEST_F(VectEditTest, MarkingPartsTogglesThemAndAClickOnNothingClearsTheMarks) {
  Edit(mLines, N_rfaMarkCObjPart);
  struct Step {
    TDPoint at;
    std::vector<std::pair<int32_t, int32_t>> marked;
  } steps[] = {
      {{30, 60}, {{0, 0}}},
      {{15, 85}, {{0, 0}, {4, 0}}},
      {{30, 90}, {{0, 0}, {4, 0}, {4, 1}}},
      {{15, 85}, {{0, 0}, {4, 1}}},  // marked again: unmarked
      {{95, 5}, {}},                 // nothing there
  };
  for (const Step& s : steps) {
    Click(s.at);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const TN_MarkedCObjPart& m : G->MarkedParts) {
      EXPECT_EQ(m.CObj, ln);
      got.emplace_back(m.ItemInd, m.PartInd);
    }
    EXPECT_EQ(got, s.marked);
  }
}

TEST_F(VectEditTest, TheItemCodeActionsEditThroughTheDialogOfTheWindowSide) {
  std::vector<std::string> captions;
  TN_VectEditUiHooks h;
  // Stands in for the dialog: it notes the caption with the first item and the count, writes code
  // 99 to show that the edit reaches the layer, and returns true.
  h.EditItemCodes = [&](TN_UCObjLayer* L, int32_t First, int32_t Count, const std::string& Caption) {
    captions.push_back(Caption + " " + std::to_string(First) + "/" + std::to_string(Count));
    L->SetItemCode(First, 99);
    return true;
  };
  p3test::HooksScope<TN_VectEditUiHooks> scope(N_SetVectEditUiHooks, h);
  Edit(mPts, N_rfaEditItemCode);
  Click({10, 10});
  EXPECT_EQ(pts->GetItemCode(2), 99);
  Edit(mLines, N_rfaEditRegCodes);
  Click({95, 5});   // nothing: no dialog
  Click({80, 75});  // line 3
  EXPECT_EQ(ln->GetItemCode(3), 99);
  // Exactly two entries also prove that the click on nothing opened no dialog.
  EXPECT_EQ(captions, (std::vector<std::string>{"Edit Item Code : 2/1", "Edit Region Codes : 3/1"}));
}

TEST_F(VectEditTest, EveryNewFrameHoldsTheDebuggingAction) {
  // A frame made here, apart from the fixture's, shows that the action comes with the frame itself
  // and not from any setup of the editing group.
  TN_Rast1Frame other;
  ASSERT_FALSE(other.RFSGroups.empty());
  ASSERT_FALSE(other.RFSGroups[0]->GActions.empty());
  TN_RFrameAction* A = other.RFSGroups[0]->GActions[0];
  EXPECT_EQ(A->ActName, "DebAction1");
  EXPECT_EQ(A->ActFlags, 4);
  // With DebFlags 0x10 it names each event in the info window (flags 4);
  // Shift+Ctrl+D edits the flags.
  std::vector<std::string> info;
  TN_ShowInfoHooks ih;
  ih.Text = [&](const std::string& T) { info.push_back(T); };
  p3test::HooksScope<TN_ShowInfoHooks> is(N_SetShowInfoHooks, ih);
  // The debug flags are global, so the old value is put back when the test ends.
  p3::ValueRestorer keepFlags(N_MEDebFlags);
  N_MEDebFlags |= N_mdfShowInfo;
  F->DebFlags = 0x10;
  Down({5, 5});  // a move, then the press
  F->PaintBoxDblClick();
  // Read after the last of three events; the counter grows by one for each, so the move, press and
  // double click carry n - 2, n - 1 and n.
  const int32_t n = F->EventCounter;
  EXPECT_EQ(info, (std::vector<std::string>{"MouseMove(" + std::to_string(n - 2) + ")",
                                            "MouseDown(" + std::to_string(n - 1) + ")",
                                            "DblClick(" + std::to_string(n) + ")"}));
  TN_DialogHooks d;
  std::string shown;
  // The text is passed by reference both ways: it arrives holding the current flags, and the hook
  // replaces it with the user's entry.
  d.EditStringDlg = [&](std::string& T, const std::string& C, int32_t, const std::string&) {
    shown = C + T;
    T = "$11";
    return true;
  };
  p3test::HooksScope<TN_DialogHooks> ds(N_SetDialogHooks, d);
  // The modifiers are sent as key presses of their own, with an empty shift state. They stay down
  // until the fixture's TearDown releases all keys.
  F->KeyDown(p3::VK_SHIFT, 0);
  F->KeyDown(p3::VK_CONTROL, 0);
  F->KeyDown('D', 0);
  EXPECT_EQ(shown, "Debug Flags:$00000010");
  // "$11" is read as hexadecimal, so the flags become 0x11 and not decimal 11.
  EXPECT_EQ(F->DebFlags, 0x11);
}
