// The window-free steps of the element-link form: external row names linked
// to a space's elements by third text, the problems of a set of links
// (unlinked rows, elements used twice), and the subspace the links give,
// reused when an equal one exists. The link form and its tests use them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TK_UDDCSpace;
class TK_UDDCSSpace;

// For each name the first element whose third text equals it, Latin and
// Cyrillic case ignored; -1 when none.
std::vector<int32_t> K_LinkNamesByThirdText(const TK_UDDCSpace* space, const std::vector<std::string>& names);

// A problem of the links in row order: Kind 0 an unlinked row, Kind 1 an
// element linked again (Row the later row, Elem the element).
struct TK_DCSSLinkProblem {
  int32_t Row = -1;
  int Kind = 0;
  int32_t Elem = -1;
};
std::vector<TK_DCSSLinkProblem> K_FindDCSSLinkProblems(const std::vector<int32_t>& inds);

// The linked entries (those not -1) in row order; the first subspace of the
// space (class 182, not the full one, never a projection) with exactly these
// entries, else a new one named "DCSS" with the alias (created set). Nil
// when no entry is linked.
TK_UDDCSSpace* K_DCSSpaceOfLinks(TK_UDDCSpace* space, const std::vector<int32_t>& inds, std::string_view alias,
                                 bool& created);
