// Fixture of the correlation-portrait preparation tests: the component and
// atlas record types compiled, a code space of five territories with three
// data vectors (X, Y, Z) and their attribute objects, a portrait record of
// two planes, and a portrait template built in code (head, graph, 2D space,
// marks root, guide lines, headers, parameters, label templates, six
// markers, label styles, legend head, element block and plane component)
// with the picture and legend contexts filled from it.
#pragma once
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "atlas/data_objects.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "codes/current_archive.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/registration.h"
#include "comp/chart_components.h"
#include "comp/comp_units.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "comp/text_records.h"
#include "draw/font_objects.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "raster/map_layer_search.h"
#include "raster/portrait_preparation.h"
#include "tree/typed_values.h"

// Builds a complete correlation portrait in memory before each test and takes it down afterwards.
// Build makes the archive and code space, then the vectors and attribute objects, then the record
// whose planes refer to them, then the component tree, and last points the two contexts at nodes
// of that tree. A test changes the record or the vector values through the small setters, runs
// PrepareComp on a context, and reads the result back from the same tree with the lookup helpers.
// TearDown goes the other way and drops the references before the objects they point to.
struct CorPictTest : CompUnitsTest {
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* cs = nullptr;
  TN_UDBase* data = nullptr;  // the vectors, attribute objects and templates
  TK_UDVector *vx = nullptr, *vy = nullptr, *vz = nullptr;
  TK_UDRArray *ax = nullptr, *ay = nullptr, *az = nullptr;
  TK_RArray* rec = nullptr;
  TN_UDBase* tmpl = nullptr;
  TK_PrepCorPictCompContext pc;
  TK_PrepCorPictLegCompContext lc;

  static constexpr int kN = 5;

  // Class registrations and the geometry layer's buffers last for the
  // process: made once, before the leak check starts.
  void SetUp() override {
    static bool once = [] {
      K_ACSInit();
      N_RegisterFontClasses();  // the template's font objects
      N_InitMapLayerComp();
      return true;
    }();
    (void)once;
    Build();
  }
  // The component units with the routines and frame types after the system
  // types (the units after them use both), then the atlas record types;
  // named as the program names them (ProgramNamed).
  std::vector<p3test::UnitFile> StartUnits() const override {
    std::vector<p3test::UnitFile> units = CompUnitsTest::StartUnits();
    const std::vector<p3test::UnitFile> used = p3test::DataUnitFiles({"K_Routines.spl", "K_FrameTypes.spl"}, true);
    // Position 1 is right behind the first unit of the base list, so that list must hold at least
    // one unit.
    units.insert(units.begin() + 1, used.begin(), used.end());
    units.push_back({p3test::DataUnitFile("K_AtlasTypes.spl"), true});
    return p3test::ProgramNamed(std::move(units));
  }
  void Build() {
    CompUnitsTest::SetUp();
    // The geometry layer's buffers are this test's own: made inside the heap
    // check and freed at its end. Buffers another fixture left made go first
    // (they are not this test's); other fixtures free them in their turn.
    const p3::HeapStats s0 = p3::HeapGetStats();
    N_FreeGeoLayer();
    const p3::HeapStats s1 = p3::HeapGetStats();
    // What the call above freed is taken off the baseline of the leak check. With 10 live blocks
    // in the baseline and 3 of them freed, it becomes 7; otherwise the balance at the end would be
    // 3 blocks off.
    before.liveBlocks -= s0.liveBlocks - s1.liveBlocks;
    before.liveBytes -= s0.liveBytes - s1.liveBytes;
    N_InitGeoLayer();
    arch = p3test::NewCurrentArchive();
    cs = K_CreateDCSpace("T5", "T5");
    const char* names[kN] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    // Arrays 0 and 2 hold the numbers 1 to 5 as strings, array 1 the names that the tests expect
    // as point texts.
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = cs->ItemsArray(k);
      a->ASetLength(kN);
      for (int i = 0; i < kN; ++i) K_QzSetStr(a->ElemPtr(i), k == 1 ? std::string(names[i]) : std::to_string(i + 1));
    }
    cs->InitFullSSpace(kN);
    data = new TN_UDBase;
    data->ObjName = "Data";
    arch->AddOneChild(data);
    // X spans 10..30 and Y spans 1..5. Widened at both ends by 5 % of their lengths, 1 and 0.2,
    // they give the common ranges 9..31 and 0.8..5.2 that the tests expect.
    vx = Vector("X", {10, 20, 30, 15, 25});
    vy = Vector("Y", {1, 2, 3, 4, 5});
    vz = Vector("Z", {1, 1, 8, 8, 8});
    // With no range flag set, these limits are the axis ranges: 0..40 for X and 0..10 for Y.
    ax = Attrs("AX", 0, 40);
    ay = Attrs("AY", 0, 10);
    az = Attrs("AZ", 0, 10);
    // Z classes: below 5 and from 5 on.
    K_VAttrsRecord(az)->RangeCount = 2;
    // One boundary makes two classes, so colours and captions need two entries each. The Z values
    // of 1 fall into the first class, those of 8 into the second.
    SetRA(&K_VAttrsRecord(az)->RangeValues, "Double", std::vector<double>{5});
    SetRA(&K_VAttrsRecord(az)->RangeColors, "Color", std::vector<int32_t>{0x0000FF, 0x00FF00});
    TK_RArray* caps = K_RCreateByTypeName("String", 2);
    K_QzSetStr(caps->ElemPtr(0), "low");
    K_QzSetStr(caps->ElemPtr(1), "high");
    K_PutRArrayAt(&K_VAttrsRecord(az)->RangeCaptions, caps);

    rec = K_RCreateByTypeName("TK_QzCorPict", 1);
    TK_RArray* planes = K_RCreateByTypeName("TK_QzCorPictPlane", 2);
    // Plane() reads the array through this field, so it has to be set before the loop.
    K_PutRArrayAt(Rec() + K_cpoPlanes, planes);
    // Both planes show the same two vectors and differ in colour and symbol number, by which their
    // output can be told apart.
    for (int p = 0; p < 2; ++p) {
      uint8_t* pl = Plane(p);
      pl[0] = 1;
      Slot(pl, K_CorPictSlotX, vx, ax, "X caption");
      Slot(pl, K_CorPictSlotY, vy, ay, "Y caption");
      PutI(pl, K_cppColor, p == 0 ? 0x112233 : 0x445566);
      PutI(pl, K_cppSymbol, p);
    }
    Plane(1)[0] = 0;  // the second plane starts disabled
    tmpl = BuildTemplates();
    data->AddOneChild(tmpl);
    FillContexts();
  }
  void TearDown() override {
    pc.SetCorPict(nullptr);
    lc.SetCorPict(nullptr);
    // Tests that narrow these global bounds would otherwise change which values the next test
    // draws.
    K_SVLowerBound = -std::numeric_limits<double>::max();
    K_SVUpperBound = std::numeric_limits<double>::max();
    // Each plane has three slots with two references. They are set to null while the vectors and
    // attribute objects still exist, that is, before the archive is released.
    if (TK_RArray* planes = K_GetRArrayAt(Rec() + K_cpoPlanes))
      for (int32_t p = 0; p < planes->ALength(); ++p)
        for (int32_t slot : {K_CorPictSlotX, K_CorPictSlotY, K_CorPictSlotZ})
          for (int32_t f : {K_CorPictSlotVector, K_CorPictSlotAttrs})
            K_SetUDRefField(Plane(p) + slot + f, nullptr, true);
    TK_RArray::ARelease(rec);
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    K_UDFreeCursors();
    N_FreeGeoLayer();
    CompUnitsTest::TearDown();
  }

  uint8_t* Rec() { return static_cast<uint8_t*>(rec->ElemPtr(0)); }
  uint8_t* Plane(int p) { return static_cast<uint8_t*>(K_GetRArrayAt(Rec() + K_cpoPlanes)->ElemPtr(p)); }
  // Fields are addressed by byte offset; memcpy makes the write independent of the alignment of
  // the place.
  static void PutI(uint8_t* r, int32_t o, int32_t v) { std::memcpy(r + o, &v, 4); }
  static void PutF(uint8_t* r, int32_t o, float v) { std::memcpy(r + o, &v, 4); }
  static float GetF(const uint8_t* r, int32_t o) {
    float v;
    std::memcpy(&v, r + o, 4);
    return v;
  }
  void SetFlags(uint16_t f) { std::memcpy(Rec() + K_cpoFlags, &f, 2); }
  // Both lower bounds come first, then both upper ones. Nothing is sorted or checked, so a test
  // can also pass reversed or equal bounds.
  void Ranges(float xl, float yl, float xu, float yu) {
    PutF(Rec(), K_cpoXLower, xl), PutF(Rec(), K_cpoYLower, yl), PutF(Rec(), K_cpoXUpper, xu),
        PutF(Rec(), K_cpoYUpper, yu);
  }
  // T must be as large as one element of the named type, since the bytes are copied as they are:
  // two int32_t colours fill 8 bytes. An empty v gives an array of length 0 and skips the copy, as
  // there is no first element.
  template <class T>
  static void SetRA(p3::HRef* place, const char* type, const std::vector<T>& v) {
    TK_RArray* a = K_RCreateByTypeName(type, int32_t(v.size()));
    if (!v.empty()) std::memcpy(a->ElemPtr(0), v.data(), v.size() * sizeof(T));
    K_PutRArrayAt(place, a);
  }
  TK_UDVector* Vector(const char* name, const std::vector<double>& values) {
    TK_UDVector* v = K_CreateDCSSVector(cs->GetFullSSpace(), name, nullptr, TK_SPLDataType(K_isDouble, 0));
    data->AddOneChild(v);
    SetValues(v, values);
    return v;
  }
  // Overwrites the data in place, so the planes see the new values at the next PrepareComp. On a
  // length mismatch the ASSERT leaves this helper before the copy, but the calling test goes on.
  static void SetValues(TK_UDVector* v, const std::vector<double>& values) {
    ASSERT_EQ(v->VLength(), int32_t(values.size()));
    std::memcpy(v->PData(), values.data(), values.size() * 8);
  }
  TK_UDRArray* Attrs(const char* name, double vmin, double vmax) {
    TK_UDRArray* a = K_CreateUDByTypeName("TK_QzVAttrs", 1, 180, true);
    a->ObjName = name;
    data->AddOneChild(a);
    K_VAttrsRecord(a)->VMin = vmin;
    K_VAttrsRecord(a)->VMax = vmax;
    return a;
  }
  // slot is the byte offset of one axis inside the plane, and the field offsets are added to it,
  // so the same code serves X, Y and Z.
  static void Slot(uint8_t* pl, int32_t slot, TN_UDBase* v, TN_UDBase* a, const char* caption) {
    K_SetUDRefField(pl + slot + K_CorPictSlotVector, v, true);
    K_SetUDRefField(pl + slot + K_CorPictSlotAttrs, a, true);
    K_QzSetStr(pl + slot + K_CorPictSlotCaption, caption);
  }

  // ---- the template ----
  template <class T>
  T* Add(TN_UDBase* parent, const char* name) {
    T* c = NewComp<T>(name);
    parent->AddOneChild(c);
    return c;
  }
  static TN_UDBase* Folder(TN_UDBase* parent, const char* name) {
    auto* f = new TN_UDBase;
    f->ObjName = name;
    parent->AddOneChild(f);
    return f;
  }
  static void Place(TN_UDCompVis* c, float x, float y, float w, float h) {
    TN_RCompVis* p = c->GetStaticParams();
    p->CCoords.CCPos = TFPoint{x, y};
    p->CCoords.CCSize = TFPoint{w, h};
  }
  // The parameter is declared with one element, the element 0 that ParD and ParS read after a
  // preparation.
  void Par(TN_UDCompBase* c, const char* name, const char* type) { c->GetOrAddStaticUserPar(name, "", 1, Type(type)); }
  // The tree is returned without a parent; Build hangs it under data. The node names form the
  // paths used in FillContexts, so a name changed here must be changed there too.
  TN_UDBase* BuildTemplates() {
    TN_UDBase* root = new TN_UDBase;
    root->ObjName = "Templates";
    TN_UDBase* cp = Folder(root, "CorPict");
    auto* head = Add<TN_UDPanel>(cp, "Head");
    Place(head, 0, 0, 200, 150);
    auto* graph = Add<TN_UDPanel>(head, "Graph");
    Place(graph, 20, 20, 160, 110);
    auto* space = Add<TN_UD2DSpace>(graph, "Space");
    // This size sets the scale of the expected point positions: an X range of length 40 gives 100
    // / 40 = 2.5 per unit.
    Place(space, 0, 0, 100, 100);
    auto* marks = Add<TN_UDPanel>(space, "Marks");
    Place(marks, 0, 0, 100, 100);
    Add<TN_UDMapLayer>(space, "Lines")->InitLayerParams(N_mltLines);
    Place(Add<TN_UDTextBox>(head, "Header"), 0, 0, 200, 10);
    Place(Add<TN_UDTextBox>(head, "AxisHeader"), 0, 0, 200, 10);
    auto* params = Add<TN_UDCompBase>(head, "Params");
    for (const char* s : {"HeaderText", "XAxisText", "YAxisText", "XAxisTickFormat", "YAxisTickFormat"})
      Par(params, s, "String");
    for (const char* s : {"XTickLinesFlag", "YTickLinesFlag"}) Par(params, s, "Byte");
    for (const char* s :
         {"XTickLinesStep", "XAxisTickStep10", "XAxisTickStep5", "YTickLinesStep", "YAxisTickStep10", "YAxisTickStep5"})
      Par(params, s, "Double");
    Add<TN_UDTextBox>(cp, "SPointLabel");
    Add<TN_UDTextBox>(cp, "MPointLabel");
    TN_UDBase* markers = Folder(root, "Markers");
    for (int i = 0; i < 6; ++i) {
      auto* m = Add<TN_UDMapLayer>(markers, ("M" + std::to_string(i)).c_str());
      m->InitLayerParams(N_mltPoints);
      // The sizes run from 4 x 6 for M0 to 9 x 11 for M5, so the size of a drawn marker tells
      // which template it came from.
      m->GetStaticCMapLayer()->MLSignSize = TFPoint{4.0f + i, 6.0f + i};
    }
    TN_UDBase* styles = Folder(root, "LabelStyles");
    for (int i = 0; i < 2; ++i) {
      auto* s = Add<TN_UDMapLayer>(styles, ("T" + std::to_string(i)).c_str());
      s->InitLayerParams(N_mltLabels);
      s->GetStaticCMapLayer()->MLTextColor = 0x101010 * (i + 1);
    }
    TN_UDBase* leg = Folder(root, "Legend");
    Place(Add<TN_UDPanel>(leg, "Head"), 0, 0, 100, 20);
    Place(Add<TN_UDPanel>(leg, "Elems"), 0, 0, 100, 5);
    auto* plane = Add<TN_UDPanel>(leg, "Plane");
    // The two names and the marks fill the height of 12 exactly: 0..4, 4..8 and 8..12.
    Place(plane, 0, 2, 100, 12);
    Place(Add<TN_UDTextBox>(plane, "XName"), 0, 0, 100, 4);
    Place(Add<TN_UDTextBox>(plane, "YName"), 0, 4, 100, 4);
    Place(Add<TN_UDPanel>(plane, "Marks"), 0, 8, 100, 4);
    return root;
  }
  template <class T = TN_UDCompVis>
  T* At(const char* path) {
    return dynamic_cast<T*>(tmpl->GetObjByPath(path));
  }
  // The contexts work on the template itself (the editor works on copies).
  void FillContexts() {
    pc.CorPictRComp = pc.CorPictRCompPat = At("CorPict\\Head");
    pc.CorPictGCompLPath = "Graph";
    pc.CorPictGComp = pc.CorPictGCompPat = At("CorPict\\Head\\Graph");
    pc.CorPict2DComp = At("CorPict\\Head\\Graph\\Space");
    pc.CorPictMRComp = At("CorPict\\Head\\Graph\\Space\\Marks");
    pc.CorPictDiagComp = At("CorPict\\Head\\Graph\\Space\\Lines");
    pc.CorPictSHComp = pc.CorPictHComp = At("CorPict\\Head\\Header");
    pc.CorPictAHComp = At("CorPict\\Head\\AxisHeader");
    pc.CorPictParams = At<TN_UDCompBase>("CorPict\\Head\\Params");
    pc.CorPictSPointTBPat = At("CorPict\\SPointLabel");
    pc.CorPictMPointTBPat = At("CorPict\\MPointLabel");
    pc.SFolder = tmpl->GetObjByPath("Markers");
    pc.TFolder = tmpl->GetObjByPath("LabelStyles");
    pc.MSMin = 120;
    pc.MSMax = 160;
    pc.SetCorPict(rec);
    lc.LegRComp = At("Legend\\Head");
    lc.LegMRCompPat = At("Legend\\Elems");
    lc.LegPlaneComp = At("Legend\\Plane");
    lc.LegPlaneXANCompLPath = "XName";
    lc.LegPlaneYANCompLPath = "YName";
    lc.LegPlaneMRCompLPath = "Marks";
    lc.SFolder = pc.SFolder;
    lc.TFolder = pc.TFolder;
    // Equal to the height of the Elems template. A legend block of two rows is therefore 2 * 5 =
    // 10 high.
    lc.LegEStep = 5;
    lc.LegFontHeight = 12;
    lc.SetCorPict(rec);
  }

  // ---- reading the prepared tree ----
  static TFPoint CompSizeOf(TN_UDBase* c) {
    auto* v = dynamic_cast<TN_UDCompVis*>(c);
    return v ? v->GetStaticParams()->CCoords.CCSize.Get() : TFPoint{-1, -1};
  }
  // Plane groups share one name and are told apart by their order among the children. k grows only
  // on a name match: for g = 1 the first match is passed over and the second returned. Past the
  // last group the result is null.
  TN_UDBase* Group(int g) {
    int k = 0;
    for (int i = 0; i < pc.CorPictMRComp->DirLength(); ++i)
      if (TN_UDBase* c = pc.CorPictMRComp->DirChild(i); c && c->ObjName.str() == "Group1" && k++ == g) return c;
    return nullptr;
  }
  int Groups() {
    int k = 0;
    for (int i = 0; i < pc.CorPictMRComp->DirLength(); ++i)
      if (TN_UDBase* c = pc.CorPictMRComp->DirChild(i); c && c->ObjName.str() == "Group1") ++k;
    return k;
  }
  // Looks at direct children only and returns the first match. A null parent gives null, so calls
  // can be nested without checks.
  static TN_UDBase* Child(TN_UDBase* p, const std::string& name) {
    for (int i = 0; p && i < p->DirLength(); ++i)
      if (TN_UDBase* c = p->DirChild(i); c && c->ObjName.str() == name) return c;
    return nullptr;
  }
  // Empty when the group or its points object is absent. Y grows downwards, from the upper bound
  // of the range at 0.
  std::vector<TDPoint> Points(int g) {
    std::vector<TDPoint> r;
    auto* p = dynamic_cast<TN_UDPoints*>(Child(Group(g), "PointsCObj"));
    for (int32_t i = 0; p && i < p->WrkNumItems; ++i) r.push_back(p->GetItemPoint(i, 0));
    return r;
  }
  TN_UDMapLayer* Marker(int g) {
    for (int i = 0; Group(g) && i < Group(g)->DirLength(); ++i)
      if (auto* m = dynamic_cast<TN_UDMapLayer*>(Group(g)->DirChild(i))) return m;
    return nullptr;
  }
  std::vector<int32_t> Colors(int g) {
    std::vector<int32_t> r;
    if (auto* v = K_AsUDVector(Child(Group(g), "UDColors")))
      for (int32_t i = 0; i < v->VLength(); ++i) r.push_back(static_cast<const int32_t*>(v->PData())[i]);
    return r;
  }
  double ParD(const char* name) {
    TK_RArray* a = pc.CorPictParams->GetStaticUserParValue(name);
    // NaN compares unequal to every number, so an absent or empty parameter fails the test that
    // reads it.
    double d = NAN;
    if (a && a->ALength() > 0) std::memcpy(&d, a->ElemPtr(0), 8);
    return d;
  }
  std::string ParS(const char* name) {
    TK_RArray* a = pc.CorPictParams->GetStaticUserParValue(name);
    return a && a->ALength() > 0 ? K_QzGetStr(a->ElemPtr(0)) : std::string("?");
  }
  // The six points of the guide lines.
  std::vector<TDPoint> LinePoints() {
    std::vector<TDPoint> r;
    auto* ml = dynamic_cast<TN_UDMapLayer*>(pc.CorPictDiagComp);
    auto* ul = ml ? dynamic_cast<TN_ULines*>(ml->GetStaticCMapLayer()->MLCObj.Get()) : nullptr;
    // Each line is one item with its points in part 0. Three lines of two points give the six, in
    // stored order.
    for (int32_t i = 0; ul && i < ul->WrkNumItems; ++i) {
      TN_DPArray pts;
      ul->GetPartDCoords(i, 0, pts);
      for (int32_t k = 0; k < pts.Length(); ++k) r.push_back(pts[k]);
    }
    return r;
  }
};
