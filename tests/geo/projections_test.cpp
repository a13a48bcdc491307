// Geographic projections: the three types against PROJ on a grid of the map
// region, forward-inverse round trips, the auxiliary functions, parameter
// text, flags and the failure of an unknown type; both carriers agree.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "geo/projections.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

// A map region: latitudes and longitudes in degrees, the central meridian.
struct ProjRegion {
  double latMin, latMax, lonMin, lonMax, lon0;
};
const ProjRegion kProjNorth{40, 70, 20, 60, 40};

// The region by 2.5 degrees (by 10 in longitude when it is wide), as
// (lat, lon) points.
std::vector<TDPoint> RegionGrid(const ProjRegion& R = kProjNorth) {
  std::vector<TDPoint> g;
  const double step = R.lonMax - R.lonMin > 100 ? 10 : 2.5;
  for (double lat = R.latMin; lat <= R.latMax; lat += 2.5)
    for (double lon = R.lonMin; lon <= R.lonMax + 1e-9; lon += step) g.push_back({lat, lon});
  return g;
}

TN_GeoProjObj MakeProj(int32_t Type, double Lat1, double Lat2, int32_t Flags, const ProjRegion& R = kProjNorth) {
  TN_GeoProjObj p;
  p.ParseParams("1000 " + std::to_string(R.latMin) + " " + std::to_string(Lat1) + " " + std::to_string(Lat2) + " " +
                std::to_string(R.latMax) + " " + std::to_string(R.lonMin) + " " + std::to_string(R.lon0) + " " +
                std::to_string(R.lonMax) + " " + std::to_string(Type) + " " + std::to_string(Flags));
  p.Prepare();
  return p;
}

// PROJ's metres of the points (lat, lon in degrees).
std::vector<TDPoint> ProjForward(const std::string& Def, const std::vector<TDPoint>& Pts) {
  PJ* pj = proj_create(PJ_DEFAULT_CTX, Def.c_str());
  EXPECT_NE(pj, nullptr) << Def;
  std::vector<double> x, y;
  for (const TDPoint& p : Pts) {
    x.push_back(proj_torad(p.Y));
    y.push_back(proj_torad(p.X));
  }
  size_t n = x.size();
  EXPECT_EQ(proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), n, y.data(), sizeof(double), n, nullptr, 0, 0,
                               nullptr, 0, 0),
            n);
  proj_destroy(pj);
  std::vector<TDPoint> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = {x[i], y[i]};
  return r;
}

struct ProjCase {
  const char* name;
  int32_t type;
  double lat1, lat2;
  std::string def;
  ProjRegion region = kProjNorth;
};

// Southern regions (cones with their apex at the south pole) and a wide one
// centred at 100 E that reaches 140 W (angles on the cone beyond 90 degrees).
const ProjRegion kProjSouth{-70, -40, 20, 60, 40};
// 120 degrees either side: n * 120 is beyond 90 degrees. (The printed
// degree factor moves points 180 degrees from the central meridian by up
// to 1.8 m against PROJ at 40 S, so the regions stop there.)
const ProjRegion kProjWide{40, 70, -20, 220, 100};
const ProjRegion kProjWideSouth{-70, -45, -20, 220, 100};

const ProjCase kProjCases[] = {
    {"conformal two parallels", 2, 45, 65,
     "+proj=lcc +lat_1=45 +lat_2=65 +lat_0=90 +lon_0=40 +y_0=8000000 +ellps=krass"},
    {"conformal one parallel", 2, 60, 60, "+proj=lcc +lat_1=60 +lat_0=90 +lon_0=40 +y_0=8000000 +ellps=krass"},
    {"equidistant two parallels", 1, 45, 65, "+proj=eqdc +lat_1=45 +lat_2=65 +lat_0=40 +lon_0=40 +ellps=krass"},
    {"equidistant one parallel", 1, 60, 60, "+proj=eqdc +lat_1=60 +lat_2=60 +lat_0=40 +lon_0=40 +ellps=krass"},
    {"mercator", 3, 45, 65, "+proj=merc +lat_ts=45 +lon_0=0 +ellps=krass"},
    {"conformal southern", 2, -45, -65,
     "+proj=lcc +lat_1=-45 +lat_2=-65 +lat_0=-90 +lon_0=40 +y_0=8000000 +ellps=krass", kProjSouth},
    {"conformal southern one parallel", 2, -60, -60,
     "+proj=lcc +lat_1=-60 +lat_0=-90 +lon_0=40 +y_0=8000000 +ellps=krass", kProjSouth},
    {"equidistant southern", 1, -45, -65, "+proj=eqdc +lat_1=-45 +lat_2=-65 +lat_0=-70 +lon_0=40 +ellps=krass",
     kProjSouth},
    {"equidistant southern one parallel", 1, -60, -60,
     "+proj=eqdc +lat_1=-60 +lat_2=-60 +lat_0=-70 +lon_0=40 +ellps=krass", kProjSouth},
    {"mercator southern", 3, -45, -65, "+proj=merc +lat_ts=-45 +lon_0=0 +ellps=krass", kProjSouth},
    {"conformal wide", 2, 45, 65, "+proj=lcc +lat_1=45 +lat_2=65 +lat_0=90 +lon_0=100 +y_0=8000000 +ellps=krass",
     kProjWide},
    {"equidistant wide", 1, 45, 65, "+proj=eqdc +lat_1=45 +lat_2=65 +lat_0=40 +lon_0=100 +ellps=krass", kProjWide},
    {"conformal wide southern", 2, -45, -65,
     "+proj=lcc +lat_1=-45 +lat_2=-65 +lat_0=-90 +lon_0=100 +y_0=8000000 +ellps=krass", kProjWideSouth},
    {"equidistant wide southern", 1, -45, -65, "+proj=eqdc +lat_1=-45 +lat_2=-65 +lat_0=-70 +lon_0=100 +ellps=krass",
     kProjWideSouth},
};

// The longitude difference a - b in (-180, 180].
double ProjLonDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

TEST(GeoProjections, AgreeWithProjWithinOneMetre) {
  for (const ProjCase& c : kProjCases) {
    SCOPED_TRACE(c.name);
    const auto grid = RegionGrid(c.region);
    // Mercator counts longitudes from Greenwich; PROJ's grid is the same.
    TN_GeoProjObj p = MakeProj(c.type, c.lat1, c.lat2, N_GPKeepYSign, c.region);
    std::vector<TDPoint> wrapped = grid;
    for (TDPoint& g : wrapped) g.Y = c.region.lon0 + ProjLonDiff(g.Y, c.region.lon0);
    const auto ref = ProjForward(c.def, c.type == 3 ? wrapped : grid);
    double worst = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      TDPoint out;
      p.ConvPoint(c.type == 3 ? wrapped[i] : grid[i], 0, out);
      ASSERT_TRUE(std::isfinite(out.X) && std::isfinite(out.Y)) << grid[i].X << " " << grid[i].Y;
      // Type 1 results are counted from the projected origin.
      const double x = (out.X + (c.type == 1 ? p.GPShiftX : 0)) * p.GPScale, y = out.Y * p.GPScale;
      worst = std::max({worst, std::abs(x - ref[i].X), std::abs(y - ref[i].Y)});
    }
    RecordProperty(std::string("worst_m ") + c.name, std::to_string(worst));
    EXPECT_LT(worst, 1.0);
    EXPECT_GT(worst, 0.0);  // the printed constants are not PROJ's exact ones
  }
}

TEST(GeoProjections, ForwardThenInverseReturnsTheInput) {
  for (const ProjCase& c : kProjCases) {
    const auto grid = RegionGrid(c.region);
    for (int32_t flags : {int32_t(N_GPKeepYSign), N_GPKeepYSign | N_GPLonFirst | N_GPNegLat, 0}) {
      SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
      TN_GeoProjObj fwd = MakeProj(c.type, c.lat1, c.lat2, flags, c.region);
      // The inverse reads the plane point as it is: the forward's Y sign kept.
      TN_GeoProjObj inv = MakeProj(c.type, c.lat1, c.lat2, (flags | N_GPInverse), c.region);
      double worst = 0;
      for (TDPoint g : grid) {
        if (flags & N_GPNegLat) g.X = -g.X;
        if (flags & N_GPLonFirst) g = {g.Y, g.X};
        TDPoint plane, back;
        fwd.ConvPoint(g, 0, plane);
        if (!(flags & N_GPKeepYSign)) plane.Y = -plane.Y;
        inv.ConvPoint(plane, 0, back);
        const bool lonFirst = flags & N_GPLonFirst;
        const double dLat = lonFirst ? back.Y - g.Y : back.X - g.X;
        const double dLon = lonFirst ? ProjLonDiff(back.X, g.X) : ProjLonDiff(back.Y, g.Y);
        worst = std::max({worst, std::abs(dLat), std::abs(dLon)});
      }
      RecordProperty(std::string("worst_deg ") + c.name + " " + std::to_string(flags), std::to_string(worst));
      EXPECT_LT(worst, 1e-6);
    }
  }
}

// Longitudes more than 180 degrees from the central meridian are the same
// meridians as their wrapped values; the inverse answers within 180 degrees
// of the central meridian.
TEST(GeoProjections, LongitudesWrapAroundTheCentralMeridian) {
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    TN_GeoProjObj p = MakeProj(type, 45, 65, N_GPKeepYSign, kProjWide);
    TN_GeoProjObj inv = MakeProj(type, 45, 65, N_GPKeepYSign | N_GPInverse, kProjWide);
    TDPoint a, b, c, back;
    p.ConvPoint({66, -170}, 0, a);
    p.ConvPoint({66, 190}, 0, b);
    p.ConvPoint({66, 190 + 720}, 0, c);
    EXPECT_NEAR(a.X, b.X, 1e-6);
    EXPECT_NEAR(a.Y, b.Y, 1e-6);
    EXPECT_NEAR(a.X, c.X, 1e-6);
    // East of the central meridian, on the far side of the cone (type 1
    // counts X from its origin).
    EXPECT_GT(a.X + (type == 1 ? p.GPShiftX : 0), 0);
    inv.ConvPoint(a, 0, back);
    EXPECT_NEAR(back.X, 66, 1e-6);
    EXPECT_NEAR(back.Y, 190, 1e-6);
  }
}

// NaN and infinite coordinates, in either place and in both directions:
// the output point is (NaN, NaN), for both carriers and every type.
TEST(GeoProjections, NonFinitePointsGiveNaN) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const TDPoint bad[] = {{nan, 30}, {55, nan}, {inf, 30}, {55, inf}, {-inf, 30}, {55, -inf}, {nan, nan}};
  for (int32_t type : {1, 2, 3}) {
    for (int32_t flags : {0, int32_t(N_GPInverse), N_GPLonFirst | N_GPKeepYSign}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(flags));
      TN_GeoProjObj p = MakeProj(type, 45, 65, flags);
      TN_GeoProjPar par;
      static_cast<TN_GeoProjCore&>(par) = p;
      TN_DPArray inp(int64_t(std::size(bad)) + 1), out;
      for (size_t i = 0; i < std::size(bad); ++i) inp[int64_t(i)] = bad[i];
      inp[int64_t(std::size(bad))] = flags & N_GPInverse ? TDPoint{100, 200} : TDPoint{55, 30};
      par.ConvDPoints(inp, out, flags);
      for (size_t i = 0; i < std::size(bad); ++i) {
        TDPoint o{1, 2};
        p.ConvPoint(bad[i], 0, o);
        EXPECT_TRUE(std::isnan(o.X) && std::isnan(o.Y)) << i;
        EXPECT_TRUE(std::isnan(out[int64_t(i)].X) && std::isnan(out[int64_t(i)].Y)) << i;
      }
      const TDPoint good = out[int64_t(std::size(bad))];
      EXPECT_TRUE(std::isfinite(good.X) && std::isfinite(good.Y));
    }
  }
}

TEST(GeoProjections, MeridianArcUsesThePrintedDegreeFactor) {
  EXPECT_EQ(TN_GeoProjCore::MeridianArc(0), 0);
  // With the exact pi / 180 the arc would be 10002137.498.
  EXPECT_NEAR(TN_GeoProjCore::MeridianArc(90), 10002137.774, 0.01);
  EXPECT_NEAR(TN_GeoProjCore::NormalRadius(0), 6378245, 1e-6);
  EXPECT_NEAR(TN_GeoProjCore::ParallelRadius(0), 6378245, 1e-6);
  EXPECT_NEAR(TN_GeoProjCore::IsoLatitude(0), 0, 1e-7);
}

TEST(GeoProjections, PreparationByType) {
  TN_GeoProjObj one = MakeProj(1, 60, 60, 0);
  EXPECT_DOUBLE_EQ(one.GPConeN, std::sin(60 * ngeoproj::DegFactor));
  EXPECT_EQ(one.GPX0, 8000000);
  TN_GeoProjObj two = MakeProj(1, 45, 65, 0);
  const double r45 = TN_GeoProjCore::ParallelRadius(45), r65 = TN_GeoProjCore::ParallelRadius(65);
  EXPECT_DOUBLE_EQ(two.GPConeN,
                   (r45 - r65) / (TN_GeoProjCore::MeridianArc(65) - TN_GeoProjCore::MeridianArc(45)));
  // Type 1 counts Y from the southern latitude on the central meridian.
  TDPoint o;
  two.ConvPoint({40, 40}, 0, o);
  EXPECT_NEAR(o.Y, 0, 1e-9);
  EXPECT_DOUBLE_EQ(o.X, -two.GPShiftX);
  TN_GeoProjObj merc = MakeProj(3, 45, 65, 0);
  EXPECT_DOUBLE_EQ(merc.GPR0, TN_GeoProjCore::ParallelRadius(45));
}

TEST(GeoProjections, ParseParamsWithAppendedFlags) {
  TN_GeoProjObj p;
  p.GPConeN = 1;
  p.ParseParams(std::string("1000 40 45 65 70 20 40 60 1") + " $060");
  EXPECT_EQ(p.GPType, 1);
  EXPECT_EQ(p.GPFlags, 0x60);
  EXPECT_EQ(p.GPScale, 1000);
  EXPECT_EQ(p.GPLatMin, 40);
  EXPECT_EQ(p.GPLat2, 65);
  EXPECT_EQ(p.GPLonMax, 60);
  EXPECT_EQ(p.GPConeN, N_NotADouble);
  // Missing numbers come back as the not-set markers.
  p.ParseParams("1000 40");
  EXPECT_EQ(p.GPLat1, N_NotADouble);
  EXPECT_EQ(p.GPType, N_NotAnInteger);
}

TEST(GeoProjections, FlagsReadTheInputPoint) {
  for (int32_t type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    TN_GeoProjObj plain = MakeProj(type, 45, 65, 0);
    TN_GeoProjObj lonFirstNeg = MakeProj(type, 45, 65, N_GPLonFirst | N_GPNegLat);
    TN_GeoProjObj keepY = MakeProj(type, 45, 65, N_GPKeepYSign);
    TDPoint a, b, c;
    plain.ConvPoint({55, 30}, 0, a);
    lonFirstNeg.ConvPoint({30, -55}, 0, b);  // longitude 30, latitude 55
    keepY.ConvPoint({55, 30}, 0, c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.X, c.X);
    EXPECT_EQ(a.Y, -c.Y);
    EXPECT_NE(a.Y, 0);
  }
}

TEST(GeoProjections, MercatorIgnoresTheCentralMeridian) {
  for (double lon0 : {0.0, 40.0, -75.5}) {
    TN_GeoProjObj p;
    p.ParseParams("1 40 45 65 70 20 " + std::to_string(lon0) + " 60 3 128");
    p.Prepare();
    TDPoint out;
    p.ConvPoint({50, 0}, 0, out);
    EXPECT_EQ(out.X, 0);
    p.ConvPoint({50, 10}, 0, out);
    EXPECT_DOUBLE_EQ(out.X, p.GPR0 * 10 * ngeoproj::DegFactor);
  }
}

TEST(GeoProjections, TypeZeroAndUnknownTypes) {
  TN_GeoProjObj p = MakeProj(0, 45, 65, 0);
  TDPoint out{7, 8};
  p.ConvPoint({55, 30}, 0, out);
  EXPECT_EQ(out, (TDPoint{7, 8}));

  TN_GeoProjPar par;
  TN_DPArray inp{{55, 30}, {60, 40}};
  TN_DPArray outArr{{1, 2}};
  par.ConvDPoints(inp, outArr, 0x80);
  ASSERT_EQ(outArr.Length(), 2);
  EXPECT_EQ(outArr[0], (TDPoint{1, 2}));  // left unconverted
  EXPECT_EQ(par.GPConeN, N_NotADouble);   // type 0 is never prepared

  TN_GeoProjObj bad;
  bad.ParseParams("1000 40 45 65 70 20 40 60 7 0");
  try {
    bad.Prepare();
    FAIL() << "type 7 prepared";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Unknown Projection type"), std::string::npos);
  }
  TN_GeoProjPar badPar;
  badPar.GPType = 7;
  EXPECT_THROW(badPar.ConvDPoints(inp, outArr, 0), p3::EAssertionFailed);
}

TEST(GeoProjections, ArrayCarrierMatchesPointCarrierAndPreparesLazily) {
  const auto grid = RegionGrid();
  TN_DPArray inp(int64_t(grid.size()));
  for (size_t i = 0; i < grid.size(); ++i) inp[int64_t(i)] = grid[i];
  for (int32_t type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    TN_GeoProjObj obj = MakeProj(type, 45, 65, N_GPKeepYSign);
    TN_GeoProjPar par;
    static_cast<TN_GeoProjCore&>(par) = obj;
    par.GPConeN = N_NotADouble;
    TN_DPArray out;
    par.ConvDPoints(inp, out, N_GPKeepYSign);
    ASSERT_EQ(out.Length(), inp.Length());
    for (int32_t i = 0; i < inp.Length(); ++i) {
      TDPoint o;
      obj.ConvPoint(inp[i], 0, o);
      EXPECT_EQ(out[i], o);
    }
    // A changed parameter counts once GPConeN is reset.
    const TDPoint before = out[0];
    par.GPScale = 2000;
    par.GPConeN = N_NotADouble;
    par.ConvDPoints(inp, out, N_GPKeepYSign);
    EXPECT_NEAR(out[0].X * 2, before.X, 1e-6 * std::abs(before.X) + 1e-9);
    // In place: the input array as output.
    TN_DPArray same = inp.Copy();
    par.ConvDPoints(same, same, N_GPKeepYSign);
    EXPECT_EQ(same[3], out[3]);
  }
}

}  // namespace
