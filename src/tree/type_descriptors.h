// TK_UDFieldsDescr: the data-tree object that describes a user-defined SPL
// type (record, array type with attributes, routine frame, class, enumeration,
// set): its declared fields, the flattened execution layout built on demand,
// record initialisation and the registry of element initialisers. The script
// compiler builds descriptors; record arrays and the value routines read them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/tokenizer.h"
#include "platform/strings.h"
#include "tree/type_codes.h"
#include "tree/objects.h"

class TK_RArray;

// Kinds of descriptor (DataType).
enum : uint8_t {
  K_fdtRecord = 0, K_fdtArray = 1, K_fdtRoutine = 2, K_fdtConstructor = 3, K_fdtClass = 4,
  K_fdtEnum = 5, K_fdtSet = 6,
};
// FieldsType bits.
enum : uint8_t { K_fdfUDRefs = 1, K_fdfStrings = 2 };

// Value sizes by member count (alias members do not count): an enumeration
// takes (n + 255) div 256 bytes, a set (n + 7) div 8 with 3 raised to 4.
inline int32_t K_EnumValueSize(int32_t members) { return (members + 255) / 256; }
inline int32_t K_SetValueSize(int32_t members) {
  int32_t n = (members + 7) / 8;
  return n == 3 ? 4 : n;
}

// A field type code of 1000 or more names a child of the descriptor.
constexpr int32_t K_FieldTypeChildBase = 1000;
constexpr int32_t K_UDRArrayCI = 180;  // the plain record-array object

struct TK_OneFieldDescr {
  std::string FieldName;
  int32_t FieldPos = 0;   // offset; ordinal of an enumeration or set member
  int32_t FieldSize = 0;
  int32_t FieldType = 0;  // 0..24, or 1000 + child index
  uint32_t FieldFlags = 0;
  std::string FieldText;  // what followed "=" in the declaration
};
using TK_FDArray = std::vector<TK_OneFieldDescr>;

struct TK_OneFieldExecDescr {
  std::string FieldName;
  int32_t FieldPos = 0;   // absolute position in the top-level record
  int32_t FieldSize = 0;
  TK_SPLDataType DataType;  // the code is the descriptor itself
  TN_UDBase* Routine = nullptr;  // the compiled routine of a method field
};
using TK_FDEArray = std::vector<TK_OneFieldExecDescr>;

class TK_UDFieldsDescr : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDFieldsDescr)
  TK_UDFieldsDescr();
  ~TK_UDFieldsDescr() override;

  uint8_t FieldsType = 0;
  uint8_t DataType = K_fdtRecord;
  int32_t UDClass = K_UDRArrayCI;
  int32_t RecSize = 0;
  int32_t NFields = 0;
  TK_FDArray FDFieldsArray;  // may hold spare entries and enumeration aliases past NFields

  int32_t TypeCode() const { return K_ObjToTypeCode(this); }
  // Declared fields walked: min(NFields, array length).
  int32_t FieldCount() const;
  // Type pair of a declared field with the child reference resolved.
  TK_SPLDataType FieldTypePair(int32_t index) const;
  // Declared field by name (Latin case ignored), -1 when none.
  int32_t IndexOfField(std::string_view name) const;

  // ---- building ----
  int32_t AddField(std::string_view name, TK_SPLDataType type, int32_t position = -1, int32_t size = -1);
  int32_t AddField(std::string_view name, int32_t typeCode, uint32_t flags, int32_t position = -1,
                   int32_t size = -1) {
    return AddField(name, TK_SPLDataType(typeCode, flags), position, size);
  }
  // Ends a declaration (AddField with an empty name).
  void EndFields() { AddField({}, TK_SPLDataType(0, 0)); }
  void SetFieldType(int32_t index, TK_SPLDataType type);
  // A field whose code is still a descriptor code gets 1000 + child index.
  void LinkFieldTypeDescr(int32_t index);

  // ---- look-ups (build the execution layout first) ----
  const TK_FDEArray& GetExecDescrs();
  const TK_OneFieldExecDescr* GetFieldExecDescr(int32_t index);
  std::string GetFieldPath(int32_t index);
  int32_t GetFieldIndex(std::string_view path);
  const std::vector<int32_t>& GetRefFields();
  // The places of a record of this type that can hold an object reference,
  // in layout order: references, class instances, arrays and variable
  // arrays (variant, obsolete and method fields left out), each inside the
  // record, with its type as the reference scans take it. BaseArray marks an
  // array of a base type other than a reference: its elements hold none.
  struct RefScanPlace {
    int32_t Index;  // its entry of the execution layout
    int32_t Pos;
    TK_SPLDataType Type;
    bool BaseArray;
  };
  const std::vector<RefScanPlace>& GetRefScanPlaces();
  void ClearExecInfo();
  std::string GetFieldCaption(int32_t index) const;
  void AddFieldsCaptions(p3::TStringList& strings, const int32_t* inds, int32_t count) const;

  bool SameClassFields(const TK_UDFieldsDescr* other) const;
  // One value of this type initialised in place; context may be null. A
  // type's "____Init" routine runs through TK_UDScriptHooks (tree/hooks.h).
  void InitData(void* data, void* context = nullptr);

  // ---- values (see typed_values.h) ----
  void MoveData(const void* src, void* dst, int32_t mode);
  void FreeData(void* value, int32_t fromField, bool counted);
  bool CompareData(const void* v1, const void* v2, const std::string& path, int32_t flags);
  // Mode bit 1: labelled; fields pass when (flags xor filterValue) and filterMask is 0.
  void ValueToString(const void* value, int32_t mode, uint32_t filterValue, uint32_t filterMask, int32_t maxLen,
                     TK_Tokenizer& tok);
  // Text of an enumeration (member name) or set ("[" names "]") value.
  std::string EnumSetText(const void* value) const;
  // Empty ErrText on success. countBits (0x100, 0x200) of the enclosing
  // value pass on to the fields, so that references read are counted alike.
  void ValueFromString(void* value, std::string_view text, std::string& errText, uint32_t countBits = 0);
  void ValueToStringByFields(const void* value, const p3::TStringList& items, int32_t mode, uint32_t filterValue,
                             uint32_t filterMask, std::string& text);

  // ---- data-tree object ----
  // Binary form after the base fields: FieldsType, DataType (bytes), RecSize,
  // UDClass, n (int32), then per field position, size, type code, flags
  // (int32) and name, text (strings).
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Fields whose type is a child: the child must be there, a type descriptor
  // of the field's size for a value held in place (a routine for a method).
  // Raises TK_LoadUDDataError naming the first bad field. A loader calls it
  // once the children are read; until then, and when it fails, such a field
  // counts as of unknown type (its bytes are neither copied nor freed).
  void CheckFieldTypes() const;
  // Text form (record_text.cpp): attributes FieldsType, DataType, UDClass,
  // RecSize, NFields, then a line of six values per field.
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;

  // Slots of a value that own something (strings, arrays, object
  // references), flattened through records held in place; fields that copy,
  // free and compare skip (variant, obsolete, methods) are left out.
  struct ValueSlot {
    int32_t Pos;
    uint8_t Kind;  // 1 string, 2 array, 3 object reference or class instance
    uint32_t Flags;
  };
  // False when a value holds a slot of another kind (a variable array): the
  // field-by-field routines then serve it.
  bool GetValueSlots(const std::vector<ValueSlot>*& slots);

private:
  // Fields of routine and constructor frames may also take the value size
  // plus the 8-byte type pair (the values a caller pushes).
  static const char* FieldTypeProblem(const TK_OneFieldDescr& f, const TN_UDBase* child, uint8_t kind);
  void BuildExecInfo();
  bool AddValueSlots(TK_UDFieldsDescr* d, int32_t base, int32_t depth);
  int8_t slotsState_ = 0;  // 0 not built, 1 simple, -1 not simple
  std::vector<ValueSlot> slots_;
  void AddExecLevel(TK_UDFieldsDescr* d, int32_t base, const std::string& prefix, uint32_t inherited, int32_t depth);
  int32_t LinkType(int32_t code);

  bool execBuilt_ = false;
  TK_FDEArray exec_;
  std::unordered_map<std::string, int32_t> pathIndex_;  // upper-cased path -> first index
  std::vector<std::string> execPaths_;
  std::vector<int32_t> refFields_;
  bool placesBuilt_ = false;
  int32_t placesRecSize_ = 0;  // the record size the places were checked against
  std::vector<RefScanPlace> places_;
  std::vector<bool> linked_;  // field codes already in child form
};

constexpr int K_UDProgramItemCI = 178;

void K_RegisterFieldsDescrClass();
