// The coordinate-conversion editors: the live eight-coefficient editor of a
// raster frame and the four-coefficient text editor.
#include "raster/ui/affine_editors.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "base/clipboard_text.h"
#include "base/progress.h"
#include "base/show_info.h"
#include "base/text_scan.h"
#include "draw/canvas.h"
#include "draw/ui/form_placement.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/window_kit.h"
#include "geom/text_forms.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"
#include "raster/raster_frame.h"
#include "raster/base_actions.h"
#include "raster/vector_edit_actions.h"

namespace {

// Captions of the repeat buttons by the low three bits of their tags.
const char* const kStepCaptions[8] = {"<", ">", "^", "v", "<<", ">>", "^", "W"};

// Shorthand for the conversion to Qt's string type, used for texts built with p3::Format.
QString AceQS(const std::string& S) {
  return p3::ToQString(S);
}

// The marks of the two fixed points: the first drawn with flag 0x40 (a
// cross), the second with 0x60 (a cross in a circle).
TN_PointAttr1 FixedPointMarks = N_VEMarks(0x40, -1, 0x0000FF, 1.0f, 0, 13.0f, 13.0f);

// The group whose marking action shows the fixed points: the frame's edit
// group, else its second group; nullptr without one.
TN_SGBase* AceMarksGroup(TN_Rast1Frame* F) {
  // The edit group wins even when the frame has several groups; without one, index 1 is read only
  // when at least two groups exist, and the caller gets nullptr otherwise.
  if (TN_SGBase* G = N_GetVectEditGroup(F)) return G;
  return F->RFSGroups.size() > 1 ? F->RFSGroups[1] : nullptr;
}

// Returns the first marking action in the group's list, or nullptr, which AceSetFixedPointMarks
// takes as the sign that it has to add one.
TN_RFAMarkPoints* AceFindMarkPoints(TN_SGBase* G) {
  for (TN_RFrameAction* A : G->GActions)
    if (auto* M = dynamic_cast<TN_RFAMarkPoints*>(A)) return M;
  return nullptr;
}

// Marks the points in the group (ACount 0: the marking action removed).
void AceSetFixedPointMarks(TN_Rast1Frame* F, const TDPoint* APoints, int32_t ACount) {
  // Without a group to draw in, the call does nothing, so the editor still works on a frame that
  // cannot show marks.
  TN_SGBase* G = AceMarksGroup(F);
  if (!G) return;
  TN_RFAMarkPoints* M = AceFindMarkPoints(G);
  if (ACount <= 0) {
    // Removing is the whole job for a count of 0; an action is never created just to be emptied.
    if (M) G->RemoveAction(M);
    return;
  }
  // An action already in the group is reused. A new one is asked for only when the marking class
  // is registered, and the cast leaves M null if the group returned something else.
  if (!M && N_RFAClassRefs[N_rfaMarkPoints])
    M = dynamic_cast<TN_RFAMarkPoints*>(G->SetAction(N_rfaMarkPoints, 0, -1, 0));
  if (!M) return;
  M->ActParams = &FixedPointMarks;
  // The action gets the address of the caller's array, not the points themselves, so the array
  // must outlive the action. The editor passes its own FixedPoints member and takes the action
  // away in FormClose.
  M->MPPoints = APoints;
  M->MPCount = ACount;
}

std::string AceText(const QLineEdit* E) {
  return p3::FromQString(E->text());
}

// A becomes the left top corner and B the right bottom one, without sorting; the coordinates are
// narrowed from double to float.
TFRect AceFRectOf(const TDPoint& A, const TDPoint& B) {
  return {float(A.X), float(A.Y), float(B.X), float(B.Y)};
}

// The rectangle of a cluster: eight buttons around an empty middle, the
// one-pixel steps inside, the eight-pixel ones outside.
void AceAddCluster(QGridLayout* G, const QString& ATitle, int32_t AKindTag, QWidget* AParent,
                   std::vector<QToolButton*>& AButtons, std::initializer_list<int32_t> ALowBits,
                   const std::function<void(QToolButton*, int32_t)>& AConnect) {
  // Grid row and column by the low three bits of the tag. For example low bits 5 give {2, 4}, the
  // outer right place, and low bits 2 give {1, 2}, just above the title at {2, 2}.
  static const int kPlace[8][2] = {{2, 1}, {2, 3}, {1, 2}, {3, 2}, {2, 0}, {2, 4}, {0, 2}, {4, 2}};
  auto* title = new QLabel(ATitle, AParent);
  title->setAlignment(Qt::AlignCenter);
  G->addWidget(title, 2, 2);
  // The list lets a cluster leave buttons out: rotation passes 0, 1, 4 and 5 and so gets the
  // horizontal ones alone.
  for (int32_t low : ALowBits) {
    // Kind and low bits share no bit, so DoStep can take them apart again. Scale with low bits 5
    // is 0x10 | 5 = 21, and the button is named "bnStep21".
    const int32_t tag = AKindTag | low;
    auto* b = new QToolButton(AParent);
    b->setObjectName(AceQS(p3::Format("bnStep%d", tag)));
    b->setText(kStepCaptions[low]);
    // StepButton finds a button by this property.
    b->setProperty("StepTag", tag);
    G->addWidget(b, kPlace[low][0], kPlace[low][1]);
    AButtons.push_back(b);
    AConnect(b, tag);
  }
}

}  // namespace

// ---------------------------------------------------------------- eight coefficients

TN_AffCoefsEditorForm::TN_AffCoefsEditorForm() {
  setObjectName("N_AffCoefsEditorForm");
  setWindowTitle("Affine Coefs Editor");
  // N_NotADouble marks the second point as not given; a tilt step tests for it and refuses to run.
  FixedPoint2 = {N_NotADouble, N_NotADouble};
  // A cluster of step buttons of AKindTag in a grid of its own.
  auto cluster = [this](const char* ATitle, int32_t AKindTag, QWidget* AParent, std::initializer_list<int32_t> ALow) {
    auto* g = new QGridLayout;
    AceAddCluster(g, ATitle, AKindTag, AParent, stepButtons_, ALow, [this](QToolButton* B, int32_t ATag) {
      // Pressed and released are used instead of clicked, because a held button must go on
      // stepping until it is let go.
      connect(B, &QToolButton::pressed, this, [this, ATag] { K_RunGuarded([&] { StepButtonDown(ATag); }); });
      connect(B, &QToolButton::released, this, [this] { K_RunGuarded([&] { StepButtonUp(); }); });
    });
    return g;
  };
  QWidget *S = tsShiftScale = p3::NewPage("tsShiftScale"), *R = tsRotate = p3::NewPage("tsRotate"),
          *O = tsOther = p3::NewPage("tsOther");
  p3::Column{
      p3::Tabs{PageControl = p3::NewTabs(this, "PageControl"),
               {
                   p3::Tab{S, "Shift/Scale",
                           p3::Column{
                               p3::Row{cluster("+-", N_acekShift, S, {0, 1, 2, 3, 4, 5, 6, 7}), p3::Space{12},
                                       cluster("*/", N_acekScale, S, {0, 1, 2, 3, 4, 5, 6, 7})},
                               p3::Row{bnSetFixedPoint = p3::NewButton(S, "bnSetFixedPoint", "SFP",
                                                                       [this] { bnSetFixedPointClick(); }),
                                       cbMantainAspect = p3::NewCheckBox(S, "cbMantainAspect", "Mantain Aspect", true)},
                               p3::Labelled("Aspect :", edConvAspectCoef = p3::NewEdit(S, "edConvAspectCoef")),
                               p3::Labelled("Fixed Point :", edFixedPoint = p3::NewEdit(S, "edFixedPoint")),
                               p3::RightButtonRow(
                                   {bnOK = p3::NewButton(S, "bnOK", "OK", [this] { bnOKClick(); }),
                                    bnCancel = p3::NewButton(S, "bnCancel", "Cancel", [this] { bnCancelClick(); })}),
                           }},
                   p3::Tab{R, "Rotate",
                           p3::Column{
                               p3::Row{cluster("R", N_acekRotate, R, {0, 1, 4, 5}), p3::Space{12},
                                       cluster("P", N_acekTilt, R, {0, 1, 2, 3, 4, 5, 6, 7})},
                               p3::Labelled("WX, WY :", edWXY = p3::NewEdit(R, "edWXY", " 0  0")),
                               p3::Labelled(p3::RuQString("Alfa (°) :"), edAlfa = p3::NewEdit(R, "edAlfa", " 0 ")),
                           }},
                   p3::Tab{O, "tsOther 123456789",
                           p3::Column{cbStayOnTop = p3::NewCheckBox(O, "cbStayOnTop", "Stay On Top"), p3::Stretch{}}},
               }}}
      .AttachTo(this);
  connect(edWXY, &QLineEdit::returnPressed, this, [this] { K_RunGuarded([this] { edWXYEnter(); }); });
  connect(edAlfa, &QLineEdit::returnPressed, this, [this] { K_RunGuarded([this] { edAlfaEnter(); }); });
  // Changing a window flag hides a Qt window, so its visibility is noted first and the window is
  // shown again afterwards.
  connect(cbStayOnTop, &QCheckBox::toggled, this, [this](bool On) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, On);
    if (shown) show();
  });
  // The timer runs only while a step button is held; StepButtonDown sets its interval and
  // StepButtonUp stops it.
  PSTimer = new QTimer(this);
  PSTimer->setObjectName("PSTimer");
  connect(PSTimer, &QTimer::timeout, this, [this] { K_RunGuarded([this] { PSTimerTimer(); }); });
}

// Searches the buttons of all clusters, which AceAddCluster collected in stepButtons_, for the one
// with exactly this tag.
QToolButton* TN_AffCoefsEditorForm::StepButton(int32_t ATag) const {
  for (QToolButton* b : stepButtons_)
    if (b->property("StepTag").toInt() == ATag) return b;
  return nullptr;
}

void TN_AffCoefsEditorForm::StepButtonDown(int32_t ATag) {
  StepTag = ATag;
  FastRepeat = 0;
  // The timer starts before the first step, since a tilt step without a second point stops it.
  // Started afterwards, it would repeat the warning while the button is held.
  PSTimer->start(250);
  DoStep();
}

void TN_AffCoefsEditorForm::StepButtonUp() {
  PSTimer->stop();
}

void TN_AffCoefsEditorForm::PSTimerTimer() {
  // The first tick comes 250 ms after the press, so a short click gives one step. That tick
  // shortens the interval to 35 ms, about 28 steps a second, for the rest of the hold.
  if (!FastRepeat) {
    FastRepeat = 1;
    PSTimer->setInterval(35);
  }
  DoStep();
}

void TN_AffCoefsEditorForm::TakeViewRect() {
  // Without a frame or canvas the previous rectangle and sizes stay as they were.
  if (!RFrame || !RFrame->OCanv) return;
  ViewRect = N_AffConvIRectToFRect(RFrame->OCanv->P2U, RFrame->SrcPRect);
  // The sides are signed: with a negative pixel-to-user factor a side comes out negative, which is
  // why the rotation takes absolute values.
  ViewWidth = double(ViewRect.Right) - ViewRect.Left;
  ViewHeight = double(ViewRect.Bottom) - ViewRect.Top;
}

void TN_AffCoefsEditorForm::StartAdjustment(int32_t AKind) {
  // The result so far becomes the base, so the new kind of adjustment is added on top of the
  // earlier ones. Later steps of that kind are computed from this base, not from the previous
  // step's coefficients.
  BaseCoefs = CurCoefs;
  TakeViewRect();
  if (AKind == N_acekScale) {
    // The scaling keeps the fixed point: the rectangle starts there.
    const double w = ViewWidth, h = ViewHeight;
    ViewRect = AceFRectOf(FixedPoint1, {FixedPoint1.X + w, FixedPoint1.Y + h});
    TargetRect = ViewRect;
  }
  // The sides are taken again from the float rectangle, so they agree with the edges that the
  // scaling really uses.
  ViewWidth = double(ViewRect.Right) - ViewRect.Left;
  ViewHeight = double(ViewRect.Bottom) - ViewRect.Top;
  // Total and angle are relative to BaseCoefs and must return to zero whenever the base changes.
  StepTotal = {0, 0};
  Alfa = 0;
  edAlfa->setText(" 0");
  // Remembering the kind keeps DoStep from starting over on the next step of the same kind.
  PrevKind = AKind;
}

void TN_AffCoefsEditorForm::SetRotation() {
  TN_AffCoefs6 R;
  // Alfa is the whole angle since the adjustment began, so the rotation about the first fixed
  // point is rebuilt from BaseCoefs and replaces the last one instead of adding to it.
  const double p[3] = {Alfa, FixedPoint1.X, FixedPoint1.Y};
  N_CalcAffCoefs6ByFlags(3, R, p);
  // The second argument is the conversion applied first: the base coefficients, then the rotation.
  CurCoefs = N_CombineAffCoefs8(N_AffCoefs6To8(R), BaseCoefs);
  edAlfa->setText(AceQS(p3::Format(" %.2f", Alfa)));
}

void TN_AffCoefsEditorForm::DoStep() {
  if (!RFrame || !RFrame->OCanv) return;
  // Bits 4 to 6 of the tag give the kind; the low three bits are read separately below.
  const int32_t kind = StepTag & 0x70;
  CurKind = kind;
  // A change of kind, or the N_acekNone left by SetFixedPoint, begins a new adjustment from the
  // current coefficients.
  if (kind != PrevKind) StartAdjustment(kind);
  // Bit 2 of the tag chooses eight pixels over one, bit 0 the positive direction and bit 1 the Y
  // axis. Tag 0x24 is thus a rotation by -8 pixels along X, and tag 0x03 a shift by +1 pixel along
  // Y.
  int32_t n = (StepTag & 4) ? 8 : 1;
  if (!(StepTag & 1)) n = -n;
  const TN_AffCoefs4& P2U = RFrame->OCanv->P2U;
  // Pixels become user units by the canvas's linear factors, so a step looks equally large on the
  // screen at any zoom.
  const double dx = n * P2U.CX, dy = n * P2U.CY;
  const bool yButton = (StepTag & 2) != 0;
  if (yButton)
    StepTotal.Y += dy;
  else
    StepTotal.X += dx;

  switch (kind) {
    case N_acekShift:
    case N_acekScale: {
      if (kind == N_acekShift) {
        // Both edges of an axis move by the same total, so the conversion computed below is a pure
        // shift.
        TargetRect = {float(ViewRect.Left + StepTotal.X), float(ViewRect.Top + StepTotal.Y),
                      float(ViewRect.Right + StepTotal.X), float(ViewRect.Bottom + StepTotal.Y)};
      } else if (cbMantainAspect->isChecked()) {
        // The proportion of the view couples the sides. With a view of 200 x 100 user units, A is
        // 0.5; at one unit per pixel an eight-pixel X step adds 8 to the width and 4 to the
        // height, and a Y step adds 8 to the height and 16 to the width.
        const double A = ViewWidth != 0 ? ViewHeight / ViewWidth : 1.0;
        if (yButton) {
          TargetRect.Bottom = float(TargetRect.Bottom + dy);
          if (A != 0) TargetRect.Right = float(TargetRect.Right + dx / A);
        } else {
          TargetRect.Right = float(TargetRect.Right + dx);
          TargetRect.Bottom = float(TargetRect.Bottom + dy * A);
        }
      } else {
        // With free proportions each side follows its own total from the starting rectangle; left
        // and top stay at the fixed point.
        TargetRect.Right = float(ViewRect.Right + StepTotal.X);
        TargetRect.Bottom = float(ViewRect.Bottom + StepTotal.Y);
        const double tw = double(TargetRect.Right) - TargetRect.Left, th = double(TargetRect.Bottom) - TargetRect.Top;
        // Shows how far the proportion has moved from the starting one: 200 x 100 stretched to 200
        // x 110 gives 0.55 / 0.5 = 1.100. A zero side would divide by zero and leaves the old
        // text.
        if (tw != 0 && ViewWidth != 0 && ViewHeight != 0)
          edConvAspectCoef->setText(AceQS(p3::Format(" %.3f", (th / tw) / (ViewHeight / ViewWidth))));
      }
      TN_AffCoefs4 c4 = N_CalcAffCoefs4(ViewRect, TargetRect);
      if (kind == N_acekScale && cbMantainAspect->isChecked()) {
        // The same factor on both axes, still keeping the fixed point.
        c4.CY = c4.CX;
        // The offset is solved so that the top edge maps onto itself: for Top = 50 and a factor of
        // 1.04, SY = 50 - 52 = -2, and 1.04 * 50 - 2 is 50 again.
        c4.SY = ViewRect.Top - c4.CY * ViewRect.Top;
      }
      // The total shift or scale is applied after the base coefficients.
      CurCoefs = N_CombineAffCoefs8(N_AffCoefs4To8(c4), BaseCoefs);
      break;
    }
    case N_acekRotate: {
      // One pixel along the window's half perimeter turns by about 40 degrees
      // over the whole of it; the step of the button's own axis.
      const double step = yButton ? dy : dx;
      const double size = std::abs(ViewWidth) + std::abs(ViewHeight);
      // The angle grows by the step's share of the half perimeter: with sides of 600 and 400
      // units, a step of one unit adds 180 / (1000 * 1.5 * pi), about 0.038 degrees. An empty view
      // adds nothing.
      if (size > 0) Alfa += step * 180.0 / (size * 1.5 * std::numbers::pi);
      SetRotation();
      break;
    }
    default: {  // tilt
      // The two fixed points are opposite corners of the tilted rectangle, so a zero width or
      // height leaves nothing to tilt.
      const double w = FixedPoint2.X - FixedPoint1.X, h = FixedPoint2.Y - FixedPoint1.Y;
      if (FixedPoint2.X == N_NotADouble || w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h)) {
        CurCoefs = BaseCoefs;
        // Stops the repeat before the warning appears, so a button still held does not raise it
        // again.
        PSTimer->stop();
        N_ShowWarning("CurFixedPoint2 is not defined!");
        return;
      }
      // The total steps as fractions of the rectangle's sides. The second point moves by exactly
      // these fractions, while the first point and the other two corners stay.
      const double d = StepTotal.X / w, e = StepTotal.Y / h, m = d + 1 + e;
      // The coefficients below divide by m, so the one combination of steps that makes it zero is
      // passed over.
      if (m == 0) return;
      TN_AffCoefs8 P = N_DefAffCoefs8;
      // Taking the rectangle as 0..|w| by 0..|h|, with d = 0.1 and e = 0: m = 1.1, CXX = 1, CYY =
      // 0.909 and WY = -0.0909 / |h|. At the far corner the divisor is 0.909, so X becomes 1.1 *
      // |w| and Y stays |h|.
      P.CXX = 1 - e / m;
      P.WX = -e / (m * std::abs(w));
      P.CYY = 1 - d / m;
      P.WY = -d / (m * std::abs(h));
      const TDRect F{FixedPoint1.X, FixedPoint1.Y, FixedPoint2.X, FixedPoint2.Y};
      const TDRect N{0, 0, std::abs(w), std::abs(h)};
      // T1 brings the rectangle to the origin with positive sides, where P is valid, and T2 brings
      // it back. The nested calls therefore apply the base first, then T1, P and T2.
      const TN_AffCoefs8 T1 = N_AffCoefs4To8(N_CalcAffCoefs4ByDRects(F, N));
      const TN_AffCoefs8 T2 = N_AffCoefs4To8(N_CalcAffCoefs4ByDRects(N, F));
      CurCoefs = N_CombineAffCoefs8(N_CombineAffCoefs8(T2, N_CombineAffCoefs8(P, T1)), BaseCoefs);
      edWXY->setText(AceQS(p3::Format("%.5f  %.5f", CurCoefs.WX, CurCoefs.WY)));
      break;
    }
  }
  ApplyCoefs(0);
}

void TN_AffCoefsEditorForm::ApplyCoefs(int32_t AMode) {
  // The owner's variable is written before the callback, so a callback that reads it finds the new
  // values.
  if (ResultCoefs) *ResultCoefs = CurCoefs;
  if (OnApplyCoefs) OnApplyCoefs(AMode, CurCoefs);
}

void TN_AffCoefsEditorForm::edAlfaEnter() {
  // A local copy, because the scanning takes the number off the string it is given.
  std::string s = AceText(edAlfa);
  const double a = N_ScanDouble(s);
  // Text that is not a finite number is ignored, and the coefficients and the field stay as they
  // are.
  if (a == N_NotADouble || !std::isfinite(a)) return;
  // StartAdjustment clears Alfa and the field, so the number is read before it and stored after
  // it. As the current coefficients become the base, the typed angle is added to them: entering 10
  // twice turns by 20 degrees in all.
  StartAdjustment(N_acekRotate);
  Alfa = a;
  SetRotation();
  ApplyCoefs(0);
}

void TN_AffCoefsEditorForm::edWXYEnter() {
  std::string s = AceText(edWXY);
  // Two scans of one string: each takes the next number, so WX comes before WY, and both must be
  // readable before anything changes.
  const double wx = N_ScanDouble(s), wy = N_ScanDouble(s);
  if (wx == N_NotADouble || wy == N_NotADouble || !std::isfinite(wx) || !std::isfinite(wy)) return;
  BaseCoefs = CurCoefs;
  CurCoefs.WX = wx;
  CurCoefs.WY = wy;
  ApplyCoefs(0);
}

void TN_AffCoefsEditorForm::bnSetFixedPointClick() {
  if (!RFrame || RFrame->RFSGroups.empty()) return;
  // Puts the point-picking action into the frame's first group; the cast makes sure it is the
  // class that has OnGetUPoint.
  auto* A = dynamic_cast<TN_RFAGetUPoint*>(RFrame->RFSGroups[0]->SetAction(7, 0, -1, 0));
  if (!A) return;
  // The action belongs to the frame's group and may outlive this window; the guarded pointer turns
  // a late click into nothing.
  QPointer<TN_AffCoefsEditorForm> self(this);
  A->OnGetUPoint = [self](TDPoint* P) {
    if (self && P) self->SetFixedPoint(*P);
  };
}

void TN_AffCoefsEditorForm::SetFixedPoint(const TDPoint& P) {
  // Forces the next step to begin a new adjustment, because the old rectangle and totals belong to
  // the previous point.
  PrevKind = N_acekNone;
  edFixedPoint->setText(AceQS(p3::Format("%.3f %.3f", P.X, P.Y)));
  const bool second = N_KeyIsDown(p3::VK_SHIFT);
  if (second) {
    FixedPoint2 = P;
  } else {
    FixedPoint1 = P;
    // A new first point drops the second, so a tilt needs its second point picked again with Shift
    // held.
    FixedPoint2 = {N_NotADouble, N_NotADouble};
  }
  // The marking action draws from this array, so it is brought up to date before the redraw at the
  // end.
  FixedPoints[0] = FixedPoint1;
  FixedPoints[1] = FixedPoint2;
  if (!RFrame) return;
  if (!RFrame->RFSGroups.empty()) {
    TN_SGBase* G = RFrame->RFSGroups[0];
    // Takes the picking action out again, so one press of the button gives one point. The loop
    // runs backwards because each removal shortens the list.
    for (size_t i = G->GActions.size(); i-- > 0;)
      if (N_RFAClassRefs[7] && N_RFAClassRefs[7].IsA(G->GActions[i])) G->RemoveAction(G->GActions[i]);
  }
  // The count is 2 only when the second point has just been given, so the N_NotADouble value is
  // never passed for drawing.
  AceSetFixedPointMarks(RFrame, FixedPoints, second ? 2 : 1);
  RFrame->RedrawAllAndShow();
}

void TN_AffCoefsEditorForm::bnOKClick() {
  // The steps have been applied as they were made; OK adds the text for the clipboard and closes.
  K_PutTextToClipboard(N_AffCoefs8ToClipboardText(CurCoefs), true);
  close();
}

void TN_AffCoefsEditorForm::bnCancelClick() {
  // Goes back to the coefficients the caller stored in StartCoefs and reports them with mode 1.
  // With Shift held the window stays open for another try.
  CurCoefs = StartCoefs;
  ApplyCoefs(1);
  if (!N_KeyIsDown(p3::VK_SHIFT)) close();
}

void TN_AffCoefsEditorForm::FormClose(TN_CloseAction& Action) {
  // A tick after closing would still step the frame, so the timer stops first. The marks go before
  // the base class finishes, because their action points into this form's FixedPoints.
  PSTimer->stop();
  if (RFrame) {
    AceSetFixedPointMarks(RFrame, nullptr, 0);
    RFrame->RedrawAllAndShow();
  }
  TN_BaseForm::FormClose(Action);
}

std::string N_AffCoefs8ToClipboardText(const TN_AffCoefs8& C) {
  // Identity coefficients give "N_AffCoefs8=( 1, 0, 0, 0, 0, 1, 0, 0 ), (CXX, CXY, SX, WX, CYX,
  // CYY, SY, WY)"; the order of the array has to match that legend.
  const double v[8] = {C.CXX, C.CXY, C.SX, C.WX, C.CYX, C.CYY, C.SY, C.WY};
  std::string s = "N_AffCoefs8=( ";
  for (int i = 0; i < 8; ++i) {
    if (i) s += ", ";
    s += p3::Format("%.9g", v[i]);
  }
  return s + " ), (CXX, CXY, SX, WX, CYX, CYY, SY, WY)";
}

TN_AffCoefsEditorForm* N_CreateAffCoefsEditorForm(TN_Rast1Frame* ARFrame, TN_BaseForm* AOwner) {
  P3_ASSERT(ARFrame, "RFrame not given");
  auto* F = new TN_AffCoefsEditorForm;
  TN_BaseForm::BaseFormInit(F, AOwner);
  // The order counts: the view rectangle needs the frame, and the centre passed on below needs the
  // rectangle.
  F->RFrame = ARFrame;
  F->TakeViewRect();
  F->SetFixedPoint(
      {(double(F->ViewRect.Left) + F->ViewRect.Right) / 2, (double(F->ViewRect.Top) + F->ViewRect.Bottom) / 2});
  // Until a second point is picked, tilt steps end in the warning.
  F->FixedPoint2 = {N_NotADouble, N_NotADouble};
  return F;
}

// ---------------------------------------------------------------- four coefficients

TN_AffCoefs4Form::TN_AffCoefs4Form() {
  setObjectName("N_AffCoefs4Form");
  setWindowTitle("Affine Coefs4");
  auto* L = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  L->addWidget(PageControl);
  tsTwoRects = new QWidget;
  tsTwoRects->setObjectName("tsTwoRects");
  {
    auto* V = new QVBoxLayout(tsTwoRects);
    edInpRect = p3::AddLabelledEdit(V, tsTwoRects, "Inp Rect :", "edInpRect");
    edOutRect = p3::AddLabelledEdit(V, tsTwoRects, "Out Rect :", "edOutRect");
  }
  PageControl->addTab(tsTwoRects, "Two Rects");
  tsStandard = new QWidget;
  tsStandard->setObjectName("tsStandard");
  {
    auto* V = new QVBoxLayout(tsStandard);
    auto* gb = new QGroupBox("Convertion Type", tsStandard);
    gb->setObjectName("rgConvertionType");
    auto* gv = new QVBoxLayout(gb);
    rbIdentity = new QRadioButton("Identity", gb);
    rbIdentity->setObjectName("rbIdentity");
    rbIdentity->setChecked(true);
    rbYReverse = new QRadioButton("Y Reverse", gb);
    rbYReverse->setObjectName("rbYReverse");
    gv->addWidget(rbIdentity);
    gv->addWidget(rbYReverse);
    // A click on either case fills the coefficient fields at once, without the Recalc button.
    for (QRadioButton* b : {rbIdentity, rbYReverse})
      connect(b, &QRadioButton::clicked, this, [this] { K_RunGuarded([this] { bnRecalcClick(); }); });
    V->addWidget(gb);
  }
  PageControl->addTab(tsStandard, "Standard");
  edCxSx = p3::AddLabelledEdit(L, this, "Cx, Sx :", "edCxSx");
  edCySy = p3::AddLabelledEdit(L, this, "Cy, Sy :", "edCySy");
  edCxSx->setText(" 1.0   0.0");
  edCySy->setText(" 1.0   0.0");
  bnRecalc = p3::NewButton(this, "bnRecalc", "Recalc", [this] { bnRecalcClick(); });
  bnApply = p3::NewButton(this, "bnApply", "Apply", [this] { bnApplyClick(); });
  bnOK = p3::NewButton(this, "bnOK", "OK", [this] { bnOKClick(); });
  bnCancel = p3::NewButton(this, "bnCancel", "Cancel", [this] { close(); });
  L->addLayout(p3::RightButtonRow({bnRecalc, bnApply, bnOK, bnCancel}));
}

// Fills the two coefficient fields from the tab in front and nothing more; the values take effect
// through bnApplyClick, which reads the fields back.
void TN_AffCoefs4Form::bnRecalcClick() {
  if (PageControl->currentWidget() == tsTwoRects) {
    std::string si = AceText(edInpRect), so = AceText(edOutRect);
    TFRect ri, ro;
    N_ScanFRect(si, ri);
    N_ScanFRect(so, ro);
    // The coefficients take the input rectangle onto the output one. From 0 0 100 100 to 10 0 210
    // 50 the fields become "2 10" and "0.5 0".
    const TN_AffCoefs4 c = N_CalcAffCoefs4(ri, ro);
    edCxSx->setText(AceQS(p3::Format("%g %g", c.CX, c.SX)));
    edCySy->setText(AceQS(p3::Format("%g %g", c.CY, c.SY)));
  } else if (rbYReverse->isChecked()) {
    edCxSx->setText(" 1.0  0.0");
    edCySy->setText("-1.0  0.0");
  } else {
    edCxSx->setText(" 1.0  0.0");
    edCySy->setText(" 1.0  0.0");
  }
}

void TN_AffCoefs4Form::bnApplyClick() {
  std::string sx = AceText(edCxSx), sy = AceText(edCySy);
  TN_AffCoefs4 c;
  // The scans eat the string from the left, so in each field the factor has to come before the
  // offset.
  c.CX = N_ScanDouble(sx);
  c.SX = N_ScanDouble(sx);
  c.CY = N_ScanDouble(sy);
  c.SY = N_ScanDouble(sy);
  // All four numbers are tested before any is stored, so a bad field leaves Coefs and the caller's
  // variable unchanged.
  for (double v : {c.CX, c.SX, c.CY, c.SY})
    if (v == N_NotADouble || !std::isfinite(v)) {
      N_ShowWarning("Bad coefficients!");
      return;
    }
  Coefs = c;
  if (ResultCoefs) *ResultCoefs = Coefs;
  if (OnApplyCoefs4) OnApplyCoefs4(&Coefs);
}

void TN_AffCoefs4Form::bnOKClick() {
  bnApplyClick();
  close();
}

TN_AffCoefs4Form* N_CreateAffCoefs4Form(TN_AffCoefs4* ACoefs) {
  auto* F = new TN_AffCoefs4Form;
  TN_BaseForm::BaseFormInit(F, nullptr);
  if (ACoefs) F->Coefs = *ACoefs;
  // The form keeps this pointer and writes through it on each successful Apply, so the variable
  // must live as long as the form or the pointer must be cleared, as N_EditAffCoefs4Modal does.
  F->ResultCoefs = ACoefs;
  F->edCxSx->setText(p3::ToQString(p3::Format("%g %g", F->Coefs.CX, F->Coefs.SX)));
  F->edCySy->setText(p3::ToQString(p3::Format("%g %g", F->Coefs.CY, F->Coefs.SY)));
  return F;
}

void N_EditAffCoefs4Modal(QWidget* AOwner, const TN_AffCoefs4& ACoefs,
                          const std::function<void(const TN_AffCoefs4&)>& AOnApply) {
  // The form writes into this local copy; the caller's constant stays untouched and learns of new
  // values through AOnApply.
  TN_AffCoefs4 coefs = ACoefs;
  // The form may be freed on closing, so a guarded pointer tells afterwards whether it still
  // exists.
  QPointer<TN_AffCoefs4Form> f = N_CreateAffCoefs4Form(&coefs);
  f->OnApplyCoefs4 = [AOnApply](TN_AffCoefs4* C) {
    if (AOnApply) AOnApply(*C);
  };
  if (AOwner) N_PlaceFormInWorkArea(f, AOwner);
  f->ShowModal();
  // A window still there (closed, not yet freed) writes into nothing more.
  if (f) {
    f->ResultCoefs = nullptr;
    f->OnApplyCoefs4 = nullptr;
  }
}
