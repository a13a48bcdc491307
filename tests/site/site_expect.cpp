// site_expect: what a published atlas must show in the browser, computed by
// the program's own classification from the atlas archive the site was
// published from, never through the viewer. The browser tests compare the
// pages against this file.
//   site_expect <archive.sdt> <ini holding [DataSpecValues]> <out.json>
//   site_expect publish <archive.sdt> <ini> <out> <encoding 0..3> <pack 0..2> [layout]
// The second form publishes the archive's tree window (showing the object
// its record selects) with the installed templates and library (data/site)
// through the program's site builder: <out> is a folder (index.htm inside)
// or a page name ending in ".htm"; the map layer files come from "maps"
// beside the archive and [HTM] of the ini names the site's folders. With
// "layout" the archive's layout is published too, the tree shown in the
// frame its window identifier names.
// For every cartogram window (by its object name): the caption of its
// vector, the elements its values stand for, the element of every map
// object, each map object's fill and hint
// (the layer prepared as for drawing: colours and hint vectors of its layer
// description), the legend rows in order with their colours, and for every
// element of the code space the colour and value text it shows (absent
// elements the absent-data special value). For every data table (by object
// name): the vectors' aliases and, per element of the code space, its name
// and the value text of each vector. Texts are UTF-8, colours "#RRGGBB"
// ("none" for no colour).
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../atlas/site_json.h"
#include "atlas/data_objects.h"
#include "atlas/registration.h"
#include "atlas/js_writers.h"
#include "atlas/system_types.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/web_windows.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"

namespace {

using sitejson::Quote;

std::string U8(const std::string& cp1251) { return p3::Cp1251ToUtf8(cp1251); }
std::string Html(int32_t c) {
  if (c == -1) return "none";
  char b[8];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 255, c >> 8 & 255, c >> 16 & 255);
  return b;
}
std::string QStr(const std::string& cp1251) { return Quote(U8(cp1251)); }
template <class T, class F>
std::string List(const std::vector<T>& v, F f) {
  std::string r = "[";
  for (size_t i = 0; i < v.size(); ++i) r += (i ? "," : "") + f(v[i]);
  return r + "]";
}

TN_UDBase* RefAt(TN_UDBase* o, int32_t off) {
  void* p = K_QzRecField(o, off, TK_QzFieldKind::UDRef);
  return p ? K_GetUDRefAt(p) : nullptr;
}

bool Init(const std::string& iniFile, p3::TMemIniFile& ini) {
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  K_MainRootObj = new TN_UDBase;
  K_MainRootObj->ObjName = "GRoot";
  K_MainRootObj->RefCounter = 1;
  for (const char* name : {"Archives", "SPL"}) {
    auto* r = new TN_UDBase;
    r->ObjName = name;
    K_MainRootObj->AddOneChild(r);
    if (std::string(name) == "Archives") K_ArchsRootObj = r;
  }
  K_ACSInit();
  K_AQzInit0();
  for (const char* unit : {"K_CSTypes.spl", "K_AtlasTypes.spl"}) {
    TK_UDUnit* u = nullptr;
    const int32_t r = K_CompileSPLUnitFile(std::string(P3_DATA) + "/spl/" + unit, u, false, false);
    if (r != K_splfCompiled && r != K_splfUpToDate) {
      std::cerr << "site_expect: " << unit << " does not compile\n";
      return false;
    }
  }
  std::ifstream f(iniFile, std::ios::binary);
  if (!f) {
    std::cerr << "site_expect: cannot read " << iniFile << "\n";
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  p3::TStringList l;
  l.SetText(s.str());
  ini.SetStrings(l);
  N_CurMemIni = &ini;
  K_InitDataSpecValues();
  return K_DataSpecValues != nullptr;
}

// What each element of the code space shows for a vector: colour and value
// text (the values pattern), absent elements the absent-data special value.
struct ElemView {
  std::vector<int32_t> colors;
  std::vector<std::string> texts;
};
ElemView ViewOf(TK_UDVector* vec, TK_QzVAttrs& a, bool rebuild) {
  ElemView r;
  TK_UDDCSSpace* css = vec->GetDCSSpace();
  TK_UDDCSpace* space = css ? css->GetDCSpace() : nullptr;
  const int32_t ne = space ? space->ItemsCount() : 0;
  if (rebuild) K_BuildVectorScale(a, vec->Values());
  TK_SpecValsAssistant* asst = nullptr;
  TK_ClassifyResult res;
  const int32_t n = std::min(vec->VLength(), css ? css->Count() : 0);
  K_ClassifyVectorValues(static_cast<const double*>(vec->PData()), n, a, K_QzGetStrField(vec, 16), &asst, res, true,
                         true, css ? css->Inds() : nullptr);
  const void* absRec = asst->High() >= 0 ? asst->GetSpecVal(a.AbsDataInd) : nullptr;
  r.colors.assign(size_t(ne), absRec ? K_SpecValColor(absRec) : -1);
  r.texts.assign(size_t(ne), absRec ? K_SpecValCaption(absRec) : std::string());
  for (int32_t p = 0; p < n; ++p) {
    const int32_t e = css->Inds()[p];
    if (e < 0 || e >= ne) continue;
    r.colors[size_t(e)] = res.Colors[size_t(p)];
    r.texts[size_t(e)] = res.Captions1[size_t(p)];
  }
  delete asst;
  return r;
}

std::vector<std::string> SpaceNames(TK_UDDCSpace* space) {
  std::vector<std::string> r;
  TK_RArray* a = space ? space->ItemsArray(1) : nullptr;
  for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(K_QzGetStr(a->ElemPtr(i)));
  return r;
}

std::string Cartogram(TK_UDQzWCartWin* win) {
  if (!win->PrepCartLayers()) throw std::runtime_error("cartogram " + win->ObjName.str() + " does not prepare");
  TK_UDRArray* layer = win->GetLayer(0);
  TK_UDVector* vec = win->GetLayerVector(0);
  TK_UDRArray* attrsObj = win->GetLayerVAttrs(0);
  TK_QzVAttrs* a = attrsObj ? K_VAttrsRecord(attrsObj) : nullptr;
  TN_UDBase* ld = layer ? RefAt(layer, 0) : nullptr;
  TK_UDVector* colors = ld ? K_AsUDVector(RefAt(ld, 24)) : nullptr;
  TK_UDVector* hints = ld ? K_AsUDVector(RefAt(ld, 20)) : nullptr;
  TN_UDBase* params = RefAt(win->MapDescr(), 12);
  if (!vec || !a || !colors || !params) throw std::runtime_error("cartogram " + win->ObjName.str() + " is incomplete");
  TK_UDDCSSpace* mapCSS = colors->GetDCSSpace();
  std::vector<int32_t> mapObjs(mapCSS->Inds(), mapCSS->Inds() + mapCSS->Count());
  std::vector<int32_t> fills(size_t(colors->VLength()));
  std::memcpy(fills.data(), colors->PData(), fills.size() * 4);
  std::vector<std::string> hintTexts;
  for (int32_t i = 0; hints && i < hints->VLength(); ++i) hintTexts.push_back(K_QzGetStr(hints->PElem(i)));
  // the legend block of the layer description
  int32_t legInd = 0;
  std::memcpy(&legInd, K_QzRecField(ld, 8, TK_QzFieldKind::Int), 4);
  TK_RArray* blocks = K_GetRArrayAt(K_QzRecField(params, 12, TK_QzFieldKind::RecArray));
  const char* blk = static_cast<const char*>(TK_RArray::ElemPtr(blocks, legInd));
  if (!blk) throw std::runtime_error("cartogram " + win->ObjName.str() + " has no legend block");
  std::string legend = "[";
  TK_RArray* lt = K_GetRArrayAt(blk + 8);
  TK_RArray* lc = K_GetRArrayAt(blk + 12);
  for (int32_t i = 0; i < TK_RArray::ALength(lt); ++i) {
    int32_t c = -1;
    if (i < TK_RArray::ALength(lc)) std::memcpy(&c, lc->ElemPtr(i), 4);
    legend += std::string(i ? "," : "") + "[" + QStr(K_QzGetStr(lt->ElemPtr(i))) + "," + Quote(Html(c)) + "]";
  }
  legend += "]";
  // the scale is the one the layer was prepared with
  const ElemView v = ViewOf(vec, *a, false);
  TK_UDDCSSpace* vecCSS = vec->GetDCSSpace();
  const std::vector<int32_t> vecElems(vecCSS->Inds(), vecCSS->Inds() + vecCSS->Count());
  std::string r = "{\"caption\":" + QStr(K_QzGetStrField(vec, 12)) + ",\"units\":" + QStr(K_QzGetStrField(vec, 16)) +
                  ",\n  \"vectorElements\":" + List(vecElems, [](int32_t e) { return std::to_string(e); }) +
                  ",\"legendHead\":" + QStr(K_QzGetStr(blk)) + ",\"legendFoot\":" + QStr(K_QzGetStr(blk + 4)) +
                  ",\n  \"mapObjects\":" + List(mapObjs, [](int32_t e) { return std::to_string(e); }) +
                  ",\n  \"fills\":" + List(fills, [](int32_t c) { return Quote(Html(c)); }) +
                  ",\n  \"hints\":" + List(hintTexts, QStr) + ",\n  \"legend\":" + legend +
                  ",\n  \"elements\":" + List(v.colors, [](int32_t c) { return Quote(Html(c)); });
  r += ",\n  \"texts\":" + List(v.texts, QStr) + "}";
  return r;
}

std::string Table(TK_UDQzTable* t) {
  std::vector<std::string> aliases;
  std::vector<ElemView> cols;
  TK_UDDCSpace* space = nullptr;
  for (int32_t i = 0; i <= t->GetSubTreeHigh(); ++i) {
    TK_UDVector* vec = K_GetTableVector(t, i);
    TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(t, i));
    if (!vec || !a || !vec->GetDCSSpace()) continue;
    space = vec->GetDCSSpace()->GetDCSpace();
    aliases.push_back(vec->ObjAliase.str());
    cols.push_back(ViewOf(vec, *a, true));
  }
  const std::vector<std::string> names = SpaceNames(space);
  std::string rows = "[";
  for (size_t e = 0; e < names.size(); ++e) {
    std::vector<std::string> cells{names[e]};
    for (auto& c : cols) cells.push_back(e < c.texts.size() ? c.texts[e] : std::string());
    rows += std::string(e ? ",\n   " : "") + List(cells, QStr);
  }
  return "{\"columns\":" + List(aliases, QStr) + ",\n  \"rows\":" + rows + "]}";
}

}  // namespace

// Publishes the tree window of the archive; the builder's count of errors
// and warnings, each message on stderr.
int Publish(char** argv) {
  p3::TMemIniFile ini;
  if (!Init(argv[3], ini)) return 1;
  TN_UDBase* root = new TN_UDBase;
  root->ObjName = "Arch";
  root->RefCounter = 1;
  if (!LoadTreeFromTextFile(root, argv[2])) return 1;
  const std::filesystem::path arch = std::filesystem::absolute(argv[2]);
  const std::string data = P3_DATA;
  K_FilesEnv->Clear();
  K_FilesEnv->Add("JSPat=" + p3::SysPath(data + "/site/pat") + "\\");
  K_FilesEnv->Add("JSLib=" + p3::SysPath(data + "/site/lib") + "\\");
  K_FilesEnv->Add("JSImg=" + p3::SysPath(data + "/site/img") + "\\");
  K_FilesEnv->Add("Maps=" + p3::SysPath((arch.parent_path() / "maps").string()) + "\\");
  TN_UDBase *tree = nullptr, *layout = nullptr;
  std::set<TN_UDBase*> seen;
  std::function<void(TN_UDBase*)> walk = [&](TN_UDBase* o) {
    if (!o || !seen.insert(o).second) return;
    if (!tree && K_GetTIBLOSysType(o) == K_msdWebVTreeWins) tree = o;
    if (!layout && K_GetTIBLOSysType(o) == K_msdVWLayouts) layout = o;
    for (int i = 0; i < o->DirLength(); ++i) walk(o->DirChild(i));
  };
  walk(root);
  if (!tree) {
    std::cerr << "site_expect: " << argv[2] << " holds no tree window\n";
    return 1;
  }
  TK_WebSiteBuilder1 b(uint8_t(std::atoi(argv[5])), false, true);
  b.OnMessage = [](const std::string& t, int32_t level) { std::cerr << level << ": " << U8(t) << "\n"; };
  const bool withLayout = argv[7] && std::string(argv[7]) == "layout";
  if (argv[7] && !withLayout) {
    std::cerr << "site_expect: the last argument of publish is \"layout\" or nothing\n";
    return 2;
  }
  if (withLayout && !layout) {
    std::cerr << "site_expect: " << argv[2] << " holds no layout\n";
    return 1;
  }
  const int32_t r = b.BuildSite(p3::SysPath(argv[4]), tree, RefAt(tree, 32), withLayout ? layout : nullptr,
                                withLayout ? K_QzGetStrField(tree, 16) : std::string(), p3::Ru("Атлас \"мира\""),
                                std::atoi(argv[6]));
  TN_UDBase::ReleaseRef(root);
  K_UDFreeCursors();
  K_FreeDataSpecValues();
  N_CurMemIni = nullptr;
  return r == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if ((argc == 7 || argc == 8) && std::string(argv[1]) == "publish") {
    try {
      return Publish(argv);
    } catch (const std::exception& e) {
      std::cerr << "site_expect: " << e.what() << "\n";
      return 1;
    }
  }
  if (argc != 4) {
    std::cerr << "usage: site_expect <archive.sdt> <ini with [DataSpecValues]> <out.json>\n";
    return 2;
  }
  try {
    p3::TMemIniFile ini;
    if (!Init(argv[2], ini)) {
      std::cerr << "site_expect: no [DataSpecValues] in " << argv[2] << "\n";
      return 1;
    }
    TN_UDBase* root = new TN_UDBase;
    root->ObjName = "Arch";
    root->RefCounter = 1;
    if (!LoadTreeFromTextFile(root, argv[1])) {
      std::cerr << "site_expect: " << argv[1] << " did not read to its end\n";
      return 1;
    }
    // every object once, in tree order
    std::vector<TK_UDQzWCartWin*> carts;
    std::vector<TK_UDQzTable*> tables;
    std::set<TN_UDBase*> seen;
    std::function<void(TN_UDBase*)> walk = [&](TN_UDBase* o) {
      if (!o || !seen.insert(o).second) return;
      if (auto* c = dynamic_cast<TK_UDQzWCartWin*>(o)) carts.push_back(c);
      if (auto* t = dynamic_cast<TK_UDQzTable*>(o)) tables.push_back(t);
      for (int i = 0; i < o->DirLength(); ++i) walk(o->DirChild(i));
    };
    walk(root);
    if (carts.empty()) {
      std::cerr << "site_expect: " << argv[1] << " holds no cartogram window\n";
      return 1;
    }
    std::string out = "{\"about\":" + Quote(std::string("what the atlas published from ") + argv[1] +
                                            " shows; written by site_expect, do not edit") +
                      ",\n\"cartograms\":{";
    for (size_t i = 0; i < carts.size(); ++i)
      out += std::string(i ? ",\n" : "\n") + QStr(carts[i]->ObjName.str()) + ":" + Cartogram(carts[i]);
    out += "},\n\"tables\":{";
    for (size_t i = 0; i < tables.size(); ++i)
      out += std::string(i ? ",\n" : "\n") + QStr(tables[i]->ObjName.str()) + ":" + Table(tables[i]);
    out += "}}\n";
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    K_FreeDataSpecValues();
    N_CurMemIni = nullptr;
    const std::filesystem::path outPath(argv[3]);
    if (outPath.has_parent_path()) std::filesystem::create_directories(outPath.parent_path());
    std::ofstream f(outPath, std::ios::binary);
    f << out;
    if (!f.good()) {
      std::cerr << "site_expect: cannot write " << argv[3] << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "site_expect: " << e.what() << "\n";
    return 1;
  }
}
