// The descriptions a record-array grid works from: the frame mode and column
// flag sets, the packed frame description TK_RAFrDescr (the SPL record of the
// same name), the column descriptions with their viewer/editor slots, the
// column builders (from a type's fields or from an SPL "...Form" object), the
// form-description registry and the edit context. Used by the data adapter,
// the grid frame and every grid editor of the later layers.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/managed.h"
#include "platform/strings.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"

class TK_RAFViewer;
class TK_RAFEditor;
class TN_UDBase;

// ---- frame mode flags: a set of 40 elements in 5 bytes (bit indexes) ----
enum TK_RAFrModeFlag : int32_t {
  K_ramReadOnly = 0, K_ramFieldsInCols, K_ramKeepOrientation, K_ramRowNumbers, K_ramAltRowColors,
  K_ramAltByGridRow, K_ramUseColors, K_ramDirectColors, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste,
  K_ramKeepOwnerHeight, K_ramKeepOwnerWidth, K_ramOnlyGrowOwner, K_ramFitColsToWindow, K_ramFixRowOrder,
  K_ramColNumbers, K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste, K_ramFixColOrder, K_ramHideFieldCaptions,
  K_ramHideElemCaptions, K_ramDisabled, K_ramMarkArchChanged, K_ramAutoApply, K_ramNoColMarkByClick,
  K_ramSingleColMark, K_ramRowMarkByClick, K_ramSingleRowMark, K_ramSingleRecord, K_ramNoMatrixView,
  K_ramSwitchCols, K_ramFitCurCol, K_ramReuseEditForm, K_ramNonModalEdit, K_ramNoPaste,
};

struct TK_RAFrModeFlags {
  uint8_t Bytes[5] = {0, 0, 0, 0, 0};
  TK_RAFrModeFlags() = default;
  TK_RAFrModeFlags(std::initializer_list<TK_RAFrModeFlag> flags) {
    for (TK_RAFrModeFlag f : flags) Include(f);
  }
  bool Has(int32_t bit) const { return (Bytes[bit >> 3] >> (bit & 7)) & 1; }
  void Include(int32_t bit) { Bytes[bit >> 3] |= uint8_t(1u << (bit & 7)); }
  void Exclude(int32_t bit) { Bytes[bit >> 3] &= uint8_t(~(1u << (bit & 7))); }
  void Set(int32_t bit, bool on) { on ? Include(bit) : Exclude(bit); }
  TK_RAFrModeFlags& operator|=(const TK_RAFrModeFlags& o) {
    for (int i = 0; i < 5; ++i) Bytes[i] |= o.Bytes[i];
    return *this;
  }
  TK_RAFrModeFlags& operator-=(const TK_RAFrModeFlags& o) {
    for (int i = 0; i < 5; ++i) Bytes[i] &= uint8_t(~o.Bytes[i]);
    return *this;
  }
  bool operator==(const TK_RAFrModeFlags& o) const { return std::memcmp(Bytes, o.Bytes, 5) == 0; }
};
static_assert(sizeof(TK_RAFrModeFlags) == 5);

// ---- column flags: a set of 32 elements in 4 bytes (bit indexes) ----
enum TK_RAFColFlag : int32_t {
  K_racReadOnly = 0, K_racSwitchEnum, K_racSwitchBits, K_racColorOnly, K_racUseColors, K_racRowColor,
  K_racTableColor, K_racDirectColor, K_racColColorFirst, K_racUseVEList, K_racEditButton, K_racDisabled,
  K_racRepaintAll, K_racValueText, K_racShowTypeName, K_racNoAddRows, K_racNoInsRows, K_racNoApplyOnEdit,
  K_racMarkArchChanged, K_racApplyOnChange, K_racSeparator, K_racNoData = 22, K_racNonModalEdit,
  K_racRenamable, K_racReuseEditForm, K_racNoPaste,
};

struct TK_RAFColFlags {
  uint32_t Bits = 0;
  bool Has(int32_t bit) const { return (Bits >> bit) & 1u; }
  void Include(int32_t bit) { Bits |= 1u << bit; }
  void Exclude(int32_t bit) { Bits &= ~(1u << bit); }
};

// ---- fields of packed records, read and written through memcpy ----
template <class T> struct K_PackedValue {
  uint8_t Raw[sizeof(T)];
  T Get() const {
    T v;
    std::memcpy(&v, Raw, sizeof(T));
    return v;
  }
  void Put(T v) { std::memcpy(Raw, &v, sizeof(T)); }
  operator T() const { return Get(); }
  K_PackedValue& operator=(T v) {
    Put(v);
    return *this;
  }
};
// A string slot: the 4-byte heap reference of a managed string.
struct K_PackedString {
  uint8_t Raw[4];
  p3::HRef Ref() const { return K_LoadRef(Raw); }
  std::string Str() const { return std::string(p3::hstr::Chars(Ref()), size_t(p3::hstr::Length(Ref()))); }
  bool Empty() const { return Ref() == 0; }
  // Releases the old string.
  void Assign(std::string_view s);
};
// A record-array slot.
struct K_PackedArray {
  uint8_t Raw[4];
  TK_RArray* Get() const { return K_GetRArrayAt(Raw); }
};

// ---- TK_RAFrDescr: the frame description, 86 packed bytes ----
#pragma pack(push, 1)
struct TK_RAFrDescr {
  TK_RAFrModeFlags ModeFlags;              // 0
  K_PackedString Caption;                  // 5
  K_PackedString TopLeftText;              // 9
  K_PackedString ValueCaption;             // 13
  K_PackedValue<int32_t> CellMargin;       // 17
  K_PackedValue<int32_t> HeaderColMinWidth;  // 21
  K_PackedValue<int32_t> Reserved1;        // 25, not read
  K_PackedValue<int32_t> DataWidthAdd;     // 29
  K_PackedValue<int32_t> ColMaxWidth;      // 33
  K_PackedValue<int32_t> ColMinWidth;      // 37
  K_PackedValue<int32_t> SepWidth;         // 41
  K_PackedValue<int32_t> ElemColWidth;     // 45
  K_PackedValue<int32_t> SelBgColor;       // 49
  K_PackedValue<int32_t> SelTextColor;     // 53
  K_PackedValue<int32_t> DisBgColor;       // 57
  K_PackedValue<int32_t> DisTextColor;     // 61
  K_PackedValue<int32_t> OddRowColorInd;   // 65
  K_PackedValue<int32_t> EvenRowColorInd;  // 69
  K_PackedArray Palette;                   // 73
  K_PackedArray RowColors;                 // 77
  K_PackedArray CellColorTable;            // 81
  uint8_t ColResizeMode;                   // 85
};
#pragma pack(pop)
static_assert(sizeof(TK_RAFrDescr) == 86);

// Column width modes (ColResizeMode).
enum : uint8_t { K_crmByData = 0, K_crmByHeader = 1, K_crmNormal = 2, K_crmCompact = 3 };

// The type pair of the SPL type "TK_RAFrDescr" ((-1, 0) while no unit
// declares it); looked up again when the SPL type list changed.
TK_SPLDataType K_GetRAFrDescrType();
// A description all zero: no strings, no arrays.
void K_ClearRAFrDescr(TK_RAFrDescr& d);
// Releases the strings and arrays and zeroes the record.
void K_FreeRAFrDescr(TK_RAFrDescr& d);
// dst (holding a valid value) becomes a copy of src: strings shared, arrays
// referenced.
void K_CopyRAFrDescr(TK_RAFrDescr& dst, const TK_RAFrDescr& src);
// The description the data adapter makes when none is given: modes
// {K_ramUseColors}, selection grey on white text, disabled colours -1,
// compact widths.
void K_SetDefRAFrDescr(TK_RAFrDescr& d);

// ---- column descriptions ----
// Editor codes of a slot that holds no object.
enum : int32_t { K_raeNone = 0, K_raeInline = 1, K_raeNoEditor = 2, K_raeObject = 11 };

struct TK_RAFColVEAttrs {
  int32_t EditorCode = K_raeNone;   // K_raeObject while Editor is set
  TK_RAFEditor* Editor = nullptr;   // owned (see K_FreeRAFColumnVEObjs)
  std::string EditorParams;
  std::vector<int32_t> EnumInds;
  std::string EditName;
  TK_RAFViewer* Viewer = nullptr;   // owned
  std::string ViewerParams;
};
using TK_RAFCVEArray = std::vector<TK_RAFColVEAttrs>;

struct TK_RAFColumn {
  std::string Name;
  std::string FieldPath;
  std::string Caption;
  std::string Format;
  int32_t DataWidthAdd = 0;
  int32_t MaxWidth = 0;
  uint8_t Align = 0;  // low nibble horizontal, high nibble vertical
  TK_SPLDataType FieldType;
  TK_RAFColFlags Flags;
  int32_t ColorInd = 0;
  int32_t BgColor = -1;
  int32_t TextColor = -1;
  int32_t LineWidth = 0;
  int32_t LineColor = 0;
  int32_t SwitchMask = 0;
  int32_t FieldOffset = 0;
  std::string Hint;
  int32_t VEIndex = 0;
  TK_RAFCVEArray VEList;
  uint8_t Marked = 0;
  int32_t DataWidth = 0;
  std::string HelpTopic;
  TK_RArray* SpecValues = nullptr;  // not owned; set by the atlas table editor
};
// Columns own the viewer and editor objects of their slots: the array is
// freed through K_FreeRAFColumnsVEObjs before it is dropped.
using TK_RAFCArray = std::vector<TK_RAFColumn>;

void K_FreeRAFColumnVEObjs(TK_RAFColumn& column);
void K_FreeRAFColumnsVEObjs(TK_RAFCArray& columns);

// A column initialised for a field: widths, colours and the four slots, the
// default viewers and (unless read-only) editors by type, read-only and
// disabled by the frame modes. single: the column is the only one shown.
void K_InitRAFColumnByType(TK_RAFColumn& column, TK_SPLDataType type, const TK_RAFrModeFlags& modes,
                           bool single);

// Appends columns for the fields of a record type (or one column for a
// whole value of another kind); fieldInds empty: every field.
void K_BuildRAFColumnsByFields(TK_RAFCArray& columns, int32_t start, const TK_RAFrModeFlags& modes,
                               uint32_t typeFlagsMask, uint32_t typeFlagsValue, const std::vector<int32_t>& fieldInds,
                               TK_SPLDataType dataType);
// A copy of a column whose slots get viewers and editors of their own,
// made as the source's were (a slot whose object was not made by name
// gets none).
void K_CopyRAFColumn(TK_RAFColumn& dst, const TK_RAFColumn& src);
// Columns after start for a value of dataType made from template columns:
// a whole value of a base type (or any kind but a record) is one column
// captioned and named with its type's name; a record gives one column per
// field of its execution layout (nested fields too) that has a type and is
// not a variant, obsolete or method, captioned with its full path, named
// after the field, at its offset. A column copies the first template whose
// type code is the field's; without one it is initialised by its type when
// that is a base type or a kind below enumeration.
void K_BuildRAFColumnsByTemplates(TK_RAFCArray& columns, int32_t start, const TK_RAFrModeFlags& modes,
                                  const TK_RAFCArray& templates, TK_SPLDataType dataType);
// Builds the columns from a frame description object (a record-array
// object whose record has "Common" and "Columns"); copies "Common" into
// frDescr when given. The list is cut to the columns built.
void K_BuildRAFColumnsByFDescr(TK_RAFCArray& columns, TK_RAFrDescr* frDescr, const TK_RAFrModeFlags& modes,
                               int32_t groupMask, TN_UDBase* descrObj, TK_SPLDataType dataType);

// ---- column descriptions of an SPL "...Form" object: TK_RAFColDescr, 101 bytes ----
// Offsets of the fields this program reads.
enum : int32_t {
  K_cdoFieldPath = 0, K_cdoName = 4, K_cdoCaption = 8, K_cdoGroupMask = 12, K_cdoMaxWidth = 16,
  K_cdoDataWidthAdd = 20, K_cdoAlign = 24, K_cdoFormat = 25, K_cdoFlags = 29, K_cdoColorInd = 33,
  K_cdoLineWidth = 37, K_cdoLineColor = 41, K_cdoSwitchMask = 45, K_cdoHint = 49, K_cdoViewers = 53,
  K_cdoEditors = 57, K_cdoEditName = 61, K_cdoEditorParams = 65, K_cdoEnumItems = 69, K_cdoSlots = 73,
  K_cdoHelpTopic = 77, K_cdoDataType = 81, K_cdoElemsMode = 93, K_RAFColDescrSize = 101,
  // the slot record: six 4-byte fields
  K_vdoEditorName = 0, K_vdoEditorParams = 4, K_vdoEnumItems = 8, K_vdoEditName = 12, K_vdoViewerName = 16,
  K_vdoViewerParams = 20, K_RAFColVEDescrSize = 24,
};

// ---- the column-elements view: lists of named arrays as grid columns ----
// The "Columns" array of a frame description object (null without it or
// without "Common"); common and commonType, when given, get the address and
// type of its "Common" (null when missing).
TK_RArray* K_GetRAFDescrColumns(TN_UDBase* descrObj, void** common, TK_SPLDataType* commonType);
// The array type a column description names (its type pair at offset 81,
// the array bit cleared): the type of the column's array.
TK_SPLDataType K_RAFColElemArrayType(const uint8_t* colDescr);
// The column of description index of descrs: the array's elements as
// records (ElemsMode bit 0), the attributes of an array without elements,
// else the whole array as one value.
void K_BuildRAFColElemColumn(TK_RAFColumn& column, const TK_RArray* descrs, int32_t index,
                             const TK_RAFrModeFlags& modes, TN_UDBase* descrObj);
// One column per item of list (pairs of an array and a name) from the
// description whose FieldPath is the item's name, searched from the last
// one still free. freeDescrs: the non-separator descriptions left unused;
// colDescrs: each column's description index; itemInds (when given):
// each column's item of the list. "Common" is copied into
// frDescr when given. True when records can be added (every non-separator
// description shows elements as records and "Common" adds records); the
// description then gets K_ramRowNumbers.
bool K_BuildRAFColumnsByColElems(TK_RAFCArray& columns, TK_RAFrDescr* frDescr, const TK_RAFrModeFlags& modes,
                                 TN_UDBase* descrObj, const TK_RArray* list, std::vector<int32_t>& freeDescrs,
                                 std::vector<int32_t>& colDescrs, std::vector<int32_t>* itemInds = nullptr);

// ---- the form-description registry ----
void K_RegRAFormDescr(std::string_view typeName, std::string_view formTypeName);
std::string K_GetRAFormDescrName(std::string_view typeName, std::string_view context);
void K_ClearRAFormDescrs();
// The registered pairs as "type=form" in the order of their first registration.
std::vector<std::string> K_RAFormDescrPairs();
// The SPL type that describes the frame of dataType: typeCode -1 when none.
// Modifier keys are read through the platform's key state.
void K_GetRAFormTypeName(std::string_view name, std::string_view context, int32_t& typeCode,
                         std::string& formTypeName, TK_SPLDataType dataType);

// Base type names of codes 0 to 23 (object: the code), then the sorted names
// of the user-defined record, complex-array and class types (object: the
// descriptor).
void K_GetSPLTypeNamesList(p3::TStringList& strings);

// ---- the edit context of a nested editor ----
struct TK_RAEditContext {
  TK_RAEditFuncCont Cont;  // caller block, type, caption, apply, owner form
  std::string DataPath;
  void* CallerFrame = nullptr;
  TK_RAFrModeFlags AddModes;
  TK_RAFrModeFlags SkipModes;
  const TK_RAFrDescr* FrDescr = nullptr;
  std::string FrDescrTypeName;
  std::string FormContext;
  std::vector<int32_t> FieldInds;
  int32_t GroupMask = 0;
  uint32_t TypeFlagsValue = 0;
  uint32_t TypeFlagsMask = 0;
  uint8_t NonModal = 0;
  std::string IniName;
  uint8_t ReuseForm = 0;
};
// Clears the record; TypeFlagsMask $7000 (private, variant and obsolete
// fields hidden).
void K_InitRAEditFuncCont(TK_RAEditContext& cont);

// The frame settings a registered form editor keeps with its entry (the
// registry's Ext pointer); null for entries registered without them.
TK_RAEditContext* K_RAEditContextExt(TK_RAEditFuncCont& cont);
// Registers name with func and a context of frame settings (one context may
// serve several names: pass the same pointer); returns the entry's index.
int32_t K_RegRAEditFuncWithCont(std::string_view name, TK_RAEditFunc func, std::shared_ptr<TK_RAEditContext> cont);
// The generic record-array editor form the window side installs is
// TK_RAEditFormHooks (forms/hooks.h).
