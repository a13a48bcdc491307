// Tracing of value matrices: isolines of one level (border starts first,
// then closed lines found by an interior scan, each edge visited once) and
// the band between two levels, bounded by both levels' isolines and the
// border stretches between their crossings: joined into rings here, or put
// into a lines layer and assembled into a contour by the contour builder.
// Used by the isolines component through TN_FVMatr.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "base/byte_blocks.h"
#include "base/not_set.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/value_matrices.h"
#include "platform/exceptions.h"

namespace {

enum : int32_t { kIsoUp, kIsoDown, kIsoRight, kIsoLeft };  // tracing directions

// The start direction into the grid from each border side.
constexpr int32_t kIsoStartDir[4] = {kIsoUp, kIsoLeft, kIsoDown, kIsoRight};

// The level raised by one relative step, the way the tracing moves a level
// off the node values.
double IsoRaiseLevel(double L) { return L + std::fabs(L) * 1.1920928955E-7; }

}  // namespace

int32_t TN_FVMatr::TraceOne(int32_t Start, bool StartHor, int32_t Dir, TN_VMLines& Out) {
  const int32_t NX = VMNX, NY = VMNY;
  const float* v = VMElems.data();
  const double L = VMLevel;
  uint8_t* hm = HMarks_.data();
  uint8_t* vm = VMarks_.data();
  auto crosses = [&](int32_t a, int32_t b) {
    const double va = v[a], vb = v[b];
    return (va < L && L < vb) || (va > L && L > vb);
  };
  auto marked = [&](bool hor, int32_t q) { return hor ? hm[q] != 0 : vm[q] != 0; };
  auto mark = [&](bool hor, int32_t q) { (hor ? hm : vm)[q] = 1; };
  auto edgeCrosses = [&](bool hor, int32_t q) { return crosses(q, hor ? q + 1 : q + NX); };

  int32_t cur = Start;
  bool hor = StartHor;
  const int32_t first = int32_t(Out.Points.size());
  for (int32_t step = 0;; ++step) {
    Out.Points.push_back(hor ? HorCrossPoint(cur, L) : VertCrossPoint(cur, L));
    if (step > 0) {
      mark(hor, cur);
      if (cur == Start && hor == StartHor) break;  // closed
      const bool border = hor ? (cur < NX || cur >= NX * (NY - 1)) : (cur % NX == 0 || cur % NX == NX - 1);
      if (border) {
        mark(StartHor, Start);
        break;
      }
    }
    // The three other edges of the cell ahead, as the candidate order has it.
    struct Cand { bool hor; int32_t q; int32_t dir; };
    Cand c[3];
    if (hor) {
      const int32_t b = Dir == kIsoUp ? cur : cur - NX;
      c[0] = {false, b, kIsoLeft};
      c[1] = {false, b + 1, kIsoRight};
      c[2] = {true, Dir == kIsoUp ? cur + NX : cur - NX, Dir};
    } else {
      const int32_t b = Dir == kIsoRight ? cur : cur - 1;
      c[0] = {true, b, kIsoDown};
      c[1] = {true, b + NX, kIsoUp};
      c[2] = {false, Dir == kIsoRight ? cur + 1 : cur - 1, Dir};
    }
    int32_t next = -1;
    if (SaddleByMean_ && !marked(c[0].hor, c[0].q) && !marked(c[1].hor, c[1].q) && edgeCrosses(c[0].hor, c[0].q) &&
        edgeCrosses(c[1].hor, c[1].q)) {
      // A saddle cell (all four edges cross). The line cuts off the corners
      // on the other side of the level than the cell's mean, so lines of
      // two levels never cross; c[0] shares the current edge's first node.
      const int32_t q = hor ? (Dir == kIsoUp ? cur : cur - NX) : (Dir == kIsoRight ? cur : cur - 1);
      const double mean = (double(v[q]) + v[q + 1] + v[q + NX] + v[q + NX + 1]) / 4;
      next = (v[cur] > L) == (mean < L) ? 0 : 1;
    }
    for (int32_t k = 0; k < 2 && next < 0; ++k) {
      if (marked(c[k].hor, c[k].q)) continue;
      if (edgeCrosses(c[k].hor, c[k].q)) next = k;
      else mark(c[k].hor, c[k].q);
    }
    if (next < 0) {
      if (marked(c[2].hor, c[2].q)) break;
      if (!edgeCrosses(c[2].hor, c[2].q)) {
        mark(c[2].hor, c[2].q);
        break;
      }
      next = 2;
    }
    hor = c[next].hor;
    cur = c[next].q;
    Dir = c[next].dir;
  }
  Out.EndPart();
  return int32_t(Out.Points.size()) - first;
}

void TN_FVMatr::TraceLevel(double L, TN_VMLines& Out, bool SaddleByMean) {
  Out.Clear();
  SaddleByMean_ = SaddleByMean;
  const int32_t NX = VMNX, NY = VMNY;
  HMarks_.assign(size_t(VMNumNodes), 0);
  VMarks_.assign(size_t(VMNumNodes), 0);
  for (int32_t j = 0; j < NY; ++j) HMarks_[size_t(j * NX + NX - 1)] = 1;
  for (int32_t i = 0; i < NX; ++i) VMarks_[size_t((NY - 1) * NX + i)] = 1;

  TN_VMSidesList list;
  CollectBorderCrossings(list, L, L);  // leaves VMLevel = L
  for (const TN_VMSideCross& s : list) {
    const bool hor = s.VMSSide % 2 == 0;
    if ((hor ? HMarks_ : VMarks_)[size_t(s.VMSNode)]) continue;
    TraceOne(s.VMSNode, hor, kIsoStartDir[s.VMSSide], Out);
    (hor ? HMarks_ : VMarks_)[size_t(s.VMSNode)] = 1;
  }

  // Interior starts, column after column and row after row within a
  // column, the horizontal edge of a node before its vertical one. The
  // crossed edges are found row by row (the way the values lie in memory)
  // and then put in column order; an edge that does not cross is never
  // taken by a trace, so leaving it unmarked changes nothing.
  const float* v = VMElems.data();
  auto crosses = [&](int32_t a, int32_t b) {
    const double va = v[a], vb = v[b];
    return (va < L && L < vb) || (va > L && L > vb);
  };
  Starts_.clear();
  const uint8_t* hm = HMarks_.data();
  const uint8_t* vm = VMarks_.data();
  for (int32_t j = 0; j < NY; ++j)
    for (int32_t i = 0, p = j * NX; i < NX; ++i, ++p) {
      if (!hm[p] && crosses(p, p + 1)) Starts_.push_back(p * 2);
      if (!vm[p] && crosses(p, p + NX)) Starts_.push_back(p * 2 + 1);
    }
  std::stable_sort(Starts_.begin(), Starts_.end(), [NX](int32_t a, int32_t b) { return (a / 2) % NX < (b / 2) % NX; });
  for (int32_t e : Starts_) {
    const int32_t p = e / 2;
    if (e % 2 == 0) {
      if (!HMarks_[size_t(p)]) TraceOne(p, true, kIsoUp, Out);
    } else if (!VMarks_[size_t(p)]) {
      TraceOne(p, false, kIsoRight, Out);
    }
  }
}

double TN_FVMatr::CollectIsolines(float Level, TN_VMLines& Out) {
  const double L = AdjustLevel(Level);
  TraceLevel(L, Out);
  if (Out.NumParts() == 0) {
    Out.Points.push_back(N_VMNoLineBeg);
    Out.Points.push_back(N_VMNoLineEnd);
    Out.EndPart();
  }
  return L;
}

void TN_FVMatr::AddBorderPiece(const TN_VMSidesList& List, size_t IA, size_t IB, double L1, double L2,
                               TN_VMLines& Out) const {
  auto point = [&](const TN_VMSideCross& s) {
    const double L = s.VMSIsLevel1 ? L1 : L2;
    return s.VMSSide % 2 == 0 ? HorCrossPoint(s.VMSNode, L) : VertCrossPoint(s.VMSNode, L);
  };
  Out.Points.push_back(point(List[IA]));
  const int32_t ka = List[IA].VMSSide;
  int32_t kb = List[IB].VMSSide;
  if (IA > IB ? ka >= kb : ka > kb) kb += 4;
  const TDPoint corners[4] = {{double(VMNX - 1), 0}, {double(VMNX - 1), double(VMNY - 1)}, {0, double(VMNY - 1)}, {0, 0}};
  for (int32_t k = ka; k < kb; ++k) Out.Points.push_back(corners[k % 4]);
  Out.Points.push_back(point(List[IB]));
  Out.EndPart();
}

namespace {

// Joins the pieces end to end into closed rings (ends met by exact
// equality; closed pieces are rings as they are). Rings gets, per ring, the
// pieces in ring order, each as piece * 2 + 1 when run backwards, else
// piece * 2; RingEnds the cumulative ring ends in it.
void IsoJoinPieceRefs(const TN_VMLines& Pieces, std::vector<int32_t>& Refs, std::vector<int32_t>& RingEnds) {
  Refs.clear();
  RingEnds.clear();
  using Key = std::pair<double, double>;
  std::multimap<Key, int32_t> ends;  // piece end -> piece * 2 + (0 first, 1 last)
  const int32_t n = Pieces.NumParts();
  std::vector<uint8_t> used(size_t(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    auto p = Pieces.Part(k);
    if (p.front() == p.back()) continue;
    ends.emplace(Key{p.front().X, p.front().Y}, k * 2);
    ends.emplace(Key{p.back().X, p.back().Y}, k * 2 + 1);
  }
  for (int32_t k = 0; k < n; ++k) {
    if (used[size_t(k)]) continue;
    used[size_t(k)] = 1;
    Refs.push_back(k * 2);
    const TDPoint start = Pieces.Part(k).front();
    TDPoint e = Pieces.Part(k).back();
    while (e != start) {
      int32_t found = -1;
      auto [b, f] = ends.equal_range(Key{e.X, e.Y});
      for (auto it = b; it != f; ++it)
        if (!used[size_t(it->second / 2)]) {
          found = it->second;
          break;
        }
      P3_ASSERT(found >= 0, "Not closed ring");
      used[size_t(found / 2)] = 1;
      // Met at its first point: run forwards; at its last: backwards.
      Refs.push_back(found);
      auto q = Pieces.Part(found / 2);
      e = found % 2 == 0 ? q.back() : q.front();
    }
    RingEnds.push_back(int32_t(Refs.size()));
  }
}

// The rings' points from the piece references.
void IsoRingsFromRefs(const TN_VMLines& Pieces, const std::vector<int32_t>& Refs, const std::vector<int32_t>& RingEnds,
                   TN_VMLines& Rings) {
  Rings.Clear();
  size_t r = 0;
  for (size_t k = 0; k < Refs.size(); ++k) {
    const bool first = k == (r == 0 ? 0 : size_t(RingEnds[r - 1]));
    auto q = Pieces.Part(Refs[k] / 2);
    if (Refs[k] % 2 == 0) Rings.Points.insert(Rings.Points.end(), q.begin() + (first ? 0 : 1), q.end());
    else Rings.Points.insert(Rings.Points.end(), q.rbegin() + (first ? 0 : 1), q.rend());
    if (int32_t(k) + 1 == RingEnds[r]) {
      Rings.EndPart();
      ++r;
    }
  }
}

}  // namespace

void TN_FVMatr::BandPieces(float P1, float P2, TN_VMLines& Pieces, int32_t& NumParts1, int32_t& NumParts2) {
  double p1 = P1, p2 = P2;
  if (p1 > p2) std::swap(p1, p2);
  TN_VMLines lines2;
  const double L1 = AdjustLevel(p1);
  TraceLevel(L1, Pieces, true);
  NumParts1 = Pieces.NumParts();
  if (L1 >= p2) p2 = IsoRaiseLevel(p2);
  double L2 = AdjustLevel(p2);
  if (L2 <= L1) L2 = AdjustLevel(IsoRaiseLevel(L1) + 1E-30);
  TraceLevel(L2, lines2, true);
  NumParts2 = lines2.NumParts();
  for (int32_t k = 0; k < NumParts2; ++k) {
    auto p = lines2.Part(k);
    Pieces.Points.insert(Pieces.Points.end(), p.begin(), p.end());
    Pieces.EndPart();
  }

  TN_VMSidesList list;
  CollectBorderCrossings(list, L1, L2);
  const size_t n = list.size();
  P3_ASSERT(n % 2 == 0, "Bad Number of Ends!");
  // Both levels on one edge: in the order the walk meets them, the higher
  // level first where the value falls along the walk.
  for (size_t k = 0; k + 1 < n; ++k)
    if (list[k].VMSNode == list[k + 1].VMSNode && list[k].VMSSide == list[k + 1].VMSSide && !list[k].VMSRising) {
      std::swap(list[k], list[k + 1]);
      ++k;
    }
  if (n == 0) {
    const double v0 = VMElems.data()[0];
    if (L1 < v0 && v0 < L2) {
      const double R = VMNX - 1, B = VMNY - 1;
      for (TDPoint q : {TDPoint{0, 0}, TDPoint{R, 0}, TDPoint{R, B}, TDPoint{0, B}, TDPoint{0, 0}})
        Pieces.Points.push_back(q);
      Pieces.EndPart();
    }
  } else {
    const TN_VMSideCross& c0 = list[0];
    const bool inside = c0.VMSIsLevel1 != list[1].VMSIsLevel1 || c0.VMSIsLevel1 == c0.VMSRising;
    for (size_t a = inside ? 0 : 1; a < n; a += 2) AddBorderPiece(list, a, (a + 1) % n, L1, L2, Pieces);
  }
}

void TN_FVMatr::CollectIsobands(float P1, float P2, TN_VMLines& Rings) {
  TN_VMLines pieces;
  int32_t n1 = 0, n2 = 0;
  BandPieces(P1, P2, pieces, n1, n2);
  std::vector<int32_t> refs, ringEnds;
  IsoJoinPieceRefs(pieces, refs, ringEnds);
  IsoRingsFromRefs(pieces, refs, ringEnds, Rings);
}

// ---- into the lines layer ----

int32_t TN_FVMatr::AddIsolines(TN_ULines& Lines, float Level) {
  TN_VMLines parts;
  CollectIsolines(Level, parts);
  TN_ULinesItem buf(1);
  for (int32_t k = 0; k < parts.NumParts(); ++k) {
    auto p = parts.Part(k);
    buf.AddPartDPoints(p.data(), int32_t(p.size()));
  }
  return Lines.PutItem(buf, -1);
}

int32_t TN_FVMatr::AddIsobandLines(TN_ULines& Lines, float P1, float P2) {
  int32_t band = 1;
  for (int32_t k = 0; k < Lines.WrkNumItems; ++k) {
    int32_t c1 = -1, c2 = -1;
    Lines.GetItemDimCodes(k, 1, c1, c2);
    band = std::max({band, c1, c2});
  }
  ++band;
  TN_VMLines pieces;
  int32_t n1 = 0, n2 = 0;
  BandPieces(P1, P2, pieces, n1, n2);
  TN_ULinesItem buf(1);
  auto put = [&](std::span<const TDPoint> p) {
    buf.Init();
    buf.AddPartDPoints(p.data(), int32_t(p.size()));
    return Lines.PutItem(buf, -1);
  };
  auto putCoded = [&](std::span<const TDPoint> p) { Lines.SetItemDimCodes(put(p), 1, -1, band); };
  const TDPoint noLine[2] = {N_VMNoLineBeg, N_VMNoLineEnd};
  int32_t k = 0;
  for (int32_t level = 0; level < 2; ++level) {
    const int32_t n = level == 0 ? n1 : n2;
    if (n == 0) put(noLine);  // uncoded: no ring takes it
    for (int32_t q = 0; q < n; ++q, ++k) putCoded(pieces.Part(k));
  }
  for (; k < pieces.NumParts(); ++k) putCoded(pieces.Part(k));
  return band;
}

int32_t TN_FVMatr::AddIsobands(TN_ULines& Lines, TN_UContours& Conts, float P1, float P2) {
  P3_ASSERT(Lines.WLCType == 1, "Not Double Coords!");
  const int32_t first = Lines.WrkNumItems;
  AddIsobandLines(Lines, P1, P2);
  // The band's own lines assembled on the band code into a contours layer
  // of their own, whose contour is then appended to Conts.
  TN_UDLinesCoverage cov;
  cov.CDimInd = 1;
  cov.SetLinesLayer(&Lines);
  cov.CollectContLines(0, first);
  cov.BuildAllConts();
  std::unique_ptr<TN_UContours, void (*)(TN_UContours*)> band(new TN_UContours, [](TN_UContours* c) {
    TN_UDBase::ReleaseRef(c, nullptr);
  });
  band->RefCounter = 1;
  cov.FillContours(*band);
  band->SetLinesLayer(&Lines);

  Conts.SetLinesLayer(&Lines);
  int32_t result = -1;
  for (int32_t k = 0; k < band->WrkNumItems; ++k) result = Conts.CopyContour(*band, k);
  Conts.ClearRingsCoords();
  Conts.CalcEnvRect();
  Conts.WComment = p3::HString("Contours from " + Lines.ObjName.str() + " layer");
  return result;
}
