// Geographic projections: the three types against PROJ on a grid of the map
// region, forward-inverse round trips, the auxiliary functions, parameter
// text, flags and the failure of an unknown type; both carriers agree.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/projections.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

// Latitudes 40..70 by 2.5, longitudes 20..60 by 2.5, as (lat, lon) points.
std::vector<TDPoint> RegionGrid() {
  std::vector<TDPoint> g;
  for (double lat = 40; lat <= 70; lat += 2.5)
    for (double lon = 20; lon <= 60; lon += 2.5) g.push_back({lat, lon});
  return g;
}

TN_GeoProjObj MakeProj(int32_t Type, double Lat1, double Lat2, int32_t Flags) {
  TN_GeoProjObj p;
  p.ParseParams("1000 40 " + std::to_string(Lat1) + " " + std::to_string(Lat2) + " 70 20 40 60 " +
                std::to_string(Type) + " " + std::to_string(Flags));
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
};

const ProjCase kProjCases[] = {
    {"conformal two parallels", 2, 45, 65,
     "+proj=lcc +lat_1=45 +lat_2=65 +lat_0=90 +lon_0=40 +y_0=8000000 +ellps=krass"},
    {"conformal one parallel", 2, 60, 60, "+proj=lcc +lat_1=60 +lat_0=90 +lon_0=40 +y_0=8000000 +ellps=krass"},
    {"equidistant two parallels", 1, 45, 65, "+proj=eqdc +lat_1=45 +lat_2=65 +lat_0=40 +lon_0=40 +ellps=krass"},
    {"equidistant one parallel", 1, 60, 60, "+proj=eqdc +lat_1=60 +lat_2=60 +lat_0=40 +lon_0=40 +ellps=krass"},
    {"mercator", 3, 45, 65, "+proj=merc +lat_ts=45 +lon_0=0 +ellps=krass"},
};

TEST(GeoProjections, AgreeWithProjWithinTwoMetres) {
  const auto grid = RegionGrid();
  for (const ProjCase& c : kProjCases) {
    SCOPED_TRACE(c.name);
    TN_GeoProjObj p = MakeProj(c.type, c.lat1, c.lat2, N_GPKeepYSign);
    const auto ref = ProjForward(c.def, grid);
    double worst = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      TDPoint out;
      p.ConvPoint(grid[i], 0, out);
      // Type 1 results are counted from the projected origin.
      const double x = (out.X + (c.type == 1 ? p.GPShiftX : 0)) * p.GPScale, y = out.Y * p.GPScale;
      worst = std::max({worst, std::abs(x - ref[i].X), std::abs(y - ref[i].Y)});
    }
    RecordProperty(std::string("worst_m ") + c.name, std::to_string(worst));
    EXPECT_LT(worst, 2.0);
    EXPECT_GT(worst, 0.0);  // the printed constants are not PROJ's exact ones
  }
}

TEST(GeoProjections, ForwardThenInverseReturnsTheInput) {
  const auto grid = RegionGrid();
  for (const ProjCase& c : kProjCases) {
    for (int32_t flags : {int32_t(N_GPKeepYSign), N_GPKeepYSign | N_GPLonFirst | N_GPNegLat}) {
      SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
      TN_GeoProjObj fwd = MakeProj(c.type, c.lat1, c.lat2, flags);
      TN_GeoProjObj inv = MakeProj(c.type, c.lat1, c.lat2, flags | N_GPInverse);
      double worst = 0;
      for (TDPoint g : grid) {
        if (flags & N_GPNegLat) g.X = -g.X;
        if (flags & N_GPLonFirst) g = {g.Y, g.X};
        TDPoint plane, back;
        fwd.ConvPoint(g, 0, plane);
        inv.ConvPoint(plane, 0, back);
        worst = std::max({worst, std::abs(back.X - g.X), std::abs(back.Y - g.Y)});
      }
      RecordProperty(std::string("worst_deg ") + c.name + " " + std::to_string(flags), std::to_string(worst));
      EXPECT_LT(worst, 2e-6);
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
