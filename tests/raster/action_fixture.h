// Fixture of the action-procedure tests: the component units of the
// components' fixture, a TN_CAction part whose fields are set by name,
// the debug channels in a fresh temporary folder, a fixed clock, the
// status texts and the action windows recorded, and a small map: "Data"
// with "CObjects" (four lines, two of them crossing; points; contours
// assembled from closed lines) and the map root panel "Map".
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "comp/comp_units.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "platform/format.h"
#include "geo/contours_layer.h"
#include "geo/hooks.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "raster/action_frame.h"
#include "raster/hooks.h"
#include "tree/data_paths.h"
#include "tree/typed_values.h"

namespace p3test {

// The action component's own part when the component units do not declare
// it: the fields the procedures read in their order, with other fields
// between them as the component's record has.
inline const char* kCActionStandIn = R"(unit ActionPartStandIn;
uses N_DrawTypes%N_DrawTypes.spl;
type TN_CAction = record
  CAProcNames: String;
  CAFlags: Integer;
  CAInt1: Integer;
  CAInt2: Integer;
  CAStr1: String;
  CAStr2: String;
  CAStr3: String;
  CAStr4: String;
  CAStr5: String;
  CAStr6: String;
  CAReserved1: Integer;
  CAUDBase1: TN_UDBase;
  CAUDBase2: TN_UDBase;
  CAUDBase3: TN_UDBase;
  CAParStr1: String;
  CAParStr2: String;
  CAParStr3: String;
  CAInt3: Integer;
  CAInt4: Integer;
  CAFRect: TFRect;
  CARArray1: arrayof String;
  CARArray2: arrayof TN_UDBase;
  CARArray3: arrayof TFPoint;
  CAReserved2: Integer;
  CAObj: TN_UDBase;
end;
)";

// The fixed clock of the tests: 05.03.2026 14:07:09.
inline double FixedNow() {
  return p3::EncodeDateTime(2026, 3, 5, 14, 7, 9, 0);
}

}  // namespace p3test

struct ActionTest : CompUnitsTest {
  std::filesystem::path dir;
  std::string savedEnv;
  std::vector<std::string> status;
  std::vector<std::string> windows;  // "ViewCObjLayer <name>", "NLConv <name>"
  std::unique_ptr<p3test::HooksScope<TN_StatusTextHooks>> statusHooks;
  std::unique_ptr<p3test::HooksScope<TN_MEClockHooks>> clockHooks;
  std::unique_ptr<p3test::HooksScope<TN_ActionWindowHooks>> windowHooks;
  TK_RArray* part = nullptr;   // one TN_CAction record
  TN_UDBase* data = nullptr;   // "Data"
  TN_UDBase* cobjs = nullptr;  // "Data\CObjects"
  TN_UDBase* map = nullptr;    // "Map"

  void SetUp() override {
    CompUnitsTest::SetUp();
    if (K_FindSPLTypeCode("TN_CAction").TypeCode == K_UnknownTypeCode) {
      TK_UDUnit* u = nullptr;
      const std::string text = p3test::kCActionStandIn;
      ASSERT_TRUE(K_CompileSPLUnitText(text, u));
    }
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("p3r_actions_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    K_AInit0();
    savedEnv = K_FilesEnv->Text();
    K_FilesEnv->Add("DebOutFiles=" + p3::SysPath(dir.string()) + "\\");
    N_ResetDebChannelRunMask();
    statusHooks = std::make_unique<p3test::HooksScope<TN_StatusTextHooks>>(
        N_SetStatusTextHooks, TN_StatusTextHooks{[this](const std::string& t) { status.push_back(t); }});
    clockHooks =
        std::make_unique<p3test::HooksScope<TN_MEClockHooks>>(N_SetMEClockHooks, TN_MEClockHooks{&p3test::FixedNow});
    TN_ActionWindowHooks w;
    w.ViewCObjLayer = [this](TN_UDBase* L, TN_BaseForm*) { windows.push_back("ViewCObjLayer " + L->ObjName.str()); };
    w.ShowNLConvForm = [this](TN_UDBase* C, TN_BaseForm*) {
      windows.push_back("NLConv " + (C ? C->ObjName.str() : std::string("nil")));
    };
    windowHooks = std::make_unique<p3test::HooksScope<TN_ActionWindowHooks>>(N_SetActionWindowHooks, w);
    part = K_RCreateByTypeName("TN_CAction", 1, 1);  // counted, as components' params
    ASSERT_NE(part, nullptr);
    partPtr = part->ElemPtr(0);
    // The layers' and map layers' classes, for copies through the binary form.
    N_InitMapLayerClasses();
    N_InitCompLayerMapLayers();
  }
  void TearDown() override {
    TK_RArray::ARelease(part);
    part = nullptr;
    windowHooks.reset();
    clockHooks.reset();
    statusHooks.reset();
    K_FilesEnv->SetText(savedEnv);
    N_ResetDebChannelRunMask();
    std::filesystem::remove_all(dir);
    CompUnitsTest::TearDown();
  }

  void* partPtr = nullptr;  // the part the fields are set in: part's, or an action component's
  void* Part() { return partPtr; }
  TN_CActionFields Fields() { return TN_CActionFields(Part()); }
  void* Field(const char* name) {
    void* p = Fields().FieldPtr(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  void SetInt(const char* name, int32_t v) { std::memcpy(Field(name), &v, 4); }
  void SetStr(const char* name, const std::string& v) { static_cast<K_PackedString*>(Field(name))->Assign(v); }
  void SetUD(const char* name, TN_UDBase* o) { K_SetUDRefField(Field(name), o, true); }
  void SetFRect(const char* name, TFRect r) { std::memcpy(Field(name), &r, sizeof r); }
  void SetStrings(const char* name, const std::vector<std::string>& lines) {
    TK_RArray* a = K_RCreateByTypeName("String", int32_t(lines.size()), 0);
    for (size_t i = 0; i < lines.size(); ++i) static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(lines[i]);
    Fields().SetRArray(name, a);
    TK_RArray::ARelease(a);
  }
  void SetUDs(const char* name, const std::vector<TN_UDBase*>& objs) {
    TK_RArray* a = K_RCreateByTypeName("TN_UDBase", int32_t(objs.size()), 1);  // counts its references
    for (size_t i = 0; i < objs.size(); ++i) K_SetUDRefField(a->ElemPtr(int32_t(i)), objs[i], true);
    Fields().SetRArray(name, a);
    TK_RArray::ARelease(a);
  }
  // Runs a procedure with the part, no component and 0.
  void Run(void (*proc)(void*, TN_UDBase*&, int32_t)) {
    TN_UDBase* comp = nullptr;
    proc(Part(), comp, 0);
  }

  // ---- the small map ----
  // A double lines layer of the items' points (each item one part) with
  // codes (dimension 0 pairs) when given.
  TN_ULines* NewLines(const std::string& name, const std::vector<std::vector<TDPoint>>& items,
                      const std::vector<std::pair<int32_t, int32_t>>& codes = {}) {
    TN_ULines* L = TN_ULines::CreateOfType(1, name);
    L->InitItems(0, 0);
    for (size_t k = 0; k < items.size(); ++k) {
      TN_ULinesItem buf(1);
      buf.AddPartDPoints(items[k].data(), int32_t(items[k].size()));
      const int32_t i = L->PutItem(buf, -1);
      if (k < codes.size()) L->SetItemDimCodes(i, 0, codes[k].first, codes[k].second);
    }
    L->CalcEnvRect();
    return L;
  }
  static std::vector<TDPoint> Square(double x, double y, double s) {
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
  }
  // "Data\CObjects" holding "Lines" (two crossing diagonals and two
  // parallel segments, codes 1..4), "Points" (three points, codes 7, 8, 9)
  // and "Rings" (two closed squares bounding regions 3 and 5); "Map", the
  // map root panel (user rectangle 0, 0, 40, 40) with the map layer
  // "MLLines" of "Lines"; "Out", a destination root. All under the
  // fixture's root.
  TN_UDBase* out = nullptr;
  void MakeMap() {
    data = new TN_UDBase;
    data->ObjName = "Data";
    root->AddOneChildV(data);
    cobjs = new TN_UDBase;
    cobjs->ObjName = "CObjects";
    data->AddOneChildV(cobjs);
    TN_ULines* lines =
        NewLines("Lines", {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {{20, 0}, {30, 0}}, {{20, 5}, {30, 5}}},
                 {{1, -1}, {2, -1}, {3, -1}, {4, -1}});
    cobjs->AddOneChildV(lines);
    auto* points = new TN_UDPoints;
    points->ObjName = "Points";
    points->InitItems(3, 3);
    points->AddOnePointItem({1, 2}, 7);
    points->AddOnePointItem({3, 4}, 8);
    points->AddOnePointItem({5, 6}, 9);
    points->CalcEnvRect();
    cobjs->AddOneChildV(points);
    cobjs->AddOneChildV(NewLines("Rings", {Square(0, 0, 4), Square(10, 10, 2)}, {{0, 3}, {0, 5}}));
    map = NewComp<TN_UDPanel>("Map");
    TN_CompCoords* cc = static_cast<TN_UDCompVis*>(map)->GetStaticCompVis();
    cc->CCUserRect = TFRect{0, 0, 40, 40};
    root->AddOneChildV(map);
    TN_UDMapLayer* ml = N_CreateMapLayer(lines, 3);
    ml->ObjName = "MLLines";
    map->AddOneChildV(ml);
    out = new TN_UDBase;
    out->ObjName = "Out";
    root->AddOneChildV(out);
    K_MainRootObj = root;
  }

  // ---- readable dumps of what the procedures made ----
  static std::string Num(double v) { return p3::Format("%.9g", v); }
  static std::string DumpLayer(TN_UCObjLayer* L) {
    std::string s = L->ClassType().Name + std::string(" \"") + L->ObjName.str() + "\" type " +
                    std::to_string(L->WLCType) + " items " + std::to_string(L->WrkNumItems);
    if (!L->WComment.str().empty()) s += "\n  comment \"" + L->WComment.str() + "\"";
    if (!L->ObjInfo.str().empty()) s += "\n  info \"" + L->ObjInfo.str() + "\"";
    if (!L->WItemsCSName.str().empty()) s += "\n  items code space \"" + L->WItemsCSName.str() + "\"";
    if (L->WEnvRect.Left != N_NotAFloat)
      s += "\n  envelope " + Num(L->WEnvRect.Left) + " " + Num(L->WEnvRect.Top) + " " + Num(L->WEnvRect.Right) + " " +
           Num(L->WEnvRect.Bottom);
    for (int32_t i = 0; i < L->WrkNumItems; ++i) {
      s += "\n  " + std::to_string(i) + ": codes [" + L->GetItemCodesStr(i) + "]";
      if (L->CItems[i].FirstIndFlags & N_CItemEmpty) s += " empty";
      if (auto* UL = dynamic_cast<TN_ULines*>(L)) {
        const int32_t n = UL->GetNumParts(i);
        TN_DPArray pts;
        for (int32_t p = 0; p < n; ++p) {
          UL->GetPartDCoords(i, p, pts);
          s += p ? " |" : "";
          for (int32_t k = 0; k < pts.Length(); ++k) s += " (" + Num(pts[k].X) + "," + Num(pts[k].Y) + ")";
        }
      } else if (auto* P = dynamic_cast<TN_UDPoints*>(L)) {
        int32_t first = 0, count = 0;
        P->GetItemInds(i, first, count);
        for (int32_t k = 0; k < count; ++k) {
          const TDPoint q = P->GetItemPoint(i, k);
          s += " (" + Num(q.X) + "," + Num(q.Y) + ")";
        }
      } else if (auto* C = dynamic_cast<TN_UContours*>(L)) {
        const TFRect& e = C->CItems[i].EnvRect;
        s += " envelope " + Num(e.Left) + " " + Num(e.Top) + " " + Num(e.Right) + " " + Num(e.Bottom);
      }
    }
    if (auto* C = dynamic_cast<TN_UContours*>(L))
      s += "\n  lines layer " + (C->GetLinesLayer() ? C->GetLinesLayer()->ObjName.str() : std::string("nil"));
    return s;
  }
  static std::string DumpMapLayer(TN_UDMapLayer* ML) {
    TN_CMapLayer* M = ML->GetStaticCMapLayer();
    TN_UDBase* o = M->MLCObj.Get();
    std::string s = "MapLayer \"" + ML->ObjName.str() + "\" type " + std::to_string(M->MLType) + " pen " +
                    std::to_string(M->MLPenColor.Get()) + "/" + Num(M->MLPenWidth.Get()) + " fill " +
                    std::to_string(M->MLFillColor.Get()) + " text " + std::to_string(M->MLTextColor.Get()) +
                    " colour mode " + std::to_string(M->MLColorMode.Get()) + " cobj " +
                    (o ? N_ActPath(o) : std::string("nil"));
    if (TK_RArray* t = M->MLTexts.Get()) {
      s += "\n  texts";
      for (int32_t i = 0; i < t->ALength(); ++i) s += " \"" + static_cast<K_PackedString*>(t->ElemPtr(i))->Str() + "\"";
      const TFPoint sh = M->MLShift, bp = M->MLBasePoint;
      s += "\n  shift " + Num(sh.X) + "," + Num(sh.Y) + " base " + Num(bp.X) + "," + Num(bp.Y);
    }
    if (TK_RArray* f = K_GetRArrayAt(M->MLNFont)) s += "\n  font records " + std::to_string(f->ALength());
    return s;
  }
  // Every object below the folder, one paragraph each.
  static void DumpTree(TN_UDBase* folder, const std::string& path, std::string& s) {
    for (int32_t i = 0; i < folder->DirLength(); ++i) {
      TN_UDBase* c = folder->DirChild(i);
      if (!c) continue;
      const std::string p = path + "\\" + c->ObjName.str();
      if (auto* L = dynamic_cast<TN_UCObjLayer*>(c))
        s += p + ": " + DumpLayer(L) + "\n";
      else if (auto* ML = dynamic_cast<TN_UDMapLayer*>(c))
        s += p + ": " + DumpMapLayer(ML) + "\n";
      else if (auto* V = dynamic_cast<TN_UDCompVis*>(c)) {
        const TFRect u = V->GetStaticCompVis()->CCUserRect;
        s += p + ": " + c->ClassType().Name + " user rect " + Num(u.Left) + " " + Num(u.Top) + " " + Num(u.Right) +
             " " + Num(u.Bottom) + "\n";
      } else
        s += p + ": " + c->ClassType().Name + "\n";
      if (!dynamic_cast<TN_UCObjLayer*>(c) && !dynamic_cast<TN_UDMapLayer*>(c) && c->Owner == folder) DumpTree(c, p, s);
    }
  }

  std::string Channel(int n) const {
    std::ifstream f(dir / ("Chn" + std::to_string(n) + ".txt"), std::ios::binary);
    if (!f) return "<none>";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};
