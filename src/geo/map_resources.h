// Two resource classes of the map-layer unit: TN_UDBaseLib (class code 27,
// tag "UDBaseLib"), a library of named opaque byte items with a kind each,
// and TN_UDOwnFont (class code 28, tag "UDOwnFont"), a vector font of the
// system's own making (face, metrics, code ranges, glyph data). Both load,
// save, copy, compare and dump like other tree objects; nothing here reads
// the item bytes or the glyphs.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "tree/objects.h"

constexpr int N_UDBaseLibCI = 27;
constexpr int N_UDOwnFontCI = 28;

struct TN_LibItem {
  p3::HString LIName;
  int32_t LIType = 0;
  int32_t LIDataOfs = 0;   // first byte in LibData
  int32_t LIDataSize = 0;  // number of bytes
};
static_assert(sizeof(TN_LibItem) == 16);
using TN_LibItems = p3::HArray<TN_LibItem>;

class TN_UDBaseLib : public TN_UDBase {
public:
  N_UD_CLASS(TN_UDBaseLib)
  TN_UDBaseLib();

  p3::HString Comment;
  uint8_t Type = 0;
  int32_t NumItems = 0;
  TN_LibItems LibItems;  // at least NumItems long
  TN_BArray LibData;     // the bytes of all items

  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool SameFields(const TN_UDBase* other, int mask) const override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;

private:
  void Clear();
};

// A range of character codes and the number of its first character.
struct TN_CharCodeRange {
  int32_t CRFirstCode = 0;
  int32_t CRLastCode = 0;
  int32_t CRFirstCharInd = 0;
};
static_assert(sizeof(TN_CharCodeRange) == 12);
using TN_CharCodeRanges = p3::HArray<TN_CharCodeRange>;

class TN_UDOwnFont : public TN_UDBase {
public:
  N_UD_CLASS(TN_UDOwnFont)
  TN_UDOwnFont();

  p3::HString FaceName;
  int32_t LeadInt = 0;  // kept by the binary form, copies and compares; no text attribute
  int32_t BreakChar = 0;
  int32_t DefCharInd = 0;
  int32_t CharHeight = 0;
  int32_t CharMaxWidth = 0;
  int32_t BaseLineOfs = 0;
  TN_CharCodeRanges CharRanges;
  TN_IArray CharData;  // the glyph data, kept whole

  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool SameFields(const TN_UDBase* other, int mask) const override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;

private:
  void Clear();
};
