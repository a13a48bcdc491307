// The axis ticks (tick lines by the mapping of a 2D space), the text marks
// (texts placed by a histogram, a pie, axis ticks, other marks, their own
// rectangles or cells) and the automatic axis (round step, arrow line,
// ticks, labels) of the chart components (see chart_components.h).
#include <algorithm>
#include <cmath>

#include "base/show_info.h"
#include "base/text_fit.h"
#include "comp/chart_components.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "draw/shape_drawing.h"
#include "geom/checked_math.h"
#include "platform/scope_exit.h"

// Draws chart parts whose places come from other components: tick lines across a rectangle, texts
// set on bars, sectors, ticks or earlier marks, and a complete axis with line, ticks and labels.
// The ticks leave their values and line rectangles in member lists, which the text marks read
// through their base component, so that base has to run before the marks. Each BeforeAction clears
// its own results before the first early return, so a run that stops there leaves empty lists
// instead of old ones. Positions and results are in pixels.
const TN_UDClassRef TN_UDAxisTics::ClassRef = {"TN_UDAxisTics", &TN_UDAxisTics::NewInstance};
const TN_UDClassRef TN_UDTextMarks::ClassRef = {"TN_UDTextMarks", &TN_UDTextMarks::NewInstance};
const TN_UDClassRef TN_UDAutoAxis::ClassRef = {"TN_UDAutoAxis", &TN_UDAutoAxis::NewInstance};

namespace {

// Stands for a mark that was not placed. Marks based on another mark list compare Left with this
// value and skip the same index, so an omission carries through a chain of marks.
constexpr TFRect MarkNotSetRect{N_NotAFloat, N_NotAFloat, N_NotAFloat, N_NotAFloat};

// T must be the type that starts at byte 133 of the component's record. The result points into the
// record, so writing through it changes the parameters themselves.
template <class T>
T* Own(const TK_RArray* A) {
  auto* P = static_cast<uint8_t*>(TK_RArray::ElemPtr(A, 0));
  return P ? reinterpret_cast<T*>(P + 133) : nullptr;
}
// The old class code is masked out first; OR-ing the new one onto the code set by the base
// constructor would mix the two.
void AxesSetClass(TN_UDCompVis& C, int32_t Code, int32_t Img) {
  C.ClassFlags = (C.ClassFlags & ~K_UDClassCodeMask) | uint32_t(Code) | N_CompClassBit;
  C.ImgInd = Img;
}
// Index I taken cyclically over N elements (N > 0), negatives included.
int32_t CycInd(int64_t I, int32_t N) {
  // The remainder takes the sign of I, so N is added and the remainder taken again: for I = -1 and
  // N = 3 the steps give -1, 2, 2.
  return int32_t(((I % N) + N) % N);
}

// A rounding into 64 bits that refuses what does not fit.
bool Round64(double V, int64_t& Out) {
  // Written as a negated "less than" so that NaN is refused too. The bound also leaves room for
  // subtraction: two accepted values differ by at most 8e18, which still fits in 64 bits.
  if (!(std::fabs(V) < 4e18)) return false;
  Out = int64_t(ngeom::RoundEven(V));
  return true;
}

// The canvas's text measure for the text fitting.
class CanvasTextDC : public TK_TextDC {
public:
  // Keeps a reference only, so the canvas must outlive this object.
  explicit CanvasTextDC(TN_OCanvas& C) : C_(C) {}
  int32_t TextWidth(std::string_view Text) override { return C_.GetStringSize(Text).X; }
  int32_t TextHeight(std::string_view Text) override { return C_.GetStringSize(Text).Y; }

private:
  TN_OCanvas& C_;
};

}  // namespace

// ---------------------------------------------------------------- axis ticks

TN_UDAxisTics::TN_UDAxisTics() {
  AxesSetClass(*this, N_UDAxisTicsCI, 53);
}
TN_CAxisTics* TN_UDAxisTics::GetStaticCAxisTics() const {
  return Own<TN_CAxisTics>(R.get());
}
TN_CAxisTics* TN_UDAxisTics::GetCurCAxisTics() const {
  return Own<TN_CAxisTics>(CurParamsArray());
}

void TN_UDAxisTics::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  // A step of 0 would give just one tick, at the origin.
  if (TN_CAxisTics* T = GetStaticCAxisTics()) T->ATStep = 1;
}

// Finds the range of tick indices k that falls inside the component's rectangle, or takes the
// given values, then collects the lines into one shape. Values and rectangles are added together,
// so the two lists share their indices.
void TN_UDAxisTics::BeforeAction() {
  ATTickValues.clear();
  ATTickRects.clear();
  TN_CAxisTics* T = GetCurCAxisTics();
  if (!T || !GCont) return;
  const double Step = T->ATStep, Origin = T->ATOrigin;
  // A negative step draws nothing, even when explicit values are given.
  if (Step < 0) return;
  auto* Sp = dynamic_cast<TN_UD2DSpace*>(T->AT2DSpace.Get());
  if (!Sp) {
    // The flag is not reset here, so repeated runs of the same object warn once.
    if (!ATWarned) {
      ATWarned = true;
      N_ShowWarning("Bad AT2DSpace!");
    }
    return;
  }
  if (!Sp->CalcAffCoefs(false)) return;
  const TN_C2DSpace* S = Sp->GetCurC2DSpace();
  // The same number is mapped as X and as Y, so one call serves either axis; P0 and P1 lie one
  // step apart and give the tick distance in pixels.
  const TDPoint P0 = Sp->UToPix(Origin, Origin), P1 = Sp->UToPix(Origin + Step, Origin + Step);
  // True when the ticks follow one another from left to right and are drawn as vertical lines: the
  // X axis without swapping, or the Y axis with it.
  const bool Horz = (T->ATAxis != 0) == (S->DSSwapXY != 0);
  // The pixel step below is an absolute value, so k counts towards growing pixels and the sign
  // restores the value's direction. On a reversed axis with origin 0 and step 5, k = 2 stands for
  // -10.
  const double Sign = (T->ATAxis == 0 ? S->DSXReverse : S->DSYReverse) != 0 ? -1 : 1;
  const double s = Horz ? std::fabs(P1.X - P0.X) : std::fabs(P1.Y - P0.Y);
  const double p0 = Horz ? P0.X : P0.Y;
  const TRect& R = CompIntPixRect;
  const TK_RArray* Given = T->ATValues.Get();
  int64_t First = 0, Last = -1;
  if (Given) {
    // An array that is present but empty gives Last = -1 and so no ticks; the step is used only
    // when there is no array.
    Last = Given->ALength() - 1;
  } else if (s == 0) {
    // With no distance between ticks the division below is impossible, so only the tick at the
    // origin remains.
    Last = 0;
  } else {
    const double Lo = Horz ? R.Left : R.Top, Hi = Horz ? R.Right : R.Bottom;
    // The halves turn rounding into "first tick inside" and "last tick inside". With Lo 100, Hi
    // 200, p0 90 and s 20 the sums are 1 and 5, so the ticks run from pixel 110 to 190.
    if (!Round64((Lo - p0) / s + 0.5, First) || !Round64((Hi - p0) / s - 0.5, Last)) return;
  }
  // Checked before the loop, so a tiny step can't fill memory with segments.
  if (Last - First + 1 > N_MaxTickCount) {
    GCont->ShowStatus(ObjName.str() + ": more than 2^20 ticks (a step far below a pixel); nothing drawn");
    return;
  }
  if (Last < First) return;
  TN_ShapeCoords F;
  for (int64_t k = First; k <= Last; ++k) {
    double V, Coord;
    if (Given) {
      V = *static_cast<const double*>(Given->ElemPtr(int32_t(k)));
      const TDPoint Q = Sp->UToPix(V, V);
      Coord = Horz ? Q.X : Q.Y;
    } else {
      V = double(k) * Sign * Step + Origin;
      // Computed from k each time instead of adding s repeatedly, so rounding errors don't build
      // up along the axis.
      Coord = double(k) * s + p0;
    }
    int64_t C;
    if (!Round64(Coord, C) || C < INT32_MIN || C > INT32_MAX) continue;  // far outside any canvas
    const int32_t c = int32_t(C);
    const TPoint A = Horz ? TPoint{c, R.Top} : TPoint{R.Left, c};
    const TPoint B = Horz ? TPoint{c, R.Bottom} : TPoint{R.Right, c};
    F.AddSegment(A, B);
    ATTickValues.push_back(V);
    ATTickRects.push_back({float(A.X), float(A.Y), float(B.X), float(B.Y)});
  }
  if (!ATTickRects.empty()) GCont->DrawShape(&F, T->ATAttribs.Get());
}

// ---------------------------------------------------------------- text marks

TN_UDTextMarks::TN_UDTextMarks() {
  AxesSetClass(*this, N_UDTextMarksCI, 54);
}
TN_CTextMarks* TN_UDTextMarks::GetStaticCTextMarks() const {
  return Own<TN_CTextMarks>(R.get());
}
TN_CTextMarks* TN_UDTextMarks::GetCurCTextMarks() const {
  return Own<TN_CTextMarks>(CurParamsArray());
}

void TN_UDTextMarks::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  TN_CTextMarks* M = GetStaticCTextMarks();
  if (!M) return;
  M->TMAttribs.TMAFormat.Assign("%f");
  TN_StrPosParams P;
  P.SPShiftX = P.SPShiftY = 50;
  // Place takes these as percentages of the interval found for a mark, so 50 puts it in the
  // middle.
  M->TMAttribs.TMAPos = P;
  M->TMAttribs.TMAXPerc = M->TMAttribs.TMAYPerc = 50;
}

// Gathers the texts, values and rectangles, settles the number of marks N, then takes each mark
// through choice of attributes, text, position, font, fitting and drawing. TMTextRects and
// TMDrawnTexts keep one entry per mark, drawn or not.
void TN_UDTextMarks::BeforeAction() {
  TMTextRects.clear();
  TMDrawnTexts.clear();
  TN_CTextMarks* M = GetCurCTextMarks();
  if (!M || !GCont || !GCont->DstOCanv) return;
  TN_OCanvas& Cv = *GCont->DstOCanv;
  const uint8_t Flags = M->TMFlags;
  const bool Block = Flags & N_tmfBlockMode;

  std::vector<std::string> Texts;
  const TK_RArray* TA = M->TMTexts.Get();
  for (int32_t i = 0; i < TK_RArray::ALength(TA); ++i)
    Texts.push_back(static_cast<const K_PackedString*>(TA->ElemPtr(i))->Str());
  const bool GivenTexts = !Texts.empty();
  // Keeps the list non-empty, so the cyclic pick by Texts.size() below never divides by zero.
  // GivenTexts remembers that this entry must not count as a mark.
  if (!GivenTexts) Texts.push_back("Not Given");

  TN_UDBase* BaseObj = M->TMBaseComp.Get();
  // The first cast that succeeds rules out the others, so at most one of the four pointers is set.
  auto* Hist = dynamic_cast<TN_UD2DLinHist*>(BaseObj);
  auto* Pie = Hist ? nullptr : dynamic_cast<TN_UDPieChart*>(BaseObj);
  auto* Tics = Hist || Pie ? nullptr : dynamic_cast<TN_UDAxisTics*>(BaseObj);
  auto* Marks = Hist || Pie || Tics ? nullptr : dynamic_cast<TN_UDTextMarks*>(BaseObj);
  // Used as a divisor for the block number, hence at least 1.
  const int32_t G = Hist && Hist->LHNumGroups > 0 ? Hist->LHNumGroups : 1;

  std::vector<double> Values;
  const std::vector<TFPoint>* Points = nullptr;
  const std::vector<TFRect>* Rects = nullptr;
  // Base values take precedence: with both flags set, TMData is not read, even if the base has no
  // values.
  if (Flags & N_tmfBaseValues) {
    if (Hist)
      Values = Hist->LHAllValues;
    else if (Pie) {
      Values = Pie->PCSectorValues;
      Points = &Pie->PCLabelPoints1;
    } else if (Tics) {
      Values = Tics->ATTickValues;
      Rects = &Tics->ATTickRects;
    }
  } else if (Flags & N_tmfOwnValues) {
    const TK_RArray* D = M->TMData.Get();
    for (int32_t i = 0; i < TK_RArray::ALength(D); ++i) Values.push_back(*static_cast<const double*>(D->ElemPtr(i)));
  }
  size_t N;
  // Values decide the count first, then the base's rectangles, then the given texts. The
  // assignments inside the conditions also set Rects, which mode 0 needs. When a histogram
  // supplies values, Rects stays null and mode 0 falls back to the centre.
  if (!Values.empty())
    N = Values.size();
  else if (Hist && (Flags & N_tmfGroupRects))
    N = (Rects = &Hist->LHGroupRects)->size();
  else if (Hist && (Flags & N_tmfBarRects))
    N = (Rects = &Hist->LHBarRects)->size();
  else if (Marks)
    N = (Rects = &Marks->TMTextRects)->size();
  else
    N = GivenTexts ? Texts.size() : 0;
  if (N == 0) return;

  const TRect& R = CompIntPixRect;
  TN_IPArray Cells;
  // The 1 is added because both edge pixels belong to the rectangle: 10 to 19 is ten pixels.
  if (M->TMXMode == 3) GCont->DistributeCells(int32_t(N), R.Right - R.Left + 1, Cells, M->TMCells);
  if (M->TMYMode == 3) GCont->DistributeCells(int32_t(N), R.Bottom - R.Top + 1, Cells, M->TMCells);

  void* LastFont = nullptr;
  if (!Block) {
    LastFont = M->TMAttribs.TMAFont.Get();
    N_SetNFont(LastFont, Cv, 0, M->TMAttribs.TMAPos.Get().SPAngle);
    Cv.SetFontAttribs(M->TMAttribs.TMAColor, -1);
  }
  const TK_RArray* Blocks = M->TMBlocks.Get();
  const TK_RArray* BlockInds = M->TMBlockInds.Get();
  const TK_RArray* AltAttrs = M->TMAltAttribs.Get();
  const TK_RArray* AttrInds = M->TMAttrInds.Get();
  const TK_RArray* OwnRects = M->TMRects.Get();
  // Filled in advance, so a mark left out by a continue or break keeps its index and reads as not
  // placed.
  TMTextRects.assign(N, MarkNotSetRect);
  TMDrawnTexts.assign(N, std::string());
  for (size_t i = 0; i < N; ++i) {
    const TN_TextMarkAttr* A = &M->TMAttribs;
    const TN_TextMarkBlock* K = nullptr;
    if (!Block) {
      if (uint32_t(i) < uint32_t(TK_RArray::ALength(AttrInds))) {
        const uint8_t k = *static_cast<const uint8_t*>(AttrInds->ElemPtr(int32_t(i)));
        // The indices start at 1: 2 takes the second alternative, while 0 or a number past the end
        // keeps the common attributes.
        if (k > 0 && k <= TK_RArray::ALength(AltAttrs))
          A = static_cast<const TN_TextMarkAttr*>(AltAttrs->ElemPtr(k - 1));
      }
    } else {
      const int32_t NB = TK_RArray::ALength(Blocks);
      if (NB == 0) break;
      // With three groups, marks 0 to 5 get numbers 0, 1, 2, 0, 1, 2. The number then picks
      // cyclically from the block indices: with {1, 0}, number 2 wraps to the first entry and
      // selects the second block. Without indices, all marks use the first block.
      const int64_t Num = (Flags & N_tmfGroupBlocks) ? int64_t(i) % G : int64_t(i);
      int64_t BI = 0;
      if (const int32_t NI = TK_RArray::ALength(BlockInds))
        BI = *static_cast<const int32_t*>(BlockInds->ElemPtr(CycInd(Num, NI)));
      K = static_cast<const TN_TextMarkBlock*>(Blocks->ElemPtr(CycInd(BI, NB)));
    }
    std::string Text;
    if (!Values.empty())
      Text = N_FormatChartValue(Block ? K->TMBFormat.Str() : A->TMAFormat.Str(), Values[i]);
    else
      Text = Texts[i % Texts.size()];
    if (!Block) {
      Text += A->TMASuffix.Str();
    } else {
      const std::string Affix = K->TMBAffix.Str();
      // Bit 0 puts the affix after the text; otherwise it goes in front.
      Text = (K->TMBFlags & 1) ? Text + Affix : Affix + Text;
    }

    // Position: X by TMXMode, Y by TMYMode, from the centre.
    bool Skip = false;
    // Finds an interval [a, b] on one axis according to the mode, then takes a percentage of it:
    // from 100 to 140, 25 percent gives 110. Block mode adds a shift. A missing source sets Skip,
    // which drops the whole mark even if the other axis has a place.
    auto Place = [&](int Axis, uint8_t Mode) -> float {
      const float Lo = Axis == 0 ? float(R.Left) : float(R.Top), Hi = Axis == 0 ? float(R.Right) : float(R.Bottom);
      const float Centre = (Lo + Hi) / 2;
      double a = Centre, b = Centre;
      bool Interval = false;  // block mode's [a, b] was found
      switch (Mode) {
        case 0:
          if (Points && i < Points->size()) {
            const TFPoint& Pt = (*Points)[i];
            if (Pt.X == N_NotAFloat) Skip = true;
            // A point is an interval of no length, so the percentage has no effect on it.
            a = b = Axis == 0 ? Pt.X : Pt.Y;
            Interval = true;
          } else if (Rects && i < Rects->size()) {
            const TFRect& Rc = (*Rects)[i];
            if (Rc.Left == N_NotAFloat) Skip = true;
            a = Axis == 0 ? Rc.Left : Rc.Top;
            b = Axis == 0 ? Rc.Right : Rc.Bottom;
            Interval = true;
          }
          break;
        case 1:
        case 2: {
          if (!Block) return 10;
          const auto* Rc = static_cast<const TFRect*>(TK_RArray::ElemPtr(OwnRects, int32_t(i)));
          // Marks beyond the supplied rectangles are left out; the rectangles are not reused
          // cyclically.
          if (!Rc || i >= size_t(TK_RArray::ALength(OwnRects))) {
            Skip = true;
            return Centre;
          }
          const double RL = Axis == 0 ? Rc->Left : Rc->Top, RR = Axis == 0 ? Rc->Right : Rc->Bottom;
          if (Mode == 1) {
            // Mode 1 reads percentages of the component's extent: with Lo 50 and Hi 250, 25
            // becomes pixel 100.
            a = Lo + RL * (Hi - Lo) / 100;
            b = Lo + RR * (Hi - Lo) / 100;
          } else {
            const double K = Axis == 0 ? GCont->mmPixCoefX : GCont->mmPixCoefY;
            a = Lo + RL * K;
            b = Lo + RR * K;
          }
          Interval = true;
          break;
        }
        case 3:
          if (i < Cells.size()) {
            // A cell holds its start in X and its end in Y, as offsets from Lo, for either axis.
            a = Lo + Cells[int64_t(i)].X;
            b = Lo + Cells[int64_t(i)].Y;
            Interval = true;
          }
          break;
        case 4:
          a = Lo;
          b = Hi;
          Interval = true;
          break;
        default:
          break;
      }
      // The centre is returned as it is, without percentage or block shift.
      if (!Interval) return Centre;
      if (!Block) {
        const float p = Axis == 0 ? A->TMAXPerc : A->TMAYPerc;
        return float(a + (b - a) * p / 100);
      }
      const TFPoint Shift = GCont->SizeToFPixPoint(K->TMBShift, {float(R.Right - R.Left), float(R.Bottom - R.Top)});
      const float p = Axis == 0 ? K->TMBXPlace : K->TMBYPlace;
      return float(a + (b - a) * p / 100 + (Axis == 0 ? Shift.X : Shift.Y));
    };
    const TFPoint Pos{Place(0, M->TMXMode), Place(1, M->TMYMode)};
    if (Skip || !std::isfinite(Pos.X) || !std::isfinite(Pos.Y)) continue;

    if (!Block) {
      void* Font = A->TMAFont.Get();
      // Consecutive marks with the same font skip setting it again.
      if (Font != LastFont) {
        LastFont = Font;
        N_SetNFont(Font, Cv, 0, A->TMAPos.Get().SPAngle);
      }
      Cv.SetFontAttribs(A->TMAColor, -1);
    } else {
      N_SetNFont(K->TMBFont.Get(), Cv, 0, 0);
      Cv.SetFontAttribs(K->TMBColor, -1);
    }
    if (M->TMMaxWidth > 0) {
      CanvasTextDC DC(Cv);
      // Shortened after the font is set and before the rectangle is computed, so the stored text
      // and rectangle describe what is drawn.
      Text = K_FitText(DC, Text, "...", ngeom::Round(M->TMMaxWidth * GCont->mmPixCoefX), true);
    }
    TN_StrPosParams SP;
    if (!Block) {
      SP = A->TMAPos.Get();
    } else {
      // Leaves before the results are stored, so these marks stay unset and marks based on them
      // are skipped as well.
      if (Flags & N_tmfNoBlockDraw) continue;
      SP.SPShiftX = K->TMBAlignX;
      SP.SPShiftY = K->TMBAlignY;
    }
    const TFRect TR = Cv.CalcStringRect(Text, Pos, &SP);
    TMTextRects[i] = TR;
    TMDrawnTexts[i] = Text;
    if (!Block) {
      TRect Content;
      // Drawn before the string so that the panel lies beneath the text.
      GCont->DrawCPanel(A->TMAPanel.Get(),
                        {ngeom::Round(TR.Left), ngeom::Round(TR.Top), ngeom::Round(TR.Right), ngeom::Round(TR.Bottom)},
                        Content);
    }
    GCont->DrawString(Text, Pos, &SP);
  }
}

// ---------------------------------------------------------------- automatic axis

TN_UDAutoAxis::TN_UDAutoAxis() {
  AxesSetClass(*this, N_UDAutoAxisCI, 88);
}
TN_CAutoAxis* TN_UDAutoAxis::GetStaticCAutoAxis() const {
  return Own<TN_CAutoAxis>(R.get());
}
TN_CAutoAxis* TN_UDAutoAxis::GetCurCAutoAxis() const {
  return Own<TN_CAutoAxis>(CurParamsArray());
}

// Lets the space choose a round step and the tick positions, then draws the line, the ticks and
// the labels in that order. Values, Points and AAAnchors run in parallel and are matched by index.
void TN_UDAutoAxis::BeforeAction() {
  AATickSegs.clear();
  AAAnchors.clear();
  AALabels.clear();
  AALine = {};
  TN_CAutoAxis* A = GetCurCAutoAxis();
  if (!A || !GCont || !GCont->DstOCanv) return;
  TN_OCanvas& Cv = *GCont->DstOCanv;
  auto* Sp = dynamic_cast<TN_UD2DSpace*>(A->AA2DSpace.Get());
  if (!Sp || !Sp->CalcAffCoefs(false)) return;
  // Comes before the step and position calls and before the DSAxis fields are read: these live on
  // the space, which other axes may also refer to.
  Sp->SetAxisOrientation(this);
  // Writes the default into the current record itself, not into a local copy.
  if (A->AAMinStep.Value == 0) {
    A->AAMinStep.Value = 10;
    A->AAMinStep.Unit = N_msuLSU;
  }
  TN_TickStep TS;
  if (!Sp->CalcTickStep(A->AAMinStep, TS)) return;
  const int32_t Gap = Cv.LSUToPix(A->AAGap);
  std::vector<double> Values;
  std::vector<TPoint> Points;
  if (!Sp->CalcTickPositions(Gap, Values, Points, TS.Step, TS.Origin)) return;

  // The line points towards growing values: ordered by the first two ticks,
  // or with fewer by the range ends mapped to pixels.
  const TRect& SR = Sp->CompIntPixRect;
  const TN_C2DSpace* S = Sp->GetCurC2DSpace();
  const bool X = Sp->DSAxisShowsX != 0;
  const double V0 = X ? S->DSX0 : S->DSY0, V1 = X ? S->DSX1 : S->DSY1;
  // The mapped range ends matter only with fewer than two ticks, when the ticks can't show the
  // direction.
  const TDPoint E0 = X ? Sp->UToPix(V0, 0) : Sp->UToPix(0, V0), E1 = X ? Sp->UToPix(V1, 0) : Sp->UToPix(0, V1);
  const bool Vert = Sp->DSAxisVert != 0, Before = Sp->DSAxisBefore != 0;
  if (!Vert) {
    // Without ticks the line lies Gap pixels outside the rectangle: with Top 100 and Gap 8 it is
    // at 92 before it.
    const float y = float(Points.empty() ? (Before ? SR.Top - Gap : SR.Bottom + Gap) : Points[0].Y);
    const bool Forward = Points.size() >= 2 ? Points[0].X < Points[1].X : E0.X < E1.X;
    AALine = Forward ? TFRect{float(SR.Left), y, float(SR.Right), y} : TFRect{float(SR.Right), y, float(SR.Left), y};
  } else {
    const float x = float(Points.empty() ? (Before ? SR.Left - Gap : SR.Right + Gap) : Points[0].X);
    const bool Forward = Points.size() >= 2 ? Points[0].Y < Points[1].Y : E0.Y < E1.Y;
    AALine = Forward ? TFRect{x, float(SR.Top), x, float(SR.Bottom)} : TFRect{x, float(SR.Bottom), x, float(SR.Top)};
  }
  TN_SArrowParams W;
  W.Start = {AALine.Left, AALine.Top};
  W.End = {AALine.Right, AALine.Bottom};
  TK_RArray* LineAttrs = A->AALineAttribs.Get();
  if (A->AAFlags & 1) {
    W.Flags = 1;
    W.ContAttrs = LineAttrs;
    GCont->DrawSArrow(W);
  } else {
    // Filled with the line's attributes, without border.
    TK_RArray* Fill = K_RCreateCopy(LineAttrs ? LineAttrs : N_DefContAttrs(), 0x10);
    p3::ScopeExit Free([&] { TK_RArray::ARelease(Fill); });
    float w = 0;
    if (auto* E = static_cast<TN_ContAttr*>(TK_RArray::ElemPtr(Fill, 0))) {
      w = E->BorderWidth;
      E->BorderWidth = 0;
    }
    W.ShaftWidth = w;
    // The line's border width becomes the shaft width, and the head sizes are multiples of it:
    // width 2 with AAHeadWidth 3 gives a head 6 wide.
    W.HeadWidth = w * A->AAHeadWidth;
    W.ShaftEnd = w * A->AAShaftLength;
    W.HeadLength = w * A->AAHeadLength;
    W.ContAttrs = Fill;
    GCont->DrawSArrow(W);
  }

  const int32_t a = Cv.LSUToPix(A->AATickBefore), b = Cv.LSUToPix(A->AATickAfter);
  TN_ShapeCoords F;
  for (const TPoint& P : Points) {
    // On a vertical axis at X = 50 with a = 4 and b = 2, the tick runs from 46 to 52. Its label is
    // anchored at 46 when the axis lies before the rectangle, else at 52, so the text starts from
    // the tick's outer end.
    const TPoint P1 = Vert ? TPoint{ngeom::Sub(P.X, a), P.Y} : TPoint{P.X, ngeom::Sub(P.Y, a)};
    const TPoint P2 = Vert ? TPoint{ngeom::Add(P.X, b), P.Y} : TPoint{P.X, ngeom::Add(P.Y, b)};
    F.AddSegment(P1, P2);
    AATickSegs.push_back({float(P1.X), float(P1.Y), float(P2.X), float(P2.Y)});
    AAAnchors.push_back(Before ? P1 : P2);
  }
  if (!Points.empty()) GCont->DrawShape(&F, A->AATickAttribs.Get() ? A->AATickAttribs.Get() : A->AATickAttribs2.Get());

  N_SetNFont(A->AAFont.Get(), Cv, 0, 0);
  Cv.SetFontAttribs(0, -1);
  TN_StrPosParams SP;
  // Gap and shift change together: before the rectangle the gap is negative and the shift 100,
  // after it the gap is positive and the shift 0. The other direction stays centred at 50.
  if (Vert) {
    SP.SPPosX = Before ? -A->AALabelGap : A->AALabelGap;
    SP.SPShiftX = Before ? 100 : 0;
    SP.SPShiftY = 50;
  } else {
    SP.SPPosY = Before ? -A->AALabelGap : A->AALabelGap;
    SP.SPShiftX = 50;
    SP.SPShiftY = Before ? 100 : 0;
  }
  AALabelPos = SP;
  const std::string Format = A->AAFormat.Str();
  for (size_t i = 0; i < Points.size(); ++i) {
    const std::string T = N_FormatChartValue(Format, Values[i]);
    AALabels.push_back(T);
    GCont->DrawString(T, {float(AAAnchors[i].X), float(AAAnchors[i].Y)}, &SP);
  }
}
