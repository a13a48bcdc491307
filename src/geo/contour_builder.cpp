// The contour builder: region lines collected by code, line ends matched by
// one sort of a region's ends by (X, Y, angle), rings walked from end to end
// taking the next line in angle order, nested by envelope and a point test,
// and written as contours in depth-first ring order. Every step is traced to
// debug channel 5; a walk that cannot close dumps the region first.
#include "geo/contour_builder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>

#include "base/byte_blocks.h"
#include "base/element_sort.h"
#include "base/info_watch.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/parts_header.h"
#include "geo/rings.h"
#include "geom/point_arrays.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"

namespace {

constexpr int32_t kTraceChannel = 5;
constexpr char kLineEnd[] = "\r\n";

// Grows Vec by the capacity rule (new entries default) until index N fits.
template <class V>
void EnsureRoom(V& Vec, int32_t N) {
  // The vector's size serves as capacity here, while the Num fields count the entries in use.
  // Resizing may move the elements, so a reference taken before this call must not be used after
  // it.
  if (int32_t(Vec.size()) <= N) Vec.resize(size_t(N_NewCapacity(int32_t(Vec.size()), N + 1)));
}

// The run of an item's first part: first slot and point count.
void LinePointRun(TN_ULines& Lines, int32_t Item, int32_t& First, int32_t& Count) {
  // Only part 0 is read, so further parts of an item play no role in the walk. The callee gives
  // the count before the first slot, the reverse of this function's order.
  Lines.GetItemPartInds(Item, 0, Count, First);
}

}  // namespace

std::string N_DebugFilesFolder() {
  // The folder of the first debug stream's file is preferred, then the system's temporary folder.
  // The error_code overload keeps a failed lookup from throwing, and "/tmp" is then used.
  const std::string& deb = N_DebStreams[0].FileName;
  if (!deb.empty()) return p3::ExtractFilePath(deb);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  if (ec || p.empty()) p = "/tmp";
  return p3::IncludeTrailingPathDelimiter(p3::SysPath(p.string()));
}

bool N_RingInsideRing(const TN_MCRing& A, const TN_MCRing& B) {
  const TFRect &a = A.EnvRect, &b = B.EnvRect;
  // The cheap envelope test comes first and settles most separate pairs. Equal edges pass, so a
  // ring that touches B's envelope from inside still goes on to the point test.
  if (a.Left < b.Left || a.Right > b.Right || a.Top < b.Top || a.Bottom > b.Bottom) return false;
  // A ring without points has no first point to test, so it lies in nothing.
  if (A.RCoords.Length() == 0) return false;
  // The single envelope may lie up to half a step inside the double points;
  // one step outwards it holds them all, so that rings closer together
  // than that step are still nested.
  constexpr float inf = std::numeric_limits<float>::infinity();
  const TFRect env{std::nextafter(b.Left, -inf), std::nextafter(b.Top, -inf), std::nextafter(b.Right, inf),
                   std::nextafter(b.Bottom, inf)};
  return N_DPointInDRing(B.RCoords.data(), B.RCoords.Length(), env, A.RCoords[0]) == 0;
}

// ---------------------------------------------------------------- collecting

void TN_UDLinesCoverage::SetLinesLayer(TN_ULines* Lines) {
  LinesLayer = Lines;
  // The line count is taken once here, so lines added to the layer later are not collected until
  // this is called again.
  NumLines = Lines->WrkNumItems;
}

void TN_UDLinesCoverage::AddLineToCont(int32_t Code, int32_t Line, int32_t Flag) {
  if (Code <= 0) return;
  // The map holds indices rather than pointers because MDConts may move its entries as it grows. A
  // new code gets the index that the entry appended next will have.
  const auto [at, added] = ContInds_.try_emplace(Code, int32_t(MDConts.size()));
  if (added) MDConts.emplace_back().Code = Code;
  TN_MDCont& c = MDConts[size_t(at->second)];
  EnsureRoom(c.ContLines, c.NumContLines);
  c.ContLines[size_t(c.NumContLines++)] = {Line, Flag};
}

void TN_UDLinesCoverage::CollectContLines(int32_t OutsideCode, int32_t FirstLine) {
  MDConts.clear();
  ContInds_.clear();
  for (int32_t i = std::max(FirstLine, 0); i < NumLines; ++i) {
    int32_t first, count;
    LinePointRun(*LinesLayer, i, first, count);
    // PrepareEnds relies on this filter: it reads the second and the last but one point of each
    // line without checking.
    if (count < 2) continue;  // no direction at its ends; it bounds nothing
    int32_t c1, c2;
    LinesLayer->GetItemDimCodes(i, CDimInd, c1, c2);
    // The second code's region takes the line reversed, the first code's region forward. A line
    // with the same code on both sides enters that region twice, once with each flag. An absent
    // code comes as -1 and is dropped by AddLineToCont.
    if (c2 != OutsideCode) AddLineToCont(c2, i, 1);
    if (c1 != OutsideCode) AddLineToCont(c1, i, 0);
  }
  // regions in ascending code order, as they are built and written
  std::sort(MDConts.begin(), MDConts.end(), [](const TN_MDCont& a, const TN_MDCont& b) { return a.Code < b.Code; });
  // Sorting moved the entries, so the indices stored while collecting are stale. SetRingsLevels
  // and AddRingTree look regions up through this map and need the new positions.
  for (size_t k = 0; k < MDConts.size(); ++k) ContInds_[MDConts[k].Code] = int32_t(k);
}

// ---------------------------------------------------------------- assembling

void TN_UDLinesCoverage::Trace(const std::string& Text) const {
  if (Tracing_) N_DumpStr(kTraceChannel, Text);
}

void TN_UDLinesCoverage::PrepareEnds(const TN_MDCont& Region) {
  NumBLines = Region.NumContLines;
  BLineRefs1.resize(size_t(NumBLines));
  // Sized in full before any pointer is taken: PtrsBESegment1 points into this array, which must
  // not be resized while a region is being walked.
  BESegments.resize(size_t(NumBLines) * 2);
  const TDPoint* P = LinesLayer->DCoords.data();
  for (int32_t m = 0; m < NumBLines; ++m) {
    const TN_BLineIF& pair = Region.ContLines[size_t(m)];
    BLineRefs1[size_t(m)] = {pair.LineInd, uint32_t(pair.Flag), -1, -1};
    int32_t f, c;
    LinePointRun(*LinesLayer, pair.LineInd, f, c);
    const TDPoint a = P[f], a1 = P[f + 1], b = P[f + c - 1], b1 = P[f + c - 2];
    // Both angles point from the end into the line. For the points (0,0), (1,0), (1,1) the first
    // end gets atan2(0,1) = 0 and the last atan2(-1,0) = -pi/2.
    BESegments[size_t(2 * m)] = {a, std::atan2(a1.Y - a.Y, a1.X - a.X), m, 0};
    BESegments[size_t(2 * m + 1)] = {b, std::atan2(b1.Y - b.Y, b1.X - b.X), m, 1};
  }
  PtrsBESegment1.resize(BESegments.size());
  for (size_t k = 0; k < BESegments.size(); ++k) PtrsBESegment1[k] = &BESegments[k];
  static_assert(offsetof(TN_BESegment, BEAngle) == 16, "the sort key is three doubles from offset 0");
  // After the sort, ends at the same point are neighbours and stand in ascending angle.
  // FindNextPtrInd depends on both.
  N_SortNativeElemPtrs(reinterpret_cast<const void**>(PtrsBESegment1.data()), int64_t(PtrsBESegment1.size()), 0,
                       N_Compare3Doubles);
  // Records each end's sorted position in its line, so that a walk arriving at one end can jump
  // straight to the other.
  for (int32_t p = 0, n = int32_t(PtrsBESegment1.size()); p < n; ++p) {
    const TN_BESegment& e = *PtrsBESegment1[size_t(p)];
    TN_BLineRef& l = BLineRefs1[size_t(e.BEBLineInd)];
    (e.BEFlag == 0 ? l.BegPtrInd : l.EndPtrInd) = p;
  }
}

// Gives the next unused end at the same point as end K, in ascending angle with wrap-around, or -1
// when there is none. With ends 4 to 7 at one point, K = 6 and end 7 used, it tries 4 and then 5.
// K itself is never returned.
int32_t TN_UDLinesCoverage::FindNextPtrInd(int32_t K) const {
  const TDPoint q = PtrsBESegment1[size_t(K)]->BEPoint;
  const int32_t n = int32_t(PtrsBESegment1.size());
  auto samePoint = [&](int32_t p) { return PtrsBESegment1[size_t(p)]->BEPoint == q; };
  auto unused = [&](int32_t p) {
    return (BLineRefs1[size_t(PtrsBESegment1[size_t(p)]->BEBLineInd)].LineFlags & N_blfUsed) == 0;
  };
  for (int32_t p = K + 1; p < n && samePoint(p); ++p)
    if (unused(p)) return p;
  int32_t b = K;  // wrap round to the first end at the point
  while (b > 0 && samePoint(b - 1)) --b;
  for (int32_t p = b; p < K; ++p)
    if (unused(p)) return p;
  return -1;
}

void TN_UDLinesCoverage::AssembleRings() {
  NumRings = 0;
  NumRingLines = 0;
  Trace("Assemble Rings");
  for (int32_t i = 0; i < NumBLines; ++i) {
    Trace("i=" + std::to_string(BLineRefs1[size_t(i)].LineInd));
    // Lines already walked into an earlier ring cannot start another.
    if (BLineRefs1[size_t(i)].LineFlags & N_blfUsed) continue;
    const int32_t n = NumRings;
    EnsureRoom(MCRings, n);
    EnsureRoom(RingLines, NumRingLines);
    // The start line is entered but not yet marked used. The walk must be able to find it again,
    // since meeting it is what closes the ring.
    RingLines[size_t(NumRingLines)] = {BLineRefs1[size_t(i)].LineInd, int32_t(BLineRefs1[size_t(i)].LineFlags)};
    TN_MCRing& ring = MCRings[size_t(n)];
    // The slot may still hold a ring of the region assembled before, with its level and inner
    // rings, so it is reset.
    ring = TN_MCRing();
    ring.FirstRingLine = NumRingLines++;
    ring.NumRingLines = 1;
    ++NumRings;
    const TN_BLineRef& start = BLineRefs1[size_t(i)];
    // A forward line is left at its last point, a reversed one at its first.
    int32_t npi = (start.LineFlags & N_blfReversed) == 0 ? start.EndPtrInd : start.BegPtrInd;
    Trace("");
    Trace(p3::Format("***   NewRing=%d, NextPtrInd=%d", n, npi));
    for (;;) {
      Trace("Inp NPI=" + std::to_string(npi));
      npi = FindNextPtrInd(npi);
      if (npi < 0) {
        // The dump is written before the assertion because it needs the walk's state. Mode 0
        // replaces an older dump, without header or message.
        DumpSelf("ADump_01.~txt", 0);
        P3_ASSERT(false, "Not closed ring");
      }
      const TN_BESegment& e = *PtrsBESegment1[size_t(npi)];
      TN_BLineRef& l = BLineRefs1[size_t(e.BEBLineInd)];
      l.LineFlags |= N_blfUsed;
      Trace(p3::Format("New NPI=%d, RI=%d, LI=%d", npi, n, e.BEBLineInd));
      // Reaching either end of the start line closes the ring. A single closed line whose two ends
      // meet can do so on the first step.
      if (e.BEBLineInd == i) break;
      // The walk entered the line at end e, so it goes on from the opposite end.
      npi = e.BEFlag == 0 ? l.EndPtrInd : l.BegPtrInd;
      EnsureRoom(RingLines, NumRingLines);
      // The mask strips N_blfUsed, so 0x10001 is stored as 1, the plain reversed flag.
      RingLines[size_t(NumRingLines++)] = {l.LineInd, int32_t(l.LineFlags & 0xFFFF)};
      ++MCRings[size_t(n)].NumRingLines;
    }
  }
}

void TN_UDLinesCoverage::CalcRingsCoords() {
  TN_IArray inds;
  for (int32_t r = 0; r < NumRings; ++r) {
    TN_MCRing& ring = MCRings[size_t(r)];
    inds.SetLength(ring.NumRingLines);
    // Only the line indices are passed on, in walk order; the flags stay in RingLines.
    for (int32_t k = 0; k < ring.NumRingLines; ++k) inds[k] = RingLines[size_t(ring.FirstRingLine + k)].LineInd;
    N_GetRingDCoords(*LinesLayer, inds, 0, ring.NumRingLines, ring.RCoords);
    ring.EnvRect = N_CalcDPartEnvRect(ring.RCoords.data(), 0, ring.RCoords.Length());
  }
}

// InnerRings receives every ring inside, not just the direct children, so counting how often a
// ring is listed gives its level. If A holds B and B holds C, A lists B and C, B lists C, and the
// levels are 0, 1 and 2.
void TN_UDLinesCoverage::SetRingsLevels(int32_t Code) {
  for (int32_t i = 0; i < NumRings; ++i)
    for (int32_t j = i + 1; j < NumRings; ++j) {
      TN_MCRing &a = MCRings[size_t(i)], &b = MCRings[size_t(j)];
      if (N_RingInsideRing(a, b)) b.InnerRings.push_back(i);
      if (N_RingInsideRing(b, a)) a.InnerRings.push_back(j);
    }
  for (int32_t r = 0; r < NumRings; ++r)
    for (int32_t g : MCRings[size_t(r)].InnerRings) ++MCRings[size_t(g)].Level;
  // The region's line list is refilled in final ring order by AddRingTree. The lines are not lost,
  // as RingLines holds them in walk order.
  MDConts[size_t(ContInds_.at(Code))].NumContLines = 0;
  for (int32_t r = 0; r < NumRings; ++r)
    if (MCRings[size_t(r)].Level == 0) AddRingTree(Code, 0, r);
}

void TN_UDLinesCoverage::AddRingTree(int32_t Code, int32_t Depth, int32_t Ring) {
  const TN_MCRing& r = MCRings[size_t(Ring)];
  // Deeper descendants are also listed in InnerRings and are passed over here. In the A, B, C
  // case, C has level 2 and is refused at depth 1 under A, then accepted at depth 2 under B.
  if (r.Level != Depth) return;
  TN_MDCont& c = MDConts[size_t(ContInds_.at(Code))];
  // Leaves room for the entry at NumContRings in each case. Successive sizes are 1, 3, 4, 5 and 7
  // for 0, 1, 2, 3 and 4 rings, 4.5 being rounded to 4.
  if (c.NumContRings >= int32_t(c.ContRings.size()) - 1)
    c.ContRings.resize(size_t(std::lrint(1.5 * c.NumContRings) + 1));  // rint: halves to even
  TN_MCRing& f = c.ContRings[size_t(c.NumContRings)];
  f = TN_MCRing();
  f.EnvRect = r.EnvRect;
  f.Level = Depth;
  f.NumRingLines = r.NumRingLines;
  // Must be read before the loop below appends this ring's lines to the region.
  f.FirstRingLine = c.NumContLines;
  for (int32_t k = 0; k < r.NumRingLines; ++k) {
    const TN_BLineIF& pair = RingLines[size_t(r.FirstRingLine + k)];
    // The code already has its entry, so MDConts does not grow and the reference c stays valid.
    AddLineToCont(Code, pair.LineInd, pair.Flag);
  }
  ++c.NumContRings;
  for (int32_t g : r.InnerRings) AddRingTree(Code, Depth + 1, g);
}

// Runs the steps for one region after another on shared work arrays. PrepareEnds copies the
// region's lines before SetRingsLevels empties the list, and the coordinates must exist before
// nesting is tested. New regions from CollectContLines start with no rings, which AddRingTree
// counts on.
void TN_UDLinesCoverage::BuildAllConts() {
  Tracing_ = N_DumpChannelFiles[kTraceChannel] == 0 || N_DumpChannelFiles[kTraceChannel] == 1;
  for (size_t k = 0; k < MDConts.size(); ++k) {
    const int32_t c = CurMDCont = MDConts[k].Code;
    if (MDConts[k].NumContLines == 0) continue;
    PrepareEnds(MDConts[k]);
    Trace("**********************  Contour = " + std::to_string(c));
    AssembleRings();
    CalcRingsCoords();
    SetRingsLevels(c);
  }
}

// ---------------------------------------------------------------- result

void TN_UDLinesCoverage::FillContours(TN_UContours& T) {
  T.InitItems(int32_t(MDConts.size()) + 1, 1000, 4000);
  // Running totals over all contours: i counts line indices written, j rings written.
  int32_t i = 0, j = 0;
  for (const TN_MDCont& c : MDConts) {
    if (c.NumContLines == 0) continue;
    // Checked before AddItem, so that too many rings raise the error before this item is added.
    T.CheckElemsRoom(c.NumContRings);
    const int32_t k = T.AddItem();
    // One slot more than the rings, for the sentinel written after them.
    if (T.CRings.Length() < int64_t(j) + c.NumContRings + 1)
      T.CRings.SetLength(N_NewCapacity(T.CRings.Length(), j + c.NumContRings + 1));
    if (T.RingLineInds.Length() < int64_t(i) + c.NumContLines)
      T.RingLineInds.SetLength(N_NewCapacity(T.RingLineInds.Length(), i + c.NumContLines));
    for (int32_t r = 0; r < c.NumContRings; ++r, ++j) {
      TN_CRing& ring = T.CRings[j];
      // Marks the envelope as not computed.
      ring.EnvRect = TFRect{N_NotAFloat, 0, 0, 0};
      ring.RFlags = uint32_t(c.ContRings[size_t(r)].Level);
      ring.FirstLineInd = i + c.ContRings[size_t(r)].FirstRingLine;
      ring.RFCoords = TN_FPArray();
      ring.RDCoords = TN_DPArray();
    }
    for (int32_t q = 0; q < c.NumContLines; ++q) T.RingLineInds[i + q] = c.ContLines[size_t(q)].LineInd;
    i += c.NumContLines;
    T.SetNumElems(j);
    // Closes the last ring's line run, so a ring's line count is the next FirstLineInd minus its
    // own. The next contour's first ring overwrites this slot with the same i plus 0.
    TN_CRing& sentinel = T.CRings[j];
    sentinel.EnvRect = TFRect{0, 0, 0, 0};
    sentinel.RFlags = 0;
    sentinel.FirstLineInd = i;
    sentinel.RFCoords = TN_FPArray();
    sentinel.RDCoords = TN_DPArray();
    T.SetItemCode(k, c.Code);
  }
  // Cuts the spare capacity: items and rings keep one sentinel each, the line indices have none.
  T.CItems.SetLength(int64_t(T.WrkNumItems) + 1);
  T.CRings.SetLength(int64_t(j) + 1);
  T.RingLineInds.SetLength(i);
  T.WEnvRect.Left = N_NotAFloat;
}

// ---------------------------------------------------------------- dump

std::string TN_UDLinesCoverage::DumpText() const {
  std::string s;
  auto line = [&](const std::string& t) { (s += t) += kLineEnd; };
  line(p3::Format("CurMDCont = %d", CurMDCont));
  line("***** BLineRefs1 array");
  line("  i,  Ind,  Fl    Bi,  Ei    C1,  C2");
  for (int32_t i = 0; i < NumBLines; ++i) {
    const TN_BLineRef& l = BLineRefs1[size_t(i)];
    // Packs the used mark into two hex digits: a used, reversed line prints as 11, an unused
    // forward one as 00.
    const int32_t fl = ((l.LineFlags & N_blfUsed) ? 0x10 : 0) + int32_t(l.LineFlags & N_blfReversed);
    int32_t c1, c2;
    LinesLayer->GetItemDimCodes(l.LineInd, CDimInd, c1, c2);
    line(p3::Format("%3d, %4d,  %.2x   %3d, %3d   %3d, %3d", i, l.LineInd, fl, l.BegPtrInd, l.EndPtrInd, c1, c2));
  }
  line("");
  line("***** PtrsBESegment1 array");
  line("  i  (     x    ,      y   )     A      Ind Fl");
  for (size_t i = 0; i < PtrsBESegment1.size(); ++i) {
    const TN_BESegment& e = *PtrsBESegment1[i];
    // A blank line precedes each new point, so ends that meet stand together as a group.
    if (i == 0 || !(e.BEPoint == PtrsBESegment1[i - 1]->BEPoint)) line("");
    line(p3::Format("%3d  (%9.8g, %9.8g) %6.2f  %3d  %.1x", int32_t(i), e.BEPoint.X, e.BEPoint.Y, e.BEAngle,
                    e.BEBLineInd, e.BEFlag));
  }
  line("");
  return s;
}

void TN_UDLinesCoverage::DumpSelf(const std::string& FileName, int32_t Mode) {
  const std::string name = p3::IsAbsolutePath(FileName) ? FileName : N_DebugFilesFolder() + FileName;
  std::string text;
  // Appending reads the old text and writes the whole file anew. Mode 3 thus adds a dated dump
  // after the earlier ones.
  if ((Mode & 1) != 0) p3::TryReadFileBytes(name, text);
  if ((Mode & 2) != 0) text += "Dump file from  " + p3::DateTimeToStr(p3::Now()) + kLineEnd + kLineEnd;
  text += DumpText();
  p3::WriteFileAtomic(name, text);
  if ((Mode & 4) != 0) p3::ShowMessage("Dump File  " + name + "  was created");
}

void N_LinesToContours(int32_t OutsideCode, int32_t CDim, TN_ULines& Lines, TN_UContours& Conts) {
  // The builder reads DCoords directly, so single coordinates cannot be used.
  P3_ASSERT(Lines.WLCType == 1, "Not Double Coords!");
  TN_UDLinesCoverage cov;
  cov.CDimInd = CDim;
  cov.SetLinesLayer(&Lines);
  cov.CollectContLines(OutsideCode);
  cov.BuildAllConts();
  // Conts is first touched here, after every step that can fail on an open ring.
  cov.FillContours(Conts);
}
