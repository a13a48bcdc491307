// Colour paths: building a path (segments even or by colour distance),
// colours at positions, evenly spread colour scales.
#include "base/color_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns a few colours into a path whose points hold a colour, the channel differences to the next
// point and a position, then samples it. K_ColorPathGetColor finds the segment around a position
// and interpolates linearly; the array and scale functions call it once for each output colour, so
// a path must be built before it is sampled.
void K_BuildColorPath(TK_ColorPath& Path, const void* Colors, int32_t N, int32_t Step, bool Even) {
  Path.assign(size_t(std::max(N, 0)), TK_ColorPathPoint{});
  if (N <= 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(Colors);
  for (int32_t i = 0; i < N; ++i) {
    int32_t c;
    std::memcpy(&c, src + int64_t(i) * Step, 4);
    TK_ColorPathPoint& p = Path[size_t(i)];
    p.R = c & 0xFF, p.G = (c >> 8) & 0xFF, p.B = (c >> 16) & 0xFF;
  }
  std::vector<double> len(size_t(N), 0.0);  // len[i]: segment i to i + 1
  double total = 0;
  for (int32_t i = 0; i + 1 < N; ++i) {
    TK_ColorPathPoint& p = Path[size_t(i)];
    const TK_ColorPathPoint& q = Path[size_t(i + 1)];
    p.dR = q.R - p.R, p.dG = q.G - p.G, p.dB = q.B - p.B;
    len[size_t(i)] = Even ? 1.0 : std::sqrt(double(p.dR) * p.dR + double(p.dG) * p.dG + double(p.dB) * p.dB);
    total += len[size_t(i)];
  }
  if (total == 0) {  // all colours equal: spread them evenly
    std::fill(len.begin(), len.end() - 1, 1.0);
    total = N - 1;
  }
  double acc = 0;
  for (int32_t i = 1; i < N; ++i) {
    acc += len[size_t(i - 1)];
    // Segment lengths 30 and 10 put three points at 0, 75 and 100. The last is set outright, so
    // rounding in acc cannot leave it beside 100.
    Path[size_t(i)].Pos = i == N - 1 ? 100.0 : 100.0 * acc / total;
  }
  if (N == 1) Path[0].Pos = 0;
}

int32_t K_ColorPathGetColor(const TK_ColorPath& Path, double Pos) {
  if (Path.empty()) return 0;
  const TK_ColorPathPoint* p = &Path[0];
  double t = 0;
  if (Path.size() > 1) {
    Pos = std::clamp(Pos, 0.0, 100.0);
    // The search stops at the last segment at the latest, so Path[i + 1] exists. A position
    // exactly on an inner point stays in the segment before it, where t = 1 gives that point's
    // colour.
    size_t i = 0;
    while (i + 2 < Path.size() && Pos > Path[i + 1].Pos) ++i;
    p = &Path[i];
    double d = Path[i + 1].Pos - p->Pos;
    t = d > 0 ? std::clamp((Pos - p->Pos) / d, 0.0, 1.0) : 0.0;  // coinciding points: the first colour
  }
  // Channels round down: from 255 to 0 at t = 0.5, 127.5 becomes 127.
  auto ch = [t](int32_t c, int32_t dc) { return int32_t(std::floor(c + t * dc)) & 0xFF; };
  return ch(p->R, p->dR) | ch(p->G, p->dG) << 8 | ch(p->B, p->dB) << 16;
}

void K_ColorPathGetColors(const TK_ColorPath& Path, void* Out, int32_t N, int32_t Step, double From, double To,
                          const double* Positions) {
  uint8_t* out = static_cast<uint8_t*>(Out);
  const double a = std::max(0.0, From), b = std::min(100.0, To);
  for (int32_t k = 0; k < N; ++k) {
    // Both ends are included: N = 5 over 0..100 samples 0, 25, 50, 75 and 100. A single colour is
    // taken at a, which avoids dividing by N - 1 = 0.
    double pos = Positions ? Positions[k] : N == 1 ? a : a + k * (b - a) / (N - 1);
    int32_t c = K_ColorPathGetColor(Path, pos);
    std::memcpy(out + int64_t(k) * Step, &c, 4);
  }
}

void K_BuildColorScale(const int32_t* Colors, int32_t M, int32_t* Out, int32_t N, bool Even) {
  TK_ColorPath path;
  K_BuildColorPath(path, Colors, M, 4, Even);
  K_ColorPathGetColors(path, Out, N, 4, 0, 100, nullptr);
}

void K_InterpolateColorPath(const int32_t* PathColors, int32_t M, int32_t* Out, int32_t N, bool Exact) {
  if (N <= 0) return;
  if (M <= 1) {
    // a path of one point keeps no colour of its own: fill directly
    std::fill(Out, Out + N, M == 1 ? PathColors[0] : 0);
    return;
  }
  // Exact goes in as Even: with M = N = 3 both points and samples lie at 0, 50 and 100.
  K_BuildColorScale(PathColors, M, Out, N, Exact);
}
