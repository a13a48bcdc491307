// Tracing of value matrices: isolines of one level (border starts first,
// then closed lines found by an interior scan, each edge visited once) and
// the rings of the band between two levels, joined from both levels'
// isolines and the border stretches between their crossings. Used by the
// isolines component through TN_FVMatr.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "geo/value_matrices.h"
#include "platform/exceptions.h"

namespace {

enum : int32_t { kUp, kDown, kRight, kLeft };  // tracing directions

// The start direction into the grid from each border side.
constexpr int32_t kSideStartDir[4] = {kUp, kLeft, kDown, kRight};

// The level raised by one relative step, the way the tracing moves a level
// off the node values.
double RaiseLevel(double L) { return L + std::fabs(L) * 1.1920928955E-7; }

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
      const int32_t b = Dir == kUp ? cur : cur - NX;
      c[0] = {false, b, kLeft};
      c[1] = {false, b + 1, kRight};
      c[2] = {true, Dir == kUp ? cur + NX : cur - NX, Dir};
    } else {
      const int32_t b = Dir == kRight ? cur : cur - 1;
      c[0] = {true, b, kDown};
      c[1] = {true, b + NX, kUp};
      c[2] = {false, Dir == kRight ? cur + 1 : cur - 1, Dir};
    }
    int32_t next = -1;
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

void TN_FVMatr::TraceLevel(double L, TN_VMLines& Out) {
  Out.Clear();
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
    TraceOne(s.VMSNode, hor, kSideStartDir[s.VMSSide], Out);
    (hor ? HMarks_ : VMarks_)[size_t(s.VMSNode)] = 1;
  }

  const float* v = VMElems.data();
  auto crosses = [&](int32_t a, int32_t b) {
    const double va = v[a], vb = v[b];
    return (va < L && L < vb) || (va > L && L > vb);
  };
  for (int32_t i = 0; i < NX; ++i)
    for (int32_t j = 0; j < NY; ++j) {
      const int32_t p = j * NX + i;
      if (!HMarks_[size_t(p)]) {
        if (crosses(p, p + 1)) TraceOne(p, true, kUp, Out);
        else HMarks_[size_t(p)] = 1;
      }
      if (!VMarks_[size_t(p)]) {
        if (crosses(p, p + NX)) TraceOne(p, false, kRight, Out);
        else VMarks_[size_t(p)] = 1;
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

// Joins the pieces end to end into closed rings (points met by exact
// equality); closed pieces are rings as they are.
void JoinPieces(const TN_VMLines& Pieces, TN_VMLines& Rings) {
  Rings.Clear();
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
    auto p = Pieces.Part(k);
    Rings.Points.insert(Rings.Points.end(), p.begin(), p.end());
    const TDPoint start = p.front();
    while (Rings.Points.back() != start) {
      const TDPoint e = Rings.Points.back();
      int32_t found = -1;
      auto [b, f] = ends.equal_range(Key{e.X, e.Y});
      for (auto it = b; it != f; ++it)
        if (!used[size_t(it->second / 2)]) {
          found = it->second;
          break;
        }
      P3_ASSERT(found >= 0, "Not closed ring");
      used[size_t(found / 2)] = 1;
      auto q = Pieces.Part(found / 2);
      if (found % 2 == 0) Rings.Points.insert(Rings.Points.end(), q.begin() + 1, q.end());
      else Rings.Points.insert(Rings.Points.end(), q.rbegin() + 1, q.rend());
    }
    Rings.EndPart();
  }
}

}  // namespace

void TN_FVMatr::CollectIsobands(float P1, float P2, TN_VMLines& Rings) {
  double p1 = P1, p2 = P2;
  if (p1 > p2) std::swap(p1, p2);
  TN_VMLines pieces, lines2;
  const double L1 = AdjustLevel(p1);
  TraceLevel(L1, pieces);
  if (L1 >= p2) p2 = RaiseLevel(p2);
  double L2 = AdjustLevel(p2);
  if (L2 <= L1) L2 = AdjustLevel(RaiseLevel(L1) + 1E-30);
  TraceLevel(L2, lines2);
  for (int32_t k = 0; k < lines2.NumParts(); ++k) {
    auto p = lines2.Part(k);
    pieces.Points.insert(pieces.Points.end(), p.begin(), p.end());
    pieces.EndPart();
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
        pieces.Points.push_back(q);
      pieces.EndPart();
    }
  } else {
    const TN_VMSideCross& c0 = list[0];
    const bool inside = c0.VMSIsLevel1 != list[1].VMSIsLevel1 || c0.VMSIsLevel1 == c0.VMSRising;
    for (size_t a = inside ? 0 : 1; a < n; a += 2) {
      const size_t b = (a + 1) % n;
      AddBorderPiece(list, a, b, L1, L2, pieces);
    }
  }
  JoinPieces(pieces, Rings);
}
