// The value matrices' size, filling, interpolation, level adjustment and
// edge crossing tests, the border crossing list and the node texts. The
// tracing of isolines and isobands is in isolines.cpp.
#include "geo/value_matrices.h"

#include <cmath>
#include <cstdlib>

#include "base/array_helpers.h"
#include "geo/grid_tables.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace {

// Checks a new size and gives its node count.
int32_t VMCheckedNodes(int32_t NX, int32_t NY) {
  // Two nodes each way are the least that form a cell, and Resample and FillPlane divide by NX - 1
  // and NY - 1.
  P3_ASSERT(NX >= 2 && NY >= 2, "Bad dim!");
  return p3::CheckedMul32(NX, NY);
}

}  // namespace

// ---- TN_FVMatr ----

void TN_FVMatr::SetDims(int32_t NX, int32_t NY) {
  if (NX == VMNX && NY == VMNY) return;
  // The size is checked before any member changes, so a refused one leaves the matrix as it was.
  const int32_t n = VMCheckedNodes(NX, NY);
  VMNX = NX;
  VMNY = NY;
  VMNumNodes = n;
  VMElems = TN_FArray(n);
  for (float& v : VMElems) v = 0;
}

void TN_FVMatr::SetFromDoubles(const double* Values, int32_t NX, int32_t NY) {
  SetDims(NX, NY);
  float* e = VMElems.data();
  for (int32_t k = 0; k < VMNumNodes; ++k) e[k] = float(Values[k]);
}

double TN_FVMatr::ValueAt(uint8_t Mode, double X, double Y) const {
  return N_GridValueAt(VMElems.data(), VMNX, VMNY, Mode, X, Y);
}

void TN_FVMatr::Resample(const TN_FVMatr& Src, uint8_t Mode) {
  // The steps map the last node onto the last node: from 3 source columns to 5 here, sx is 2 / 4 =
  // 0.5, and column 3 reads the source at 1.5.
  const double sx = double(Src.VMNX - 1) / (VMNX - 1), sy = double(Src.VMNY - 1) / (VMNY - 1);
  float* e = VMElems.data();
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i) e[j * VMNX + i] = float(Src.ValueAt(Mode, i * sx, j * sy));
}

double TN_FVMatr::AdjustLevel(double Level) const {
  const float* e = VMElems.data();
  for (int32_t k = 0; k < VMNumNodes; ++k) {
    if (double(e[k]) == Level) {
      // The step is relative to the level's size; the tiny constant moves a level of 0, which the
      // relative part alone would leave in place.
      Level = Level + std::fabs(Level) * 1.1920928955E-7 + 1E-30;
      // The raised level may now equal a node that was already passed, so the scan restarts; the
      // loop's ++k makes this 0.
      k = -1;  // all nodes again
    }
  }
  return Level;
}

bool TN_FVMatr::CrossTest(double a, double b, int32_t WalkSide) {
  // Both comparisons are strict, so an edge with an end exactly on the level counts as not
  // crossed. This is why levels go through AdjustLevel before tracing.
  if (a < VMLevel && VMLevel < b) {
    // The values rise from a to b here, and the walk sees a rise only if it runs the same way.
    // With values 1 and 5 and level 3, a horizontal edge is rising on side 0 and falling on side
    // 2.
    VMRising = VMSide == WalkSide;
    return true;
  }
  if (a > VMLevel && VMLevel > b) {
    VMRising = VMSide != WalkSide;
    return true;
  }
  return false;
}

// Side 0 walks horizontal edges along their direction, side 1 vertical ones.
bool TN_FVMatr::CrossesHorEdge(int32_t p) { return CrossTest(VMElems.data()[p], VMElems.data()[p + 1], 0); }
bool TN_FVMatr::CrossesVertEdge(int32_t p) { return CrossTest(VMElems.data()[p], VMElems.data()[p + VMNX], 1); }

TDPoint TN_FVMatr::HorCrossPoint(int32_t p, double L) const {
  const double a = VMElems.data()[p], b = VMElems.data()[p + 1];
  // Column plus the linear fraction along the edge. With VMNX 4, p 5, node values 2 and 6 and L 3,
  // the point is (1.25, 1). The two values must differ, which holds for an edge that passed the
  // crossing test.
  return {p % VMNX + (L - a) / (b - a), double(p / VMNX)};
}

TDPoint TN_FVMatr::VertCrossPoint(int32_t p, double L) const {
  const double a = VMElems.data()[p], b = VMElems.data()[p + VMNX];
  // p / VMNX is an integer division, so the row is whole before the fraction is added.
  return {double(p % VMNX), p / VMNX + (L - a) / (b - a)};
}

void TN_FVMatr::CollectBorderCrossings(TN_VMSidesList& List, double A, double B) {
  List.clear();
  List.reserve(20);
  auto test = [&](int32_t node, int32_t side) {
    const bool hor = side % 2 == 0;
    VMSide = side;
    // Level A is tested first, so two crossings on one edge are listed in level order, not by
    // their position along it.
    for (int32_t lev = 0; lev < (B != A ? 2 : 1); ++lev) {
      VMLevel = lev == 0 ? A : B;
      if (hor ? CrossesHorEdge(node) : CrossesVertEdge(node)) {
        if (List.size() == List.capacity()) List.reserve(size_t(N_NewLength(int32_t(List.size()) + 1)));
        List.push_back({node, side, VMRising, uint8_t(lev == 0)});
      }
    }
  };
  const int32_t NX = VMNX, NY = VMNY;
  // The four loops visit the edges in walking order, but an edge is always named by its lower node
  // index. For a 4 by 3 matrix the nodes are 0, 1, 2 on side 0, then 3, 7 on side 1, then 10, 9, 8
  // on side 2, then 4, 0 on side 3.
  for (int32_t k = 0; k <= NX - 2; ++k) test(k, 0);
  for (int32_t j = 0; j <= NY - 2; ++j) test(NX * j + NX - 1, 1);
  for (int32_t k = 0; k <= NX - 2; ++k) test(NX * NY - 2 - k, 2);
  for (int32_t k = 0; k <= NY - 2; ++k) test(NX * (NY - 2 - k), 3);
  List.shrink_to_fit();
}

void TN_FVMatr::NodesToStrings(int32_t Mode, std::string_view Fmt, int32_t Stride, p3::HString* Buf) const {
  if (Mode != 0 && Mode != 1) return;
  auto* base = reinterpret_cast<char*>(Buf);
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i) {
      const int64_t k = int64_t(j) * VMNX + i;
      // Stride counts bytes, so the strings may be fields inside larger records. They are assigned
      // to, not constructed, so each slot must already hold a valid string.
      auto* s = reinterpret_cast<p3::HString*>(base + k * Stride);
      *s = p3::HString(Mode == 0 ? p3::Format(Fmt, i, j) : p3::Format(Fmt, double(VMElems.data()[k])));
    }
}

// ---- TN_DVMatr ----

void TN_DVMatr::SetDims(int32_t NX, int32_t NY) {
  if (NX == VMNX && NY == VMNY) return;
  const int32_t n = VMCheckedNodes(NX, NY);
  VMNX = NX;
  VMNY = NY;
  VMNumNodes = n;
  VMElems = TN_DArray(n);
  Clear();
}

void TN_DVMatr::Clear() {
  for (double& v : VMElems) v = 0;
}

namespace {
template <class T>
void DVMCopy(TN_DVMatr& M, const T* Values, int32_t NX, int32_t NY) {
  // Values are read row by row and must hold NX * NY numbers.
  M.SetDims(NX, NY);
  double* e = M.VMElems.data();
  for (int32_t k = 0; k < M.VMNumNodes; ++k) e[k] = double(Values[k]);
}
}  // namespace

void TN_DVMatr::SetFromInts(const int32_t* Values, int32_t NX, int32_t NY) { DVMCopy(*this, Values, NX, NY); }
void TN_DVMatr::SetFromFloats(const float* Values, int32_t NX, int32_t NY) { DVMCopy(*this, Values, NX, NY); }
void TN_DVMatr::SetFromDoubles(const double* Values, int32_t NX, int32_t NY) { DVMCopy(*this, Values, NX, NY); }

void TN_DVMatr::FillLinear(double A, double B, double C) {
  double* e = VMElems.data();
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i) e[j * VMNX + i] = A + B * i + C * j;
}

void TN_DVMatr::FillPlane(double A, double B, double C) {
  double* e = VMElems.data();
  // B - A and C - A are the full rises across the matrix, not steps per node: with 5 columns, A =
  // C = 10 and B = 30, column 2 gets 20.
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i)
      e[j * VMNX + i] = A + (B - A) * i / (VMNX - 1) + (C - A) * j / (VMNY - 1);
}

void TN_DVMatr::AddParaboloid(TDPoint Centre, double C, double B, double A) {
  double* e = VMElems.data();
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i) {
      const double dx = i - Centre.X, dy = j - Centre.Y;
      // The term is added to what the nodes hold, so several calls pile up; a fresh surface needs
      // Clear or a fill first.
      e[j * VMNX + i] += C + B * dx * dx + A * dy * dy;
    }
}

void TN_DVMatr::AddExpPeak(TDPoint Centre, double P, double Q, double RX, double RY) {
  double* e = VMElems.data();
  for (int32_t j = 0; j < VMNY; ++j)
    for (int32_t i = 0; i < VMNX; ++i) {
      // Offsets are measured in radii, so RX and RY must not be zero. The centre gains P, and far
      // nodes gain nearly Q.
      const double dx = (i - Centre.X) / RX, dy = (j - Centre.Y) / RY;
      e[j * VMNX + i] += Q + (P - Q) * std::exp(-std::sqrt(dx * dx + dy * dy));
    }
}
