// The correlation portrait: "Vectors" and "Attribs" kept parallel, plane
// readiness, the code-space filter item and the filling of a vector slot.
#include <gtest/gtest.h>

#include "map_fixture.h"

// Adds an empty correlation portrait to the map fixture and checks how it takes in vectors,
// attributes and cartogram windows. One test works on the portrait's two child folders, whose
// entries belong together by index. The others set up a plane record through Plane, or put
// candidates to the filter item, whose answer depends on the global K_CorPictReqCSpace. That
// global starts out null in each test because TearDown clears it.
struct QzCorPictTest : QzMapTest {
  TK_UDQzCorPict* pict = nullptr;
  void SetUp() override {
    QzMapTest::SetUp();
    TK_UDRArray* o = K_CreateUDByTypeName("TK_QzCorPict", 1, K_UDQzCorPictCI, false);
    pict = dynamic_cast<TK_UDQzCorPict*>(o);
    ASSERT_NE(pict, nullptr);
    pict->ObjName = "Pict";
    holder->AddOneChild(pict);
  }
  void TearDown() override {
    // Cleared before the base TearDown frees the spaces, so the global is not left pointing at a
    // freed one.
    K_CorPictReqCSpace = nullptr;
    QzMapTest::TearDown();
  }
  // A plane record array of one plane held by the portrait's record.
  uint8_t* Plane() {
    // The array is made on the first call and found again on later ones, so repeated calls in a
    // test give the same plane.
    void* place = K_QzRecField(pict, 42, TK_QzFieldKind::RecArray);
    EXPECT_NE(place, nullptr);
    TK_RArray* planes = K_GetRArrayAt(place);
    if (!planes) {
      planes = K_RCreateByTypeName("TK_QzCorPictPlane", 1);
      K_PutRArrayAt(place, planes);
    }
    EXPECT_EQ(planes->ElemSize, K_CorPictPlaneSize);
    return static_cast<uint8_t*>(planes->ElemPtr(0));
  }
};

TEST_F(QzCorPictTest, VectorsAndAttribsStayParallel) {
  EXPECT_EQ(pict->ImgInd, 28);
  EXPECT_EQ(K_GetTIBLOSysType(pict), K_msdQzCorPict);
  EXPECT_EQ(pict->GetSubTreeHigh(), -1);
  K_InitCorPictChilds(pict);
  ASSERT_EQ(Names(pict), (std::vector<std::string>{"Vectors", "Attribs"}));
  EXPECT_EQ(pict->DirChild(0)->ObjAliase.str(), p3::Ru("Вектора"));
  EXPECT_EQ(pict->DirChild(1)->ObjAliase.str(), p3::Ru("Атрибуты"));
  K_InitCorPictChilds(pict);  // has children: nothing more
  EXPECT_EQ(pict->DirLength(), 2);
  TN_UDBase* vs = pict->Vectors();
  TN_UDBase* as = pict->Attribs();
  // TS5 gives two picks from one space, so the pairs can be told apart only by the objects
  // themselves, not by their space.
  const struct {
    TK_UDQzTable* t;
    int i;
  } picks[] = {{tabS5, 0}, {tabS5, 1}, {tabR3, 0}, {tabX2, 0}};
  for (const auto& p : picks) {
    vs->AddOneChild(K_GetTableVector(p.t, p.i));
    as->AddOneChild(K_GetTableVAttrs(p.t, p.i));
  }
  // Takes the vector from the portrait's own subtree entry and the attributes from "Attribs" at
  // the same index. A delete or move that touched one folder alone would show up as a wrong pair.
  auto pairs = [&] {
    std::vector<std::pair<TN_UDBase*, TN_UDBase*>> r;
    for (int i = 0; i <= pict->GetSubTreeHigh(); ++i) {
      TN_DirEntryPar e;
      EXPECT_TRUE(pict->GetSubTreeDE(i, e));
      r.emplace_back(e.Child, as->DirChild(i));
    }
    return r;
  };
  const auto before = pairs();
  ASSERT_EQ(before.size(), 4u);
  // Index -1 reports success yet removes nothing.
  EXPECT_TRUE(pict->DeleteSubTreeChild(-1));
  EXPECT_EQ(pairs(), before);
  ASSERT_TRUE(pict->DeleteSubTreeChild(1));
  EXPECT_EQ(pairs(), (std::vector<std::pair<TN_UDBase*, TN_UDBase*>>{before[0], before[2], before[3]}));
  // The arguments are target index, source index and count: from entries 0, 2, 3 the two starting
  // at index 1 go to the front, giving 2, 3, 0. The result is the number moved.
  ASSERT_EQ(pict->MoveSubTreeChilds(0, 1, 2), 2);
  EXPECT_EQ(pairs(), (std::vector<std::pair<TN_UDBase*, TN_UDBase*>>{before[2], before[3], before[0]}));
  EXPECT_EQ(pict->MoveSubTreeChilds(0, 5, 1), 0);  // nothing moved: both unchanged
  EXPECT_EQ(pairs(), (std::vector<std::pair<TN_UDBase*, TN_UDBase*>>{before[2], before[3], before[0]}));
}

TEST_F(QzCorPictTest, PlaneReadyNeedsBothAttributes) {
  TN_UDBase* a = K_GetTableVAttrs(tabS5, 0);
  // Bit 0 of the flags switches a plane on, and force can stand in for that bit but not for a
  // missing attribute reference. So flags 0 with both references is ready only when forced, while
  // flags 1 with x alone is not ready even then.
  struct Case {
    uint8_t flags;
    bool x, y, force, ready;
  } cases[] = {
      {1, true, true, false, true},   {0, true, true, false, false}, {0, true, true, true, true},
      {1, true, false, false, false}, {1, true, false, true, false}, {1, false, true, false, false},
      {3, false, false, true, false},
  };
  uint8_t* plane = Plane();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.flags) << c.x << c.y << c.force);
    plane[0] = c.flags;
    // The same plane serves every case, so an absent attribute is written as null to clear what
    // the case before left.
    K_SetUDRefField(plane + K_CorPictSlotX + K_CorPictSlotAttrs, c.x ? a : nullptr, true);
    K_SetUDRefField(plane + K_CorPictSlotY + K_CorPictSlotAttrs, c.y ? a : nullptr, true);
    EXPECT_EQ(K_IsCorPictPlaneReady(plane, c.force), c.ready);
  }
  EXPECT_FALSE(K_IsCorPictPlaneReady(nullptr, true));
}

TEST_F(QzCorPictTest, FilterRefusesOtherCodeSpaces) {
  TK_UDQzWCartWin* win = Win("W");
  ASSERT_TRUE(Attach(win, tabS5, 0));
  TK_UDQzWCartWin* empty = Win("Empty");
  TK_QzCorPictUDQzVectorFilterItem item;
  TN_UDBase* vS5 = K_GetTableVector(tabS5, 1);
  TN_UDBase* vR3 = K_GetTableVector(tabR3, 0);
  EXPECT_FALSE(item.Check(nullptr));
  for (TN_UDBase* o : {vS5, vR3, static_cast<TN_UDBase*>(win), static_cast<TN_UDBase*>(tabS5)})
    EXPECT_TRUE(item.Check(o)) << o->ObjName.str();  // nothing required
  // From here a vector is judged by its own code space and a window by that of its first layer.
  // The empty window and the table offer no space to compare and are refused.
  K_CorPictReqCSpace = space;
  EXPECT_TRUE(item.Check(vS5));
  EXPECT_TRUE(item.Check(win));
  EXPECT_FALSE(item.Check(vR3));
  EXPECT_FALSE(item.Check(empty));
  EXPECT_FALSE(item.Check(tabS5));
  K_CorPictReqCSpace = r3;
  EXPECT_TRUE(item.Check(vR3));
  EXPECT_FALSE(item.Check(win));
}

TEST_F(QzCorPictTest, SlotTakesVectorAttributesOrCartogramFirstLayer) {
  TK_UDQzWCartWin* win = Win("W");
  // Set before the first Attach, which gives a window without an alias the vector's short caption,
  // here "GDP".
  win->ObjAliase = p3::HString("Map of GDP");
  ASSERT_TRUE(Attach(win, tabS5, 1));
  ASSERT_TRUE(Attach(win, tabR3, 0));
  uint8_t* slot = Plane() + K_CorPictSlotY;
  // These read the slot afresh at each call, so the same three checks serve after every change.
  auto vec = [&] { return K_GetUDRefAt(slot + K_CorPictSlotVector); };
  auto attrs = [&] { return K_GetUDRefAt(slot + K_CorPictSlotAttrs); };
  auto capt = [&] { return K_QzGetStr(slot + K_CorPictSlotCaption); };

  ASSERT_TRUE(K_SetCorPictSlot(slot, win, true));
  EXPECT_EQ(vec(), K_GetTableVector(tabS5, 1));  // the first layer's, not the window
  EXPECT_EQ(attrs(), K_GetTableVAttrs(tabS5, 1));
  EXPECT_EQ(capt(), "Map of GDP");

  TK_UDVector* v = K_GetTableVector(tabR3, 0);
  ASSERT_TRUE(K_SetCorPictSlot(slot, v, true));
  EXPECT_EQ(vec(), v);
  EXPECT_EQ(attrs(), K_GetTableVAttrs(tabR3, 0));
  EXPECT_EQ(capt(), "Area");
  // False here means that nothing changed, and a null object likewise leaves the slot with its
  // vector.
  EXPECT_FALSE(K_SetCorPictSlot(slot, v, true));  // the same object: nothing
  EXPECT_FALSE(K_SetCorPictSlot(slot, nullptr, true));
  EXPECT_EQ(vec(), v);
}
