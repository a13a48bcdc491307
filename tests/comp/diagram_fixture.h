// Fixture of the histogram-diagram tests: the chart fixture's context with
// protocol channel 0 written to a per-test file, and a builder of a
// diagram over a 3 x 4 value matrix with its user-parameter component
// and every pattern (main and block header paragraphs, name and value
// text marks, bars, function ticks). Patterns may be built as recorders
// that log each drawing (rectangle and data) before drawing.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/info_watch.h"
#include "base/temp_folders.h"
#include "legend_fixture.h"
#include "comp/histogram_diagram.h"
#include "comp/text_blocks.h"
#include "comp/text_boxes.h"
#include "platform/files.h"

namespace p3test {

// A pattern class that logs what it is asked to draw, then draws.
template <class Base>
struct Recorder : Base {
  std::vector<std::string>* Log = nullptr;
  std::string (*Describe)(TN_UDCompVis*) = nullptr;
  void BeforeAction() override {
    if (Log && Describe) Log->push_back(Describe(this));
    Base::BeforeAction();
  }
};

}  // namespace p3test

struct DiagramTest : LegendTest {
  std::unique_ptr<TempDir> dir;
  std::string protFile;
  std::vector<std::string> drawn;  // the recorders' log

  // The parts of the last Build.
  TN_UDLinHistAuto1* diagram = nullptr;
  TN_UDCompBase* data = nullptr;
  TN_UDParaBox *header = nullptr, *blockHeader = nullptr;
  TN_UDTextMarks *names = nullptr, *valTexts = nullptr;
  TN_UD2DLinHist* bars = nullptr;
  TN_UDAxisTics* ticks = nullptr;
  TN_UDLegend* legend = nullptr;

  void SetUp() override {
    LegendTest::SetUp();
    K_RegRAInitFunc("TN_OneTextBlock", &N_InitOneTextBlockElems);
    K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
    dir = std::make_unique<TempDir>();
    protFile = dir->Os() + "/prot0.txt";
    N_FreeProtChannels();
    N_InitProtChannels(1);
    (*N_ProtChannels)[0].Options = N_pcoOn;
    (*N_ProtChannels)[0].FileNamePattern = protFile;
    G.GCDrawOnCanvas = true;
  }
  void TearDown() override {
    N_FreeProtChannels();
    dir.reset();
    LegendTest::TearDown();
  }
  // The lines channel 0 wrote so far, without the portion headers.
  std::vector<std::string> Protocol() {
    N_ProtChannelCmd(0, 2);
    std::vector<std::string> out;
    if (!p3::FileExists(protFile)) return out;
    std::istringstream in(p3::ReadFileBytes(protFile));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.rfind("*** New Protocol portion", 0) == 0) continue;
      out.push_back(line);
    }
    return out;
  }

  // ---- user parameters ----
  static TK_RArray* UPar(TN_UDCompBase* c, const char* name, const char* type, int32_t cols, int32_t rows) {
    TN_OneUserParam* up = N_GetOrAddUserPar(c->R.get(), name, "", cols * rows, Type(type));
    TK_RArray* a = up->UPValue.Get();
    a->ASetLength(cols * rows);
    a->HighColumn = cols - 1;
    return a;
  }
  static void UDoubles(TN_UDCompBase* c, const char* name, int32_t cols, std::vector<double> v) {
    TK_RArray* a = UPar(c, name, "Double", cols, int32_t(v.size()) / cols);
    for (size_t i = 0; i < v.size(); ++i) a->At<double>(int32_t(i)) = v[i];
  }
  static void UColors(TN_UDCompBase* c, const char* name, int32_t cols, std::vector<int32_t> v) {
    TK_RArray* a = UPar(c, name, "Color", cols, int32_t(v.size()) / cols);
    for (size_t i = 0; i < v.size(); ++i) a->At<int32_t>(int32_t(i)) = v[i];
  }
  static void UStrings(TN_UDCompBase* c, const char* name, int32_t cols, std::vector<std::string> v) {
    TK_RArray* a = UPar(c, name, "String", cols, int32_t(v.size()) / cols);
    for (size_t i = 0; i < v.size(); ++i) static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(v[i]);
  }
  // Removes a user parameter (by emptying its value).
  static void Drop(TN_UDCompBase* c, const char* name) {
    if (TN_OneUserParam* up = N_GetUserParPtr(c->R.get(), name)) up->UPValue.Get()->ASetLength(0);
  }

  // ---- what the recorders log ----
  static std::string Rect(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
  }
  static std::string Strs(const TK_RArray* a) {
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i)
      s += (i ? "|" : "") + static_cast<const K_PackedString*>(a->ElemPtr(i))->Str();
    return s;
  }
  static std::string Nums(const TK_RArray* a) {
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) s += (i ? " " : "") + p3::Format("%g", a->At<double>(i));
    return s;
  }
  static std::string Describe(TN_UDCompVis* c) {
    std::string s = c->ObjName.str() + " " + Rect(c->CompPixRect);
    if (auto* h = dynamic_cast<TN_UD2DLinHist*>(c)) {
      const TN_C2DSpace& d = *h->GetCurC2DSpace();
      const TN_C2DLinHist& l = *h->GetCurCLinHist();
      const double y0 = d.DSY0, y1 = d.DSY1;  // packed fields: copied, not bound
      s += p3::Format(" range %g..%g swap %d rev %d flags 0x%02X", y0, y1, int(d.DSSwapXY), int(d.DSYReverse),
                      int(l.LHFlags));
      s += " values " + Nums(l.LHValues.Get()) + " cols " + std::to_string(TK_RArray::AColCount(l.LHValues.Get()));
      const TK_RArray* col = l.LHColors2.Get();
      s += " colors";
      for (int32_t i = 0; i < TK_RArray::ALength(col); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %06X", unsigned(col->At<int32_t>(i)));
        s += hex;
      }
      if (const TK_RArray* st = l.LHStyleInds.Get(); TK_RArray::ALength(st) > 0) {
        s += p3::Format(" styles %d:", int(l.LHStyleIndMode));
        for (int32_t i = 0; i < TK_RArray::ALength(st); ++i) s += p3::Format(" %d", int(st->At<uint8_t>(i)));
      }
    } else if (auto* m = dynamic_cast<TN_UDTextMarks*>(c)) {
      s += " texts " + Strs(m->GetCurCTextMarks()->TMTexts.Get());
    } else if (auto* t = dynamic_cast<TN_UDAxisTics*>(c)) {
      s += " ticks " + Nums(t->GetCurCAxisTics()->ATValues.Get());
    } else if (auto* l = dynamic_cast<TN_UDLegend*>(c)) {
      const TN_CLegend& cl = *l->GetCurCLegend();
      s += " captions " + Strs(cl.LegCaptions.Get()) + " colors";
      const TK_RArray* col = cl.LegColors.Get();
      for (int32_t i = 0; i < TK_RArray::ALength(col); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %06X", unsigned(col->At<int32_t>(i)));
        s += hex;
      }
    } else if (auto* p = dynamic_cast<TN_UDParaBox*>(c)) {
      const TK_RArray* b = p->GetCurCParaBox()->PBTextBlocks.Get();
      if (TK_RArray::ALength(b) > 0) s += " text " + static_cast<const TN_OneTextBlock*>(b->ElemPtr(0))->OTBText.Str();
    }
    return s;
  }

  template <class T>
  T* Pattern(const std::string& name, bool record) {
    if (!record) return Keep(NewComp<T>(name));
    auto* r = Keep(NewComp<p3test::Recorder<T>>(name));
    r->Log = &drawn;
    r->Describe = &Describe;
    return r;
  }
  static void TextFont(K_PackedArray& slot, float size, bool bold = false) {
    auto& f = *static_cast<TN_NFont*>(Records(slot, "TN_NFont", 1)->ElemPtr(0));
    f.LogFont.lfCharSet = 204;
    f.FaceName.Assign("Arial");
    f.Size = size;
    f.Bold = bold;
  }
  static void Contour(K_PackedArray& slot, int32_t color, float width) {
    auto& a = *static_cast<TN_ContAttr*>(Records(slot, "TN_ContAttr", 1)->ElemPtr(0));
    a.BorderColor = color;
    a.BorderWidth = width;
    a.FillColor = -1;
  }
  // A paragraph of one text block of the font, Y size in millimetres.
  TN_UDParaBox* Paragraph(const std::string& name, const std::string& text, float heightMm, float font, bool bold,
                          bool record) {
    auto* p = Pattern<TN_UDParaBox>(name, record);
    TN_CompCoords& cc = *p->GetStaticCompVis();
    cc.CCPlaceMode = 1;  // inside the diagram's internal rectangle
    cc.CCSize = TFPoint{100, heightMm};
    cc.CCSizeUnitX = 2;
    cc.CCSizeUnitY = 5;
    TN_CParaBox& pb = *p->GetStaticCParaBox();
    pb.PBHorMode = 1;  // centred
    TK_RArray* blocks = N_PrepTextBlocks(pb.PBTextBlocks, 0, 1, false);
    auto& b = *static_cast<TN_OneTextBlock*>(blocks->ElemPtr(0));
    b.OTBText.Assign(text);
    b.OTBTextColor = 0x202020;
    TextFont(b.OTBNFont, font, bold);
    return p;
  }
  // Text marks whose texts sit in cells down (or across) the rectangle.
  TN_UDTextMarks* TextColumn(const std::string& name, bool record, bool right) {
    auto* m = Pattern<TN_UDTextMarks>(name, record);
    TN_CTextMarks& t = *m->GetStaticCTextMarks();
    t.TMXMode = 4;
    t.TMYMode = 3;
    t.TMCells.Gap = {25, N_msuPercents, {}};
    t.TMCells.Margins = {2, 2, N_msuMM, N_msuMM, {}};
    t.TMAttribs.TMAXPerc = right ? 100 : 0;
    t.TMAttribs.TMAYPerc = 50;
    TN_StrPosParams pos = t.TMAttribs.TMAPos.Get();
    pos.SPShiftX = right ? 100 : 0;
    pos.SPShiftY = 50;
    pos.SPPosX = right ? -3 : 3;
    t.TMAttribs.TMAPos = pos;
    t.TMAttribs.TMAColor = 0x202020;
    TextFont(t.TMAttribs.TMAFont, 8);
    return m;
  }

  // The diagram over the 3 x 4 matrix: blocks 52 mm wide (40 of bars,
  // 12 of value texts), 30 mm high, names 25 mm, a row 140 mm wide (room
  // for two blocks), main header 8 mm, block headers 5 mm; with the legend
  // (two columns, 16 mm) or without.
  TN_UDLinHistAuto1* Build(bool record = true, bool withLegend = false) {
    drawn.clear();
    data = Keep(NewComp<TN_UDCompBase>("Data"));
    UDoubles(data, "Values", 3, {12, 30, 45, 25, 18, 60, 40, 22, 35, 8, 50, 28});
    UColors(data, "Colors", 1, {0xC08040, 0x40A0E0, 0x60C060, 0x8060D0});
    UStrings(data, "LHRowNames", 1, {"North", "South", "East", "West"});
    UStrings(data, "LHColNames", 1, {"2021", "2022", "2023"});
    UStrings(data, "ValTexts", 3, {"12", "30", "45", "25", "18", "60", "40", "22", "35", "8", "50", "28"});
    UDoubles(data, "FuncsTicks", 1, {0, 20, 40, 60});
    UDoubles(data, "FuncsMin", 1, {0});
    UDoubles(data, "FuncsMax", 1, {60});

    header = Paragraph("Header", "Sales by region", 8, 11, true, record);
    blockHeader = Paragraph("BlockHeader", "Year", 5, 9, true, record);
    names = TextColumn("Names", record, true);
    valTexts = TextColumn("ValTexts", record, true);
    bars = Pattern<TN_UD2DLinHist>("Bars", record);
    TN_C2DLinHist& h = *bars->GetStaticCLinHist();
    h.LHGroupCells.Margins = {2, 2, N_msuMM, N_msuMM, {}};
    h.LHBarCells.Gap = {25, N_msuPercents, {}};
    h.LHBarCells.Margins = {2, 2, N_msuMM, N_msuMM, {}};
    ticks = Pattern<TN_UDAxisTics>("Ticks", record);
    TN_CAxisTics& at = *ticks->GetStaticCAxisTics();
    at.ATAxis = 1;
    Ref(at.AT2DSpace, bars);
    Contour(at.ATAttribs, 0x909090, 1);

    legend = Pattern<TN_UDLegend>("Legend", record);
    TN_CompCoords& lc = *legend->GetStaticCompVis();
    lc.CCPlaceMode = 1;  // inside the diagram's internal rectangle
    TN_CLegend& cl = CL(legend);
    cl.LegHeader.Assign("");
    cl.LegHeaderGap = 0;
    cl.LegNumColumns = 2;
    cl.LegColumnGap = 10;
    lc.CCPos = TFPoint{3, 0};  // per cent of the width and height
    lc.CCSize = TFPoint{94, 100};

    diagram = Keep(NewComp<TN_UDLinHistAuto1>("Diagram"));
    diagram->GetPanel()->FillColor = 0xFFFFFF;
    TN_CLinHistAuto1& d = *diagram->GetStaticCLinHistAuto1();
    d.LHARowWidth = 140;
    d.LHABarsWidth = 40;
    d.LHABarsHeight = 30;
    d.LHANamesWidth = 25;
    d.LHAValTextsWidth = 12;
    d.LHAGapX = 6;
    d.LHAGapY = 4;
    d.LHAMarginLeft = d.LHAMarginTop = d.LHAMarginRight = d.LHAMarginBottom = 4;
    d.LHAFlags = withLegend ? 0 : N_lhafNoLegend;
    d.LHALegendHeight = withLegend ? 16 : 0;
    Ref(d.LHAUserParams, data);
    Ref(d.LHAMainHeader, header);
    Ref(d.LHABlockHeader, blockHeader);
    Ref(d.LHAElemsNames, names);
    Ref(d.LHAValTexts, valTexts);
    Ref(d.LHAPatLinHist, bars);
    Ref(d.LHAFuncsTicks, ticks);
    Ref(d.LHALegend, legend);
    return diagram;
  }

  // Points a counted reference elsewhere; the object it held stays kept
  // (ChartTest::Ref would free it while the test still keeps it).
  void Repoint(N_PackedUDRef& slot, TN_UDBase* obj) {
    if (TN_UDBase* old = slot.Get()) old->RefCounter--;
    K_PutUDRefAt(slot.Raw, obj);
    if (obj) obj->RefCounter++;
    refs.emplace_back(&slot, obj);
  }
  TN_CLinHistAuto1& Own() { return *diagram->GetStaticCLinHistAuto1(); }
  // The size the preparation gave, in millimetres.
  TFPoint Size() { return K_PackedValue<TFPoint>(diagram->GetStaticCompVis()->CCSize).Get(); }
  // Prepared as a root, then drawn at the pixel size of its millimetres.
  void PrepAndDraw() {
    diagram->GCont = &G;
    diagram->PrepRootComp();
    const TFPoint s = Size();
    const TRect r{0, 0, int32_t(std::lround(s.X * 72 / 25.4)) - 1, int32_t(std::lround(s.Y * 72 / 25.4)) - 1};
    diagram->CompPixRect = diagram->CompIntPixRect = r;
    diagram->BeforeAction();
  }
};
