// The segment grid and its crossing search: grid sizing over the layers'
// joint envelope, the walk that enters a segment into every cell it passes,
// the pairwise contact tests within each cell with the actions they record,
// the report lines and the statistics block.
#include "geo/segment_grid.h"

#include <algorithm>
#include <cmath>

#include "base/not_set.h"
#include "base/timers.h"
#include "geo/lines_layer.h"
#include "geo/status_texts.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace {

// Floor(v) brought into lo..hi; NaN gives lo.
int32_t FloorInRange(double v, int32_t lo, int32_t hi) {
  const double f = std::floor(v);
  if (!(f >= lo)) return lo;
  if (f > hi) return hi;
  return int32_t(f);
}

[[noreturn]] void RefuseGrid(const std::string& why) {
  throw p3::EInvalidOperation("Segments grid: " + why);
}

}  // namespace

TN_StructSegms::TN_StructSegms() = default;
TN_StructSegms::~TN_StructSegms() = default;

void TN_StructSegms::AddULines(TN_ULines* lines) {
  if (!lines) return;
  ULines.push_back(lines);
  NumULines = int32_t(ULines.size());
}

int32_t TN_StructSegms::PointCol(double x) const {
  return FloorInRange((x - EnvRect.Left) / CellW, 0, NumX - 1);
}

int32_t TN_StructSegms::PointRow(double y) const {
  return FloorInRange((y - EnvRect.Top) / CellH, 0, NumY - 1);
}

std::span<const int32_t> TN_StructSegms::CellList(int32_t col, int32_t row) const {
  P3_ASSERT(col >= 0 && col < NumX && row >= 0 && row < NumY, "Bad cell");
  const size_t i = size_t(col) + size_t(row) * size_t(NumX);
  return {CellSegms.data() + CellStarts[i], size_t(CellStarts[i + 1] - CellStarts[i])};
}

void TN_StructSegms::InitGrid(int32_t n, int32_t ny, double b) {
  if (n < 1 || (ny != -1 && ny < 1)) RefuseGrid(p3::Format("bad grid size (%d, %d)", n, ny));
  if (b > 1) RefuseGrid(p3::Format("a border of %g cells leaves the lines outside the grid (at most 1)", b));

  EnvRect = TFRect{N_NotAFloat, 0, 0, 0};
  SumULinesSize = 0;
  for (TN_ULines* l : ULines) {
    N_UniteFRects(EnvRect, l->WEnvRect);
    SumULinesSize += l->GetSizeInBytes();
  }
  // The layers widen a degenerate envelope, so the extent of the points
  // themselves decides.
  const TDRect extent = PointsExtent();
  if (EnvRect.Left == N_NotAFloat || !(EnvRect.Right > EnvRect.Left) || !(EnvRect.Bottom > EnvRect.Top) ||
      !std::isfinite(EnvRect.Right - EnvRect.Left) || !std::isfinite(EnvRect.Bottom - EnvRect.Top) ||
      !(extent.Right > extent.Left) || !(extent.Bottom > extent.Top))
    RefuseGrid("the lines' envelope has no width or no height");

  EnvRect = N_ZoomFRect(EnvRect, {0.5, 0.5}, 1.001);
  if (ny == -1) {
    const double a = N_FRectAspect(EnvRect);
    if (a < 1) {
      NumX = n;
      NumY = int32_t(std::ceil(n * a));
    } else {
      NumY = n;
      NumX = int32_t(std::ceil(n / a));
    }
  } else {
    NumX = n;
    NumY = ny;
  }
  CellW = N_FRectWidth(EnvRect) / NumX;
  CellH = N_FRectHeight(EnvRect) / NumY;
  if (b > 0) {
    EnvRect.Left = float(EnvRect.Left - b * CellW);
    EnvRect.Top = float(EnvRect.Top - b * CellH);
    EnvRect.Right = float(EnvRect.Right - b * CellW + CellW);
    EnvRect.Bottom = float(EnvRect.Bottom - b * CellH + CellH);
    ++NumX;
    ++NumY;
  }
  const int64_t cells = int64_t(NumX) * NumY;
  if (cells > N_MaxGridCells)
    RefuseGrid(p3::Format("%d x %d cells are more than %d", NumX, NumY, int64_t(N_MaxGridCells)));
  CellStarts.assign(size_t(cells) + 1, 0);
  CellSegms.clear();
  Eps = N_FRectMaxAbs(EnvRect) * 2.2204460493e-13;

  int64_t coords = 0;
  for (TN_ULines* l : ULines) coords += l->NumElems();
  Segms.clear();
  Ends_.clear();
  Segms.reserve(size_t(coords));
  Ends_.reserve(size_t(coords));
  NumSegms = 0;
  for (int32_t i = 0; i < NumULines; ++i) AddULinesSegms(i);
  FillCells();
}

TDRect TN_StructSegms::PointsExtent() const {
  TDRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
  auto take = [&r](double x, double y) {
    r.Left = std::min(r.Left, x);
    r.Right = std::max(r.Right, x);
    r.Top = std::min(r.Top, y);
    r.Bottom = std::max(r.Bottom, y);
  };
  for (TN_ULines* l : ULines)
    for (int32_t i = 0; i < l->WrkNumItems; ++i) {
      int32_t count, first;
      l->GetItemPartInds(i, 0, count, first);
      for (int32_t k = first; k < first + count; ++k) {
        if (l->WLCType == 0) take(l->FCoords[k].X, l->FCoords[k].Y);
        else take(l->DCoords[k].X, l->DCoords[k].Y);
      }
    }
  return r;
}

void TN_StructSegms::AddULinesSegms(int32_t layerInd) {
  TN_ULines& l = *ULines[size_t(layerInd)];
  const bool dbl = l.WLCType != 0;
  for (int32_t i = 0; i < l.WrkNumItems; ++i) {
    int32_t count, first;
    l.GetItemPartInds(i, 0, count, first);
    if (count < 2) continue;
    for (int32_t k = 0; k + 1 < count; ++k) {
      TDPoint p1, p2;
      const void* at;
      if (dbl) {
        at = l.DCoords.data() + first + k;
        p1 = l.DCoords[first + k];
        p2 = l.DCoords[first + k + 1];
      } else {
        at = l.FCoords.data() + first + k;
        p1 = N_FPToDP(l.FCoords[first + k]);
        p2 = N_FPToDP(l.FCoords[first + k + 1]);
      }
      TN_SegmData d{0, 0, 0, at, layerInd, i, k | (dbl ? N_SegmDoubleFlag : 0)};
      const double a0 = p2.Y - p1.Y, b0 = p1.X - p2.X, c0 = p2.X * p1.Y - p2.Y * p1.X;
      const double len = std::sqrt(a0 * a0 + b0 * b0);
      if (len > 0) {
        // The unnormalised equation one unit off the line: len up to the
        // rounding of c0. Where that rounding exceeds the length (a tiny
        // segment far from the origin) the length itself serves.
        double g = a0 * (a0 / len + p1.X) + b0 * (b0 / len + p1.Y) + c0;
        if (!(g > 0)) g = len;
        d.A = a0 / g;
        d.B = b0 / g;
        d.C = c0 / g;
      }
      Segms.push_back(d);
      Ends_.push_back({p1, p2, count - 2});
    }
    NumSegms += count - 1;
  }
}

template <class F>
void TN_StructSegms::WalkSegm(int32_t s, F&& f) const {
  const TDPoint p1 = Ends_[size_t(s)].P1, p2 = Ends_[size_t(s)].P2;
  const int32_t c1 = PointCol(p1.X), c2 = PointCol(p2.X);
  const int32_t r1 = PointRow(p1.Y), r2 = PointRow(p2.Y);
  const int32_t dx = p1.X > p2.X ? -1 : 1, dy = p1.Y > p2.Y ? -1 : 1;
  f(c1, r1);
  if (p1.Y == p2.Y) {
    for (int32_t c = c1; c != c2;) f(c += dx, r1);
  } else if (p1.X == p2.X) {
    for (int32_t r = r1; r != r2;) f(c1, r += dy);
  } else {
    // The walk stays within the segment's own columns and rows, whatever
    // the rounding of the accumulated fractional positions.
    const int32_t clo = std::min(c1, c2), chi = std::max(c1, c2);
    const int32_t rlo = std::min(r1, r2), rhi = std::max(r1, r2);
    const double m = (p2.Y - p1.Y) / (p2.X - p1.X);
    const double q = m * CellW / CellH;
    const double left = EnvRect.Left, top = EnvRect.Top;
    // Where the segment enters each further column.
    const double x0 = left + CellW * (p1.X > p2.X ? c1 + 1 : c1);
    double fr = ((x0 - p1.X) * m + p1.Y - top) / CellH;
    const double stepR = std::abs(q) * dy;
    for (int32_t c = c1; c != c2;) {
      c += dx;
      fr += stepR;
      f(c, FloorInRange(fr, rlo, rhi));
    }
    // Where it enters each further row.
    const double y0 = top + CellH * (p1.Y > p2.Y ? r1 + 1 : r1);
    double fc = ((y0 - p1.Y) / m + p1.X - left) / CellW;
    const double stepC = std::abs(1 / q) * dx;
    for (int32_t r = r1; r != r2;) {
      r += dy;
      fc += stepC;
      f(FloorInRange(fc, clo, chi), r);
    }
  }
}

void TN_StructSegms::FillCells() {
  // Two walks: the first counts each cell's entries, the second places the
  // segments from the last one back, so that every list ends up in segment
  // order. A zero-length segment has no line equation and no cell.
  const size_t w = size_t(NumX);
  auto used = [this](int32_t s) { return Segms[size_t(s)].A != 0 || Segms[size_t(s)].B != 0; };
  for (int32_t s = 0; s < NumSegms; ++s)
    if (used(s)) WalkSegm(s, [&](int32_t c, int32_t r) { ++CellStarts[size_t(c) + size_t(r) * w + 1]; });
  int64_t total = 0;
  for (size_t i = 1; i < CellStarts.size(); ++i) {
    total += CellStarts[i];
    if (total > INT32_MAX) RefuseGrid("too many cell entries; a smaller grid is needed");
    CellStarts[i] = int32_t(total);
  }
  CellSegms.resize(size_t(CellStarts.back()));
  // Each cell's end, moved back to its start as the cell fills.
  for (size_t i = 0; i + 1 < CellStarts.size(); ++i) CellStarts[i] = CellStarts[i + 1];
  for (int32_t s = NumSegms - 1; s >= 0; --s)
    if (used(s)) WalkSegm(s, [&](int32_t c, int32_t r) { CellSegms[size_t(--CellStarts[size_t(c) + size_t(r) * w])] = s; });
}

// The state of one search: the current cell and pair, the verbosity and
// the counters.
class TN_StructSegms::Search {
public:
  Search(TN_StructSegms& owner, p3::TStringList* strings, int32_t flags)
      : O(owner), Strings(strings), V(strings ? flags & 15 : 0), Self(((flags >> 4) & 15) == 1) {}

  void Run() {
    TN_CPUTimer1 timer;
    timer.Start();
    O.NumCrossings = 0;
    O.NumActions = 0;
    O.Actions.clear();
    O.Infos.clear();
    // Room for the usual counts (every inner vertex gives two contacts; a
    // coverage asks for a split at about every shared vertex): a larger
    // array is only reserved address space, growing one copies it all.
    O.Actions.reserve(size_t(O.NumSegms) + 16);
    O.Infos.reserve(4 * size_t(O.NumSegms) + 16);
    int64_t counter = 0;
    if (V >= 1) {
      Strings->Add(" Segments Crossing Data:");
      Strings->Add("");
    }
    const double cells = double(O.NumCells());
    for (Row = 0; Row < O.NumY; ++Row)
      for (Col = 0; Col < O.NumX; ++Col) {
        const size_t cell = size_t(Col) + size_t(Row) * size_t(O.NumX);
        const int32_t n = O.CellStarts[cell + 1] - O.CellStarts[cell];
        if (n < 2) continue;
        const int32_t* e = O.CellSegms.data() + O.CellStarts[cell];
        for (int32_t i = 0; i + 1 < n; ++i) {
          if (counter % 100000 == 99999)
            N_ShowStatusText(p3::Format("Checking ... %.2f %s",
                                        100.0 * (double(Row) * O.NumX + Col) / cells, "%"));
          counter += n - 1 - i;
          // A segment through a cell's corner is in its list twice, one
          // entry after the other: it meets itself once, and its pairs with
          // the others are examined with its first entry only.
          if (i > 0 && e[i] == e[i - 1]) continue;
          FirstPairs(e[i], e + i + 1, n - 1 - i);
        }
      }
    std::string text;
    timer.StopToStr("Crossings checking time", text);
    if (V >= 1) {
      Strings->Add(text);
      Strings->Add(p3::Format("    ***** End of  %d  Segments Crossing Data", O.NumCrossings));
      O.AddStatistics(*Strings, Flags());
    }
  }

private:
  int32_t Flags() const { return V | (Self ? N_csfSelfCrossings : 0); }

  // The pairs of segment s1 with the count segments of others.
  void FirstPairs(int32_t s1, const int32_t* others, int32_t count) {
    const TN_SegmData& a = O.Segms[size_t(s1)];
    const double eps = O.Eps;
    for (int32_t j = 0; j < count; ++j) {
      const int32_t s2 = others[j];
      if (j > 0 && s2 == others[j - 1]) continue;
      const SegmEnds& f = O.Ends_[size_t(s2)];
      const double d1 = a.A * f.P1.X + a.B * f.P1.Y + a.C;
      const double d2 = a.A * f.P2.X + a.B * f.P2.Y + a.C;
      if ((d1 >= eps && d2 >= eps) || (d1 <= -eps && d2 <= -eps)) continue;
      Pair(s1, s2, d1, d2);
    }
  }

  static bool Opposite(double u, double v, double eps) { return (u > eps && v < -eps) || (v > eps && u < -eps); }

  bool InCell(const TDPoint& x) const { return O.PointCol(x.X) == Col && O.PointRow(x.Y) == Row; }

  void Pair(int32_t s1, int32_t s2, double d1, double d2) {
    const double eps = O.Eps;
    const TN_SegmData& a = O.Segms[size_t(s1)];
    const TN_SegmData& b = O.Segms[size_t(s2)];
    const SegmEnds& ea = O.Ends_[size_t(s1)];
    const SegmEnds& eb = O.Ends_[size_t(s2)];
    const TDPoint p1 = ea.P1, p2 = ea.P2, q1 = eb.P1, q2 = eb.P2;
    const double e1 = b.A * p1.X + b.B * p1.Y + b.C;
    const double e2 = b.A * p2.X + b.B * p2.Y + b.C;
    if ((e1 >= eps && e2 >= eps) || (e1 <= -eps && e2 <= -eps)) return;

    S1 = s1;
    S2 = s2;
    Reported = false;
    SameItem = a.LayerInd == b.LayerInd && a.ItemInd == b.ItemInd;
    if ((p1 == q1 && p2 == q2) || (p1 == q2 && p2 == q1)) {
      if (SameItem) Contact(1);
      return;
    }
    if (Opposite(d1, d2, eps) && Opposite(e1, e2, eps)) {
      TDPoint x;
      if (std::abs(a.A) > std::abs(a.B)) {
        x.Y = (b.A * a.C - a.A * b.C) / (a.A * b.B - b.A * a.B);
        x.X = -(a.B * x.Y + a.C) / a.A;
      } else {
        x.X = (b.B * a.C - a.B * b.C) / (a.B * b.A - b.B * a.A);
        x.Y = -(a.A * x.X + a.C) / a.B;
      }
      N_SnapDPointToGrid({0, 0}, {eps, eps}, x, x);
      if (InCell(x)) {
        X = x;
        Contact(2);
        Act(s1, 0, N_actAddPoint);
        Act(s2, 0, N_actAddPoint);
      }
      return;
    }

    Consecutive = SameItem && (b.SegmWord & N_SegmIndMask) == (a.SegmWord & N_SegmIndMask) + 1;
    if (!Touch(3, p1, s1, 0, s2, q1, q2)) return;
    if (!Touch(4, p2, s1, 1, s2, q1, q2)) return;
    if (!Touch(5, q1, s2, 0, s1, p1, p2)) return;
    Touch(6, q2, s2, 1, s1, p1, p2);
  }

  // The touch test of one end v (offset ownOff) of segment own against the
  // segment other from o1 to o2: the contact, the split of own at v and the
  // split of other at its equal end or the point added on it. False when v
  // lies in another cell: the pair is done there.
  bool Touch(int32_t kind, const TDPoint& v, int32_t own, int32_t ownOff, int32_t other, const TDPoint& o1,
             const TDPoint& o2) {
    if (!(N_DistToSegment(v, o1, o2) < O.Eps)) return true;
    if (!InCell(v)) return false;
    X = v;
    Contact(kind);
    SplitAt(own, ownOff);
    if (v == o1) SplitAt(other, 0);
    else if (v == o2) SplitAt(other, 1);
    else Act(other, 0, N_actAddPoint);
    return true;
  }

  // A split of segment s at its first (offset 0) or second vertex, unless
  // that is an end of its line or the vertex two consecutive segments share.
  void SplitAt(int32_t s, int32_t offset) {
    const int32_t i = O.Segms[size_t(s)].SegmWord & N_SegmIndMask;
    if (offset == 0 ? i == 0 : i >= O.Ends_[size_t(s)].Last) return;
    if (Consecutive && (s == S1) == (offset == 1)) return;
    Act(s, offset, N_actSplitLine);
  }

  void Contact(int32_t kind) {
    if (Self && !SameItem) return;
    const TN_SegmData& a = O.Segms[size_t(S1)];
    const TN_SegmData& b = O.Segms[size_t(S2)];
    O.Infos.push_back({a.LayerInd, a.ItemInd, a.SegmWord, b.LayerInd, b.ItemInd, b.SegmWord, kind});
  }

  std::string LayerName(int32_t layerInd) const { return O.ULines[size_t(layerInd)]->ObjName.str(); }

  void ReportSegm(int32_t s) {
    const TN_SegmData& d = O.Segms[size_t(s)];
    const SegmEnds& e = O.Ends_[size_t(s)];
    Strings->Add(p3::Format("  %8s Li=%.3d Si=%.2d  P1=(%7g, %7g)  P2=(%7g, %7g)", LayerName(d.LayerInd), d.ItemInd,
                            d.SegmWord & N_SegmIndMask, e.P1.X, e.P1.Y, e.P2.X, e.P2.Y));
  }

  // Records an action on segment s; the pair is reported with its first.
  void Act(int32_t s, int32_t offset, uint8_t type) {
    if (Self && !SameItem) return;
    if (!Reported) {
      Reported = true;
      if (O.CrossULines) {
        O.CrossULines->AddDSegment(O.Ends_[size_t(S1)].P1, O.Ends_[size_t(S1)].P2);
        O.CrossULines->AddDSegment(O.Ends_[size_t(S2)].P1, O.Ends_[size_t(S2)].P2);
      }
      if (V >= 2) {
        Strings->Add(p3::Format("***** CrossingInd=%.2d  CrossPoint=(%7g, %7g)", O.NumCrossings, X.X, X.Y));
        ReportSegm(S1);
        ReportSegm(S2);
      }
      ++O.NumCrossings;
    }
    const TN_SegmData& d = O.Segms[size_t(s)];
    const SegmEnds& e = O.Ends_[size_t(s)];
    const int32_t vert = (d.SegmWord & N_SegmIndMask) + offset;
    double rel = 1;
    TDPoint at{0, 0};
    if (type == N_actAddPoint) {
      rel = N_DPointsDist(e.P1, X) / N_DPointsDist(e.P1, e.P2);
      at = X;
    }
    TN_CSEAction act;
    act.LayerInd = d.LayerInd;
    act.ItemInd = d.ItemInd;
    act.VertInd = vert;
    act.RelDist = rel;
    act.ActType = type;
    act.VertCoords = at;
    O.Actions.push_back(act);
    if (V >= 3)
      Strings->Add(p3::Format("    %9s %.2d %8s Li=%.3d VSi=%.2d, RD=%.3f, VC=(%7g, %7g)",
                              type == N_actAddPoint ? "AddPoint" : "SplitLine", O.NumActions,
                              LayerName(d.LayerInd), d.ItemInd, vert, rel, at.X, at.Y));
    ++O.NumActions;
  }

  TN_StructSegms& O;
  p3::TStringList* Strings;
  const int32_t V;
  const bool Self;
  int32_t Row = 0, Col = 0;  // the current cell
  int32_t S1 = 0, S2 = 0;    // the current pair
  bool SameItem = false;
  bool Consecutive = false;  // S2 follows S1 in one line
  bool Reported = false;
  TDPoint X{};  // the contact point of the current test
};

void TN_StructSegms::CheckCrossings(p3::TStringList* strings, int32_t flags) {
  Search(*this, strings, flags).Run();
}

void TN_StructSegms::AddStatistics(p3::TStringList& strings, int32_t flags) {
  int64_t c1 = 0, cN = 0;
  SumListsSize = 0;
  NumComparisons = 0;
  MaxListSize = 0;
  for (int32_t i = 0, m = NumCells(); i < m; ++i) {
    const int32_t n = CellStarts[size_t(i) + 1] - CellStarts[size_t(i)];
    if (n == 1) {
      ++c1;
    } else if (n >= 2) {
      ++cN;
      SumListsSize += n;
      NumComparisons += int64_t(n) * (n - 1) / 2;
    }
    MaxListSize = std::max(MaxListSize, n);
  }
  const int64_t cells = NumCells();
  EmptyRectsPart = cells > 0 ? double(cells - cN) / double(cells) : 0;
  AverageListSize = cN > 0 ? double(SumListsSize) / double(cN) : 0;
  if (NumComparisons == 0) NumComparisons = -1;
  int64_t self = 0, same = 0;
  for (const TN_CSegmInfo& r : Infos) {
    if (r.LayerInd1 == r.LayerInd2 && r.ItemInd1 == r.ItemInd2) ++self;
    if (r.Kind == 1) ++same;
  }

  using p3::Format;
  strings.Add(" Structured Segments Statistics:");
  if (((flags >> 4) & 15) == 1) strings.Add("    (SelfCrossings Only)");
  strings.Add(Format("SumUlinesSize      = %3.1n KB", double(SumULinesSize) * 0.001));
  strings.Add(Format("NumSegments        = %2.0n (%3.1n KB)", double(NumSegms), double(Segms.size()) * 0.04));
  strings.Add(Format("NumX, NumY         = %d, %d", NumX, NumY));
  strings.Add(Format("BaseListsSize      = %2.0n (%3.1n KB)", double(cells), double(cells) * 0.004));
  strings.Add(Format("SumLists1Size      = %2.0n (%3.1n KB)", double(c1), double(c1) * 0.016));
  strings.Add(Format("SumListsNSize      = %2.0n (%3.1n KB)", double(SumListsSize),
                     double(SumListsSize) * 0.004 + double(cN) * 0.012));
  strings.Add(Format("AverageListSize    = %3.1f", AverageListSize));
  strings.Add(Format("MaxListSize        = %2.0n", double(MaxListSize)));
  strings.Add(Format("EmptyRectsPart (%s) = %2.3f", "%", EmptyRectsPart * 100));
  strings.Add(Format("Number of Comparisons = %2.0n", double(NumComparisons)));
  strings.Add(Format("(Max/Num) Comparisons = %3.1f",
                     double(NumSegms) * 0.5 * (double(NumSegms) - 1) / double(NumComparisons)));
  strings.Add("");
  strings.Add(Format("Number of Crossings   = %2.0n", double(NumCrossings)));
  strings.Add(Format("Num  Self Crossings   = %2.0n", double(self)));
  strings.Add(Format("Number of Same Segms. = %2.0n", double(same)));
  strings.Add(Format("Number of Actions     = %2.0n (%3.1n KB)", double(NumActions), double(NumActions) * 0.04));
  strings.Add(Format("Number of Info Recs.  = %2.0n (%3.1n KB)", double(Infos.size()), double(Infos.size()) * 0.028));
}

std::unique_ptr<TN_StructSegms> N_CheckSegmsCrossings(TN_ULines& lines, TN_ULines* crossLines, int32_t n, double b,
                                                      p3::TStringList* strings, int32_t flags) {
  auto s = std::make_unique<TN_StructSegms>();
  s->CrossULines = crossLines;
  s->AddULines(&lines);
  s->InitGrid(n == 0 ? 100 : n, -1, b);
  s->CheckCrossings(strings, flags);
  return s;
}
