// The drawing side's cell editors and viewers of the record-array grid and
// the texts and parsers they share: measured sizes, character codes, pen
// styles, numbers inside a string, user parameters and point-attribute
// shapes.
#include "editors/ui/record_field_editors.h"

#include <QCursor>
#include <QPointer>

#include <cmath>
#include <cstring>

#include "base/text_scan.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/subdimension_editors.h"
#include "comp/user_params.h"
#include "draw/array_utils.h"
#include "draw/font_objects.h"
#include "draw/tree_utils.h"
#include "editors/ui/cell_binding.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/record_array_form.h"
#include "editors/ui/value_editors.h"
#include "forms/dialog_routines.h"
#include "forms/field_cells.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "geom/text_forms.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

// ---------------------------------------------------------------- texts and parsers

namespace {

// Blank-separated tokens (runs of blanks and tabs separate).
std::vector<std::string> SplitBlanks(const std::string& S) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
    // Trailing blanks end here, so they never add an empty token: " 5  U " gives "5" and "U".
    if (i >= S.size()) break;
    size_t j = i;
    while (j < S.size() && S[j] != ' ' && S[j] != '\t') ++j;
    out.push_back(S.substr(i, j - i));
    i = j;
  }
  return out;
}

// %g prints at most six significant digits and drops trailing zeros, so 2.50 shows as "2.5".
std::string G(float V) { return p3::Format("%g", N_Round7Digits(V)); }

// The scanner takes its string by reference and removes what it has read, so it works on a copy
// and the token stays whole.
float ScanFloatOf(const std::string& S) {
  std::string t = S;
  return N_ScanFloat(t);
}

}  // namespace

const char* N_MSUnitName(uint8_t AUnit) { return AUnit < N_MSUnitCount ? N_MSUnitNames[AUnit] : "??"; }

// Trims blanks and tabs, then compares with the unit names regardless of case. Text that matches
// none, empty text included, goes on to N_StrToMSUnit.
uint8_t N_MSUnitFromText(const std::string& AText) {
  std::string t = AText;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  for (int32_t i = 0; i < N_MSUnitCount; ++i)
    if (p3::SameText(t, N_MSUnitNames[i])) return uint8_t(i);
  return uint8_t(N_StrToMSUnit(t));
}

std::string N_MScalSizeToText(const TN_MScalSize& ASize) { return G(ASize.Value) + " " + N_MSUnitName(ASize.Unit); }

std::string N_MPointSizeToText(const TN_MPointSize& ASize) {
  // A shared unit is written once at the end: 5 and 7 in unit U give "5 7 U". With different units
  // each value carries its own.
  if (ASize.UnitX == ASize.UnitY) return G(ASize.X) + " " + G(ASize.Y) + " " + N_MSUnitName(ASize.UnitX);
  return G(ASize.X) + " " + N_MSUnitName(ASize.UnitX) + ", " + G(ASize.Y) + " " + N_MSUnitName(ASize.UnitY);
}

std::string N_MRectSizeToText(const TN_MRectSize& ASize) {
  const float v[4] = {ASize.Left, ASize.Top, ASize.Right, ASize.Bottom};
  const uint8_t u[4] = {ASize.UnitLeft, ASize.UnitTop, ASize.UnitRight, ASize.UnitBottom};
  // Four equal units are written once after the four values, which makes five tokens.
  // N_MRectSizeFromText reads five tokens the same way.
  if (u[0] == u[1] && u[1] == u[2] && u[2] == u[3])
    return G(v[0]) + " " + G(v[1]) + " " + G(v[2]) + " " + G(v[3]) + "  " + N_MSUnitName(u[0]);
  std::string s;
  for (int i = 0; i < 4; ++i) s += (i ? ", " : "") + G(v[i]) + " " + N_MSUnitName(u[i]);
  return s;
}

void N_MScalSizeFromText(const std::string& AText, TN_MScalSize& ASize) {
  std::string rest = AText;
  // The scan takes the number off the front of rest, so the unit must be read second, from what
  // remains.
  ASize.Value = N_ScanFloat(rest);
  ASize.Unit = N_MSUnitFromText(rest);
}

// Reads "5 7 U" as two values sharing one unit, and "5 U 7 V" as two values with their own. The
// record is zeroed first, so with fewer than three tokens both units are 0.
void N_MPointSizeFromText(const std::string& AText, TN_MPointSize& ASize) {
  std::memset(&ASize, 0, sizeof(ASize));
  const std::vector<std::string> t = SplitBlanks(AText);
  if (t.size() <= 3) {
    // With exactly three tokens the unit is cut off before the scan. With fewer, the whole text
    // goes to the point scanner.
    std::string s = t.size() == 3 ? t[0] + " " + t[1] : AText;
    TFPoint p{0, 0};
    N_ScanFPoint(s, p);
    ASize.X = p.X;
    ASize.Y = p.Y;
    if (t.size() == 3) ASize.UnitX = ASize.UnitY = N_MSUnitFromText(t[2]);
    return;
  }
  // Four or more tokens are taken as value, unit, value, unit; anything after the fourth is
  // ignored.
  ASize.X = ScanFloatOf(t[0]);
  ASize.UnitX = N_MSUnitFromText(t[1]);
  ASize.Y = ScanFloatOf(t[2]);
  ASize.UnitY = N_MSUnitFromText(t[3]);
}

// The number of tokens decides the layout. The record is zeroed first, so a side whose unit is not
// given keeps unit 0.
void N_MRectSizeFromText(const std::string& AText, TN_MRectSize& ASize) {
  std::memset(&ASize, 0, sizeof(ASize));
  const std::vector<std::string> t = SplitBlanks(AText);
  float* v[4] = {&ASize.Left, &ASize.Top, &ASize.Right, &ASize.Bottom};
  uint8_t* u[4] = {&ASize.UnitLeft, &ASize.UnitTop, &ASize.UnitRight, &ASize.UnitBottom};
  // Eight tokens are four pairs of value and unit: the right side, i = 2, takes tokens 4 and 5
  // counted from 0. Further tokens are ignored.
  if (t.size() >= 8) {
    for (int i = 0; i < 4; ++i) {
      *v[i] = ScanFloatOf(t[size_t(2 * i)]);
      *u[i] = N_MSUnitFromText(t[size_t(2 * i + 1)]);
    }
    return;
  }
  // Up to four tokens, or six and seven (read as four values without
  // units): the four values; five tokens: the fifth is every unit.
  std::string s = t.size() <= 4 ? AText : t[0] + " " + t[1] + " " + t[2] + " " + t[3];
  TFRect r{0, 0, 0, 0};
  N_ScanFRect(s, r);
  ASize.Left = r.Left;
  ASize.Top = r.Top;
  ASize.Right = r.Right;
  ASize.Bottom = r.Bottom;
  if (t.size() == 5)
    for (int i = 0; i < 4; ++i) *u[i] = N_MSUnitFromText(t[4]);
}

// Writes each byte as itself followed by its hexadecimal code, so "AB" becomes "A$41 B$42 ". Line
// feed and carriage return appear as byte B6, which keeps them from breaking the display.
std::string N_CharCodesToText(const std::string& AStr) {
  std::string out;
  int32_t onLine = 0;
  for (char ch : AStr) {
    const auto c = uint8_t(ch);
    if (c == 10 || c == 13) out += "\xB6";
    else out += ch;
    out += p3::Format("$%.2X ", int32_t(c));
    ++onLine;
    // A line ends after 12 characters or after a line feed. A carriage return alone does not end
    // it, so the two halves of a CR LF pair normally stay on one line.
    if (c == 10 || onLine >= 12) {
      out += "\r\n";
      onLine = 0;
    }
  }
  return out;
}

// Only the codes count: "A$42 " gives "B". The characters shown before the codes, the blanks and
// the line breaks are skipped, so the user changes the string by editing codes.
std::string N_CharCodesFromText(const std::string& AText) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '$') continue;
    // "$$": a dollar sign written as itself; the second one starts its code
    if (i + 1 < AText.size() && AText[i + 1] == '$') continue;
    // A "$" without two hexadecimal digits after it adds nothing. After a good code the index
    // jumps over its digits.
    if (i + 2 < AText.size() && hex(AText[i + 1]) >= 0 && hex(AText[i + 2]) >= 0) {
      out += char(hex(AText[i + 1]) * 16 + hex(AText[i + 2]));
      i += 2;
    }
  }
  return out;
}

// Takes four 4-bit fields out of the value: 0x12103 gives PenType 1, Join 2, EndCap 1 and Style 3.
// Bits 4 to 7 and those above 19 are not kept, so N_JoinPenStyle cannot restore them.
TN_PenStyleFields N_SplitPenStyle(int32_t AValue) {
  const auto v = uint32_t(AValue);
  TN_PenStyleFields f;
  f.PenType = uint8_t((v >> 16) & 0xF);
  f.Style = uint8_t(v & 0xF);
  f.EndCap = uint8_t((v >> 8) & 0xF);
  f.Join = uint8_t((v >> 12) & 0xF);
  return f;
}

// Puts the fields back where N_SplitPenStyle found them. Each must be 0 to 15, for nothing is
// masked here: an EndCap of 16 would become 0x1000, which is Join 1.
int32_t N_JoinPenStyle(const TN_PenStyleFields& AFields) {
  return int32_t(uint32_t(AFields.Style) | (uint32_t(AFields.EndCap) << 8) | (uint32_t(AFields.Join) << 12) |
                 (uint32_t(AFields.PenType) << 16));
}

namespace {

// Token spans of a blank-separated string: begin and length of each.
std::vector<std::pair<size_t, size_t>> TokenSpans(const std::string& S) {
  // Positions are kept instead of copies, so N_ValsToStrTokens can replace tokens and leave the
  // blanks between them untouched.
  std::vector<std::pair<size_t, size_t>> out;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
    if (i >= S.size()) break;
    size_t j = i;
    while (j < S.size() && S[j] != ' ' && S[j] != '\t') ++j;
    out.emplace_back(i, j - i);
    i = j;
  }
  return out;
}

}  // namespace

// Reads ACount numbers from token AFirst on, counted from 1. AValues is emptied first, so it is
// also empty when the answer is false.
bool N_ValsFromStrTokens(const std::string& AStr, int32_t AFirst, int32_t ACount, std::vector<double>& AValues) {
  AValues.clear();
  const auto spans = TokenSpans(AStr);
  // The sum is made in 64 bits, so large arguments cannot overflow. With 5 tokens, first 4 and
  // count 2 end at 5 and pass; first 5 would end at 6 and fail.
  if (AFirst < 1 || ACount < 1 || int64_t(AFirst) + ACount - 1 > int64_t(spans.size())) return false;
  for (int32_t k = 0; k < ACount; ++k) {
    const auto& sp = spans[size_t(AFirst - 1 + k)];
    std::string tok = AStr.substr(sp.first, sp.second);
    const double d = N_ScanDouble(tok);
    // A token that is not a number counts as 0.0, so the values keep their places.
    AValues.push_back(d == N_NotADouble ? 0.0 : d);
  }
  return true;
}

// The counterpart of N_ValsFromStrTokens: "a 1 b" with first token 2, value 2.5 and accuracy 1
// becomes "a 2.5 b". When the tokens do not reach far enough, the string comes back unchanged.
std::string N_ValsToStrTokens(const std::string& AStr, int32_t AFirst, const std::vector<double>& AValues,
                              int32_t AAccuracy) {
  const auto spans = TokenSpans(AStr);
  if (AFirst < 1 || int64_t(AFirst) + int64_t(AValues.size()) - 1 > int64_t(spans.size())) return AStr;
  // The number of decimals is held between 0 and 15 before it reaches the format.
  const int32_t acc = std::clamp(AAccuracy, 0, 15);
  std::string out;
  size_t pos = 0;
  for (size_t k = 0; k < AValues.size(); ++k) {
    const auto& sp = spans[size_t(AFirst - 1) + k];
    // The text between the last replaced token and this one is copied as it is, so the original
    // spacing survives.
    out += AStr.substr(pos, sp.first - pos);
    out += p3::Format("%.*f", acc, AValues[k]);
    pos = sp.first + sp.second;
  }
  out += AStr.substr(pos);
  return out;
}

// Pairs of the name shown to the user and the type to create. The choice comes back as an index
// into this table, so the order must match the list made by NamesList. The empty pairs divide the
// list and are refused by TN_RAFUserParamEditor::Edit.
const std::vector<std::pair<std::string, std::string>>& N_UPValueTypes() {
  static const std::vector<std::pair<std::string, std::string>> v = {
      {"string", "string"},         {"double", "double"},           {"float", "float"},
      {"integer", "integer"},       {"Color", "Color"},             {"byte", "byte"},
      {"", ""},                     {"UDRef", "TN_UDBase"},         {"Boolean4", "TN_Boolean4"},
      {"Float Point", "TFPoint"},   {"Float Rect", "TFRect"},       {"", ""},
      {"Time Series", "TN_TimeSeriesUP"}, {"Data Block", "DataBlock"}, {"Codes SubDim", "CSDim"}};
  return v;
}

// Here the order is data: TN_RAFPA2SPEditor::Edit stores the index plus one in the record, so
// "Text Row", index 4, is stored as 5. Moving an entry would change the meaning of values already
// stored.
const std::vector<std::pair<std::string, std::string>>& N_PA2ShapeTypes() {
  static const std::vector<std::pair<std::string, std::string>> v = {
      {"Stroke Shape", "TN_PA2StrokeShape"}, {"Round Rect", "TN_PA2RoundRect"},
      {"Ellipse Arc", "TN_PA2EllipseFragm"}, {"Regular Polygon Arc", "TN_PA2RegPolyFragm"},
      {"Text Row", "TN_PA2TextRow"},         {"Picture", "TN_PA2Picture"},
      {"Arrow", "TN_PA2Arrow"},              {"Polyline", "TN_PA2PolyLine"}};
  return v;
}

// ---------------------------------------------------------------- the editors

namespace {

TK_FrameRAEdit* FrameOf(const TK_RAFViewer* E) { return N_EditorGridFrame(E); }

TK_RAFColumn* CurColumnOf(TK_FrameRAEdit* F) { return F ? F->ColumnAt(F->CurDataCol) : nullptr; }

bool HasCurrentCell(TK_FrameRAEdit* F) { return F && F->CurDataCol >= 0 && F->CurDataRow >= 0; }

// Gives null when the grid sits in another kind of window, so callers must test the result.
TN_RAEditForm* OwnerRAEditForm(TK_FrameRAEdit* F) {
  return F ? qobject_cast<TN_RAEditForm*>(N_FrameOwnerBaseForm(F)) : nullptr;
}

int32_t TypeCodeOf(const char* Name) {
  const TK_SPLDataType t = K_FindExtSPLTypeCode(Name);
  return t.TypeCode;
}

bool SameTypeCode(const TK_SPLDataType& T, const char* Name) {
  const TK_SPLDataType t = K_FindExtSPLTypeCode(Name);
  // The unknown code is ruled out first, so that an unregistered name cannot match a column whose
  // type is unknown too.
  return t.TypeCode != K_UnknownTypeCode && N_SameDTCodes(T, t);
}

// The select-string list of names.
p3::TStringList NamesList(const std::vector<std::pair<std::string, std::string>>& V) {
  p3::TStringList l;
  for (const auto& e : V) l.Add(e.first);
  return l;
}

// Inline editing of the frame's current cell with a parser of ours.
void StartParsedInlineEdit(TK_FrameRAEdit* F, std::function<void(const std::string&, void*)> Parse) {
  if (!HasCurrentCell(F)) return;
  // The handler is kept by the frame and runs when the edit is applied. The frame is held through
  // a QPointer and tested after the parser has run, because it may be gone by then.
  F->OnInlineEditApply = [frame = QPointer<TK_FrameRAEdit>(F), parse = std::move(Parse)](const std::string& text,
                                                                                        void* data) {
    if (!data) return;
    parse(text, data);
    if (frame) {
      // The frame is told only after the parser has written, so that it works with the new value.
      frame->CellChanged(frame->CurDataCol, frame->CurDataRow);
      frame->DoDataChange();
    }
  };
  // The handler is in place before the edit starts. The edit begins with the text the cell shows,
  // so a parser must accept what its GetText writes.
  F->StartInlineEdit(F->CellText(F->CurDataCol, F->CurDataRow));
}

}  // namespace

// -- TN_RAFRAEditEditor

void TN_RAFRAEditEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                 int32_t Row, int32_t Col) {
  // Only font cells get a text of their own here. An unregistered font type, another column type
  // or a null address goes to the base viewer.
  const int32_t fontCode = TypeCodeOf("TN_NFont");
  if (fontCode == K_UnknownTypeCode || Column.FieldType.TypeCode != fontCode || !Data) {
    TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
    return;
  }
  // The icon fields are members that outlast one call, so they are reset to keep the icon of one
  // cell from showing in the next.
  IconIndex = 0;
  IconWidth = 0;
  const p3::HRef r = K_LoadRef(Data);
  if (!r) {
    Text = "Empty";
    return;
  }
  const TK_RArray* a = nullptr;
  // The reference leads either straight to an array or to an object that wraps one. Only the
  // object form gets an icon, and an object of another kind raises an assertion.
  if (K_IsRArrayRef(r)) {
    a = static_cast<const TK_RArray*>(p3::HeapPtr(r));
  } else {
    auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(r));
    if (!K_IsUDRArray(obj)) p3::RaiseAssertion("Bad AData", __FILE__, __LINE__);
    a = static_cast<TK_UDRArray*>(obj)->R.get();
    IconIndex = obj->ImgInd;
    IconWidth = 18;
  }
  // A missing array or a missing first element shows as "Empty", the same as an empty reference.
  const auto* font = a ? static_cast<const TN_NFont*>(a->FirstElemPtr()) : nullptr;
  if (!font) {
    Text = "Empty";
    return;
  }
  Text = p3::Format("%s, %.1f pt", font->FaceName.Str(), double(font->Size));
}

// The nested editor stays open after this returns, so the answer is false and changes reach the
// grid later through its notification.
bool TN_RAFRAEditEditor::Edit(void* Data) {
  if (TK_FrameRAEdit* f = FrameOf(this)) N_EditRAFieldInRAEditForm(Data, f);
  return false;
}

// -- TN_RAFUDRefEditor

bool TN_RAFUDRefEditor::Edit(void* Data) {
  if (!Data) return false;
  TK_FrameRAEdit* f = FrameOf(this);
  TK_RAFColumn* col = CurColumnOf(f);
  if (!col) return false;
  const p3::HRef r = K_LoadRef(Data);
  if (!r) return false;
  // The cell must hold an object before the cast below is valid: either the column is an object
  // reference, or it may hold both kinds and this one is not an array.
  const bool udRef = col->FieldType.TypeCode == K_isUDRef;
  const bool vArrayObj = (col->FieldType.TypeFlags & K_ffVArray) && !K_IsRArrayRef(r);
  if (!udRef && !vArrayObj) return false;
  N_ShowUObjMenu(static_cast<TN_UDBase*>(p3::HeapPtr(r)), nullptr, N_FrameOwnerBaseForm(f));
  return false;
}

// -- TN_RAFUserParamEditor

void TN_RAFUserParamEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                    int32_t Row, int32_t Col) {
  IconIndex = 0;
  IconWidth = 0;
  const TK_RArray* a = Data ? K_GetRArrayAt(Data) : nullptr;
  if (!a) {
    Text = "not defined";
    return;
  }
  int32_t kind = 0, count = 0;
  // The kind chooses the text: 1 is plain values, 2 to 4 are the time series, data block and code
  // sub-dimension records, and 5 is a boolean.
  N_GetUPValueKind(a, kind, count);
  switch (kind) {
    case 1: {
      if (a->ElemCount == 1) {
        // The column briefly takes on the element's type so that the base viewer formats the
        // value, then gets its own back. Other cells of the column depend on it.
        const TK_SPLDataType saved = Column.FieldType;
        Column.FieldType = a->ElemType();
        TK_RAFViewer::GetText(a->FirstElemPtr(), Column, Text, HAlign, Row, Col);
        Column.FieldType = saved;
        return;
      }
      // For an element type named T, three values in one column show as "3 Ts". Two columns by
      // four rows show as "2 x 4 Ts", columns first.
      const std::string names = K_GetSPLTypeName(a->ElemType()) + "s";
      if (a->AColCount() == 1) Text = p3::Format("%d %s", a->ElemCount, names);
      else Text = p3::Format("%d x %d %s", a->AColCount(), a->ARowCount(), names);
      return;
    }
    case 2: Text = "TimeSeries"; return;
    case 3: Text = "Data Block"; return;
    case 4: Text = "Codes SubDim"; return;
    case 5: {
      // The value starts at 0, so an array with no first element shows as "False".
      int32_t v = 0;
      if (const void* p = a->FirstElemPtr()) std::memcpy(&v, p, 4);
      Text = v ? "True" : "False";
      return;
    }
    default: Text = "Not Defined"; return;
  }
}

void TN_RAFUserParamEditor::DrawCell(const void* Data, TK_RAFColumn& Column, TK_RAFCanvas& Canvas, int32_t State,
                                     const TK_RAFRect& Rect, int32_t Row, int32_t Col) {
  // Only an array of exactly one color or one boolean is drawn specially. Everything else goes to
  // the base drawing, which uses GetText's result.
  const TK_RArray* a = Data ? K_GetRArrayAt(Data) : nullptr;
  if (a && a->ElemCount == 1) {
    const TK_SPLDataType et = a->ElemType();
    if (et.TypeCode == K_isColor && (et.TypeFlags & K_ffLowMask) == 0) {
      // Both the type and the flags of the shared column are changed for the color viewer, so both
      // are saved and put back.
      const TK_SPLDataType savedType = Column.FieldType;
      const TK_RAFColFlags savedFlags = Column.Flags;
      Column.FieldType = et;
      Column.Flags.Include(K_racColorOnly);
      TK_RAFColorViewer v;
      v.Frame = Frame;
      v.DrawCell(a->FirstElemPtr(), Column, Canvas, State, Rect, Row, Col);
      Column.FieldType = savedType;
      Column.Flags = savedFlags;
      return;
    }
    if (et.TypeCode == N_Boolean4Code() && (et.TypeFlags & K_ffLowMask) == 0) {
      int32_t v = 0;
      std::memcpy(&v, a->FirstElemPtr(), 4);
      Canvas.FillRect(Rect, Canvas.BrushColor());
      // The box is 6 smaller than the shorter side of the cell, but at least 6. A cell 60 wide and
      // 20 high gives a side of 14, placed 4 from the left and 3 from the top.
      const int32_t side = std::max(6, std::min(Rect.Right - Rect.Left, Rect.Bottom - Rect.Top) - 6);
      const int32_t x = Rect.Left + 4, y = (Rect.Top + Rect.Bottom - side) / 2;
      const TK_RAFRect box{x, y, x + side, y + side};
      Canvas.Line(box.Left, box.Top, box.Right, box.Top, 1, 0);
      Canvas.Line(box.Right, box.Top, box.Right, box.Bottom, 1, 0);
      Canvas.Line(box.Right, box.Bottom, box.Left, box.Bottom, 1, 0);
      Canvas.Line(box.Left, box.Bottom, box.Left, box.Top, 1, 0);
      if (v) {
        // The tick is two strokes meeting near the bottom. With a side of 14 it runs from (2, 7)
        // to (7, 12) to (12, 2), counted from the box corner.
        Canvas.Line(x + 2, y + side / 2, x + side / 2, y + side - 2, 2, 0);
        Canvas.Line(x + side / 2, y + side - 2, x + side - 2, y + 2, 2, 0);
      }
      return;
    }
  }
  TK_RAFViewer::DrawCell(Data, Column, Canvas, State, Rect, Row, Col);
}

// An empty parameter first gets a type from the user; after that the value is edited according to
// its kind. Several values open a nested editor, while a single one is edited by a dialog, by a
// toggle or in the cell.
bool TN_RAFUserParamEditor::Edit(void* Data) {
  TK_FrameRAEdit* f = FrameOf(this);
  if (!Data || !HasCurrentCell(f)) return false;
  TN_BaseForm* owner = N_FrameOwnerBaseForm(f);
  TK_RArray* a = K_GetRArrayAt(Data);
  if (!a) {
    const auto& types = N_UPValueTypes();
    const int32_t ind = N_SelectStringDlg(NamesList(types), 1, "Enter New Type", "User Parameter Types :");
    if (ind < 0 || size_t(ind) >= types.size()) return false;
    const std::string& name = types[size_t(ind)].first;
    if (name.empty()) return false;
    // These two kinds are told apart by their shown name and handed to their own editors together
    // with the empty field, so no array is created here.
    if (name == "Data Block") {
      K_EditCSDBlockRArray(Data, owner, true, true, nullptr);
      return false;
    }
    if (name == "Codes SubDim") {
      K_EditCSDimRArray(Data, owner, true, true, nullptr);
      return false;
    }
    a = K_RCreateByTypeName(types[size_t(ind)].second, 1);
    if (!a) return false;
    // The new array is stored in the field at once, because the editors below read it from there.
    // It stays even if the user then gives up the edit.
    K_PutRArrayAt(Data, a);
    f->CellChanged(f->CurDataCol, f->CurDataRow);
    f->Repaint();
  }
  int32_t kind = 0, count = 0;
  N_GetUPValueKind(a, kind, count);
  switch (kind) {
    case 3: K_EditCSDBlockRArray(Data, owner, true, true, nullptr); return false;
    case 4: K_EditCSDimRArray(Data, owner, true, true, nullptr); return false;
    // A boolean has no editor: opening it flips the value in place. This is the only path of the
    // method that answers true, since the change is already complete.
    case 5: {
      int32_t v = 0;
      std::memcpy(&v, a->FirstElemPtr(), 4);
      v = v ? 0 : 1;
      std::memcpy(a->FirstElemPtr(), &v, 4);
      f->Repaint();
      return true;
    }
    case 1: break;
    // A time series, kind 2, ends here as well and is not edited from this cell.
    default: return false;
  }
  if (a->ElemCount > 1) {
    N_EditRAFieldInRAEditForm(Data, f);
    return false;
  }
  if (a->ElemCount != 1) return false;
  const TK_SPLDataType et = a->ElemType();
  void* elem = a->FirstElemPtr();
  if (et.TypeCode == K_isUDRef && (et.TypeFlags & K_ffLowMask) == 0) {
    TN_UDBase* start = K_GetUDRefAt(elem);
    // With nothing referenced yet, the selection starts from the object the surrounding editor is
    // working on, if there is one.
    if (!start)
      if (TN_RAEditForm* ra = OwnerRAEditForm(f)) start = ra->EditedUDObj;
    if (TN_UDBase* chosen = N_SelectUObjByDialog(start, "Select UDBase")) {
      // The setter is told whether this array counts its references, so that replacing the object
      // keeps the counts right.
      K_SetUDRefField(elem, chosen, a->CountsUDRefs());
      f->Repaint();
    }
    return false;
  }
  if (et.TypeCode == K_isColor && (et.TypeFlags & K_ffLowMask) == 0) {
    int32_t c = 0;
    std::memcpy(&c, elem, 4);
    c = N_EditColorDlg(c, "");
    std::memcpy(elem, &c, 4);
    f->Repaint();
    return false;
  }
  StartParsedInlineEdit(f, [f = QPointer<TK_FrameRAEdit>(f)](const std::string& text, void* data) {
    // The array is fetched from the cell again when the edit is applied, since the one seen at the
    // start may have been replaced or removed meanwhile.
    TK_RArray* arr = K_GetRArrayAt(data);
    if (!arr || arr->ElemCount < 1) return;
    std::string err;
    K_SPLValueFromString(arr->FirstElemPtr(), text, err, arr->ElemType());
  });
  return false;
}

// -- TN_RAFCharCodesEditor

bool TN_RAFCharCodesEditor::Edit(void* Data) {
  TK_FrameRAEdit* f = FrameOf(this);
  TK_RAFColumn* col = CurColumnOf(f);
  // Only a plain string column is accepted; arrays of strings fail the test on the low flags.
  if (!Data || !col || col->FieldType.TypeCode != K_isString || (col->FieldType.TypeFlags & K_ffLowMask) != 0)
    return false;
  std::string text = N_CharCodesToText(K_RAFStringAt(Data));
  TK_FormTextEdit* form = K_GetFormTextEdit(N_FrameOwnerBaseForm(f), "");
  if (!form->EditText(text, col->Caption, false)) return false;
  // The string is rebuilt from the "$" codes alone, so characters typed without a code are lost.
  K_RAFSetStringAt(Data, N_CharCodesFromText(text));
  f->CellChanged(f->CurDataCol, f->CurDataRow);
  f->DoDataChange();
  f->Repaint();
  return false;
}

// -- TN_RAFValsInStrEditor

struct TN_RAFValsInStrEditor::TState {
  // The value form edits this buffer directly, so it must stay where it is for as long as the form
  // lives.
  std::vector<double> Buffer;
  // Where the result goes. It is resolved again at each apply, because the form is not modal and
  // the grid may change under it.
  TN_EditTarget Cell;
  int32_t First = 1, Accuracy = 0;
  QPointer<TN_VVEdBaseForm> Form;
};

// The open form is not closed here. Its OnApply holds its own share of the state, so the form can
// outlive this editor.
TN_RAFValsInStrEditor::~TN_RAFValsInStrEditor() = default;

bool TN_RAFValsInStrEditor::Edit(void* Data) {
  TK_FrameRAEdit* f = FrameOf(this);
  TK_RAFColumn* col = CurColumnOf(f);
  if (!Data || !col || col->FieldType.TypeCode != K_isString || (col->FieldType.TypeFlags & K_ffLowMask) != 0)
    return false;
  TN_EditParamsForm* dlg = N_CreateEditParamsForm(400, N_FrameOwnerBaseForm(f));
  dlg->SetCaption(" Choose Tokens to Edit:");
  dlg->AddLEdit("Source String:", 350, K_RAFStringAt(Data));
  dlg->AddHistComboBox("First(>=1) NumTokens Accuracy:", "ValsInStrHist");
  // Entry 0 is the source string and entry 1 the parameters, where Enter confirms the dialog.
  if (TN_OneEPControl* e = dlg->Entry(1)) e->EPFlags |= N_epfEnterIsOK;
  const int32_t res = dlg->ShowSelfModal();
  // The text is copied out of the dialog's entry before the dialog is closed.
  std::string params = dlg->Entry(1) ? dlg->Entry(1)->EPText : std::string();
  dlg->close();
  if (res != 1) return false;
  // Each scan takes its number off the front of the text, so the three calls must stay in this
  // order: "2 1 3" means first token 2, one token, three decimals.
  const int32_t first = N_ScanInteger(params);
  const int32_t num = N_ScanInteger(params);
  const int32_t acc = N_ScanInteger(params);
  EditTokens(Data, first, num, acc);
  return false;
}

TN_VVEdBaseForm* TN_RAFValsInStrEditor::EditTokens(void* Data, int32_t First, int32_t NumTokens, int32_t Accuracy) {
  TK_FrameRAEdit* f = FrameOf(this);
  // One to four tokens are allowed, counted from 1. An accuracy that was left out scans as
  // N_NotAnInteger and stops the edit here.
  if (!Data || !f || First <= 0 || NumTokens < 1 || NumTokens > 4 || Accuracy == N_NotAnInteger) return nullptr;
  auto st = std::make_shared<TState>();
  // There is no form for three values, so a request for three edits only the first two as a point.
  const int32_t count = NumTokens == 3 ? 2 : NumTokens;
  if (!N_ValsFromStrTokens(K_RAFStringAt(Data), First, count, st->Buffer)) return nullptr;
  // The buffer reaches its full size before its address is given to the form. Resizing it later
  // could move it and leave the form with a dead pointer.
  st->Buffer.resize(4, 0.0);
  st->First = First;
  st->Accuracy = Accuracy;
  // When Data is the current cell, the target follows that cell. Otherwise it is just the address.
  st->Cell = HasCurrentCell(f) && f->CellPtr(f->CurDataCol, f->CurDataRow) == Data ? TN_EditTarget::CurrentCell(f)
                                                                                   : TN_EditTarget(Data);
  TN_VVEdBaseForm* form = nullptr;
  if (count == 1) form = new TN_VScalEd1Form;
  else if (count == 2) form = new TN_VPointEd1Form;
  else form = new TN_VRectEd1Form;
  form->ValueType = N_vtDouble;
  form->SetFromBuffer(st->Buffer.data(), count, N_FrameOwnerBaseForm(f), "ValsInStr");
  // The form holds the state (and so its buffer) as long as it lives.
  form->OnApply = [st, count, frame = QPointer<TK_FrameRAEdit>(f)](TN_VVEdBaseForm*, int32_t) {
    void* cell = st->Cell.Address();
    // A cell that no longer exists gives null, and the values are dropped.
    if (!cell) return;
    std::vector<double> vals(st->Buffer.begin(), st->Buffer.begin() + count);
    // The string is read again at each apply, so changes made to its other tokens meanwhile are
    // kept. If it has become too short, N_ValsToStrTokens returns it unchanged.
    K_RAFSetStringAt(cell, N_ValsToStrTokens(K_RAFStringAt(cell), st->First, vals, st->Accuracy));
    if (frame) {
      frame->CellChanged(frame->CurDataCol, frame->CurDataRow);
      frame->DoDataChange();
      frame->Repaint();
    }
  };
  st->Form = form;
  // The editor remembers only the latest state; an earlier form still open keeps its own through
  // its OnApply.
  State = st;
  form->show();
  return form;
}

// -- TN_RAFPA2SPEditor

void TN_RAFPA2SPEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                int32_t Row, int32_t Col) {
  IconIndex = 0;
  IconWidth = 0;
  Text = "not defined";
  const TK_RArray* a = Data ? K_GetRArrayAt(Data) : nullptr;
  if (!a) return;
  const std::string name = K_GetSPLTypeName(a->ElemType());
  // An array whose type is not in the table keeps the text "not defined", the same as an empty
  // cell.
  for (const auto& e : N_PA2ShapeTypes())
    if (p3::SameText(e.second, name)) Text = e.first + " ...";
}

bool TN_RAFPA2SPEditor::Edit(void* Data) {
  TK_FrameRAEdit* f = FrameOf(this);
  // The edit works only inside a record-array editor opened on this one array type, because the
  // code below relies on the layout of its records.
  TN_RAEditForm* form = OwnerRAEditForm(f);
  if (!Data || !form || !HasCurrentCell(f) || !p3::SameText(form->EditedTypeName, "arrayof TN_PointAttr2"))
    return false;
  // A shape that is already there is edited as it is; the type is asked for only when the cell is
  // empty.
  if (K_GetRArrayAt(Data)) {
    N_EditRAFieldInRAEditForm(Data, f);
    return false;
  }
  const auto& shapes = N_PA2ShapeTypes();
  const int32_t ind = N_SelectStringDlg(NamesList(shapes), 1, "Enter New Type", "Shape Types :");
  if (ind < 0 || size_t(ind) >= shapes.size()) return false;
  TK_RArray* a = K_RCreateByTypeName(shapes[size_t(ind)].second, 1);
  if (!a) return false;
  TK_RAFColumn* col = CurColumnOf(f);
  // Going back by the column's offset gives the start of the record, whose first byte holds the
  // shape number. Data must therefore be the address of the field inside its record.
  auto* rec = static_cast<uint8_t*>(Data) - (col ? col->FieldOffset : 0);
  // Numbers start at 1: "Arrow", index 6, is stored as 7. This is written only once the array
  // exists, so the number and the shape are set together.
  rec[0] = uint8_t(ind + 1);
  K_PutRArrayAt(Data, a);
  f->CellChanged(f->CurDataCol, f->CurDataRow);
  f->DoDataChange();
  f->Repaint();
  return false;
}

// -- TN_RAFPenStyleEditor

struct TN_RAFPenStyleEditor::TState {
  // The nested form stores straight into these fields; the cell itself is written only by onApply.
  TN_PenStyleFields Fields;
  TN_EditTarget Cell;
  QPointer<TN_RAEditForm> Form;
};

TN_RAFPenStyleEditor::~TN_RAFPenStyleEditor() {
  // The nested form writes into the state: it closes with its editor.
  if (State && State->Form) State->Form->close();
}

// The pointer clears itself when the form is deleted, so the answer is then null.
TN_RAEditForm* TN_RAFPenStyleEditor::PenStyleForm() const { return State ? State->Form.data() : nullptr; }

bool TN_RAFPenStyleEditor::Edit(void* Data) {
  TK_FrameRAEdit* f = FrameOf(this);
  if (!Data || !HasCurrentCell(f)) return false;
  // The previous form of this editor is closed before a new state replaces the one it belongs to.
  if (State && State->Form) State->Form->close();
  auto st = std::make_shared<TState>();
  int32_t v = 0;
  std::memcpy(&v, Data, 4);
  st->Fields = N_SplitPenStyle(v);
  st->Cell = f->CellPtr(f->CurDataCol, f->CurDataRow) == Data ? TN_EditTarget::CurrentCell(f) : TN_EditTarget(Data);
  auto onApply = [st, frame = QPointer<TK_FrameRAEdit>(f)](TN_RAEditForm* sender, int32_t mode) {
    void* cell = st->Cell.Address();
    if (!cell) return;
    // The form has stored into Fields before an apply or OK arrives here, and all four bytes are
    // then rebuilt. A cancel also comes through, but with no store of its own, so it writes the
    // fields as last stored.
    const int32_t nv = N_JoinPenStyle(st->Fields);
    std::memcpy(cell, &nv, 4);
    if (frame) frame->EditorNotify(sender, uint8_t(mode));
  };
  // The form edits memory inside the state. It also holds onApply, which shares ownership of that
  // state, so the fields stay alive even after State is replaced.
  TN_RAEditForm* form = N_PrepRAEditForm(0, nullptr, &st->Fields, "TN_PenStyleFields", "TN_PenStyleFieldsFormDescr",
                                         onApply, nullptr, N_FrameOwnerBaseForm(f));
  if (!form) return false;
  st->Form = form;
  State = st;
  const QPoint c = QCursor::pos();
  form->move(c.x(), c.y() + 16);
  form->SetCaption("Drawing Flags");
  N_PlaceFormAtCursor(form);
  form->show();
  return false;
}

// -- measured sizes

namespace {

// The shared text of the three measured-size viewers. A null address, another type or an array
// shows as "Not Defined". The value is copied out bytewise, so Data needs no particular alignment.
template <class T>
void MSizeText(TK_RAFViewer* V, const void* Data, TK_RAFColumn& Column, std::string& Text, const char* TypeName,
               std::string (*ToText)(const T&)) {
  V->IconIndex = 0;
  V->IconWidth = 0;
  if (!Data || !SameTypeCode(Column.FieldType, TypeName) || (Column.FieldType.TypeFlags & K_ffLowMask) != 0) {
    Text = "Not Defined";
    return;
  }
  T s;
  std::memcpy(&s, Data, sizeof(T));
  Text = ToText(s);
}

template <class T> bool MSizeEdit(TK_RAFViewer* V, void (*FromText)(const std::string&, T&)) {
  StartParsedInlineEdit(FrameOf(V), [FromText](const std::string& text, void* data) {
    T s;
    // The parser starts from the present value, so whatever it leaves alone is written back as it
    // was.
    std::memcpy(&s, data, sizeof(T));
    FromText(text, s);
    std::memcpy(data, &s, sizeof(T));
  });
  // The inline edit is only started here; the value is written later by the handler, so the answer
  // is false.
  return false;
}

}  // namespace

void TN_RAFMSScalEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t*, int32_t,
                                 int32_t) {
  MSizeText<TN_MScalSize>(this, Data, Column, Text, "TN_MScalSize", &N_MScalSizeToText);
}
// The parser must be the counterpart of the text function used in GetText, because the inline edit
// starts from that text. The same holds for the point and rectangle editors below.
bool TN_RAFMSScalEditor::Edit(void*) { return MSizeEdit<TN_MScalSize>(this, &N_MScalSizeFromText); }

void TN_RAFMSPointEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t*, int32_t,
                                  int32_t) {
  MSizeText<TN_MPointSize>(this, Data, Column, Text, "TN_MPointSize", &N_MPointSizeToText);
}
bool TN_RAFMSPointEditor::Edit(void*) { return MSizeEdit<TN_MPointSize>(this, &N_MPointSizeFromText); }

void TN_RAFMSRectEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t*, int32_t,
                                 int32_t) {
  MSizeText<TN_MRectSize>(this, Data, Column, Text, "TN_MRectSize", &N_MRectSizeToText);
}
bool TN_RAFMSRectEditor::Edit(void*) { return MSizeEdit<TN_MRectSize>(this, &N_MRectSizeFromText); }

// ---------------------------------------------------------------- registration

void N_RegisterFieldEditors() {
  // Editors and viewers are registered separately under the same names, so a class serving both
  // ways needs an entry in each group.
  K_RegRAFEditorClass<TN_RAFRAEditEditor>("NRAFRAEditEditor", "TN_RAFRAEditEditor");
  K_RegRAFEditorClass<TN_RAFUDRefEditor>("NRAFUDRefEditor", "TN_RAFUDRefEditor");
  K_RegRAFEditorClass<TN_RAFUserParamEditor>("NRAFUserParamEditor", "TN_RAFUserParamEditor");
  K_RegRAFEditorClass<TN_RAFCharCodesEditor>("NRAFCharCodesEditor", "TN_RAFCharCodesEditor");
  K_RegRAFEditorClass<TN_RAFValsInStrEditor>("NRAFValsInStrEditor", "TN_RAFValsInStrEditor");
  K_RegRAFEditorClass<TN_RAFPA2SPEditor>("NRAFPA2SPEditor", "TN_RAFPA2SPEditor");
  K_RegRAFEditorClass<TN_RAFPenStyleEditor>("NRAFPenStyleEditor", "TN_RAFPenStyleEditor");
  K_RegRAFEditorClass<TN_RAFTableStrEditor>("NRAFTableStrEditor", "TN_RAFTableStrEditor");
  K_RegRAFEditorClass<TN_RAFMSScalEditor>("NRAFMSScalEditor", "TN_RAFMSScalEditor");
  K_RegRAFEditorClass<TN_RAFMSPointEditor>("NRAFMSPointEditor", "TN_RAFMSPointEditor");
  K_RegRAFEditorClass<TN_RAFMSRectEditor>("NRAFMSRectEditor", "TN_RAFMSRectEditor");
  // The object-reference and table-string editors have no entry in this second group: they are
  // registered for editing only.
  K_RegRAFViewerClass<TN_RAFRAEditEditor>("NRAFRAEditEditor", "TN_RAFRAEditEditor");
  K_RegRAFViewerClass<TN_RAFUserParamEditor>("NRAFUserParamEditor", "TN_RAFUserParamEditor");
  K_RegRAFViewerClass<TN_RAFCharCodesEditor>("NRAFCharCodesEditor", "TN_RAFCharCodesEditor");
  K_RegRAFViewerClass<TN_RAFValsInStrEditor>("NRAFValsInStrEditor", "TN_RAFValsInStrEditor");
  K_RegRAFViewerClass<TN_RAFPA2SPEditor>("NRAFPA2SPEditor", "TN_RAFPA2SPEditor");
  K_RegRAFViewerClass<TN_RAFPenStyleEditor>("NRAFPenStyleEditor", "TN_RAFPenStyleEditor");
  K_RegRAFViewerClass<TN_RAFMSScalEditor>("NRAFMSScalEditor", "TN_RAFMSScalEditor");
  K_RegRAFViewerClass<TN_RAFMSPointEditor>("NRAFMSPointEditor", "TN_RAFMSPointEditor");
  K_RegRAFViewerClass<TN_RAFMSRectEditor>("NRAFMSRectEditor", "TN_RAFMSRectEditor");
}
