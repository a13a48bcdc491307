// Fixture of the cartogram and portrait tests: a base map of six map objects
// (space "M6") standing for the five territories of "S5" (the fixture of
// window_fixture.h), map object 6 standing for none; a map description with a
// parameter set and two colour-fill layer descriptions: "LD0" reaching S5
// through projection S5 -> M6, "LD1" reaching space "R3" through R3 -> M6.
// Space "X2" reaches no description. Special values: "no value" (absent
// data, legend flags 0), "not applicable" (1: always listed), "no data"
// (2: listed after the classes).
#pragma once
#include <string>
#include <vector>

#include "atlas/maps.h"
#include "atlas/portrait.h"
#include "base/ini_values.h"
#include "window_fixture.h"

// Builds a small map world anew for each test and offers helpers that attach data to it and read
// the results back. SetUp fills the special values and runs the base fixture first, because Build
// hangs its objects on the base's arch and space. Build then goes from spaces to projections,
// layer descriptions and tables, each step using pointers from the ones before. A test makes a
// window with Win, binds table vectors with Attach and, once the layers are prepared, reads them
// through Colors, Texts and LegendOf. The members are plain pointers into these trees, meant for
// use between SetUp and TearDown.
struct QzMapTest : QzSpaceTest {
  p3::TMemIniFile ini;
  TN_UDBase* maps = nullptr;  // holds the map side, below the archive
  TK_UDDCSpace *mapSpace = nullptr, *r3 = nullptr, *x2 = nullptr;
  TK_UDVector *projS5 = nullptr, *projR3 = nullptr;
  TK_UDQzMapDescr* md = nullptr;
  TK_UDRArray* params = nullptr;
  TK_UDQzMLDColorFill *ld0 = nullptr, *ld1 = nullptr;
  TK_UDVector *colors0 = nullptr, *hints0 = nullptr, *colors1 = nullptr;
  TK_UDQzTable *tabS5 = nullptr, *tabR3 = nullptr, *tabX2 = nullptr;

  // These match the colours of SV1, SV2 and SV3 below. Red and blue are equal in each of them, so
  // the value is the same whichever of the two bytes comes first.
  static constexpr int32_t kGrey = 0x808080, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

  void SetUp() override {
    p3::TStringList l;
    for (const char* s : {"[DataSpecValues]", "Lower=-1000000", "Upper=1000000",
                          "SV1=-1 0 \"no value\" #808080 \"\" 0 0", "SV2=2 0 \"not applicable\" #00FF00 \"\" 0 1",
                          "SV3=3 0 \"no data\" #FFFFFF \"\" 0 2"})
      l.Add(s);
    ini.SetStrings(l);
    // Must come before Build, whose first step is K_InitDataSpecValues.
    N_CurMemIni = &ini;
    QzSpaceTest::SetUp();
    Build();
  }
  void TearDown() override {
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    K_FreeDataSpecValues();
    FreeSpace();
    // ini is a member and dies with the fixture, so the global must not keep its address.
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }

  TK_UDDCSpace* Space(const char* name, int n) {
    TK_UDDCSpace* s = K_CreateDCSpace(name, name);
    // All three item arrays get the same texts: element 1 of "M6" is "M6_1" in each.
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = s->ItemsArray(k);
      a->ASetLength(n);
      for (int i = 0; i < n; ++i) K_QzSetStr(a->ElemPtr(i), std::string(name) + "_" + std::to_string(i));
    }
    s->InitFullSSpace(n);
    return s;
  }
  // v has one entry for each element of dst, holding the index of its element in src, or -1 for
  // none. The copy takes 4 bytes per entry, so v must be exactly as long as the projection.
  TK_UDVector* Proj(TK_UDDCSpace* src, TK_UDDCSpace* dst, const std::vector<int32_t>& v) {
    TK_UDVector* p = K_CreateDCSProjection(src, dst, {}, {});
    EXPECT_EQ(p->VLength(), int32_t(v.size()));
    std::memcpy(p->PData(), v.data(), v.size() * 4);
    return p;
  }
  TK_UDVector* MapVector(const char* name, int32_t baseType) {
    TK_UDVector* v = K_CreateDCSSVector(mapSpace->GetFullSSpace(), name, nullptr, TK_SPLDataType(baseType, 0));
    maps->AddOneChild(v);
    return v;
  }
  // Fields are addressed by byte offset in the record: 8 takes the legend block index, 24 the
  // colours vector and 4 an array of one correspondence record, whose own offset 8 refers to the
  // projection.
  TK_UDRArray* Descr(const char* name, TK_UDVector* colors, TK_UDVector* corr, int32_t legInd) {
    TK_UDRArray* d = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    d->ObjName = name;
    md->AddOneChild(d);
    SetStr(d, 0, "TK_QzCartLayer1");
    SetInt(d, 8, legInd);
    SetRef(d, 24, colors);
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(d, 4, TK_QzFieldKind::RecArray), corrs);
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, corr, true);
    return d;
  }
  void SetVector(TK_UDQzTable* t, int i, const char* shortCapt, const char* capt, std::vector<double> values) {
    TK_UDVector* v = K_GetTableVector(t, i);
    // A wrong count ends this helper before the copy, which would otherwise run past the vector's
    // doubles; Build itself goes on.
    ASSERT_EQ(v->VLength(), int32_t(values.size()));
    std::memcpy(v->PData(), values.data(), values.size() * 8);
    SetStr(v, 8, shortCapt);
    SetStr(v, 12, capt);
    // Index 0 picks the first special value, "no value", for map objects that have no element in
    // the vector.
    K_VAttrsRecord(K_GetTableVAttrs(t, i))->AbsDataInd = 0;
  }
  void Build() {
    K_InitDataSpecValues();
    TN_UDBase* common = new TN_UDBase;
    common->ObjName = "Common";
    arch->AddOneChild(common);
    qztest::AddArchiveDefaults(common);

    mapSpace = Space("M6", 6);
    r3 = Space("R3", 3);
    x2 = Space("X2", 2);
    projS5 = Proj(space, mapSpace, {0, 1, 2, 3, 4, -1});
    // Map objects 0 to 2 have no R3 element, and objects 3 to 5 take elements 0 to 2.
    projR3 = Proj(r3, mapSpace, {-1, -1, -1, 0, 1, 2});

    maps = new TN_UDBase;
    maps->ObjName = "Maps";
    arch->AddOneChild(maps);
    md = static_cast<TK_UDQzMapDescr*>(K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false));
    md->ObjName = "Base";
    maps->AddOneChild(md);
    TN_UDBase* map = new TN_UDBase;  // stands for the map drawing component
    map->ObjName = "Map";
    maps->AddOneChild(map);
    SetRef(md, 4, map);
    params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    params->ObjName = "Params";
    maps->AddOneChild(params);
    SetStr(params, 4, "Base set");
    // Layer preparation fails without this reference, and the legend blocks that LegendOf reads
    // live in the same parameter set.
    SetRef(md, 12, params);
    colors0 = MapVector("Colors0", K_isColor);
    hints0 = MapVector("Hints0", K_isString);
    colors1 = MapVector("Colors1", K_isColor);
    ld0 = static_cast<TK_UDQzMLDColorFill*>(Descr("LD0", colors0, projS5, 1));
    // Only LD0 gets a hints vector; LD1 is left with colours alone.
    SetRef(ld0, 20, hints0);
    ld1 = static_cast<TK_UDQzMLDColorFill*>(Descr("LD1", colors1, projR3, 0));

    TN_UDBase* data = K_CreateUDByClassCode(K_UDQzFolderCI);
    data->ObjName = "Data";
    arch->AddOneChild(data);
    tabS5 = Table(data, "TS5", full, {"Pop", "GDP"});
    // The fifth value marks missing data and so shows as "no data" (white), unlike map object 5,
    // which has no territory and shows as "no value" (grey).
    SetVector(tabS5, 0, "Pop", "Population", {1, 2, 3, 4, K_NoDataValue()});
    SetVector(tabS5, 1, "GDP", "Gross product", {10, 20, 30, 40, 50});
    tabR3 = Table(data, "TR3", r3->GetFullSSpace(), {"Area"});
    SetVector(tabR3, 0, "Area", "Area", {7, 8, 9});
    tabX2 = Table(data, "TX2", x2->GetFullSSpace(), {"Other"});
  }

  TK_UDQzWCartWin* Win(const char* name) {
    TK_UDQzWCartWin* w = K_CreateWebCartWin(md);
    w->ObjName = name;
    holder->AddOneChild(w);
    return w;
  }
  // Attaches vector i of a table, as the importer does (entry in "Vectors").
  static bool Attach(TN_UDBase* win, TK_UDQzTable* t, int i) {
    return Add(win, K_GetTableVector(t, i), t->Vectors());
  }
  std::vector<int32_t> Colors(TK_UDVector* v) {
    std::vector<int32_t> r(size_t(v->VLength()));
    // An empty vector may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (!r.empty()) std::memcpy(r.data(), v->PData(), r.size() * 4);
    return r;
  }
  std::vector<std::string> Texts(TK_UDVector* v) {
    std::vector<std::string> r;
    for (int32_t i = 0; i < v->VLength(); ++i) r.push_back(K_QzGetStr(v->PElem(i)));
    return r;
  }
  // Legend block b: header, second header, row texts and row colours.
  struct Legend {
    std::string h1, h2;
    std::vector<std::string> texts;
    std::vector<int32_t> colors;
    bool operator==(const Legend&) const = default;
  };
  Legend LegendOf(int32_t b) {
    Legend r;
    TK_RArray* blocks = K_GetRArrayAt(K_QzRecField(params, 12, TK_QzFieldKind::RecArray));
    const char* blk = static_cast<const char*>(TK_RArray::ElemPtr(blocks, b));
    // A block that does not exist reads as an empty Legend, so it compares equal to Legend{}.
    if (!blk) return r;
    r.h1 = K_QzGetStr(blk);
    r.h2 = K_QzGetStr(blk + 4);
    if (TK_RArray* t = K_GetRArrayAt(blk + 8))
      for (int32_t i = 0; i < t->ALength(); ++i) r.texts.push_back(K_QzGetStr(t->ElemPtr(i)));
    if (TK_RArray* c = K_GetRArrayAt(blk + 12)) {
      r.colors.resize(size_t(c->ALength()));
      if (!r.colors.empty()) std::memcpy(r.colors.data(), c->FirstElemPtr(), r.colors.size() * 4);
    }
    return r;
  }
};
