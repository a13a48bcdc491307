// Moving and marking components in the picture with fake tree and alignment
// windows: the take-over messages, the three moving modes (the spread one
// also from the union's edge), Shift keeping one axis, a Ctrl corner keeping
// the aspect, the history dropping its oldest entry, "Q" marking what lies
// under the point, and the marking clicks (a level down and up, toggling,
// several under the cursor, the right button's procedures and menu).
#include <algorithm>

#include "frame_fixture.h"
#include "platform/window_system.h"
#include "raster/component_moving.h"

namespace {

// The component tree window as records; selecting, adding and toggling
// change its marks as the window's would (the parent node found below Root).
struct FakeTree : TN_CompTreeWindow {
  TN_UDBase* Root = nullptr;
  std::vector<TN_CTMarkedNode> marked;
  int unmarkAll = 0, refresh = 0;
  std::vector<std::vector<TN_UDBase*>> markedPaths;
  std::vector<TN_UDBase*> selected, added, toggled;
  std::vector<std::string> calls;  // the procedures and the menu, in order
  std::vector<TN_CTMarkedNode> MarkedNodes() const override { return marked; }
  void UnMarkAll() override { ++unmarkAll; }
  void MarkNodeByPath(const std::vector<TN_UDBase*>& P) override { markedPaths.push_back(P); }
  TN_CTMarkedNode Node(TN_UDBase* O) const {
    const std::vector<TN_UDBase*> p = N_GetPathBelow(Root, O);
    return {O, p.size() >= 2 ? p[p.size() - 2] : nullptr};
  }
  bool IsMarked(TN_UDBase* O) const {
    return std::any_of(marked.begin(), marked.end(), [O](const TN_CTMarkedNode& n) { return n.Obj == O; });
  }
  void SelectNode(TN_UDBase* O) override {
    selected.push_back(O);
    marked = {Node(O)};
  }
  void AddMark(TN_UDBase* O) override {
    added.push_back(O);
    if (!IsMarked(O)) marked.push_back(Node(O));
  }
  void ToggleMark(TN_UDBase* O) override {
    toggled.push_back(O);
    if (IsMarked(O))
      std::erase_if(marked, [O](const TN_CTMarkedNode& n) { return n.Obj == O; });
    else
      marked.push_back(Node(O));
  }
  void RefreshTree() override { ++refresh; }
  void DoubleClickProc(TN_UDCompVis* C) override { calls.push_back("dbl " + C->ObjName.str()); }
  void ShiftRightProc(TN_UDCompVis* C) override { calls.push_back("shift " + C->ObjName.str()); }
  void CtrlRightProc(TN_UDCompVis* C) override { calls.push_back("ctrl " + C->ObjName.str()); }
  void SetMenuObject(TN_UDCompVis* C) override { calls.push_back("menuobj " + C->ObjName.str()); }
  void PopupObjectMenu(const std::string& S, TPoint) override { calls.push_back("popup " + S); }
};

struct FakeAlign : TN_CompAlignWindow {
  std::vector<std::string> statuses;
  void SetStatus(const std::string& T) override { statuses.push_back(T); }
  std::string Last() const { return statuses.empty() ? std::string("<none>") : statuses.back(); }
};

struct CompMovingTest : RasterFrameTest {
  TN_UDCompVis *A = nullptr, *A1 = nullptr, *B = nullptr, *C = nullptr;
  FakeTree tree;
  FakeAlign align;
  TN_SGBase* G = nullptr;

  void SetUp() override {
    RasterFrameTest::SetUp();
    N_RegCompMovingRFAClasses();
  }
  void TearDown() override {
    p3::ReleaseAllKeys();
    N_ActiveVTreeFrame = nullptr;
    F.reset();
    tree = FakeTree{};
    align = FakeAlign{};
    RasterFrameTest::TearDown();
  }
  // A child placed and sized in component pixels.
  TN_UDCompVis* Child(TN_UDCompVis* Parent, const std::string& Name, TRect R) {
    auto* c = NewComp<TN_UDCompVis>(Name);
    TN_CompCoords& cc = *c->GetStaticCompVis();
    cc.CCPosUnitX = cc.CCPosUnitY = 5;
    cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
    cc.CCFarUnitX = cc.CCFarUnitY = 0;
    cc.CCPos = TFPoint{float(R.Left), float(R.Top)};
    cc.CCSize = TFPoint{float(N_IRectWidth(R)), float(N_IRectHeight(R))};
    cc.CCAspect = 0.0f;
    Parent->AddOneChild(c);
    return c;
  }
  // The pattern root (400 x 300 at zoom 1) with A (and A1 inside it), B
  // and, when asked, C over A's right part; one group for the actions.
  void Build(bool WithC = false) {
    comp = NewComp<p3test::PatternComp>("Pattern");
    A = Child(comp, "A", {40, 30, 139, 89});
    A1 = Child(A, "A1", {10, 10, 39, 29});  // (50, 40)..(79, 59) in the picture
    B = Child(comp, "B", {200, 100, 279, 139});
    if (WithC) C = Child(comp, "C", {120, 60, 179, 99});
    TN_CompCoords& cc = *comp->GetStaticCompVis();
    cc.CCSize = TFPoint{400, 300};
    cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
    cc.CCAspect = -1.0f;
    comp->GetPanel()->FillColor = -1;
    // No border: the children's component pixels are buffer pixels.
    comp->GetPanel()->BorderColor = -1;
    comp->GetPanel()->BorderWidth = 0;
    F.emplace();
    F->Screen = &screen;
    screen.Frame = &*F;
    F->StatusBar = &status;
    F->FrameSize = {600, 400};
    F->SkipResize = 0;
    F->SetRVCTreeRoot(comp);
    F->InitRFCoords(0, 0);
    F->RedrawAllAndShow();
    G = new TN_SGBase(&*F);
    G->GName = "AlignGroup";
    F->RFSGroups.push_back(G);
    tree.Root = comp;
  }
  // The pointer moved onto the point, then a button pressed there.
  void Press(int32_t Button, p3::TShiftState Shift, int32_t X, int32_t Y) {
    F->PaintBoxMouseMove(0, X, Y);
    F->PaintBoxMouseDown(Button, Shift, X, Y);
  }
  // The laid-out rectangles are where the fixture put them, and a paint-box
  // point is the buffer point.
  void CheckLayout() {
    ASSERT_EQ(comp->CompIntPixRect, (TRect{0, 0, 399, 299}));
    ASSERT_EQ(A->CompIntPixRect, (TRect{40, 30, 139, 89}));
    ASSERT_EQ(B->CompIntPixRect, (TRect{200, 100, 279, 139}));
    F->SetCursorState({77, 55});
    ASSERT_EQ(F->CCBufPix, (TPoint{77, 55}));
  }
  TN_RFAMoveComps* Mover() {
    auto* M = static_cast<TN_RFAMoveComps*>(G->SetAction(60, 0, -1, 0));
    M->MCAlignForm = &align;
    return M;
  }
  TN_RFAMarkComps* Marker() {
    auto* M = static_cast<TN_RFAMarkComps*>(G->SetAction(61, 0, -1, 0));
    M->MKTreeForm = &tree;
    return M;
  }
  // Hover at P (finds the hit), press, drag by D.
  void Drag(TPoint P, TPoint D) {
    F->PaintBoxMouseMove(0, P.X, P.Y);
    F->PaintBoxMouseDown(0, p3::ssLeft, P.X, P.Y);
    F->PaintBoxMouseMove(p3::ssLeft, P.X + D.X, P.Y + D.Y);
    F->PaintBoxMouseUp(0, 0, P.X + D.X, P.Y + D.Y);
  }
};

TEST_F(CompMovingTest, TakeOverRefusesNoMarksAndNonComponents) {
  Build();
  CheckLayout();
  N_ActiveVTreeFrame = &tree;
  TN_RFAMoveComps* M = Mover();
  EXPECT_EQ(M->ActName, "MoveComps");
  // No marked node: the message, nothing taken, the flag stays.
  tree.MarksChanged = true;
  F->PaintBoxMouseMove(0, 60, 50);
  EXPECT_EQ(align.Last(), "No Marked Components!");
  EXPECT_EQ(align.MCRects.Length(), 0);
  EXPECT_TRUE(tree.MarksChanged);
  // A marked object that is not a visual component.
  TN_UDBase* plain = Keep(new TN_UDBase);
  tree.marked = {{A, comp}, {plain, comp}};
  F->PaintBoxMouseMove(0, 61, 50);
  EXPECT_EQ(align.Last(), "Not A Component!");
  EXPECT_TRUE(tree.MarksChanged);
  // Two components: taken over in marking order, the flag cleared.
  tree.marked = {{B, comp}, {A, comp}};
  F->PaintBoxMouseMove(0, 62, 50);
  EXPECT_EQ(align.Last(), "");
  EXPECT_FALSE(tree.MarksChanged);
  ASSERT_EQ(align.MCRects.Length(), 2);
  EXPECT_EQ(align.MCRects[0], B->CompIntPixRect);
  EXPECT_EQ(align.MCRects[1], A->CompIntPixRect);
  EXPECT_EQ(align.MCUnionRect, (TRect{40, 30, 279, 139}));
  const std::vector<TN_MovedCompRecord>* E = align.CurEntry();
  ASSERT_NE(E, nullptr);
  EXPECT_EQ((*E)[0].Comp, B);
  EXPECT_EQ((*E)[1].ParentIntPixRect, comp->CompIntPixRect);
  EXPECT_EQ(std::memcmp(&(*E)[1].CCoords, A->GetStaticCompVis(), sizeof(TN_CompCoords)), 0);
  // A parent that draws nothing is marked as such.
  tree.marked = {{A, plain}};
  tree.MarksChanged = true;
  F->PaintBoxMouseMove(0, 63, 50);
  EXPECT_EQ(align.CurEntry()->at(0).ParentIntPixRect.Left, N_NotAnInteger);
  // Hovering a marked component puts its name before the status text.
  status.Set("X,Y");
  F->PaintBoxMouseMove(0, 64, 50);
  EXPECT_EQ(status.Text.rfind("A, ", 0), 0u) << status.Text;
  EXPECT_EQ(screen.Shape, 16);
}

TEST_F(CompMovingTest, ModesMoveTheHitOneAllAlikeOrSpread) {
  struct Row {
    const char* name;
    int32_t mode;
    TPoint start, delta;
    TRect wantA, wantB;
  };
  const Row rows[] = {
      {"mode 0 moves the hit one", 0, {60, 50}, {10, 5}, {50, 35, 149, 94}, {200, 100, 279, 139}},
      {"mode 1 moves all alike", 1, {60, 50}, {10, 5}, {50, 35, 149, 94}, {210, 105, 289, 144}},
      // Union (40, 30)..(279, 139): factors (60 + 10 - 40) / 20 and (50 + 10 - 30) / 20.
      {"mode 2 spreads", 2, {60, 50}, {10, 10}, {40, 30, 139, 89}, {280, 135, 359, 174}},
      // Starting on the union's left edge: no spreading along x.
      {"mode 2 from the left edge", 2, {40, 50}, {10, 10}, {40, 30, 139, 89}, {200, 135, 279, 174}},
      // A move past the parent's right edge is shifted back inside.
      {"mode 1 kept inside the parent", 1, {220, 120}, {150, 0}, {190, 30, 289, 89}, {320, 100, 399, 139}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Build();
    CheckLayout();
    TN_RFAMoveComps* M = Mover();
    M->MCTreeForm = &tree;
    align.MoveMode = r.mode;
    tree.marked = {{A, comp}, {B, comp}};
    tree.MarksChanged = true;
    Drag(r.start, r.delta);
    ASSERT_EQ(align.MCRects.Length(), 2);
    EXPECT_EQ(align.MCRects[0], r.wantA);
    EXPECT_EQ(align.MCRects[1], r.wantB);
    // The components themselves moved there: the next layout agrees.
    F->RedrawAllAndShow();
    EXPECT_EQ(A->CompIntPixRect, r.wantA);
    EXPECT_EQ(B->CompIntPixRect, r.wantB);
    F.reset();
    align = FakeAlign{};
    tree = FakeTree{};
  }
}

TEST_F(CompMovingTest, ShiftKeepsOneAxisAndCtrlCornersKeepTheAspect) {
  struct Row {
    const char* name;
    int32_t key;  // held during the drag, 0 none
    TPoint start, delta;
    TRect want;
  };
  const Row rows[] = {
      {"shift keeps y", p3::VK_SHIFT, {60, 50}, {12, 4}, {52, 30, 151, 89}},
      {"shift keeps x", p3::VK_SHIFT, {60, 50}, {3, 9}, {40, 39, 139, 98}},
      {"no key moves both", 0, {60, 50}, {3, 9}, {43, 39, 142, 98}},
      {"bottom-right corner", 0, {139, 89}, {50, 50}, {40, 30, 189, 139}},
      // 150 x 110 fitted to 100 x 60: 150 x 90, the top-left kept.
      {"bottom-right corner with ctrl", p3::VK_CONTROL, {139, 89}, {50, 50}, {40, 30, 189, 119}},
      // 120 x 80 fitted: 120 x 72, the bottom-right kept.
      {"top-left corner with ctrl", p3::VK_CONTROL, {40, 30}, {-20, -20}, {20, 18, 139, 89}},
      {"right edge with ctrl is no corner", p3::VK_CONTROL, {139, 60}, {30, 30}, {40, 30, 169, 89}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Build();
    CheckLayout();
    TN_RFAMoveComps* M = Mover();
    M->MCTreeForm = &tree;
    align.MoveMode = 0;
    tree.marked = {{A, comp}};
    tree.MarksChanged = true;
    F->PaintBoxMouseMove(0, r.start.X, r.start.Y);
    F->PaintBoxMouseDown(0, p3::ssLeft, r.start.X, r.start.Y);
    if (r.key) p3::SetKeyDown(r.key, true);
    F->PaintBoxMouseMove(p3::ssLeft, r.start.X + r.delta.X, r.start.Y + r.delta.Y);
    p3::ReleaseAllKeys();
    EXPECT_EQ(align.MCRects[0], r.want);
    F.reset();
    align = FakeAlign{};
    tree = FakeTree{};
  }
}

TEST_F(CompMovingTest, AFullHistoryDropsItsOldestEntry) {
  Build();
  CheckLayout();
  TN_RFAMoveComps* M = Mover();
  M->MCTreeForm = &tree;
  align.HistCapacity = 3;
  const std::vector<TN_UDCompVis*> order = {A, B, A1, B, A};
  for (size_t i = 0; i < order.size(); ++i) {
    align.NewEntry = true;
    tree.marked = {{order[i], order[i] == A1 ? static_cast<TN_UDBase*>(A) : comp}};
    tree.MarksChanged = true;
    F->PaintBoxMouseMove(0, 300, 250);
    EXPECT_EQ(align.HistInd, int32_t(std::min<size_t>(i, 2)));
  }
  ASSERT_EQ(align.History.size(), 3u);
  EXPECT_EQ(align.History[0].at(0).Comp, A1);
  EXPECT_EQ(align.History[1].at(0).Comp, B);
  EXPECT_EQ(align.History[2].at(0).Comp, A);
  // Without the new-entry flag the current entry is refilled.
  tree.marked = {{B, comp}};
  tree.MarksChanged = true;
  F->PaintBoxMouseMove(0, 301, 250);
  EXPECT_EQ(align.History.size(), 3u);
  EXPECT_EQ(align.History[2].at(0).Comp, B);
}

TEST_F(CompMovingTest, QMarksTheComponentsUnderThePoint) {
  Build(true);
  CheckLayout();
  TN_RFAMarkComps* M = Marker();
  EXPECT_EQ(M->ActName, "MarkComps");
  struct Row {
    TPoint p;
    std::vector<std::vector<TN_UDBase*>> paths;
  };
  const std::vector<Row> rows = {
      {{60, 50}, {{comp, A, A1}}},          // the deepest
      {{130, 70}, {{comp, C}, {comp, A}}},  // C lies over A
      {{250, 120}, {{comp, B}}},
      {{350, 250}, {{comp}}},  // only the root there
  };
  for (const Row& r : rows) {
    tree = FakeTree{};
    F->PaintBoxMouseMove(0, r.p.X, r.p.Y);
    F->KeyDown('Q', 0);
    F->PaintBoxMouseDown(0, p3::ssLeft, r.p.X, r.p.Y);
    F->PaintBoxMouseUp(0, 0, r.p.X, r.p.Y);
    F->KeyUp('Q');
    EXPECT_EQ(tree.unmarkAll, 1);
    EXPECT_EQ(tree.markedPaths, r.paths) << r.p.X << "," << r.p.Y;
    EXPECT_EQ(tree.refresh, 1);
  }
  // Without the key a press marks nothing by path.
  tree = FakeTree{};
  Press(0, p3::ssLeft, 60, 50);
  EXPECT_TRUE(tree.markedPaths.empty());
  EXPECT_EQ(tree.unmarkAll, 0);
}

TEST_F(CompMovingTest, MarkingClicksWalkLevelsToggleAndAdd) {
  Build(true);
  CheckLayout();
  TN_RFAMarkComps* M = Marker();
  // The parent follows the first marked node.
  struct ParentRow {
    std::vector<TN_CTMarkedNode> marked;
    std::vector<TN_UDCompVis*> want;
  };
  const std::vector<ParentRow> parents = {
      {{{A, comp}}, {A, B, C}},
      {{{comp, nullptr}}, {A, B, C}},
      {{{A1, A}}, {A1}},
      {{}, {}},
  };
  for (const ParentRow& r : parents) {
    tree.marked = r.marked;
    tree.MarksChanged = true;
    F->PaintBoxMouseMove(0, 390, 290);
    EXPECT_EQ(M->MKComps, r.want);
    EXPECT_EQ(M->MKRects.Length(), int32_t(r.want.size()));
    EXPECT_FALSE(tree.MarksChanged);  // nothing under the cursor
  }
  tree.marked = {{A, comp}};
  tree.MarksChanged = true;
  F->PaintBoxMouseMove(0, 390, 290);

  // One component under a plain click: selected; the marks may have changed.
  Press(0, p3::ssLeft, 60, 50);
  EXPECT_EQ(tree.selected, std::vector<TN_UDBase*>{A});
  EXPECT_TRUE(tree.MarksChanged);
  // Two under the cursor (C over A): both added to the marks.
  Press(0, p3::ssLeft, 130, 70);
  EXPECT_EQ(tree.added, (std::vector<TN_UDBase*>{A, C}));
  // Ctrl toggles the mark (of the topmost).
  Press(0, p3::ssLeft | p3::ssCtrl, 250, 120);
  EXPECT_EQ(tree.toggled, std::vector<TN_UDBase*>{B});
  // Shift with Ctrl goes down into A: its first child selected.
  tree.selected.clear();
  Press(0, p3::ssLeft | p3::ssShift | p3::ssCtrl, 60, 50);
  EXPECT_EQ(tree.selected, std::vector<TN_UDBase*>{A1});
  EXPECT_EQ(M->MKComps, std::vector<TN_UDCompVis*>{A1});
  EXPECT_EQ(M->MKParent, A);
  // The next event takes the new marks over: still A's children, and the
  // pointer is on A1 now.
  Press(0, p3::ssLeft | p3::ssShift, 60, 50);
  // Shift went up again: the root's children.
  EXPECT_EQ(M->MKComps, (std::vector<TN_UDCompVis*>{A, B, C}));
  EXPECT_EQ(M->MKParent, comp);
  // At the top, Shift stays there.
  tree.marked = {{A, comp}};
  tree.MarksChanged = true;
  Press(0, p3::ssLeft | p3::ssShift, 60, 50);
  EXPECT_EQ(M->MKParent, comp);
  EXPECT_EQ(M->MKComps, (std::vector<TN_UDCompVis*>{A, B, C}));
  // A double click runs the tree window's procedure and ends the event.
  F->PaintBoxMouseMove(0, 250, 120);
  tree.MarksChanged = false;
  F->PaintBoxMouseDown(0, p3::ssLeft | p3::ssDouble, 250, 120);
  EXPECT_EQ(tree.calls, std::vector<std::string>{"dbl B"});
  EXPECT_FALSE(tree.MarksChanged);
}

TEST_F(CompMovingTest, RightButtonRunsProceduresOrTheMenu) {
  Build();
  CheckLayout();
  Marker();
  tree.marked = {{A, comp}};
  tree.MarksChanged = true;
  F->PaintBoxMouseMove(0, 390, 290);
  struct Row {
    int32_t key;
    std::vector<std::string> want;
  };
  const Row rows[] = {
      {0, {"menuobj B", "popup Choose Action for B"}},
      {p3::VK_SHIFT, {"menuobj B", "shift B"}},
      {p3::VK_CONTROL, {"menuobj B", "ctrl B"}},
      {'Z', {"menuobj B"}},
  };
  for (const Row& r : rows) {
    tree.calls.clear();
    if (r.key) p3::SetKeyDown(r.key, true);
    Press(1, p3::ssRight, 250, 120);
    F->PaintBoxMouseUp(1, 0, 250, 120);
    p3::ReleaseAllKeys();
    EXPECT_EQ(tree.calls, r.want) << r.key;
  }
}

TEST_F(CompMovingTest, ClassSlotsAndPathsBelowTheRoot) {
  Build();
  EXPECT_TRUE(N_RFAClassRefs[60].IsA(G->SetAction(60, 0, -1, 0)));
  EXPECT_TRUE(N_RFAClassRefs[61].IsA(G->SetAction(61, 0, -1, 0)));
  EXPECT_FALSE(N_RFAClassRefs[60].IsA(G->GActions.back()));
  EXPECT_EQ(N_GetPathBelow(comp, A1), (std::vector<TN_UDBase*>{comp, A, A1}));
  EXPECT_TRUE(N_GetPathBelow(A, B).empty());
  EXPECT_EQ(N_GetVisualChildren(comp), (std::vector<TN_UDCompVis*>{A, B}));
}

}  // namespace
