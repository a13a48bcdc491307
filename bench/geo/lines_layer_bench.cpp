// The lines layer against plain peers, measured in turn (counter "ratio" =
// ours / peer), on the countries map as a double lines layer (one item a
// ring: Natural Earth countries-10m when bench/geo/make_countries.sh has
// made it, else generated rings of its shape, 4,261 rings of 544,862
// points): the binary save and load against memcpy of the same bytes, the
// text form written and read against std::to_chars and std::from_chars of
// the same numbers, and GetPartDCoords over every part against a plain copy.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "countries_map.h"
#include "geo/lines_layer.h"
#include "layer_bench.h"

namespace {

struct Countries {
  std::vector<std::vector<TDPoint>> Rings;
  size_t Points = 0;
  const char* Source = "";
};

const Countries& TheRings() {
  static Countries c;
  static const bool made = [] {
    p3bench::InitMapLayers();
    if (p3bench::LoadRings(c.Rings, P3_GEO_BENCH_DATA)) {
      c.Source = "Natural Earth countries-10m";
    } else {
      p3bench::GenerateRings(c.Rings, 4261, 544862);
      c.Source = "generated rings";
    }
    c.Rings.resize(std::min(c.Rings.size(), size_t(p3bench::Amount(double(c.Rings.size()), 50))));
    for (const auto& r : c.Rings) c.Points += r.size();
    return true;
  }();
  (void)made;
  return c;
}

// The map as a double lines layer with six decimals, item k a ring with code k.
TN_ULines* MakeLayer() {
  const Countries& c = TheRings();
  TN_ULines* l = TN_ULines::CreateOfType(1, "Countries");
  l->RefCounter = 1;
  l->WAccuracy = 6;
  TN_ULinesItem buf(1);
  for (size_t k = 0; k < c.Rings.size(); ++k) {
    buf.Init();
    buf.AddPartDPoints(c.Rings[k].data(), int32_t(c.Rings[k].size()));
    l->SetItemCode(l->PutItem(buf, -1), int32_t(k));
  }
  l->CalcEnvRect();
  l->TrimArrays();
  return l;
}

void Label(benchmark::State& st) {
  const Countries& c = TheRings();
  st.SetLabel(std::string(c.Source) + ", " + std::to_string(c.Rings.size()) + " rings, " +
              std::to_string(c.Points) + " points");
}

void BM_LinesBinarySaveVsMemcpy(benchmark::State& st) {
  TN_ULines* l = MakeLayer();
  p3bench::BinarySaveVsMemcpy(st, l);
  Label(st);
  TN_UDBase::ReleaseRef(l, nullptr);
}

void BM_LinesBinaryLoadVsMemcpy(benchmark::State& st) {
  TN_ULines* l = MakeLayer();
  const int32_t n = l->WrkNumItems;
  TN_SerialBuf buf;
  l->AddFieldsToSBuf(buf);
  TN_UDBase::ReleaseRef(l, nullptr);
  auto* q = new TN_ULines;
  q->RefCounter = 1;
  p3bench::BinaryLoadVsMemcpy(st, buf, n, q);
  Label(st);
  TN_UDBase::ReleaseRef(q, nullptr);
}

// The peer of the text form: the same numbers, six decimals, fixed.
std::string LinesPeerText(const TN_ULines& l) { return p3bench::FixedNumbers(l.DCoords.data(), l.NumElems(), 6); }

void BM_LinesTextWriteVsToChars(benchmark::State& st) {
  TN_ULines* l = MakeLayer();
  p3bench::AlternateRatio(
      st, "to_chars", [&] { benchmark::DoNotOptimize(p3bench::ElementText(l).size()); },
      [&] { benchmark::DoNotOptimize(LinesPeerText(*l).size()); });
  Label(st);
  TN_UDBase::ReleaseRef(l, nullptr);
}

void BM_LinesTextReadVsFromChars(benchmark::State& st) {
  TN_ULines* l = MakeLayer();
  const std::string text = p3bench::ElementText(l), peer = LinesPeerText(*l);
  const int32_t n = l->WrkNumItems;
  TN_UDBase::ReleaseRef(l, nullptr);
  auto* q = new TN_ULines;
  q->RefCounter = 1;
  p3bench::AlternateRatio(
      st, "from_chars",
      [&] { p3bench::ReadElementText(q, text); }, [&] { benchmark::DoNotOptimize(p3bench::SumNumbers(peer)); });
  if (q->WrkNumItems != n) st.SkipWithError("the text did not read whole");
  Label(st);
  TN_UDBase::ReleaseRef(q, nullptr);
}

void BM_GetPartDCoordsVsCopy(benchmark::State& st) {
  TN_ULines* l = MakeLayer();
  const Countries& c = TheRings();
  TN_DPArray a;
  std::vector<TDPoint> b;
  double sa = 0, sb = 0;
  p3bench::AlternateRatio(
      st, "copy",
      [&] {
        for (int32_t i = 0; i < l->WrkNumItems; ++i) {
          l->GetPartDCoords(i, 0, a);
          sa += a[0].X;
        }
        benchmark::DoNotOptimize(sa);
      },
      [&] {
        for (const auto& r : c.Rings) {
          b.assign(r.begin(), r.end());
          sb += b[0].X;
        }
        benchmark::DoNotOptimize(sb);
      });
  if (sa != sb) st.SkipWithError("the parts differ from the rings");
  Label(st);
  TN_UDBase::ReleaseRef(l, nullptr);
}

}  // namespace

BENCHMARK(BM_LinesBinarySaveVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
BENCHMARK(BM_LinesBinaryLoadVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
BENCHMARK(BM_LinesTextWriteVsToChars)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_LinesTextReadVsFromChars)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_GetPartDCoordsVsCopy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
