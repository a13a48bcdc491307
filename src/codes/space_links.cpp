// Links of external rows to code-space elements.
#include "codes/space_links.h"

#include <unordered_map>

#include "codes/data_spaces.h"
#include "platform/text.h"

// Turns external rows into links to a space's elements, reports where those links clash, and finds
// or makes the subspace they describe. The steps share one vector form: the position is the row,
// the value is the element index, and a negative value means unlinked. No state is kept between
// calls, and just the last step may add to the space.
std::vector<int32_t> K_LinkNamesByThirdText(const TK_UDDCSpace* space, const std::vector<std::string>& names) {
  std::vector<int32_t> r(names.size(), -1);
  const int32_t n = space ? space->ItemsCount() : 0;
  std::unordered_map<std::string, int32_t> first;
  first.reserve(size_t(n));
  // emplace leaves an existing key alone, so among equal texts the lowest element index wins.
  for (int32_t e = 0; e < n; ++e) first.emplace(p3::AnsiUpperCase(space->PItemInfo(2, e)->view()), e);
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = first.find(p3::AnsiUpperCase(names[i]));
    if (it != first.end()) r[i] = it->second;
  }
  return r;
}

std::vector<TK_DCSSLinkProblem> K_FindDCSSLinkProblems(const std::vector<int32_t>& inds) {
  // the next row linked to the same element, for every row
  std::vector<int32_t> next(inds.size(), -1);
  std::unordered_map<int32_t, int32_t> later;
  // Going backwards, later holds the nearest following row of each element. For inds {5, -1, 5, 5}
  // next becomes {2, -1, 3, -1}, which gives (2, 1, 5), (1, 0, -1), (3, 1, 5).
  for (size_t i = inds.size(); i-- > 0;) {
    if (inds[i] < 0) continue;
    auto [it, fresh] = later.emplace(inds[i], int32_t(i));
    if (!fresh) {
      next[i] = it->second;
      it->second = int32_t(i);
    }
  }
  std::vector<TK_DCSSLinkProblem> r;
  for (size_t i = 0; i < inds.size(); ++i) {
    if (inds[i] < 0)
      r.push_back({int32_t(i), 0, -1});
    else if (next[i] >= 0)
      r.push_back({next[i], 1, inds[i]});
  }
  return r;
}

TK_UDDCSSpace* K_DCSSpaceOfLinks(TK_UDDCSpace* space, const std::vector<int32_t>& inds, std::string_view alias,
                                 bool& created) {
  created = false;
  std::vector<int32_t> list;
  for (int32_t e : inds)
    if (e >= 0) list.push_back(e);
  if (!space || list.empty()) return nullptr;
  if (TN_UDBase* ssd = space->GetSSpacesDir())
    for (int i = 0, n = ssd->DirLength(); i < n; ++i) {
      TK_UDDCSSpace* ss = K_AsDCSSpace(ssd->GetDEChild(i));
      // Equal counts keep list[p] in range below. Order matters too: {3, 1} does not match {1, 3}.
      if (!ss || ss->IsFull() || ss->Count() != int32_t(list.size())) continue;
      bool same = true;
      for (int32_t p = 0; p < ss->Count() && same; ++p) same = ss->Entry(p) == list[size_t(p)];
      if (same) return ss;
    }
  TK_UDDCSSpace* ss = space->CreateDCSSpace("DCSS", int32_t(list.size()), alias);
  if (!ss) return nullptr;
  ss->SetItemsInds(list.data(), int32_t(list.size()), false);
  created = true;
  return ss;
}
