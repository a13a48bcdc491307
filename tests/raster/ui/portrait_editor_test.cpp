// The correlation portrait's editor windows offscreen, opened through the
// edit-function registry as the tree editor opens them: a new portrait's
// first plane and defaults, caption rebuilding, the value table (column
// moves swap the plane's slots, sorting with and without cascade, read-only
// columns of other tables' vectors, marks), a new Z vector, the save that
// refills "Vectors" and "Attribs", and a close without a save leaving the
// portrait and the tables as they were.
#include "raster/ui/portrait_editor.h"

#include <QHeaderView>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "atlas/map_fixture.h"
#include "forms/ui/record_editor.h"
#include "grid_typing.h"
#include "platform/text.h"
#include "atlas/ui/editor_registration.h"
#include "forms/frame_data.h"
#include "forms/frame_descriptions.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "tree/compare.h"

namespace {

constexpr int32_t kSlots[3] = {K_CorPictSlotX, K_CorPictSlotY, K_CorPictSlotZ};

struct QzCorPictEditor : QzMapTest {
  ScriptedMessages msgs;
  TK_UDQzCorPict* pict = nullptr;
  TK_UDQzVector *pop = nullptr, *gdp = nullptr, *area = nullptr, *other = nullptr;
  void SetUp() override {
    QzMapTest::SetUp();
    EnsureApp();
    N_InitFormFramework();
    K_ClearRAEditFuncs();
    K_RegisterAtlasEditFuncs();
    K_InstallCorPictEditor();
    // a third vector of the five territories, with ties for the sorting
    ASSERT_EQ(K_AddTableVector(tabS5, "Area"), 2);
    SetVector(tabS5, 2, "Area", "Area", {2, 1, 2, 1, 2});
    SetVector(tabS5, 1, "GDP", "Gross product", {5, 5, 3, 3, 1});
    pop = K_GetTableVector(tabS5, 0);
    gdp = K_GetTableVector(tabS5, 1);
    area = K_GetTableVector(tabS5, 2);
    other = K_GetTableVector(tabX2, 0);
    SetStr(gdp, 16, "usd");
    SetStr(area, 16, "km2");
    pict = dynamic_cast<TK_UDQzCorPict*>(K_CreateUDByTypeName("TK_QzCorPict", 1, K_UDQzCorPictCI, false));
    ASSERT_NE(pict, nullptr);
    pict->ObjName = "Pict";
    pict->ObjAliase = p3::HString("Portrait");
    arch->AddOneChild(pict);
  }
  void TearDown() override {
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TN_BaseForm*>(w); f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    K_ClearRAEditFuncs();
    K_CorPictReqCSpace = nullptr;
    N_FreeFormFramework();
    QzMapTest::TearDown();
  }
  TK_FormUDQzCorPict* Open() {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(pict, arch, changed, nullptr, {}, 1));
    TK_FormUDQzCorPict* r = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<TK_FormUDQzCorPict*>(w); f && !f->IsClosed()) r = f;
    return r;
  }
  static void SetSlot(TK_FormUDQzCorPict* f, int32_t plane, int slot, TN_UDBase* v) {
    uint8_t* s = f->Plane(plane) + kSlots[slot];
    if (v) {
      K_SetCorPictSlot(s, v, true);
    } else {
      K_SetUDRefField(s + K_CorPictSlotVector, nullptr, true);
      K_SetUDRefField(s + K_CorPictSlotAttrs, nullptr, true);
    }
  }
  static std::string Str(const uint8_t* rec, int32_t off) { return K_QzGetStr(rec + off); }
  static double At(TK_RArray* a, int32_t i) {
    double d = 0;
    std::memcpy(&d, a->ElemPtr(i), 8);
    return d;
  }
  // A deep copy of an object and its children (the state to compare with).
  static TN_UDBase* DeepCopy(TN_UDBase* o) {
    TN_UDBase* c = o->Clone(true);
    for (int i = 0; i < o->DirLength(); ++i)
      if (TN_UDBase* ch = o->DirChild(i)) c->AddOneChild(DeepCopy(ch));
    return c;
  }
};

TEST_F(QzCorPictEditor, NewPortraitGetsOnePlaneAndTheDefaults) {
  EXPECT_GE(K_FindRAEditFunc("TK_UDQzCorPict"), 0);
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());  // modeless: the opener returned with the window open
  ASSERT_EQ(f->PlaneCount(), 1);
  EXPECT_EQ(f->Flags(), 11);
  EXPECT_EQ(f->Plane(0)[0], K_cppeAutoCaptions);
  const uint8_t* r = f->Rec();
  const struct {
    int32_t off;
    const char* text;
  } defaults[] = {{6, ", "},
                  {18, "(#VXCaption#), (#VXUnits#)"},
                  {22, "(#VYCaption#), (#VYUnits#)"},
                  {26, "(#VXCaption#) - (#VYCaption#)"},
                  {30, "(#VXCaption#) - (#VYCaption#) : (#VZCaption#)"},
                  {34, ""},
                  {38, ""}};
  for (const auto& d : defaults) EXPECT_EQ(Str(r, d.off), d.text) << d.off;
  // the caption box takes the form caption; the portrait itself is untouched
  EXPECT_EQ(p3::FromQString(f->EdCapt->text()), "Portrait");
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(static_cast<uint8_t*>(pict->R->ElemPtr(0)) + 42)), 0);
  EXPECT_EQ(f->PLanesFrame->RowCaptions.at(size_t(f->PLanesFrame->GetDataRowInd(0))), p3::Ru("1-я плоскость"));
  EXPECT_FALSE(f->DataChanged);
  // the planes grid: one row per plane, the slot vectors among its columns
  std::vector<std::string> cols;
  for (const TK_RAFColumn& c : f->PlanesData->Columns) cols.push_back(c.FieldPath);
  for (const char* path : {"DRPVX.UDV", "DRPVY.UDV", "DRPVZ.UDV"})
    EXPECT_NE(std::find(cols.begin(), cols.end(), path), cols.end()) << path;
}

TEST_F(QzCorPictEditor, CaptionsAreBuiltFromTheSlots) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  struct Case {
    uint8_t planeFlags;
    TN_UDBase *x, *y, *z;
    const char *caption, *xAxis, *yAxis;
  };
  const Case cases[] = {
      {K_cppeAutoCaptions, pop, gdp, nullptr, "Pop - GDP", "Pop, ", "GDP, usd"},
      {K_cppeAutoCaptions, pop, gdp, area, "Pop - GDP", "Pop, ", "GDP, usd"},  // Z left out without 0x2
      {K_cppeAutoCaptions | K_cppeZInCaptions, area, gdp, pop, "Area - GDP : Pop", "Area, km2", "GDP, usd"},
      {K_cppeAutoCaptions | K_cppeZInCaptions, pop, gdp, nullptr, "Pop - GDP", "Pop, ", "GDP, usd"},
      {0, pop, gdp, nullptr, "kept", "Pop, ", "GDP, usd"},  // no automatic captions
  };
  uint8_t* r = f->Rec();
  std::memcpy(r, "\x0B\x02", 2);  // 0x20B: captions from the planes, axes from the first ready plane
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    f->Plane(0)[0] = uint8_t(c.planeFlags | K_cppeEnabled);
    K_QzSetStr(f->Plane(0) + 1, "kept");
    SetSlot(f, 0, 0, c.x);
    SetSlot(f, 0, 1, c.y);
    SetSlot(f, 0, 2, c.z);
    f->RebuildCaptions(-1);
    EXPECT_EQ(Str(f->Plane(0), 1), c.caption);
    EXPECT_EQ(Str(r, 2), c.caption);  // the only ready plane
    EXPECT_EQ(p3::FromQString(f->EdCapt->text()), c.caption);
    EXPECT_EQ(Str(r, 10), c.xAxis);
    EXPECT_EQ(Str(r, 14), c.yAxis);
    EXPECT_EQ(p3::FromQString(f->LEditYAxis->text()), c.yAxis);
  }
  // a copy of the plane: two ready planes joined by the separator in plane
  // order; a plane that is not enabled takes no part
  f->Plane(0)[0] = K_cppeAutoCaptions | K_cppeEnabled;
  SetSlot(f, 0, 2, nullptr);
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreatePlaneCopyExecute();
  ASSERT_EQ(f->PlaneCount(), 2);
  SetSlot(f, 1, 0, area);
  f->RebuildCaptions(-1);
  EXPECT_EQ(Str(r, 2), "Pop - GDP, Area - GDP");
  EXPECT_EQ(Str(f->Plane(1), 1), "Area - GDP");
  EXPECT_EQ(f->PLanesFrame->RowCaptions.at(size_t(f->PLanesFrame->GetDataRowInd(1))), p3::Ru("2-я плоскость"));
  f->Plane(0)[0] = K_cppeAutoCaptions;
  f->RebuildCaptions(-1);
  EXPECT_EQ(Str(r, 2), "Area - GDP");
  EXPECT_EQ(Str(r, 10), "Area, km2");  // the first ready plane gives the axes
}

struct Slots {
  TN_UDBase *x, *y, *z;
  bool operator==(const Slots&) const = default;
};

TEST_F(QzCorPictEditor, TableColumnMovesSwapTheSlots) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  f->ShowTable->setChecked(true);
  ASSERT_NE(f->PTabForm, nullptr);
  struct Case {
    int from, to;
    Slots after;
  };
  const Case cases[] = {
      {0, 1, {gdp, pop, area}},
      {1, 2, {pop, area, gdp}},
      {0, 2, {area, pop, gdp}},  // X onto Z: X = old Z, Y = old X, Z = old Y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    SetSlot(f, 0, 0, pop);
    SetSlot(f, 0, 1, gdp);
    SetSlot(f, 0, 2, area);
    f->PTabForm->Rebind();
    // the user drags the header section
    f->PTabForm->PlaneTabFrame->horizontalHeader()->moveSection(c.from, c.to);
    const Slots got{f->SlotVector(0, 0), f->SlotVector(0, 1), f->SlotVector(0, 2)};
    EXPECT_TRUE(got == c.after);
    // the attribute objects and captions travel with their vectors
    for (int s = 0; s < 3; ++s) {
      auto* v = static_cast<TK_UDQzVector*>(f->SlotVector(0, s));
      const int32_t i = K_IndexOfTableVector(tabS5, v);
      EXPECT_EQ(f->SlotAttrs(0, s), K_GetTableVAttrs(tabS5, i)) << s;
      EXPECT_EQ(f->SlotCaption(0, s), v->ObjAliase.str()) << s;
    }
    // the header shows the new order, and the plane caption follows
    EXPECT_EQ(f->PTabForm->ColTitles[0], f->SlotCaption(0, 0) + " - X");
    EXPECT_EQ(f->PTabForm->PlaneTabFrame->horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(Str(f->Plane(0), 1), f->SlotCaption(0, 0) + " - " + f->SlotCaption(0, 1));
    EXPECT_TRUE(f->DataChanged);
  }
}

TEST_F(QzCorPictEditor, TableSortsAndKeepsOtherTablesReadOnly) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  SetSlot(f, 0, 0, area);  // 2 1 2 1 2
  SetSlot(f, 0, 1, gdp);   // 5 5 3 3 1
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreateNewZVectorExecute();
  f->ShowTable->setChecked(true);
  TK_FormQzCorPictPTab* t = f->PTabForm;
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Values.size(), 5u);
  EXPECT_EQ(t->RowTexts, (std::vector<std::string>{"E1", "E2", "E3", "E4", "E5"}));
  // the own Z column is editable, the table's columns are not
  EXPECT_EQ(t->ColOwn, (std::array<bool, 3>{false, false, true}));
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ((t->PlaneTabFrame->item(0, c)->flags() & Qt::ItemIsEditable) != 0, c == 2) << c;
  const double zs[5] = {4, 9, 7, 9, 0};
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(t->SetValue(i, 2, zs[i]));
  EXPECT_FALSE(t->SetValue(0, 0, 99));  // read-only: the vector keeps its value
  EXPECT_EQ(static_cast<double*>(area->PData())[0], 2);
  // a cell typed by the user in the own column reaches the working record
  t->PlaneTabFrame->item(4, 2)->setText("6");
  TN_UDBase* z = f->SlotVector(0, 2);
  auto* zw = K_GetRArrayAt(TK_FormUDQzCorPict::WorkRecord(z));
  double z4 = 0;
  std::memcpy(&z4, zw->ElemPtr(4), 8);
  EXPECT_EQ(z4, 6);
  auto* z0 = K_GetRArrayAt(static_cast<TK_UDVector*>(z)->VRecord());
  std::memcpy(&z4, z0->ElemPtr(4), 8);
  EXPECT_NE(z4, 6);  // the first record waits for the save
  struct Case {
    int mode;
    int col;
    bool cascade;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {1, 0, false, {1, 3, 0, 2, 4}},   // by X, ties in row order
      {1, 0, true, {3, 1, 4, 2, 0}},    // X, then Y
      {-1, 0, false, {0, 2, 4, 1, 3}},
      {1, 2, false, {0, 4, 2, 1, 3}},   // by Z: 4 6 7 9 9
      {-1, 1, true, {0, 2, 4, 1, 3}},   // cascade: X first whatever the column, then Y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " col " + std::to_string(c.col) + (c.cascade ? " cascade" : ""));
    t->ChBCascadeOrder->setChecked(c.cascade);
    t->PlaneTabFrame->setCurrentCell(0, c.col);
    t->SortMode = 0;
    (c.mode > 0 ? t->TbAscRowOrder : t->TbDescRowOrder)->trigger();
    const std::vector<int32_t>& expect = c.order;
    EXPECT_EQ(t->RowOrder, expect);
    EXPECT_EQ(p3::FromQString(t->PlaneTabFrame->verticalHeaderItem(0)->text()),
              "* " + t->RowTexts[size_t(expect[0])]);
    // pressing the pressed button restores the order
    (c.mode > 0 ? t->TbAscRowOrder : t->TbDescRowOrder)->trigger();
    EXPECT_EQ(t->RowOrder, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  }
  // unmarking a row writes -1 into the plane's marks
  t->SetRowMark(1, false);
  TK_RArray* marks = K_GetRArrayAt(f->Plane(0) + 45);
  ASSERT_EQ(TK_RArray::ALength(marks), 5);
  std::vector<int32_t> m(5);
  std::memcpy(m.data(), marks->FirstElemPtr(), 20);
  EXPECT_EQ(m, (std::vector<int32_t>{0, -1, 2, 3, 4}));
  // a vector of another code space in a slot: its column is read-only and
  // spreads the special value where it has no element
  SetSlot(f, 0, 1, other);
  t->Rebind();
  EXPECT_FALSE(t->ColOwn[1]);
  EXPECT_EQ(t->ColTitles[1], f->SlotCaption(0, 1) + " - Y");
  const double spread = K_SpecValValue(K_DataSpecValues->ElemPtr(1));
  for (const auto& row : t->Values) EXPECT_EQ(row[1], spread);
}

TEST_F(QzCorPictEditor, NewZVectorSaveAndCloseWithoutSave) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  f->PLanesFrame->SetCurCell(1, 1);
  // without the plane's two vectors
  SetSlot(f, 0, 0, pop);
  f->CreateNewZVectorExecute();
  EXPECT_EQ(p3::FromQString(f->StatusBar->currentMessage()), p3::Ru("Не заданы вектора, образующие плоскость"));
  EXPECT_EQ(f->SlotVector(0, 2), nullptr);
  SetSlot(f, 0, 1, gdp);
  f->CreateNewZVectorExecute();
  auto* z = dynamic_cast<TK_UDVector*>(f->SlotVector(0, 2));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->CI(), K_UDQzVectorCI);
  EXPECT_EQ(z->GetDCSSpace(), pop->GetDCSSpace());
  EXPECT_EQ(z->ObjName.str().rfind("~VV", 0), 0u);
  EXPECT_EQ(z->ObjAliase.str(), p3::Ru("Z-вектор 0"));
  EXPECT_EQ(K_QzGetStr(z->VRecord() + 12), p3::Ru("Z-вектор 0"));
  EXPECT_EQ(f->SlotCaption(0, 2), p3::Ru("Z-вектор 0"));
  EXPECT_TRUE(f->IsOwnVector(z));
  TN_UDBase* za = f->SlotAttrs(0, 2);
  ASSERT_NE(za, nullptr);
  EXPECT_EQ(za->ObjName.str().rfind("~VA", 0), 0u);
  auto* zr = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(za));
  ASSERT_NE(zr, nullptr);
  TK_RArray* colors = K_GetRArrayAt(&zr->RangeColors);
  ASSERT_EQ(TK_RArray::ALength(colors), 6);
  std::vector<int32_t> cs(6);
  std::memcpy(cs.data(), colors->FirstElemPtr(), 24);
  EXPECT_EQ(cs, (std::vector<int32_t>{0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF}));
  TK_RArray* names = K_GetRArrayAt(&zr->RangeCaptions);
  ASSERT_EQ(TK_RArray::ALength(names), 1);
  EXPECT_EQ(K_QzGetStr(names->ElemPtr(0)), p3::Ru("остальные"));
  EXPECT_EQ(zr->ValueType, 2);
  // working objects carry a second record while the editor is open
  EXPECT_EQ(z->R->ALength(), 2);
  // the next one counts the working vectors
  f->CreateNewZVectorExecute();
  EXPECT_EQ(f->SlotCaption(0, 2), p3::Ru("Z-вектор 1"));
  TN_UDBase* z2 = f->SlotVector(0, 2);
  ASSERT_NE(z2, z);
  // a value edited in the table, then the save
  f->ShowTable->setChecked(true);
  ASSERT_TRUE(f->PTabForm->SetValue(2, 2, 42));
  f->BtApplyClick();
  ASSERT_EQ(pict->DirLength(), 2);
  // only the vector a plane still references goes back
  ASSERT_EQ(pict->Vectors()->DirLength(), 1);
  EXPECT_EQ(pict->Vectors()->DirChild(0), z2);
  EXPECT_EQ(pict->Attribs()->DirChild(0), f->SlotAttrs(0, 2));
  EXPECT_EQ(pict->Vectors()->DirChild(0)->Owner, pict->Vectors());
  double v = 0;
  std::memcpy(&v, static_cast<TK_UDVector*>(z2)->PElem(2), 8);
  EXPECT_EQ(v, 42);
  // the record was replaced
  const uint8_t* rec = static_cast<uint8_t*>(pict->R->ElemPtr(0));
  TK_RArray* planes = K_GetRArrayAt(rec + 42);
  ASSERT_EQ(TK_RArray::ALength(planes), 1);
  EXPECT_EQ(K_GetUDRefAt(static_cast<uint8_t*>(planes->ElemPtr(0)) + K_CorPictSlotZ), z2);
  EXPECT_EQ(K_GetUDRefAt(static_cast<uint8_t*>(planes->ElemPtr(0)) + K_CorPictSlotX), pop);
  uint16_t flags = 0;
  std::memcpy(&flags, rec, 2);
  EXPECT_EQ(flags, 11);
  // the working copies were rebuilt: still a second record
  EXPECT_EQ(static_cast<TK_UDRArray*>(z2)->R->ALength(), 2);
  EXPECT_FALSE(f->DataChanged);
  // a Z slot cleared and saved: "Vectors" ends empty, both children go
  SetSlot(f, 0, 2, nullptr);
  f->SetDataChanged();
  f->BtApplyClick();
  EXPECT_EQ(pict->DirLength(), 0);
  f->close();
  ProcessDeferredDeletes();
}

TEST_F(QzCorPictEditor, CloseWithoutSaveLeavesEverythingAsItWas) {
  // a saved portrait with a Z vector of its own
  {
    TK_FormUDQzCorPict* f = Open();
    ASSERT_NE(f, nullptr);
    SetSlot(f, 0, 0, pop);
    SetSlot(f, 0, 1, gdp);
    f->PLanesFrame->SetCurCell(1, 1);
    f->CreateNewZVectorExecute();
    f->BtOKClick();
    ProcessDeferredDeletes();
  }
  ASSERT_EQ(pict->Vectors()->DirLength(), 1);
  TN_UDBase* z = pict->Vectors()->DirChild(0);
  EXPECT_EQ(static_cast<TK_UDRArray*>(z)->R->ALength(), 1);  // no second record after the close
  TN_UDBase* before = new TN_UDBase;
  before->RefCounter = 1;
  for (TN_UDBase* o : std::initializer_list<TN_UDBase*>{pict, tabS5}) before->AddOneChild(DeepCopy(o));
  TN_UDBase* now = new TN_UDBase;
  now->RefCounter = 1;
  for (TN_UDBase* o : std::initializer_list<TN_UDBase*>{pict, tabS5}) now->AddOneChild(o);
  const int mask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase;
  ASSERT_TRUE(TN_UDBase::CompareTree(before, now, mask));
  // edits of every kind, then Cancel with "No" to the save question
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreateNewZVectorExecute();
  f->CreatePlaneCopyExecute();
  SetSlot(f, 1, 0, area);
  f->ShowTable->setChecked(true);
  f->PTabForm->SetValue(0, 2, 5);
  f->SetCurPlane(0);
  f->PTabForm->PlaneTabFrame->horizontalHeader()->moveSection(0, 1);
  f->EdCapt->setText("Changed");
  f->EditsToRecord();
  EXPECT_TRUE(f->DataChanged);
  f->BtCancelClick();
  ProcessDeferredDeletes();
  EXPECT_TRUE(TN_UDBase::CompareTree(before, now, mask | 0x1));
  EXPECT_EQ(static_cast<TK_UDRArray*>(z)->R->ALength(), 1);
  EXPECT_EQ(K_CorPictReqCSpace, nullptr);
  TN_UDBase::ReleaseRef(now);
  TN_UDBase::ReleaseRef(before);
}

// The parameters form edits the editor's copy of the portrait and of its
// current plane in place: slot captions reach the own objects' aliases and
// caption fields, newly set caption flags rebuild the captions, every edit
// asks for a redraw.
TEST_F(QzCorPictEditor, ParametersFormEditsInPlace) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  SetSlot(f, 0, 0, pop);
  SetSlot(f, 0, 1, gdp);
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreateNewZVectorExecute();
  TN_UDBase* z = f->SlotVector(0, 2);
  ASSERT_TRUE(f->IsOwnVector(z));
  f->Plane(0)[0] = K_cppeEnabled;  // no automatic captions yet
  K_QzSetStr(f->Plane(0) + 1, "kept");
  std::memcpy(f->Rec(), "\x09\x00", 2);  // no portrait caption from the planes yet
  f->ShowAllPars->setChecked(true);
  TK_FormQzCorPictPars* pf = f->ParsForm;
  ASSERT_NE(pf, nullptr);
  const std::string popAlias = pop->ObjAliase.str();
  struct Case {
    bool plane;          // the plane's grid, else the portrait's
    const char* column;  // the column's caption
    const char* text;    // typed
    std::function<void()> check;
  };
  uint8_t* r = f->Rec();
  const Case cases[] = {
      {true, "Название Z", "Density",
       [&] {
         EXPECT_EQ(Str(f->Plane(0), K_CorPictSlotZ + K_CorPictSlotCaption), "Density");
         EXPECT_EQ(z->ObjAliase.str(), "Density");
         EXPECT_EQ(Str(static_cast<uint8_t*>(TK_FormUDQzCorPict::WorkRecord(z)), 12), "Density");
         EXPECT_EQ(f->SlotAttrs(0, 2)->ObjAliase.str(), "Density");
         EXPECT_EQ(Str(f->Plane(0), 1), "kept");  // no automatic captions
       }},
      {true, "Название X", "People",
       [&] {
         EXPECT_EQ(Str(f->Plane(0), K_CorPictSlotX + K_CorPictSlotCaption), "People");
         EXPECT_EQ(pop->ObjAliase.str(), popAlias);  // the table's vector is not the portrait's own
       }},
      {true, "Признаки", "7",  // 0x4 newly on: the plane's captions are rebuilt
       [&] {
         EXPECT_EQ(f->Plane(0)[0], 7);
         EXPECT_EQ(Str(f->Plane(0), 1),
                   "People - " + Str(f->Plane(0), K_CorPictSlotY + K_CorPictSlotCaption) + " : Density");
       }},
      {false, "X от", "5",
       [&] {
         float v = 0;
         std::memcpy(&v, r + 46, 4);
         EXPECT_EQ(v, 5.0f);
       }},
      {false, "Признаки", "11",  // 0x2 newly on: the portrait caption from the planes
       [&] {
         EXPECT_EQ(Str(r, 2), Str(f->Plane(0), 1));
         EXPECT_EQ(p3::FromQString(f->EdCapt->text()), Str(f->Plane(0), 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    TK_FrameRAEdit* g = c.plane ? pf->PlaneParsFrame : pf->QzCorPictParsFrame;
    const int32_t col = p3test::GridColOf(g, c.column);
    ASSERT_GT(col, 0);
    g->SetCurCell(col, 1);
    const int32_t redraws = f->RedrawCount;
    g->StartInlineEdit(c.text);
    g->InlineEditExit();
    EXPECT_GT(f->RedrawCount, redraws);
    c.check();
  }
  f->ShowAllPars->setChecked(false);
  ProcessDeferredDeletes();
}

// "Изменить названия классов" edits the class names of the selected own
// column's working attribute object in a record editor and redraws after a
// store; a column of a table's vector leaves the action disabled.
TEST_F(QzCorPictEditor, ClassNamesOfTheOwnColumn) {
  TK_FormUDQzCorPict* f = Open();
  ASSERT_NE(f, nullptr);
  SetSlot(f, 0, 0, pop);
  SetSlot(f, 0, 1, gdp);
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreateNewZVectorExecute();
  f->ShowTable->setChecked(true);
  TK_FormQzCorPictPTab* t = f->PTabForm;
  ASSERT_NE(t, nullptr);
  TN_UDBase* za = f->SlotAttrs(0, 2);
  auto* firstRec = K_VAttrsRecord(za);
  auto* workRec = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(za));
  ASSERT_NE(firstRec, workRec);
  auto names = [](TK_QzVAttrs* a) {
    std::vector<std::string> r;
    TK_RArray* n = K_GetRArrayAt(&a->RangeCaptions);
    for (int32_t i = 0; i < TK_RArray::ALength(n); ++i) r.push_back(K_QzGetStr(n->ElemPtr(i)));
    return r;
  };
  const std::vector<std::string> before = names(firstRec);
  struct Case {
    int col;
    bool store;
    std::vector<std::string> expect;  // the working record's names afterwards
  };
  const Case cases[] = {
      {0, false, names(workRec)},    // a table's vector: disabled, nothing opens
      {2, false, names(workRec)},    // opened, left without a change
      {2, true, {p3::Ru("малые")}},  // renamed and stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + (c.store ? " store" : ""));
    t->PlaneTabFrame->setCurrentCell(0, c.col);
    EXPECT_EQ(t->ChangeClassNames->isEnabled(), c.col == 2);
    bool opened = false;
    WhenModal([&] {
      for (QWidget* w : K_AppForms())
        if (auto* e = qobject_cast<TK_FormRAEdit*>(w); e && !e->IsClosed()) {
          opened = true;
          EXPECT_EQ(p3::FromQString(e->windowTitle()), p3::Ru("Названия классов"));
          if (c.store) {
            e->FrameRAEdit->SetCurCell(1, 1);
            EXPECT_TRUE(e->FrameRAEdit->SetValueFromText(c.expect[0], e->FrameRAEdit->CellPtr(0, 0)));
            e->FrameRAEdit->CellChanged(0, 0);
          }
          e->BtOK->click();  // "Exit" while nothing changed
        }
    });
    const int32_t redraws = f->RedrawCount;
    t->ChangeClassNames->trigger();
    if (c.col != 2) QCoreApplication::processEvents();  // the scripted step runs without a window
    ProcessDeferredDeletes();
    EXPECT_EQ(opened, c.col == 2);
    EXPECT_EQ(f->RedrawCount > redraws, c.store);
    EXPECT_EQ(names(workRec), c.expect);
    EXPECT_EQ(names(firstRec), before);  // the first record waits for the save
  }
}

}  // namespace
