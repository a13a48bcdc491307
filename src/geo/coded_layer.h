// The coded-object map layer TN_UCObjLayer: items (TN_CItem records with the
// end sentinel), packed codes per item, the layer envelope and attributes,
// statistics, copying and the abstract element operations that every
// concrete layer (points, references, lines, contours) supplies. Its stored
// forms are in layer_storage.cpp. Used by the concrete layers, importers,
// map components and editors above this layer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/array_types.h"
#include "base/serial_io.h"
#include "geom/affine.h"
#include "tree/objects.h"

class TN_GeoProjPar;
class TK_PlainTokens;

// Item flags: the high byte of FirstIndFlags.
enum : uint32_t {
  N_CItemIndMask = 0x00FFFFFF,
  N_CItemPartsHeader = 0x01000000,  // elements begin with a parts header (lines)
  N_CItemEmpty = 0x02000000,        // skipped by every element and code access
  N_CItemFlagsMask = 0xFF000000,
};
// WFlags bits.
enum : uint32_t {
  N_cofNotStored = 0x1,      // points and lines layers empty themselves when written
  N_cofRefLayerInds = 0x2,   // reference layer: CRefLayerInds name each item's layer
  N_cofLinesText = 0x4,
  N_cofDrawFlag = 0x8,
  N_cofIgnoreTextInds = 0x40,  // text item indices ignored on reading (then cleared)
};
// The largest element index an item record can hold.
constexpr int32_t N_MaxCItemElems = 0xFFFFFF;

// One item record, stored raw (24 bytes) in the binary form.
struct TN_CItem {
  uint32_t FirstIndFlags;  // bits 0-23 first element index, 24-31 flags
  int32_t FirstCodeInd;    // first code word in CCodes
  TFRect EnvRect;          // Left = N_NotAFloat when not computed
};
static_assert(sizeof(TN_CItem) == 24);
using TN_CItems = p3::HArray<TN_CItem>;

// The operations each concrete coded layer (points, lines, contours,
// references) overrides: its fields in both archives, copy and compare, its
// arrays and size, statistics, item envelopes and the five coordinate
// conversions. Declared once here for the four classes.
#define N_COBJ_LAYER_OVERRIDES                                                              \
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;                                        \
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;                                      \
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;           \
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;                                   \
  void CopyFields(const TN_UDBase* src) override;                                           \
  bool SameFields(const TN_UDBase* other, int mask) const override;                         \
  void TrimArrays() override;                                                               \
  void CompactSelf() override;                                                              \
  int64_t GetSizeInBytes() const override;                                                  \
  void AddStatInfoToStrings(p3::TStringList& lines, int mode = 0) const override;           \
  void CalcItemEnvRect(int32_t itemInd) override;                                           \
  void ConvCoordsByProc(int32_t param, const TN_DPConvFunc& func) override;                 \
  void AffConvCoords4(const TN_AffCoefs4& coefs) override;                                  \
  void AffConvCoords6(const TN_AffCoefs6& coefs) override;                                  \
  void AffConvCoords8(const TN_AffCoefs8& coefs) override;                                  \
  void GeoProjCoords(TN_GeoProjPar& par, int32_t mode) override;

class TN_UCObjLayer : public TN_UDBase {
public:
  TN_UCObjLayer();

  // ---- fields, in stored order ----
  p3::HString WComment;
  uint32_t WFlags = 0;
  int32_t WAccuracy = 0;
  int32_t WLCType = 0;  // 0 single, 1 double coordinates
  p3::HString WItemsCSName;
  TN_UDBase* ItemsCS = nullptr;  // run-time cache, not counted, never stored
  TN_SArray WCDimNames;
  TFRect WEnvRect{};
  int32_t WrkNumItems = 0;
  bool WrkIsSparse = false;
  TN_CItems CItems;  // at least WrkNumItems + 1 records; the last is the sentinel
  TN_IArray CCodes;

  // ---- data-tree operations ----
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool SameFields(const TN_UDBase* other, int mask) const override;
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override { return true; }

  // ---- layer operations (virtual, in slot order) ----
  virtual void AddItemHeaderToText(TK_SerialTextBuf& sbuf, int32_t itemInd, std::string_view marker) const;
  // Appends the item header token that AddItemHeaderToText of this class
  // writes (for writers that put lines together in blocks).
  void AppendItemHeader(std::string& s, int32_t itemInd, std::string_view marker) const;
  virtual void AssignContentByRef(const TN_UCObjLayer* other);
  virtual void TrimArrays();
  virtual void CompactSelf() = 0;
  virtual int64_t GetSizeInBytes() const;
  virtual void AddStatInfoToStrings(p3::TStringList& lines, int mode = 0) const;
  virtual void CalcItemEnvRect(int32_t itemInd) = 0;
  virtual void ConvCoordsByProc(int32_t param, const TN_DPConvFunc& func) = 0;
  virtual void AffConvCoords4(const TN_AffCoefs4& coefs) = 0;
  virtual void AffConvCoords6(const TN_AffCoefs6& coefs) = 0;
  virtual void AffConvCoords8(const TN_AffCoefs8& coefs) = 0;
  virtual void GeoProjCoords(TN_GeoProjPar& par, int32_t mode) = 0;

  // ---- items ----
  void InitItems(int32_t capacity);
  int32_t AddItem();
  // First element index and count (both 0 for an empty item); "Bad ItemInd".
  void GetItemInds(int32_t itemInd, int32_t& first, int32_t& count) const;
  void SetEmptyFlags(int32_t first, int32_t count);
  void ClearEmptyFlags(int32_t first, int32_t count);
  void CalcEnvRect();
  // CalcEnvRect in steps, for a reader that takes each item's envelope as
  // the item completes: with WEnvRect.Left set to N_NotAFloat first,
  // UniteItemEnvRects over consecutive runs of items in order, then
  // WidenFlatEnvRect, WEnvRect is what CalcEnvRect gives.
  void UniteItemEnvRects(int32_t from, int32_t to);
  void WidenFlatEnvRect();
  TDPoint GetItemCenter(int32_t itemInd) const;
  // The element count the sentinel records.
  int32_t NumElems() const { return int32_t(CItems[WrkNumItems].FirstIndFlags & N_CItemIndMask); }
  int32_t NumCodes() const { return CItems[WrkNumItems].FirstCodeInd; }
  // Sets the sentinel's element count; an end past the 24-bit index raises
  // "Too many elements!" before anything changes.
  void SetNumElems(int64_t count);
  // Raises "Too many elements!" unless count more elements fit.
  void CheckElemsRoom(int64_t count) const;

  // ---- codes ----
  const int32_t* GetPItemCodes(int32_t itemInd, int32_t& count) const;
  int32_t GetItemCodes(int32_t itemInd, TN_IArray& codes) const;
  std::string GetItemCodesStr(int32_t itemInd) const;
  void SetItemCodes(int32_t itemInd, const int32_t* codes, int32_t count);
  void CopyItemCodes(int32_t itemInd, const TN_UCObjLayer* other, int32_t otherInd);
  void MergeItemCodes(int32_t itemInd, const int32_t* sorted, int32_t count, bool xorMode);
  void SetItemDimCodes(int32_t itemInd, int32_t dim, int32_t codeA, int32_t codeB);
  void SetItemCode(int32_t itemInd, int32_t code) { SetItemDimCodes(itemInd, 0, -1, code); }
  void SetItemCodeAndPair(int32_t itemInd, int32_t code, int32_t codeA, int32_t codeB);
  // First and second code of the dimension's run; -1 for each that is absent.
  void GetItemDimCodes(int32_t itemInd, int32_t dim, int32_t& code1, int32_t& code2) const;
  int32_t GetItemCode(int32_t itemInd) const;
  int32_t GetItemDimCode(int32_t itemInd, int32_t dim) const;
  bool ItemHasCode(int32_t itemInd, int32_t word) const;
  // The child named WItemsCSName of "DCSpaces" in the current archive.
  TN_UDBase* GetItemsCS() const;
  int32_t GetItemCodeIndInCS(int32_t itemOrCode, int32_t dim) const;

  // ---- copies ----
  using TN_UDBase::CopyBaseFields;
  void CopyBaseFields(const TN_UCObjLayer* src);
  void CopyAllFields(const TN_UCObjLayer* src);
  void CopyContent(const TN_UCObjLayer* src);

  // ---- stored forms (layer_storage.cpp) ----
  // Reads one item header, appends the item and gives its index (-1 at
  // "_End_of_Array_"); count receives the stored element count. codesBuf,
  // when given, holds the codes read (a reader of many items passes one);
  // plain, when given, reads the tokens it can (made for sbuf's tokenizer).
  int32_t GetItemHeaderFromText(TK_SerialTextBuf& sbuf, int32_t& count, std::string* marker = nullptr,
                                TN_IArray* codesBuf = nullptr, const TK_PlainTokens* plain = nullptr);

protected:
  // Size of the object itself, for GetSizeInBytes.
  virtual int64_t InstanceSize() const { return sizeof(TN_UCObjLayer); }
  // Element statistics over the items with elements: their number, the
  // total, the smallest and largest count and the running mean, by the five
  // formats in this order.
  void AddElemStatLines(p3::TStringList& lines, const char* const formats[5]) const;
  // Empties content and attributes of the layer (a failed load leaves it so).
  virtual void ClearContent();
  // Checks the records read from a binary form: index parts and code indices
  // never decreasing, the sentinel equal to NumElems / the code count with a
  // flag byte of 0, code words with bits 29-31 clear.
  void CheckLoadedItems(TN_SerialBuf& sbuf, int64_t numElems) const;
  // The concrete layer's part: the sentinel's element count equals the
  // number of elements read.
  void CheckLoadedElems(int64_t numElems) const;
  // Runs a reader; any error becomes TK_LoadUDDataError and leaves the
  // object empty.
  template <class F>
  void GuardedLoad(F&& read);
  // Text capacity limit for counts read from a text: what the rest of the
  // text can hold at minChars characters an element.
  static int64_t TextRoom(const TK_SerialTextBuf& sbuf, int32_t minChars);
  // Text readers: the "WrkNumItems" the text declared, which an item index
  // may jump up to.
  int32_t DeclaredItems = 0;
};

// A new object of obj's class with obj's fields and the same children.
TN_UDBase* N_CloneUObjWithChilds(TN_UDBase* obj);

// Text attributes by value type (0 integer, 1 string, 6 hex integer, 7
// boolean); other types raise "Bad AType!". The writer skips a value equal to
// its default (an empty string); the reader gives the default when absent.
void N_AddTypedAttr(TK_SerialTextBuf& sbuf, std::string_view name, const void* value, int32_t def, int32_t type);
void N_GetTypedAttr(TK_SerialTextBuf& sbuf, std::string_view name, void* value, int32_t def, int32_t type);

// Digits after the point that a text form writes for an accuracy (0..17).
int32_t N_TextDecimals(int32_t accuracy);
// Raises TK_LoadUDDataError with the text.
[[noreturn]] void N_RaiseLayerLoad(std::string_view text);

// Runs a reader; on any error runs clear() and raises the error as
// TK_LoadUDDataError (with its message).
template <class F, class C>
void N_LoadOrClear(F&& read, C&& clear) {
  try {
    read();
  } catch (const p3::Exception& e) {
    clear();
    if (dynamic_cast<const TK_LoadUDDataError*>(&e)) throw;
    N_RaiseLayerLoad(e.Message());
  }
}

template <class F>
void TN_UCObjLayer::GuardedLoad(F&& read) {
  N_LoadOrClear(read, [this] { ClearContent(); });
}
