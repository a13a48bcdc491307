// The drawing library's start-up and the macro-row routines.
#include "draw/draw_globals.h"

#include "draw/shape_drawing.h"

#include "geo/layer_init.h"

#include <algorithm>
#include <cstring>

#include "base/colors.h"
#include "base/info_watch.h"
#include "base/serial_io.h"
#include "base/ini_values.h"
#include "base/text_scan.h"
#include "base/show_info.h"
#include "base/system_info.h"
#include "draw/ui_texts.h"
#include "draw/map_editor_state.h"
#include "platform/exceptions.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

// Start-up fills the drawing side's shared state in a fixed order: colour tables, type codes,
// settings, string table, protocol channels. The type codes have to come before the settings and
// channels, because both readers compare the code and its size before they let a parsed value be
// written to memory. The macro routines stand apart from this state: they ask the provider for an
// address and a type, and turn what they get into text.
int32_t N_SPLTBool1 = K_UnknownTypeCode;
int32_t N_SPLTBoolean4 = K_UnknownTypeCode;
int32_t N_SPLTCPanel = K_UnknownTypeCode;
int32_t N_SPLTMEWordFlags = K_UnknownTypeCode;
int32_t N_SPLTMEWordPSMode = K_UnknownTypeCode;
int32_t N_SPLTNFont = K_UnknownTypeCode;
int32_t N_SPLTOneTextBlock = K_UnknownTypeCode;
int32_t N_SPLTMEDebFlags = K_UnknownTypeCode;
int32_t N_SPLTRecompFlags = K_UnknownTypeCode;
int32_t N_SPLTTextModeFlags = K_UnknownTypeCode;
int32_t N_SPLTProtChannelInfo = K_UnknownTypeCode;

namespace {

// Layout of TN_ProtChannelInfo (packed): Byte, String, Integer.
constexpr int32_t kPCIOptions = 0, kPCIFileName = 1, kPCIBufLines = 5, kPCISize = 9;

// Table 0: the light colour cube, neighbours far apart; table 1: the eight
// basic colours (index bits blue, green, red at 128), entry 7 dark grey.
void BuildStdColors() {
  // The step of 2 modulo 5 orders the levels 159, 223, 127, 191, 255, so each level is used once
  // and neighbours differ by at least 64. The index i changes fastest and sets the high byte:
  // entry 0 is 0x9F9F9F, entry 1 is 0xDF9F9F.
  TN_IArray cube;
  cube.SetLength(125);
  auto v = [](int n) { return 127 + 32 * ((2 * n + 1) % 5); };
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i) cube[i + 5 * j + 25 * k] = v(k) | (v(j) << 8) | (v(i) << 16);
  TN_IArray basic;
  basic.SetLength(8);
  for (int e = 0; e < 8; ++e) basic[e] = ((e & 1) ? 0x800000 : 0) | ((e & 2) ? 0x008000 : 0) | ((e & 4) ? 0x80 : 0);
  basic[7] = 0x505050;
  N_StdColors.SetLength(2);
  N_StdColors[0] = cube;
  N_StdColors[1] = basic;
}

int32_t TypeCodeOf(std::string_view name) { return K_FindSPLTypeCode(name).TypeCode; }

// A settings key of a type no compiled unit defines (or of another size
// than its target) cannot be read.
void ReadSetting(std::string_view key, void* value, int32_t size, int32_t code, std::string_view typeName) {
  // N_MemIniToSPLValue gets only an address and a type code, not the target's size. A type of
  // another size would write past the variable or fill only part of it.
  if (code != K_UnknownTypeCode && K_GetSPLTypeSize(TK_SPLDataType(code, 0)) == size) {
    N_MemIniToSPLValue("GlobalFlags", key, value, code);
    return;
  }
  // The note is added only when the key has a value; an absent key loses nothing and passes
  // silently.
  if (N_CurMemIni && !N_CurMemIni->ReadString("GlobalFlags", key, "").empty())
    TK_InfoWatch::AddInfoLine(K_InfoWatch, "SPL type " + std::string(typeName) + " unknown, key " +
                                               std::string(key) + " not read");
}

// Works in two passes, since the channel count must be known before a channel can be filled. Lines
// named "0", "2x" and "5" give the numbers 0, -1 and 5, so six channels are made and the second
// line is skipped in both passes.
void InitProtChannels() {
  p3::TStringList lines;
  N_MemIniToSectionValues("N_ProtChan", lines);
  std::vector<int32_t> numbers(size_t(lines.Count()), -1);
  int32_t high = -1;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string name = lines.Names(i);
    int32_t n = N_NotAnInteger;
    try {
      n = N_ScanInteger(name);
    } catch (const p3::EConvertError&) {
      // "2x", "-": no channel number
    }
    if (n == N_NotAnInteger || n < 0) continue;
    numbers[size_t(i)] = n;
    high = std::max(high, n);
  }
  N_InitProtChannels(high + 1);
  if (high < 0) return;
  // The channels already exist at this point; an unknown type costs only their settings.
  if (N_SPLTProtChannelInfo == K_UnknownTypeCode ||
      K_GetSPLTypeSize(TK_SPLDataType(N_SPLTProtChannelInfo, 0)) != kPCISize) {
    TK_InfoWatch::AddInfoLine(K_InfoWatch, "SPL type TN_ProtChannelInfo unknown, [N_ProtChan] not read");
    return;
  }
  const TK_SPLDataType type(N_SPLTProtChannelInfo, 0);
  for (int i = 0; i < lines.Count(); ++i) {
    const int32_t n = numbers[size_t(i)];
    if (n < 0) continue;
    const std::string text = lines.ValueFromIndex(i);
    // The record starts as zeros so that its string reference is null before the parser stores
    // one. The packed fields after the first byte lie at odd offsets, hence K_LoadRef and memcpy
    // instead of direct reads.
    alignas(8) uint8_t rec[16] = {};
    std::string err;
    K_SPLValueFromString(rec, text, err, type);
    const p3::HRef name = K_LoadRef(rec + kPCIFileName);
    TN_ProtChannel& c = (*N_ProtChannels)[size_t(n)];
    if (err.empty()) {
      c.Options = rec[kPCIOptions];
      c.FileNamePattern.assign(p3::hstr::Chars(name), size_t(p3::hstr::Length(name)));
    }
    int32_t bufLines;
    std::memcpy(&bufLines, rec + kPCIBufLines, 4);
    // Frees the record's string, so the file name has to be copied before this line, and the
    // exception for a bad value waits until after it.
    K_FreeSPLData(rec, false, type);
    if (!err.empty()) throw p3::Exception("K_SPLValueFromString error\r\n" + err + "\r\n" + text);
    N_ProtChannelCmd(n, 1, bufLines);
  }
}

}  // namespace

void N_InitDrawLibGlobals() {
  N_AddSysInfo(nullptr, 0);
  BuildStdColors();

  N_SPLTBool1 = TypeCodeOf("Bool1");
  N_SPLTBoolean4 = TypeCodeOf("TN_Boolean4");
  N_SPLTCPanel = TypeCodeOf("TN_CPanel");
  N_SPLTMEWordFlags = TypeCodeOf("TN_MEWordFlags");
  N_SPLTMEWordPSMode = TypeCodeOf("TN_MEWordPSMode");
  N_SPLTNFont = TypeCodeOf("TN_NFont");
  N_SPLTOneTextBlock = TypeCodeOf("TN_OneTextBlock");
  N_SPLTMEDebFlags = TypeCodeOf("TN_MEDebFlags");
  N_SPLTRecompFlags = TypeCodeOf("TK_RecompileGSPLFlags");
  N_SPLTTextModeFlags = TypeCodeOf("TK_TextModeFlags");
  N_SPLTProtChannelInfo = TypeCodeOf("TN_ProtChannelInfo");

  N_CreateMEGlobals();
  TN_MEGlobObj& g = *N_MEGlobObj;
  // Cleared first because ReadSetting leaves its target untouched when the type is unknown.
  N_MEDebFlags = 0;
  ReadSetting("MEDebFlags", &N_MEDebFlags, 1, N_SPLTMEDebFlags, "TN_MEDebFlags");
  if (N_MEDebFlags & 4) N_DumpChannelFiles[0] = 0;
  if (K_InfoWatch) K_InfoWatch->WindowLines = (N_MEDebFlags & 16) ? 200 : 0;

  g.RecompFlags = 0;
  ReadSetting("RecompFlags", &g.RecompFlags, 1, N_SPLTRecompFlags, "TK_RecompileGSPLFlags");
  ReadSetting("SDTUnloadFlags", &K_TextModeFlags, 2, N_SPLTTextModeFlags, "TK_TextModeFlags");

  g.ScreenResDPI = float(N_MemIniToDbl("User_Interface", "DefScreenResDPI", 100));
  g.PrinterResDPI = float(N_MemIniToDbl("User_Interface", "DefPrinterResDPI", 300));
  g.ScreenResCoef = float(N_MemIniToDbl("User_Interface", "ScreenResCoef", 1.5));

  N_InitGSTable();
  InitProtChannels();
}

// Also frees the geo layer and calls N_FreeDefContAttrs, neither of which has a counterpart in
// N_InitDrawLibGlobals. The type codes keep their values.
void N_FreeDrawLibGlobals() {
  N_FreeGeoLayer();
  N_FreeDefContAttrs();
  N_StdColors = TN_AIArray();
  N_FreeGSTable();
  N_FreeMEGlobals();
  N_FreeProtChannels();
}

void N_MacroValueToStr(const std::string& Name, std::string& Text, const TN_MacroValueProvider& Provider) {
  if (!Provider) {
    // The question marks are escaped because two of them before a closing parenthesis form a
    // trigraph, which would turn into a square bracket.
    Text = "(\?\?" + Name + "\?\?)";
    return;
  }
  TK_SPLDataType type;
  void* value = Provider(Name, type);
  Text = value ? K_SPLValueToString(value, type) : std::string();
}

int32_t N_MacroValuesToRows(const std::vector<std::string>& Names, p3::TStringList& Rows,
                            const TN_MacroValueProvider& Provider) {
  Rows.Clear();
  if (!Provider) {
    for (int r = 1; r <= 4; ++r)
      for (const std::string& n : Names) Rows.Add(n + "_" + std::to_string(r));
    return 4;
  }
  struct Column {
    std::string Text;                 // the cell of every row, unless Array
    const TK_RArray* Array = nullptr;
    TK_SPLDataType ElemType;
  };
  std::vector<Column> cols(Names.size());
  // -1 means no array seen yet, which later becomes one row. An array of length 0 is different: it
  // gives 0 rows, and then the plain values are not output either.
  int32_t rows = -1;
  for (size_t i = 0; i < Names.size(); ++i) {
    Column& c = cols[i];
    TK_SPLDataType type;
    void* value = Provider(Names[i], type);
    if (!value) {
      c.Text = "!!!No Value";
      continue;
    }
    const uint32_t low = type.LowFlags();
    if (low == K_ffVArray) {
      value = K_GetRArrayVarPtr(value);
      if (!value) {
        c.Text = "!!!WRong VArray";
        continue;
      }
    } else if (!K_IsArrayType(low)) {
      c.Text = K_SPLValueToString(value, type);
      continue;
    }
    // Only the pointer is kept, and the elements are read in the last loop. The provider's arrays
    // must therefore stay alive and unchanged in length through its calls for the remaining names.
    c.Array = K_GetRArrayAt(value);
    if (!c.Array) {
      c.Text = "!!!Empty Array";
      continue;
    }
    c.ElemType = c.Array->ElemType();
    // The shortest array sets the count so that ElemPtr(r) stays inside every column: lengths 3
    // and 5 give 3 rows, and with two names 6 cells.
    rows = rows < 0 ? c.Array->ALength() : std::min(rows, c.Array->ALength());
  }
  if (rows < 0) rows = 1;
  Rows.BeginUpdate();
  for (int32_t r = 0; r < rows; ++r)
    for (const Column& c : cols) Rows.Add(c.Array ? K_SPLValueToString(c.Array->ElemPtr(r), c.ElemType) : c.Text);
  Rows.EndUpdate();
  return rows;
}
