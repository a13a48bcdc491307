// Stored forms of the map layers: the text form's item lines, headers with
// gaps, unordered and ignored indices, code dimension names, the envelope
// attribute and the older header form; round trips of every class in both
// forms and through the archive writer and reader; damaged forms cut at
// every offset and crafted ones, which must fail as load errors and leave
// the object empty; the points reader's lines read at once against the
// same lines read token by token.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geo/layer_codes.h"
#include "geom/text_forms.h"
#include "map_layer_fixture.h"
#include "platform/format.h"
#include "tree/binary_archive.h"

namespace {

using LayerStorage = MapLayerTest;

// A points layer with accuracy 3 and envelopes computed: item 0 has two
// points and codes in dimensions 0 and 2, item 1 one point, item 2 three
// points and is marked empty, item 3 one point with flag bits 26 and 31.
void FillPoints(TN_UDPoints& p) {
  p.ObjName = "Towns";
  p.WAccuracy = 3;
  p.WComment = p3::HString("Created from towns.mif");
  p.WItemsCSName = p3::HString("Regions");
  p.WCDimNames = TN_SArray{p3::HString("Region"), p3::HString(), p3::HString("Kind")};
  const TDPoint two[2] = {{1.5, 2.25}, {-3, 4}};
  p.AddItemPoints(two, 2, -1);
  const int32_t codes[3] = {N_PackCode(0, 17), N_PackCode(2, 5), N_PackCode(2, 6)};
  p.SetItemCodes(0, codes, 3);
  p.AddOnePointItem({10, 20}, 4);
  const TDPoint three[3] = {{7, 7}, {8, 8.125}, {9, 9}};
  p.AddItemPoints(three, 3, -1);  // no codes: an item marked empty writes none in text
  p.AddOnePointItem({0.001, -0.5}, -1);
  p.CItems[3].FirstIndFlags |= 0x84000000;
  p.SetEmptyFlags(2, 1);
  p.WrkIsSparse = true;
  p.CalcEnvRect();
}

// Resources with some content.
void FillLib(TN_UDBaseLib& l) {
  l.Comment = p3::HString("Signs");
  l.Type = 3;
  l.LibData = TN_BArray{1, 2, 3, 4};
  l.LibItems = TN_LibItems{{p3::HString("a b"), 1, 0, 3}, {p3::HString(""), 2, 3, 1}};
  l.NumItems = 2;
}
void FillFont(TN_UDOwnFont& f) {
  f.FaceName = p3::HString("Map");
  f.LeadInt = 5;
  f.CharHeight = 9;
  f.CharRanges = TN_CharCodeRanges{{32, 33, 0}};
  f.CharData = TN_IArray{4, 5};
}
void FillRefs(TN_UCObjRefs& r) {
  for (int i = 0; i < 3; ++i) r.AddItem();
  r.CRefs = TN_IArray{0, 2, 1};
  r.CItems[1].FirstIndFlags = 2;
  r.CItems[2].FirstIndFlags = 2 | N_CItemEmpty;
  r.SetNumElems(3);
  r.SetItemCode(0, 8);
}

TEST_F(LayerStorage, TextFormOfPointsItems) {
  Owned<TN_UDPoints> p;
  FillPoints(*p);
  const std::string t = TextForm(*p);
  EXPECT_NE(t.find("WrkNumItems=4"), std::string::npos) << t;
  EXPECT_NE(t.find("WrkNumPoints=7"), std::string::npos) << t;
  EXPECT_NE(t.find("WCDimNames=\" 0 Region 2 Kind\""), std::string::npos) << t;
  // the points' format: three decimals, wide enough for the envelope (20: 7)
  const std::vector<std::string> lines = {
      "000000  \" 0 17 2 5 2 6 \"  $00  2 *", "   00   1.500    2.250", "   01  -3.000    4.000", "_End_of_Array_",
      "000001  \" 0 4 \"  $00  1 *",          "   00  10.000   20.000",
      "000002  \" \"  $02  3 *",              "   00   7.000    7.000", "   01   8.000    8.125",
      "   02   9.000    9.000",            "_End_of_Array_",
      "000003  \" \"  $84  1 *",              "   00   0.001   -0.500", "_End_of_Array_"};
  size_t pos = 0;
  for (const std::string& l : lines) {
    const size_t at = t.find(l, pos);
    ASSERT_NE(at, std::string::npos) << l << "\n" << t;
    pos = at + l.size();
  }
  // no end token after one-point items: the token after item 1's point is item 2's header
  EXPECT_NE(t.find("20.000 \n  000002"), std::string::npos) << t;
  Owned<TN_UDPoints> back;
  ASSERT_EQ(ReadText(*back, t), "");
  EXPECT_TRUE(back->SameFields(p.get(), 0));
  EXPECT_TRUE(back->CItems[2].FirstIndFlags & N_CItemEmpty);
  EXPECT_EQ(back->WCDimNames.Length(), 3);
  EXPECT_EQ(back->WCDimNames[1].str(), "");
  EXPECT_EQ(back->WCDimNames[2].str(), "Kind");
  EXPECT_TRUE(back->WrkIsSparse);
  EXPECT_EQ(TextForm(*back), t);
}

TEST_F(LayerStorage, EnvelopeAttributeByAccuracy) {
  const struct {
    TFRect env;
    int32_t accuracy;
    const char* attr;  // nullptr: absent
  } cases[] = {{{1, 2, 3, 4}, 3, "WEnvRect=\"1.000 2.000 3.000 4.000 \""},
               {{1.25f, -2, 3, 4}, 0, "WEnvRect=\"1 -2 3 4 \""},
               {{N_NotAFloat, 0, 0, 0}, 3, nullptr}};
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    p->WEnvRect = c.env;
    p->WAccuracy = c.accuracy;
    const std::string t = TextForm(*p);
    if (c.attr) EXPECT_NE(t.find(c.attr), std::string::npos) << t;
    else EXPECT_EQ(t.find("WEnvRect"), std::string::npos) << t;
    Owned<TN_UDPoints> back;
    ASSERT_EQ(ReadText(*back, t), "");
    EXPECT_EQ(back->WEnvRect.Left, N_NotAFloat);  // no items: recomputed, not set
  }
}

// The point and header lines against their formats put through the general
// formatter: accuracies from 0 to past the limit of 17 decimals, exact ties
// at the last decimal, values that round to zero from below, negative zero,
// wide and random values, the not-set point (set after the envelope),
// items of one and of several points with and without codes and flags.
// Lines are compared whole, without the indentation and the closing blank.
TEST_F(LayerStorage, PointAndHeaderLinesFollowTheirFormats) {
  struct Restore {
    ~Restore() { p3::SetNumberTextReferencePaths(false); }
  } restore;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1000, 1000);
  std::vector<TDPoint> randomPts;
  for (int i = 0; i < 60; ++i) randomPts.push_back({u(rng), std::round(u(rng) * 1000) / 1000});
  const struct {
    int32_t accuracy;
    std::vector<TDPoint> pts;
    bool notSetFirst = false;  // the first point becomes the not-set point
  } cases[] = {
      {3, {{0.0625, -0.125}, {8.125, 2.5}, {-0.0004, -0.0}, {0.0005, -0.0005}}},
      {0, {{2.5, -2.5}, {0.5, 1.5}, {-0.4, 123456.5}}},
      {7, {{0.00390625, -1e-9}, {1234.56789012, -0.1}}},
      {17, {{0.1, -0.3}, {1e-20, 2.0 / 3}}},
      {25, {{0.1, 1.0 / 7}}},
      {-2, {{17.5, 3.25}}},
      {2, {{5, 0}, {1, 2}}, true},
      {3, randomPts},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    p->WAccuracy = c.accuracy;
    const int32_t n = int32_t(c.pts.size());
    // item 0 holds the first half of the points, the rest are one-point items
    p->AddItemPoints(c.pts.data(), (n + 1) / 2, -1);
    for (int32_t i = (n + 1) / 2; i < n; ++i) p->AddOnePointItem(c.pts[size_t(i)], i % 3 == 0 ? -1 : i * 7);
    const int32_t codes[2] = {N_PackCode(0, 3), N_PackCode(4, 123456)};
    p->SetItemCodes(0, codes, 2);
    p->CItems[0].FirstIndFlags |= 0x40000000;
    p->CalcEnvRect();
    if (c.notSetFirst) p->DPoints[0] = {N_NotADouble, 0};
    const std::string text = TextForm(*p);

    std::vector<std::string> want;
    p3::SetNumberTextReferencePaths(true);
    const std::string fmt = N_CalcPointFmt(p->WEnvRect, std::clamp(c.accuracy, 0, 17));
    for (int32_t i = 0; i < p->WrkNumItems; ++i) {
      const int32_t first = int32_t(p->CItems[i].FirstIndFlags & N_CItemIndMask);
      const int32_t count = int32_t(p->CItems[i + 1].FirstIndFlags & N_CItemIndMask) - first;
      int32_t nc;
      const int32_t* w = p->GetPItemCodes(i, nc);
      want.push_back(p3::Format("%.6d  \" %s\"  $%.2x  %d %s", i, N_CodesToStr(w, nc), p->CItems[i].FirstIndFlags >> 24,
                            count, "*"));
      for (int32_t j = 0; j < count; ++j)
        want.push_back(p3::Format("   %.2d ", j) + N_DPointToStr(p->DPoints[first + j], fmt));
      if (count != 1) want.push_back("_End_of_Array_");
    }
    want.push_back("_End_of_Array_");
    p3::SetNumberTextReferencePaths(false);

    // the lines from the first header on
    std::vector<std::string> got;
    size_t pos = text.rfind('\n', text.find("000000  ")) + 1;
    const size_t indent = text.find_first_not_of(' ', pos) - pos;
    while (pos < text.size() && got.size() < want.size()) {
      const size_t e = text.find('\n', pos);
      std::string line = text.substr(pos, e - pos);
      pos = e + 1;
      ASSERT_GE(line.size(), indent + 1) << line;
      ASSERT_EQ(line.substr(0, indent), std::string(indent, ' ')) << line;
      ASSERT_EQ(line.back(), ' ') << line;
      got.push_back(line.substr(indent, line.size() - indent - 1));
    }
    EXPECT_EQ(got, want) << "accuracy " << c.accuracy << "\n" << text;
    if (!c.notSetFirst) {
      Owned<TN_UDPoints> back;
      ASSERT_EQ(ReadText(*back, text), "") << text;
      EXPECT_EQ(TextForm(*back), text);
    }
  }
}

TEST_F(LayerStorage, EmptyLayerAndNotStoredContent) {
  Owned<TN_UDPoints> p;
  const std::string t = TextForm(*p);
  EXPECT_EQ(t.find("000000"), std::string::npos);
  EXPECT_NE(t.find("_End_of_Array_"), std::string::npos);
  Owned<TN_UDPoints> back;
  back->AddOnePointItem({1, 1}, 1);
  ASSERT_EQ(ReadText(*back, t), "");
  EXPECT_EQ(back->WrkNumItems, 0);
  // the value-1 bit empties the layer itself when it is written, in both forms
  for (bool text : {false, true}) {
    Owned<TN_UDPoints> q;
    FillPoints(*q);
    q->WFlags = N_cofNotStored;
    Owned<TN_UDPoints> r;
    if (text) ASSERT_EQ(ReadText(*r, TextForm(*q)), "");
    else ASSERT_EQ(ReadBin(*r, BinForm(*q)), "");
    EXPECT_EQ(q->WrkNumItems, 0);
    EXPECT_EQ(q->NumElems(), 0);
    EXPECT_EQ(r->WrkNumItems, 0);
    EXPECT_EQ(r->WFlags, uint32_t(N_cofNotStored));
  }
}

// Headers as the text gives them: gaps make empty items, a smaller index is
// refused unless the hex 40 bit says to ignore the indices.
TEST_F(LayerStorage, ItemHeaderIndices) {
  auto text = [](const char* flags, std::vector<int> inds) {
    std::string s = std::string("<UDPoints") + flags + ">\n";
    for (int i : inds) s += p3::Format("%.6d  \" 0 %d \"  $00  1 *\n  00 %d.5 1\n", i, i + 1, i);
    return s + "_End_of_Array_\n</UDPoints>\n";
  };
  Owned<TN_UDPoints> gaps;
  ASSERT_EQ(ReadText(*gaps, text("", {0, 3, 4})), "");
  ASSERT_EQ(gaps->WrkNumItems, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bool(gaps->CItems[i].FirstIndFlags & N_CItemEmpty), i == 1 || i == 2) << i;
  EXPECT_EQ(gaps->GetItemCode(3), 4);
  EXPECT_EQ(gaps->GetItemPoint(4, 0), (TDPoint{4.5, 1}));

  Owned<TN_UDPoints> unordered;
  EXPECT_NE(ReadText(*unordered, text("", {5, 2})).find("Inds not ordered!"), std::string::npos);
  EXPECT_EQ(unordered->WrkNumItems, 0);  // left empty

  Owned<TN_UDPoints> ignored;
  ASSERT_EQ(ReadText(*ignored, text(" WFlags=$41 WrkIsSparse=True", {5, 2})), "");
  ASSERT_EQ(ignored->WrkNumItems, 2);
  EXPECT_EQ(ignored->GetItemCode(0), 6);
  EXPECT_EQ(ignored->GetItemCode(1), 3);
  EXPECT_EQ(ignored->WFlags, 1u);
  EXPECT_FALSE(ignored->WrkIsSparse);
}

TEST_F(LayerStorage, OlderHeaderFormHasNoMarker) {
  Owned<TN_UDPoints> p;
  ASSERT_EQ(ReadText(*p, "<UDPoints>\n000000 \"0 5 \" $00 1\n 00 1 2\n000001 \"\" $01 2\n 00 3 4\n 01 5 6\n"
                         "_End_of_Array_\n_End_of_Array_\n</UDPoints>"),
            "");
  ASSERT_EQ(p->WrkNumItems, 2);
  EXPECT_EQ(p->GetItemCode(0), 5);
  EXPECT_EQ(p->GetItemPoint(1, 1), (TDPoint{5, 6}));
  EXPECT_EQ(p->CItems[1].FirstIndFlags >> 24, 1u);
  TN_UDPoints& l = *p;
  l.CalcEnvRect();
  EXPECT_EQ(l.WEnvRect, (TFRect{1, 2, 5, 6}));
}

// Save, load, save: the same bytes in each form; binary to text to binary:
// the same bytes; what was loaded is SameFields with the original.
TEST_F(LayerStorage, RoundTripsOfEveryClass) {
  struct Case {
    const char* name;
    std::function<TN_UDBase*()> make;
    bool text;
  };
  const std::vector<Case> cases = {
      {"points", [] { auto* p = new TN_UDPoints; FillPoints(*p); p->TrimArrays(); return static_cast<TN_UDBase*>(p); }, true},
      {"empty points", [] { auto* p = new TN_UDPoints; p->CalcEnvRect(); return static_cast<TN_UDBase*>(p); }, true},
      {"refs", [] { auto* r = new TN_UCObjRefs; FillRefs(*r); return static_cast<TN_UDBase*>(r); }, false},
      {"lib", [] { auto* l = new TN_UDBaseLib; FillLib(*l); return static_cast<TN_UDBase*>(l); }, true},
      {"font", [] { auto* f = new TN_UDOwnFont; FillFont(*f); f->LeadInt = 0; return static_cast<TN_UDBase*>(f); }, true},
  };
  for (const Case& c : cases) {
    Owned<TN_UDBase> orig(c.make());
    const std::string bin = BinForm(*orig);
    Owned<TN_UDBase> b1(K_CreateUDByClassCode(orig->CI()));
    ASSERT_EQ(ReadBin(*b1, bin), "") << c.name;
    EXPECT_TRUE(b1->SameFields(orig.get(), 0)) << c.name;
    EXPECT_EQ(BinForm(*b1), bin) << c.name;
    if (!c.text) continue;
    const std::string text = TextForm(*orig);
    Owned<TN_UDBase> t1(K_CreateUDByClassCode(orig->CI()));
    ASSERT_EQ(ReadText(*t1, text), "") << c.name;
    EXPECT_TRUE(t1->SameFields(orig.get(), 0)) << c.name;
    EXPECT_EQ(TextForm(*t1), text) << c.name;
    Owned<TN_UDBase> t2(K_CreateUDByClassCode(orig->CI()));
    ASSERT_EQ(ReadText(*t2, TextForm(*b1)), "") << c.name;
    t2->ObjDateTime = orig->ObjDateTime;  // the text form carries no date
    EXPECT_EQ(BinForm(*t2), bin) << c.name;
  }
}

// One object of each class under a root, saved and loaded by the archive
// writer and reader (the text archive holds no reference layer).
TEST_F(LayerStorage, ArchivesHoldEveryClass) {
  for (bool text : {false, true}) {
    Owned<TN_UDBase> root;
    auto* p = new TN_UDPoints;
    FillPoints(*p);
    p->TrimArrays();
    auto* l = new TN_UDBaseLib;
    FillLib(*l);
    auto* f = new TN_UDOwnFont;
    FillFont(*f);
    if (text) f->LeadInt = 0;
    root->AddOneChild(p);
    root->AddOneChild(l);
    root->AddOneChild(f);
    if (!text) {
      auto* r = new TN_UCObjRefs;
      FillRefs(*r);
      root->AddOneChild(r);
    }
    TN_UDBase* loaded = nullptr;
    if (text) {
      TK_SerialTextBuf sbuf;
      K_SaveTreeToText(root.get(), sbuf, false);
      ASSERT_TRUE(K_LoadTreeFromText(loaded, sbuf, false));
    } else {
      TN_SerialBuf sbuf;
      K_SaveTreeToSBuf(root.get(), sbuf, false);
      sbuf.ReadOfs = N_SBufHeaderSize;
      ASSERT_TRUE(K_LoadTreeFromSBuf(loaded, sbuf, false));
    }
    ASSERT_NE(loaded, nullptr);
    Owned<TN_UDBase> back(loaded);
    ASSERT_EQ(back->DirLength(), root->DirLength());
    for (int i = 0; i < root->DirLength(); ++i) {
      TN_UDBase* a = root->GetDEChild(i);
      TN_UDBase* b = back->GetDEChild(i);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->CI(), a->CI()) << text << i;
      EXPECT_TRUE(b->SameFields(a, 0)) << text << " " << a->ClassName();
    }
    EXPECT_TRUE(static_cast<TN_UDPoints*>(back->GetDEChild(0))->CItems[2].FirstIndFlags & N_CItemEmpty);
  }
}

// ---- damaged forms

// Offsets into a binary points layer (all names empty).
struct PointsBin {
  std::string bytes;
  size_t base = 0;  // size of the object fields
  size_t NOfs() const { return base + 30; }
  size_t ItemsOfs() const { return base + 34; }
  void Put(size_t ofs, int32_t v) { std::memcpy(bytes.data() + ofs, &v, 4); }
  int32_t Get(size_t ofs) const {
    int32_t v;
    std::memcpy(&v, bytes.data() + ofs, 4);
    return v;
  }
};

PointsBin MakePointsBin() {
  PointsBin b;
  Owned<TN_UDPoints> p;
  FillPoints(*p);
  p->ObjName = "";
  p->WComment = p3::HString("");
  p->WItemsCSName = p3::HString("");
  Owned<TN_UDBase> plain;
  b.base = BinForm(*plain).size();
  b.bytes = BinForm(*p);
  return b;
}

TEST_F(LayerStorage, EveryCutOfABinaryFormIsALoadError) {
  std::vector<std::pair<const char*, std::string>> forms;
  {
    Owned<TN_UDPoints> p;
    FillPoints(*p);
    forms.push_back({"points", BinForm(*p)});
    Owned<TN_UCObjRefs> r;
    FillRefs(*r);
    forms.push_back({"refs", BinForm(*r)});
    Owned<TN_UDBaseLib> l;
    FillLib(*l);
    forms.push_back({"lib", BinForm(*l)});
    Owned<TN_UDOwnFont> f;
    FillFont(*f);
    forms.push_back({"font", BinForm(*f)});
  }
  for (const auto& [name, bytes] : forms) {
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      Owned<TN_UDBase> obj(K_CreateUDByClassCode(name == std::string("points")  ? N_UDPointsCI
                                                 : name == std::string("refs") ? N_UCObjRefsCI
                                                 : name == std::string("lib")  ? N_UDBaseLibCI
                                                                               : N_UDOwnFontCI));
      ASSERT_NE(ReadBin(*obj, bytes.substr(0, cut)), "") << name << " cut at " << cut;
    }
  }
}

TEST_F(LayerStorage, CraftedBinaryFormsAreRefusedAndLeaveTheLayerEmpty) {
  const PointsBin good = MakePointsBin();
  const size_t items = good.ItemsOfs();
  const size_t sentinel = items + 4 * 24;
  const size_t ncOfs = sentinel + 24;
  const struct {
    const char* name;
    std::function<void(PointsBin&)> change;
  } cases[] = {
      {"N = -1", [](PointsBin& b) { b.Put(b.NOfs(), -1); }},
      {"N = 2^30", [](PointsBin& b) { b.Put(b.NOfs(), 1 << 30); }},
      {"N = max", [](PointsBin& b) { b.Put(b.NOfs(), INT32_MAX); }},
      {"sentinel elements", [=](PointsBin& b) { b.Put(sentinel, 6); }},
      {"sentinel codes", [=](PointsBin& b) { b.Put(sentinel + 4, 3); }},
      {"sentinel flags", [=](PointsBin& b) { b.Put(sentinel, 7 | 0x02000000); }},
      {"index parts decreasing", [=](PointsBin& b) { b.Put(items + 24, 5); }},
      {"code indices decreasing", [=](PointsBin& b) { b.Put(items + 2 * 24 + 4, 1); }},
      {"first code index negative", [=](PointsBin& b) { b.Put(items + 4, -1); }},
      {"code word with bit 30", [=](PointsBin& b) { b.Put(ncOfs + 4, b.Get(ncOfs + 4) | 0x40000000); }},
      {"code count -1", [=](PointsBin& b) { b.Put(ncOfs, -1); }},
      {"code count 2^30", [=](PointsBin& b) { b.Put(ncOfs, 1 << 30); }},
  };
  Owned<TN_UDPoints> ok;
  ASSERT_EQ(ReadBin(*ok, good.bytes), "");
  EXPECT_EQ(ok->WrkNumItems, 4);
  for (const auto& c : cases) {
    PointsBin b = good;
    c.change(b);
    Owned<TN_UDPoints> p;
    p->AddOnePointItem({1, 1}, 1);
    EXPECT_NE(ReadBin(*p, b.bytes), "") << c.name;
    EXPECT_EQ(p->WrkNumItems, 0) << c.name;
    EXPECT_EQ(p->DPoints.Length(), 0) << c.name;
    EXPECT_EQ(p->NumCodes(), 0) << c.name;
  }
}

TEST_F(LayerStorage, CraftedResourcesAreRefused) {
  Owned<TN_UDBaseLib> lib;
  FillLib(*lib);
  std::string bytes = BinForm(*lib);
  // the second item's record: after comment, type, count and the first record
  Owned<TN_UDBase> plain;
  const size_t rec1 = BinForm(*plain).size() + 6 + 4 + 4 + 16;
  for (auto [field, value] : {std::pair{12, 2}, std::pair{8, 4}, std::pair{12, -1}, std::pair{8, -5}}) {
    std::string b = bytes;
    std::memcpy(b.data() + rec1 + size_t(field), &value, 4);
    Owned<TN_UDBaseLib> l;
    EXPECT_NE(ReadBin(*l, b), "") << field << " " << value;
    EXPECT_EQ(l->NumItems, 0);
    EXPECT_EQ(l->LibData.Length(), 0);
  }
  // a range ending before it starts, and ranges naming more characters
  // than the text form can number (2^31 and more), are refused
  for (const TN_CharCodeRange bad : {TN_CharCodeRange{40, 39, 0}, TN_CharCodeRange{INT32_MIN + 64, 63, 0}}) {
    Owned<TN_UDOwnFont> font;
    FillFont(*font);
    font->CharRanges[0] = bad;
    if (font->CharRanges.Length() < 2) font->CharRanges.SetLength(2);
    Owned<TN_UDOwnFont> f;
    EXPECT_NE(ReadBin(*f, BinForm(*font)), "") << bad.CRFirstCode;
    EXPECT_EQ(f->CharRanges.Length(), 0);
  }
}

TEST_F(LayerStorage, CraftedTextFormsAreRefused) {
  const struct {
    int ci;
    const char* text;
    const char* error;  // a part of the message
  } cases[] = {
      {N_UDPointsCI, "<UDPoints>\n999999999 \" \" $00 1 *\n 00 1 1\n_End_of_Array_\n</UDPoints>", "too far ahead"},
      {N_UDPointsCI, "<UDPoints WrkNumItems=999999999>\n_End_of_Array_\n</UDPoints>", "WrkNumItems"},
      {N_UDPointsCI, "<UDPoints WrkNumPoints=999999999>\n_End_of_Array_\n</UDPoints>", "WrkNumPoints"},
      {N_UDPointsCI, "<UDPoints>\n000000 \" \" $00 2 *\n 00 1 x\n_End_of_Array_\n_End_of_Array_\n</UDPoints>",
       "Bad Coord Y"},
      {N_UDPointsCI, "<UDPoints>\n000000 \" \" $00 1 *\n 00 y 1\n_End_of_Array_\n</UDPoints>", "Bad Coord X"},
      {N_UDPointsCI, "<UDPoints>\n000000 \" \" $00 2 *\n 00 1 1\n</UDPoints>", ""},
      {N_UDPointsCI, "<UDPoints>\nabc \" \" $00 1 *\n 00 1 1\n_End_of_Array_\n</UDPoints>", "Bad item index"},
      {N_UDPointsCI, "<UDPoints>\n000000 \"0 1 2\" $00 1 *\n 00 1 1\n_End_of_Array_\n</UDPoints>", "Bad Code!"},
      {N_UDPointsCI, "<UDPoints WFlags=$zz>\n_End_of_Array_\n</UDPoints>", "WFlags"},
      {N_UDPointsCI, "<UDPoints/>", "no content"},
      {N_UDBaseLibCI, "<UDBaseLib NumItems=1>\n000 0 name\n1000000000 1 2 3\n_End_of_Array_\n</UDBaseLib>",
       "item size"},
      {N_UDBaseLibCI, "<UDBaseLib NumItems=1000000000>\n_End_of_Array_\n</UDBaseLib>", "NumItems"},
      {N_UDBaseLibCI, "<UDBaseLib NumItems=1>\n000 x name\n1 1\n_End_of_Array_\n</UDBaseLib>", "item kind"},
      {N_UDBaseLibCI, "<UDBaseLib NumItems=1>\n000 1 name\n3 1 2\n</UDBaseLib>", ""},
      {N_UDOwnFontCI, "<UDOwnFont NumRanges=100000000>\n<CharData ArrLength=0/>\n</UDOwnFont>", "NumRanges"},
      {N_UDOwnFontCI, "<UDOwnFont NumRanges=1>\n 9 3\n<CharData ArrLength=0/>\n</UDOwnFont>", "font range"},
      {N_UDOwnFontCI, "<UDOwnFont NumRanges=2>\n 0 2147483647\n 0 5\n<CharData/>\n</UDOwnFont>", "font range"},
  };
  // jumps of 60000 items each, allowed one by one, refused past 2^20 in all
  std::string jumps = "<UDPoints>\n";
  for (int k = 1; k <= 20; ++k) jumps += p3::Format("%d \" \" $00 1 *\n 00 1 1\n", k * 60000);
  jumps += "_End_of_Array_\n</UDPoints>";
  Owned<TN_UDPoints> jumped;
  EXPECT_NE(ReadText(*jumped, jumps).find("1080000 too far ahead"), std::string::npos);
  EXPECT_EQ(jumped->WrkNumItems, 0);
  for (const auto& c : cases) {
    Owned<TN_UDBase> obj(K_CreateUDByClassCode(c.ci));
    const std::string err = ReadText(*obj, c.text);
    EXPECT_NE(err, "") << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    Owned<TN_UDBase> fresh(K_CreateUDByClassCode(c.ci));
    // what is left is an empty object: it writes as a new one does
    obj->ObjDateTime = fresh->ObjDateTime;
    EXPECT_EQ(BinForm(*obj), BinForm(*fresh)) << c.text;
  }
}

// Bytes given as hexadecimal digits.
std::string FromHex(std::string_view hex) {
  std::string b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return b;
}

// Whatever coordinates a binary form brings (values not finite, beyond the
// integer range, the not-set point with and without a Y, values below the
// text's last decimal) are written as a text that reads, and from there a
// write and a read give the same text and the same object. The first row is a binary form found
// by fuzzing (a NaN X and a coordinate near -1.4e275).
TEST_F(LayerStorage, WhatLoadsFromBinaryIsWrittenAsTextThatReadsBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    const char* name;
    std::vector<TDPoint> pts;     // one item of these points (empty: the fuzz input)
    std::vector<TDPoint> wanted;  // the points the text reads back as
  } cases[] = {
      {"fuzz input", {}, {}},
      {"not finite", {{nan, 2}, {inf, -inf}, {1, nan}}, {{nan, 2}, {inf, -inf}, {1, nan}}},
      {"huge",
       {{-1.3848924157002783e275, 2}, {big, -big}, {1e17, -3e16}},
       {{-1.3848924157002783e275, 2}, {big, -big}, {1e17, -3e16}}},
      {"not set",
       {{N_NotADouble, 0}, {N_NotADouble, 5.5}, {N_NotADouble, -0.0}},
       {{N_NotADouble, 0}, {N_NotADouble, 5.5}, {N_NotADouble, 0}}},
      {"below the last decimal", {{tiny, -tiny}, {2.1729314933077108e-311, 0.0004}}, {{0, 0}, {0, 0}}},
  };
  const std::string fuzzInput = FromHex(
      "000000000000000010f9e54000000000000000000000000005546f776e73000100000000000000000163030000000100000002435300"
      "00000000000000000020410000a0410300000000000000000000000000803f000000400000803f000000400100000002000000000040"
      "40000080400000a0400000c0400300000203000000000000502609000000000000000000000400000003000000000000000000000000"
      "00000000000000030000000000021100050000040000000300000006526567696f6e00044b696e640100000004000000000000000000"
      "10f9000000000000004000000080fffffffffffff00000040000000300000000000000000000000000000000000000001c4000000000"
      "00002040");
  auto same = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
  };
  for (const auto& c : cases) {
    std::string bytes = fuzzInput;
    if (!c.pts.empty()) {
      Owned<TN_UDPoints> made;
      made->WAccuracy = 3;
      made->AddItemPoints(c.pts.data(), int32_t(c.pts.size()), -1);
      bytes = BinForm(*made);
    }
    Owned<TN_UDPoints> loaded;
    ASSERT_EQ(ReadBin(*loaded, bytes), "") << c.name;
    const std::string text = TextForm(*loaded);
    Owned<TN_UDPoints> back;
    ASSERT_EQ(ReadText(*back, text), "") << c.name << "\n" << text;
    ASSERT_EQ(back->NumElems(), loaded->NumElems()) << c.name;
    for (size_t i = 0; i < c.wanted.size(); ++i) {
      EXPECT_TRUE(same(back->DPoints[int32_t(i)].X, c.wanted[i].X)) << c.name << " point " << i << "\n" << text;
      EXPECT_TRUE(same(back->DPoints[int32_t(i)].Y, c.wanted[i].Y)) << c.name << " point " << i << "\n" << text;
    }
    // the text's own envelope and column widths come from the points read
    const std::string again = TextForm(*back);
    Owned<TN_UDPoints> third;
    ASSERT_EQ(ReadText(*third, again), "") << c.name << "\n" << again;
    EXPECT_EQ(TextForm(*third), again) << c.name;
    EXPECT_TRUE(third->SameFields(back.get(), 0)) << c.name;
  }
}

// Code-dimension names come from a binary form as they were stored, NUL bytes
// and all; the text attribute carries each name up to its first NUL and
// without the blanks and control bytes at its ends (a name empty then is
// left out, as an empty one), so a text written from the
// binary form reads back to the names cut there and is written again the
// same, whatever follows the NUL.
TEST_F(LayerStorage, CodeDimensionNamesWriteTheTextThatReadsBack) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::vector<std::string> names;   // as the binary form holds them
    const char* attr;                 // the attribute's value in the text
    std::vector<std::string> wanted;  // as the text reads back
  } cases[] = {
      {"no NUL", {"Region", "", "Kind"}, "\" 0 Region 2 Kind\"", {"Region", "", "Kind"}},
      {"NUL inside", {"Re\0gion"s, "", "Kind"}, "\" 0 Re 2 Kind\"", {"Re", "", "Kind"}},
      {"NUL first", {"\0Region"s, "Kind"}, "\" 1 Kind\"", {"", "Kind"}},
      {"NUL before pairs", {"a\0 5 x"s, "b\0\0"s}, "\" 0 a 1 b\"", {"a", "b"}},
      {"NUL before a quote", {"x\0\" 3 y"s, "\0"s, "z"}, "\" 0 x 2 z\"", {"x", "", "z"}},
      {"control bytes at the ends", {"\x01" "a\x02" "b\x03"s, "c\x01"s, "\t\r\n"s, "d\x7f"s},
       "\" 0 a\x02" "b 1 c 3 d\x7f\"", {"a\x02" "b", "c", "", "d\x7f"}},
      {"a control byte before the NUL", {"x"s, "y\x03\0z"s}, "\" 0 x 1 y\"", {"x", "y"}},
      {"blanks inside", {"New Region"s, "Kind"s}, "' 0 \"New Region\" 1 Kind'", {"New Region", "Kind"}},
      {"quotes", {"a\"b"s, "\"c 2 d"s, "e \"f\" g"s, "\"\""s, "h"s},
       "' 0 a\"b 2 e 4 h'", {"a\"b", "", "e", "", "h"}},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> made;
    made->WAccuracy = 3;
    made->AddOnePointItem({1, 2}, 0);
    made->CalcEnvRect();
    made->WCDimNames = TN_SArray();
    made->WCDimNames.SetLength(int32_t(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) made->WCDimNames[int32_t(i)] = p3::HString(c.names[i]);
    Owned<TN_UDPoints> loaded;
    ASSERT_EQ(ReadBin(*loaded, BinForm(*made)), "") << c.name;
    ASSERT_EQ(loaded->WCDimNames.Length(), int32_t(c.names.size())) << c.name;
    EXPECT_EQ(loaded->WCDimNames[0].str(), c.names[0]) << c.name;  // the binary form keeps the bytes
    const std::string text = TextForm(*loaded);
    EXPECT_EQ(text.find('\0'), std::string::npos) << c.name;
    EXPECT_NE(text.find(std::string("WCDimNames=") + c.attr), std::string::npos) << c.name << "\n" << text;
    Owned<TN_UDPoints> back;
    ASSERT_EQ(ReadText(*back, text), "") << c.name << "\n" << text;
    ASSERT_EQ(back->WCDimNames.Length(), int32_t(c.wanted.size())) << c.name;
    for (size_t i = 0; i < c.wanted.size(); ++i)
      EXPECT_EQ(back->WCDimNames[int32_t(i)].str(), c.wanted[i]) << c.name << " name " << i;
    const std::string again = TextForm(*back);
    EXPECT_EQ(again, text) << c.name;
    Owned<TN_UDPoints> third;
    ASSERT_EQ(ReadText(*third, again), "") << c.name;
    EXPECT_EQ(TextForm(*third), again) << c.name;
  }
}

}  // namespace

namespace {
// What a points text reads to: the error, or the object's binary and text
// forms. general: every line token by token (the number texts' general
// paths, which the points reader follows).
struct PointsRead {
  std::string err, bin, text;
  bool operator==(const PointsRead&) const = default;
};
PointsRead ReadPointsWay(const std::string& text, bool general) {
  struct Restore {
    ~Restore() { p3::SetNumberTextReferencePaths(false); }
  } restore;
  p3::SetNumberTextReferencePaths(general);
  Owned<TN_UDPoints> p;
  PointsRead r;
  r.err = ReadText(*p, text);
  p3::SetNumberTextReferencePaths(false);
  p->ObjDateTime = 0;
  r.bin = BinForm(*p);
  r.text = TextForm(*p);
  return r;
}

// A points layer of n items of 0 to 3 points, with codes, flags and
// coordinates of every kind the writer meets, at the accuracy.
void FillMixedPoints(TN_UDPoints& p, int32_t accuracy, int n, uint32_t seed) {
  std::mt19937 rng(seed);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, 0.5, -0.0004, 1e6 + 0.125, -123456.789, nan, inf, -inf, 1e15, 2.5e-9};
  p.WAccuracy = accuracy;
  for (int i = 0; i < n; ++i) {
    std::vector<TDPoint> pts(rng() % 4);
    for (TDPoint& q : pts) {
      for (double* v : {&q.X, &q.Y}) {
        const uint32_t k = rng() % 16;
        *v = k < std::size(specials) ? specials[k] : std::ldexp(double(int32_t(rng())), -int(rng() % 40));
      }
    }
    if (pts.empty()) {
      p.AddOnePointItem({1, 1}, -1);
      p.SetEmptyFlags(p.WrkNumItems - 1, 1);
    } else {
      p.AddItemPoints(pts.data(), int32_t(pts.size()), -1);
    }
    const int32_t item = p.WrkNumItems - 1;
    switch (rng() % 4) {
      case 0: break;
      case 1: p.SetItemCode(item, int32_t(rng() % (N_MaxItemCode + 1))); break;
      case 2: {
        const int32_t codes[3] = {N_PackCode(0, 5), N_PackCode(3, N_MaxItemCode), N_PackCode(N_MaxCDimInd, 7)};
        p.SetItemCodes(item, codes, 3);
        break;
      }
      default: p.SetItemCode(item, 0);
    }
    p.CItems[item].FirstIndFlags |= uint32_t(rng() % 3 == 0 ? rng() % 256 : 0) << 24;
  }
  p.CalcEnvRect();
  if (n > 2 && accuracy < 6) p.DPoints[0] = {N_NotADouble, 0};  // written as "NoValue"
}
}  // namespace

// The points reader takes headers and point lines of the common shape a
// line at once and the others token by token (as it takes all lines when the
// number texts follow their general paths). Both ways give the same object,
// or the same error, for texts as the writer gives them at every accuracy,
// lines just past the common shape, and random changes of written texts.
TEST_F(LayerStorage, PointLinesReadAtOnceAsTokenByToken) {
  std::vector<std::string> texts;
  for (int32_t accuracy : {0, 3, 7, 12, 15, 17}) {
    Owned<TN_UDPoints> p;
    FillMixedPoints(*p, accuracy, 40, uint32_t(accuracy) + 1);
    texts.push_back(TextForm(*p));
  }
  const std::string head = "<UDPoints WrkNumItems=2>\n";
  const std::string rest = "000001  \" 0 2 \"  $00  1 *\n   00 3 4\n_End_of_Array_\n</UDPoints>\n";
  const char* headers[] = {
      "000000 \" 16777215 \" $00 1 *", "000000 \" 16777216 \" $00 1 *",    "000000 \" 31 5 \" $00 1 *",
      "000000  \" 0 1 \"  $00  1 *",     "000000 \" 1 \" $00 1 *",           "000000 \"1 2\" $00 1",
      "000000 \" \" $80 1 *",            "000000 \"\" $00 1",                "000000 \" 0 1 2 \" $00 1 *",
      "000000 \" 32 1 \" $00 1 *",       "000000 \" 0 16777216 \" $00 1 *",  "000000 \" 0 16777215 \" $00 1 *",
      "000000 \" 0 -1 \" $00 1 *",       "000000 \" -1 \" $00 1 *",          "000000 \" 0 $F \" $00 1 *",
      "000000 \" 0 1\\ \" $00 1 *",      "000000 ' 0 1 ' $00 1 *",           "000000 { 0 1 } $00 1 *",
      "000000 \"\t0\t1\t\" $00 1 *",     "000000 \" 0 1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 \" $00 1 *",
      "000000 \" 0 1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0 9 \" $00 1 *",
      "000000 \" 0 0000000001 \" $00 1 *", "000002 \" 0 1 \" $00 1 *",       "0000000000 \" 0 1 \" $00 1 *",
      "000000000 \" 0 1 \" $00 1 *",     "-1 \" 0 1 \" $00 1 *",             "+0 \" 0 1 \" $00 1 *",
      "$0 \" 0 1 \" $00 1 *",            "x \" 0 1 \" $00 1 *",              "000000 \" 0 1 \" $FF 1 *",
      "000000 \" 0 1 \" $ff 1 *",        "000000 \" 0 1 \" $FFFFFFFF 1 *",   "000000 \" 0 1 \" $100000000 1 *",
      "000000 \" 0 1 \" $ 1 *",          "000000 \" 0 1 \" 12 1 *",          "000000 \" 0 1 \" 1234567890 1 *",
      "000000 \" 0 1 \" -1 1 *",         "000000 \" 0 1 \" $0G 1 *",         "000000 \" 0 1 \" $00 0 *",
      "000000 \" 0 1 \" $00 2 *",        "000000 \" 0 1 \" $00 0000000001 *", "000000 \" 0 1 \" $00 -1 *",
      "000000 \" 0 1 \" $00 1x *",       "000000 \" 0 1 \" $00 1 \"*\"",     "000000 \" 0 1 \" $00 1 **",
      "000000\" 0 1 \"$00 1 *",          "000000 \" 0 1 \" $00 1 *\r",       "000000\r\" 0 1 \"\r$00\r1\r*",
  };
  for (const char* h : headers) texts.push_back(head + h + "\n  00 1.5 2.5\n  01 7 8\n_End_of_Array_\n" + rest);
  const char* points[] = {
      "00 1.5 2.5",  "00 -0.000 0.5", "00 1 2",        "00 1. 2",       "00 .5 2",        "00 1e3 2",
      "00 +1 2",     "00 NAN INF",    "00 NoValue",    "00 -INF -0",    "00 1234567890123456 1",
      "00 123456789012345 1",         "00 12345678.1234567 1",           "00 0.000000000000001 1",
      "00 0.1 0.30000000000000004",   "0000000000 1 2", "x 1 2",        "_End_of_Array_", "00 1 2 3",
      "00 1 2x",     "00 1\t2",       "00 1",          "00 \"1\" 2",    "00 1 -",         "00 - 1",
      "00 1.5.5 2",  "00 9007199254740993 1",          "00 0.1234567890123456 1",        "00 --1 2",
  };
  for (const char* q : points) {
    texts.push_back(head + "000000  \" 0 1 \"  $00  1 *\n  " + q + "\n" + rest);
    texts.push_back(head + "000000  \" 0 1 \"  $00  2 *\n  00 1 1\n  " + q + "\n_End_of_Array_\n" + rest);
  }
  // random changes of a written text: one to three bytes replaced, put in or taken out
  Owned<TN_UDPoints> small;
  FillMixedPoints(*small, 3, 6, 99);
  const std::string base = TextForm(*small);
  const std::string alphabet = "0123456789 .-+$\"'*\r\n\tabxNE_\\{}";
  std::mt19937 rng(5);
  for (int k = 0; k < 1500; ++k) {
    std::string t = base;
    for (uint32_t e = 0, edits = 1 + rng() % 3; e < edits; ++e) {
      const size_t at = t.find("000000") + rng() % (t.size() - t.find("000000"));
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: t[at] = c; break;
        case 1: t.insert(at, 1, c); break;
        default: t.erase(at, 1);
      }
    }
    texts.push_back(t);
  }
  int read = 0;
  for (const std::string& t : texts) {
    const PointsRead lines = ReadPointsWay(t, false), tokens = ReadPointsWay(t, true);
    EXPECT_EQ(lines.err, tokens.err) << t;
    EXPECT_TRUE(lines == tokens) << t << "\nread a line at once:\n"
                                 << lines.text << "\ntoken by token:\n"
                                 << tokens.text;
    if (HasFailure()) return;
    read += lines.err.empty();
  }
  EXPECT_GT(read, 300);  // the changes leave many texts readable
}

namespace {
// The envelopes of a points layer just read against CalcEnvRect's of the
// same items (a layer without points keeps the not-set envelope alone), as
// bytes: "" when they agree, else what differs.
std::string EnvelopesAgainstCalcEnvRect(TN_UDPoints& p) {
  const TFRect read = p.WEnvRect;
  std::vector<TFRect> items(size_t(p.WrkNumItems));
  for (int32_t i = 0; i < p.WrkNumItems; ++i) items[size_t(i)] = p.CItems[i].EnvRect;
  p.CalcEnvRect();
  if (p.WEnvRect.Left == N_NotAFloat) p.WEnvRect = TFRect{N_NotAFloat, 0, 0, 0};
  std::string diff;
  if (std::memcmp(&read, &p.WEnvRect, sizeof read) != 0)
    diff += p3::Format("layer %g %g %g %g, computed %g %g %g %g; ", read.Left, read.Top, read.Right, read.Bottom,
                       p.WEnvRect.Left, p.WEnvRect.Top, p.WEnvRect.Right, p.WEnvRect.Bottom);
  for (int32_t i = 0; i < p.WrkNumItems; ++i)
    if (std::memcmp(&items[size_t(i)], &p.CItems[i].EnvRect, sizeof(TFRect)) != 0) diff += p3::Format("item %d; ", i);
  return diff;
}

// A points element of items given as their header tails and point lines.
std::string PointsElement(const std::vector<std::pair<std::string, std::vector<std::string>>>& items) {
  std::string s = p3::Format("<UDPoints WrkNumItems=%d>\n", int32_t(items.size()));
  int32_t ind = 0;
  for (const auto& [header, pts] : items) {
    s += header.rfind("000", 0) == 0 ? header : p3::Format("%.6d  \" \"  ", ind) + header;
    s += "\n";
    ++ind;
    for (const std::string& q : pts) s += "   " + q + "\n";
    if (pts.size() != 1 || header.find(" 1 *") == std::string::npos) s += "_End_of_Array_\n";
  }
  return s + "_End_of_Array_\n</UDPoints>\n";
}
}  // namespace

// The points reader takes the envelopes item by item as it reads them: the
// layer's and every item's are CalcEnvRect's, bit for bit, for texts of every
// kind of value (not finite ones first, in the middle and alone, the marker
// value of a not-set envelope as a coordinate, signed zeros, values past the
// single range), envelopes flat in one or both directions (widened), items
// marked empty, without points, gaps in the indices, and layers of more items
// than the reader takes in one run.
TEST_F(LayerStorage, PointsEnvelopesReadAsCalcEnvRectGivesThem) {
  using Items = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* name;
    std::string text;
  };
  std::vector<Case> cases = {
      {"one point", PointsElement({{"$00  1 *", {"00 5 5"}}})},
      {"flat in X", PointsElement({{"$00  1 *", {"00 5 1"}}, {"$00  1 *", {"00 5 9"}}})},
      {"flat in Y", PointsElement({{"$00  2 *", {"00 -3 0", "01 4 0"}}})},
      {"at zero", PointsElement({{"$00  1 *", {"00 0 0"}}})},
      {"signed zeros", PointsElement({{"$00  2 *", {"00 -0 0", "01 0 -0"}}, {"$00  1 *", {"00 0 -0.000"}}})},
      {"NaN first", PointsElement({{"$00  3 *", {"00 NAN 1", "01 2 NAN", "02 -5 7"}}})},
      {"NaN item first", PointsElement({{"$00  1 *", {"00 NAN NAN"}}, {"$00  1 *", {"00 2 3"}}})},
      {"NaN in the middle", PointsElement({{"$00  3 *", {"00 1 1", "01 NAN NAN", "02 -5 7"}}})},
      {"NaN alone", PointsElement({{"$00  1 *", {"00 NAN NAN"}}})},
      {"infinities", PointsElement({{"$00  2 *", {"00 INF -INF", "01 -INF 3"}}, {"$00  1 *", {"00 1 INF"}}})},
      {"past the single range", PointsElement({{"$00  2 *", {"00 1e300 -1e300", "01 1e-300 3"}}})},
      {"not-set marker as X", PointsElement({{"$00  1 *", {"00 -144115188075855872 5"}}, {"$00  1 *", {"00 1 2"}}})},
      {"not-set marker last", PointsElement({{"$00  1 *", {"00 1 2"}}, {"$00  1 *", {"00 -144115188075855872 5"}}})},
      {"not-set marker alone", PointsElement({{"$00  1 *", {"00 -144115188075855872 0"}}})},
      {"NoValue", PointsElement({{"$00  1 *", {"00 NoValue"}}, {"$00  1 *", {"00 7 8"}}})},
      {"marked empty", PointsElement({{"$02  2 *", {"00 100 100", "01 200 200"}}, {"$00  1 *", {"00 1 2"}}})},
      {"all marked empty", PointsElement({{"$02  1 *", {"00 1 2"}}, {"$02  1 *", {"00 3 4"}}})},
      {"no points", PointsElement({{"$00  0 *", {}}, {"$00  1 *", {"00 1 2"}}, {"$00  0 *", {}}})},
      {"only items without points", PointsElement({{"$00  0 *", {}}, {"$00  0 *", {}}})},
      {"no items", PointsElement({})},
      {"gap in the indices", PointsElement({{"$00  1 *", {"00 1 2"}}, {"000004  \" \"  $00  1 *", {"00 3 -4"}}})},
      {"long lines", PointsElement({{"$00  2 *", {"00 12345678.1234567 1", "01 0.1 0.30000000000000004"}}})},
  };
  // runs of items: 255 to 257 and 600 items of one point on one line (flat
  // in Y), and the mixed layers the writer gives at several accuracies
  for (int n : {255, 256, 257, 600}) {
    Items items;
    for (int k = 0; k < n; ++k) items.push_back({"$00  1 *", {p3::Format("00 %d 3", k % 7)}});
    cases.push_back({"run", PointsElement(items)});
  }
  for (int32_t accuracy : {0, 3, 17}) {
    Owned<TN_UDPoints> p;
    FillMixedPoints(*p, accuracy, 700, uint32_t(accuracy) + 11);
    cases.push_back({"mixed", TextForm(*p)});
  }
  int widened = 0, notFinite = 0;
  for (const Case& c : cases) {
    for (bool general : {false, true}) {
      p3::SetNumberTextReferencePaths(general);
      Owned<TN_UDPoints> p;
      const std::string err = ReadText(*p, c.text);
      p3::SetNumberTextReferencePaths(false);
      ASSERT_EQ(err, "") << c.name << "\n" << c.text;
      const TFRect r = p->WEnvRect;
      widened += r.Left != N_NotAFloat && std::isfinite(r.Right) && r.Right > r.Left && p->NumElems() == 1;
      notFinite += !std::isfinite(r.Left) || !std::isfinite(r.Top) || !std::isfinite(r.Right);
      EXPECT_EQ(EnvelopesAgainstCalcEnvRect(*p), "") << c.name << (general ? " (token by token)" : "") << "\n"
                                                     << c.text.substr(0, 2000);
    }
  }
  EXPECT_GT(widened, 0);   // the cases reach the widening ...
  EXPECT_GT(notFinite, 0);  // ... and envelopes that are not finite
}
