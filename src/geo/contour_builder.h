// The contour builder: a coverage of boundary lines, each carrying in one
// code dimension the region codes on its two sides, assembled into a
// contours layer with one contour per region code, its rings walked along
// the region's lines and nested by containment. Used by the map editor's
// "Assemble Contours" action and by the isobands of the value matrices.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/array_types.h"

class TN_ULines;
class TN_UContours;

// A boundary line of a region: its item and how the region's walk takes it
// (0 forward, the region being the line's first code; 1 reversed).
struct TN_BLineIF {
  int32_t LineInd;
  int32_t Flag;
};
using TN_BLineIFs = std::vector<TN_BLineIF>;

enum : uint32_t {
  N_blfReversed = 0x1,   // TN_BLineRef.LineFlags: the line is taken reversed
  N_blfUsed = 0x10000,   // already walked into a ring
};

// A boundary line of the region being assembled.
struct TN_BLineRef {
  int32_t LineInd;
  uint32_t LineFlags;
  int32_t BegPtrInd;  // sorted end position of the line's first point
  int32_t EndPtrInd;  // and of its last point
};
using TN_BLineRefs = std::vector<TN_BLineRef>;

// One end of a boundary line. BEPoint and BEAngle are the sort key (three
// doubles from offset 0).
struct TN_BESegment {
  TDPoint BEPoint;
  double BEAngle;      // direction of the line leaving this end, radians -pi..pi
  int32_t BEBLineInd;  // index into BLineRefs1
  int32_t BEFlag;      // 0 the line's first point, 1 its last
};
using TN_BESegments = std::vector<TN_BESegment>;
using TN_PtrsBESegment = std::vector<const TN_BESegment*>;

struct TN_MCRing {
  int32_t Reserved = 0;
  TFRect EnvRect{0, 0, -1, 0};
  int32_t FirstRingLine = 0;  // first pair in the ring-line list
  int32_t NumRingLines = 0;
  int32_t Level = 0;          // number of rings that hold this one
  TN_DPArray RCoords;         // the ring's points
  std::vector<int32_t> InnerRings;
};
using TN_MCRings = std::vector<TN_MCRing>;

// One region: its lines (in final ring order once assembled) and its final
// rings in depth-first order.
struct TN_MDCont {
  int32_t Code = 0;
  TN_BLineIFs ContLines;
  int32_t NumContLines = 0;
  TN_MCRings ContRings;
  int32_t NumContRings = 0;
};
using TN_MDConts = std::vector<TN_MDCont>;

// The work object of one N_LinesToContours call. Arrays grow by the
// capacity rule; the Num fields count the entries in use.
class TN_UDLinesCoverage {
public:
  TN_ULines* LinesLayer = nullptr;  // not owned
  int32_t NumLines = 0;
  TN_MDConts MDConts;               // one a region code, in ascending code order
  TN_MCRings MCRings;               // rings of the current region
  int32_t NumRings = 0;
  TN_BLineIFs RingLines;            // (line, flags) of the rings, ring after ring
  int32_t NumRingLines = 0;
  TN_BLineRefs BLineRefs1;          // boundary lines of the current region
  int32_t NumBLines = 0;
  TN_BESegments BESegments;         // two ends a boundary line
  TN_PtrsBESegment PtrsBESegment1;  // the ends sorted by point and angle
  int32_t CurMDCont = 0;            // the region code being assembled
  int32_t CDimInd = 0;

  void SetLinesLayer(TN_ULines* Lines);
  // Appends (Line, Flag) to region Code's lines; nothing for Code <= 0.
  void AddLineToCont(int32_t Code, int32_t Line, int32_t Flag);
  // Every line from FirstLine on with at least two points enters the
  // regions of its two codes of CDimInd, except the outside code.
  void CollectContLines(int32_t OutsideCode, int32_t FirstLine = 0);
  // Assembles every region's rings; "Not closed ring" (after the dump file)
  // when a walk cannot go on.
  void BuildAllConts();
  // Replaces the contours layer's content by the regions' contours, in
  // ascending code order, each coded with its region code in dimension 0.
  void FillContours(TN_UContours& Conts);
  // The current region's lines and ends as text into the debug files'
  // folder; mode bits: 1 append, 2 header with the date, 4 message when done.
  void DumpSelf(const std::string& FileName, int32_t Mode);
  // The text DumpSelf writes (without the header).
  std::string DumpText() const;

private:
  bool Tracing_ = false;
  std::unordered_map<int32_t, int32_t> ContInds_;  // region code -> its entry in MDConts
  void Trace(const std::string& Text) const;
  void PrepareEnds(const TN_MDCont& Region);
  int32_t FindNextPtrInd(int32_t K) const;
  void AssembleRings();
  void CalcRingsCoords();
  void SetRingsLevels(int32_t Code);
  void AddRingTree(int32_t Code, int32_t Depth, int32_t Ring);
};

// The folder the debug files are written to (with its trailing "\").
std::string N_DebugFilesFolder();

// True when ring A lies in ring B: A's envelope within B's and A's first
// point strictly inside B.
bool N_RingInsideRing(const TN_MCRing& A, const TN_MCRing& B);

// The contours of the coverage on code dimension CDim of a double lines
// layer into Conts (its content replaced; untouched when the build fails).
// "Not Double Coords!" for a single layer. The caller attaches Lines to
// Conts afterwards (SetLinesLayer).
void N_LinesToContours(int32_t OutsideCode, int32_t CDim, TN_ULines& Lines, TN_UContours& Conts);
