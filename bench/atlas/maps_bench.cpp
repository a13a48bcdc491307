// Cartogram layer preparation against a plain loop, in one run: a cartogram
// window on a map of 10,000 map objects for 10,000 territories (shuffled
// projection, one map object in 50 on no territory) prepared with its scale
// kept (mapping of map objects to elements, classification, colours, legend)
// against a loop doing the same gather and class lookup: inverse of the
// subspace, projection, binary search among the class bounds, class colour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "atlas_world.h"
#include "atlas/registration.h"
#include "atlas/maps.h"
#include "base/file_environment.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/paths.h"

namespace {

// Sets up one map, one table vector with its class scale and one cartogram window, then times two
// ways of colouring the map objects from them. MapGet does this once, and both benchmarks share
// the result. The peer reads the class bounds, class colours, projection and subspace indexes
// straight from the objects the window was built on, so the scale has to exist before either
// benchmark starts. The peer writes to its own output array and leaves the shared colour vector
// alone.
constexpr int kObjects = 10000;

struct MapWorld {
  TK_UDQzWCartWin* win = nullptr;
  TK_UDVector* colors = nullptr;
  TK_UDVector* vector = nullptr;
  TK_UDVector* proj = nullptr;
  TK_UDDCSSpace* css = nullptr;  // the vector's subspace
  TK_QzVAttrs* attrs = nullptr;
};

// Stores target in the reference field at offset off of obj's record. The cast is unchecked, so
// obj must really be a TK_UDRArray.
void MapSetRefAt(TN_UDBase* obj, int32_t off, TN_UDBase* target) {
  auto* o = static_cast<TK_UDRArray*>(obj);
  o->R->SetCountUDRefs();
  K_SetUDRefField(K_QzRecField(obj, off, TK_QzFieldKind::UDRef), target, true);
}

// Creates a code space of n elements whose three item arrays hold the same strings: for "T" they
// run T0, T1 and so on. The arrays are filled before the full subspace of n elements is made.
TK_UDDCSpace* MapMakeSpace(const char* name, int n) {
  TK_UDDCSpace* s = K_CreateDCSpace(name, name);
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = s->ItemsArray(k);
    a->ASetLength(n);
    for (int i = 0; i < n; ++i) K_QzSetStr(a->ElemPtr(i), std::string(name) + std::to_string(i));
  }
  s->InitFullSSpace(n);
  return s;
}

MapWorld& MapGet() {
  static MapWorld w = [] {
    MapWorld r;
    TN_UDBase* arch = p3bench::NewAtlasArchive("Arch");

    TK_UDDCSpace* terr = MapMakeSpace("T", kObjects);
    TK_UDDCSpace* map = MapMakeSpace("M", kObjects);
    // map object j stands for territory perm[j]; every 50th for none
    std::vector<int32_t> perm(kObjects);
    std::iota(perm.begin(), perm.end(), 0);
    std::mt19937 rng(11);
    std::shuffle(perm.begin(), perm.end(), rng);
    // Done after the shuffle, so it clears 200 of the 10,000 entries (j = 0, 50, ... 9950), and
    // the 200 territories they held are left without a map object.
    for (int j = 0; j < kObjects; j += 50) perm[size_t(j)] = -1;
    r.proj = K_CreateDCSProjection(terr, map, {}, {});
    // Copies raw 4-byte indexes, so the projection's data must be int32 with one entry per map
    // object, holding a territory index or -1.
    std::memcpy(r.proj->PData(), perm.data(), perm.size() * 4);

    auto* maps = new TN_UDBase;
    maps->ObjName = "Maps";
    arch->AddOneChild(maps);
    TK_UDRArray* md = K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false);
    maps->AddOneChild(md);
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    maps->AddOneChild(params);
    MapSetRefAt(md, 12, params);
    r.colors = K_CreateDCSSVector(map->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(r.colors);
    TK_UDRArray* ld = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    md->AddOneChild(ld);
    MapSetRefAt(ld, 24, r.colors);
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), corrs);
    // The projection goes into the correspondence record, not the layer record, hence the address
    // taken from the array's first element.
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, r.proj, true);

    auto* table = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false));
    arch->AddOneChild(table);
    // Kept because the peer inverts this subspace's index list itself.
    r.css = terr->GetFullSSpace();
    table->InitChilds(r.css);
    K_AddTableVector(table, "V");
    r.vector = K_GetTableVector(table, 0);
    std::lognormal_distribution<double> dist(3.0, 1.0);
    auto* d = static_cast<double*>(r.vector->PData());
    for (int i = 0; i < kObjects; ++i) d[i] = std::round(dist(rng) * 100) / 100;
    r.attrs = K_VAttrsRecord(K_GetTableVAttrs(table, 0));
    // The class count is set first, since the scale on the next line is built from this record.
    r.attrs->RangeCount = 7;
    K_BuildVectorScale(*r.attrs, r.vector->Values());

    r.win = K_CreateWebCartWin(md);
    arch->AddOneChild(r.win);
    TN_DirEntryPar e;
    // The window is given the vector together with the parent it hangs under, not the vector
    // alone.
    e.Child = r.vector;
    e.Parent = table->Vectors();
    r.win->AddChildToSubTree(&e);
    return r;
  }();
  return w;
}

void BM_PrepCartLayers(benchmark::State& st) {
  MapWorld& w = MapGet();
  for (auto _ : st) {
    benchmark::DoNotOptimize(w.win->PrepCartLayers(nullptr, true, -1, 0));
    benchmark::DoNotOptimize(w.colors->PData());
  }
  st.SetItemsProcessed(st.iterations() * kObjects);
}

// The peer: what any colouring must do, written as one loop.
void BM_PlainGatherAndClassLookup(benchmark::State& st) {
  MapWorld& w = MapGet();
  const TK_RArray* bounds = K_GetRArrayAt(&w.attrs->RangeValues);
  const auto* b = static_cast<const double*>(bounds->FirstElemPtr());
  const int32_t nb = bounds->ALength();
  const auto* classColors = static_cast<const int32_t*>(K_GetRArrayAt(&w.attrs->RangeColors)->FirstElemPtr());
  const auto* values = static_cast<const double*>(w.vector->PData());
  const auto* proj = static_cast<const int32_t*>(w.proj->PData());
  const int32_t* entries = w.css->Inds();
  std::vector<int32_t> inverse(kObjects);
  std::vector<int32_t> out(kObjects);
  for (auto _ : st) {
    std::fill(inverse.begin(), inverse.end(), -1);
    // entries maps position to element, and this turns it round: entries[3] = 7 gives inverse[7] =
    // 3. Elements outside the subspace keep the -1 filled in above, which is why the fill is part
    // of each pass.
    for (int32_t p = 0; p < kObjects; ++p) inverse[size_t(entries[p])] = p;
    for (int32_t j = 0; j < kObjects; ++j) {
      const int32_t e = proj[j];
      // A map object without a territory has e = -1, which must not be used as an index; it takes
      // the same no-value path as a territory outside the subspace.
      const int32_t p = e >= 0 ? inverse[size_t(e)] : -1;
      if (p < 0) {
        out[size_t(j)] = -1;
        continue;
      }
      const double v = values[p];
      // Counts the bounds not greater than v: with bounds 10 and 20, 9.99 gives 0, 10 gives 1 and
      // 25 gives 2. k can equal nb, so the colour array needs nb + 1 entries.
      const int32_t k = int32_t(std::upper_bound(b, b + nb, v) - b);
      out[size_t(j)] = classColors[k];
    }
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * kObjects);
}

BENCHMARK(BM_PrepCartLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainGatherAndClassLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
