// Colour paths over the positions 0..100: a path through a few colours,
// the colour at any position, evenly spread colour scales and the
// interpolation of path colours. Colours are 0x00BBGGRR. Used by the vector
// scales of the atlas (class colours of legends and maps).
#pragma once
#include <cstdint>
#include <vector>

struct TK_ColorPathPoint {
  int32_t R = 0, G = 0, B = 0;
  int32_t dR = 0, dG = 0, dB = 0;  // to the next point's colour (0 at the last point)
  double Pos = 0;                  // 0..100, rising
};
using TK_ColorPath = std::vector<TK_ColorPathPoint>;

// N colours read Step bytes apart. Segments have length 1 (Even) or the
// colour distance; a path whose colours are all equal is spread evenly.
void K_BuildColorPath(TK_ColorPath& Path, const void* Colors, int32_t N, int32_t Step, bool Even);
// Pos is clamped to 0..100; an empty path gives 0.
int32_t K_ColorPathGetColor(const TK_ColorPath& Path, double Pos);
// N colours Step bytes apart at the given positions, or evenly spread over
// max(0, From)..min(100, To) when Positions is null.
void K_ColorPathGetColors(const TK_ColorPath& Path, void* Out, int32_t N, int32_t Step, double From, double To,
                          const double* Positions);
// A path of M colours (4 bytes apart), then N colours over 0..100 to Out.
void K_BuildColorScale(const int32_t* Colors, int32_t M, int32_t* Out, int32_t N, bool Even);
// Spreads the M path colours PathColors over the N colours of Out along the
// path: with Exact the path's colours stand evenly apart (so N = M gives
// them back unchanged), otherwise apart by their colour distance. One path
// colour fills Out with it; no path colour fills Out with 0.
void K_InterpolateColorPath(const int32_t* PathColors, int32_t M, int32_t* Out, int32_t N, bool Exact);
