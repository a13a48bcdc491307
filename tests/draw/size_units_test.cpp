// Sizes with units to pixels (every unit, carried remainders without
// drift, halves to even, percent bases of points and rects) and the cell
// distribution (gaps in per cent and pixels, margins, whole pixels,
// centring, N = 0).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "draw/context.h"
#include "recording_context.h"
#include "heap_leak_check.h"

namespace {

struct SizeUnitsTest : HeapLeakCheck {
  std::unique_ptr<TN_GlobCont> GC;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    GC = std::make_unique<TN_GlobCont>();
    TN_GlobCont& G = *GC;
    p3test::AttachRecordingCanvas(G);
    G.DstOCanv->ShiftLSUPix = 2.0;
    G.DstOCanv->LineLSUPix = 3.0;  // never used by the sizes
    G.mmPixCoefX = 4.0;
    G.mmPixCoefY = 100.0;  // never used: millimetres take X on both axes
    G.PercentBase = 200;
  }
  void TearDown() override {
    GC.reset();
    HeapLeakCheck::TearDown();
  }
};

TEST_F(SizeUnitsTest, UnitsAndRounding) {
  TN_GlobCont& G = *GC;
  struct Case {
    uint8_t Unit;
    float Value;
    double WantD;
    int32_t Want;
  } Cases[] = {
      {N_msuLSU, 10.25f, 20.5, 20},   {N_msuMM, 2.5f, 10, 10},       {N_msuPixels, 7, 7, 7},
      {N_msuPercents, 10, 20, 20},    {N_msuUser, 10, 0, 0},         {N_msuSpecial1, 10, 0, 0},
      {N_msuUnknown, 10, 0, 0},       {N_msuPixels, 2.5f, 2.5, 2},   {N_msuPixels, 3.5f, 3.5, 4},
      {N_msuPixels, -2.5f, -2.5, -2}, {N_msuLSU, 1.25f, 2.5, 2},     {N_msuPercents, 0.75f, 1.5, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "unit " << int(C.Unit) << " value " << C.Value);
    EXPECT_EQ(G.SizeToPix(C.Unit, nullptr, C.Value), C.Want);
    EXPECT_NEAR(G.SizeToDPix(C.Unit, C.Value), C.WantD, 1e-9);
  }
}

TEST_F(SizeUnitsTest, CarriedRemainders) {
  TN_GlobCont& G = *GC;
  // Three sizes of 1.4 pixels: 1, 2, 1 (total 4 = round(4.2)).
  float r = 0;
  std::vector<int32_t> got;
  for (int i = 0; i < 3; ++i) got.push_back(G.SizeToPix(N_msuPixels, &r, 1.4f));
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 1}));
  EXPECT_NEAR(r, 0.2f, 1e-5);
  // A long row of sizes never drifts from the rounded total.
  r = 0;
  int32_t sum = 0;
  for (int i = 0; i < 1000; ++i) sum += G.SizeToPix(N_msuMM, &r, 0.33f);
  EXPECT_NEAR(sum, 1000 * 0.33 * 4.0, 1.0);
  // Units without a conversion leave the remainder as it was.
  for (uint8_t u : {N_msuUser, N_msuSpecial1, N_msuUnknown}) {
    r = 0.375f;
    EXPECT_EQ(G.SizeToPix(u, &r, 50), 0);
    EXPECT_EQ(r, 0.375f);
  }
}

TEST_F(SizeUnitsTest, PointsAndRects) {
  TN_GlobCont& G = *GC;
  const TN_MPointSize P{50, 25, N_msuPercents, N_msuPercents, {}};
  EXPECT_EQ(G.SizeToPixPoint(P), (TPoint{100, 50}));  // both on PercentBase
  G.PercentBaseX = 40;
  EXPECT_EQ(G.SizeToPixPoint(P), (TPoint{20, 50}));
  G.PercentBaseY = 8;
  float rem[2] = {0.25f, 0};
  EXPECT_EQ(G.SizeToPixPoint(P, rem), (TPoint{20, 2}));
  EXPECT_FLOAT_EQ(rem[0], 0.25f);
  EXPECT_NEAR(rem[1], 0.0f, 1e-6);
  EXPECT_EQ(G.PercentBase, 200);  // restored
  // Millimetres take the X coefficient on the Y axis as well.
  EXPECT_EQ(G.SizeToPixPoint({1, 2.5f, N_msuMM, N_msuMM, {}}), (TPoint{4, 10}));
  EXPECT_EQ(G.SizeToPixRect({1, 2, 3, 4, N_msuMM, N_msuMM, N_msuMM, N_msuMM}), (TRect{4, 8, 12, 16}));
  // The rect keeps PercentBase on all four sides.
  const TN_MRectSize R{1, 10, 3, 2.5f, N_msuLSU, N_msuPercents, N_msuMM, N_msuPixels};
  EXPECT_EQ(G.SizeToPixRect(R), (TRect{2, 20, 12, 2}));
  float rem4[4] = {0.4f, 0, 0, 0.5f};
  EXPECT_EQ(G.SizeToPixRect(R, rem4), (TRect{2, 20, 12, 3}));
  EXPECT_NEAR(rem4[0], 0.4f, 1e-6);
  EXPECT_NEAR(rem4[3], 0.0f, 1e-6);
  // The unrounded forms take their own bases.
  EXPECT_FLOAT_EQ(G.SizeToFPix(N_msuPercents, 30, 15), 4.5f);
  EXPECT_FLOAT_EQ(G.SizeToFPix(N_msuMM, 30, 0.3f), 1.2f);
  const TFPoint F = G.SizeToFPixPoint({10, 1.5f, N_msuPercents, N_msuLSU, {}}, {5, 1000});
  EXPECT_FLOAT_EQ(F.X, 0.5f);
  EXPECT_FLOAT_EQ(F.Y, 3.0f);
}

TN_CellsDistrParams Cells(uint8_t Flags, TN_MPointSize Margins, TN_MScalSize Cell, TN_MScalSize Gap) {
  TN_CellsDistrParams P{};
  P.Flags = Flags;
  P.Margins = Margins;
  P.CellSize = Cell;
  P.Gap = Gap;
  return P;
}

TEST_F(SizeUnitsTest, DistributeCells) {
  TN_GlobCont& G = *GC;
  const TN_MPointSize none{0, 0, N_msuPixels, N_msuPixels, {}};
  struct Case {
    const char* Name;
    int32_t N, L;
    TN_CellsDistrParams P;
    std::vector<TPoint> Want;
  } Cases[] = {
      {"10 % gaps", 4, 100, Cells(0, none, {0, 0, {}}, {10, N_msuPercents, {}}),
       {{0, 22}, {26, 48}, {51, 73}, {77, 99}}},
      {"pixel gaps and margins", 3, 100, Cells(0, {10, 6, N_msuPixels, N_msuPixels, {}}, {0, 0, {}}, {3, 2, {}}),
       {{10, 35}, {39, 64}, {68, 93}}},
      {"given cell, gap in per cent of it", 3, 100, Cells(0, none, {20, 2, {}}, {50, N_msuPercents, {}}),
       {{0, 19}, {30, 49}, {60, 79}}},
      {"given cell, centred", 3, 100, Cells(N_cdfCentre, none, {20, 2, {}}, {10, 2, {}}),
       {{5, 24}, {35, 54}, {65, 84}}},
      {"whole pixels: 10.6 and 2.5 become 11 and 2", 3, 100,
       Cells(N_cdfWholePixels, none, {10.6f, 2, {}}, {2.5f, 2, {}}), {{0, 10}, {13, 23}, {26, 36}}},
      {"whole pixels without carry", 2, 100, Cells(N_cdfWholePixels, none, {10.2f, 2, {}}, {2.5f, 2, {}}),
       {{0, 9}, {12, 21}}},
      {"cell size in per cent of L", 2, 200, Cells(0, none, {25, N_msuPercents, {}}, {10, 2, {}}),
       {{0, 49}, {60, 109}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_IPArray out;
    G.DistributeCells(C.N, C.L, out, C.P);
    ASSERT_GE(out.Length(), C.N);
    EXPECT_EQ(std::vector<TPoint>(out.data(), out.data() + C.N), C.Want);
    EXPECT_EQ(G.PercentBase, float(C.L));
  }
}

TEST_F(SizeUnitsTest, DistributeNothingAndKeepLongerArrays) {
  TN_GlobCont& G = *GC;
  TN_IPArray out;
  out.SetLength(5);
  out[0] = {-7, -7};
  G.PercentBase = 33;
  const TN_CellsDistrParams P = Cells(0, {0, 0, 2, 2, {}}, {0, 0, {}}, {10, N_msuPercents, {}});
  G.DistributeCells(0, 100, out, P);
  EXPECT_EQ(out.Length(), 5);
  EXPECT_EQ(out[0], (TPoint{-7, -7}));
  EXPECT_EQ(G.PercentBase, 33);
  G.DistributeCells(2, 21, out, P);
  EXPECT_EQ(out.Length(), 5);  // grown only when too short
  EXPECT_EQ(out[0], (TPoint{0, 9}));
  EXPECT_EQ(out[1], (TPoint{11, 20}));
}

}  // namespace
