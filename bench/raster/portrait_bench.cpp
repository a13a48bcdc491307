// The correlation portrait's picture preparation against a plain loop, in
// turn in one loop (CPU time of the thread): PrepareComp for N territories
// in three planes with coinciding points spread (portrait flag 0x10), and a
// plain C++ loop doing the same per plane: the filtering of the elements
// (in the subspaces, values strictly inside the bounds), std::stable_sort of
// the points by (X, Y), the ring offsets of coinciding points and the
// picture coordinates. Rows by size (the smallest in the smoke pass),
// repeated; counters ours_ms, loop_ms, ratio with min, median and max.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "atlas/data_objects.h"
#include "base/file_environment.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "comp/chart_components.h"
#include "comp/comp_init.h"
#include "draw/script_routines.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "geo/layer_init.h"
#include "geo/points_layer.h"
#include "raster/map_layer_search.h"
#include "raster/portrait_preparation.h"
#include "spl/routine_table.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Times the preparation of a three-plane correlation portrait against a hand-written equivalent
// and checks that both keep equally many points. PortraitEnv brings the engine up once per
// process; its script units are compiled before the benchmark creates records by type name. Each
// run then builds its own archive with a code space, value vectors, portrait record and component
// template. PrepareComp and the loop read the same vectors and the same plane marks, so a first,
// untimed PrepareComp has to come before the loop. The preparation context ends before the frame
// objects, record and archive it points to are released.
struct PortraitEnv {
  TN_UDBase* root;
  PortraitEnv() {
    K_AInit0();
    K_AUDTreeInit();
    K_ASPLInit();
    root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl",
                               "N_Macros1.spl", "syslib.spl"});
    K_ACSInit();
    N_InitGeoLayer();
    N_InitCompLayer();
    N_InitMapLayerComp();
    N_FillDrawSPLSlots();
    // The atlas record types (their unit uses the script routines).
    for (const char* f : {"K_Routines.spl", "K_FrameTypes.spl", "K_AtlasTypes.spl"}) {
      TK_UDUnit* unit = nullptr;
      K_CompileSPLUnitFile(std::string(P3_DATA) + "/spl/" + f, unit, true, false);
    }
  }
};

// One ring position of the spreading (right side up, top leftwards, left
// side down, bottom rightwards).
void PortraitRing(int32_t j, int32_t& dx, int32_t& dy) {
  // Ring r has 8r places, four sides of 2r each, so a corner belongs to one side only. The loop
  // takes off whole inner rings until j is a place within ring r. For j = 11, ring 1 takes 8 and
  // leaves 3 in ring 2; side is 0 and k is 3, which gives (2, 1).
  int32_t r = 1;
  while (j >= 8 * r) j -= 8 * r++;
  const int32_t side = j / (2 * r), k = j % (2 * r);
  if (side == 0)
    dx = r, dy = -r + k;
  else if (side == 1)
    dy = r, dx = r - k;
  else if (side == 2)
    dx = -r, dy = r - k;
  else
    dy = -r, dx = -r + k;
}

void BM_PortraitPrepareVsPlainLoop(benchmark::State& st) {
  // Static, so later sizes and repetitions reuse the environment, while the archive and its data
  // are built anew for each run.
  static PortraitEnv env;
  const int32_t n = int32_t(st.range(0));
  auto* arch = new TN_UDBase;
  // The benchmark's own reference, given up by ReleaseRef at the end.
  arch->RefCounter = 1;
  K_CurArchive = arch;
  K_InitCDimsRoot(nullptr);
  K_InitDCSpacesRoot(nullptr);
  TK_UDDCSpace* cs = K_CreateDCSpace("N", "N");
  TK_RArray* names = cs->ItemsArray(1);
  names->ASetLength(n);
  cs->ItemsArray(0)->ASetLength(n);
  cs->ItemsArray(2)->ASetLength(n);
  for (int32_t i = 0; i < n; ++i) K_QzSetStr(names->ElemPtr(i), "T" + std::to_string(i));
  cs->InitFullSSpace(n);
  auto* data = new TN_UDBase;
  arch->AddOneChild(data);
  // Values on a coarse lattice, so that many points coincide; every 50th
  // is a special value.
  std::mt19937 rng(7);
  // There are 61 x 61 = 3721 lattice places, so 10000 elements have to share them. The fixed seed
  // gives each repetition the same points.
  std::uniform_int_distribution<int> d(0, 60);
  auto vector = [&](const char* name) {
    TK_UDVector* v = K_CreateDCSSVector(cs->GetFullSSpace(), name, nullptr, TK_SPLDataType(K_isDouble, 0));
    data->AddOneChild(v);
    double* p = static_cast<double*>(v->PData());
    // Elements 7, 57, 107 and so on are special in X and Y alike, so each costs a plane one point:
    // 20 of 1000.
    for (int32_t i = 0; i < n; ++i) p[i] = i % 50 == 7 ? 1e300 : d(rng);
    return v;
  };
  TK_RArray* rec = K_RCreateByTypeName("TK_QzCorPict", 1);
  uint8_t* r = static_cast<uint8_t*>(rec->ElemPtr(0));
  const uint16_t flags = K_cpfSpread | K_cpfGivenRange;
  // The record is filled through byte offsets, so the copied sizes must match the fields: 2 bytes
  // of flags, then four floats in 16 bytes.
  std::memcpy(r, &flags, 2);
  // The loop's picture formula has this range built in as 5, 65 and 70; change them together.
  const float ranges[4] = {-5, -5, 65, 65};
  std::memcpy(r + K_cpoXLower, ranges, 16);
  TK_RArray* planes = K_RCreateByTypeName("TK_QzCorPictPlane", 3);
  K_PutRArrayAt(r + K_cpoPlanes, planes);
  TK_UDRArray* attrs = K_CreateUDByTypeName("TK_QzVAttrs", 1, 180, true);
  data->AddOneChild(attrs);
  std::vector<TK_UDVector*> xs, ys;
  for (int p = 0; p < 3; ++p) {
    uint8_t* pl = static_cast<uint8_t*>(planes->ElemPtr(p));
    pl[0] = 1;
    xs.push_back(vector("X"));
    ys.push_back(vector("Y"));
    K_SetUDRefField(pl + K_CorPictSlotX, xs.back(), true);
    // One attribute record serves both axes of the three planes; its reference lies at a fixed
    // distance from the axis slot.
    K_SetUDRefField(pl + K_CorPictSlotX + K_CorPictSlotAttrs, attrs, true);
    K_SetUDRefField(pl + K_CorPictSlotY, ys.back(), true);
    K_SetUDRefField(pl + K_CorPictSlotY + K_CorPictSlotAttrs, attrs, true);
  }
  // The template: a head with its marks root and one marker.
  TN_UDPanel* head = N_CreateUDPanel("Head");
  data->AddOneChild(head);
  TN_UDPanel* marks = N_CreateUDPanel("Marks");
  head->AddOneChild(marks);
  auto* markers = new TN_UDBase;
  data->AddOneChild(markers);
  auto* m = new TN_UDMapLayer;
  m->SetDefParams();
  m->InitLayerParams(N_mltPoints);
  markers->AddOneChild(m);
  TN_Rast1Frame frame;
  auto* sg = new TN_SGMLayers(&frame);
  frame.RFSGroups.push_back(sg);
  {
    TK_PrepCorPictCompContext pc;
    pc.CorPictRComp = head;
    pc.CorPictMRComp = marks;
    pc.SFolder = markers;
    pc.SGroup = sg;
    pc.SetCorPict(rec);
    pc.PrepareComp();  // the marks of the planes made once
    const double lower = K_SVLowerBound, upper = K_SVUpperBound, step = 0.1;
    std::vector<std::vector<std::pair<double, double>>> out(3);
    size_t loopPoints = 0;
    auto loop = [&] {
      // Reset on each call, so that after the timing it holds the count of a single pass.
      loopPoints = 0;
      for (int p = 0; p < 3; ++p) {
        const uint8_t* pl = static_cast<const uint8_t*>(planes->ElemPtr(p));
        TK_RArray* mk = K_GetRArrayAt(pl + K_cppMarks);
        std::vector<uint8_t> marked(size_t(n), 0);
        // Turns the list of marked elements into one flag per element, which spares a search for
        // each. The indexes are not checked and must lie in 0 to n - 1.
        for (int32_t i = 0; i < mk->ALength(); ++i) marked[size_t(*static_cast<int32_t*>(mk->ElemPtr(i)))] = 1;
        const double* x = static_cast<const double*>(xs[size_t(p)]->PData());
        const double* y = static_cast<const double*>(ys[size_t(p)]->PData());
        const int32_t* sx = xs[size_t(p)]->GetDCSSpace()->Inds();
        const int32_t* sy = ys[size_t(p)]->GetDCSSpace()->Inds();
        std::vector<int32_t> px(size_t(n), -1), py(size_t(n), -1);
        // Inverts the subspace indexes: sx gives the element at a position, px the position of an
        // element, with -1 for an element outside the subspace. Values are stored by position,
        // marks by element.
        for (int32_t i = 0; i < n; ++i) px[size_t(sx[i])] = i, py[size_t(sy[i])] = i;
        std::vector<double> vx, vy;
        for (int32_t e = 0; e < n; ++e) {
          if (!marked[size_t(e)] || px[size_t(e)] < 0 || py[size_t(e)] < 0) continue;
          const double a = x[px[size_t(e)]], b = y[py[size_t(e)]];
          // Written as a negated test so that a NaN, which fails both comparisons, is dropped as
          // well.
          if (!(lower < a && a < upper) || !(lower < b && b < upper)) continue;
          vx.push_back(a);
          vy.push_back(b);
        }
        std::vector<int32_t> order(vx.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
        // Sorting brings coinciding points next to each other; stability keeps them in element
        // order, which decides who gets which ring place.
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
          return vx[size_t(a)] < vx[size_t(b)] || (vx[size_t(a)] == vx[size_t(b)] && vy[size_t(a)] < vy[size_t(b)]);
        });
        int32_t j = 0;
        std::vector<std::pair<double, double>> moved(vx.size(), {0, 0});
        // The bound is k + 1 < size because size() - 1 would wrap around when no point was kept.
        for (size_t k = 0; k + 1 < order.size(); ++k) {
          // A point moves only if the next one coincides with it, so the last of a group stays in
          // place. Of three equal points the first two move by (0.1, -0.1) and (0.1, 0), then j
          // starts again at 0.
          if (vx[size_t(order[k])] == vx[size_t(order[k + 1])] && vy[size_t(order[k])] == vy[size_t(order[k + 1])]) {
            int32_t dx, dy;
            PortraitRing(j++, dx, dy);
            moved[size_t(order[k])] = {dx * step, dy * step};
          } else {
            j = 0;
          }
        }
        auto& o = out[size_t(p)];
        o.resize(vx.size());
        // Maps the range -5..65 to 0..100 with Y turned downwards: an unmoved X of 30 gives 35 *
        // 100 / 70 = 50, and a Y of 65 gives 0.
        for (size_t i = 0; i < vx.size(); ++i)
          o[i] = {(vx[i] + moved[i].first + 5) * (100.0 / 70), (65 - vy[i] - moved[i].second) * (100.0 / 70)};
        loopPoints += vx.size();
      }
    };
    p3bench::AlternateRatioCpu(
        st, "loop", [&] { pc.PrepareComp(); }, loop, true);
    // Sums the points over the planes; only the counts are compared with the loop, not the
    // positions.
    size_t ours = 0;
    for (const auto& t : pc.PlaneTexts) ours += t.size();
    st.counters["points"] = double(ours);
    if (ours != loopPoints) st.SkipWithError("the preparation and the loop kept different points");
  }
  frame.FreeRFrameObjects();
  TK_RArray::ARelease(rec);
  // The globals are cleared before the archive is released, so that they do not keep pointing into
  // it.
  K_CurArchive = nullptr;
  K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
  TN_UDBase::ReleaseRef(arch);
}

}  // namespace

// The repetition count is settled at registration, before main runs, so the smoke variable has to
// be in the environment when the process starts.
BENCHMARK(BM_PortraitPrepareVsPlainLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Repetitions(p3bench::SmokeMode() ? 1 : 5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);
