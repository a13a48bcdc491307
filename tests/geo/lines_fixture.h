// What the lines-layer tests share: lines built from point lists, the
// points of a stored part, the raw bytes of an item's first slot and a
// small layer of both precisions with one-part, two-part and empty items.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "geo/lines_layer.h"
#include "geo/layer_codes.h"
#include "map_layer_fixture.h"

using Pts = std::vector<TDPoint>;

// A buffer of the type holding the given parts.
inline TN_ULinesItem MakeLine(int32_t lcType, std::initializer_list<Pts> parts) {
  TN_ULinesItem b(lcType);
  for (const Pts& p : parts) b.AddPartDPoints(p.data(), int32_t(p.size()));
  return b;
}

// n points (k, 10 k + shift).
inline Pts Ramp(int32_t n, double shift = 0) {
  Pts p;
  for (int32_t k = 0; k < n; ++k) p.push_back({double(k), 10.0 * k + shift});
  return p;
}

inline Pts PartPoints(TN_ULines& l, int32_t item, int32_t part) {
  TN_DPArray a;
  l.GetPartDCoords(item, part, a);
  return Pts(a.begin(), a.end());
}

// All parts of an item.
inline std::vector<Pts> ItemParts(TN_ULines& l, int32_t item) {
  std::vector<Pts> r;
  for (int32_t k = 0, n = l.GetNumParts(item); k < n; ++k) r.push_back(PartPoints(l, item, k));
  return r;
}

// The first n bytes of a slot.
inline std::vector<int> SlotBytes(const TN_ULines& l, int32_t slot, int n) {
  const auto* p = l.WLCType == 0 ? reinterpret_cast<const uint8_t*>(l.FCoords.data() + slot)
                                 : reinterpret_cast<const uint8_t*>(l.DCoords.data() + slot);
  return std::vector<int>(p, p + n);
}

// The message of the error f raises without the source place an assertion
// adds (" (file.cpp, line N)"); empty when it raises none.
inline std::string Plain(std::string m) {
  const size_t p = m.rfind(" (");
  if (p != std::string::npos && m.ends_with(")") && m.find(", line ", p) != std::string::npos) m.resize(p);
  return m;
}
template <class F>
std::string AssertOf(F&& f) {
  return Plain(ErrorOf(f));
}

inline int32_t ItemFirst(const TN_ULines& l, int32_t item) {
  return int32_t(l.CItems[item].FirstIndFlags & N_CItemIndMask);
}

// A layer of the type with accuracy 3: item 0 one part of 3 points with
// code 7, item 1 two parts (2 and 4 points) with codes 1 and 2 in dimension
// 1, item 2 marked empty, item 3 one part of 5 points stored in place of
// a longer line (so it carries a header), item 4 one point; item 0 has
// flag bits 26 and 31.
inline void FillLines(TN_ULines& l, int32_t lcType) {
  l.WLCType = lcType;
  l.InitItems(0, 0);
  l.ObjName = "Rivers";
  l.WAccuracy = 3;
  l.WComment = p3::HString("Made by the test");
  l.WCDimNames = TN_SArray{p3::HString("Region"), p3::HString("Side")};
  l.SetItemCode(l.PutItem(MakeLine(lcType, {{{0.5, 1.25}, {2, -3}, {4.125, 5}}}), -1), 7);
  const int32_t two = l.PutItem(MakeLine(lcType, {Ramp(2, 0.5), Ramp(4, -2)}), -1);
  l.SetItemDimCodes(two, 1, 1, 2);
  l.SetEmptyFlags(l.PutItem(MakeLine(lcType, {Ramp(3)}), -1), 1);
  const int32_t long8 = l.PutItem(MakeLine(lcType, {Ramp(8, 1)}), -1);
  l.PutItem(MakeLine(lcType, {{{100, 200}}}), -1);
  l.PutItem(MakeLine(lcType, {Ramp(5, 0.25)}), long8);
  l.CItems[0].FirstIndFlags |= 0x84000000;  // flag bits of other users are kept
  l.WrkIsSparse = true;
  l.CalcEnvRect();
}
