// The preparation contexts of a correlation portrait (TK_UDQzCorPict,
// atlas/portrait.h) shown in component view windows: the picture context
// fills a component tree taken from the portrait template (one point per
// territory and plane, colours, labels, guide lines, tick steps, the picture
// size and the layout around the measured header), the legend context fills
// the legend tree. The portrait editor windows fill the contexts from the
// [QzCorPict] section of the program ini (K_InitCorPictPictContext,
// K_InitCorPictLegContext) and hand them to their view windows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/base_array.h"

class TK_RArray;
class TN_UDBase;
class TN_UDCompBase;
class TN_UDCompVis;
class TN_SGMLayers;

// Portrait flags (the 16-bit word at byte 0 of TK_QzCorPict).
enum : uint16_t {
  K_cpfSpread = 0x10,           // coinciding points are spread around rings
  K_cpfCommonRange = 0x20,      // one range for every plane, from the values
  K_cpfGivenRange = 0x40,       // the record's given ranges
  K_cpfFitExact = 0x80,         // the picture fills the size limits
  K_cpfKeepProportion = 0x100,  // the graph keeps the data proportions
  K_cpfAxisHeader = 0x400,      // the axis-header layout
  K_cpfNoTickLines = 0x800,
  K_cpfEqualLine = 0x1000,  // the line of equal X and Y values
  K_cpfMiddleLines = 0x2000,
  K_cpfGrid = 0x4000,  // values snapped to the grid step
};

// Byte positions in the portrait record (TK_QzCorPict, 86 bytes, packed).
enum : int32_t {
  K_cpoFlags = 0,
  K_cpoCaption = 2,
  K_cpoXCaption = 10,
  K_cpoYCaption = 14,
  K_cpoPlanes = 42,
  K_cpoXLower = 46,
  K_cpoYLower = 50,
  K_cpoXUpper = 54,
  K_cpoYUpper = 58,
  K_cpoWidth = 62,
  K_cpoHeight = 66,
  K_cpoHeadOfsX = 70,
  K_cpoHeadOfsY = 74,
  K_cpoGridStep = 78,
};
// Byte positions in a plane record (TK_QzCorPictPlane, 89 bytes, packed).
enum : int32_t {
  K_cppFlags = 0,  // 0x1 enabled, 0x2 the Z vector takes part, 0x8 labels
  K_cppCaption = 1,
  K_cppCaption2 = 5,
  K_cppMarks = 45,
  K_cppSymbol = 49,
  K_cppMarkerW = 53,
  K_cppMarkerH = 57,
  K_cppColor = 69,
  K_cppLabelW = 73,
  K_cppLabelH = 77,
  K_cppLabelDX = 81,
  K_cppLabelDY = 85,
};

// The picture. Every field starts at zero; the editor fills them (the ini
// key in brackets) and the preparation runs on every activation of the view.
class TK_PrepCorPictCompContext : public TK_PrepCompContext {
public:
  ~TK_PrepCorPictCompContext() override;

  TN_UDCompVis* CorPictRComp = nullptr;        // the working head ("CorPictRComp")
  TN_UDCompVis* CorPictGComp = nullptr;        // its graph (by CorPictGCompLPath)
  TN_UDCompVis* CorPict2DComp = nullptr;       // the 2D space ("CorPict2DCompLPath")
  TN_UDCompVis* CorPictMRComp = nullptr;       // the marks root ("CorPictMRCompLPath")
  std::string CorPictGCompLPath;               // "CorPictGCompLPath"
  TN_UDCompVis* CorPictSHComp = nullptr;       // the header shown (one of the next two)
  TN_UDCompVis* CorPictHComp = nullptr;        // "CorPictHCompLPath"
  TN_UDCompVis* CorPictAHComp = nullptr;       // "CorPictAHCompLPath"
  TN_UDCompVis* CorPictRCompPat = nullptr;     // the template head ("CorPictRCompPat")
  TN_UDCompVis* CorPictGCompPat = nullptr;     // its graph
  TN_UDCompBase* CorPictParams = nullptr;      // named parameters ("CorPictParams")
  TN_UDCompVis* CorPictSPointTBPat = nullptr;  // single-point label ("CorPictSPointTBPat")
  TN_UDCompVis* CorPictMPointTBPat = nullptr;  // multi-point label ("CorPictMPointTBPat")
  TN_UDCompVis* CorPictDiagComp = nullptr;     // six-point lines ("CorPictDiagCLPath")
  TN_UDBase* SFolder = nullptr;                // marker templates ("SFolder")
  TN_UDBase* TFolder = nullptr;                // label styles ("TFolder")
  TK_RArray* CorPict = nullptr;                // the portrait record, counted
  double HeaderHeight = 0;                     // measured after a first drawing
  double HeaderWidth = 0;
  double MSMin = 0;                    // short-side limit ("CorPictMSMin")
  double MSMax = 0;                    // long-side limit ("CorPictMSMax")
  double DispStep = 0;                 // coinciding points' step (0: 0.1)
  TN_SGMLayers* SGroup = nullptr;      // the view's search group, not owned
  std::function<void()> OnSizeChange;  // the record's picture size changed
  bool LayoutPending = false;
  // Vectors and attribute objects are read from their last record: the
  // working copy an open editor keeps (its edits show before a save).
  bool WorkRecords = false;
  std::vector<double> XValues, YValues;              // the plane being prepared
  std::vector<std::vector<std::string>> PlaneTexts;  // per drawn plane
  // Objects the context made and holds (the working head): counted,
  // released when the context is freed.
  std::vector<TN_UDBase*> Held;

  // Replaces the portrait record (a counted reference is taken).
  void SetCorPict(TK_RArray* ARecord);
  // The header shown by the portrait's flag 0x400: the axis header with it,
  // else the header. The other one is skipped by the drawing; a change of
  // the shown header drops the measured size (the next preparation leaves
  // the layout pending until the new header is measured).
  void SelectHeader();
  void PrepareComp() override;
  // The portrait record becomes a private deep copy.
  void FreezeParams() override;
  // -1, 0, 1: by X value, then by Y value.
  int ComparePoints(int32_t A, int32_t B) const;

private:
  struct TPrepRun;   // one preparation's record, flags, ranges and planes
  struct TPlaneRun;  // one plane's elements, group, marker and order
  // The steps of PrepareComp: 1. the marks root and the texts; 2. the
  // ranges; 3. each plane (false when it draws nothing): its values, its
  // group and marker, its own range, the order and spreading of its points,
  // its search entry, its points and labels; 5. the 2D space, the lines
  // and the ticks; 6. the picture size and the layout.
  void PrepTexts(const TPrepRun& R);
  void PrepRanges(TPrepRun& R);
  bool PrepPlane(TPrepRun& R, uint8_t* APlane);
  bool PlaneValues(TPlaneRun& P);
  void PlaneGroup(const TPrepRun& R, TPlaneRun& P);
  void PlaneOrder(const TPrepRun& R, TPlaneRun& P);
  void PlanePoints(const TPrepRun& R, TPlaneRun& P);
  void PrepLinesAndTicks(const TPrepRun& R);
  void PrepLayout(const TPrepRun& R);
};

// The legend.
class TK_PrepCorPictLegCompContext : public TK_PrepCompContext {
public:
  ~TK_PrepCorPictLegCompContext() override;

  TN_UDCompVis* LegRComp = nullptr;      // "LegRComp"
  TN_UDCompVis* LegMRCompPat = nullptr;  // element-block template ("LegMRCompPat")
  TN_UDBase* SFolder = nullptr;          // "SFolder"
  TN_UDBase* TFolder = nullptr;          // "TFolder"
  TN_UDCompVis* LegPlaneComp = nullptr;  // plane template ("LegPlaneComp")
  std::string LegPlaneXANCompLPath;      // "LegPlaneXANCompLPath"
  std::string LegPlaneYANCompLPath;      // "LegPlaneYANCompLPath"
  std::string LegPlaneMRCompLPath;       // "LegPlaneMRCompLPath"
  double LegEStep = 0;                   // "LegEStep" (not a number: 5.0)
  double LegFontHeight = 0;              // "LegFontHeight" (not a number: 12.0)
  TK_RArray* CorPict = nullptr;          // counted
  bool WorkRecords = false;              // as in the picture context
  std::vector<TN_UDBase*> Held;          // counted, as in the picture context

  void SetCorPict(TK_RArray* ARecord);
  void PrepareComp() override;
  void FreezeParams() override;
};

// The template archive of portraits: loaded once from [QzCorPict]
// "TemplateArchive" of the program ini and kept under the archives root;
// nil (with the message in AError) when it cannot be read.
TN_UDBase* K_CorPictTemplates(std::string* AError = nullptr);
// The object a [QzCorPict] key names: its value is a path inside the
// template archive; nil when the key is absent or names nothing.
TN_UDBase* K_CorPictTemplateObj(const std::string& AKey);
// Lets the loaded template archive go (shutdown, tests).
void K_FreeCorPictTemplates();

// Fills the picture context from [QzCorPict]: the templates, a working head
// copied from the template head (owned by the context), the components found
// in it by their paths, the folders and the size limits. Messages (the
// missing template head: "Отсутствуе головная компонента шаблона
// представления " + path) are appended to AMsgs; false without a head.
bool K_InitCorPictPictContext(TK_PrepCorPictCompContext& AContext, std::vector<std::string>& AMsgs);
// Fills the legend context: a working legend head copied from "LegRComp",
// the templates, the paths, the folders and the two doubles. Missing
// "LegRComp" or "LegPlaneComp" give "Отсутствует головная компонента
// легенды " + path or "Отсутствует компонента плоскости легенды " + path;
// false then (the legend stays empty).
bool K_InitCorPictLegContext(TK_PrepCorPictLegCompContext& AContext, std::vector<std::string>& AMsgs);
