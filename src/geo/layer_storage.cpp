// Stored forms of the coded-object layer base: the binary part every layer
// writes after the object fields, the text attributes with their helpers,
// and the item header line of the text form with its reader. Loaders check
// counts against the data left before allocating and the records after.
//
// Binary base part (after the data-tree object's fields):
//   integer   WFlags
//   string    WComment
//   integer   WAccuracy, WLCType
//   string    WItemsCSName
//   16 bytes  WEnvRect (four singles: Left, Top, Right, Bottom)
//   integer   N = WrkNumItems
//   (N+1)*24  CItems raw: FirstIndFlags, FirstCodeInd, EnvRect per record
//   integer   NC = sentinel's FirstCodeInd
//   NC*4      CCodes raw
//   strings   WCDimNames (count, strings)
//   integer   WrkIsSparse (0 or 1; its low byte is taken)
#include <algorithm>
#include <cstring>

#include "base/binary_buffer.h"
#include "base/plain_tokens.h"
#include "base/text_buffer.h"
#include "base/text_scan.h"
#include "geo/coded_layer.h"
#include "geo/layer_codes.h"
#include "geom/rectangles.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "tree/binary_archive.h"

namespace {
// The limit of digits after the point that a text form writes.
constexpr int32_t kMaxTextDecimals = 17;

int32_t GetCountOf(TN_SerialBuf& sbuf, int64_t extra, int32_t size, std::string_view what) {
  int32_t n;
  sbuf.GetInteger(n);
  const int64_t left = int64_t(sbuf.WriteOfs) - sbuf.ReadOfs;
  if (n < 0 || (int64_t(n) + extra) * size > left) K_RaiseSBufError(sbuf, what, n);
  return n;
}
}  // namespace

int32_t N_TextDecimals(int32_t accuracy) { return std::clamp(accuracy, 0, kMaxTextDecimals); }

// ---------------------------------------------------------------- binary form

void TN_UCObjLayer::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  const int32_t n = WrkNumItems;
  const int32_t nc = NumCodes();
  sbuf.AddInteger(int32_t(WFlags));
  sbuf.AddString(WComment.view());
  sbuf.AddInteger(WAccuracy);
  sbuf.AddInteger(WLCType);
  sbuf.AddString(WItemsCSName.view());
  sbuf.AddBytes(16, &WEnvRect);
  sbuf.AddInteger(n);
  sbuf.AddBytes(int32_t((int64_t(n) + 1) * 24), CItems.data());
  sbuf.AddInteger(nc);
  if (nc > 0) sbuf.AddBytes(nc * 4, CCodes.data());
  sbuf.AddSArray(WCDimNames);
  sbuf.AddInteger(WrkIsSparse ? 1 : 0);
}

void TN_UCObjLayer::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  GuardedLoad([&] {
    int32_t v;
    sbuf.GetInteger(v);
    WFlags = uint32_t(v);
    sbuf.GetString(WComment);
    sbuf.GetInteger(WAccuracy);
    sbuf.GetInteger(WLCType);
    sbuf.GetString(WItemsCSName);
    sbuf.GetBytes(16, &WEnvRect);
    // read into the arrays in place (a layer read again reuses its blocks);
    // a failure empties the layer anyway
    WrkNumItems = 0;
    const int32_t n = GetCountOf(sbuf, 1, 24, "WrkNumItems");
    // (a unique array of the length is written over as it is)
    if (CItems.Length() != int64_t(n) + 1 || CItems.RefCount() > 1) CItems.SetLength(int64_t(n) + 1);
    sbuf.GetBytes(int32_t((int64_t(n) + 1) * 24), CItems.data());
    const int32_t nc = GetCountOf(sbuf, 0, 4, "NumCodes");
    if (CCodes.Length() != nc || CCodes.RefCount() > 1) CCodes.SetLength(nc);
    if (nc > 0) sbuf.GetBytes(nc * 4, CCodes.data());
    WrkNumItems = n;
    sbuf.GetSArray(WCDimNames);
    sbuf.GetInteger(v);
    WrkIsSparse = (v & 0xFF) != 0;
    ItemsCS = nullptr;
    CheckLoadedItems(sbuf, -1);
  });
}

void TN_UCObjLayer::CheckLoadedItems(TN_SerialBuf& sbuf, int64_t numElems) const {
  const TN_CItem* it = CItems.data();
  const int32_t n = WrkNumItems;
  if (it[0].FirstCodeInd < 0) K_RaiseSBufError(sbuf, "FirstCodeInd", it[0].FirstCodeInd);
  for (int32_t i = 0; i < n; ++i) {
    if ((it[i + 1].FirstIndFlags & N_CItemIndMask) < (it[i].FirstIndFlags & N_CItemIndMask))
      N_RaiseLayerLoad(p3::Format("Item element indices not ordered at item %d", i + 1));
    if (it[i + 1].FirstCodeInd < it[i].FirstCodeInd)
      N_RaiseLayerLoad(p3::Format("Item code indices not ordered at item %d", i + 1));
  }
  if ((it[n].FirstIndFlags & N_CItemFlagsMask) != 0) N_RaiseLayerLoad("Item sentinel has flags");
  if (it[n].FirstCodeInd != CCodes.Length())
    N_RaiseLayerLoad(p3::Format("Item sentinel codes %d, stored %d", it[n].FirstCodeInd, CCodes.Length()));
  if (numElems >= 0) CheckLoadedElems(numElems);
  for (int32_t c : CCodes)
    if (uint32_t(c) & N_CodeWordFreeBits) N_RaiseLayerLoad(p3::Format("Bad code word $%x", c));
}

void TN_UCObjLayer::CheckLoadedElems(int64_t numElems) const {
  if (int64_t(NumElems()) != numElems)
    N_RaiseLayerLoad(p3::Format("Item sentinel elements %d, stored %d", NumElems(), numElems));
}

// ---------------------------------------------------------------- attributes

void N_AddTypedAttr(TK_SerialTextBuf& sbuf, std::string_view name, const void* value, int32_t def, int32_t type) {
  switch (type) {
    case 0:
    case 6: {
      int32_t v;
      std::memcpy(&v, value, 4);
      if (v != def) sbuf.AddTagAttr(name, &v, TK_ValueTypeCode(type));
      return;
    }
    case 1:
      if (!static_cast<const p3::HString*>(value)->empty()) sbuf.AddTagAttr(name, value, 1);
      return;
    case 7: {
      const uint8_t b = *static_cast<const uint8_t*>(value) ? 1 : 0;
      if (b != (def ? 1 : 0)) sbuf.AddTagAttr(name, &b, 7);
      return;
    }
    default:
      P3_ASSERT(false, "Bad AType!");
  }
}

void N_GetTypedAttr(TK_SerialTextBuf& sbuf, std::string_view name, void* value, int32_t def, int32_t type) {
  switch (type) {
    case 0:
    case 6: {
      int32_t v = def;
      std::string s;
      if (sbuf.GetTagAttr(name, s) && !p3::TryStrToInt(s, v))
        N_RaiseLayerLoad(p3::Format("Bad integer attribute %s=%s", std::string(name), s));
      std::memcpy(value, &v, 4);
      return;
    }
    case 1: {
      std::string s;
      sbuf.GetTagAttr(name, s);
      *static_cast<p3::HString*>(value) = p3::HString(s);
      return;
    }
    case 7: {
      uint8_t b = def ? 1 : 0;
      sbuf.GetTagAttr(name, &b, 7);
      *static_cast<uint8_t*>(value) = b ? 1 : 0;
      return;
    }
    default:
      P3_ASSERT(false, "Bad AType!");
  }
}

int64_t TN_UCObjLayer::TextRoom(const TK_SerialTextBuf& sbuf, int32_t minChars) {
  const int64_t left = int64_t(sbuf.LinePos) - sbuf.GetPos() + 1;
  return std::max<int64_t>(left, 0) / std::max(minChars, 1) + 1;
}

// ---------------------------------------------------------------- text form

bool TN_UCObjLayer::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  N_AddTypedAttr(sbuf, "WFlags", &WFlags, 0, 6);
  N_AddTypedAttr(sbuf, "WComment", &WComment, 0, 1);
  N_AddTypedAttr(sbuf, "WAccuracy", &WAccuracy, 0, 0);
  N_AddTypedAttr(sbuf, "WLCType", &WLCType, 0, 0);
  N_AddTypedAttr(sbuf, "WrkNumItems", &WrkNumItems, 0, 0);
  N_AddTypedAttr(sbuf, "WrkIsSparse", &WrkIsSparse, 0, 7);
  N_AddTypedAttr(sbuf, "WItemsCSName", &WItemsCSName, 0, 1);
  if (WCDimNames.Length() > 0) {
    std::string text;
    // a name is written as the reader takes it back: up to its first NUL
    // byte (which the attribute cannot carry), without the blanks and
    // control bytes at its ends (which the reader passes over); a name that
    // is empty then is not written, as an empty one. A name with a blank
    // inside, or one that begins with a double quote, would be read as
    // several words or run on into the next pairs: it is written in double
    // quotes, which the reader takes off, and up to its first double quote,
    // which a quoted word cannot hold
    const auto trim = [](std::string_view n) {
      while (!n.empty() && static_cast<unsigned char>(n.front()) <= ' ') n.remove_prefix(1);
      while (!n.empty() && static_cast<unsigned char>(n.back()) <= ' ') n.remove_suffix(1);
      return n;
    };
    const auto quoted = [](std::string_view n) { return n.front() == '"' || n.find(' ') != std::string_view::npos; };
    for (int32_t i = 0; i < WCDimNames.Length(); ++i) {
      std::string_view name = trim(WCDimNames[i].view().substr(0, WCDimNames[i].view().find('\0')));
      if (!name.empty() && quoted(name)) name = trim(name.substr(0, name.find('"')));
      if (name.empty()) continue;
      text = quoted(name) ? p3::Format("%s %d \"%s\"", text, i, name) : p3::Format("%s %d %s", text, i, name);
    }
    sbuf.AddTagAttrStr("WCDimNames", text);
  }
  if (WEnvRect.Left != N_NotAFloat) {
    const std::string f = "%" + p3::Format(".%df ", N_TextDecimals(WAccuracy));
    sbuf.AddTagAttrStr("WEnvRect", p3::Format(f + f + f + f, WEnvRect.Left, WEnvRect.Top, WEnvRect.Right,
                                              WEnvRect.Bottom));
  }
  return true;
}

int TN_UCObjLayer::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  TN_UDBase::GetFieldsFromText(sbuf);
  GuardedLoad([&] {
    N_GetTypedAttr(sbuf, "WFlags", &WFlags, 0, 6);
    N_GetTypedAttr(sbuf, "WComment", &WComment, 0, 1);
    N_GetTypedAttr(sbuf, "WAccuracy", &WAccuracy, 0, 0);
    N_GetTypedAttr(sbuf, "WLCType", &WLCType, 0, 0);
    N_GetTypedAttr(sbuf, "WrkIsSparse", &WrkIsSparse, 0, 7);
    N_GetTypedAttr(sbuf, "WItemsCSName", &WItemsCSName, 0, 1);
    WCDimNames = TN_SArray();
    std::string s;
    if (sbuf.GetTagAttr("WCDimNames", s)) {
      TN_SArray toks;
      const int32_t nt = N_ScanAllTokens(s, toks);
      for (int32_t i = 0; i + 1 < nt; i += 2) {
        int32_t d;
        if (!p3::TryStrToInt(toks[i].view(), d) || d < 0 || d > 32) continue;
        if (WCDimNames.Length() <= d) WCDimNames.SetLength(d + 1);
        WCDimNames[d] = toks[i + 1];
      }
    }
    s.clear();
    WEnvRect = TFRect{N_NotAFloat, 0, 0, 0};
    if (sbuf.GetTagAttr("WEnvRect", s)) N_ScanFRect(s, WEnvRect);
    ItemsCS = nullptr;
  });
  return 0;
}

void TN_UCObjLayer::AddItemHeaderToText(TK_SerialTextBuf& sbuf, int32_t itemInd, std::string_view marker) const {
  // put together in a buffer kept from line to line
  thread_local std::string s;
  s.clear();
  AppendItemHeader(s, itemInd, marker);
  sbuf.AddToken(s, true);
}

void TN_UCObjLayer::AppendItemHeader(std::string& s, int32_t itemInd, std::string_view marker) const {
  const TN_CItem& a = CItems[itemInd];
  const int32_t count =
      int32_t(CItems[int64_t(itemInd) + 1].FirstIndFlags & N_CItemIndMask) - int32_t(a.FirstIndFlags & N_CItemIndMask);
  // "%.6d  \" <codes>\"  $%.2x  %d <marker>"
  p3::AppendInt(s, itemInd, 6);
  s += "  \" ";
  int32_t nc;
  const int32_t* codes = GetPItemCodes(itemInd, nc);
  N_AppendCodesStr(s, codes, nc);
  s += "\"  $";
  s += p3::IntToHex(a.FirstIndFlags >> 24, 2);
  s += "  ";
  p3::AppendInt(s, count);
  s += ' ';
  s += marker;
}

int32_t TN_UCObjLayer::GetItemHeaderFromText(TK_SerialTextBuf& sbuf, int32_t& count, std::string* marker,
                                             TN_IArray* codesBuf, const TK_PlainTokens* plain) {
  // the tokens are read where they stand in the text (a view lasts until
  // the next read)
  auto next = [&] { return plain ? plain->NextView(sbuf.Tokenizer) : sbuf.GetTokenView(); };
  std::string_view tok = next();
  if (tok == "_End_of_Array_") return -1;
  if (tok.empty()) N_RaiseLayerLoad(sbuf.AddErrLineInfo("Items end missing in line"));
  if (!(WFlags & N_cofIgnoreTextInds)) {
    int32_t ind;
    if (!p3::TryStrToInt(tok, ind))
      N_RaiseLayerLoad(sbuf.AddErrLineInfo("Bad item index \"" + std::string(tok) + "\" in line"));
    P3_ASSERT(ind >= WrkNumItems, "Inds not ordered!");
    // an index may run ahead to the declared count, or 65536 items at most;
    // past the declared count all jumps together make 2^20 items at most
    if (ind >= DeclaredItems && (int64_t(ind) - WrkNumItems > 65536 || int64_t(ind) - DeclaredItems > (1 << 20)))
      N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Item index %d too far ahead in line", ind)));
    while (WrkNumItems < ind) SetEmptyFlags(AddItem(), 1);
  }
  const int32_t item = AddItem();
  const std::string_view codes = next();
  const bool blankFirst = !codes.empty() && codes[0] == ' ';
  TN_IArray ownBuf;
  TN_IArray& words = codesBuf ? *codesBuf : ownBuf;
  const int32_t nc = N_StrToCodes(codes, words);
  if (nc > 0) SetItemCodes(item, words.data(), nc);
  tok = next();
  int32_t flags;
  if (!p3::TryStrToInt(tok, flags))
    N_RaiseLayerLoad(sbuf.AddErrLineInfo("Bad item flags \"" + std::string(tok) + "\" in line"));
  CItems[item].FirstIndFlags |= uint32_t(flags & 0xFF) << 24;
  CItems[item].EnvRect.Left = N_NotAFloat;
  tok = next();
  if (!p3::TryStrToInt(tok, count) || count < 0)
    N_RaiseLayerLoad(sbuf.AddErrLineInfo("Bad element count \"" + std::string(tok) + "\" in line"));
  if (blankFirst || CI() == 22 || CI() == 24) {
    tok = next();
    if (marker) *marker = tok;
  }
  return item;
}
