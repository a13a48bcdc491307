// The line editing actions on a small map in an offscreen raster frame:
// moving a vertex shared by three lines by MoveComVert, snapping and
// inserting a dropped vertex, adding and deleting vertices, drawing,
// closing and extending lines, deleting parts with undo, splitting and
// joining, dragging and rotating a part, the sub-action rule and the
// context menu's items by what is under the cursor; the highlighted line
// (HighlightL 2: a thin dark red line whose first half-segment is thick and
// bright red, small marks at its vertices and a bigger one at its first)
// against tests/fixtures/raster/highlighted_line.png within 2 per channel
// (P3_UPDATE_GOLDEN=1 writes the control anew; the picture is also left in
// <build>/artifacts/highlighted-line.png).
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "draw/gui/control_image.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "raster/hooks.h"
#include "vector_edit_fixture.h"

namespace {
const TDPoint N{50, 60};  // the node of lines 0, 1 and 2
}

struct LineEditTest : VectEditTest {
  TN_RFAEditVertex* EV(int32_t ASub) {
    auto* A = static_cast<TN_RFAEditVertex*>(Edit(mLines, N_rfaEditVertex));
    A->SubAction = ASub;
    return A;
  }
  // Press at A, drag to B, release.
  void Drag(TDPoint A, TDPoint B) {
    Down(A);
    Move(B);
    Up(B);
  }
};

TEST_F(LineEditTest, ASharedVertexMovesByMoveComVert) {
  struct Case {
    const char* name;
    int32_t moveComVert;
    int32_t line, vertex;  // the vertex clicked
    bool ctrl;
    std::vector<bool> moved;  // lines 0, 1, 2
  } cases[] = {
      {"all segments, clicked on line 1's start", 0, 1, 0, false, {true, true, true}},
      {"all segments, clicked inside line 2", 3, 2, 1, false, {true, true, true}},
      {"the previous selection: the clicked end of line 1", 1, 1, 0, false, {false, true, false}},
      {"the previous selection: the clicked end of line 0", 1, 0, 1, false, {true, false, false}},
      {"the previous selection: inside line 2", 1, 2, 1, false, {false, false, true}},
      {"with Ctrl only: without Ctrl all", 2, 1, 0, false, {true, true, true}},
      {"with Ctrl only: with Ctrl one", 2, 1, 0, true, {false, true, false}},
  };
  const TDPoint to{60, 70};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put the node back.
    {
      TN_VertexRefs r;
      ln->GetVertexRefs(AtPix(to), 1, r);
      ln->SetRefVertices(N, r);
    }
    N_EditLinesParams.MoveComVert = c.moveComVert;
    N_EditLinesParams.SnapMode = 0;
    EV(N_evMoveVertex);
    G->SComps[0].SCFlags = 2;  // the first vertex inside the search square
    Move(N);
    ASSERT_EQ(G->CurSR.SRType, N_srtLine);
    // The line asked for among the three found at the node.
    G->CurSR.SRValues[N_srvItem] = c.line;
    G->CurSR.SRValues[N_srvPart] = 0;
    G->CurSR.SRValues[N_srvVertex] = c.vertex;
    const p3::TShiftState s = c.ctrl ? p3::TShiftState(p3::ssCtrl) : 0u;
    F->PaintBoxMouseDown(0, p3::ssLeft | s, Pix(N).X, Pix(N).Y);
    ASSERT_EQ(F->ForceRecording, 1);
    Move(to, s);
    Up(to);
    EXPECT_EQ(F->ForceRecording, 0);
    const TDPoint at[3] = {Part(0)[1], Part(1)[0], Part(2)[1]};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at[i] == AtPix(to), bool(c.moved[size_t(i)])) << "line " << i;
  }
}

TEST_F(LineEditTest, ADroppedVertexSnapsToALineEndOrIsInsertedIntoASegment) {
  // Line 3 runs (70, 75) - (90, 75); the end of line 1 is (90, 60).
  struct Case {
    const char* name;
    int32_t snap, split;
    TDPoint drop;
    TDPoint want;           // where the moved end of line 1 lands
    int32_t line3Vertices;  // afterwards
  } cases[] = {
      {"no snapping", 0, 0, {91, 74}, {0, 0}, 2},
      {"to the end of line 3", 2, 0, {91, 74}, {90, 75}, 2},
      {"inserted into line 3's segment", 0, 1, {80, 75}, {0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    N_EditLinesParams.SnapMode = c.snap;
    N_EditLinesParams.SplitMode = c.split;
    EV(N_evMoveVertex);
    G->SComps[0].SCFlags = 3;  // a vertex first, else a segment
    G->SRadius = 12;           // three units across
    Drag({90, 60}, c.drop);
    const TDPoint want = c.snap ? c.want : AtPix(c.drop);
    EXPECT_EQ(Part(1)[1], want);
    // Line 3 by its first point (a longer line is stored anew at the end).
    std::vector<TDPoint> l3;
    for (int32_t i = 0; i < ln->WrkNumItems; ++i)
      if (!IsEmpty(ln, i) && Part(i)[0] == TDPoint{70, 75}) l3 = Part(i);
    ASSERT_EQ(int32_t(l3.size()), c.line3Vertices);
    if (c.split == 1) {
      EXPECT_EQ(l3[1], want);
    }
  }
}

TEST_F(LineEditTest, DeletingVertices) {
  struct Case {
    const char* name;
    int32_t item;
    TDPoint at;
    size_t wantSize;
  } cases[] = {
      {"the end of a two-point line stays", 3, {70, 75}, 2},
      {"an end shared by another line stays", 0, {50, 60}, 2},
      {"an inner vertex", 2, {50, 60}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EV(N_evDeleteVertex);
    G->SComps[0].SCFlags = 2;
    Move(c.at);
    G->CurSR.SRValues[N_srvItem] = c.item;  // the line asked for, among the coincident ones
    const TPoint p = Pix(c.at);
    F->PaintBoxMouseDown(0, p3::ssLeft, p.X, p.Y);
    EXPECT_EQ(Part(c.item).size(), c.wantSize);
  }
  EXPECT_EQ(Part(2), (std::vector<TDPoint>{{50, 40}, {50, 80}}));
}

TEST_F(LineEditTest, NewLinesCloseOnTheirStartAndExtensionsGoInFrontWhenStartedAtTheFirstVertex) {
  N_EditLinesParams.SnapMode = 2;
  auto* A = EV(N_evStartNewLine);
  G->SComps[0].SCFlags = 3;
  const int32_t n = ln->WrkNumItems;
  // A triangle closed by a click next to its first point.
  Click({20, 20});
  EXPECT_EQ(A->NewLineMode, 1);
  EXPECT_EQ(A->SubAction, N_evAddVertexToLine);
  Click({40, 20});
  Click({30, 35});
  Click({20.5, 20.5});
  Key(32);  // Space finishes
  ASSERT_EQ(ln->WrkNumItems, n + 1);
  std::vector<TDPoint> tri = Part(n);
  ASSERT_EQ(tri.size(), 4u);
  EXPECT_EQ(tri.front(), tri.back());
  EXPECT_EQ(A->SubAction, N_evStartNewLine);
  EXPECT_EQ(F->ForceRecording, 0);
  // Space with only the start point fixed: the start and the cursor.
  N_EditLinesParams.SnapMode = 0;
  Click({60, 10});
  Move({65, 12});
  Key(32);
  ASSERT_EQ(ln->WrkNumItems, n + 2);
  EXPECT_EQ(Part(n + 1), (std::vector<TDPoint>{AtPix({60, 10}), AtPix({65, 12})}));
  // Extending line 3 from its first vertex: the new points, reversed, in front.
  A->SubAction = N_evEnlargeLine;
  Move({70, 75});
  Down({70, 75});
  Up({70, 75});
  Click({66, 80});
  Click({62, 84});
  Key(32);
  // The longer line is stored anew at the end; line 3's old place is empty.
  EXPECT_TRUE(IsEmpty(ln, 3));
  EXPECT_EQ(Part(ln->WrkNumItems - 1), (std::vector<TDPoint>{AtPix({62, 84}), AtPix({66, 80}), {70, 75}, {90, 75}}));
  EXPECT_EQ(A->SubAction, N_evEnlargeLine);
}

TEST_F(LineEditTest, EscPutsDeletedPartsBackOneByOne) {
  Edit(mLines, N_rfaDeleteLine);
  G->SComps[0].SCFlags = 0;
  const std::vector<TDPoint> parts[3] = {Part(4, 0), Part(4, 1), Part(4, 2)};
  for (TDPoint p : {TDPoint{30, 90}, TDPoint{15, 85}}) Click(p);  // parts 1 and 0
  Click({42, 95});                                                // the last part left: the item is emptied
  EXPECT_TRUE(IsEmpty(ln, 4));
  // Three Esc: the item comes back, then each part as a new last part.
  Key(27);
  EXPECT_FALSE(IsEmpty(ln, 4));
  ASSERT_EQ(ln->GetNumParts(4), 1);
  EXPECT_EQ(Part(4, 0), parts[2]);
  Key(27);
  ASSERT_EQ(ln->GetNumParts(4), 2);
  EXPECT_EQ(Part(4, 1), parts[0]);
  Key(27);
  ASSERT_EQ(ln->GetNumParts(4), 3);
  EXPECT_EQ(Part(4, 2), parts[1]);
  Key(27);  // nothing left
  EXPECT_EQ(ln->GetNumParts(4), 3);
}

TEST_F(LineEditTest, SplittingAtAnInnerVertexAndJoiningAtACommonEnd) {
  Edit(mLines, N_rfaSplitCombLine);
  G->SComps[0].SCFlags = 2;
  const int32_t n = ln->WrkNumItems;
  Move({50, 60});
  G->CurSR.SRValues[N_srvItem] = 2;
  G->CurSR.SRValues[N_srvPart] = 0;
  G->CurSR.SRValues[N_srvVertex] = 1;
  F->PaintBoxMouseDown(0, p3::ssLeft, Pix({50, 60}).X, Pix({50, 60}).Y);
  EXPECT_EQ(ln->WrkNumItems, n + 1);  // line 2 split in two
  // The ends of lines 0 and 1 (same code) are joined at the node: now four
  // ends meet there, so nothing is joined; line 3's end meets nothing.
  Click({90, 60});
  EXPECT_FALSE(IsEmpty(ln, 1));
}

TEST_F(LineEditTest, DraggingALinePartShiftsOrTurnsIt) {
  struct Case {
    const char* name;
    TDPoint from, to;
    bool shift;
    int32_t convType;
  } cases[] = {
      {"an inner point: a shift", {30, 60}, {34, 66}, false, 2},
      {"with Shift: along one axis", {30, 60}, {34, 66}, true, 2},
      {"the first point: turned and scaled about the last one", {10, 60}, {10, 70}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto* A = static_cast<TN_RFAAffConvLine*>(Edit(mLines, N_rfaAffConvLine));
    G->SComps[0].SCFlags = c.convType == 1 ? 2 : 0;
    p3::SetKeyDown(p3::VK_SHIFT, c.shift);
    const std::vector<TDPoint> orig = Part(0);
    Down(c.from);
    ASSERT_EQ(G->CurSR.SRValues[N_srvItem], 0);
    EXPECT_EQ(A->ConvType, c.convType);
    Move(c.to);
    Up(c.to);
    p3::SetKeyDown(p3::VK_SHIFT, false);
    const std::vector<TDPoint> now = Part(0);
    const TDPoint s = AtPix(c.from), t = AtPix(c.to);
    if (c.convType == 2) {
      TDPoint d{t.X - s.X, t.Y - s.Y};
      if (c.shift) (std::fabs(d.X) < std::fabs(d.Y) ? d.X : d.Y) = 0;
      for (size_t i = 0; i < orig.size(); ++i) {
        EXPECT_NEAR(now[i].X, orig[i].X + d.X, 1e-9);
        EXPECT_NEAR(now[i].Y, orig[i].Y + d.Y, 1e-9);
      }
    } else {
      EXPECT_NEAR(now[1].X, orig[1].X, 1e-9);  // the fixed far end
      EXPECT_NEAR(now[1].Y, orig[1].Y, 1e-9);
      // A similarity about the fixed end taking the press to the release:
      // the first point is scaled and turned as the press point is.
      const TDPoint f = orig[1];
      auto polar = [&](TDPoint p) {
        return std::pair{std::hypot(p.X - f.X, p.Y - f.Y), std::atan2(p.Y - f.Y, p.X - f.X)};
      };
      const auto [ro, ao] = polar(orig[0]);
      const auto [rn, an] = polar(now[0]);
      const auto [rs, as] = polar(s);
      const auto [rt, at] = polar(t);
      EXPECT_NEAR(rn / ro, rt / rs, 1e-9);
      EXPECT_NEAR(std::remainder((an - ao) - (at - as), 2 * M_PI), 0.0, 1e-9);
    }
  }
}

TEST_F(LineEditTest, ALeftClickNeedsASubAction) {
  auto* A = static_cast<TN_RFAEditVertex*>(Edit(mLines, N_rfaEditVertex));
  EXPECT_EQ(A->SubAction, N_evNone);
  try {
    Click({5, 5});
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Bad SubAction"), std::string::npos);
  }
  A->SubAction = -1;  // nothing
  EXPECT_NO_THROW(Click({5, 5}));
}

// A menu that records what the action does with it.
struct FakeMenu : TN_VEPopupMenu {
  std::vector<int32_t> tags;
  std::vector<uint32_t> states;
  std::vector<TPoint> popups;
  void AddItem(int32_t c, int32_t) override { tags.push_back(c); }
  void SetItemsState(const std::vector<uint32_t>& s) override { states = s; }
  void Popup(TPoint p) override { popups.push_back(p); }
  std::vector<int32_t> ItemTags() const override { return tags; }
  std::vector<int32_t> VisibleTags() const override {
    std::vector<int32_t> r;
    for (uint32_t s : states)
      if ((s & 0xFFFF) != 0xFFFF) r.push_back(int32_t(s & 0xFFFF));
    return r;
  }
};

TEST_F(LineEditTest, TheContextMenuShowsTheStepsForWhatIsUnderTheCursor) {
  std::vector<FakeMenu*> made;
  std::function<void(int32_t)> click;
  TN_VectEditUiHooks h;
  h.CreatePopupMenu = [&](TN_Rast1Frame*, std::function<void(int32_t)> onClick) {
    auto m = std::make_unique<FakeMenu>();
    made.push_back(m.get());
    click = onClick;
    return std::unique_ptr<TN_VEPopupMenu>(std::move(m));
  };
  p3test::HooksScope<TN_VectEditUiHooks> scope(N_SetVectEditUiHooks, h);
  auto* A = EV(N_evMoveVertex);
  N_SetVectEditAction(N_rfaEditVertex, 0, 1);  // selected again: no second menu, no new items
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->tags, (std::vector<int32_t>{102, 103, 104, 105, 106, 107, 108, 110, 109, 111}));
  struct Case {
    const char* name;
    TDPoint at;
    int32_t flags;
    std::vector<int32_t> visible;
  } cases[] = {
      {"the end vertex of line 3", {90, 75}, 2, {107, 103, 110, 106}},
      {"a segment of line 3", {80, 75}, 1, {107, 104}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G->SComps[0].SCFlags = c.flags;
    Down(c.at, 1);
    EXPECT_EQ(made[0]->VisibleTags(), c.visible);
    ASSERT_FALSE(made[0]->popups.empty());
    EXPECT_EQ(made[0]->popups.back().Y, Pix(c.at).Y + 5);
    EXPECT_EQ(F->SkipMouseMove, 1);
    F->PaintBoxMouseMove(0, 1, 1);  // dropped
    EXPECT_EQ(F->SkipMouseMove, 0);
  }
  // "Move Vertex" from the menu runs in click mode.
  G->SComps[0].SCFlags = 2;
  Down({90, 75}, 1);
  click(N_evMoveVertex);
  EXPECT_EQ(A->ClickMode, 1);
  EXPECT_EQ(A->DragMode, 0);
  Move({91, 78});  // dropped: the move after the menu
  Move({92, 80});
  const TPoint p = Pix({92, 80});
  F->PaintBoxMouseUp(0, 0, p.X, p.Y);  // no end in click mode
  EXPECT_EQ(A->ClickMode, 1);
  F->PaintBoxMouseDown(0, p3::ssLeft, p.X, p.Y);
  EXPECT_EQ(A->ClickMode, 0);
  EXPECT_EQ(Part(3)[1], AtPix({92, 80}));
  try {
    click(200);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Bad MICode"), std::string::npos);
  }
}

TEST_F(LineEditTest, TheFlatSearchOfCoincidentVerticesAgreesWithTheLayers) {
  // An emptied item and a multi-part one; a float layer as well.
  ln->SetEmptyFlags(3, 1);
  TN_ULines* fl = Obj(TN_ULines::CreateOfType(0, "Float"), "Float");
  AddLine(fl, {{1, 1}, {2, 2}, {1, 1}}, 1);
  AddLine(fl, {{2, 2}, {3, 3}}, 2);
  struct Case {
    const char* name;
    TN_ULines* VectEditTest::*layer;
    TDPoint at;
  } cases[] = {
      {"the node of three lines", &VectEditTest::ln, N},
      {"a point of the emptied line", &VectEditTest::ln, {70, 75}},
      {"a vertex of the second part", &VectEditTest::ln, {25, 90}},
      {"nowhere", &VectEditTest::ln, {1, 1}},
  };
  auto same = [](TN_ULines* L, TDPoint p) {
    TN_VertexRefs want;
    L->GetVertexRefs(p, 1, want);
    std::vector<TN_VertexRef> got;
    N_GetAllVertexRefs(*L, p, got);
    EXPECT_EQ(int32_t(got.size()), want.Length());
    for (size_t i = 0; i < got.size() && int32_t(i) < want.Length(); ++i) {
      const TN_VertexRef &a = got[i], &b = want[int32_t(i)];
      EXPECT_EQ((std::vector<int32_t>{a.ItemInd, a.PartInd, a.VertInd, a.CoordInd, a.VertKind}),
                (std::vector<int32_t>{b.ItemInd, b.PartInd, b.VertInd, b.CoordInd, b.VertKind}));
    }
    return got.size();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    same(this->*c.layer, c.at);
  }
  EXPECT_EQ(same(ln, N), 3u);
  EXPECT_EQ(same(fl, {1, 1}), 2u);
  EXPECT_EQ(same(fl, {2, 2}), 2u);
}

// ---------------- the highlighted line's picture ----------------

namespace {

// A picture's pixels of one colour (0xRRGGBB).
int CountColour(const QImage& Img, QRgb Colour) {
  int n = 0;
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x) n += (Img.pixel(x, y) & 0xFFFFFF) == Colour;
  return n;
}

struct HighlightImageTest : VectEditTest {
  // The buffer's pixels around line 2 (the vertical line from (50, 40)
  // through the node (50, 60) to (50, 80)), below the labels (no text in
  // the picture): lines 0 and 1 meet it at the node, the contours' fill
  // lies to the left of its lower half.
  QRect Around() const {
    const TPoint a = Pix({44, 84}), b = Pix({58, 39});
    return QRect(QPoint(std::min(a.X, b.X), std::min(a.Y, b.Y)), QPoint(std::max(a.X, b.X), std::max(a.Y, b.Y)));
  }
  QImage Buffer() const { return static_cast<TN_RasterDevice&>(F->OCanv->Device()).Image().copy(Around()); }
  // The pixel of a user point within the cropped picture.
  QPoint At(TDPoint U) const {
    const TPoint p = Pix(U);
    return QPoint(p.X, p.Y) - Around().topLeft();
  }
};

TEST_F(HighlightImageTest, AHighlightedLineShowsItsDirectionAndVertices) {
  const QRgb bright = 0xFF0000, dark = 0x880000, simple = 0x00DDFF;  // 0xRRGGBB of the BGR pens
  struct Row {
    const char* what;
    int32_t highlightL;
    bool changed;      // the picture differs from the one before the cursor came
    bool brightFirst;  // the first half-segment in the bright thick pen
    bool simplePen;
  };
  const Row rows[] = {
      {"not drawn", 0, false, false, false},
      {"the simple pen", 1, true, false, true},
      {"the line attributes", 2, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    F->RedrawAllAndShow();
    Edit(mLines, 0);
    N_HighLineParams.HighlightL = r.highlightL;
    N_HighLineParams.HighlightSV = 0;  // neither the found segment nor the found vertex
    const QImage before = Buffer();
    EXPECT_EQ(CountColour(before, bright), 0);
    // The cursor on the line's second segment, away from its vertices.
    Move({50, 70});
    const QImage img = Buffer();
    EXPECT_EQ(img != before, r.changed);
    EXPECT_EQ(CountColour(img, simple) > 0, r.simplePen);
    const int brightPixels = CountColour(img, bright);
    EXPECT_EQ(brightPixels > 0, r.brightFirst);
    if (r.highlightL != 2) continue;
    // Thick and bright from the first vertex to the middle of the first
    // segment only (the thin dark line drawn over its middle), none on the
    // rest.
    const QPoint q = At({50, 43});
    EXPECT_EQ(img.pixel(q) & 0xFFFFFF, dark);
    for (int dx : {-1, 1}) EXPECT_EQ(img.pixel(q.x() + dx, q.y()) & 0xFFFFFF, bright) << dx;
    EXPECT_NE(img.pixel(q.x() + 2, q.y()) & 0xFFFFFF, bright);
    EXPECT_NE(img.pixel(At({50, 53}) + QPoint(1, 0)) & 0xFFFFFF, bright);  // past the half
    EXPECT_EQ(img.pixel(At({50, 55})) & 0xFFFFFF, dark);
    EXPECT_EQ(img.pixel(At({50, 70})) & 0xFFFFFF, dark);
    EXPECT_NE(img.pixel(At({50, 55}) + QPoint(1, 0)) & 0xFFFFFF, dark);
    // Vertex marks: a small one at the node and the last vertex, wider
    // than the line.
    for (TDPoint v : {TDPoint{50, 60}, TDPoint{50, 80}}) {
      EXPECT_EQ(img.pixel(At(v) + QPoint(1, 0)) & 0xFFFFFF, dark) << v;
      EXPECT_EQ(img.pixel(At(v) + QPoint(-1, 0)) & 0xFFFFFF, dark) << v;
    }
    QDir().mkpath(P3_ARTIFACTS_DIR);
    img.save(QString(P3_ARTIFACTS_DIR) + "/highlighted-line.png");
    p3test::ExpectControlImage(img, "raster/highlighted_line.png", "highlighted-line", 2, 0.0);
  }
}

}  // namespace
