// TN_UCObjLayer: items and the sentinel, codes, envelopes, copies,
// statistics and the size estimate of the coded-object map layers.
#include "geo/coded_layer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/array_helpers.h"
#include "base/byte_blocks.h"
#include "codes/data_spaces.h"
#include "geo/layer_codes.h"
#include "geom/rectangles.h"
#include "platform/datetime.h"
#include "platform/format.h"
#include "tree/paths.h"
#include "tree/record_array.h"

// Keeps a map layer's items as fixed records that index two packed sequences, the elements and the
// code words, plus one sentinel record after the last item. An item's share of either sequence
// runs from its own start index to that of the next record, so the sentinel closes the last item
// and carries both totals. Building therefore goes in order: InitItems, then AddItem, then the new
// item's elements and codes. Code edits read an item's words, rebuild the list and go back through
// SetItemCodes, which shifts the later starts. Copying, comparison and statistics rest on the same
// records.
TN_UCObjLayer::TN_UCObjLayer() { InitItems(0); }

void N_RaiseLayerLoad(std::string_view text) { throw TK_LoadUDDataError(std::string(text)); }

// ---------------------------------------------------------------- items

void TN_UCObjLayer::InitItems(int32_t capacity) {
  // A negative capacity counts as zero, so the record at index 0, the sentinel of an empty layer,
  // can be written below.
  if (capacity < 0) capacity = 0;
  WrkNumItems = 0;
  CCodes.SetLength(0);
  if (int64_t(CItems.Length()) < int64_t(capacity) + 2) {
    CItems = TN_CItems();
    CItems.SetLength(int64_t(capacity) + 1);
  }
  // the whole record: an emptied layer saves the same bytes however it was emptied
  CItems[0] = TN_CItem{0, 0, {}};
}

// Turns the present sentinel into the new item and writes a copy of it one place further on. The
// new item thus starts where the data ended and has no elements or codes until the sentinel's
// indexes are advanced. Returns the new item's index.
int32_t TN_UCObjLayer::AddItem() {
  const int32_t n = WrkNumItems;
  // n items, the new one and the sentinel need n + 2 records: with 3 items, indexes 0 to 4. The
  // pointer is taken after the growth because SetLength may move the array.
  if (CItems.Length() < n + 2) CItems.SetLength(N_NewCapacity(CItems.Length(), p3::CheckedAdd32(n, 2)));
  TN_CItem* it = CItems.data();
  it[n + 1] = it[n];
  // Flags belong to an item, so the new sentinel keeps the element index alone.
  it[n + 1].FirstIndFlags &= N_CItemIndMask;
  WrkNumItems = n + 1;
  return n;
}

// An item's element count is the difference of two neighbouring starts: starts 10 and 25 give
// first 10 and count 15. An item flagged empty reports 0 and 0, though its record still holds its
// start index.
void TN_UCObjLayer::GetItemInds(int32_t itemInd, int32_t& first, int32_t& count) const {
  P3_ASSERT(itemInd >= 0 && itemInd < WrkNumItems, "Bad ItemInd");
  const TN_CItem* it = CItems.data();
  if (it[itemInd].FirstIndFlags & N_CItemEmpty) {
    first = count = 0;
    return;
  }
  first = int32_t(it[itemInd].FirstIndFlags & N_CItemIndMask);
  // The next record may carry flags of its own, so its index is masked as well before the
  // subtraction.
  count = int32_t(it[itemInd + 1].FirstIndFlags & N_CItemIndMask) - first;
}

namespace {
// Changes the flag bit and leaves the index bits alone, so the neighbours' counts stay right and
// clearing the flag brings the item's elements back. A negative count means up to the last item,
// and a longer range is cut there: first 3, count 5 in a layer of 6 items touches 3 to 5. The
// start must be an existing item, so an empty layer fails the assertion.
void ChangeEmptyFlags(TN_UCObjLayer& l, int32_t first, int32_t count, bool set) {
  P3_ASSERT(first >= 0 && first < l.WrkNumItems, "Bad BegItemInd");
  // The sum is made in 64 bits, so a huge count cannot overflow before it is cut.
  int64_t last = count < 0 ? l.WrkNumItems : std::min<int64_t>(int64_t(first) + count, l.WrkNumItems);
  TN_CItem* it = l.CItems.data();
  for (int64_t i = first; i < last; ++i) {
    if (set) it[i].FirstIndFlags |= N_CItemEmpty;
    else it[i].FirstIndFlags &= ~uint32_t(N_CItemEmpty);
  }
}
}  // namespace

void TN_UCObjLayer::SetEmptyFlags(int32_t first, int32_t count) { ChangeEmptyFlags(*this, first, count, true); }
void TN_UCObjLayer::ClearEmptyFlags(int32_t first, int32_t count) { ChangeEmptyFlags(*this, first, count, false); }

// To be called before elements are appended: throws if count more would pass the limit. The 64-bit
// sum keeps the test itself from overflowing.
void TN_UCObjLayer::CheckElemsRoom(int64_t count) const {
  if (count < 0 || int64_t(NumElems()) + count > N_MaxCItemElems)
    throw p3::ERangeError(p3::Format("Too many elements! (%d + %d, at most %d)", NumElems(), count,
                                     N_MaxCItemElems));
}

// Stores the element total in the sentinel, which also fixes the count of the last item. The limit
// matters because the index shares its word with the flag bits; a larger value would run into
// them.
void TN_UCObjLayer::SetNumElems(int64_t count) {
  if (count < 0 || count > N_MaxCItemElems)
    throw p3::ERangeError(p3::Format("Too many elements! (%d, at most %d)", count, N_MaxCItemElems));
  TN_CItem& s = CItems[WrkNumItems];
  s.FirstIndFlags = (s.FirstIndFlags & N_CItemFlagsMask) | uint32_t(count);
}

void TN_UCObjLayer::CalcEnvRect() {
  // N_NotAFloat in Left marks an envelope that holds nothing yet. With no items it stays, and
  // WidenFlatEnvRect leaves such a rectangle alone.
  WEnvRect.Left = N_NotAFloat;
  UniteItemEnvRects(0, WrkNumItems);
  WidenFlatEnvRect();
}

void TN_UCObjLayer::UniteItemEnvRects(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    CalcItemEnvRect(i);
    N_UniteFRects(WEnvRect, CItems[i].EnvRect);
  }
}

// Gives a zero width or height a small positive size by moving Right or Bottom: 100 becomes about
// 100.01, and -100 about -99.99, since the absolute value makes the step positive. The constant
// term covers a coordinate of 0, where the relative part vanishes.
void TN_UCObjLayer::WidenFlatEnvRect() {
  if (WEnvRect.Left == N_NotAFloat) return;
  // a degenerate envelope is widened, in extended precision, stored as single
  if (WEnvRect.Left == WEnvRect.Right) {
    const long double r = WEnvRect.Right;
    WEnvRect.Right = float(r + std::fabs(r * 0.0001L) + 0.0000001L);
  }
  if (WEnvRect.Top == WEnvRect.Bottom) {
    const long double b = WEnvRect.Bottom;
    WEnvRect.Bottom = float(b + std::fabs(b * 0.0001L) + 0.0000001L);
  }
}

TDPoint TN_UCObjLayer::GetItemCenter(int32_t itemInd) const {
  const TFRect& r = CItems[itemInd].EnvRect;
  // The conversion to double comes before the addition, so the sum is not rounded or overflowed in
  // single precision.
  return {(double(r.Left) + r.Right) / 2, (double(r.Top) + r.Bottom) / 2};
}

// Cuts the spare capacity left by growth; the extra record kept is the sentinel.
void TN_UCObjLayer::TrimArrays() {
  CItems.SetLength(int64_t(WrkNumItems) + 1);
  CCodes.SetLength(NumCodes());
}

// ---------------------------------------------------------------- codes

const int32_t* TN_UCObjLayer::GetPItemCodes(int32_t itemInd, int32_t& count) const {
  count = 0;
  if (itemInd < 0) return nullptr;
  const TN_CItem& a = CItems[itemInd];
  if (a.FirstIndFlags & N_CItemEmpty) return nullptr;
  count = CItems[int64_t(itemInd) + 1].FirstCodeInd - a.FirstCodeInd;
  if (count <= 0) {
    count = 0;
    return nullptr;
  }
  return CCodes.data() + a.FirstCodeInd;
}

// The array is grown when too short and never cut, so the returned count, not its length, tells
// how many words belong to the item.
int32_t TN_UCObjLayer::GetItemCodes(int32_t itemInd, TN_IArray& codes) const {
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  if (codes.Length() < n) codes.SetLength(n);
  if (n) std::memcpy(codes.data(), p, size_t(n) * 4);
  return n;
}

std::string TN_UCObjLayer::GetItemCodesStr(int32_t itemInd) const {
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  return N_CodesToStr(p, n);
}

// Replaces all code words of one item and keeps the start indexes of the later items in step. A
// count of 0 or less removes the codes.
void TN_UCObjLayer::SetItemCodes(int32_t itemInd, const int32_t* codes, int32_t count) {
  if (itemInd < 0) return;
  P3_ASSERT(itemInd < WrkNumItems, "Bad ItemInd");
  if (count < 0) count = 0;
  // the words may lie in CCodes itself: then they are copied first
  const auto at = reinterpret_cast<uintptr_t>(codes);
  const auto own = reinterpret_cast<uintptr_t>(CCodes.data());
  const bool inside = count > 0 && own != 0 && at >= own && at < own + uintptr_t(CCodes.Length()) * sizeof(int32_t);
  TN_CItem* it = CItems.data();
  if (!inside && itemInd == WrkNumItems - 1 && it[itemInd + 1].FirstCodeInd == it[itemInd].FirstCodeInd) {
    // the codes of the last item, which has none yet (a reader's case): they
    // go after the last code, nothing moves
    const int32_t first = it[itemInd].FirstCodeInd;
    if (first >= 0 && first <= CCodes.Length()) {
      const int32_t total = p3::CheckedAdd32(first, count);
      if (CCodes.Length() < total) CCodes.SetLength(N_NewCapacity(total, 0));
      if (count > 0) std::memcpy(CCodes.data() + first, codes, size_t(count) * sizeof(int32_t));
      // Moving the sentinel's start is what gives the words to the last item; until then they lie
      // beyond the used part of CCodes.
      it[itemInd + 1].FirstCodeInd = total;
      return;
    }
  }
  std::vector<int32_t> copy;
  // Replacing elements can move or overwrite the very words being read, hence the private copy.
  if (inside) copy.assign(codes, codes + count);
  const int32_t first = CItems[itemInd].FirstCodeInd;
  const int32_t old = CItems[int64_t(itemInd) + 1].FirstCodeInd - first;
  const int32_t total = NumCodes();
  N_ReplaceIArrayElems(CCodes, first, old, total, inside ? copy.data() : codes, count);
  const int32_t delta = count - old;
  if (delta != 0) {
    it = CItems.data();
    // The loop includes the sentinel, which holds the code total. If an item starting at 4 goes
    // from 2 words to 5, delta is 3 and the next start moves from 6 to 9.
    for (int32_t i = itemInd + 1; i <= WrkNumItems; ++i) it[i].FirstCodeInd += delta;
  }
}

// Both layers may be the same one: the source pointer then lies in CCodes, a case SetItemCodes
// handles by copying. A source without codes clears the target's.
void TN_UCObjLayer::CopyItemCodes(int32_t itemInd, const TN_UCObjLayer* other, int32_t otherInd) {
  int32_t n;
  const int32_t* p = other->GetPItemCodes(otherInd, n);
  SetItemCodes(itemInd, p, n);
}

void TN_UCObjLayer::MergeItemCodes(int32_t itemInd, const int32_t* sorted, int32_t count, bool xorMode) {
  if (itemInd < 0) return;
  TN_IArray merged;
  int32_t n = GetItemCodes(itemInd, merged);
  N_MergeSortedInts(merged, n, sorted, count, xorMode);
  if (n > 0) SetItemCodes(itemInd, merged.data(), n);
}

// Replaces the words of one dimension and leaves the other dimensions as they are, keeping the
// runs in ascending order of dimension. A code of -1 means none, so two of them remove the run.
void TN_UCObjLayer::SetItemDimCodes(int32_t itemInd, int32_t dim, int32_t codeA, int32_t codeB) {
  // Puts the smaller code first: for 5 and -1 the pair becomes -1 and 5, and the list gets the
  // single word for 5.
  if (codeA > codeB) std::swap(codeA, codeB);
  std::vector<int32_t> list;
  for (int32_t c : {codeA, codeB})
    if (c != -1) list.push_back(N_PackCode(dim, c));
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  if (n == 0) {
    SetItemCodes(itemInd, list.data(), int32_t(list.size()));
    return;
  }
  std::vector<int32_t> words(p, p + n);
  int32_t pos = 0, insertAt = 0, len = 0, start = 0, runDim;
  // Walks past the runs of lower dimensions. With runs of dimensions 0, 1 and 3 holding 1, 2 and 1
  // words, dimension 2 is inserted at 3, while dimension 1 replaces the two words at 1. The loop
  // has no bound of its own, so it relies on N_NextCodesRun returning a value not below dim once
  // the words are used up.
  for (;;) {
    start = pos;
    runDim = N_NextCodesRun(words.data(), n, pos, len);
    if (runDim >= dim) break;
    insertAt = pos;
  }
  if (runDim == dim) {
    words.erase(words.begin() + start, words.begin() + start + len);
    insertAt = start;
  }
  words.insert(words.begin() + insertAt, list.begin(), list.end());
  SetItemCodes(itemInd, words.data(), int32_t(words.size()));
}

void TN_UCObjLayer::SetItemCodeAndPair(int32_t itemInd, int32_t code, int32_t codeA, int32_t codeB) {
  // The -1 makes this a run of one word, whereas dimension 1 takes a pair that SetItemDimCodes
  // puts in order.
  SetItemDimCodes(itemInd, 0, -1, code);
  SetItemDimCodes(itemInd, 1, codeA, codeB);
}

// Gives the first two codes of a dimension, with -1 for each one that is missing; further codes of
// the run are ignored.
void TN_UCObjLayer::GetItemDimCodes(int32_t itemInd, int32_t dim, int32_t& code1, int32_t& code2) const {
  code1 = code2 = -1;
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  int32_t pos, len;
  N_FindCodesRun(p, n, dim, pos, len);
  if (len == 0) return;
  // N_FindCodesRun leaves pos just after the run, so the run starts at pos - len: pos 5 and len 3
  // give the words at 2 and 3.
  code1 = N_CodeValue(p[pos - len]);
  if (len >= 2) code2 = N_CodeValue(p[pos - len + 1]);
}

int32_t TN_UCObjLayer::GetItemCode(int32_t itemInd) const {
  int32_t c1, c2;
  GetItemDimCodes(itemInd, 0, c1, c2);
  return c1;
}

int32_t TN_UCObjLayer::GetItemDimCode(int32_t itemInd, int32_t dim) const {
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  for (int32_t i = 0; i < n; ++i)
    if (N_CodeDim(p[i]) == dim) return N_CodeValue(p[i]);
  return -1;
}

// Compares whole packed words, so the argument must include the dimension as N_PackCode makes it,
// not the bare code value.
bool TN_UCObjLayer::ItemHasCode(int32_t itemInd, int32_t word) const {
  int32_t n;
  const int32_t* p = GetPItemCodes(itemInd, n);
  for (int32_t i = 0; i < n; ++i)
    if (p[i] == word) return true;
  return false;
}

// The space is looked up by name in the current archive at each call, so the result depends on
// which archive is current. Null means no name, no archive or no such object.
TN_UDBase* TN_UCObjLayer::GetItemsCS() const {
  if (WItemsCSName.empty() || !K_CurArchive) return nullptr;
  TN_UDBase* root = K_CurArchive->DirChildByObjName("DCSpaces");
  return root ? root->DirChildByObjName(WItemsCSName.view()) : nullptr;
}

// The meaning of the first argument depends on dim: from 0 to 255 it is an item index, whose first
// code in that dimension is used; otherwise it is the code itself. Returns the position in the
// code space, or -1.
int32_t TN_UCObjLayer::GetItemCodeIndInCS(int32_t itemOrCode, int32_t dim) const {
  int32_t code = itemOrCode;
  if (dim >= 0 && dim <= 255) {
    int32_t c2;
    GetItemDimCodes(itemOrCode, dim, code, c2);
  }
  const auto* cs = dynamic_cast<const TK_UDDCSpace*>(GetItemsCS());
  if (!cs) return -1;
  const TK_RArray* codes = cs->ItemsArray(0);
  if (!codes) return -1;
  // Codes are matched as decimal text, so an entry must be spelled just as to_string writes it:
  // code 7 matches "7" but not "07".
  const std::string text = std::to_string(code);
  for (int32_t i = 0; i < codes->ALength(); ++i)
    if (static_cast<const p3::HString*>(codes->ElemPtr(i))->view() == text) return i;
  return -1;
}

// ---------------------------------------------------------------- copies

void TN_UCObjLayer::CopyBaseFields(const TN_UCObjLayer* src) {
  TN_UDBase::CopyFields(src);
  WComment = src->WComment;
  WFlags = src->WFlags;
  WAccuracy = src->WAccuracy;
  WLCType = src->WLCType;
  WItemsCSName = src->WItemsCSName;
  WEnvRect = src->WEnvRect;
  WrkNumItems = src->WrkNumItems;
  WrkIsSparse = src->WrkIsSparse;
}

void TN_UCObjLayer::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  const auto* l = dynamic_cast<const TN_UCObjLayer*>(src);
  // A null source is ignored above, but a source of another class is a caller's error.
  P3_ASSERT(l, "Not CObj!");
  CopyBaseFields(l);
  CItems = l->CItems.Copy();
  CCodes = l->CCodes.Copy();
}

void TN_UCObjLayer::CopyAllFields(const TN_UCObjLayer* src) {
  if (!src) return;
  CopyBaseFields(src);
  CItems = src->CItems.Copy();
  CCodes = src->CCodes.Copy();
  WCDimNames = src->WCDimNames.Copy();
}

// Assigns the arrays themselves, without the Copy() calls that CopyAllFields makes for the same
// set of fields.
void TN_UCObjLayer::AssignContentByRef(const TN_UCObjLayer* other) {
  if (!other) return;
  CopyBaseFields(other);
  CItems = other->CItems;
  CCodes = other->CCodes;
  WCDimNames = other->WCDimNames;
}

// Takes over the source's content while this object keeps its own name, alias, info and
// N_cofNotStored flag. They are saved first because CopyFields may overwrite them.
void TN_UCObjLayer::CopyContent(const TN_UCObjLayer* src) {
  const std::string name = ObjName.str();
  const p3::HString alias = ObjAliase, info = ObjInfo;
  const uint32_t keep = WFlags & N_cofNotStored;
  CopyFields(src);
  ObjName = name;
  ObjAliase = alias;
  ObjInfo = info;
  WFlags = (WFlags & ~uint32_t(N_cofNotStored)) | keep;
}

bool TN_UCObjLayer::SameFields(const TN_UDBase* other, int mask) const {
  if (!TN_UDBase::SameFields(other, mask)) return false;
  const auto* l = dynamic_cast<const TN_UCObjLayer*>(other);
  if (!l) return false;
  if (WComment.view() != l->WComment.view() || WFlags != l->WFlags || WAccuracy != l->WAccuracy ||
      WLCType != l->WLCType || WItemsCSName.view() != l->WItemsCSName.view() || WrkNumItems != l->WrkNumItems ||
      std::memcmp(&WEnvRect, &l->WEnvRect, sizeof(TFRect)) != 0)
    return false;
  // The sentinel is compared too, and with it the element total. Spare capacity is left out, so
  // layers that grew differently can still be equal. Envelopes are compared as bytes, by which 0.0
  // and -0.0 differ.
  if (std::memcmp(CItems.data(), l->CItems.data(), sizeof(TN_CItem) * (size_t(WrkNumItems) + 1)) != 0) return false;
  const int32_t nc = NumCodes();
  if (nc != l->NumCodes()) return false;
  return nc <= 0 || std::memcmp(CCodes.data(), l->CCodes.data(), size_t(nc) * 4) == 0;
}

TN_UDBase* N_CloneUObjWithChilds(TN_UDBase* obj) {
  if (!obj) return nullptr;
  TN_UDBase* res = K_CreateUDByClassCode(obj->CI());
  P3_ASSERT(res, "No class for the object!");
  res->CopyFields(obj);
  for (int i = 0; i < obj->DirLength(); ++i) {
    TN_UDBase* c = obj->GetDEChild(i);
    // The children are not cloned: the new object refers to the same ones, at the same positions,
    // and empty positions are skipped.
    if (c) res->PutDirChild(i, c);
  }
  return res;
}

void TN_UCObjLayer::ClearContent() {
  WComment = p3::HString();
  WFlags = 0;
  WAccuracy = WLCType = 0;
  WItemsCSName = p3::HString();
  ItemsCS = nullptr;
  WCDimNames = TN_SArray();
  WEnvRect = TFRect{};
  WrkIsSparse = false;
  // Dropping the old array first makes InitItems allocate a new one with just the sentinel, so no
  // capacity is held over.
  CItems = TN_CItems();
  InitItems(0);
}

// ---------------------------------------------------------------- statistics

int64_t TN_UCObjLayer::GetSizeInBytes() const {
  // Counts the allocated lengths, spare capacity included. The 24 is the size of an item record:
  // two 32-bit words and an envelope of four floats.
  int64_t s = InstanceSize() + 24 * int64_t(CItems.Length()) + 4 * int64_t(CCodes.Length()) +
              int64_t(WItemsCSName.size()) + 40;
  for (const p3::HString& n : WCDimNames) s += int64_t(n.size()) + 8;
  return s;
}

namespace {
std::string DateText(TDateTime dt) {
  // the platform's date range (years 1 to 9999); a stored date outside it
  // is shown as it is
  if (!(dt >= -693593.0 && dt < 2958466.0)) return p3::Format("%g", dt);
  int y, mo, d, h, mi, s, ms;
  p3::DecodeDate(dt, y, mo, d);
  p3::DecodeTime(dt, h, mi, s, ms);
  return p3::Format("%.2d.%.2d.%.4d %.2d:%.2d:%.2d.%d", d, mo, y, h, mi, s, ms);
}
}  // namespace

void TN_UCObjLayer::AddStatInfoToStrings(p3::TStringList& lines, int mode) const {
  lines.Add("");
  lines.Add("***** CLayer type " + K_UDClassNames[CI()] + "(" + ClassName() + "), " +
            (WLCType == 0 ? "Float" : "Double"));
  lines.Add("     ObjName: " + ObjName.str());
  if (!ObjAliase.empty()) lines.Add(" ObjAliase: " + ObjAliase.str());
  lines.Add(" WItemsCSName: \"" + WItemsCSName.str() + "\",  WFlags: " + p3::Format("%x", WFlags));
  lines.Add(" WAccuracy: " + p3::Format("%d,  ", WAccuracy) + "WNumItems: " + p3::Format("%.0n", double(WrkNumItems)));
  lines.Add(" WIsSparse: " + p3::Format("%d,  ", int32_t(WrkIsSparse ? 1 : 0)) +
            "Size(bytes): " + p3::Format("%.0n", double(GetSizeInBytes())));
  lines.Add(" Created at: " + DateText(ObjDateTime));
  lines.Add(" WEnvRect: " + p3::Format("(%.3g, %.3g) (%.3g, %.3g) ", WEnvRect.Left, WEnvRect.Top, WEnvRect.Right,
                                       WEnvRect.Bottom));
  struct DimStat {
    // The starting values are reversed extremes, so the first code met replaces both the minimum
    // and the maximum.
    int32_t minCode = INT_MAX, maxCode = -INT_MAX, minNum = INT_MAX, maxNum = -INT_MAX;
  };
  std::vector<DimStat> dims;
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t n;
    const int32_t* p = GetPItemCodes(i, n);
    int32_t pos = 0;
    while (pos < n) {
      const int32_t start = pos;
      int32_t len;
      const int32_t d = N_NextCodesRun(p, n, pos, len);
      // Dimensions index this table directly, so it grows to the highest one met.
      if (int32_t(dims.size()) <= d) dims.resize(size_t(d) + 1);
      DimStat& st = dims[size_t(d)];
      for (int32_t k = start; k < pos; ++k) {
        st.minCode = std::min(st.minCode, N_CodeValue(p[k]));
        st.maxCode = std::max(st.maxCode, N_CodeValue(p[k]));
      }
      st.minNum = std::min(st.minNum, len);
      st.maxNum = std::max(st.maxNum, len);
    }
  }
  if (dims.empty()) {
    lines.Add("No CObj Codes");
  } else {
    lines.Add("");
    lines.Add("CDimInd  MinCode MaxCode   MinNumCodes MaxNumCodes  DimName");
    for (int32_t d = 0; d < int32_t(dims.size()); ++d) {
      const DimStat& st = dims[size_t(d)];
      const std::string name = d < WCDimNames.Length() ? WCDimNames[d].str() : std::string("\"\"");
      lines.Add(p3::Format("   %.2d     %.5d   %.5d        %.2d          %.2d       %s", d, st.minCode, st.maxCode,
                           st.minNum, st.maxNum, name));
    }
  }
  if (!WComment.empty()) lines.Add("Comment: " + WComment.str());
  lines.Add("");
}

// Each of the five formats takes one double, in this order: non-empty items, total elements,
// smallest count, largest count, mean. Items without elements are left out of these figures.
void TN_UCObjLayer::AddElemStatLines(p3::TStringList& lines, const char* const formats[5]) const {
  int32_t nonEmpty = 0, minN = WrkNumItems > 0 ? INT_MAX : 0, maxN = 0;
  int64_t total = 0;
  double mean = 0;
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t first, count;
    GetItemInds(i, first, count);
    if (count <= 0) continue;
    total += count;
    minN = std::min(minN, count);
    maxN = std::max(maxN, count);
    // The mean is updated as items come, using the number of items before this one: counts 4 and
    // 10 give 4, then (4 * 1 + 10) / 2 = 7. It stays 0 without items, so there is no division by
    // zero.
    mean = (mean * nonEmpty + count) / (nonEmpty + 1);
    ++nonEmpty;
  }
  lines.Add(p3::Format(formats[0], double(nonEmpty)));
  lines.Add(p3::Format(formats[1], double(total)));
  lines.Add(p3::Format(formats[2], double(minN)));
  lines.Add(p3::Format(formats[3], double(maxN)));
  lines.Add(p3::Format(formats[4], mean));
}
