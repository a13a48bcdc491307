// Geographic projections of the Krasovsky ellipsoid onto the plane and back:
// equidistant conic, conformal conic (Lambert) and Mercator. One core,
// TN_GeoProjCore, serves both carriers: TN_GeoProjPar converts whole point
// arrays (the map layers' coordinate projection, the map editor's projection
// action), TN_GeoProjObj converts single points through TN_DPConvFunc.
#pragma once
#include <cstdint>
#include <string>

#include "base/array_types.h"
#include "base/not_set.h"
#include "geom/affine.h"

// The numbers of the formulas, exactly as the projections use them (the
// degree factor is this decimal value, not the exact pi / 180).
namespace ngeoproj {
inline constexpr double DegFactor = 0.017453293;   // radians per degree
inline constexpr double HalfPi = 1.57079637;       // in the inverse formulas
inline constexpr double SemiMajor = 6378245;       // a, metres
inline constexpr double Eccentricity = 0.08181334;  // e
inline constexpr double HalfEccentricity = 0.04090667;
inline constexpr double FalseX0 = 8000000;         // metres
}  // namespace ngeoproj

// Projection flags (only these bits are read).
enum : int32_t {
  N_GPInverse = 0x10,       // the input is a plane point, the output (latitude, longitude)
  N_GPLonFirst = 0x20,      // geographic points are (longitude, latitude)
  N_GPNegLat = 0x40,        // the latitude of a geographic point is stored negated
  N_GPKeepYSign = 0x80,     // when clear, the forward projection negates Y
};

// Parameters (degrees; east and north positive) and prepared constants, in
// record order. GPType: 0 none, 1 equidistant conic, 2 conformal conic,
// 3 Mercator. GPConeN = N_NotADouble means "not prepared".
struct TN_GeoProjCore {
  double GPR0 = 0;       // prepared: polar radius of the cone (1, 2), radius of the standard parallel (3)
  double GPX0 = 0;       // prepared: 8000000
  double GPScale = 0;    // projected coordinates are metres divided by it
  double GPLatMin = 0;   // southern latitude; type 1: the origin latitude
  double GPLat1 = 0, GPLat2 = 0;  // standard parallels (equal: one parallel)
  double GPLatMax = 0;
  double GPLonMin = 0;   // western longitude; type 1: the origin meridian
  double GPLon0 = 0;     // central meridian
  double GPLonMax = 0;
  double GPShiftX = 0, GPShiftY = 0;  // prepared: type 1 origin, subtracted from results
  double GPConeN = N_NotADouble;      // prepared: cone constant n
  int32_t GPType = 0;

  // Auxiliary functions: latitude D in degrees, metres out.
  static double MeridianArc(double D);
  static double NormalRadius(double D);
  static double ParallelRadius(double D);
  static double IsoLatitude(double D);

  // Computes the prepared fields by GPType; type 0 does nothing, a type other
  // than 0..3 raises the assertion "Unknown Projection type".
  void PrepareCore();
  // Converts N points by GPType and Flags (Inp may be Out). Types other than
  // 1..3 leave the output points as they are; a point with a NaN or
  // infinite coordinate becomes (NaN, NaN).
  void ConvPoints(const TDPoint* Inp, TDPoint* Out, int32_t N, int32_t Flags) const;
};

// Array carrier: flags per call, prepared on first use after a change
// (the user resets GPConeN to N_NotADouble whenever a parameter changes).
class TN_GeoProjPar : public TN_GeoProjCore {
public:
  // Out gets the length of Inp when they differ; prepares when needed
  // (not for type 0); converts point i of Inp into point i of Out.
  void ConvDPoints(const TN_DPArray& Inp, TN_DPArray& Out, int32_t Flags);
};

// Point carrier with its own flags; Prepare must run after the last
// ParseParams. One conversion at a time: ConvPoint writes GPRho and GPAngle.
class TN_GeoProjObj : public TN_GeoProjCore {
public:
  int32_t GPFlags = 0;
  double GPRho = 0, GPAngle = 0;  // scratch of the last conversion

  // Eight doubles (GPScale, GPLatMin, GPLat1, GPLat2, GPLatMax, GPLonMin,
  // GPLon0, GPLonMax), then GPType and GPFlags as integers ("$" hex), from
  // the front of AText; missing numbers give the not-set markers. Resets
  // GPConeN.
  void ParseParams(std::string AText);
  void Prepare() { PrepareCore(); }
  // The mode word is ignored; types other than 1..3 leave Out unchanged.
  void ConvPoint(const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  TN_DPConvFunc ConvFunc() { return TN_DPConvFunc::Of<TN_GeoProjObj, &TN_GeoProjObj::ConvPoint>(this); }
};
