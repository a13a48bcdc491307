// TN_UDPoints: items of double points in one array; appends, grids,
// compaction, envelopes, conversions, statistics, binary and text forms.
//
// Binary form: the layer base part (layer_storage.cpp), then DPoints as a
// point array (count = the sentinel's element count, 16 bytes a point).
// Text form: the base attributes and "WrkNumPoints", then per item a header
// line (marker "*") and its point lines "   jj  X  Y", "_End_of_Array_"
// after every item whose count is not 1, and one after the last item.
#include "geo/points_layer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "base/binary_buffer.h"
#include "base/byte_blocks.h"
#include "base/plain_tokens.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_codes.h"
#include "geo/projections.h"
#include "geo/rings.h"
#include "geom/point_arrays.h"
#include "geom/rectangles.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "platform/short_decimals.h"
#include "platform/unzeroed_arrays.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

const TN_UDClassRef TN_UDPoints::ClassRef = {"TN_UDPoints", &TN_UDPoints::NewInstance};

TN_UDPoints::TN_UDPoints() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_UDPointsCI;
  WLCType = 1;
  InitItems(2, 2);
  ImgInd = 1;
}

void TN_UDPoints::InitItems(int32_t numItems, int32_t numPoints) {
  TN_UCObjLayer::InitItems(std::max(numItems, 2));
  if (DPoints.Length() < numPoints) {
    DPoints = TN_DPArray();
    DPoints.SetLength(numPoints);
  }
}

void TN_UDPoints::ClearContent() {
  TN_UCObjLayer::ClearContent();
  WLCType = 1;
  DPoints = TN_DPArray();
}

void TN_UDPoints::EnsurePoints(int64_t count) {
  if (DPoints.Length() < count) DPoints.SetLength(N_NewCapacity(DPoints.Length(), int32_t(count)));
}

// ---------------------------------------------------------------- appends

void TN_UDPoints::AddOnePointItem(const TDPoint& point, int32_t code) {
  CheckElemsRoom(1);
  const int32_t b = NumElems();
  EnsurePoints(int64_t(b) + 1);
  DPoints[b] = point;
  const int32_t item = AddItem();
  TN_CItem& it = CItems[item];
  const TFPoint f = N_DPToFP(point);
  it.EnvRect = {f.X, f.Y, f.X, f.Y};
  N_IncludeDPointInFRect(WEnvRect, point);
  SetNumElems(int64_t(b) + 1);
  SetItemCode(item, code);
}

void TN_UDPoints::AddPointsItems(int32_t count, const TDPoint* points, const int32_t* codes) {
  if (count <= 0) return;
  CheckElemsRoom(count);
  // the codes are packed first: a bad one fails before anything changes
  std::vector<int32_t> words;
  if (codes) {
    words.reserve(size_t(count));
    for (int32_t j = 0; j < count; ++j)
      if (codes[j] != -1) words.push_back(N_PackCode(0, codes[j]));
  }
  const int32_t b = NumElems(), m = WrkNumItems, k = NumCodes();
  EnsurePoints(int64_t(b) + count);
  std::memcpy(DPoints.data() + b, points, size_t(count) * sizeof(TDPoint));
  const int64_t need = int64_t(m) + count + 1;
  if (CItems.Length() < need) CItems.SetLength(N_NewCapacity(CItems.Length(), int32_t(need)));
  const int32_t nc = p3::CheckedAdd32(k, int32_t(words.size()));
  if (CCodes.Length() < nc) CCodes.SetLength(N_NewCapacity(CCodes.Length(), nc));
  if (!words.empty()) std::memcpy(CCodes.data() + k, words.data(), words.size() * 4);
  // every new item holds one point and its code, when it has one: the same
  // records as setting the codes item by item, in one pass
  TN_CItem* it = CItems.data();
  int32_t c = k;
  for (int32_t j = 0; j < count; ++j) {
    const TFPoint f = N_DPToFP(points[j]);
    it[m + j] = {uint32_t(b + j), c, {f.X, f.Y, f.X, f.Y}};
    if (codes && codes[j] != -1) ++c;
  }
  it[m + count].FirstIndFlags = uint32_t(b + count);
  it[m + count].FirstCodeInd = c;
  WrkNumItems = m + count;
}

int32_t TN_UDPoints::AddItemPoints(const TDPoint* points, int32_t count, int32_t replaceInd) {
  if (count <= 0) {
    SetEmptyFlags(replaceInd, 1);
    return -1;
  }
  CheckElemsRoom(count);
  const int32_t c = AddItem();
  const int32_t b = int32_t(CItems[c].FirstIndFlags & N_CItemIndMask);
  EnsurePoints(int64_t(b) + count);
  std::memcpy(DPoints.data() + b, points, size_t(count) * sizeof(TDPoint));
  CItems[c].FirstIndFlags = uint32_t(b);
  CItems[c].EnvRect = N_CalcDPointsEnvRect(points, count);
  N_UniteFRects(WEnvRect, CItems[c].EnvRect);
  if (replaceInd >= 0) {
    CopyItemCodes(c, this, replaceInd);
    SetEmptyFlags(replaceInd, 1);
  }
  SetNumElems(int64_t(b) + count);
  return c;
}

TDPoint TN_UDPoints::GetItemPoint(int32_t itemInd, int32_t pointInd) const {
  P3_ASSERT(itemInd >= 0 && itemInd < WrkNumItems, "Bad ItemInd!");
  int32_t first, count;
  GetItemInds(itemInd, first, count);
  P3_ASSERT(pointInd >= 0 && pointInd < count, "Bad PartInd!");
  return DPoints[int64_t(first) + pointInd];
}

void TN_UDPoints::DeletePoints(int32_t itemInd, int32_t pointInd) { P3_ASSERT(false, "Not implemented!"); }

void TN_UDPoints::AddGridPoints(const TFRect& rect, const TDPoint& base, const TDPoint& step, TPoint* gridSize) {
  if (gridSize) *gridSize = {0, 0};
  if (!(step.X > 0) || !(step.Y > 0)) return;
  TDPoint start;
  N_SnapDPointToGrid(base, step, TDPoint{rect.Left, rect.Top}, start);
  if (start.X < rect.Left) start.X += step.X;
  if (start.Y < rect.Top) start.Y += step.Y;
  std::vector<TDPoint> pts;
  pts.reserve(100);
  int32_t rows = 0;
  for (double y = start.Y;; y += step.Y) {
    for (double x = start.X;; x += step.X) {
      pts.push_back({x, y});
      if (!(x + step.X <= rect.Right)) break;
    }
    ++rows;
    if (!(y + step.Y <= rect.Bottom)) break;
  }
  AddPointsItems(int32_t(pts.size()), pts.data());
  if (gridSize) *gridSize = {int32_t(pts.size()) / rows, rows};
}

// ---------------------------------------------------------------- slots

void TN_UDPoints::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  TN_UCObjLayer::CopyFields(src);
  if (const auto* p = dynamic_cast<const TN_UDPoints*>(src)) DPoints = p->DPoints.Copy();
}

bool TN_UDPoints::SameFields(const TN_UDBase* other, int mask) const {
  const auto* p = dynamic_cast<const TN_UDPoints*>(other);
  if (!p || !TN_UCObjLayer::SameFields(other, mask)) return false;
  const int32_t n = NumElems();
  return n == 0 || std::memcmp(DPoints.data(), p->DPoints.data(), size_t(n) * sizeof(TDPoint)) == 0;
}

void TN_UDPoints::TrimArrays() {
  TN_UCObjLayer::TrimArrays();
  if (DPoints.Length() > NumElems()) DPoints.SetLength(NumElems());
}

void TN_UDPoints::CompactSelf() {
  if (!WrkIsSparse) {
    TrimArrays();
    return;
  }
  auto* fresh = new TN_UDPoints;
  fresh->RefCounter = 1;
  fresh->CopyFields(this);
  fresh->InitItems(WrkNumItems, NumElems());
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t first, count;
    GetItemInds(i, first, count);
    if (count <= 0) continue;
    const int32_t c = fresh->AddItemPoints(DPoints.data() + first, count, -1);
    fresh->CopyItemCodes(c, this, i);
  }
  fresh->WrkIsSparse = false;
  fresh->TrimArrays();
  AssignContentByRef(fresh);
  DPoints = fresh->DPoints;
  TN_UDBase::ReleaseRef(fresh, nullptr);
}

int64_t TN_UDPoints::GetSizeInBytes() const {
  return TN_UCObjLayer::GetSizeInBytes() + 16 * int64_t(DPoints.Length()) + 8;
}

void TN_UDPoints::AddStatInfoToStrings(p3::TStringList& lines, int mode) const {
  TN_UCObjLayer::AddStatInfoToStrings(lines, mode);
  static const char* const kFormats[5] = {
      "   Number of Non empty Items: %.0n", "      Whole Number of Points: %.0n", "          Min Points in Item: %.0n",
      "          Max Points in Item: %.0n", "          Avr.Points in Item: %.1n"};
  AddElemStatLines(lines, kFormats);
}

void TN_UDPoints::CalcItemEnvRect(int32_t itemInd) {
  int32_t first, count;
  GetItemInds(itemInd, first, count);
  CItems[itemInd].EnvRect = N_CalcDPointsEnvRect(DPoints.data() + first, count);
}

void TN_UDPoints::ConvCoordsByProc(int32_t param, const TN_DPConvFunc& func) {
  TDPoint* p = DPoints.data();
  for (int32_t i = 0, n = NumElems(); i < n; ++i) {
    TDPoint out;
    func(p[i], param, out);
    p[i] = out;
  }
  CalcEnvRect();
}

void TN_UDPoints::AffConvCoords4(const TN_AffCoefs4& coefs) {
  TN_DPArray out;
  N_AffConv4DPArray(coefs, DPoints, out);
  DPoints = out;
  CalcEnvRect();
}

void TN_UDPoints::AffConvCoords6(const TN_AffCoefs6& coefs) {
  TN_DPArray out;
  N_AffConv6DPArray(coefs, DPoints, out);
  DPoints = out;
  CalcEnvRect();
}

void TN_UDPoints::AffConvCoords8(const TN_AffCoefs8& coefs) {
  TN_DPArray out;
  N_AffConv8DPArray(coefs, DPoints, out);
  DPoints = out;
  CalcEnvRect();
}

void TN_UDPoints::GeoProjCoords(TN_GeoProjPar& par, int32_t mode) {
  DPoints.SetLength(NumElems());
  par.ConvDPoints(DPoints, DPoints, mode);
  CalcEnvRect();
}

// ---------------------------------------------------------------- binary form

void TN_UDPoints::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  if (WFlags & N_cofNotStored) InitItems(0, 0);
  TrimArrays();
  TN_UCObjLayer::AddFieldsToSBuf(sbuf);
  sbuf.AddDPArray(DPoints);
}

void TN_UDPoints::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UCObjLayer::GetFieldsFromSBuf(sbuf);
  GuardedLoad([&] {
    // the point array as the buffer stores it (count, 16 bytes a point),
    // read in place when the layer already holds a unique array of the count
    int32_t n;
    sbuf.GetInteger(n);
    if (n < 0 || int64_t(n) * 16 > int64_t(sbuf.WriteOfs) - sbuf.ReadOfs) K_RaiseSBufError(sbuf, "NumPoints", n);
    if (DPoints.Length() != n || DPoints.RefCount() > 1) DPoints.SetLength(n);
    sbuf.GetBytes(n * 16, DPoints.data());
    CheckLoadedElems(n);
  });
}

// ---------------------------------------------------------------- text form

namespace {
// The envelope that sets the layer's point format: one that is not set or
// not finite counts as one around 0.
TFRect PointEnvelope(const TFRect& env) {
  if (env.Left == N_NotAFloat || !std::isfinite(env.Left) || !std::isfinite(env.Top) || !std::isfinite(env.Right) ||
      !std::isfinite(env.Bottom))
    return TFRect{};
  return env;
}

// A coordinate of a point line. Besides plain numbers the writer gives the
// texts of the values that are not finite ("NAN", "INF", "-INF", exactly so),
// which the binary form can hold: they read back as those values.
bool CoordFromText(std::string_view s, double& v) {
  if (p3::TryStrToFloat(s, v)) return true;
  if (s == "NAN")
    v = std::numeric_limits<double>::quiet_NaN();
  else if (s == "INF")
    v = std::numeric_limits<double>::infinity();
  else if (s == "-INF")
    v = -std::numeric_limits<double>::infinity();
  else
    return false;
  return true;
}

// An item header of the common shape read at once through plain, as the
// layer's GetItemHeaderFromText would read it: an index of up to nine digits
// that is the next item's (any such, where the indices are ignored), the
// codes quoted as integers of up to nine digits (one code, or dimension and
// code pairs, in range), the flags as up to nine decimal or "$" and up to
// eight hexadecimal digits, the count as up to nine digits, and a plain
// marker where the header has one. Gives the index of the item appended;
// -2 for any other header, with nothing read or changed.
int32_t ReadPlainItemHeader(TN_UCObjLayer& layer, TK_Tokenizer& tokenizer, const TK_PlainTokens& plain,
                            int32_t& count) {
  constexpr int32_t kNot = -2;
  constexpr int32_t kMaxWords = 16;
  TK_PlainTokens::Run run(plain, tokenizer);
  uint32_t ind, n;
  std::string_view codes, flagsText, mark;
  if (!run.Decimal(ind) || !run.Quoted(codes) || !run.Plain(flagsText) || !run.Decimal(n)) return kNot;
  // gaps and wrong indices go the general way
  if (!(layer.WFlags & N_cofIgnoreTextInds) && ind != uint32_t(layer.WrkNumItems)) return kNot;
  // the codes' integers, each of up to nine digits between bytes up to blank
  uint32_t v[kMaxWords];
  int32_t ni = 0;
  for (size_t i = 0, e = codes.size();;) {
    while (i < e && static_cast<unsigned char>(codes[i]) <= ' ') ++i;
    if (i >= e) break;
    const size_t start = i;
    uint32_t d = 0;
    while (i < e && i - start < 10 && unsigned(codes[i] - '0') <= 9) d = d * 10 + unsigned(codes[i++] - '0');
    if (i == start || i - start > 9 || (i < e && static_cast<unsigned char>(codes[i]) > ' ') || ni == kMaxWords)
      return kNot;
    v[ni++] = d;
  }
  int32_t words[kMaxWords];
  int32_t nc = 0;
  if (ni == 1) {
    if (v[0] > uint32_t(N_MaxItemCode)) return kNot;
    words[nc++] = int32_t(v[0]);
  } else {
    if (ni % 2 != 0) return kNot;
    for (int32_t k = 0; k < ni; k += 2) {
      if (v[k] > uint32_t(N_MaxCDimInd) || v[k + 1] > uint32_t(N_MaxItemCode)) return kNot;
      words[nc++] = int32_t((v[k] << 24) | v[k + 1]);
    }
  }
  // the flags: "$" and up to eight hexadecimal digits, or up to nine decimal ones
  uint32_t flags = 0;
  if (flagsText.size() >= 2 && flagsText.size() <= 9 && flagsText[0] == '$') {
    for (size_t i = 1; i < flagsText.size(); ++i) {
      const unsigned c = static_cast<unsigned char>(flagsText[i]);
      unsigned dg;
      if (c - '0' <= 9) dg = c - '0';
      else if (c - 'A' <= 5) dg = c - 'A' + 10;
      else if (c - 'a' <= 5) dg = c - 'a' + 10;
      else return kNot;
      flags = flags << 4 | dg;
    }
  } else if (!flagsText.empty() && flagsText.size() <= 9) {
    for (const char c : flagsText) {
      if (unsigned(c - '0') > 9) return kNot;
      flags = flags * 10 + unsigned(c - '0');
    }
  } else {
    return kNot;
  }
  if ((!codes.empty() && codes[0] == ' ') || layer.CI() == 22 || layer.CI() == 24) {
    if (!run.Plain(mark)) return kNot;
  }
  const int32_t item = layer.AddItem();
  if (nc > 0) layer.SetItemCodes(item, words, nc);
  TN_CItem& it = layer.CItems.data()[item];
  it.FirstIndFlags |= (flags & 0xFF) << 24;
  it.EnvRect.Left = N_NotAFloat;
  count = int32_t(n);
  run.Commit(tokenizer);
  return item;
}

// A point line of the common shape read at once through plain: an index of
// up to nine digits and two short fixed-point coordinates (the values
// p3::TryShortDecimalToFloat gives, both divisions done as one). False, with
// nothing read, for any other line.
bool ReadPlainPoint(TK_Tokenizer& tokenizer, const TK_PlainTokens& plain, TDPoint& p) {
  TK_PlainTokens::Run run(plain, tokenizer);
  uint32_t ind;
  p3::ShortDecimalParts x, y;
  if (!run.Decimal(ind) || !run.ShortDecimalParts(x) || !run.ShortDecimalParts(y)) return false;
  p3::ShortDecimalValues(x, y, p.X, p.Y);
  run.Commit(tokenizer);
  return true;
}

// Appends v in decimal with at least minDigits digits (zeros before, ten at
// most), as p3::AppendInt does.
inline void AppendDigits(std::string& out, uint32_t v, int minDigits) {
  char b[12];
  char* const e = b + sizeof b;
  char* p = e;
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (e - p < minDigits) *--p = '0';
  out.append(p, size_t(e - p));
}

}  // namespace

bool TN_UDPoints::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  if (WFlags & N_cofNotStored) InitItems(0, 0);
  TN_UCObjLayer::AddFieldsToText(sbuf, addObjFlags);
  const int32_t np = NumElems();
  if (np != 0) sbuf.AddTagAttr("WrkNumPoints", np);
  sbuf.NewLine();
  const TFRect env = PointEnvelope(WEnvRect);
  const int32_t decimals = N_TextDecimals(WAccuracy);
  const int32_t width = N_CalcPointWidth(env, decimals);
  const TN_CItem* it = CItems.data();
  // The lines of the items are put together in blocks of whole lines and
  // given to the buffer as they stand, each line as the buffer would write
  // it (the indent, the token, a blank); where the buffer does not break
  // lines (or the indent passes the line width) they go token by token.
  const bool blocks =
      !(K_TextModeFlags & K_txmNoLineBreaks) && sbuf.Indent <= sbuf.LineWidth && sbuf.LinePos == sbuf.Indent + 1;
  const std::string indent(size_t(blocks ? sbuf.Indent : 0), ' ');
  if (!blocks)  // a line for every item and point, and an end line for most items
    sbuf.Lines.SetCapacity(int32_t(std::min<int64_t>(INT32_MAX, sbuf.Lines.Count() + 2 * int64_t(WrkNumItems) + np + 1)));
  constexpr size_t kBlockSize = size_t(1) << 20;
  // a line: the indent (in blocks), then the token: the header, or "   %.2d "
  // and the point's "%W.Df  %W.Df", or the end token
  // in blocks the lines are written straight into the block
  std::string block, single;
  std::string& line = blocks ? block : single;
  auto startLine = [&] {
    if (!blocks) single.clear();
    line += indent;
  };
  auto endLine = [&] {
    if (blocks) {
      block += " \r\n";
      if (block.size() >= kBlockSize) {
        block.resize(block.size() - 2);  // the list puts CR LF after the block
        sbuf.Lines.Add(std::move(block));
        block = std::string();
        block.reserve(kBlockSize + 256);
      }
    } else {
      sbuf.AddToken(line, true);
      sbuf.NewLine();
    }
  };
  // room for the lines of a small layer (a header and a point line take
  // under 64 bytes past the indent), a block for a large one
  if (blocks)
    block.reserve(std::min<size_t>(kBlockSize + 256,
                                   (size_t(WrkNumItems) + size_t(np) + 1) * (indent.size() + 64)));
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    // the header as AppendItemHeader writes it: "%.6d  \" <codes>\"  $%.2x  %d *"
    startLine();
    AppendDigits(line, uint32_t(i), 6);
    line += "  \" ";
    int32_t nc;
    const int32_t* codes = GetPItemCodes(i, nc);
    for (int32_t k = 0; k < nc; ++k) {
      AppendDigits(line, uint32_t(N_CodeDim(codes[k])), 1);
      line += ' ';
      AppendDigits(line, uint32_t(N_CodeValue(codes[k])), 1);
      line += ' ';
    }
    const uint32_t flags = it[i].FirstIndFlags >> 24;
    const char flagsText[] = {'"', ' ', ' ', '$', kHex[flags >> 4], kHex[flags & 15], ' ', ' '};
    line.append(flagsText, sizeof flagsText);
    const int32_t itemCount =
        int32_t(it[i + 1].FirstIndFlags & N_CItemIndMask) - int32_t(it[i].FirstIndFlags & N_CItemIndMask);
    p3::AppendInt(line, itemCount);
    line += " *";
    endLine();
    // the points of an item marked empty are written too: it reads back unchanged
    const int32_t first = int32_t(it[i].FirstIndFlags & N_CItemIndMask);
    const int32_t count = int32_t(it[i + 1].FirstIndFlags & N_CItemIndMask) - first;
    for (int32_t j = 0; j < count; ++j) {
      const TDPoint& p = DPoints[int64_t(first) + j];
      startLine();
      line += "   ";
      AppendDigits(line, uint32_t(j), 2);
      line += ' ';
      // the not-set point is "NoValue", which reads back as (marker, 0); a
      // marker with another Y is written as numbers (the marker's digits
      // read back exactly)
      if (p.X == N_NotADouble && p.Y == 0) {
        line += N_DPointToStr(p, N_CalcPointFmt(env, decimals));
      } else {
        p3::AppendFixed(line, p.X, width, decimals);
        line += "  ";
        p3::AppendFixed(line, p.Y, width, decimals);
      }
      endLine();
    }
    if (count != 1) {
      startLine();
      line += "_End_of_Array_";
      endLine();
    }
  }
  if (!block.empty()) {
    block.resize(block.size() - 2);
    sbuf.Lines.Add(std::move(block));
  }
  sbuf.AddToken("_End_of_Array_", true);
  sbuf.NewLine();
  return true;
}

int TN_UDPoints::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool noContent = K_TextElemIsEmpty();
  TN_UCObjLayer::GetFieldsFromText(sbuf);
  GuardedLoad([&] {
        if (noContent) N_RaiseLayerLoad("The element has no content");
    int32_t ni = 0, np = 0;
    N_GetTypedAttr(sbuf, "WrkNumItems", &ni, 0, 0);
    N_GetTypedAttr(sbuf, "WrkNumPoints", &np, 0, 0);
    // every item takes a header line, every point a line of three numbers
    if (ni < 0 || ni > TextRoom(sbuf, 8)) N_RaiseLayerLoad(p3::Format("Wrong WrkNumItems %d in the text", ni));
    if (np < 0 || np > TextRoom(sbuf, 6)) N_RaiseLayerLoad(p3::Format("Wrong WrkNumPoints %d in the text", np));
    DeclaredItems = ni;
    // the arrays are taken unzeroed: every item record up to the sentinel
    // and every point is written as it is read, and the rest cut off
    // (TrimArrays; a failed read empties the layer); InitItems keeps them.
    // The old ones go first: their room serves the new ones.
    CItems = TN_CItems();
    DPoints = TN_DPArray();
    CItems = p3::UnzeroedArray<TN_CItem>(int64_t(std::max(ni, 2)) + 2);
    DPoints = p3::UnzeroedArray<TDPoint>(np);
    InitItems(ni, np);
    TN_IArray codesBuf;
    // the tokens are read where they stand in the text, the plain ones
    // straight from it
    const TK_PlainTokens plain(sbuf.Tokenizer);
    auto next = [&] { return plain.NextView(sbuf.Tokenizer); };
    // the headers and point lines of the common shape are read a line at
    // once, the others token by token
    const bool lines = plain.NumbersPlain() && !p3::format_detail::g_referencePaths;
    TK_Tokenizer& tokenizer = sbuf.Tokenizer;
    // the envelope as CalcEnvRect takes it, item by item in order, each
    // run of completed items while its points are still in the cache
    constexpr int32_t kEnvRun = 256;
    int32_t envDone = 0;
    WEnvRect.Left = N_NotAFloat;
    for (;;) {
      int32_t count;
      if ((!lines || ReadPlainItemHeader(*this, tokenizer, plain, count) < 0) &&
          GetItemHeaderFromText(sbuf, count, nullptr, &codesBuf, &plain) < 0)
        break;
      int32_t n = NumElems();
      for (;;) {
        TDPoint p;
        if (!lines || !ReadPlainPoint(tokenizer, plain, p)) {
          const std::string_view ind = next();
          if (ind == "_End_of_Array_") break;
          if (ind.empty()) N_RaiseLayerLoad(sbuf.AddErrLineInfo("Points end missing in line"));
          const std::string_view x = next();
          if (x == "NoValue") {
            p = {N_NotADouble, 0};
          } else {
            P3_ASSERT(CoordFromText(x, p.X), "Bad Coord X");
            P3_ASSERT(CoordFromText(next(), p.Y), "Bad Coord Y");
          }
        }
        if (n >= N_MaxCItemElems) CheckElemsRoom(1);  // raises
        EnsurePoints(int64_t(n) + 1);
        DPoints.data()[n++] = p;
        TN_CItem& sentinel = CItems.data()[WrkNumItems];
        sentinel.FirstIndFlags = (sentinel.FirstIndFlags & N_CItemFlagsMask) | uint32_t(n);
        if (count == 1) break;
      }
      if (WrkNumItems - envDone >= kEnvRun) {
        UniteItemEnvRects(envDone, WrkNumItems);
        envDone = WrkNumItems;
      }
    }
    UniteItemEnvRects(envDone, WrkNumItems);
    WidenFlatEnvRect();
    if (WEnvRect.Left == N_NotAFloat) WEnvRect = TFRect{N_NotAFloat, 0, 0, 0};  // no points: nothing kept of the text's
    TrimArrays();
    if (WFlags & N_cofIgnoreTextInds) {
      WrkIsSparse = false;
      WFlags &= ~uint32_t(N_cofIgnoreTextInds);
    }
  });
  return 0;
}
