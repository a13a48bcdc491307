// TN_UDBaseLib and TN_UDOwnFont: copies, comparison, dump lines, and their
// binary and text forms. Readers check counts against the data left before
// allocating; a damaged form raises TK_LoadUDDataError and leaves the
// object empty.
//
// Library, binary (after the object fields):
//   string Comment; integer Type (its low byte is kept); integer N;
//   N*16 bytes item records (name slot 0, LIType, LIDataOfs, LIDataSize);
//   N strings (item names); LibData as count and bytes.
// Font, binary: string FaceName; six integers (leading integer, BreakChar,
//   DefCharInd, CharHeight, CharMaxWidth, BaseLineOfs); integer R;
//   R*12 bytes ranges (first code, last code, first character); CharData as
//   count and integers.
#include "geo/map_resources.h"

#include <algorithm>
#include <cstring>

#include "base/binary_buffer.h"
#include "base/byte_blocks.h"
#include "base/text_buffer.h"
#include "geo/coded_layer.h"
#include "platform/format.h"
#include "tree/text_archive.h"
#include "tree/binary_archive.h"

// Moves a byte library and a vector font between memory, a binary buffer and tagged text. The
// overrides run the base class's part before their own, and a reader takes values in the order its
// writer puts them, so the two must change together. Item records and code ranges are parsed into
// local arrays and reach the object once checked, inside N_LoadOrClear with Clear as the fallback.
// Library items find their bytes by offset and size in the shared LibData, so the two arrays only
// make sense as a pair.
const TN_UDClassRef TN_UDBaseLib::ClassRef = {"TN_UDBaseLib", &TN_UDBaseLib::NewInstance};
const TN_UDClassRef TN_UDOwnFont::ClassRef = {"TN_UDOwnFont", &TN_UDOwnFont::NewInstance};

namespace {
constexpr const char* kEndToken = "_End_of_Array_";

// Counts the characters from the current position through LinePos, in 64 bits and not below 0:
// LinePos 100 at position 41 gives 60. The readers divide this by the least text an entry can
// take, to bound a count before allocating for it.
int64_t TextLeft(const TK_SerialTextBuf& sbuf) {
  return std::max<int64_t>(int64_t(sbuf.LinePos) - sbuf.GetPos() + 1, 0);
}

// Takes the next token as an integer or raises with the line and the name given in what. v is set
// only by a successful conversion, so the raise must not return.
int32_t TextInt(TK_SerialTextBuf& sbuf, std::string_view what) {
  std::string tok;
  sbuf.GetTokenString(tok);
  int32_t v;
  if (!p3::TryStrToInt(tok, v)) N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Bad %s \"%s\" in line", what, tok)));
  return v;
}
}  // namespace

// ================================================================ library

TN_UDBaseLib::TN_UDBaseLib() {
  // Only the class code bits are replaced; the other flags set by the base constructor stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_UDBaseLibCI;
  ImgInd = 39;
}

// Resets the library's own fields and leaves the base fields alone. NumItems must drop to 0
// together with LibItems, since the loops here run to NumItems and not to the array's length.
void TN_UDBaseLib::Clear() {
  Comment = p3::HString();
  Type = 0;
  NumItems = 0;
  LibItems = TN_LibItems();
  LibData = TN_BArray();
}

void TN_UDBaseLib::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  const auto* l = dynamic_cast<const TN_UDBaseLib*>(src);
  // The class is checked before the base fields are copied, so a source of another class fails
  // with this object still unchanged.
  P3_ASSERT(l, "Not UDBaseLib!");
  TN_UDBase::CopyFields(src);
  Comment = l->Comment;
  NumItems = l->NumItems;
  Type = l->Type;
  LibItems = l->LibItems.Copy();
  LibData = l->LibData.Copy();
}

bool TN_UDBaseLib::SameFields(const TN_UDBase* other, int mask) const {
  if (!TN_UDBase::SameFields(other, mask)) return false;
  const auto* l = dynamic_cast<const TN_UDBaseLib*>(other);
  // Equal NumItems is settled here because the loop below indexes both item arrays with one bound.
  // The mask reaches only the base comparison; the library's own fields are compared whatever it
  // says.
  if (!l || Comment.view() != l->Comment.view() || Type != l->Type || NumItems != l->NumItems) return false;
  if (!N_SameBytes(LibData.data(), LibData.Length(), l->LibData.data(), l->LibData.Length())) return false;
  for (int32_t i = 0; i < NumItems; ++i) {
    const TN_LibItem &a = LibItems[i], &b = l->LibItems[i];
    // Offsets count as well as contents: two libraries with the same items laid out in a different
    // order in LibData are different.
    if (a.LIName.view() != b.LIName.view() || a.LIType != b.LIType || a.LIDataOfs != b.LIDataOfs ||
        a.LIDataSize != b.LIDataSize)
      return false;
  }
  return true;
}

void TN_UDBaseLib::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  lines.Add(p3::Format(" %d %d %s", LibItems.Length(), int32_t(Type), Comment));
}

void TN_UDBaseLib::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  sbuf.AddString(Comment.view());
  sbuf.AddInteger(Type);
  sbuf.AddInteger(NumItems);
  for (int32_t i = 0; i < NumItems; ++i) {
    const TN_LibItem& it = LibItems[i];
    // The zero stands where a TN_LibItem has its name. The names follow as strings after the last
    // record, in item order, which is why they need a second loop here and in the reader.
    const int32_t rec[4] = {0, it.LIType, it.LIDataOfs, it.LIDataSize};
    sbuf.AddBytes(16, rec);
  }
  for (int32_t i = 0; i < NumItems; ++i) sbuf.AddString(LibItems[i].LIName.view());
  sbuf.AddBArray(LibData);
}

void TN_UDBaseLib::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  N_LoadOrClear(
      [&] {
        sbuf.GetString(Comment);
        int32_t v;
        sbuf.GetInteger(v);
        // Narrowing keeps the value modulo 256, so a stored 300 loads as 44.
        Type = uint8_t(v);
        // an item takes its 16-byte record and at least one byte of its name
        const int32_t n = K_GetSBufCount(sbuf, 17, "NumItems");
        TN_LibItems items;
        items.SetLength(n);
        for (int32_t i = 0; i < n; ++i) {
          int32_t rec[4];
          sbuf.GetBytes(16, rec);
          // rec[0] is the name slot and is ignored; the name comes from the strings read after all
          // the records.
          items[i].LIType = rec[1];
          items[i].LIDataOfs = rec[2];
          items[i].LIDataSize = rec[3];
        }
        for (int32_t i = 0; i < n; ++i) sbuf.GetString(items[i].LIName);
        sbuf.GetBArray(LibData);
        // This check has to wait until LibData is read, as its length is the limit. The sum is
        // taken in 64 bits because offset 2147483647 with size 1 does not fit in 32. An empty item
        // may start right at the end: offset 100, size 0 passes for 100 bytes.
        for (int32_t i = 0; i < n; ++i) {
          const TN_LibItem& it = items[i];
          if (it.LIDataOfs < 0 || it.LIDataSize < 0 || int64_t(it.LIDataOfs) + it.LIDataSize > LibData.Length())
            N_RaiseLayerLoad(p3::Format("Library item %d (%d, %d) outside its %d bytes", i, it.LIDataOfs,
                                        it.LIDataSize, LibData.Length()));
        }
        LibItems = items;
        NumItems = n;
      },
      [&] { Clear(); });
}

bool TN_UDBaseLib::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  // An empty comment gets no attribute; the text reader clears the object first, so a missing one
  // reads back as empty.
  if (!Comment.empty()) sbuf.AddTagAttr("Comment", &Comment, 1);
  sbuf.AddTagAttr("Type", int32_t(Type));
  sbuf.AddTagAttr("NumItems", NumItems);
  for (int32_t i = 0; i < NumItems; ++i) {
    const TN_LibItem& it = LibItems[i];
    // The item number only helps a person reading the text: the reader tests this token for the
    // end token and otherwise drops it.
    sbuf.AddToken(p3::Format("%.3d %d", i, it.LIType), true);
    sbuf.AddToken(it.LIName.view());
    sbuf.NewLine();
    sbuf.AddToken(p3::Format("%d ", it.LIDataSize), true);
    // LIDataOfs is not written. The reader packs the items in order, so items stored at offsets 10
    // (size 5) and 0 (size 10) come back at 0 and 5, with their bytes moved to match.
    if (it.LIDataSize > 0) sbuf.AddValues(it.LIDataSize, 1, LibData.data() + it.LIDataOfs, 3, 10);
    sbuf.NewLine();
  }
  sbuf.AddToken(kEndToken, true);
  sbuf.NewLine();
  return true;
}

int TN_UDBaseLib::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // Taken before the base reader runs, but tested inside N_LoadOrClear so that an empty element
  // fails by the same route as other damage.
  const bool noContent = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  N_LoadOrClear(
      [&] {
        if (noContent) N_RaiseLayerLoad("The element has no content");
        Clear();
        std::string s;
        if (sbuf.GetTagAttr("Comment", s)) Comment = p3::HString(s);
        int32_t v = 0;
        N_GetTypedAttr(sbuf, "Type", &v, 0, 0);
        Type = uint8_t(v);
        int32_t n = 0;
        N_GetTypedAttr(sbuf, "NumItems", &n, 0, 0);
        // an item takes at least its number, kind, name and size: 8 characters
        if (n < 0 || n > TextLeft(sbuf) / 8 + 1) N_RaiseLayerLoad(p3::Format("Wrong NumItems %d in the text", n));
        TN_LibItems items;
        items.SetLength(n);
        TN_BArray data;
        // A first guess of 100 bytes an item, capped by the text left: 3 items with 5000
        // characters left start with 300 bytes. It is no limit, as the array grows below when the
        // sizes add up to more.
        data.SetLength(std::min<int64_t>(100 * int64_t(n), TextLeft(sbuf)));
        int32_t k = 0;
        int64_t total = 0;
        std::string tok;
        for (;;) {
          sbuf.GetTokenString(tok);
          // The end token closes the list, not NumItems, which only sizes the array: extra items
          // make it grow, and missing ones are cut off after the loop.
          if (tok == kEndToken) break;
          if (tok.empty()) N_RaiseLayerLoad(sbuf.AddErrLineInfo("Items end missing in line"));
          if (k >= items.Length()) items.SetLength(N_NewCapacity(items.Length(), k + 1));
          // The reference is taken after the possible SetLength above, which may move the items.
          TN_LibItem& it = items[k];
          it = TN_LibItem();
          it.LIType = TextInt(sbuf, "item kind");
          sbuf.GetTokenString(tok);
          it.LIName = p3::HString(tok);
          // The offset is the sum of the sizes so far: sizes 4, 0 and 7 give offsets 0, 4 and 4,
          // and a total of 11. The size check below keeps total within 32 bits, so this cast loses
          // nothing.
          it.LIDataOfs = int32_t(total);
          const int32_t size = TextInt(sbuf, "item size");
          // every byte value takes at least two characters
          if (size < 0 || size > TextLeft(sbuf) / 2 + 1 || total + size > INT32_MAX)
            N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Wrong item size %d in line", size)));
          it.LIDataSize = size;
          total += size;
          if (data.Length() < total) data.SetLength(N_NewCapacity(data.Length(), int32_t(total)));
          if (size > 0 && sbuf.GetValues(size, 1, data.data() + it.LIDataOfs, 3) != size)
            N_RaiseLayerLoad(sbuf.AddErrLineInfo("Item bytes missing in line"));
          ++k;
        }
        // Both arrays are cut to what was really read, dropping spare capacity and entries that
        // NumItems announced but the text did not hold.
        items.SetLength(k);
        data.SetLength(total);
        LibItems = items;
        LibData = data;
        NumItems = k;
      },
      [&] { Clear(); });
  return 0;
}

// ================================================================ font

TN_UDOwnFont::TN_UDOwnFont() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_UDOwnFontCI;
  ImgInd = 39;
}

void TN_UDOwnFont::Clear() {
  FaceName = p3::HString();
  LeadInt = BreakChar = DefCharInd = CharHeight = CharMaxWidth = BaseLineOfs = 0;
  CharRanges = TN_CharCodeRanges();
  CharData = TN_IArray();
}

void TN_UDOwnFont::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  const auto* f = dynamic_cast<const TN_UDOwnFont*>(src);
  P3_ASSERT(f, "Not UDOwnFont!");
  TN_UDBase::CopyFields(src);
  FaceName = f->FaceName;
  LeadInt = f->LeadInt;
  BreakChar = f->BreakChar;
  DefCharInd = f->DefCharInd;
  CharHeight = f->CharHeight;
  CharMaxWidth = f->CharMaxWidth;
  BaseLineOfs = f->BaseLineOfs;
  CharRanges = f->CharRanges.Copy();
  CharData = f->CharData.Copy();
}

bool TN_UDOwnFont::SameFields(const TN_UDBase* other, int mask) const {
  if (!TN_UDBase::SameFields(other, mask)) return false;
  const auto* f = dynamic_cast<const TN_UDOwnFont*>(other);
  // The ranges are compared as raw bytes, which works because TN_CharCodeRange is three 32-bit
  // integers in 12 bytes without padding. CRFirstCharInd therefore counts too.
  return f && FaceName.view() == f->FaceName.view() && LeadInt == f->LeadInt && BreakChar == f->BreakChar &&
         DefCharInd == f->DefCharInd && CharHeight == f->CharHeight && CharMaxWidth == f->CharMaxWidth &&
         BaseLineOfs == f->BaseLineOfs &&
         N_SameBytes(CharRanges.data(), CharRanges.Length() * 12, f->CharRanges.data(), f->CharRanges.Length() * 12) &&
         N_SameInts(CharData.data(), CharData.Length(), f->CharData.data(), f->CharData.Length());
}

void TN_UDOwnFont::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  lines.Add(p3::Format(" %d %d %s", LeadInt, CharHeight, FaceName));
}

void TN_UDOwnFont::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  sbuf.AddString(FaceName.view());
  const int32_t ints[6] = {LeadInt, BreakChar, DefCharInd, CharHeight, CharMaxWidth, BaseLineOfs};
  sbuf.AddBytes(24, ints);
  sbuf.AddInteger(CharRanges.Length());
  // The ranges go out as they lie in memory, so the order of the fields in TN_CharCodeRange is
  // part of the stored form. The static_assert guards its size but not that order.
  sbuf.AddBytes(CharRanges.Length() * 12, CharRanges.data());
  sbuf.AddIArray(CharData);
}

void TN_UDOwnFont::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  N_LoadOrClear(
      [&] {
        sbuf.GetString(FaceName);
        int32_t ints[6];
        sbuf.GetBytes(24, ints);
        LeadInt = ints[0];
        BreakChar = ints[1];
        DefCharInd = ints[2];
        CharHeight = ints[3];
        CharMaxWidth = ints[4];
        BaseLineOfs = ints[5];
        const int32_t r = K_GetSBufCount(sbuf, 12, "NumRanges");
        TN_CharCodeRanges ranges;
        ranges.SetLength(r);
        // CRFirstCharInd is taken as stored here, while the text reader computes it anew.
        sbuf.GetBytes(r * 12, ranges.data());
        // the text reader's rule too: the ranges together name at most
        // 2^31 - 1 characters, so a font that loads also saves as text
        int64_t chars = 0;
        for (int32_t i = 0; i < r; ++i) {
          // chars is the number of characters before range i, which the text reader would store as
          // its CRFirstCharInd, so it is tested before the range itself is added. A range with
          // equal codes is valid and holds one character.
          if (ranges[i].CRFirstCode > ranges[i].CRLastCode || chars > INT32_MAX)
            N_RaiseLayerLoad(p3::Format("Font range %d from %d to %d", i, ranges[i].CRFirstCode, ranges[i].CRLastCode));
          chars += int64_t(ranges[i].CRLastCode) - ranges[i].CRFirstCode + 1;
        }
        CharRanges = ranges;
        sbuf.GetIArray(CharData);
      },
      [&] { Clear(); });
}

bool TN_UDOwnFont::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  sbuf.AddTagAttrStr("FaceName", FaceName.view());
  sbuf.AddTagAttr("BreakChar", BreakChar);
  sbuf.AddTagAttr("DefCharInd", DefCharInd);
  sbuf.AddTagAttr("CharHeight", CharHeight);
  sbuf.AddTagAttr("CharMaxWidth", CharMaxWidth);
  sbuf.AddTagAttr("BaseLineOfs", BaseLineOfs);
  sbuf.AddTagAttr("NumRanges", CharRanges.Length());
  sbuf.NewLine();
  // Only the two codes are written. The reader numbers the characters by a running sum, so first
  // indices that follow another scheme do not survive the text form.
  for (const TN_CharCodeRange& r : CharRanges) {
    sbuf.AddValue(&r.CRFirstCode, 0);
    sbuf.AddValue(&r.CRLastCode, 0);
    sbuf.NewLine();
  }
  sbuf.AddArray(&CharData, 15, {}, 10, "CharData");
  return true;
}

int TN_UDOwnFont::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool noContent = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  N_LoadOrClear(
      [&] {
        if (noContent) N_RaiseLayerLoad("The element has no content");
        FaceName = p3::HString();
        std::string s;
        if (sbuf.GetTagAttr("FaceName", s)) FaceName = p3::HString(s);
        // There is no Clear() before this, unlike in the library's reader. Each metric passes its
        // current value where the counts pass 0, and LeadInt, which has no attribute, is not
        // touched here.
        for (auto [name, field] : {std::pair{"BreakChar", &BreakChar}, std::pair{"DefCharInd", &DefCharInd},
                                   std::pair{"CharHeight", &CharHeight}, std::pair{"CharMaxWidth", &CharMaxWidth},
                                   std::pair{"BaseLineOfs", &BaseLineOfs}})
          N_GetTypedAttr(sbuf, name, field, *field, 0);
        int32_t r = 0;
        N_GetTypedAttr(sbuf, "NumRanges", &r, 0, 0);
        // a range takes two numbers: four characters at least
        if (r < 0 || r > TextLeft(sbuf) / 4 + 1) N_RaiseLayerLoad(p3::Format("Wrong NumRanges %d in the text", r));
        TN_CharCodeRanges ranges;
        ranges.SetLength(r);
        // Number of the next range's first character: ranges 32..126 and 160..255 get 0 and 95,
        // and next ends at 191. It is 64 bits wide so that the test below sees a sum too large for
        // CRFirstCharInd before it is narrowed.
        int64_t next = 0;
        for (int32_t i = 0; i < r; ++i) {
          TN_CharCodeRange& cr = ranges[i];
          cr.CRFirstCode = TextInt(sbuf, "range code");
          cr.CRLastCode = TextInt(sbuf, "range code");
          if (cr.CRFirstCode > cr.CRLastCode || next > INT32_MAX)
            N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Wrong font range %d in line", i)));
          cr.CRFirstCharInd = int32_t(next);
          next += int64_t(cr.CRLastCode) - cr.CRFirstCode + 1;
        }
        CharRanges = ranges;
        // Emptied first because an empty CharData element skips GetArray, and old glyph data would
        // otherwise stay with the new ranges.
        CharData = TN_IArray();
        sbuf.GetSpecTag("CharData", K_ttOpen, true);
        if (!sbuf.IsEmptyElement("CharData")) sbuf.GetArray(&CharData, 15, -1, "CharData");
      },
      [&] { Clear(); });
  return 0;
}
