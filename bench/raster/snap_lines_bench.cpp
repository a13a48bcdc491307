// The line-snapping action procedure against a plain loop, in one run:
// SnapULines with the removal of small segments (flag $20) on a double
// lines layer of 10,000 lines of 100 points (1,000,000 points, every other
// step shorter than the smallest segment kept), and a loop that copies the
// same points and keeps the same ones in a std::vector. Counters ours_ms,
// loop_ms and ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "comp/comp_init.h"
#include "forms/frame_descriptions.h"
#include "draw/tree_utils.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "raster/action_frame.h"
#include "raster/line_actions.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"

namespace {

// Runs the snapping procedure and a vector loop with the same smallest segment and compares how
// many points they keep. The same coordinates go into the Src layer for the procedure and into a
// flat vector for the loop. The action record names the data root, the source and the result; Dst
// is not created here but looked up after the timing. Each run builds and releases its own root.
constexpr double kMinSegm = 1.0;

void BM_SnapULines(benchmark::State& st) {
  const int32_t NumItems = int32_t(st.range(0)), PerItem = 100;
  K_AUDTreeInit();
  K_ASPLInit();
  TN_UDBase* Root = p3bench::NewRootWithSPL();
  p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"});
  N_InitGeoLayer();
  N_InitMapLayerClasses();
  TK_RArray* Part = K_RCreateByTypeName("TN_CAction", 1, 0);
  if (!Part) {
    st.SkipWithError("no TN_CAction type");
    return;
  }
  auto* Data = new TN_UDBase;
  Data->ObjName = "Data";
  Root->AddOneChild(Data);
  auto* Folder = new TN_UDBase;
  Folder->ObjName = "CObjects";
  Data->AddOneChild(Folder);
  // The source: steps of 0.5 and 2 along slanted rows.
  TN_ULines* Src = TN_ULines::CreateOfType(1, "Src");
  std::vector<TDPoint> Pts(size_t(NumItems) * PerItem);
  {
    TN_ULinesItem Buf(1);
    for (int32_t i = 0; i < NumItems; ++i) {
      double X = 0;
      for (int32_t k = 0; k < PerItem; ++k) {
        Pts[size_t(i) * PerItem + k] = TDPoint{X, i * 3.0 + X * 0.01};
        // X runs 0, 0.5, 2.5, 3, 5 and so on up to 123. A row therefore rises by at most 1.23 and
        // stays clear of the next one, 3 higher.
        X += (k % 2) ? 2.0 : 0.5;
      }
      Buf.Init();
      Buf.AddPartDPoints(&Pts[size_t(i) * PerItem], PerItem);
      Src->PutItem(Buf, -1);
    }
  }
  Folder->AddOneChild(Src);
  TN_CActionFields F(Part->ElemPtr(0));
  const int32_t Flags = 0x20;
  std::memcpy(F.FieldPtr("CAFlags"), &Flags, 4);
  K_SetUDRefField(F.FieldPtr("CAUDBase1"), Data, true);
  static_cast<K_PackedString*>(F.FieldPtr("CAStr1"))->Assign("Src");
  static_cast<K_PackedString*>(F.FieldPtr("CAStr2"))->Assign("Dst");
  // The second number hands the loop's threshold to the procedure; 1.0 survives the conversion to
  // float exactly.
  const TFRect R{1, float(kMinSegm), 0, 0};
  std::memcpy(F.FieldPtr("CAFRect"), &R, sizeof R);

  std::vector<TDPoint> Kept;
  std::vector<int32_t> PartEnds;
  auto ours = [&] {
    TN_UDBase* Comp = nullptr;
    N_SnapULines(Part->ElemPtr(0), Comp, 0);
  };
  auto peer = [&] {
    // Clearing keeps the capacity, so passes after the first do not pay for growing the vectors.
    Kept.clear();
    PartEnds.clear();
    for (int32_t i = 0; i < NumItems; ++i) {
      const TDPoint* P = &Pts[size_t(i) * PerItem];
      const size_t First = Kept.size();
      Kept.push_back(P[0]);
      for (int32_t k = 1; k < PerItem; ++k) {
        const TDPoint& L = Kept.back();
        // The distance is taken from the last kept point, not from the previous one. Points 0, 2,
        // 4 up to 98 stay, as each odd point lies only about 0.5 past a kept one.
        if (std::hypot(P[k].X - L.X, P[k].Y - L.Y) > kMinSegm) Kept.push_back(P[k]);
      }
      // A line has to end at its own last point: 99 replaces 98, which leaves 50 points per line.
      // If only the first point was kept, the last one is added instead, so a line never has fewer
      // than two.
      if (Kept.size() - First > 1)
        Kept.back() = P[PerItem - 1];
      else
        Kept.push_back(P[PerItem - 1]);
      PartEnds.push_back(int32_t(Kept.size()));
    }
    benchmark::DoNotOptimize(Kept.data());
  };
  p3bench::AlternateRatioCpu(st, "loop", ours, peer, false);
  auto* Dst = dynamic_cast<TN_ULines*>(N_GetUObjByName(Folder, "Dst"));
  // With 10000 lines both sides must hold 500,000 points. As the procedure has run many times by
  // now, the check would also catch results piling up in Dst.
  if (!Dst || Dst->WrkNumItems != NumItems || Dst->NumElems() != int32_t(Kept.size()))
    st.SkipWithError("the procedure kept other points than the loop");
  TK_RArray::ARelease(Part);
  N_FreeGeoLayer();
  // Cleared first, so that the global does not point to the released root.
  K_MainRootObj = nullptr;
  TN_UDBase::ReleaseRef(Root);
}
BENCHMARK(BM_SnapULines)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
