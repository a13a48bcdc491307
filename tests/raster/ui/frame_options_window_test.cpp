// The raster frame's options window opened by the frame's "Options  ..."
// command: the fields as the frame stands, "Apply" on an unchanged form, the
// refused buffer sizes and rectangles, the applied fields, the size
// calculator, "Asp.Coef = 1", "U2P" through a fake four-coefficient editor
// and through the start-up's modal four-coefficient editor,
// the colour view hook and its fallback, the coordinate kinds' list closing
// the form, "View RastrFr Actions" and the ini state.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "base/hooks.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "draw/canvas.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "hooks_scope.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/frame_options_window.h"
#include "raster/ui/window_fixture.h"

namespace {

std::string Text(const QLineEdit* E) {
  return p3::FromQString(E->text());
}
std::vector<std::string> Vec(const p3::TStringList& L) {
  std::vector<std::string> v;
  for (int i = 0; i < L.Count(); ++i) v.push_back(L[i]);
  return v;
}

struct RFOptionsTest : RasterWindowTest {
  std::optional<p3test::HooksScope<TN_RFOptionsHooks>> optHooks;
  TN_RastVCTForm* W = nullptr;
  TN_Rast1Frame* F = nullptr;

  void SetUp() override {
    RasterWindowTest::SetUp();
    optHooks.emplace(N_SetRFOptionsHooks, TN_RFOptionsHooks{});
  }
  void TearDown() override {
    N_FreeInfoForm();
    RasterWindowTest::TearDown();
    optHooks.reset();
  }
  // A raster window with the pattern and its options window, opened by the
  // frame's command.
  TN_RFrameOptionsForm* Open() {
    W = N_ShowCompInRastVCTForm(Pattern("Pattern"), nullptr, nullptr, "Options test");
    EXPECT_TRUE(W);
    if (!W) return nullptr;
    W->resize(480, 400);
    QApplication::processEvents();
    F = &W->RFrame->RFrame;
    // The view laid out for the window's new size.
    F->AdjustDstSrcRects();
    F->RedrawAllAndShow();
    W->RFrame->aShowOptionsForm->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* o = qobject_cast<TN_RFrameOptionsForm*>(w); o && !o->IsClosed()) return o;
    ADD_FAILURE() << "no options window";
    return nullptr;
  }
  // What "Apply" may change, to compare before and after.
  struct State {
    TPoint buf;
    TRect src;
    TDPoint origin, step;
    int32_t deb, back;
    uint8_t sc, cd, cs;
    bool operator==(const State&) const = default;
  };
  State Snap() const {
    return {F->OCanv->CCRSize, F->SrcPRect, F->SnapOrigin,  F->SnapStep,   F->DebFlags,
            F->BufBackColor,   F->SCType,   F->CenterInDst, F->CenterInSrc};
  }
};

TEST_F(RFOptionsTest, OpenedFromTheFrameShowsItsState) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  EXPECT_EQ(O->windowTitle(), "Raster Frame Fields");
  EXPECT_EQ(O->RFrame, F);
  const TPoint b = F->OCanv->CCRSize;
  EXPECT_EQ(Text(O->edBuferSize), p3::Format(" %d  %d", b.X, b.Y));
  const TRect& s = F->SrcPRect;
  EXPECT_EQ(Text(O->edSrcPRect), p3::Format(" %d %d  %d %d", s.Left, s.Top, s.Right, s.Bottom));
  EXPECT_EQ(Text(O->edMetafilePix), p3::Format(" %d %d", s.Right - s.Left + 1, s.Bottom - s.Top + 1));
  EXPECT_EQ(Text(O->edDebugFlags), "$000000");
  EXPECT_EQ(Text(O->edFormSelfName), "RasterForm");
  ASSERT_EQ(O->mbSCType->count(), 6);
  EXPECT_EQ(O->mbSCType->itemText(5), "Dst Pix");
  EXPECT_EQ(O->mbSCType->currentIndex(), int(F->SCType));
  EXPECT_EQ(O->mbBuferColors->currentIndex(), F->OCanv->CPixFmt == 5 ? 0 : 1);
  // The command again shows the same window.
  W->RFrame->aShowOptionsForm->trigger();
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* o = qobject_cast<TN_RFrameOptionsForm*>(w); o && !o->IsClosed()) ++open;
  EXPECT_EQ(open, 1);
}

TEST_F(RFOptionsTest, ApplyUnchangedRedrawsOnly) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  const State before = Snap();
  const int32_t draws = F->DrawCount;
  EXPECT_TRUE(O->bnApplyClick());
  EXPECT_EQ(Snap(), before);
  EXPECT_GT(F->DrawCount, draws);
  EXPECT_EQ(O->StatusBar->text(), "");
}

TEST_F(RFOptionsTest, BadSizesAndRectanglesAreRefused) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  struct Row {
    const char *buf, *src;
  };
  const Row rows[] = {
      {"0 10", nullptr}, {"10 0", nullptr},  {"-5 10", nullptr}, {"10", nullptr},      {"", nullptr},
      {"a b", nullptr},  {"12x 5", nullptr}, {nullptr, "1 2 3"}, {nullptr, "1 2 x 4"}, {nullptr, ""},
  };
  const std::string goodBuf = Text(O->edBuferSize), goodSrc = Text(O->edSrcPRect);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.buf ? r.buf : r.src);
    O->edBuferSize->setText(r.buf ? r.buf : goodBuf.c_str());
    O->edSrcPRect->setText(r.src ? r.src : goodSrc.c_str());
    // Other fields changed too: none of them may be applied.
    O->edDebugFlags->setText("$4");
    O->edOrigin->setText("5 6");
    const State before = Snap();
    const int32_t draws = F->DrawCount;
    EXPECT_FALSE(O->bnApplyClick());
    EXPECT_EQ(Snap(), before);
    EXPECT_EQ(F->DrawCount, draws);
    EXPECT_FALSE(O->StatusBar->text().isEmpty());
    // OK does not close the window either.
    QTest::mouseClick(O->bnOk, Qt::LeftButton);
    EXPECT_FALSE(O->IsClosed());
  }
}

TEST_F(RFOptionsTest, EditedFieldsAreApplied) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  O->edDebugFlags->setText("$10");
  O->edOrigin->setText("1.5 -2");
  O->edStep->setText("10 20");
  O->mbSCType->setCurrentIndex(4);
  O->cbCenterInDst->setChecked(!F->CenterInDst);
  const uint8_t cd = !F->CenterInDst;
  // The colour field without the editors' colour view: Enter takes the text.
  auto* hex = qobject_cast<QLineEdit*>(O->frBackColor);
  ASSERT_TRUE(hex);
  hex->setText("$123456");
  QTest::keyClick(hex, Qt::Key_Return);
  EXPECT_EQ(Text(hex), " $123456");
  QTest::mouseClick(O->bnApply, Qt::LeftButton);
  EXPECT_EQ(F->DebFlags, 0x10);
  EXPECT_EQ(F->SnapOrigin, (TDPoint{1.5, -2}));
  EXPECT_EQ(F->SnapStep, (TDPoint{10, 20}));
  EXPECT_EQ(F->SCType, 4);
  EXPECT_EQ(F->CenterInDst, cd);
  EXPECT_EQ(F->BufBackColor, 0x123456);
  EXPECT_EQ(Text(O->edDebugFlags), "$000010");
  EXPECT_EQ(Text(O->edOrigin), " 1.5 -2");
  // Decimal debug flags are read too.
  O->edDebugFlags->setText("3");
  O->bnApplyClick();
  EXPECT_EQ(F->DebFlags, 3);
  // OK applies and closes.
  O->edDebugFlags->setText("$0");
  QTest::mouseClick(O->bnOk, Qt::LeftButton);
  EXPECT_EQ(F->DebFlags, 0);
  EXPECT_TRUE(O->IsClosed());
}

TEST_F(RFOptionsTest, TheColourViewHookHoldsTheBackgroundColour) {
  int created = 0;
  TN_RFOptionsHooks h;
  h.CreateColorView = [&](QWidget* P) -> QWidget* {
    ++created;
    auto* l = new QLabel(P);
    l->setProperty("col", -7);
    return l;
  };
  h.GetColor = [](QWidget* V) { return V->property("col").toInt(); };
  h.SetColor = [](QWidget* V, int32_t C) { V->setProperty("col", C); };
  p3test::HooksScope<TN_RFOptionsHooks> scope(N_SetRFOptionsHooks, h);
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  EXPECT_EQ(created, 1);
  ASSERT_TRUE(qobject_cast<QLabel*>(O->frBackColor));
  EXPECT_EQ(O->frBackColor->property("col").toInt(), F->BufBackColor);
  O->frBackColor->setProperty("col", 0x00FF00);
  O->bnApplyClick();
  EXPECT_EQ(F->BufBackColor, 0x00FF00);
}

TEST_F(RFOptionsTest, SizeCalculatorFillsTheMissingSide) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  const TRect s = F->SrcPRect;
  const double w = s.Right - s.Left + 1, h = s.Bottom - s.Top + 1;
  O->edMetafileDPI->setText(" 100");
  struct Row {
    const char* pix;
    int32_t wantW, wantH;
  };
  const Row rows[] = {{"200", 200, int32_t(std::nearbyint(200 * h / w))}, {" 300 50", 300, 50}};
  for (const Row& r : rows) {
    O->edMetafilePix->setText(r.pix);
    QTest::keyClick(O->edMetafilePix, Qt::Key_Return);
    EXPECT_EQ(Text(O->edMetafilePix), p3::Format(" %d %d", r.wantW, r.wantH));
    EXPECT_EQ(Text(O->edMetafileSm), p3::Format(" %5.2f %5.2f", r.wantW * 2.54 / 100, r.wantH * 2.54 / 100));
  }
  // Centimetres: the height from the proportions, pixels at the DPI.
  O->edMetafileSm->setText("5.08");
  QTest::keyClick(O->edMetafileSm, Qt::Key_Return);
  const double ch = 5.08 * h / w;
  EXPECT_EQ(Text(O->edMetafileSm), p3::Format(" %5.2f %5.2f", 5.08, ch));
  EXPECT_EQ(Text(O->edMetafilePix), p3::Format(" %d %d", 200, int32_t(std::nearbyint(100 * ch / 2.54))));
  // A changed DPI with Enter recomputes the pixels.
  O->edMetafileDPI->setText("50");
  QTest::keyClick(O->edMetafileDPI, Qt::Key_Return);
  EXPECT_EQ(Text(O->edMetafilePix).substr(0, 4), " 100");
}

TEST_F(RFOptionsTest, AspectCoefficientOneAndU2PRedrawWithNewCoefficients) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  // The coefficients and the aspect coefficient each drawing meets.
  std::vector<TN_AffCoefs4> seen;
  std::vector<double> aspects;
  const auto draw = F->DrawProc;
  F->DrawProc = [&, draw] {
    seen.push_back(F->OCanv->P2U);
    aspects.push_back(F->OCanv->UAspectCoef);
    if (draw) draw();
  };
  // Non-square user pixels and an aspect coefficient of 2.5 before.
  F->OCanv->P2U = {1, 0, 3, 0};
  F->OCanv->U2P = {1, 0, 1.0 / 3, 0};
  F->OCanv->UAspectCoef = 2.5;
  QTest::mouseClick(O->bnAspCoefEq1, Qt::LeftButton);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(aspects[0], 1.0);
  EXPECT_EQ(Text(O->edAspectCoef), " 1.00000");
  // Square user pixels now (the canvas fits the user rectangle within a
  // fraction of a pixel).
  EXPECT_NEAR(std::fabs(seen[0].CX), std::fabs(seen[0].CY), 0.005 * std::fabs(seen[0].CY));
  // U2P: the fake editor applies two sets; each is drawn with.
  const std::vector<TN_AffCoefs4> sets = {{2, 10, 2, -5}, {0.5, 100, -0.25, 300}};
  TN_AffCoefs4 given{};
  TN_RFOptionsHooks h;
  h.EditAffCoefs4 = [&](QWidget* Owner, const TN_AffCoefs4& C, const std::function<void(const TN_AffCoefs4&)>& Apply) {
    EXPECT_EQ(Owner, O);
    given = C;
    for (const TN_AffCoefs4& s : sets) Apply(s);
  };
  p3test::HooksScope<TN_RFOptionsHooks> scope(N_SetRFOptionsHooks, h);
  const TN_AffCoefs4 before = F->OCanv->P2U;
  seen.clear();
  QTest::mouseClick(O->bnEditU2P, Qt::LeftButton);
  EXPECT_EQ(given, before);
  ASSERT_EQ(seen.size(), sets.size());
  // The canvas sets its coefficients from the user rectangle of the buffer:
  // the scales within 0.5 %, the shifts within one pixel.
  for (size_t i = 0; i < sets.size(); ++i) {
    EXPECT_NEAR(seen[i].CX, sets[i].CX, 0.005 * std::fabs(sets[i].CX)) << i;
    EXPECT_NEAR(seen[i].SX, sets[i].SX, std::fabs(sets[i].CX)) << i;
    EXPECT_NEAR(seen[i].CY, sets[i].CY, 0.005 * std::fabs(sets[i].CY)) << i;
    EXPECT_NEAR(seen[i].SY, sets[i].SY, std::fabs(sets[i].CY)) << i;
  }
}

TEST_F(RFOptionsTest, CoordinateKindsListClosingAppliesAndCloses) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  O->edDebugFlags->setText("$20");
  O->mbSCType->setCurrentIndex(3);
  emit O->mbSCType->activated(3);
  EXPECT_EQ(F->SCType, 3);
  EXPECT_EQ(F->DebFlags, 0x20);
  EXPECT_TRUE(O->IsClosed());
}

TEST_F(RFOptionsTest, ViewRastrFrActionsListsGroupsAndActions) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  ASSERT_TRUE(O->bnDebActions->menu());
  QAction* view = nullptr;
  for (QAction* a : O->bnDebActions->menu()->actions())
    if (a->text() == "View RastrFr Actions") view = a;
  ASSERT_TRUE(view);
  view->trigger();
  const std::vector<std::string> got = Vec(N_GetInfoForm()->Lines());
  const auto at = std::find(got.begin(), got.end(), "  Group: ZeroGroup");
  ASSERT_NE(at, got.end());
  EXPECT_NE(std::find(at, got.end(), "RFAction: MouseAction, Flags:2, ActInd:0"), got.end());
  // One line per group, its actions, then an empty line.
  size_t groups = 0, actions = 0, empty = 0;
  for (const std::string& l : got) {
    groups += l.rfind("  Group: ", 0) == 0;
    actions += l.rfind("RFAction: ", 0) == 0;
    empty += l.empty();
  }
  size_t wantActions = 0;
  for (TN_SGBase* g : F->RFSGroups) wantActions += g->GActions.size();
  EXPECT_EQ(groups, F->RFSGroups.size());
  EXPECT_EQ(actions, wantActions);
  EXPECT_GE(empty, F->RFSGroups.size());
  EXPECT_TRUE(N_GetInfoForm()->isVisible());
}

TEST_F(RFOptionsTest, DebugFlagFourLogsSettingAndRunningActions) {
  std::vector<std::string> info;
  TN_ShowInfoHooks h;
  h.Text = [&](const std::string& t) { info.push_back(t); };
  p3test::HooksScope<TN_ShowInfoHooks> scope(N_SetShowInfoHooks, h);
  // The program's switch of the info output on for the test.
  const uint8_t savedDeb = N_MEDebFlags;
  N_MEDebFlags |= N_mdfShowInfo;
  const p3::ScopeExit restore([savedDeb] { N_MEDebFlags = savedDeb; });
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  O->edDebugFlags->setText("$4");
  ASSERT_TRUE(O->bnApplyClick());
  ASSERT_FALSE(F->RFSGroups.empty());
  info.clear();
  F->RFSGroups[0]->SetAction(65, 0, -1, 0);
  F->PaintBoxMouseMove(0, 20, 20);
  EXPECT_NE(std::find(info.begin(), info.end(), "Set Action=RubberRect"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "Exec Action=RubberRect"), info.end());
  // Cleared again: nothing more is logged.
  O->edDebugFlags->setText("$0");
  O->bnApplyClick();
  info.clear();
  F->PaintBoxMouseMove(0, 21, 20);
  EXPECT_TRUE(info.empty());
}

TEST_F(RFOptionsTest, PaintBoxLabelDoubleClickResizesTheHostWindow) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  const QSize pb = W->RFrame->PaintBox->size(), host = W->size();
  O->edPaintBoxSize->setText(QString(" %1  %2").arg(pb.width() - 40).arg(pb.height() - 30));
  QTest::mouseDClick(O->lbPaintBoxSize, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(W->size(), host - QSize(40, 30));
  EXPECT_EQ(F->SkipResize, 0);
  // A size that does not read changes nothing.
  O->edPaintBoxSize->setText("wide");
  QTest::mouseDClick(O->lbPaintBoxSize, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(W->size(), host - QSize(40, 30));
}

TEST_F(RFOptionsTest, AutoRenameAndFileHistoryGoThroughTheIni) {
  // Written when the window closes.
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  O->frFileName->SetFileName("a.bmp");
  O->frFileName->SetFileName("b.emf");
  O->cbAutoRename->setChecked(false);
  O->close();
  ProcessDeferredDeletes();
  p3::TStringList hist;
  N_MemIniToStrings("RastFrOpF_frFileName", hist);
  EXPECT_EQ(Vec(hist), (std::vector<std::string>{"b.emf", "a.bmp"}));
  EXPECT_EQ(N_MemIniToInt("RastFrOpF", "AutoRename", -1), 0);

  // Read when it opens: any value whose low byte is not 0 checks the box,
  // a missing key checks it.
  struct Row {
    const char* value;  // nullptr: no key
    bool want;
  };
  const Row rows[] = {{nullptr, true}, {"0", false}, {"1", true}, {"256", false}, {"257", true}, {"2", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "missing");
    ini.EraseSection("RastFrOpF");
    if (r.value) ini.WriteString("RastFrOpF", "AutoRename", r.value);
    p3::TStringList names;
    names.Add("x.gif");
    names.Add("y.jpg");
    N_StringsToMemIni("RastFrOpF_frFileName", names);
    auto* o = N_CreateRFrameOptionsForm(W->RFrame, nullptr);
    EXPECT_EQ(o->cbAutoRename->isChecked(), r.want);
    ASSERT_EQ(o->frFileName->mbFileName->count(), 2);
    EXPECT_EQ(o->frFileName->mbFileName->currentText(), "x.gif");
    o->close();
    ProcessDeferredDeletes();
  }
}

}  // namespace

namespace {

// The modal four-coefficient editor while it is shown; nullptr when none.
TN_AffCoefs4Form* ShownAffCoefs4Form() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TN_AffCoefs4Form*>(w); f && f->isVisible()) return f;
  return nullptr;
}

}  // namespace

TEST_F(RFOptionsTest, U2POpensTheFourCoefficientEditorOfTheStartUp) {
  TN_RFrameOptionsForm* O = Open();
  ASSERT_TRUE(O);
  // The program's start-up gives "U2P" its editor.
  N_InstallRasterUi();
  ASSERT_TRUE(N_RFOptionsHooks().EditAffCoefs4);
  std::vector<TN_AffCoefs4> seen;
  const auto draw = F->DrawProc;
  F->DrawProc = [&, draw] {
    seen.push_back(F->OCanv->P2U);
    if (draw) draw();
  };
  struct Step {
    std::string cxsx, cysy;
    bool ok;  // OK (apply and close) or Apply
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;  // the last closes the editor; none: Cancel at once
    std::vector<TN_AffCoefs4> applied;
  };
  const Row rows[] = {
      {"Cancel at once", {}, {}},
      {"Apply, then OK",
       {{"2 10", "2 -5", false}, {"0.5 100", "-0.25 300", true}},
       {{2, 10, 2, -5}, {0.5, 100, -0.25, 300}}},
      {"OK alone", {{"3 -7", "-3 40", true}}, {{3, -7, -3, 40}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    seen.clear();
    const TN_AffCoefs4 before = F->OCanv->P2U;
    QPointer<TN_AffCoefs4Form> editor;
    bool wasModal = false;
    std::string shownCxSx, shownCySy;
    QTimer::singleShot(0, [&] {
      editor = ShownAffCoefs4Form();
      if (!editor) {
        // Another modal window would wait for ever: closed, the test fails.
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        return;
      }
      wasModal = editor->IsModalShown();
      shownCxSx = p3::FromQString(editor->edCxSx->text());
      shownCySy = p3::FromQString(editor->edCySy->text());
      for (const Step& s : r.steps) {
        editor->edCxSx->setText(QString::fromStdString(s.cxsx));
        editor->edCySy->setText(QString::fromStdString(s.cysy));
        QTest::mouseClick(s.ok ? editor->bnOK : editor->bnApply, Qt::LeftButton);
      }
      if (editor && editor->isVisible()) QTest::mouseClick(editor->bnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(O->bnEditU2P, Qt::LeftButton);
    ASSERT_TRUE(editor);  // shown and still there until the deferred delete
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shownCxSx, p3::Format("%g %g", before.CX, before.SX));
    EXPECT_EQ(shownCySy, p3::Format("%g %g", before.CY, before.SY));
    EXPECT_FALSE(editor->isVisible());
    ProcessDeferredDeletes();
    EXPECT_FALSE(editor);  // freed when closed
    // Each applied set was drawn with (the canvas fits the buffer's user
    // rectangle: scales within 0.5 %, shifts within a pixel).
    ASSERT_EQ(seen.size(), r.applied.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_NEAR(seen[i].CX, r.applied[i].CX, 0.005 * std::fabs(r.applied[i].CX)) << i;
      EXPECT_NEAR(seen[i].SX, r.applied[i].SX, std::fabs(r.applied[i].CX)) << i;
      EXPECT_NEAR(seen[i].CY, r.applied[i].CY, 0.005 * std::fabs(r.applied[i].CY)) << i;
      EXPECT_NEAR(seen[i].SY, r.applied[i].SY, std::fabs(r.applied[i].CY)) << i;
    }
    if (r.applied.empty()) {
      EXPECT_EQ(F->OCanv->P2U, before);
    }
  }
}
