// The action procedures' common frame: field access by name, parameter
// strings, folders, result map layers, protocol, stamp and registration.
#include "raster/action_frame.h"

#include <cstring>

#include "base/not_set.h"
#include "base/text_scan.h"
#include "comp/action_component.h"
#include "comp/map_layer.h"
#include "draw/array_utils.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "geo/status_texts.h"
#include "geom/text_forms.h"
#include "platform/datetime.h"
#include "raster/conversion_actions.h"
#include "raster/layout_actions.h"
#include "raster/line_actions.h"
#include "raster/map_actions.h"
#include "raster/office_actions.h"
#include "raster/script_text_maps.h"
#include "raster/system_actions.h"
#include "tree/data_paths.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

// ---- TN_CActionFields ----

TN_CActionFields::TN_CActionFields(void* ActionPart) : Part_(ActionPart), Type_(K_FindSPLTypeCode("TN_CAction")) {}

// Resolves the name against the type code looked up once in the constructor. Without a part or a
// known type code it returns nil before any path lookup, and the readers below turn that nil into
// their empty values. Type is written only on success.
void* TN_CActionFields::FieldPtr(std::string_view Name, TK_SPLDataType* Type) const {
  if (!Part_ || Type_.TypeCode == K_UnknownTypeCode) return nullptr;
  void* P = nullptr;
  TK_SPLDataType T;
  if (!K_GetFieldPointerByPath(Part_, TK_SPLDataType(Type_.TypeCode, 0), Name, P, nullptr, false, 0, {}, T))
    return nullptr;
  if (Type) *Type = T;
  return P;
}

// Widens the integer types to 32 bits according to the field's own type: a K_isByte of 0xFF gives
// 255, a K_isInt1 of 0xFF gives -1. Array fields are refused first, because their type code
// describes the elements while the field itself holds an array.
int32_t TN_CActionFields::Int(std::string_view Name) const {
  TK_SPLDataType T;
  const void* P = FieldPtr(Name, &T);
  if (!P || (T.TypeFlags & K_ffArray)) return 0;
  int32_t V = 0;
  switch (T.TypeCode) {
    case K_isByte:
      return *static_cast<const uint8_t*>(P);
    case K_isShort:
      return int32_t(*static_cast<const int16_t*>(P));
    case K_isInt1:
      return int32_t(*static_cast<const int8_t*>(P));
    case K_isUInt2:
      return int32_t(*static_cast<const uint16_t*>(P));
    case K_isInteger:
    case K_isHex:
    case K_isColor:
    case K_isUInt4:
      // The four-byte types share one bit copy, so a K_isUInt4 value of 0x80000000 or more comes
      // out negative.
      std::memcpy(&V, P, 4);
      return V;
    default:
      return 0;  // not an integer field
  }
}

std::string TN_CActionFields::Str(std::string_view Name) const {
  TK_SPLDataType T;
  const void* P = FieldPtr(Name, &T);
  if (!P || T.TypeCode != K_isString || (T.TypeFlags & K_ffArray)) return {};
  return static_cast<const K_PackedString*>(P)->Str();
}

TN_UDBase* TN_CActionFields::UDBase(std::string_view Name) const {
  TK_SPLDataType T;
  const void* P = FieldPtr(Name, &T);
  // Type codes above K_MaxBaseTypeCode pass as well as K_isUDRef, so a field declared with a type
  // beyond the base ones is also read as an object reference.
  if (!P || (T.TypeFlags & K_ffArray) || (T.TypeCode <= K_MaxBaseTypeCode && T.TypeCode != K_isUDRef)) return nullptr;
  return K_GetUDRefAt(P);
}

TK_RArray* TN_CActionFields::RArray(std::string_view Name) const {
  TK_SPLDataType T;
  const void* P = FieldPtr(Name, &T);
  if (!P || !(T.TypeFlags & K_ffArray)) return nullptr;
  return K_GetRArrayAt(P);
}

TFRect TN_CActionFields::FRect(std::string_view Name) const {
  TK_SPLDataType T;
  const void* P = FieldPtr(Name, &T);
  TFRect R{};
  // The type test ensures that sizeof R bytes are copied only from a single TFRect; in every other
  // case R stays zeroed.
  if (P && T.TypeCode == K_isTFRect && !(T.TypeFlags & K_ffArray)) std::memcpy(&R, P, sizeof R);
  return R;
}

std::vector<std::string> TN_CActionFields::Strings(std::string_view Name) const {
  std::vector<std::string> Res;
  TK_RArray* A = RArray(Name);
  // The test is on the element size alone, so the caller must name an array that really holds
  // strings.
  if (!A || A->ElemSize != 4) return Res;
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i)
    Res.push_back(static_cast<const K_PackedString*>(A->ElemPtr(i))->Str());
  return Res;
}

std::vector<TN_UDBase*> TN_CActionFields::UDBases(std::string_view Name) const {
  std::vector<TN_UDBase*> Res;
  TK_RArray* A = RArray(Name);
  if (!A || A->ElemSize != 4) return Res;
  // Nil references are pushed too, so index i here is index i in the array and parallel arrays
  // still match.
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i) Res.push_back(K_GetUDRefAt(A->ElemPtr(i)));
  return Res;
}

bool TN_CActionFields::SetRArray(std::string_view Name, TK_RArray* A) const {
  TK_SPLDataType T;
  void* P = FieldPtr(Name, &T);
  if (!P || !(T.TypeFlags & K_ffArray)) return false;
  TK_RArray* Old = K_GetRArrayAt(P);
  // The new array is counted before the old one is released, so storing the array the field
  // already holds cannot drop its last reference in between.
  K_PutRArrayAt(P, TK_RArray::AAddRef(A));
  TK_RArray::ARelease(Old);
  return true;
}

// ---- TN_ActParStr ----

int32_t TN_ActParStr::Int() {
  return N_ScanInteger(S_);
}

double TN_ActParStr::Double() {
  return N_ScanDouble(S_);
}

TDPoint TN_ActParStr::DPoint() {
  // Preset to not set because the result of the scan is not tested: whatever the scan leaves
  // untouched reads as not set.
  TDPoint P{N_NotADouble, N_NotADouble};
  N_ScanDPoint(S_, P);
  return P;
}

// Takes the next token just as Int does, so calls must follow the order of the tokens in the
// string. A token whose value equals N_NotAnInteger cannot be told from a missing one and gives
// Def as well.
int32_t TN_ActParStr::IntOr(int32_t Def) {
  const int32_t V = Int();
  return V == N_NotAnInteger ? Def : V;
}

// ---- the action component ----

TN_ActObjSlot* N_ActKeptSlot(TN_UDBase* Comp, int32_t Slot) {
  auto* A = dynamic_cast<TN_UDAction*>(Comp);
  if (!A) return nullptr;
  return Slot == 2 ? &A->UDActObj2 : Slot == 1 ? &A->UDActObj1 : nullptr;
}

int32_t N_ActPhase(TN_UDBase* Comp) {
  auto* A = dynamic_cast<TN_UDAction*>(Comp);
  return A ? A->ActPhase : N_apBefore;
}

// ---- shared steps ----

TN_UDBase* N_ActCObjFolder(TN_UDBase* DataRoot, bool AlsoCoordsObjects) {
  if (!DataRoot) return nullptr;
  TN_UDBase* F = N_GetUObjByName(DataRoot, "CObjects");
  if (!F && AlsoCoordsObjects) F = N_GetUObjByName(DataRoot, "CoordsObjects");
  return F;
}

void N_ActAddToFolder(TN_UDBase* Folder, TN_UDBase* Obj, std::string_view Name) {
  N_AddUniqueChild(Folder, Obj, Name);
}

TN_UDMapLayer* N_ActResultMapLayer(TN_UDBase* MapRoot, std::string_view Name, int32_t Type, TN_UDBase* CObj) {
  if (!MapRoot) return nullptr;
  // The cast also gives nil when the child of that name is not a map layer. That child is then
  // left in place, and the new layer is added under a name made unique.
  auto* ML = dynamic_cast<TN_UDMapLayer*>(N_GetUObjByName(MapRoot, Name));
  if (!ML) {
    ML = new TN_UDMapLayer;
    ML->SetDefParams();
    N_ActAddToFolder(MapRoot, ML, Name);
  }
  // Runs for a found layer as well as for a new one, so a repeated run starts again from the
  // params of Type. It must come before the next line, which stores the object in the params it
  // returns.
  TN_CMapLayer* M = ML->InitLayerParams(Type);
  K_SetUDRefField(M->MLCObj.Raw, CObj, true);
  return ML;
}

std::string N_ActPath(TN_UDBase* Obj) {
  return Obj ? Obj->GetPathFromRoot(K_MainRootObj, 0, 0x8 | 0x10) : std::string();
}

std::string N_ActStamp(std::string_view SrcName) {
  return "Created at " + p3::FormatDateTime("dd.mm.yyyy(hh:nn:ss)", N_MENow()) + " from: " + std::string(SrcName);
}

TN_ActProtocol::TN_ActProtocol(int32_t ALevel, std::string_view OperName, std::string_view StatusText) : Level(ALevel) {
  N_ShowStatusText(std::string(StatusText.empty() ? OperName : StatusText));
  if (!On()) return;
  // With the protocol on, the heading is in the list before the procedure adds anything, so a run
  // that reports nothing still has its heading to write.
  Lines.Add("");
  Lines.Add("      " + std::string(OperName));
}

void TN_ActProtocol::Add(const std::string& Line) {
  if (On()) Lines.Add(Line);
}

void TN_ActProtocol::Write(int32_t Channel) const {
  if (On()) N_ActWriteLines(Channel, Lines);
}

void N_ActWriteLines(int32_t Channel, const p3::TStringList& Lines) {
  if (Lines.Count() == 0) return;
  std::string Text;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    // The break goes in front of each line but the first, so the text does not end with one: the
    // lines "" and "a" give "\r\na".
    if (i) Text += "\r\n";
    Text += Lines[i];
  }
  N_WriteToDebChannel(Channel, Text);
}

// ---- registration ----

const std::vector<std::string_view> N_ActionProcOrder = {
    "ImportMIF1",   "ULinesAction1",    "ULinesAction2",    "CreateUDPoints",  "CreateULines",    "CObjAction",
    "ExportCObj",   "ChangeMLUObj",     "ConvCoords1",      "NonLinConv1",     "SnapULines",      "JavaToSVG1",
    "JavaToULines", "ContCenterPoints", "CreateTextBlocks", "SysActions1",     "SysActions2",     "ReplaceRefs",
    "VFileCodec",   "DebAction1",       "LayoutComps",      "CreateLinHist_1", "CreateLinHist_2", "SetMCLHUP",
    "WordIcons",    "WordDebActive1",   "WordCreateTable1", "WordActions",     "ExcelIcons",      "ExcelDeb1",
    "ExcelDeb2",    "CreateGif",        "FileActions"};

// The list is built on the first call and holds only the addresses of the tables. Building it
// therefore does not need the tables to be filled yet, but reading their entries does.
const std::vector<const std::vector<TN_ActionProcEntry>*>& N_ActionProcTables() {
  static const std::vector<const std::vector<TN_ActionProcEntry>*> Tables = {
      &N_LineActionProcs, &N_MapActionProcs, &N_ConversionActionProcs,
      // The script-text, layout, office and system tables follow here.
      &N_ScriptMapActionProcs,
      &N_LayoutActionProcs,
      &N_OfficeActionProcs,
      &N_SystemActionProcs,
  };
  return Tables;
}

namespace {

// Registers the names at positions First up to but not including Last, searching all tables for
// each name. The order list decides the sequence and the tables supply only the procedures, so a
// new procedure needs both a table entry and a name in N_ActionProcOrder; an entry without the
// name is not registered. A name found in two tables is registered twice, in table order.
void RegActionProcsInOrder(size_t First, size_t Last) {
  for (size_t i = First; i < Last && i < N_ActionProcOrder.size(); ++i)
    for (const auto* Table : N_ActionProcTables())
      for (const TN_ActionProcEntry& E : *Table)
        if (N_ActionProcOrder[i] == E.Name) N_RegActionProc(N_ActionProcOrder[i], E.Proc);
}

}  // namespace

// An alternative to the two steps below, not an addition: calling both would register each
// procedure a second time.
void N_RegActionProcs() {
  RegActionProcsInOrder(0, N_ActionProcOrder.size());
}

// The two steps cover the list once, positions 0 to 1 and then 1 to the end. "ImportMIF1" must
// stay first in N_ActionProcOrder, since step 7 registers whatever name stands there.
void N_RegActionProcsStep(int Step) {
  if (Step == 7)
    RegActionProcsInOrder(0, 1);
  else if (Step == 28)
    RegActionProcsInOrder(1, N_ActionProcOrder.size());
}
