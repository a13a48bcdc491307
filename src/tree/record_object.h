// TK_UDRArray: the data-tree object whose contents are typed records (it owns
// one TK_RArray), base of every object with typed contents (code spaces,
// vectors, atlas objects, drawing components, the data of script units);
// the binary form of record arrays, values and type codes; the scans that
// follow data-tree references held inside records. Used by the archives,
// the script layer and every subsystem with typed data.
//
// Binary form of a record array (TK_RArray::AddToSBuf):
//   int32 count (-1: null array, nothing follows) | int32 HighColumn |
//   type pair (ComplexType) | attributes record (when the type has one) |
//   elements (unless the element code is 0), each in the value form
// Type code: a descriptor as its data-tree path (string); a base code as an
//   empty string and int32 code. Type pair: code, then int32 flags.
// Value form by executable type:
//   variable array   int32 1 + array form, or int32 0 + reference form
//   array            the record array's form
//   String           string
//   reference (23)   int32 -1 for null, else int32 RefInd + string RefPath
//   TypeCode (21)    string: the type's name
//   other base codes the value's bytes; enumeration, set: RecSize bytes
//   record           its declared fields in order (variant, obsolete,
//                    runtime and method fields left out), each in value form
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tree/record_array.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"

class TN_SerialBuf;

class TK_UDRArray : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDRArray)
  // Class code 180, class bit 0x2000, ImgInd 14, an empty array of (0, 0).
  TK_UDRArray();
  ~TK_UDRArray() override;

  p3::HPtr<TK_RArray> R;       // the records; this object is one holder
  TN_UDBase* CDimArg = nullptr;   // arguments of the last CDimIndsConv
  const int32_t* ConvIndsArg = nullptr;
  bool CDimFlagsArg = false;

  // ---- the class's own virtual operations ----
  virtual void* ElemPtr(int32_t ind) { return R ? R->ElemPtr(ind) : nullptr; }
  virtual p3::HPtr<TK_RArray>* RArrayFieldPtr() { return &R; }
  // A new array of the type with the same count; old contents dropped.
  virtual void ReCreateRArray(TK_SPLDataType type);
  virtual void SetDefParams() {}

  // ---- overrides ----
  void* GetFieldPointer(std::string_view path) override;
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Text form (record_text.cpp): the array's attributes on the object's tag.
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool SameType(const TN_UDBase* other) const override;
  bool CompareFields(const TN_UDBase* other, int mask, const std::string& path) const override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;
  TN_UDBase* Clone(bool deep = false) const override;
  std::string GetDisplayName(int flags = 4) const override;
  bool IsSPLType(std::string_view typeName) const override;
  void MarkSubTree(int mode = -1, int depth = -1, int index = -1) override;
  void UnMarkSubTree(int depth = -1, int index = -1) override;
  bool ScanSubTree(int level, TK_ScanTreeFunc func, void* data) override;
  std::string SearchPathToObj(TN_UDBase* target, int nameMode) override;
  void ResolveSubTreeRefs() override;
  void ClearSubTreeRefInfo(TN_UDBase* stop, int flags) override;
  void BuildSubTreeRefObjs() override;
  void ReplaceSubTreeRefs(const TK_UDReplaceMap& map) override;
  // Keep the arguments, then run the installed code-dimension hooks.
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override;
  void CDimLinkedDataRebuild() override;

  // ---- other operations ----
  int32_t ALength() const { return R ? R->ElemCount : 0; }
  int32_t AHigh() const { return ALength() - 1; }
  static int32_t ALength(const TK_UDRArray* o) { return o ? o->ALength() : -1; }
  static int32_t AHigh(const TK_UDRArray* o) { return o ? o->AHigh() : -1; }
  int32_t ASetLength(int32_t count) { return R ? R->ASetLength(count) : 0; }
  // Whether records of the element type may hold data-tree references.
  bool HasUDRefs() const;
  void InitByType(int32_t count, bool callSetDefParams, TK_SPLDataType type);
  void InitRecordsData(TK_UDFieldsDescr* descr = nullptr);

private:
  bool ScansRefs() const;
};

constexpr int K_UDUnitDataCI = 185;  // script unit data: records not stored in binary

void K_RegisterUDRArrayClass();  // class code 180, "Records"
bool K_IsUDRArray(const TN_UDBase* obj);

// A new object of the class at classCode (0..219) initialised by type.
TK_UDRArray* K_CreateUDByTypeCode(int32_t count, int classCode, bool callSetDefParams, TK_SPLDataType type);
// Type by name (unknown names raise), then all records initialised.
TK_UDRArray* K_CreateUDByTypeName(std::string_view name, int32_t count, int classCode = 180,
                                  bool callSetDefParams = true);
// The script side: runs a method field of an object's record type with
// constant arguments (TK_UDScriptHooks::CallSPLMethod); without it nothing runs.
void K_CallSPLMethod(TN_UDBase* obj, std::string_view name, const p3::TStringList* args);
// An instance of a class type (one record) with its constructor run.
TN_UDBase* K_CreateUDInstance(TK_UDFieldsDescr* classDescr, const p3::TStringList* args,
                              std::string_view constructorName);
// The same by type name; nil when the type is unknown.
TN_UDBase* K_CreateUDInstanceByTypeName(std::string_view typeName, const p3::TStringList* args,
                                        std::string_view constructorName);
// A new object of the descriptor's UDClass with count records of its type and
// its default parameters set.
TK_UDRArray* K_DescrCreateUDInstance(TK_UDFieldsDescr* descr, int32_t count = 1);
// The first record of a record-array object whose element type is the
// script type TK_SLSRoot (the list of separately stored sub-trees below a
// folder); null for any other object, an unknown type or no records.
void* K_GetSLSRootData(TN_UDBase* obj);

// ---- binary forms ----
void K_AddSPLTypeCodeToSBuf(int32_t code, TN_SerialBuf& sbuf);
int32_t K_GetSPLTypeCodeFromSBuf(TN_SerialBuf& sbuf);
void K_AddSPLTypeToSBuf(TK_SPLDataType type, TN_SerialBuf& sbuf);
TK_SPLDataType K_GetSPLTypeFromSBuf(TN_SerialBuf& sbuf);
// Whether type flags read from a file can describe record-array elements:
// the low-byte type forms (a class instance alone) and the two counting bits.
bool K_ElemTypeFlagsLoadable(uint32_t flags);
void K_AddDataToSBuf(const void* value, TK_SPLDataType type, TN_SerialBuf& sbuf);
// Reads into a place taken as uninitialised; depth bounds the nesting.
void K_GetDataFromSBuf(void* value, TK_SPLDataType type, TN_SerialBuf& sbuf, int32_t depth = 0);
void K_AddRArrayToSBuf(const TK_RArray* a, TN_SerialBuf& sbuf);
// Opened around a whole save: while one is open, the way values of each
// element type are written is worked out once and kept (the types must not
// change meanwhile). Scopes nest.
struct TK_SavePlanScope {
  TK_SavePlanScope();
  ~TK_SavePlanScope();
  TK_SavePlanScope(const TK_SavePlanScope&) = delete;
  TK_SavePlanScope& operator=(const TK_SavePlanScope&) = delete;
};
// Opened around a whole load: while one is open, reference nodes read with
// the same path as one read before share that path's blocks (and those of
// its last part) instead of each taking copies; an archive names its shared
// objects many times. The kept blocks go when the outermost scope closes.
struct TK_RefPathShareScope {
  TK_RefPathShareScope();
  ~TK_RefPathShareScope();
  TK_RefPathShareScope(const TK_RefPathShareScope&) = delete;
  TK_RefPathShareScope& operator=(const TK_RefPathShareScope&) = delete;
};
// A new array read from the buffer; null for a stored null array.
TK_RArray* K_GetRArrayFromSBuf(TN_SerialBuf& sbuf, int32_t depth = 0);
void K_AddRecordToSBuf(TK_UDFieldsDescr* descr, const void* value, TN_SerialBuf& sbuf);
void K_GetRecordFromSBuf(TK_UDFieldsDescr* descr, void* value, TN_SerialBuf& sbuf, int32_t depth = 0);

// Visits every place inside an array that can hold a data-tree reference:
// (place, whether the place counts its object (neither the array nor the
// field says 0x200), path text, element index; -1 attributes).
using TK_UDRefVisitor = std::function<void(void* place, bool counted, const std::string& path, int32_t index)>;
// Without paths the visitor gets empty path texts (cheaper).
void K_ScanRArrayUDRefs(TK_RArray* a, const std::string& path, const TK_UDRefVisitor& visit, bool paths = true);

// Splits a full path at its field part: the object and, when a field path
// follows "!", the field's type pair and address (see the data paths).
void K_UDCursorSplitFieldPath(std::string_view path, TN_UDBase*& obj, TK_SPLDataType& type, void*& field,
                              int32_t& consumed);
