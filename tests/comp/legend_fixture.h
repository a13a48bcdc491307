// Fixture of the legend, function plot and isolines tests: the chart
// fixture's canvas with the element initialisers of fonts and contour
// attributes and the data-vector classes the text layer's working subtree
// needs; readers of a legend's working subtree (its words, their points,
// sign and dash items) and builders of legends and function items.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_fixture.h"
#include "base/colors.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "comp/function_plots.h"
#include "comp/legends.h"
#include "comp/map_layer.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"

struct LegendTest : ChartTest {
  void SetUp() override {
    ChartTest::SetUp();
    K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
    K_RegRAInitFunc("TN_ContAttr", &N_InitContAttrElems);
    K_RegisterDCSpaceClasses();
    // User coordinates are pixels over the whole canvas, as a run's layout
    // leaves them (the map layers cull lines outside the user clip rect).
    G.DstOCanv->SetURects(G.DstOCanv->CurCRect);
    // The standard colours the contour layers' default colour mode reads
    // (the drawing library's start-up builds them).
    TN_IArray grey;
    grey.SetLength(1);
    grey[0] = 0xC0C0C0;
    N_StdColors.SetLength(2);
    N_StdColors[0] = grey;
    N_StdColors[1] = grey;
  }
  void TearDown() override {
    N_StdColors = TN_AIArray();
    ChartTest::TearDown();
  }

  // A legend with its defaults (and the given element count and columns).
  TN_UDLegend* NewLegend(const char* name = "Leg") { return Keep(NewComp<TN_UDLegend>(name)); }
  static TN_CLegend& CL(TN_UDLegend* l) { return l->GetStaticParams()->CLegend; }

  // The working subtree's parts after a run.
  static TN_UDBase* Dir(TN_UDCompBase* c) { return c->GetRunTimeDataDir(false); }
  static std::vector<std::string> Words(TN_UDLegend* l) {
    std::vector<std::string> out;
    auto* v = K_AsUDVector(Dir(l)->DirChild(0));
    for (int32_t i = 0; v && i < v->VLength(); ++i) out.push_back(static_cast<K_PackedString*>(v->PElem(i))->Str());
    return out;
  }
  static int32_t WordPoints(TN_UDLegend* l) {
    auto* p = dynamic_cast<TN_UDPoints*>(Dir(l)->DirChild(2));
    return p ? p->WrkNumItems : -1;
  }
  static TN_ULines* Lines(TN_UDLegend* l, int i) { return dynamic_cast<TN_ULines*>(Dir(l)->DirChild(i)); }
  // Every word has its point.
  static void ExpectWordsHavePoints(TN_UDLegend* l) { EXPECT_EQ(int32_t(Words(l).size()), WordPoints(l)); }

  // A one-element TN_ContAttr array: border colour and width, fill.
  static TK_RArray* Attr(K_PackedArray& slot, int32_t border, float width, int32_t fill) {
    auto& a = *static_cast<TN_ContAttr*>(Records(slot, "TN_ContAttr", 1)->ElemPtr(0));
    a.BorderColor = border;
    a.BorderWidth = width;
    a.FillColor = fill;
    return slot.Get();
  }
  // Functions: X and Y values, border colour, caption.
  struct Func {
    std::vector<double> x, y;
    int32_t color;
    const char* name;
  };
  static void SetFuncs(TN_UD2DFunc* f, const std::vector<Func>& funcs) {
    TN_R2DFunc& p = *reinterpret_cast<TN_R2DFunc*>(f->GetStaticParams());
    TK_RArray* a = Records(p.C2DFunc.DFFuncs, "TN_2DFuncItem", int32_t(funcs.size()));
    for (size_t i = 0; i < funcs.size(); ++i) {
      auto& it = *static_cast<TN_2DFuncItem*>(a->ElemPtr(int32_t(i)));
      Doubles(it.DFIX, funcs[i].x);
      Doubles(it.DFIY, funcs[i].y);
      Attr(it.DFIAttribs, funcs[i].color, 3, -1);
      it.DFIName.Assign(funcs[i].name);
    }
  }
};
