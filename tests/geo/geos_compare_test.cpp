// The ring clipper and the point-in-ring test against GEOS (fixed seeds):
// clipped areas equal the area of GEOSIntersection with the rectangle's
// polygon (after GEOSMakeValid for rings that touch or fold on themselves)
// on random star-shaped rings, spikes, rings of no area, rings pinched at a
// point of each edge and corner, and random rings on an integer grid with
// many vertices on the border; every output point lies in the closed
// rectangle and every ring is closed. Locations equal GEOSContains away
// from the ring.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geo/clipping.h"
#include "geo/layer_init.h"
#include "geo/rings.h"

namespace {

using Pts = std::vector<TDPoint>;

// A simple closed ring, star-shaped about (CX, CY), running the way border
// positions grow (clockwise as seen with Y downward); angle gaps stay under
// 180 degrees.
Pts StarRing(std::mt19937& Rng, double CX, double CY, double R0, double R1, int K) {
  std::uniform_real_distribution<double> U(0, 1);
  Pts P;
  for (int i = 0; i < K; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.8 * U(Rng)) / K;
    const double r = R0 + (R1 - R0) * U(Rng);
    P.push_back({CX + r * std::cos(a), CY + r * std::sin(a)});
  }
  P.push_back(P.front());
  return P;
}

double SignedArea(const TDPoint* P, int32_t N) {
  double S = 0;
  for (int32_t i = 0; i + 1 < N; ++i) S += P[i].X * P[i + 1].Y - P[i + 1].X * P[i].Y;
  return S / 2;
}

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
  GEOSGeometry* Polygon(const Pts& P) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(P.size()), 2);
    for (unsigned i = 0; i < P.size(); ++i) GEOSCoordSeq_setXY_r(h, s, i, P[i].X, P[i].Y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
  }
  double Area(const GEOSGeometry* g) const {
    double a = 0;
    GEOSArea_r(h, g, &a);
    return a;
  }
  // The area of the ring's polygon (made valid first when it is not) within
  // the rectangle.
  double ClippedArea(const Pts& Ring, const TFRect& R) const {
    GEOSGeometry* poly = Polygon(Ring);
    if (GEOSisValid_r(h, poly) != 1) {
      GEOSGeometry* valid = GEOSMakeValid_r(h, poly);
      GEOSGeom_destroy_r(h, poly);
      poly = valid;
    }
    const double a = ClippedArea(poly, R);
    GEOSGeom_destroy_r(h, poly);
    return a;
  }
  double ClippedArea(const GEOSGeometry* Poly, const TFRect& R) const {
    GEOSGeometry* rect =
        Polygon({{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}, {R.Left, R.Top}});
    GEOSGeometry* cut = GEOSIntersection_r(h, Poly, rect);
    EXPECT_NE(cut, nullptr);
    const double a = cut ? Area(cut) : -1;
    if (cut) GEOSGeom_destroy_r(h, cut);
    GEOSGeom_destroy_r(h, rect);
    return a;
  }
};

// Clips Ring in the sense it runs; checks that every output ring is closed
// and inside R; returns the size of the output's signed area (rings
// against the sense count negative, so a hole given as a ring of its own
// is taken off).
double OurClippedArea(const Pts& Ring, const TFRect& R, const std::string& What) {
  static TN_IArray L(5);
  static TN_ADPArray Rings(5);
  const double s = SignedArea(Ring.data(), int32_t(Ring.size()));
  const int32_t nr = N_ClipDRingByRect(R, s >= 0 ? 0 : 1, Ring.data(), int32_t(Ring.size()), L, Rings);
  double sum = 0;
  for (int32_t i = 0; i < nr; ++i) {
    const TDPoint* p = Rings[i].data();
    const int32_t m = L[i];
    EXPECT_GE(m, 2) << What;
    if (m < 1) continue;
    EXPECT_EQ(p[0], p[m - 1]) << "ring " << i << " not closed: " << What;
    for (int32_t j = 0; j < m; ++j) EXPECT_EQ(N_DPointOutCode(p[j], R), 0) << What;
    sum += SignedArea(p, m);
  }
  // Single precision gives the same rings where the points are singles.
  bool singles = true;
  for (const TDPoint& p : Ring) singles &= double(float(p.X)) == p.X && double(float(p.Y)) == p.Y;
  if (singles) {
    static TN_AFPArray FRings(5);
    std::vector<TFPoint> f;
    for (const TDPoint& p : Ring) f.push_back({float(p.X), float(p.Y)});
    const int32_t nf = N_ClipFRingByRect(R, s >= 0 ? 0 : 1, f.data(), int32_t(f.size()), L, FRings);
    EXPECT_EQ(nf, nr) << What;
    double fsum = 0;
    for (int32_t i = 0; i < nf; ++i) {
      Pts q;
      for (int32_t j = 0; j < L[i]; ++j) q.push_back({FRings[i][j].X, FRings[i][j].Y});
      EXPECT_EQ(q.front(), q.back()) << What;
      fsum += SignedArea(q.data(), int32_t(q.size()));
    }
    // Crossing points rounded to singles move the area by about 1e-7 of it.
    const double rectArea = (double(R.Right) - R.Left) * (double(R.Bottom) - R.Top);
    EXPECT_NEAR(s >= 0 ? fsum : -fsum, s >= 0 ? sum : -sum, 1e-6 * rectArea) << "single precision: " << What;
  }
  return s >= 0 ? sum : -sum;
}

std::string DescribeClipCase(const Pts& Ring, const TFRect& R) {
  std::string t = "rect (" + std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Right) +
                  " " + std::to_string(R.Bottom) + ") ring";
  for (const TDPoint& p : Ring) t += " (" + std::to_string(p.X) + " " + std::to_string(p.Y) + ")";
  return t;
}

// The envelope rounded outward to singles, so that no point of the ring
// falls outside it.
TFRect OuterEnvelope(const Pts& P) {
  double l = P[0].X, t = P[0].Y, r = l, b = t;
  for (const TDPoint& p : P) {
    l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
  }
  auto Down = [](double v) { float f = float(v); return f > v ? std::nextafter(f, -INFINITY) : f; };
  auto Up = [](double v) { float f = float(v); return f < v ? std::nextafter(f, INFINITY) : f; };
  return {Down(l), Down(t), Up(r), Up(b)};
}

TEST(GeoGeos, ClippedAreasOfStarRingsMatchIntersection) {
  N_InitGeoLayer();
  Geos g;
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> U(0, 1);
  TN_IArray L(5);
  TN_ADPArray Rings(5);
  int compared = 0, nonEmpty = 0;
  for (int n = 0; n < 300; ++n) {
    Pts ring = StarRing(rng, 100 * U(rng), 100 * U(rng), 5 + 10 * U(rng), 20 + 40 * U(rng), 5 + int(rng() % 60));
    for (int sense = 0; sense < 2; ++sense) {
      if (sense) std::reverse(ring.begin(), ring.end());
      GEOSGeometry* poly = g.Polygon(ring);
      for (int k = 0; k < 4; ++k) {
        const float x = float(-20 + 140 * U(rng)), y = float(-20 + 140 * U(rng));
        const TFRect r{x, y, x + float(1 + 60 * U(rng)), y + float(1 + 60 * U(rng))};
        const int32_t nr = N_ClipDRingByRect(r, sense, ring.data(), int32_t(ring.size()), L, Rings);
        double ours = 0;
        for (int32_t i = 0; i < nr; ++i) {
          const TDPoint* p = Rings[i].data();
          const int32_t m = L[i];
          ASSERT_GE(m, 2);
          EXPECT_EQ(p[0], p[m - 1]) << "ring " << i << " not closed, case " << n;
          for (int32_t j = 0; j < m; ++j) ASSERT_EQ(N_DPointOutCode(p[j], r), 0) << "case " << n;
          ours += SignedArea(p, m);
        }
        const double theirs = g.ClippedArea(poly, r);
        // The rings run in the input's sense (the whole rectangle always
        // clockwise as seen); all of one sign, so the sum's size is the area.
        ours = std::abs(ours);
        const double rectArea = (double(r.Right) - r.Left) * (double(r.Bottom) - r.Top);
        EXPECT_NEAR(ours, theirs, 1e-9 * rectArea) << "case " << n << " sense " << sense << " rect " << k;
        ++compared;
        nonEmpty += theirs > 0;
      }
      GEOSGeom_destroy_r(g.h, poly);
    }
  }
  EXPECT_EQ(compared, 2400);
  EXPECT_GT(nonEmpty, 300);  // the cases exercise real clipping
}

// Spikes in and out, rings of no area, rings with a loop on the border:
// the border records at one position must join the right pieces.
TEST(GeoGeos, SpikesAndRingsOfNoArea) {
  N_InitGeoLayer();
  Geos g;
  struct Case {
    const char* what;
    Pts ring;
    TFRect rect = {0, 0, 10, 10};
  };
  const Case cases[] = {
      {"spike in through the top", {{-5, -5}, {15, -5}, {15, -1}, {5, -1}, {5, 5}, {5, -1}, {-5, -1}, {-5, -5}}},
      {"spike in, tip on the far edge", {{-5, -5}, {15, -5}, {15, -1}, {5, -1}, {5, 10}, {5, -1}, {-5, -1}, {-5, -5}}},
      {"spike in through a corner", {{-5, -5}, {-1, -5}, {0, 0}, {6, 6}, {0, 0}, {-5, -1}, {-5, -5}}},
      {"spike in from the left", {{-8, 0}, {-1, 0}, {-1, 5}, {7, 5}, {-1, 5}, {-1, 9}, {-8, 9}, {-8, 0}}},
      {"spike out through the bottom", {{2, 2}, {8, 2}, {8, 8}, {5, 8}, {5, 15}, {5, 8}, {2, 8}, {2, 2}}},
      {"spike out through a corner", {{2, 2}, {8, 2}, {8, 8}, {15, 15}, {8, 8}, {2, 8}, {2, 2}}},
      {"spike out through the right", {{2, 2}, {8, 2}, {8, 5}, {20, 5}, {8, 5}, {8, 8}, {2, 8}, {2, 2}}},
      {"spikes out and in", {{-5, -5}, {15, -5}, {15, 15}, {4, 15}, {4, 3}, {4, 15}, {-5, 15}, {-5, -5}}},
      {"no area, across", {{-5, 5}, {15, 5}, {5, 5}, {-5, 5}}},
      {"no area, across twice", {{-5, 5}, {15, 5}, {-5, 5}, {15, 5}, {-5, 5}}},
      {"no area, diagonal", {{-5, -5}, {15, 15}, {3, 3}, {-5, -5}}},
      {"no area, on the border", {{0, 0}, {10, 0}, {5, 0}, {0, 0}}},
      {"no area, in and out through one point", {{-5, 5}, {5, 5}, {-5, 5}, {-5, 5}}},
      {"loop on the border", {{5, 9}, {6, 8}, {8, 8}, {8, 9}, {6, 8}, {5, 10}, {5, 9}}, {6, 6, 7, 11}},
      {"notch at a corner, runs along two edges",
       {{3, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {8, 1}, {9, 1}, {9, 2}, {8, 2}, {8, 3}, {7, 3}, {7, 2}, {6, 2},
        {6, 3}, {7, 3}, {7, 4}, {6, 4}, {6, 5}, {5, 5}, {5, 4}, {3, 4}, {3, 2}, {2, 2}, {2, 1}, {3, 1}, {3, 0}},
       {4, 0, 7, 3}},
  };
  for (const Case& c : cases) {
    for (int sense = 0; sense < 2; ++sense) {
      Pts ring = c.ring;
      if (sense) std::reverse(ring.begin(), ring.end());
      const TFRect rr = c.rect;
      const std::string what = std::string(c.what) + (sense ? " reversed" : "") + ": " + DescribeClipCase(ring, rr);
      EXPECT_NEAR(OurClippedArea(ring, rr, what), g.ClippedArea(ring, rr), 1e-9) << what;
    }
  }
}

// Two lobes that meet at one vertex, the vertex on each edge, at each corner
// and inside; the lobes point in the eight directions, cross the border or
// not, and run in the same sense (a pinched ring) or the second inside the
// first against it (a hole touching the outline).
TEST(GeoGeos, PinchedRingsOnEveryEdgeAndCorner) {
  N_InitGeoLayer();
  Geos g;
  const TFRect r{0, 0, 10, 10};
  const TDPoint pinches[] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {3, 7}};
  auto Q = [](double v) { return std::round(v * 4) / 4; };
  auto Tip = [&](TDPoint v, double deg, double rad) {
    const double a = deg * std::numbers::pi / 180;
    return TDPoint{Q(v.X + rad * std::cos(a)), Q(v.Y + rad * std::sin(a))};
  };
  int compared = 0;
  for (const TDPoint& v : pinches) {
    for (int a1 = 0; a1 < 8; ++a1) {
      for (int a2 = 0; a2 < 8; ++a2) {
        for (double rad : {3.0, 7.0}) {
          for (int kind = 0; kind < 2; ++kind) {
            Pts ring;
            if (kind == 0) {
              const int d = (a2 - a1 + 8) % 8;
              if (d < 2 || d > 6) continue;  // lobes of 40 degrees, 90 apart at least
              ring = {v, Tip(v, 45 * a1 - 20, rad), Tip(v, 45 * a1 + 20, rad),
                      v, Tip(v, 45 * a2 - 20, 7),   Tip(v, 45 * a2 + 20, 7),
                      v};
            } else {
              if (a2 != 0) continue;
              ring = {v, Tip(v, 45 * a1 - 40, 8),       Tip(v, 45 * a1 + 40, 8),
                      v, Tip(v, 45 * a1 + 15, rad / 2), Tip(v, 45 * a1 - 15, rad / 2),
                      v};
            }
            // the area within the rectangle is the region's, whichever way
            // its outline runs: GEOS works it out once for both senses
            const double theirs = g.ClippedArea(ring, r);
            for (int sense = 0; sense < 2; ++sense) {
              if (sense) std::reverse(ring.begin(), ring.end());
              const std::string what = DescribeClipCase(ring, r);
              EXPECT_NEAR(OurClippedArea(ring, r, what), theirs, 1e-9) << what;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 800);
}

// The outline of a random 4-connected set of grid cells, walked with the
// cells on the right and turning right where two cells meet at a corner
// only: rings that touch themselves at vertices, with runs along grid
// lines and vertices on every grid point they pass (some dropped).
Pts GridCellOutline(std::mt19937& Rng, int G, int Cells) {
  std::vector<char> in(size_t(G * G), 0);
  std::vector<std::pair<int, int>> list{{int(Rng() % G), int(Rng() % G)}};
  in[size_t(list[0].second * G + list[0].first)] = 1;
  while (int(list.size()) < Cells) {
    const auto [x, y] = list[Rng() % list.size()];
    static const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    const int d = int(Rng() % 4), nx = x + dx[d], ny = y + dy[d];
    if (nx < 0 || ny < 0 || nx >= G || ny >= G || in[size_t(ny * G + nx)]) continue;
    in[size_t(ny * G + nx)] = 1;
    list.push_back({nx, ny});
  }
  auto Cell = [&](int x, int y) { return x >= 0 && y >= 0 && x < G && y < G && in[size_t(y * G + x)]; };
  // Directed outline edges with the cell on the right (Y down): per vertex
  // the outgoing directions 0 +X, 1 +Y, 2 -X, 3 -Y.
  auto Out = [&](int x, int y, int d) {
    switch (d) {
      case 0:
        return Cell(x, y) && !Cell(x, y - 1);
      case 1:
        return Cell(x - 1, y) && !Cell(x, y);
      case 2:
        return Cell(x - 1, y - 1) && !Cell(x - 1, y);
      default:
        return Cell(x, y - 1) && !Cell(x - 1, y - 1);
    }
  };
  int sx = G, sy = G;
  for (int y = 0; y < G && sx == G; ++y)
    for (int x = 0; x < G; ++x)
      if (Cell(x, y)) {
        sx = x, sy = y;
        break;
      }
  static const int vx[] = {1, 0, -1, 0}, vy[] = {0, 1, 0, -1};
  Pts ring{{double(sx), double(sy)}};
  int x = sx, y = sy, d = 0;
  do {
    x += vx[d], y += vy[d];
    // Turn right first, then straight, then left.
    for (int t : {1, 0, 3, 2}) {
      if (Out(x, y, (d + t) % 4)) {
        d = (d + t) % 4;
        break;
      }
    }
    ring.push_back({double(x), double(y)});
  } while (x != sx || y != sy || d != 0);
  // Drop some vertices in the middle of straight runs.
  Pts kept{ring[0]};
  for (size_t i = 1; i + 1 < ring.size(); ++i) {
    const bool straight = (ring[i].X - ring[i - 1].X) * (ring[i + 1].Y - ring[i].Y) ==
                          (ring[i].Y - ring[i - 1].Y) * (ring[i + 1].X - ring[i].X);
    if (!straight || Rng() % 3 != 0) kept.push_back(ring[i]);
  }
  kept.push_back(ring.back());
  return kept;
}

// A star-shaped ring with vertices on the integer grid (may fold; the
// oracle makes it valid).
Pts GridStarRing(std::mt19937& Rng, int G) {
  std::uniform_real_distribution<double> U(0, 1);
  const double cx = 2 + (G - 4) * U(Rng), cy = 2 + (G - 4) * U(Rng);
  const int k = 3 + int(Rng() % 12);
  Pts ring;
  for (int i = 0; i < k; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.8 * U(Rng)) / k, rad = 1 + (G / 2.0) * U(Rng);
    ring.push_back({std::round(cx + rad * std::cos(a)), std::round(cy + rad * std::sin(a))});
  }
  ring.push_back(ring.front());
  return ring;
}

TEST(GeoGeos, RandomGridRingsWithBorderVertices) {
  N_InitGeoLayer();
  Geos g;
  std::mt19937 rng(8383);
  int compared = 0, nonEmpty = 0, pinched = 0;
  for (int n = 0; n < 4000; ++n) {
    const int G = 10;
    const Pts ring = n % 2 ? GridCellOutline(rng, G, 3 + int(rng() % 30)) : GridStarRing(rng, G);
    if (SignedArea(ring.data(), int32_t(ring.size())) == 0) continue;
    int l = int(rng() % (G + 2)) - 1, t = int(rng() % (G + 2)) - 1;
    const TFRect rect{float(l), float(t), float(l + 1 + int(rng() % G)), float(t + 1 + int(rng() % G))};
    std::vector<TDPoint> sorted(ring.begin(), ring.end() - 1);
    std::sort(sorted.begin(), sorted.end(),
              [](TDPoint a, TDPoint b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
    pinched += std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    const std::string what = "case " + std::to_string(n) + " " + DescribeClipCase(ring, rect);
    const double theirs = g.ClippedArea(ring, rect);
    EXPECT_NEAR(OurClippedArea(ring, rect, what), theirs, 1e-9) << what;
    ++compared;
    nonEmpty += theirs > 0;
  }
  EXPECT_GE(compared, 3000);
  EXPECT_GT(nonEmpty, 1500);
  EXPECT_GT(pinched, 150);
}

// Parts of a ring joined by an edge walked there and back (a doubled edge)
// and lobes that meet at a vertex on the view's edge. The doubled edge's
// two sides must cross the border at the same points, whichever way each
// is walked, or the border walk joins them round the view.
TEST(GeoGeos, DoubledEdgesAndLobesOnTheEdgeClipToTheIntersection) {
  N_InitGeoLayer();
  Geos g;
  struct Case {
    const char* what;
    Pts ring;
    TFRect rect;
    double area;  // worked out by hand
  } cases[] = {
      {"two pinches joined by a doubled edge",
       {{2, 3}, {5, 0}, {7, 6}, {8, 2}, {8, 4}, {7, 6}, {5, 0}, {2, 6}, {2, 3}},
       {6, 0, 10, 5},
       0.875},
      {"lobes outside joined by a doubled edge across the view",
       {{3, 7}, {4, 9}, {2, 6}, {3, 7}, {8, 4}, {6, 1}, {13, 6}, {8, 4}, {3, 7}},
       {5, 5, 7, 6},
       0},
      {"doubled edge from a lobe outside to a lobe inside",
       {{-5, 8}, {-8, 5}, {-2, 5}, {-5, 8}, {5, -3}, {5, -3}, {5, 5}, {4, 2}, {8, 4}, {5, 5}, {5, -3}, {-5, 8}},
       {0, 0, 10, 10},
       5},
      {"two lobes at a vertex of the right edge, one inside",
       {{10, 5}, {5, 5}, {5, 0}, {10, 0}, {10, 5}, {20, 10}, {15, 15}, {10, 5}},
       {0, 0, 10, 10},
       25},
      {"two lobes at a vertex of the top edge, each half inside",
       {{5, 0}, {9, -4}, {9, 4}, {5, 0}, {1, 4}, {1, -4}, {5, 0}},
       {0, 0, 10, 10},
       16},
      {"a spike folded through a pinch on the top edge, a doubled edge to a lobe outside",
       {{5, 2}, {3, 4}, {7, 0}, {5, 2}, {6, 8}, {10, 5}, {0, 10}, {6, 8}, {5, 2}},
       {1, 2, 7, 6},
       0},
      {"a spike folded through a pinch at a corner, its two sides crossing the right edge",
       {{2, 5}, {5, 6}, {-4, 3}, {2, 5}, {1, -1}, {0, -1}, {0, -2}, {1, -2}, {3, -1}, {1, -1}, {2, 5}},
       {2, 5, 4, 7},
       0},
  };
  for (const Case& c : cases) {
    for (int sense = 0; sense < 2; ++sense) {
      Pts ring = c.ring;
      if (sense) std::reverse(ring.begin(), ring.end());
      const std::string what = std::string(c.what) + (sense ? " reversed" : "") + ": " + DescribeClipCase(ring, c.rect);
      EXPECT_NEAR(g.ClippedArea(ring, c.rect), c.area, 1e-9) << what;
      EXPECT_NEAR(OurClippedArea(ring, c.rect, what), c.area, 1e-9) << what;
    }
  }
}

// Random rings of lobes on the integer grid: two or three lobes round one
// vertex, or a lobe at each end of a doubled edge; each lobe a simple
// star-shaped ring in its own sector, all in one sense, or (one in four) a
// spike of no area folded back through the vertex; views anywhere on the
// grid and views with the pinch on one of their edges.
TEST(GeoGeos, RandomPinchedRingsMatchIntersection) {
  N_InitGeoLayer();
  Geos g;
  std::mt19937 rng(114);
  std::uniform_real_distribution<double> U(0, 1);
  int compared = 0, nonEmpty = 0, bridged = 0, spiked = 0;
  for (int n = 0; n < 1000; ++n) {
    bool flat = false, spike = false, anyArea = false;
    // m lobes at V in sectors from angle A0 on (without their last point)
    auto Lobes = [&](TDPoint V, int m, double A0, Pts& Out) {
      const double span = 2 * std::numbers::pi / m;
      for (int l = 0; l < m; ++l) {
        const double s = A0 + (l + 0.1) * span, e = A0 + (l + 0.9) * span;
        if (rng() % 4 == 0) {
          // a spike of no area folded back through V: out to A, back
          // through V to B on the other side
          const double a = s + (e - s) * U(rng), r = 1 + 5 * U(rng);
          const TDPoint A{std::round(V.X + r * std::cos(a)), std::round(V.Y + r * std::sin(a))};
          const double t = double(1 + int(rng() % 2));
          if (A == V) continue;
          spike = true;
          Out.insert(Out.end(), {V, A, {V.X - t * (A.X - V.X), V.Y - t * (A.Y - V.Y)}});
          continue;
        }
        const int k = 2 + int(rng() % 3);
        anyArea = true;
        Pts lobe{V};
        for (int i = 0; i < k; ++i) {
          const double a = s + (e - s) * (i + 0.5 * U(rng)) / k, r = 1 + 6 * U(rng);
          lobe.push_back({std::round(V.X + r * std::cos(a)), std::round(V.Y + r * std::sin(a))});
        }
        lobe.push_back(V);
        flat |= SignedArea(lobe.data(), int32_t(lobe.size())) <= 0;
        Out.insert(Out.end(), lobe.begin(), lobe.end() - 1);
      }
    };
    const TDPoint V{double(rng() % 11), double(rng() % 11)};
    Pts ring;
    if (n % 2 == 0) {
      Lobes(V, 2 + int(rng() % 2), 2 * std::numbers::pi * U(rng), ring);
      ring.push_back(V);
    } else {
      const double a = 2 * std::numbers::pi * U(rng);
      const TDPoint W{std::round(V.X + 6 * std::cos(a)), std::round(V.Y + 6 * std::sin(a))};
      if (W == V) continue;
      Pts far;
      Lobes(V, 1, a + 0.3, ring);
      Lobes(W, 1, a + std::numbers::pi + 0.3, far);
      ring.push_back(V);
      ring.insert(ring.end(), far.begin(), far.end());
      ring.push_back(W);
      ring.push_back(V);
    }
    if (flat || !anyArea) continue;  // a lobe of no area or against the others, or spikes only
    // lobes that overlap are no pinched ring
    GEOSGeometry* poly = g.Polygon(ring);
    GEOSGeometry* valid = GEOSMakeValid_r(g.h, poly);
    const bool apart = std::abs(g.Area(valid) - SignedArea(ring.data(), int32_t(ring.size()))) < 1e-9;
    GEOSGeom_destroy_r(g.h, poly);
    if (!apart) {
      GEOSGeom_destroy_r(g.h, valid);
      continue;
    }
    const int w = 1 + int(rng() % 10), h = 1 + int(rng() % 10);
    TFRect rect;
    switch (rng() % 5) {
      case 0:  // the pinch on the left, right, top or bottom edge
        rect = {float(V.X), float(V.Y - int(rng() % h)), float(V.X + w), 0};
        rect.Bottom = rect.Top + float(h);
        break;
      case 1:
        rect = {float(V.X - w), float(V.Y - int(rng() % h)), float(V.X), 0};
        rect.Bottom = rect.Top + float(h);
        break;
      case 2:
        rect = {float(V.X - int(rng() % w)), float(V.Y), 0, float(V.Y + h)};
        rect.Right = rect.Left + float(w);
        break;
      case 3:
        rect = {float(V.X - int(rng() % w)), float(V.Y - h), 0, float(V.Y)};
        rect.Right = rect.Left + float(w);
        break;
      default: {
        const int l = int(rng() % 12) - 1, t = int(rng() % 12) - 1;
        rect = {float(l), float(t), float(l + w), float(t + h)};
      }
    }
    const std::string what = "case " + std::to_string(n) + " " + DescribeClipCase(ring, rect);
    // the valid polygon made above is the one the oracle clips
    const double theirs = g.ClippedArea(valid, rect);
    GEOSGeom_destroy_r(g.h, valid);
    EXPECT_NEAR(OurClippedArea(ring, rect, what), theirs, 1e-9) << what;
    ++compared;
    nonEmpty += theirs > 0;
    bridged += n % 2;
    spiked += spike;
  }
  EXPECT_GT(compared, 800);
  EXPECT_GT(nonEmpty, 300);
  EXPECT_GT(bridged, 300);
  EXPECT_GT(spiked, 200);
}

TEST(GeoGeos, PointInRingMatchesContains) {
  Geos g;
  std::mt19937 rng(4646);
  std::uniform_real_distribution<double> U(0, 1);
  int compared = 0, inside = 0;
  for (int n = 0; n < 150; ++n) {
    const Pts ring = StarRing(rng, 50, 50, 2 + 20 * U(rng), 25 + 30 * U(rng), 3 + int(rng() % 200));
    const TFRect env = OuterEnvelope(ring);
    std::vector<TFPoint> fring;
    for (const TDPoint& p : ring) fring.push_back({float(p.X), float(p.Y)});
    const TFRect fenv = OuterEnvelope(Pts(ring));
    GEOSGeometry* poly = g.Polygon(ring);
    GEOSGeometry* fpoly = nullptr;
    {
      Pts fr;
      for (const TFPoint& p : fring) fr.push_back({p.X, p.Y});
      fpoly = g.Polygon(fr);
    }
    GEOSGeometry* boundary = GEOSBoundary_r(g.h, poly);
    GEOSGeometry* fboundary = GEOSBoundary_r(g.h, fpoly);
    const GEOSPreparedGeometry* pb = GEOSPrepare_r(g.h, boundary);
    const GEOSPreparedGeometry* pfb = GEOSPrepare_r(g.h, fboundary);
    const GEOSPreparedGeometry* pp = GEOSPrepare_r(g.h, poly);
    const GEOSPreparedGeometry* pfp = GEOSPrepare_r(g.h, fpoly);
    for (int k = 0; k < 60; ++k) {
      const TDPoint p{env.Left - 2 + (env.Right - env.Left + 4) * U(rng), env.Top - 2 + (env.Bottom - env.Top + 4) * U(rng)};
      GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(g.h, p.X, p.Y);
      double dist = 0;
      GEOSPreparedDistance_r(g.h, pb, pt, &dist);
      if (dist > 1e-9) {
        const int32_t want = GEOSPreparedContains_r(g.h, pp, pt) == 1 ? 0 : 2;
        EXPECT_EQ(N_DPointInDRing(ring.data(), int32_t(ring.size()), env, p), want) << "case " << n << " point " << k;
        ++compared;
        inside += want == 0;
        double fd = 0;
        GEOSPreparedDistance_r(g.h, pfb, pt, &fd);
        if (fd > 1e-9) {
          const int32_t fwant = GEOSPreparedContains_r(g.h, pfp, pt) == 1 ? 0 : 2;
          EXPECT_EQ(N_DPointInFRing(fring.data(), int32_t(fring.size()), fenv, p), fwant);
        }
      }
      GEOSGeom_destroy_r(g.h, pt);
    }
    for (const GEOSPreparedGeometry* q : {pb, pfb, pp, pfp}) GEOSPreparedGeom_destroy_r(g.h, q);
    GEOSGeom_destroy_r(g.h, boundary);
    GEOSGeom_destroy_r(g.h, fboundary);
    GEOSGeom_destroy_r(g.h, poly);
    GEOSGeom_destroy_r(g.h, fpoly);
  }
  EXPECT_GT(compared, 8900);
  EXPECT_GT(inside, 2000);
}

}  // namespace
