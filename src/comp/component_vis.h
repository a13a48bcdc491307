// TN_UDCompVis: the base of every component that draws (class code 17):
// its place inside the nearest visual ancestor (outer, base and internal
// pixel rectangles, world transform), the canvas state it saves and
// restores around its run, the internal-rectangle stack its children cut,
// its size for export, the reverse placement of a drag, conversions inside
// a scope, hit testing and the marks. Used by the run, the raster frame,
// the export window and every visual component class.
#pragma once
#include <vector>

#include "comp/component_base.h"
#include "draw/panels.h"
#include "geom/affine.h"
#include "platform/xform.h"

class TN_OCanvas;

// The canvas state a visual component saves before its own drawing.
struct TN_SavedCanvasState {
  TN_AffCoefs4 U2P, P2U;
  TN_AffCoefs6 U2P6, P2U6;
  uint8_t UseAffCoefs6 = 0;
  TFRect MaxUClipRect, UClipRect;
  double UAspectCoef = 1;
  double LineLSUPix = 1, ShiftLSUPix = 1, FontLSUPix = 1;
  XFORM XForm;  // before the component's own transform
  uint8_t UseWorldTransform = 0;
  TRect PClipRect;
  bool XFormChanged = false;
  bool ClipChanged = false;
};

class TN_UDCompVis : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDCompVis)
  // Class code 17 with the component flag, kind flags 1.
  TN_UDCompVis();

  std::vector<TRect> IntRectStack;
  TRect CompPixRect{0, 0, -1, -1};
  TRect CompIntPixRect{0, 0, -1, -1};
  TFRect CompIntUserRect;
  TRect BasePixRect{0, 0, -1, -1};
  TN_SavedCanvasState SavedCanvasState;
  TN_AffCoefs4 CompP2U = N_DefAffCoefs4, CompU2P = N_DefAffCoefs4;
  XFORM CompXForm;

  const char* ParamsTypeName() const override { return "TN_RCompVis"; }
  // The defaults of the visual head: percent position (0, 0), far corner
  // (100, 100), size 100 % by 100 %, user rectangle (0, 0, 100, 100).
  void SetDefParams() override;
  TN_RCompVis* GetStaticParams() const { return reinterpret_cast<TN_RCompVis*>(TN_UDCompBase::GetStaticParams()); }
  TN_RCompVis* GetCurParams() const { return reinterpret_cast<TN_RCompVis*>(TN_UDCompBase::GetCurParams()); }
  TN_CompCoords* GetStaticCompVis() const;
  TN_CompCoords* GetCurCompVis() const;
  // The first panel of the static params, created (white fill) when none.
  TN_CPanel* GetPanel();
  void CopyFields(const TN_UDBase* src) override;

  // ---- layout ----
  void CalcCompRect();
  void SetUserCoords();
  void ClipToRect(const TRect& R);
  void SetParentIntRect(uint16_t Moment);
  void SetGlobScales();
  double GetAspect();
  TPoint ApplyAspect(TPoint Size);
  uint8_t GetCompSize(TFPoint& SizeMm, TPoint& SizePix, float Res);
  void MoveResize(const TRect& N, const TRect& O);
  void ScopedToPix(TFPoint Point, uint8_t Unit, TPoint& Out, uint8_t Flags);
  void PixToScoped(TPoint Point, uint8_t Unit, TFPoint& Out, uint8_t Flags);
  void DrawAuxLine(TK_RArray* AuxLine);
  void DrawMarks();
  virtual bool IsPointInComp(TPoint P);

  // ---- the run's drawing steps ----
  void RunLayoutBegin() override;
  void RunSetParentIntRect(uint16_t Moment) override { SetParentIntRect(Moment); }
  void RunDrawMarks() override { DrawMarks(); }
  void RunSetGlobScales() override { SetGlobScales(); }
  void RunLayoutEnd() override;

  // The nearest visual ancestor in the current run, nil when none.
  TN_UDCompVis* VisualParent() const;

private:
  TN_OCanvas* Canvas() const;
  // Pixels per LSU, per millimetre and per component pixel of an axis.
  double P() const;
  double M(int Axis) const;
  double Q(int Axis) const;
};

// The components under a pixel point, deepest first, later siblings before
// earlier ones; whether anything was added.
bool N_GetCompsUnderPoint(TN_UDCompBase* C, TPoint P, std::vector<TN_UDCompBase*>& List);

// The coordinates of the component that lays itself out now, and the
// pixels per LSU of the run.
extern TN_CompCoords N_CurCompCoords;
extern double N_CurLSUPix;
