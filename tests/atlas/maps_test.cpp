// Cartogram windows on the fixture map: attaching vectors (layers, captions,
// refusals), cartogram groups, cloning, layer preparation (colours by class,
// absent data, hint texts, legend rows and their order, warnings that change
// nothing) and the hint texts of the map objects.
#include <gtest/gtest.h>

#include <functional>

#include "atlas/archive_layout.h"
#include "atlas/hooks.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "map_fixture.h"
#include "tree/paths.h"

namespace {

// Class of a value by the scale bounds (the number of bounds not above it).
int32_t ClassOf(const TK_QzVAttrs* a, double v) {
  TK_RArray* b = K_GetRArrayAt(&a->RangeValues);
  int32_t k = 0;
  for (int32_t i = 0; i < TK_RArray::ALength(b); ++i)
    if (*static_cast<double*>(b->ElemPtr(i)) <= v) ++k;
  return k;
}
int32_t ClassColor(const TK_QzVAttrs* a, int32_t k) {
  TK_RArray* c = K_GetRArrayAt(&a->RangeColors);
  int32_t r = -2;
  if (c && k < c->ALength()) std::memcpy(&r, c->ElemPtr(k), 4);
  return r;
}

}  // namespace

TEST_F(QzMapTest, AttachingVectorsMakesLayersAndSetsCaptionsThroughLayerZero) {
  TK_UDQzWCartWin* win = Win("W");
  EXPECT_EQ(win->MapDescr(), md);
  EXPECT_EQ(K_GetTIBLOSysType(win), K_msdWebCartWins);

  ASSERT_TRUE(Attach(win, tabS5, 0));
  ASSERT_EQ(win->DirLength(), 1);
  TN_UDBase* layer = win->DirChild(0);
  EXPECT_EQ(layer->CI(), K_UDQzWCartLayerCI);
  EXPECT_EQ(typeid(*layer), typeid(TK_UDQzWCartLayer));
  EXPECT_EQ(layer->ObjName.str().rfind("~CGL", 0), 0u) << layer->ObjName.str();
  EXPECT_EQ(layer->ObjAliase.str(), "Pop");
  EXPECT_EQ(Ref(layer, 0), ld0);
  EXPECT_EQ(Ref(layer, 4), projS5);
  EXPECT_EQ(win->GetLayerVector(0), K_GetTableVector(tabS5, 0));
  EXPECT_EQ(win->GetLayerVAttrs(0), K_GetTableVAttrs(tabS5, 0));
  auto captions = [&] {
    return std::vector<std::string>{Str(win, 0), Str(win, 4), Str(win, 8), Str(win, 32), win->ObjAliase.str()};
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"Pop", "Population", "Pop", "Pop", "Pop"}));

  // a second vector for the same description replaces the layer's vector
  // and the captions (the alias, once set, stays)
  ASSERT_TRUE(Attach(win, tabS5, 1));
  ASSERT_EQ(win->DirLength(), 1);
  EXPECT_EQ(win->GetLayerVector(0), K_GetTableVector(tabS5, 1));
  EXPECT_EQ(win->GetLayerVAttrs(0), K_GetTableVAttrs(tabS5, 1));
  EXPECT_EQ(win->DirChild(0)->ObjAliase.str(), "GDP");
  EXPECT_EQ(captions(), (std::vector<std::string>{"GDP", "Gross product", "GDP", "GDP", "Pop"}));

  // a vector reaching the second description gets layer 1, captions kept
  ASSERT_TRUE(Attach(win, tabR3, 0));
  ASSERT_EQ(win->DirLength(), 2);
  EXPECT_EQ(Ref(win->DirChild(1), 0), ld1);
  EXPECT_EQ(Ref(win->DirChild(1), 4), projR3);
  EXPECT_EQ(win->GetLayerVector(1), K_GetTableVector(tabR3, 0));
  EXPECT_EQ(captions(), (std::vector<std::string>{"GDP", "Gross product", "GDP", "GDP", "Pop"}));

  // refused: a vector of a space no description reaches, a table, nothing to add
  EXPECT_FALSE(Attach(win, tabX2, 0));
  EXPECT_FALSE(Add(win, tabS5, tabS5->Owner));
  EXPECT_EQ(win->DirLength(), 2);
  EXPECT_TRUE(win->AddChildToSubTree(nullptr));

  // the scan's code-space filter sees the first layer's space (installed
  // again: another test of this program replaces the hook)
  TK_QzCartWinHooks cartWins = K_QzCartWinHooks();
  cartWins.CSpace = &K_GetCartWinCSpace;
  p3test::HooksScope cartWinScope(K_SetQzCartWinHooks, cartWins);
  EXPECT_EQ(K_GetCartWinCSpace(win), space);
  EXPECT_EQ(K_GetCartWinCSpace(tabS5), nullptr);
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebCartWins};
  scan.CSFilter = space;
  scan.Scan(holder, 0, &TK_ScanQzUDSubTree::CollectAll);
  EXPECT_EQ(scan.FoundList, std::vector<TN_UDBase*>{win});
}

TEST_F(QzMapTest, GroupKeepsFirstWindowIdentifierAndCloneCopiesLayers) {
  TK_UDQzWCartWin* w1 = Win("W1");
  TK_UDQzWCartWin* w2 = Win("W2");
  SetStr(w1, 16, "id1");
  SetStr(w2, 16, "id2");
  TK_UDRArray* group = Make("TK_QzWebCartGroupWin", K_UDQzWCartGroupWinCI, "G");
  EXPECT_EQ(typeid(*group), typeid(TK_UDQzWCartGroupWin));
  EXPECT_EQ(K_GetTIBLOSysType(group), K_msdWebCartGroupWins);
  EXPECT_FALSE(Add(group, tabS5));  // only cartogram windows
  ASSERT_TRUE(Add(group, w1));
  EXPECT_EQ(Str(group, 28), "id1");
  ASSERT_TRUE(Add(group, w2));
  EXPECT_EQ(Str(group, 28), "id1");
  ASSERT_TRUE(group->DeleteSubTreeChild(0));
  EXPECT_EQ(Str(group, 28), "id1");
  ASSERT_TRUE(group->DeleteSubTreeChild(0));
  EXPECT_EQ(Str(group, 28), "");
  ASSERT_TRUE(Add(group, w2));
  EXPECT_EQ(Str(group, 28), "id2");
  // a window named only after it was added: the group takes the name then,
  // and keeps it when the window is renamed
  ASSERT_TRUE(group->DeleteSubTreeChild(0));
  SetStr(w2, 16, "");
  ASSERT_TRUE(Add(group, w2));
  EXPECT_EQ(Str(group, 28), "");
  auto* cg = static_cast<TK_UDQzWCartGroupWin*>(group);
  SetStr(w2, 16, "late");
  cg->TakeFirstWinID();
  EXPECT_EQ(Str(group, 28), "late");
  SetStr(w2, 16, "renamed");
  cg->TakeFirstWinID();
  EXPECT_EQ(Str(group, 28), "late");

  ASSERT_TRUE(Attach(w1, tabS5, 0));
  ASSERT_TRUE(Attach(w1, tabR3, 0));
  EXPECT_EQ(w1->CloneSubTree(0), w1);
  TN_UDBase* c = w1->CloneSubTree(1);
  holder->AddOneChild(c);
  auto* cw = dynamic_cast<TK_UDQzWCartWin*>(c);
  ASSERT_NE(cw, nullptr);
  ASSERT_EQ(cw->DirLength(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(cw->DirChild(i), w1->DirChild(i));
    EXPECT_EQ(cw->DirChild(i)->CI(), K_UDQzWCartLayerCI);
    EXPECT_EQ(cw->GetLayerVector(i), w1->GetLayerVector(i));
    EXPECT_EQ(cw->GetLayerVAttrs(i), w1->GetLayerVAttrs(i));
  }
  EXPECT_EQ(cw->MapDescr(), md);
  EXPECT_EQ(Str(cw, 0), "Pop");
}

TEST_F(QzMapTest, PrepCartLayersColoursHintsAndLegend) {
  TK_UDQzWCartWin* win = Win("W");
  ASSERT_TRUE(Attach(win, tabS5, 0));
  TN_UDBase* layer = win->DirChild(0);
  SetStr(layer, 8, "Header");
  SetStr(layer, 12, "Footer");
  // element names for the hints
  TK_UDVector* names = K_CreateDCSSVector(full, "Names", nullptr, TK_SPLDataType(K_isString, 0));
  holder->AddOneChild(names);
  for (int i = 0; i < 5; ++i) K_QzSetStr(names->PElem(i), "T" + std::to_string(i + 1));
  TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(tabS5, 0));
  K_SetUDRefField(&a->ElemCapts, names, true);
  K_QzSetStr(&a->NamedValToTextPat, "(#Name#): (#Range#)");
  a->NamedValPatType = 7;

  std::vector<std::string> log;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
  EXPECT_TRUE(win->PrepCartLayers(nullptr, false, -1, 0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Str(win, 32), "Base set");

  const std::vector<int32_t> colors = Colors(colors0);
  ASSERT_EQ(colors.size(), 6u);
  ASSERT_GT(TK_RArray::ALength(K_GetRArrayAt(&a->RangeValues)), 0);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(colors[size_t(j)], ClassColor(a, ClassOf(a, j + 1))) << j;
  EXPECT_EQ(colors[4], kWhite);  // "no data"
  EXPECT_EQ(colors[5], kGrey);   // the map object of no territory: absent data
  const std::vector<std::string> hints = Texts(hints0);
  ASSERT_EQ(hints.size(), 6u);
  TK_RArray* capts = K_GetRArrayAt(&a->RangeCaptions);
  EXPECT_EQ(hints[0], "T1: " + K_QzGetStr(capts->ElemPtr(ClassOf(a, 1))));
  EXPECT_EQ(hints[4], "T5: no data");
  EXPECT_EQ(hints[5], "no value");

  // legend block 1: used or always listed special values without flag 2,
  // the classes, then those with flag 2
  const Legend leg = LegendOf(1);
  EXPECT_EQ(leg.h1, "Header");
  EXPECT_EQ(leg.h2, "Footer");
  std::vector<std::string> texts = {"no value", "not applicable"};
  std::vector<int32_t> rowColors = {kGrey, kGreen};
  for (int32_t k = 0; k < capts->ALength(); ++k) {
    texts.push_back(K_QzGetStr(capts->ElemPtr(k)));
    rowColors.push_back(ClassColor(a, k));
  }
  texts.push_back("no data");
  rowColors.push_back(kWhite);
  EXPECT_EQ(leg.texts, texts);
  EXPECT_EQ(leg.colors, rowColors);
  EXPECT_EQ(LegendOf(0), Legend{});  // the other block is left alone

  // every map object on a territory: the absent-data value is no longer used
  const int32_t five = 4;
  std::memcpy(projS5->PElem(5), &five, 4);
  ASSERT_TRUE(Attach(win, tabS5, 1));
  ASSERT_TRUE(win->PrepCartLayers());
  const TK_QzVAttrs* a2 = K_VAttrsRecord(K_GetTableVAttrs(tabS5, 1));
  const Legend leg2 = LegendOf(1);
  ASSERT_GE(leg2.texts.size(), 1u);
  EXPECT_EQ(leg2.texts.front(), "not applicable");
  EXPECT_EQ(leg2.texts.size(), size_t(TK_RArray::ALength(K_GetRArrayAt(&a2->RangeCaptions)) + 1));
  EXPECT_EQ(Colors(colors0)[5], Colors(colors0)[4]);
}

TEST_F(QzMapTest, EachWarningLeavesLayerAndLegendUntouched) {
  TK_UDQzWCartWin* win = Win("W");
  ASSERT_TRUE(Attach(win, tabS5, 0));
  ASSERT_TRUE(win->PrepCartLayers());
  auto* layer = static_cast<TK_UDRArray*>(win->DirChild(0));
  const std::vector<int32_t> colors = Colors(colors0);
  const std::vector<std::string> hints = Texts(hints0);
  const Legend leg = LegendOf(1);
  // now every value changes class
  TK_UDVector* v = K_GetTableVector(tabS5, 0);
  for (int i = 0; i < 4; ++i) static_cast<double*>(v->PData())[i] = 100 - i;

  TK_UDRArray* other = Make("TK_QzWebCartWin", K_UDQzWCartWinCI, "NotALayer");
  struct Case {
    const char* what;
    const char* message;
    std::function<void()> breakIt, mendIt;
    std::function<bool()> run;
  } cases[] = {
      {"layer of another type", "Неверный тип слоя картограммы", [] {}, [] {},
       [&] { return ld0->PrepMapLayer(other, nullptr, 0, -1, false); }},
      {"no attribute object", "Не заданы атрибуты вектора", [&] { SetRef(layer, 28, nullptr); },
       [&] { SetRef(layer, 28, K_GetTableVAttrs(tabS5, 0)); }, [&] { return win->PrepCartLayers(); }},
      {"no colours vector", "Отсутствует вектор цвета", [&] { SetRef(ld0, 24, hints0); },
       [&] { SetRef(ld0, 24, colors0); }, [&] { return win->PrepCartLayers(); }},
      {"no parameter set", "Отсутствует набор параметров", [&] { SetRef(md, 12, nullptr); },
       [&] { SetRef(md, 12, params); }, [&] { return win->PrepCartLayers(); }},
      {"no parameter set (layer)", "Отсутствует набор параметров", [&] { SetRef(md, 12, nullptr); },
       [&] { SetRef(md, 12, params); }, [&] { return ld0->PrepMapLayer(layer, nullptr, 0, -1, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    p3test::HooksScope prev(p3::SetMessageLogHooks,
                            p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
    c.breakIt();
    EXPECT_FALSE(c.run());
    c.mendIt();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(p3::Ru(c.message)), std::string::npos) << log[0];
    EXPECT_EQ(Colors(colors0), colors);
    EXPECT_EQ(Texts(hints0), hints);
    EXPECT_EQ(LegendOf(1), leg);
  }
  EXPECT_TRUE(win->PrepCartLayers());
  EXPECT_NE(Colors(colors0), colors);
}

TEST_F(QzMapTest, DisplaySubspaceAndHintTextsOfMapObjects) {
  // a vector of territories 1 to 3 only
  TK_UDQzTable* tabA = Table(arch->DirChildByObjName("Data"), "TA", ssA, {"Part"});
  SetVector(tabA, 0, "Part", "Part", {5, 6, 7});
  TK_UDQzWCartWin* win = Win("W");
  ASSERT_TRUE(Attach(win, tabA, 0));
  std::vector<std::string> texts;
  ASSERT_TRUE(K_BuildCartHintTexts(win, nullptr, texts));
  ASSERT_EQ(texts.size(), 6u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_FALSE(texts[size_t(j)].empty());
    EXPECT_EQ(texts[size_t(j)].find(" - "), std::string::npos) << texts[size_t(j)];
  }
  EXPECT_EQ(texts[3], "E4 - no value");
  EXPECT_EQ(texts[4], "E5 - no value");
  EXPECT_EQ(texts[5], "");
  EXPECT_FALSE(K_BuildCartHintTexts(Win("Empty"), nullptr, texts));
  EXPECT_TRUE(texts.empty());

  // without a display subspace territories 4 and 5 are absent from the
  // vector: their map objects get the absent-data colour
  ASSERT_TRUE(win->PrepCartLayers());
  std::vector<int32_t> c = Colors(colors0);
  EXPECT_EQ(c[3], kGrey);
  EXPECT_EQ(c[4], kGrey);
  // re-indexed onto subspace C (territories 3, 1): map object 1 (territory
  // 2, outside C) turns absent, objects 1 and 3 keep their classes
  TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(tabA, 0));
  K_SetUDRefField(&a->DispCSS, Sub("C", {2, 0}), true);
  ASSERT_TRUE(win->PrepCartLayers(nullptr, true));
  const std::vector<int32_t> d = Colors(colors0);
  EXPECT_EQ(d[0], c[0]);
  EXPECT_EQ(d[1], kGrey);
  EXPECT_NE(c[1], kGrey);
  EXPECT_EQ(d[2], c[2]);
  EXPECT_EQ(d[3], kGrey);
}

TEST_F(QzMapTest, MapDescriptionServicesAndNewWindows) {
  EXPECT_EQ(K_GetMapDescrMap(md), maps->DirChildByObjName("Map"));
  EXPECT_EQ(K_GetMapDescrAttrVector(md), colors0);
  EXPECT_EQ(K_GetTIBLOSysType(md), K_msdMapDescrs);
  EXPECT_EQ(K_GetTIBLOSysType(ld0), K_msdMLDColorFills);
  EXPECT_TRUE(md->CanAddChildOfClass(K_msdMLDColorFills));
  EXPECT_FALSE(md->CanAddChildOfClass(K_msdWebCartWins));
  EXPECT_EQ(K_GetMapDescrMap(params), nullptr);
  EXPECT_EQ(K_CreateWebCartWin(params), nullptr);
  std::string msg;
  EXPECT_EQ(K_CartWinFromMapDescr(nullptr, msg), nullptr);
  EXPECT_EQ(msg, p3::Ru("Не задана базовая карта"));
  msg.clear();
  TN_UDBase* w = K_CartWinFromMapDescr(md, msg);
  ASSERT_NE(w, nullptr);
  holder->AddOneChild(w);
  EXPECT_TRUE(msg.empty());
  EXPECT_EQ(w->ImgInd, 67);
  EXPECT_EQ(Ref(w, 28), md);

  // the new-object routine makes cartogram windows through this side
  TN_UDBase* made = K_CreateTIBLOObject(K_msdWebCartWins, holder, nullptr, md, "NewCart", {}, msg);
  ASSERT_NE(made, nullptr) << msg;
  EXPECT_EQ(typeid(*made), typeid(TK_UDQzWCartWin));
  EXPECT_EQ(static_cast<TK_UDQzWCartWin*>(made)->MapDescr(), md);
  EXPECT_EQ(made->ObjAliase.str(), p3::Ru("Новая WEB картограмма"));
  EXPECT_EQ(Str(made, 0), made->ObjAliase.str());
  EXPECT_EQ(msg.rfind(p3::Ru("Создан объект \"NewCart:"), 0), 0u) << msg;

  // the presentation attributes of the code space of layer 0's vector
  TN_UDBase* rcs = new TN_UDBase;
  rcs->ObjName = "QzRCSAttrs";
  space->AddOneChild(rcs);
  TK_UDRArray* rec = K_CreateUDByTypeName("TK_QzRCSAttrs", 1, 180, false);
  rcs->AddOneChild(rec);
  auto* cw = static_cast<TK_UDQzWCartWin*>(made);
  EXPECT_EQ(cw->GetRCSAttrs(0), nullptr);  // no layer yet
  ASSERT_TRUE(Attach(cw, tabS5, 0));
  EXPECT_EQ(cw->GetRCSAttrs(0), rec->R->ElemPtr(0));
  ASSERT_TRUE(Attach(cw, tabR3, 0));
  EXPECT_EQ(cw->GetRCSAttrs(1), nullptr);  // R3 has none
}
