// The projection core shared by TN_GeoProjPar and TN_GeoProjObj: auxiliary
// ellipsoid functions, preparation of the cone constants and the forward and
// inverse formulas. The arithmetic keeps the printed constants and series;
// cone radii carry the sign of the cone constant (southern cones), angles
// come back through the two-argument arc tangent and longitudes are wrapped
// round the central meridian (wide maps); a NaN or infinite point gives
// (NaN, NaN). The array loop is specialised by type and direction.
#include "geo/projections.h"

#include <cmath>
#include <limits>

#include "base/text_scan.h"
#include "platform/exceptions.h"

using namespace ngeoproj;

namespace {

// The longitude difference L - Lon0 brought into [-180, 180] degrees, so a
// map centred near the date line stays in one piece.
inline double WrapLonDiff(double L, double Lon0) {
  double d = L - Lon0;
  if (d > 180 || d < -180) d -= 360 * std::floor((d + 180) / 360);
  return d;
}

// X - X is 0 exactly for a finite X.
inline bool Finite2(double X, double Y) {
  return (X - X) == 0 && (Y - Y) == 0;
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The projected point of latitude D and longitude L (degrees), its cone radius
// and angle; Type is 1..3.
template <int Type>
inline TDPoint ProjForward(const TN_GeoProjCore& P, double D, double L, double& Rho, double& G) {
  const double S = P.GPScale;
  if constexpr (Type == 1) {
    Rho = P.GPR0 - TN_GeoProjCore::MeridianArc(D);
    G = WrapLonDiff(L, P.GPLon0) * P.GPConeN * DegFactor;
    return {std::sin(G) * Rho / S - P.GPShiftX, (FalseX0 - std::cos(G) * Rho) / S - P.GPShiftY};
  } else if constexpr (Type == 2) {
    Rho = std::exp(-TN_GeoProjCore::IsoLatitude(D) * P.GPConeN) * P.GPR0;
    G = WrapLonDiff(L, P.GPLon0) * P.GPConeN * DegFactor;
    return {std::sin(G) * Rho / S, (FalseX0 - std::cos(G) * Rho) / S};
  } else {
    Rho = P.GPR0;
    G = 0;
    return {P.GPR0 * L * DegFactor / S, TN_GeoProjCore::IsoLatitude(D) * P.GPR0 / S};
  }
}

// Geodetic latitude in radians from the conformal latitude Chi (types 2, 3).
inline double ConformalToGeodetic(double Chi) {
  return Chi + (std::sin(2 * Chi) * 33560.7 + std::sin(4 * Chi) * 65.7) * 1e-7;
}

// The latitude in degrees whose isometric latitude is Q, from the series'
// value B (radians): one Newton step on IsoLatitude, so that the inverse
// returns the forward's latitude to far below the series' 1e-6 degrees.
inline double LatitudeOfIso(double B, double Q) {
  const double D = B / DegFactor;
  const double phi = D * DegFactor, es = Eccentricity * std::sin(phi);
  const double slope = DegFactor * (1 - Eccentricity * Eccentricity) / ((1 - es * es) * std::cos(phi));
  return D - (TN_GeoProjCore::IsoLatitude(D) - Q) / slope;
}

// (latitude, longitude) in degrees of the plane point (X, Y); Type is 1..3.
// The cone radius carries the sign of n (negative for a cone whose apex is
// the south pole) and the angle comes from the two-argument arc tangent, so
// southern cones and angles beyond 90 degrees come back.
template <int Type>
inline TDPoint ProjInverse(const TN_GeoProjCore& P, double X, double Y) {
  const double S = P.GPScale;
  const double sn = P.GPConeN < 0 ? -1.0 : 1.0;
  if constexpr (Type == 1) {
    const double t = FalseX0 / S - (Y + P.GPShiftY);
    const double u = X + P.GPShiftX;
    const double B0 = (P.GPR0 - sn * S * std::sqrt(t * t + u * u)) / 6367558.5;
    const double B = B0 + (std::sin(2 * B0) * 25184.5 + std::sin(4 * B0) * 37) * 1e-7;
    return {B / DegFactor, std::atan2(sn * u, sn * t) / DegFactor / P.GPConeN + P.GPLon0};
  } else if constexpr (Type == 2) {
    const double t = FalseX0 / S - Y;
    const double rho = sn * S * std::sqrt(t * t + X * X);
    const double k = std::log(P.GPR0 / rho) / P.GPConeN;
    const double chi = 2 * std::atan(std::exp(k)) - HalfPi;
    return {LatitudeOfIso(ConformalToGeodetic(chi), k), std::atan2(sn * X, sn * t) / DegFactor / P.GPConeN + P.GPLon0};
  } else {
    const double q = Y * S / P.GPR0;
    const double chi = 2 * std::atan(std::exp(q)) - HalfPi;
    return {LatitudeOfIso(ConformalToGeodetic(chi), q), X * S / (DegFactor * P.GPR0)};
  }
}

template <int Type>
void ConvLoop(const TN_GeoProjCore& P, const TDPoint* Inp, TDPoint* Out, int32_t N, int32_t Flags) {
  const bool lonFirst = Flags & N_GPLonFirst, negLat = Flags & N_GPNegLat;
  if (Flags & N_GPInverse) {
    for (int32_t i = 0; i < N; ++i) {
      if (!Finite2(Inp[i].X, Inp[i].Y)) {
        Out[i] = {kNaN, kNaN};
        continue;
      }
      TDPoint r = ProjInverse<Type>(P, Inp[i].X, Inp[i].Y);
      if (negLat) r.X = -r.X;
      Out[i] = lonFirst ? TDPoint{r.Y, r.X} : r;
    }
    return;
  }
  const double ySign = (Flags & N_GPKeepYSign) ? 1.0 : -1.0;
  for (int32_t i = 0; i < N; ++i) {
    if (!Finite2(Inp[i].X, Inp[i].Y)) {
      Out[i] = {kNaN, kNaN};
      continue;
    }
    double D = lonFirst ? Inp[i].Y : Inp[i].X;
    const double L = lonFirst ? Inp[i].X : Inp[i].Y;
    if (negLat) D = -D;
    double rho, g;
    TDPoint r = ProjForward<Type>(P, D, L, rho, g);
    Out[i] = {r.X, r.Y * ySign};
  }
}

}  // namespace

double TN_GeoProjCore::MeridianArc(double D) {
  const double B = D * DegFactor;
  const double s = std::sin(B), c0 = std::cos(B), c = c0 * c0;
  return 6367558.4969 * B + s * c0 * (((0.0042 * c - 0.7092) * c + 135.3303) * c - 32140.4049);
}

double TN_GeoProjCore::NormalRadius(double D) {
  const double es = Eccentricity * std::sin(D * DegFactor);
  return SemiMajor / std::sqrt(1 - es * es);
}

double TN_GeoProjCore::ParallelRadius(double D) { return NormalRadius(D) * std::cos(D * DegFactor); }

double TN_GeoProjCore::IsoLatitude(double D) {
  const double es = Eccentricity * std::sin(D * DegFactor);
  return std::log(std::tan((D / 2 + 45) * DegFactor)) + HalfEccentricity * std::log((1 - es) / (1 + es));
}

void TN_GeoProjCore::PrepareCore() {
  const double S = GPScale;
  switch (GPType) {
  case 0:
    return;
  case 1: {
    if (GPLat1 == GPLat2) {
      GPConeN = std::sin(GPLat1 * DegFactor);
      GPR0 = NormalRadius(GPLat1) / std::tan(GPLat1 * DegFactor) + MeridianArc(GPLat1);
    } else {
      GPConeN = (ParallelRadius(GPLat1) - ParallelRadius(GPLat2)) / (MeridianArc(GPLat2) - MeridianArc(GPLat1));
      GPR0 = ParallelRadius(GPLat2) / GPConeN + MeridianArc(GPLat2);
    }
    GPX0 = FalseX0;
    GPShiftY = (GPX0 - (GPR0 - MeridianArc(GPLatMin))) / S;
    const double g = (GPLonMin - GPLon0) * DegFactor * GPConeN;
    GPShiftX = std::sin(g) * ((GPX0 - GPShiftY * S) / std::cos(g)) / S;
    return;
  }
  case 2:
    if (GPLat1 == GPLat2)
      GPConeN = std::sin(GPLat1 * DegFactor);
    else
      GPConeN = std::log(ParallelRadius(GPLat1) / ParallelRadius(GPLat2)) / (IsoLatitude(GPLat2) - IsoLatitude(GPLat1));
    // r1 / n * exp(n * q1), its logarithm taken of the size: a southern cone
    // (n < 0) gets a negative polar radius, as its cone radii are.
    GPR0 = std::exp(std::log(ParallelRadius(GPLat1) / std::abs(GPConeN)) + GPConeN * IsoLatitude(GPLat1));
    if (GPConeN < 0) GPR0 = -GPR0;
    GPX0 = FalseX0;
    return;
  case 3:
    // No cone: GPConeN only records that the constants are ready.
    GPR0 = ParallelRadius(GPLat1);
    GPConeN = 0;
    return;
  default:
    P3_ASSERT(false, "Unknown Projection type");
  }
}

void TN_GeoProjCore::ConvPoints(const TDPoint* Inp, TDPoint* Out, int32_t N, int32_t Flags) const {
  switch (GPType) {
  case 1: ConvLoop<1>(*this, Inp, Out, N, Flags); break;
  case 2: ConvLoop<2>(*this, Inp, Out, N, Flags); break;
  case 3: ConvLoop<3>(*this, Inp, Out, N, Flags); break;
  default: break;
  }
}

void TN_GeoProjPar::ConvDPoints(const TN_DPArray& Inp, TN_DPArray& Out, int32_t Flags) {
  if (Out.Length() != Inp.Length()) Out.SetLength(Inp.Length());
  if (GPType != 0 && GPConeN == N_NotADouble) PrepareCore();
  if (Inp.Length() == 0) return;
  ConvPoints(Inp.data(), Out.data(), Inp.Length(), Flags);
}

void TN_GeoProjObj::ParseParams(std::string AText) {
  double* const dst[] = {&GPScale, &GPLatMin, &GPLat1, &GPLat2, &GPLatMax, &GPLonMin, &GPLon0, &GPLonMax};
  for (double* d : dst) *d = N_ScanDouble(AText);
  GPType = N_ScanInteger(AText);
  GPFlags = N_ScanInteger(AText);
  GPConeN = N_NotADouble;
}

void TN_GeoProjObj::ConvPoint(const TDPoint& Inp, int32_t, TDPoint& Out) {
  if (GPType < 1 || GPType > 3) return;
  if (!Finite2(Inp.X, Inp.Y)) {
    Out = {kNaN, kNaN};
    return;
  }
  if (GPFlags & N_GPInverse) {
    ConvPoints(&Inp, &Out, 1, GPFlags);
    return;
  }
  double D = (GPFlags & N_GPLonFirst) ? Inp.Y : Inp.X;
  const double L = (GPFlags & N_GPLonFirst) ? Inp.X : Inp.Y;
  if (GPFlags & N_GPNegLat) D = -D;
  TDPoint r;
  switch (GPType) {
  case 1: r = ProjForward<1>(*this, D, L, GPRho, GPAngle); break;
  case 2: r = ProjForward<2>(*this, D, L, GPRho, GPAngle); break;
  default: r = ProjForward<3>(*this, D, L, GPRho, GPAngle); break;
  }
  Out = {r.X, (GPFlags & N_GPKeepYSign) ? r.Y : -r.Y};
}
