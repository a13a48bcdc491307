// System types of atlas objects: the table of types with their name prefixes,
// captions and system-folder names, the classification of an object, the
// caption fields of a record by type, and the sub-tree scan that collects
// atlas objects of chosen types. Every atlas editor, importer and publisher
// classifies objects through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"
#include "atlas/data_objects.h"     // K_UDQzVectorCI, K_UDQzTableCI
#include "tree/archives.h"  // K_UDQzFolderCI
#include "tree/type_codes.h"
#include "tree/objects.h"

class TK_UDRArray;

// System type of an atlas object (one byte). 4 to 7 only number system
// folders: no object is classified as one of them.
enum TK_TIBLOSysType : uint8_t {
  K_msdSValSets = 0,
  K_msdWinDescrs = 1,
  K_msdMapDescrs = 2,
  K_msdColorPaths = 3,
  K_msdObjTemplates = 4,
  K_msdQzRCAFolder = 5,
  K_msdQzRCSAFolder = 6,
  K_msdMSOPFolder = 7,
  K_msdWebCartWins = 8,
  K_msdWebCartGroupWins = 9,
  K_msdWebFolder = 10,
  K_msdFolder = 11,
  K_msdWebVTreeWins = 12,
  K_msdWebTableWins = 13,
  K_msdWebLDiagramWins = 14,
  K_msdWebWinGroups = 15,
  K_msdVWFrameSets = 16,
  K_msdWebSite = 17,
  K_msdWebHTMWins = 18,
  K_msdWebHTMRefWins = 19,
  K_msdWebVHTMWins = 20,
  K_msdWebVHTMRefWins = 21,
  K_msdVWLayouts = 22,
  K_msdVWindows = 23,
  K_msdVWFrames = 24,
  K_msdMLDColorFills = 25,
  K_msdWCartLayers = 26,
  K_msdBTables = 27,
  K_msdQzVectors = 28,
  K_msdQzVAtribs = 29,
  K_msdMSOParams = 30,
  K_msdQzRComAttrs = 31,
  K_msdQzRCSAttrs = 32,
  K_msdQzCorPict = 33,
  K_msdQzRVisComp = 34,
  K_msdUndef = 35,
};
constexpr int K_TIBLOSysTypeCount = 36;
using TK_QzSysTypeArray = std::vector<uint8_t>;

// Atlas class codes (177, 184 and 187 are declared with their classes).
enum : int {
  K_UDQzWVTreeWinCI = 176,
  K_UDQzWFolderCI = 188,
  K_UDQzWLDiagramWinCI = 189,
  K_UDQzWTableWinCI = 190,
  K_UDQzWWinGroupCI = 191,
  K_UDQzVWLayoutCI = 192,
  K_UDQzVWindowCI = 193,
  K_UDQzVWFrameCI = 194,
  K_UDQzVWFrameSetCI = 195,
  K_UDQzWHTMWinCI = 196,
  K_UDQzWVHTMWinCI = 197,
  K_UDQzMapDescrCI = 198,
  K_UDQzMLDColorFillCI = 199,
  K_UDQzWCartWinCI = 200,
  K_UDQzWCartGroupWinCI = 201,
  K_UDQzWCartLayerCI = 202,
  K_UDQzWSiteCI = 203,
  K_UDQzCorPictCI = 205,
};

// Installs the table's classification, prefixes and captions for the data
// classes' logical sub-tree (TK_QzSysTypeHooks, atlas/hooks.h).
void K_InstallQzSysTypes();

// Name prefix of new objects ("~WT"; empty for 4 to 7 and 35), caption in
// CP1251 ("Таблица"; empty likewise) and name of system folder 0..7 (empty
// beyond).
std::string_view K_TIBLOSysTypeNamePrefix(int type);
const std::string& K_TIBLOSysTypeCaption(int type);
std::string_view K_TIBLOSysFolderName(int index);

// The system type of an object; 35 for nil and for an unclassified object.
uint8_t K_GetTIBLOSysType(const TN_UDBase* obj);
// Copies the object's alias into the caption fields of its first record:
// types 20 and 21 at bytes 8 and 12, types 8, 9, 10, 12 to 15, 18, 19 and 27
// at 0 and 4; 35 classifies the object first. A field is written only when
// the record type has a String field there.
void K_SetSysTypeObjCaption(TN_UDBase* obj, int type = K_msdUndef);
bool K_IsWebFolderSysType(int type);
// The user root, a web folder or folder, or a separately stored sub-tree root
// (record type TK_SLSRoot).
bool K_IsTIBLOContainer(const TN_UDBase* obj);

// Visual drawing components (type 34) and the code spaces of cartogram
// windows are known through the tables of atlas/hooks.h.

// ---- typed access to fields of atlas records ----
class TK_RArray;
enum class TK_QzFieldKind : uint8_t { String, Int, Byte, UDRef, StrArray, RecArray };
// Address of the field at a byte offset in record elem of an object's array
// when the record type declares a field of that kind there; nil otherwise (no
// array, another type, another layout), so damaged or foreign data are
// never written through a wrong slot.
void* K_QzRecField(const TN_UDBase* obj, int32_t offset, TK_QzFieldKind kind, int32_t elem = 0);
std::string K_QzGetStr(const void* place);
void K_QzSetStr(void* place, std::string_view s);
// The string at a field; empty when the field is not there.
std::string K_QzGetStrField(const TN_UDBase* obj, int32_t offset);
// False when the field is not there.
bool K_QzSetStrField(TN_UDBase* obj, int32_t offset, std::string_view s);
// The integer, byte, object reference or array (kind StrArray or RecArray) at
// a field; 0 or nil when the field is not there.
int32_t K_QzGetIntField(const TN_UDBase* obj, int32_t offset);
uint8_t K_QzGetByteField(const TN_UDBase* obj, int32_t offset);
TN_UDBase* K_QzGetRefField(const TN_UDBase* obj, int32_t offset);
TK_RArray* K_QzGetArrayField(const TN_UDBase* obj, int32_t offset, TK_QzFieldKind kind);
// Setters; false when the field is not there. A reference is counted unless
// the object's array is marked as not counting its references (its
// destructor releases them on the same rule).
bool K_QzSetIntField(TN_UDBase* obj, int32_t offset, int32_t v);
bool K_QzSetByteField(TN_UDBase* obj, int32_t offset, uint8_t v);
bool K_QzSetRefField(TN_UDBase* obj, int32_t offset, TN_UDBase* target);

// ---- sub-tree scan by system type ----
class TK_ScanQzUDSubTree {
public:
  std::vector<TN_UDBase*> FoundList;  // in scan order
  TK_QzSysTypeArray SysTypes;         // the types searched for
  uint8_t CurSysType = K_msdUndef;
  TN_UDBase* CurObj = nullptr;
  int NameMode = 4;                   // GetDisplayName flags of the collect-names callback
  p3::THashedStringList NameList;     // collected names, each with its object
  // Code-space filter of cartogram windows: nil none; with CSFilterFromFirst
  // the space of the first cartogram window met becomes the filter; else only
  // windows on CSFilter match.
  TN_UDBase* CSFilter = nullptr;
  bool CSFilterFromFirst = false;
  bool VisitStartObj = false;

  void ClearList() { FoundList.clear(); }
  // Scan flags (K_udsf...) replace the global ones for the scan; unless
  // 0x2 (owned children only) is among them an object reached along several
  // paths is visited once. Callback data is this object when nil.
  bool Scan(TN_UDBase* start, uint16_t flags, TK_ScanTreeFunc callback, void* data = nullptr);

  // The match test: appends a matching object; true when it matched.
  bool MatchObj(TN_UDBase* obj);
  // Callbacks (data: the scan object).
  static int CollectAll(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string& field,
                        int level, int index);
  static int StopAtFirst(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string& field,
                         int level, int index);
  static int CollectNames(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string& field,
                          int level, int index);
};
