// The chart components: the straight arrow (141), the 2D space of user
// values on pixels with its round tick steps and tick positions (142), the
// axis ticks (143), the text marks (144), the automatic axis (145), the
// linear histogram (148) and the pie chart (149). Each keeps the geometry
// it drew for the others to read. Registered by N_InitCompLayer; read by
// the histogram diagram, the chart-building actions and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comp/chart_records.h"
#include "comp/component_vis.h"
#include "geom/affine.h"

enum : int32_t {
  N_UDSArrowCI = 141,
  N_UD2DSpaceCI = 142,
  N_UDAxisTicsCI = 143,
  N_UDTextMarksCI = 144,
  N_UDAutoAxisCI = 145,
  N_UD2DLinHistCI = 148,
  N_UDPieChartCI = 149,
};

// The library's default fill colour of bars and sectors and default
// decoration colour.
extern int32_t N_DefFillColor;
extern int32_t N_DefBandColor;

// The arrow's tail and tip in the pixel rectangle R (inclusive) for a
// direction 0..7 through the reference point P; false for other directions.
bool N_SArrowSegment(uint8_t Direction, const TRect& R, TPoint P, TFRect& Segment);

class TN_UDSArrow : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDSArrow)
  TN_UDSArrow();
  const char* ParamsTypeName() const override { return "TN_RSArrow"; }
  void SetDefParams() override;
  TN_CSArrow* GetStaticCSArrow() const;
  TN_CSArrow* GetCurCSArrow() const;
  // Computes SASegment of the current params and draws the arrow.
  void BeforeAction() override;
};

// The result of a tick-step choice.
struct TN_TickStep {
  double Step = 0, Origin = 0;
  int32_t Mult = 0, Exp = 0;
};

class TN_UD2DSpace : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UD2DSpace)
  TN_UD2DSpace();
  const char* ParamsTypeName() const override { return "TN_R2DSpace"; }
  void SetDefParams() override;
  TN_C2DSpace* GetStaticC2DSpace() const;
  TN_C2DSpace* GetCurC2DSpace() const;
  void ClearRunTimeFields(uint8_t Flags) override;

  TN_AffCoefs6 DSUToCCoefs{N_NotADouble};
  TN_AffCoefs6 DSUToPixCoefs{N_NotADouble};
  uint8_t DSAxisVert = 0, DSAxisShowsX = 0, DSAxisBefore = 0;
  // The bad range was reported on the status in this run.
  bool DSRangeReported = false;

  // Whether the coefficients are set (a range that is empty or descending,
  // or a pixel rectangle without extent, leaves them not set).
  bool HasCoefs() const { return DSUToPixCoefs.CXX != N_NotADouble; }
  // Computes both coefficient sets when Force, when the prepared root of
  // the run, or when not set; whether they are set afterwards.
  bool CalcAffCoefs(bool Force);
  // Decides how Axis lies to the space; whether its centre is left of the
  // space's.
  bool SetAxisOrientation(TN_UDCompVis* Axis);
  // A round step of at least MinStep along the axis last oriented; false
  // (Step 0) without coefficients or for a range without extent.
  bool CalcTickStep(const TN_MScalSize& MinStep, TN_TickStep& Out);
  // The tick values from Origin by Step over the range of the axis last
  // oriented and their pixel points, Gap pixels outside the space; false
  // without coefficients, for a step that is not positive or for more than
  // N_MaxTickCount ticks (reported once).
  bool CalcTickPositions(int32_t Gap, std::vector<double>& Values, std::vector<TPoint>& Points, double Step,
                         double Origin);
  // The user value point mapped to pixels (unrounded).
  TDPoint UToPix(double X, double Y) const { return N_AffConv6XY(DSUToPixCoefs, X, Y); }

protected:
  // Reports a problem of this run's space once on the status.
  void ReportOnce(const std::string& Text);
};

// The greatest number of ticks or marks a range may give.
inline constexpr int64_t N_MaxTickCount = int64_t(1) << 20;

class TN_UDAxisTics : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDAxisTics)
  TN_UDAxisTics();
  const char* ParamsTypeName() const override { return "TN_RAxisTics"; }
  void SetDefParams() override;
  TN_CAxisTics* GetStaticCAxisTics() const;
  TN_CAxisTics* GetCurCAxisTics() const;
  void BeforeAction() override;

  std::vector<double> ATTickValues;
  std::vector<TFRect> ATTickRects;
  bool ATWarned = false;  // "Bad AT2DSpace!" was shown
};

class TN_UD2DLinHist : public TN_UD2DSpace {
public:
  N_UD_CLASS(TN_UD2DLinHist)
  TN_UD2DLinHist();
  const char* ParamsTypeName() const override { return "TN_R2DLinHist"; }
  void SetDefParams() override;
  TN_R2DLinHist* GetStaticParams() const { return reinterpret_cast<TN_R2DLinHist*>(TN_UDCompBase::GetStaticParams()); }
  TN_R2DLinHist* GetCurParams() const { return reinterpret_cast<TN_R2DLinHist*>(TN_UDCompBase::GetCurParams()); }
  TN_C2DLinHist* GetStaticCLinHist() const;
  TN_C2DLinHist* GetCurCLinHist() const;
  void BeforeAction() override;

  std::vector<TFRect> LHGroupRects;
  std::vector<TFRect> LHBarRects;
  int32_t LHNumGroups = 0;
  std::vector<double> LHAllValues;  // the matrix's values, by element index

private:
  struct Decor {
    uint8_t Phase, Attr;
  };
  std::vector<std::vector<Decor>> Decors;  // per string of LHDecorStrs
  void DrawDecor(const TFRect& R, int32_t StrInd, uint8_t Phase, int32_t Color);
  TRect BandRect(int32_t Kind, const TRect& Own) const;
  void DrawBar(const TN_C2DLinHist& H, int32_t G, int32_t B, int32_t K, int32_t NB, double Lo, double Hi, double X0,
               double X1);
};

class TN_UDPieChart : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDPieChart)
  TN_UDPieChart();
  const char* ParamsTypeName() const override { return "TN_RPieChart"; }
  void SetDefParams() override;
  TN_CPieChart* GetStaticCPieChart() const;
  TN_CPieChart* GetCurCPieChart() const;
  void BeforeAction() override;

  std::vector<double> PCSectorValues;
  TFPoint PCCenter{0, 0};
  std::vector<TFPoint> PCLabelPoints1, PCLabelPoints2;
  // The drawn sectors: start angle and angle in degrees (for tests and
  // the diagram), and the pie ellipse as drawn.
  std::vector<std::pair<float, float>> PCSectorAngles;
  TFRect PCEllipse{};
};

class TN_UDTextMarks : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDTextMarks)
  TN_UDTextMarks();
  const char* ParamsTypeName() const override { return "TN_RTextMarks"; }
  void SetDefParams() override;
  TN_CTextMarks* GetStaticCTextMarks() const;
  TN_CTextMarks* GetCurCTextMarks() const;
  void BeforeAction() override;

  std::vector<TFRect> TMTextRects;
  std::vector<std::string> TMDrawnTexts;  // the text of each mark drawn by the last run ("" skipped)
};

class TN_UDAutoAxis : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDAutoAxis)
  TN_UDAutoAxis();
  const char* ParamsTypeName() const override { return "TN_RAutoAxis"; }
  TN_CAutoAxis* GetStaticCAutoAxis() const;
  TN_CAutoAxis* GetCurCAutoAxis() const;
  void BeforeAction() override;

  // The last run's geometry: the line (tail, tip), the tick segments, the
  // label anchors and texts.
  TFRect AALine{};
  std::vector<TFRect> AATickSegs;
  std::vector<TPoint> AAAnchors;
  std::vector<std::string> AALabels;
  TN_StrPosParams AALabelPos;  // the labels' shift and alignment
};

// Registers the chart classes and the element initialiser of
// "TN_C2DLHStyle".
void N_RegisterChartComps();
// The default histogram style into elements Ind .. Ind + Count - 1 of an
// array of "TN_C2DLHStyle".
void N_InitC2DLHStyleElems(TK_RArray* A, int32_t Ind, int32_t Count);
// A value formatted by a text-marks or axis format ("%f" when empty).
std::string N_FormatChartValue(const std::string& Format, double V);
