// The correlation portrait's editor under Xvfb: opened through the
// edit-function registry on a portrait of the preparation fixture, with its
// picture and legend view windows drawn from the shipped template archive
// named as the program names it ([QzCorPict] of data/p3r.ini); the windows'
// screenshot is left as <build>/artifacts/portrait.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <optional>

#include "atlas/data_objects.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "atlas/ui/editor_registration.h"
#include "base/ini_values.h"
#include "draw/draw_globals.h"
#include "draw/font_objects.h"
#include "draw/gui/context_output.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/shape_drawing.h"
#include "geo/shape_coords.h"
#include "geo/points_layer.h"
#include "hooks_scope.h"
#include "forms/form_state.h"
#include "forms/cell_viewers.h"
#include "forms/frame_descriptions.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "raster/portrait_fixture.h"
#include "raster/ui/portrait_editor.h"
#include "raster/ui/portrait_hint_action.h"
#include "raster/ui/view_comp_window.h"
#include "tree/text_archive.h"
#include "tree/record_lists.h"
#include "window_shots.h"

namespace {

struct CorPictEditorXvfb : CorPictTest {
  // made and freed inside the leak check (the windows' states grow it)
  std::unique_ptr<p3::TMemIniFile> ini;
  TK_UDQzCorPict* pict = nullptr;
  std::vector<std::string> iniLines;
  // the drawing side the program installs at start-up: the raster canvas
  // device and the context's output
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  uint8_t savedArcs = 0;
  void ResetIni() {
    p3::TStringList l;
    for (const std::string& s : iniLines) l.Add(s);
    ini->SetStrings(l);
  }
  void SetUp() override {
    EnsureApp();
    // the portrait class lasts for the process: registered before the leak check starts
    static bool once = [] {
      K_RegisterQzCorPictClass();
      K_RegisterQzDataClasses();  // the editor's new vectors
      return true;
    }();
    (void)once;
    // the program's [QzCorPict] keys, the archive named in the source tree;
    // the texts are made before the leak check starts and put back before
    // it ends
    {
      p3::TMemIniFile prog;
      p3::TStringList l;
      l.LoadFromFile(std::string(P3_DATA) + "/p3r.ini");
      prog.SetStrings(l);
      p3::TStringList keys;
      prog.ReadSectionValues("QzCorPict", keys);
      iniLines.push_back("[QzCorPict]");
      for (int i = 0; i < keys.Count(); ++i)
        if (keys[i].rfind("TemplateArchive=", 0) != 0) iniLines.push_back(keys[i]);
      iniLines.push_back("TemplateArchive=" + std::string(P3_DATA) + "/atlas/corpict.sdt");
    }
    // the drawing globals are made again by the drawings and freed at the
    // end: those already made are not this test's
    N_FreeDrawLibGlobals();
    CorPictTest::SetUp();
    ini = std::make_unique<p3::TMemIniFile>();
    ResetIni();
    N_CurMemIni = ini.get();
    K_UDTextInit();
    N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
    savedArcs = N_UseGDIArcs;
    N_UseGDIArcs = 1;
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
    N_InitFormFramework();
    K_RegisterFieldViewersEditors();
    K_InstallCorPictEditor();
    K_RegCorPictRFAClass();  // as the raster windows' start-up does
    pict = dynamic_cast<TK_UDQzCorPict*>(K_CreateUDByTypeName("TK_QzCorPict", 1, K_UDQzCorPictCI, false));
    ASSERT_NE(pict, nullptr);
    pict->ObjName = "Pict";
    pict->ObjAliase = p3::HString("Portrait");
    K_MoveSPLData(rec->ElemPtr(0), pict->R->ElemPtr(0), rec->ElemSType, K_mdfSafeCopy);
    arch->AddOneChild(pict);
  }
  void TearDown() override {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(20);
      ProcessDeferredDeletes();
    }
    ResetIni();  // the windows' states written on closing go
    K_FreeCorPictTemplates();
    N_RFAClassRefs[75] = {};
    output.reset();
    device.reset();
    N_FreeDefContAttrs();
    N_UseGDIArcs = savedArcs;
    N_SPLTNFont = K_UnknownTypeCode;
    N_FreeDrawLibGlobals();  // made by the drawings
    K_ClearRAEditFuncs();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    ini.reset();
    CorPictTest::TearDown();
  }
};

TEST_F(CorPictEditorXvfb, EditorWithPictureAndLegendWindows) {
  bool changed = false;
  ASSERT_TRUE(K_EditUDObjData(pict, arch, changed, nullptr, {}, 1));
  TK_FormUDQzCorPict* f = nullptr;
  for (QWidget* w : K_AppForms())
    if (auto* e = qobject_cast<TK_FormUDQzCorPict*>(w); e && !e->IsClosed()) f = e;
  ASSERT_NE(f, nullptr);
  f->setGeometry(20, 40, 640, 320);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  ASSERT_EQ(f->PlaneCount(), 2);
  // the legend window goes with the picture (flag 0x4)
  uint16_t flags = f->Flags() | K_cpeShowLegend;
  std::memcpy(f->Rec(), &flags, 2);
  f->ShowQzCorPict->trigger();
  ASSERT_NE(f->PictForm, nullptr);
  ASSERT_NE(f->LegForm, nullptr);
  EXPECT_TRUE(f->StatusBar->currentMessage().isEmpty()) << p3::FromQString(f->StatusBar->currentMessage());
  f->PictForm->setGeometry(600, 40, 420, 420);
  f->LegForm->setGeometry(20, 400, 420, 220);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f->PictForm));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f->LegForm));
  f->Redraw();  // fitted to the laid-out windows
  // the picture was prepared from the editor's copy: one ready plane, its
  // five points searchable, the header measured for the second pass
  auto* ctx = dynamic_cast<TK_PrepCorPictCompContext*>(f->PictForm->PrepContext.get());
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->SGroup, nullptr);
  EXPECT_EQ(ctx->SGroup->SComps.size(), 1u);
  ASSERT_EQ(ctx->PlaneTexts.size(), 1u);
  EXPECT_FALSE(ctx->PlaneTexts[0].empty());
  EXPECT_FALSE(ctx->LayoutPending);
  EXPECT_EQ(p3::FromQString(f->LegForm->windowTitle()), p3::Ru("Легенда ") + f->Caption());
  // enabling the second plane redraws it into the picture
  f->Plane(1)[0] |= K_cppeEnabled;
  f->Redraw();
  EXPECT_EQ(ctx->SGroup->SComps.size(), 2u);
  // the hint action of the view reads this context's texts
  ASSERT_EQ(ctx->SGroup->GActions.size(), 1u);
  auto* hint = dynamic_cast<TK_CorPictRFA*>(ctx->SGroup->GActions[0]);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->PictContext, ctx);
  // the header shown follows flag 0x400 from the editor's record: the other
  // one is skipped, the new one measured before the second pass
  TN_UDBase* header = ctx->CorPictRComp->GetObjByPath("Header");
  TN_UDBase* axisHeader = ctx->CorPictRComp->GetObjByPath("AxisHeader");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(axisHeader, nullptr);
  auto skip = [](TN_UDBase* h) {
    return static_cast<TN_RCompBase*>(static_cast<TN_UDCompBase*>(h)->R->ElemPtr(0))->CCompBase.CBSkipSelf;
  };
  for (const bool axis : {true, false}) {
    SCOPED_TRACE(axis);
    const uint16_t fl = axis ? f->Flags() | K_cpfAxisHeader : f->Flags() & ~K_cpfAxisHeader;
    std::memcpy(f->Rec(), &fl, 2);
    f->Redraw();
    TN_UDBase* shown = axis ? axisHeader : header;
    EXPECT_EQ(ctx->CorPictSHComp, shown);
    EXPECT_EQ(skip(shown), 0);
    EXPECT_EQ(skip(axis ? header : axisHeader), 1);
    EXPECT_FALSE(ctx->LayoutPending);
    EXPECT_EQ(ctx->HeaderHeight, static_cast<TN_UDCompVis*>(shown)->GetStaticCompVis()->CCSize.Get().Y);
    if (axis) {
      EXPECT_NEAR(ctx->CorPictGComp->GetStaticCompVis()->CCPos.Get().Y, ctx->HeaderHeight + 0.2, 1e-4);
    }
  }
  QTest::qWait(100);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({f, f->PictForm, f->LegForm}, P3_ARTIFACTS_DIR, "portrait.png"));
  // the picture button up closes both views
  f->ShowQzCorPict->trigger();
  ProcessDeferredDeletes();
  EXPECT_EQ(f->PictForm, nullptr);
  EXPECT_EQ(f->LegForm, nullptr);
  ProcessDeferredDeletes();
  // closed without a save: the portrait's record is as it was
  f->BtCancelClick();
  ProcessDeferredDeletes();
  const auto* a = static_cast<const uint8_t*>(rec->ElemPtr(0));
  const auto* b = static_cast<const uint8_t*>(pict->R->ElemPtr(0));
  EXPECT_EQ(std::memcmp(a, b, 2), 0);  // flags: no legend flag
  TK_RArray* pa = K_GetRArrayAt(a + 42);
  TK_RArray* pb = K_GetRArrayAt(b + 42);
  ASSERT_EQ(TK_RArray::ALength(pb), TK_RArray::ALength(pa));
  for (int32_t i = 0; i < pa->ALength(); ++i)  // the second plane still disabled
    EXPECT_EQ(static_cast<uint8_t*>(pb->ElemPtr(i))[0], static_cast<uint8_t*>(pa->ElemPtr(i))[0]) << i;
}

// An edit in the value table shows in the picture at once, before any save:
// the picture is prepared from the working records of the portrait's own
// vectors and attribute objects while the vectors' first records wait. A
// special value in the table shows its caption, not its number.
TEST_F(CorPictEditorXvfb, TableEditsShowInThePictureBeforeASave) {
  bool changed = false;
  ASSERT_TRUE(K_EditUDObjData(pict, arch, changed, nullptr, {}, 1));
  TK_FormUDQzCorPict* f = nullptr;
  for (QWidget* w : K_AppForms())
    if (auto* e = qobject_cast<TK_FormUDQzCorPict*>(w); e && !e->IsClosed()) f = e;
  ASSERT_NE(f, nullptr);
  // an own vector in the X slot: a new Z vector moved onto X in the table
  f->PLanesFrame->SetCurCell(1, 1);
  f->CreateNewZVectorExecute();
  f->ShowTable->trigger();
  TK_FormQzCorPictPTab* t = f->PTabForm;
  ASSERT_NE(t, nullptr);
  const double own[kN] = {10, 20, 30, 40, 50};
  for (int32_t i = 0; i < kN; ++i) ASSERT_TRUE(t->SetValue(i, 2, own[i]));
  t->MoveColumn(0, 2);
  TN_UDBase* x = f->SlotVector(0, 0);
  ASSERT_TRUE(f->IsOwnVector(x));
  f->ShowQzCorPict->trigger();
  ASSERT_NE(f->PictForm, nullptr);
  auto* ctx = dynamic_cast<TK_PrepCorPictCompContext*>(f->PictForm->PrepContext.get());
  ASSERT_NE(ctx, nullptr);
  auto points = [ctx] {
    std::vector<TDPoint> r;
    TN_UDBase* g = ctx->CorPictMRComp ? ctx->CorPictMRComp->DirChildByObjName("Group1") : nullptr;
    auto* pts = g ? dynamic_cast<TN_UDPoints*>(g->DirChildByObjName("PointsCObj")) : nullptr;
    for (int32_t i = 0; pts && i < pts->WrkNumItems; ++i) r.push_back(pts->GetItemPoint(i, 0));
    return r;
  };
  ASSERT_EQ(points().size(), size_t(kN));
  auto at = [](TK_RArray* a, int32_t i) {
    double d = 0;
    std::memcpy(&d, a->ElemPtr(i), 8);
    return d;
  };
  TK_RArray* first = K_GetRArrayAt(static_cast<TK_UDVector*>(x)->VRecord());
  TK_RArray* work = K_GetRArrayAt(TK_FormUDQzCorPict::WorkRecord(x));
  ASSERT_NE(first, work);
  struct Case {
    int32_t row;
    double value;
  } cases[] = {{0, 12}, {2, 47}, {4, 21}, {1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " := " + std::to_string(c.value));
    const double kept = at(first, c.row);
    const int32_t redraws = f->RedrawCount;
    t->PlaneTabFrame->item(c.row, 0)->setText(QString::number(c.value));
    EXPECT_GT(f->RedrawCount, redraws);
    EXPECT_EQ(at(work, c.row), c.value);
    EXPECT_EQ(at(first, c.row), kept);  // the first record waits for the save
    // the point of the row's element sits at the edited value in the range
    // of the working scale
    auto* attrs = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(f->SlotAttrs(0, 0)));
    ASSERT_NE(attrs, nullptr);
    ASSERT_LT(attrs->VMin, attrs->VMax);
    const std::vector<TDPoint> pts = points();
    ASSERT_EQ(pts.size(), size_t(kN));
    const int32_t e = t->RowElems[size_t(c.row)];
    EXPECT_NEAR(pts[size_t(e)].X, (c.value - attrs->VMin) * 100 / (attrs->VMax - attrs->VMin), 1e-9);
  }
  // a special value of the program's list shows its caption in the table
  {
    p3::TStringList l;
    for (const std::string& line : iniLines) l.Add(line);
    for (std::string line : {std::string("[DataSpecValues]"), std::string("L=-1000000"), std::string("U=1000000"),
                             p3::Ru("N1=1 0 \"нет данных\" #C0C0C0 \"\" 0 1")})
      l.Add(line);
    ini->SetStrings(l);
    K_InitDataSpecValues();
    ASSERT_EQ(TK_RArray::ALength(K_DataSpecValues), 1);
    ASSERT_TRUE(t->SetValue(3, 0, K_SpecValValue(K_DataSpecValues->ElemPtr(0))));
    t->ShowMatrix();
    std::string shown;
    for (size_t r = 0; r < t->RowOrder.size(); ++r)
      if (t->RowOrder[r] == 3) shown = p3::Cp1251ToUtf8(p3::FromQString(t->PlaneTabFrame->item(int(r), 0)->text()));
    EXPECT_EQ(shown, "нет данных");
    K_FreeDataSpecValues();
    ResetIni();
  }
  f->ShowQzCorPict->trigger();
  ProcessDeferredDeletes();
  f->BtCancelClick();
  ProcessDeferredDeletes();
}

}  // namespace
