// System types of atlas objects: tables, classification, caption fields,
// typed field access and the sub-tree scan by system type.
#include "atlas/system_types.h"

#include <array>
#include <cstring>

#include "atlas/hooks.h"
#include "platform/heap.h"
#include "platform/managed.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"
#include "codes/space_indexes.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"

namespace {

// Gives atlas objects a system type from 0 to 35 and builds the table lookups, field access and
// scan around that number. K_GetTIBLOSysType tries the class code first, then the record type name
// and a hook; K_InstallQzSysTypes hands it, with the prefixes and captions, to the hook table. The
// field getters and setters go through K_QzRecField, which checks the declared type before an
// address leaves it. Scan swaps in the global scan flags, runs a callback over the sub-tree and
// restores them; CollectAll and StopAtFirst classify objects through MatchObj, which fills
// FoundList.
struct SysTypeRow {
  const char* prefix;
  const char* caption;  // UTF-8; converted once
};
// Indexed directly by TK_TIBLOSysType, so a row's position is its type: row 27 holds "~WT". The
// empty rows 4 to 7 and 35 must stay: without them later rows shift, and a short list would end in
// null prefixes, from which no string_view can be built.
constexpr std::array<SysTypeRow, K_TIBLOSysTypeCount> kSysTypes = {{
    {"~SVS", "Набор спецзначений"},
    {"~WD", "Дескриптор окна"},
    {"~MD", "Дескриптор картограммы"},
    {"~CP", "Цветовая траектория"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"~CG", "WEB картограмма"},
    {"~GCG", "Группа WEB картограм"},
    {"~WF", "WEB папка"},
    {"~F", "Папка"},
    {"~WS", "WEB структура"},
    {"~WWT", "WEB таблица"},
    {"~WLD", "WEB диаграмма"},
    {"~WG", "WEB группа"},
    {"~WC", "Набор фреймов"},
    {"~WST", "WEB публикация"},
    {"~HT", "HTML текст"},
    {"~RH", "HTML файл"},
    {"~GHT", "Вектор HTML текстов"},
    {"~GRH", "Вектор HTML файлов"},
    {"~WL", "Схема окон"},
    {"~WW", "Самостоятельное окно"},
    {"~FR", "Фрейм в окне"},
    {"~MLD", "Дескриптор слоя заливка"},
    {"~CGL", "Тематический слой"},
    {"~WT", "Таблица"},
    {"~VV", "Вектор"},
    {"~VA", "Атрибут"},
    {"~MSOP", "Параметры офисного документа"},
    {"~RCP", "Атрибуты представлений"},
    {"~RCSP", "Атрибуты представлений CS"},
    {"~CPT", "Корреляционный портрет"},
    {"~RVC", "Рисунок"},
    {"", ""},
}};

constexpr std::array<std::string_view, 8> kSysFolders = {
    "Common", "WinDescrs", "MapDescrs", "QzColorPaths", "ObjTemplates", "QzRCompAttrs", "QzRCSAttrs", "MSOComps"};

// System type by class code, tested before the record type (0: none).
constexpr uint8_t ClassSysType(int ci) {
  switch (ci) {
    case K_UDQzWVTreeWinCI: return K_msdWebVTreeWins;
    case K_UDQzVectorCI: return K_msdQzVectors;
    case K_UDQzFolderCI: return K_msdFolder;
    case K_UDQzTableCI: return K_msdBTables;
    case K_UDQzWFolderCI: return K_msdWebFolder;
    case K_UDQzWLDiagramWinCI: return K_msdWebLDiagramWins;
    case K_UDQzWTableWinCI: return K_msdWebTableWins;
    case K_UDQzWWinGroupCI: return K_msdWebWinGroups;
    case K_UDQzVWLayoutCI: return K_msdVWLayouts;
    case K_UDQzVWindowCI: return K_msdVWindows;
    case K_UDQzVWFrameCI: return K_msdVWFrames;
    case K_UDQzVWFrameSetCI: return K_msdVWFrameSets;
    case K_UDQzMapDescrCI: return K_msdMapDescrs;
    case K_UDQzMLDColorFillCI: return K_msdMLDColorFills;
    case K_UDQzWCartWinCI: return K_msdWebCartWins;
    case K_UDQzWCartGroupWinCI: return K_msdWebCartGroupWins;
    // The miss value is K_msdUndef, 35; 0 would be a real type, K_msdSValSets.
    default: return K_msdUndef;
  }
}

// The record type name of a record-array object whose elements are single
// records or values (no "arrayof"); empty otherwise. No string is built for
// a descriptor type.
std::string_view RecordTypeName(const TN_UDBase* obj, bool& isColor) {
  isColor = false;
  if (!(obj->ClassFlags & K_RArrayObjBit)) return {};
  const TK_RArray* a = static_cast<const TK_UDRArray*>(obj)->R.get();
  if (!a || (a->ElemSType.TypeFlags & K_ffLowMask)) return {};
  const int32_t code = a->ElemSType.TypeCode;
  if (K_IsBaseTypeCode(code)) {
    isColor = code == K_isColor;
    return {};
  }
  const TK_UDFieldsDescr* d = K_GetTypeDescr(code);
  // The view points into the descriptor's own name, so it must not outlive the descriptor.
  return d ? d->ObjName.view() : std::string_view();
}

}  // namespace

std::string_view K_TIBLOSysTypeNamePrefix(int type) {
  return type >= 0 && type < K_TIBLOSysTypeCount ? std::string_view(kSysTypes[size_t(type)].prefix)
                                                 : std::string_view();
}

const std::string& K_TIBLOSysTypeCaption(int type) {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and each caption is converted once.
  static const std::array<std::string, K_TIBLOSysTypeCount> captions = [] {
    std::array<std::string, K_TIBLOSysTypeCount> r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = p3::Ru(kSysTypes[i].caption);
    return r;
  }();
  static const std::string none;
  return type >= 0 && type < K_TIBLOSysTypeCount ? captions[size_t(type)] : none;
}

std::string_view K_TIBLOSysFolderName(int index) {
  return index >= 0 && index < int(kSysFolders.size()) ? kSysFolders[size_t(index)] : std::string_view();
}

uint8_t K_GetTIBLOSysType(const TN_UDBase* obj) {
  if (!obj) return K_msdUndef;
  const int ci = obj->CI();
  // A known class code settles the type, whatever record type the object holds.
  if (uint8_t t = ClassSysType(ci); t != K_msdUndef) return t;
  bool isColor = false;
  const std::string_view rt = RecordTypeName(obj, isColor);
  if (rt == "TK_QzWebHTMWin") return K_msdWebHTMWins;
  if (rt == "TK_QzWebHTMRefWin") return K_msdWebHTMRefWins;
  if (rt == "TK_QzWebVHTMWin") return K_msdWebVHTMWins;
  if (rt == "TK_QzWebVHTMRefWin") return K_msdWebVHTMRefWins;
  // Comes after the HTML names: a site-class object whose records are TK_QzWebHTMWin gets type 18,
  // not 17.
  if (ci == K_UDQzWSiteCI) return K_msdWebSite;
  if (isColor) return K_msdColorPaths;
  if (rt == "TK_QzMSWDVAttrs") return K_msdMSOParams;
  if (rt == "TK_QzRComAttrs") return K_msdQzRComAttrs;
  if (rt == "TK_QzRCSAttrs") return K_msdQzRCSAttrs;
  if (rt == "TK_QzCorPict") return K_msdQzCorPict;
  if (const auto& isVisComp = K_QzVisCompHooks().IsVisComp; isVisComp && isVisComp(obj)) return K_msdQzRVisComp;
  if (rt == "TK_QzDataSpecVal") return K_msdSValSets;
  return K_msdUndef;
}

void K_InstallQzSysTypes() {
  // Starts from the current hooks, so members other than the three set here keep their values when
  // the set is written back.
  TK_QzSysTypeHooks h = K_QzSysTypeHooks();
  h.SysType = [](const TN_UDBase* obj) { return int(K_GetTIBLOSysType(obj)); };
  h.Prefix = [](int type) { return std::string(K_TIBLOSysTypeNamePrefix(type)); };
  h.Caption = [](int type) { return K_TIBLOSysTypeCaption(type); };
  K_SetQzSysTypeHooks(h);
}

bool K_IsWebFolderSysType(int type) { return type == K_msdWebFolder || type == K_msdFolder; }

bool K_IsTIBLOContainer(const TN_UDBase* obj) {
  if (!obj) return false;
  if (obj == K_CurUserRoot) return true;
  if (K_IsWebFolderSysType(K_GetTIBLOSysType(obj))) return true;
  return obj->IsSPLType("TK_SLSRoot");
}

// ---------------- typed field access ----------------

namespace {

// The low flag bits separate a single value (0) from an array (K_ffArray), so a String field never
// passes as StrArray, nor the reverse. Int accepts, besides the four base codes, a four-byte field
// of any non-base type code.
bool KindFits(TK_QzFieldKind kind, TK_SPLDataType t, int32_t size) {
  const uint32_t low = t.TypeFlags & K_ffLowMask;
  switch (kind) {
    case TK_QzFieldKind::String: return low == 0 && t.TypeCode == K_isString;
    case TK_QzFieldKind::UDRef: return low == 0 && t.TypeCode == K_isUDRef;
    case TK_QzFieldKind::Int:
      return low == 0 && size == 4 &&
             (t.TypeCode == K_isInteger || t.TypeCode == K_isHex || t.TypeCode == K_isUInt4 ||
              t.TypeCode == K_isColor || !K_IsBaseTypeCode(t.TypeCode));
    case TK_QzFieldKind::Byte:
      return low == 0 && size == 1 && t.TypeCode != K_isString && t.TypeCode != K_isUDRef;
    case TK_QzFieldKind::StrArray: return low == K_ffArray && t.TypeCode == K_isString;
    case TK_QzFieldKind::RecArray: return low == K_ffArray && !K_IsBaseTypeCode(t.TypeCode);
  }
  return false;
}

}  // namespace

void* K_QzRecField(const TN_UDBase* obj, int32_t offset, TK_QzFieldKind kind, int32_t elem) {
  if (!obj || !(obj->ClassFlags & K_RArrayObjBit)) return nullptr;
  const TK_RArray* a = static_cast<const TK_UDRArray*>(obj)->R.get();
  if (!a || (a->ElemSType.TypeFlags & K_ffLowMask)) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d || d->DataType != K_fdtRecord) return nullptr;
  char* rec = static_cast<char*>(a->ElemPtr(elem));
  if (!rec || elem < 0) return nullptr;
  for (int32_t i = 0, n = d->FieldCount(); i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    // Methods and obsolete fields are passed over, so a live field declared later at the same
    // offset is still found.
    if (f.FieldPos != offset || (f.FieldFlags & (K_ffMethod | K_ffObsolete))) continue;
    // The field must end inside the record: four bytes at offset 8 need a RecSize of at least 12.
    if (offset + f.FieldSize > d->RecSize) return nullptr;
    return KindFits(kind, d->FieldTypePair(i), f.FieldSize) ? rec + offset : nullptr;
  }
  return nullptr;
}

std::string K_QzGetStr(const void* place) {
  const p3::HRef r = K_LoadRef(place);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}

void K_QzSetStr(void* place, std::string_view s) {
  const p3::HRef old = K_LoadRef(place);
  K_StoreRef(place, p3::hstr::New(s.data(), s.size()));
  // The old string is released last because s may be a view into it; released before New, its
  // characters could be gone when they are copied.
  p3::hstr::Release(old);
}

std::string K_QzGetStrField(const TN_UDBase* obj, int32_t offset) {
  const void* p = K_QzRecField(obj, offset, TK_QzFieldKind::String);
  return p ? K_QzGetStr(p) : std::string();
}

bool K_QzSetStrField(TN_UDBase* obj, int32_t offset, std::string_view s) {
  void* p = K_QzRecField(obj, offset, TK_QzFieldKind::String);
  if (p) K_QzSetStr(p, s);
  return p != nullptr;
}

int32_t K_QzGetIntField(const TN_UDBase* obj, int32_t offset) {
  const void* p = K_QzRecField(obj, offset, TK_QzFieldKind::Int);
  // Zero also stands for a missing field; a caller that must tell the two apart has to ask
  // K_QzRecField.
  int32_t v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

uint8_t K_QzGetByteField(const TN_UDBase* obj, int32_t offset) {
  const void* p = K_QzRecField(obj, offset, TK_QzFieldKind::Byte);
  return p ? *static_cast<const uint8_t*>(p) : 0;
}

TN_UDBase* K_QzGetRefField(const TN_UDBase* obj, int32_t offset) {
  const void* p = K_QzRecField(obj, offset, TK_QzFieldKind::UDRef);
  return p ? K_GetUDRefAt(p) : nullptr;
}

// kind must be StrArray or RecArray: with another kind, a match would hand K_GetRArrayAt a place
// that holds no array.
TK_RArray* K_QzGetArrayField(const TN_UDBase* obj, int32_t offset, TK_QzFieldKind kind) {
  const void* p = K_QzRecField(obj, offset, kind);
  return p ? K_GetRArrayAt(p) : nullptr;
}

bool K_QzSetIntField(TN_UDBase* obj, int32_t offset, int32_t v) {
  void* p = K_QzRecField(obj, offset, TK_QzFieldKind::Int);
  if (p) std::memcpy(p, &v, 4);
  return p != nullptr;
}

bool K_QzSetByteField(TN_UDBase* obj, int32_t offset, uint8_t v) {
  void* p = K_QzRecField(obj, offset, TK_QzFieldKind::Byte);
  if (p) *static_cast<uint8_t*>(p) = v;
  return p != nullptr;
}

bool K_QzSetRefField(TN_UDBase* obj, int32_t offset, TN_UDBase* target) {
  void* p = K_QzRecField(obj, offset, TK_QzFieldKind::UDRef);
  if (!p) return false;
  TK_RArray* a = static_cast<TK_UDRArray*>(obj)->R.get();
  const bool counted = !(a->ElemSType.TypeFlags & K_ffNotCountUDRef);
  // The array is set to count its references before a counted one is stored, so the count taken
  // here is matched when the array releases them.
  if (counted) a->SetCountUDRefs();
  K_SetUDRefField(p, target, counted);
  return true;
}

void K_SetSysTypeObjCaption(TN_UDBase* obj, int type) {
  if (!obj) return;
  if (type == K_msdUndef) type = K_GetTIBLOSysType(obj);
  int32_t first;
  switch (type) {
    case K_msdWebVHTMWins:
    case K_msdWebVHTMRefWins: first = 8; break;
    case K_msdWebCartWins: case K_msdWebCartGroupWins: case K_msdWebFolder: case K_msdWebVTreeWins:
    case K_msdWebTableWins: case K_msdWebLDiagramWins: case K_msdWebWinGroups: case K_msdWebHTMWins:
    case K_msdWebHTMRefWins: case K_msdBTables: first = 0; break;
    default: return;
  }
  const std::string alias = obj->ObjAliase.str();
  K_QzSetStrField(obj, first, alias);
  // The two writes are independent: if only one of the offsets holds a String field, that one
  // still gets the alias.
  K_QzSetStrField(obj, first + 4, alias);
}

// ---------------- the scan ----------------

bool TK_ScanQzUDSubTree::Scan(TN_UDBase* start, uint16_t flags, TK_ScanTreeFunc callback, void* data) {
  // Only FoundList is reset. NameList keeps names from earlier scans and CSFilter keeps a space
  // taken from a first window, so a caller reusing the object has to reset those itself.
  ClearList();
  if (!start || !callback) return false;
  if (!data) data = this;
  const uint16_t saved = K_UDScanFlags;
  K_UDScanFlags = flags;
  const bool visitedList = !(flags & K_udsfOwnedOnly);
  if (visitedList) K_UDStartVisitedList();
  bool res = true;
  try {
    int r = 0;
    if (VisitStartObj) {
      p3::HObj<TN_UDBase> cell(start);
      r = callback(data, nullptr, cell, std::string(), 0, -1);
      if (r == 3) res = false;
    }
    // Any non-zero answer for the start object keeps the scan out of its sub-tree, but only 3
    // turns the result false.
    if (r == 0) res = start->ScanSubTree(0, callback, data);
  } catch (...) {
    // The clean-up is repeated here because an exception would otherwise leave the visited list
    // active and the global flags changed for later scans.
    if (visitedList) K_UDFreeVisitedList();
    K_UDScanFlags = saved;
    throw;
  }
  if (visitedList) K_UDFreeVisitedList();
  K_UDScanFlags = saved;
  return res;
}

// CurObj and CurSysType are set before any test, so after a miss they still describe the object
// last examined. An empty SysTypes matches nothing, and a type listed twice adds the object once,
// since the first hit returns.
bool TK_ScanQzUDSubTree::MatchObj(TN_UDBase* obj) {
  CurObj = obj;
  CurSysType = K_GetTIBLOSysType(obj);
  if (CurSysType == K_msdUndef) return false;
  for (uint8_t t : SysTypes) {
    if (t != CurSysType) continue;
    if (t == K_msdWebCartWins && (CSFilter || CSFilterFromFirst)) {
      const auto& cartWinCSpace = K_QzCartWinHooks().CSpace;
      TN_UDBase* cs = cartWinCSpace ? cartWinCSpace(obj) : nullptr;
      // With CSFilterFromFirst, windows on spaces A, B, A give the first and third: A becomes the
      // filter and B fails it. If the first window yields no space, CSFilter is null and, with the
      // flag cleared, later windows are not filtered.
      if (CSFilterFromFirst) {
        CSFilter = cs;
        CSFilterFromFirst = false;
      } else if (cs != CSFilter) {
        return false;
      }
    }
    FoundList.push_back(obj);
    return true;
  }
  return false;
}

namespace {
// An object met again along another path while the visited list runs.
inline bool SeenBefore(const TN_UDBase* obj) {
  // The mark bit counts only while a visited list is active; without one, an object is never taken
  // as seen.
  return !obj || ((obj->ClassFlags & K_MarkScanNodeBit) && K_UDVisitedListActive());
}
}  // namespace

int TK_ScanQzUDSubTree::CollectAll(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int,
                                   int) {
  if (SeenBefore(child.get())) return 1;
  // The match result does not steer the scan: 0 is returned either way, so objects below a match
  // are examined too.
  static_cast<TK_ScanQzUDSubTree*>(data)->MatchObj(child.get());
  return 0;
}

int TK_ScanQzUDSubTree::StopAtFirst(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int,
                                    int) {
  if (SeenBefore(child.get())) return 1;
  // 3 ends the scan, leaving the match as the single entry in FoundList.
  return static_cast<TK_ScanQzUDSubTree*>(data)->MatchObj(child.get()) ? 3 : 0;
}

int TK_ScanQzUDSubTree::CollectNames(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int,
                                     int) {
  auto* self = static_cast<TK_ScanQzUDSubTree*>(data);
  TN_UDBase* obj = child.get();
  if (SeenBefore(obj)) return 1;
  self->CurObj = obj;
  std::string name = obj->GetDisplayName(self->NameMode);
  // Names are kept unique: the first object with a name stays in the list and later ones are left
  // out.
  if (self->NameList.IndexOf(name) < 0) self->NameList.AddObject(std::move(name), obj);
  // Only containers are entered: another object has its own name listed, but nothing below it.
  return K_IsTIBLOContainer(obj) ? 0 : 1;
}
