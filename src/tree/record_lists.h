// Small classes and operations built on record arrays: the record-array
// object with free name=value attributes (TK_UDRAList), lists of named record
// arrays kept in line with a column description ("TK_RAList" values), the
// parameter-table object TK_UDRPTab, the filter item of one record type, the
// picker of a record-array object among candidates, and the dispatch that
// finds and runs the registered editor of an object, an array or a value.
// The editors and their registration belong to the form framework, which
// fills the registry at its start-up; until then nothing is found.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"

constexpr int K_UDRAListCI = 38;
constexpr int K_UDRPTabCI = 204;

// A record-array object with an attribute list of name=value lines (null
// while there are none). Table import reads the list.
class TK_UDRAList : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDRAList)
  TK_UDRAList();
  ~TK_UDRAList() override;

  // Binary: after the array, the list's lines (each followed by CR LF) as one string.
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Text: every line as one more attribute of the open tag; reading takes
  // every attribute that no other reader takes.
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool CompareFields(const TN_UDBase* other, int mask, const std::string& path) const override;

  p3::TStringList& Attributes();  // created when first needed
  std::unique_ptr<p3::TStringList> AttrList;
};

// A record-array object whose first record begins with a type pair and a
// class code: the type and class of the children it makes.
class TK_UDRPTab : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDRPTab)
  TK_UDRPTab();
  // A new child of that class and type with one record and its default
  // parameters, put into a free entry under a unique name; null when the
  // first record does not name a usable class.
  TN_UDBase* AddNewChild(std::string_view name);
};

// Codes 38 "RAList" and 204 "UDRPTab".
void K_RegisterRAListClasses();

// ---- lists of named arrays ("TK_RAList" of "TK_RAListItem" records: an
// array reference, then a name) ----
// Index of the first item named name (case ignored); -1 when none or when
// the list's elements are no "TK_RAListItem" records.
int32_t K_IndexOfRAListItem(const TK_RArray* list, std::string_view name);
// Address and type of an item's data: the attributes of an array with
// attributes and no elements; the array slot itself (array type) with
// useArrayType or more than one element; else the first element. An item
// without array gives null and (0, 0).
void K_GetRAListItemData(void* item, void*& data, bool useArrayType, TK_SPLDataType& type);
void K_RAListReorderElems(TK_RArray* list, const int32_t* newToOld, int32_t newCount, const int32_t* freeInds,
                          int32_t nFree, const int32_t* initInds, int32_t nInit);
// Mode bits: 1 rebuild from nothing, 2 remove items that no longer fit,
// 4 add no missing items. True when the list changed; nNew: items appended.
bool K_PrepRAListByColumns(int32_t mode, TK_RArray* list, int32_t count, int32_t& nNew,
                           TN_UDBase* columnsObj = nullptr);

// ---- filter and picker ----
// Passes record-array objects whose type has this code and low flag byte.
class TK_UDFilterExtType : public TK_UDFilterItem {
public:
  TK_UDFilterExtType(uint8_t exprCode, TK_SPLDataType type) : TK_UDFilterItem(exprCode), Type(type) {}
  bool Check(TN_UDBase* obj) override;
  TK_SPLDataType Type;
};

// The object selection dialog over root, started at the path of obj from
// root (GetPathFromRoot with flags 8 and 0x10); objects must pass the
// filter (none: all). True on OK, obj then the chosen object (null when
// nothing was chosen) and path (when given) its path; false on Cancel or
// without a dialog (TK_SelectUDNodeHooks; batch runs), obj unchanged.
bool K_SelectUDNode(TN_UDBase*& obj, TN_UDBase* root, const std::string& caption, TK_UDFilter* filter = nullptr,
                    uint32_t flags = 0, int32_t arg = 0, std::string* path = nullptr);

class TK_TreeViewSelect {
public:
  TK_TreeViewSelect();
  ~TK_TreeViewSelect();
  TK_TreeViewSelect(const TK_TreeViewSelect&) = delete;
  TK_TreeViewSelect& operator=(const TK_TreeViewSelect&) = delete;

  void SetSelType(int32_t recordCount, TK_SPLDataType type);
  // A new candidate with recordCount records of the type (copied from data
  // when given, one value after another).
  TK_UDRArray* AddItem(const void* data, std::string_view name, std::string_view alias = {},
                       std::string_view info = {}, int32_t imgInd = -1);
  // Replaces the candidates by the tree saved in the file.
  void LoadFromFile(std::string_view fileName);
  // Candidates of the select type (counted once; the last one is selected).
  int32_t CountItems();
  bool SelectObj(std::string& pathText);
  // The first record of the selected object (recordCount becomes its number
  // of records); null when none is selected.
  void* GetSelectedData();

  TN_UDBase* Root;
  TN_UDBase* Selected = nullptr;
  TK_SPLDataType SelType;
  int32_t RecordCount = 1;
  TK_UDFilter Filter;
  std::string Caption;
  uint32_t DialogFlags = 0x600;
  int32_t DialogArg = 0;
  int32_t CandidateCount = 0;
};

// ---- edit dispatch ----
// What a registered editor gets besides the data: the frame settings (a
// template a caller may give; the object editor puts the object, its parent
// and, for typed arrays, their type and array there), the type edited, the
// caption, the apply callback (called by the editor form when changes are
// applied and when it closes), the owner form and the show mode (non-zero:
// shown without waiting for it to close).
struct TK_RAFrameSettings {
  TN_UDBase* Obj = nullptr;
  TN_UDBase* Parent = nullptr;
  TK_SPLDataType ArrayType;
  TK_RArray* Array = nullptr;
  uint32_t Options[4] = {0, 0, 0, 0};
};
struct TK_RAEditFuncCont {
  TK_RAFrameSettings Frame;
  TK_SPLDataType DataType;
  std::string Caption;
  std::function<void()> Apply;
  void* OwnerForm = nullptr;
  uint8_t ShowMode = 0;
  // The apply method with the editor's close code (0 applied, 1 cancel all,
  // 2 OK to all, 3 stored, 4 closed otherwise); preferred to Apply when set.
  std::function<bool(void* sender, uint8_t code)> ApplyCode;
  // The window side's own settings of a registered editor (the form editors
  // keep their frame modes here); shared by the entries registered with it.
  std::shared_ptr<void> Ext;
};
// An editor: (address of the data, its context) -> whether the data changed.
using TK_RAEditFunc = bool (*)(void* data, TK_RAEditFuncCont& cont);

// Registers (or re-registers: the context is replaced) an editor under a
// name: a type name, a class name, "prefix:type", "type:class".
void K_RegRAEditFunc(std::string_view name, TK_RAEditFunc func, const TK_RAEditFuncCont& cont = {});
// The registered edit functions' names in the order of their first registration.
std::vector<std::string> K_RAEditFuncNames();
void K_ClearRAEditFuncs();
TK_RAEditFuncCont* K_GetRAEditFuncCont(int32_t index);
// prefix + ":" + typeName first (prefix given), then typeName; -1 when neither.
int32_t K_FindRAEditFunc(std::string_view typeName, std::string_view prefix = {});
bool K_CallRAEditFunc(int32_t index, void* data, bool& changed);
bool K_EditByRAEditFuncName(std::string_view name, void* data, bool& changed, std::string_view caption,
                            void* ownerForm = nullptr, std::function<void()> apply = {},
                            const TK_RAFrameSettings* templ = nullptr, uint8_t showMode = 0,
                            std::function<bool(void*, uint8_t)> applyCode = {});
bool K_EditDataByType(void* data, TK_SPLDataType type, bool& changed, std::string_view caption,
                      std::string_view prefix = {}, void* ownerForm = nullptr, std::function<void()> apply = {},
                      const TK_RAFrameSettings* templ = nullptr, uint8_t showMode = 0);
// TK_RArray.EditRArray: the editor of the array's type (edits the array in
// place through a variable holding it), else its first element by type.
bool K_EditRArray(TK_RArray* a, bool& changed, std::string_view caption, std::string_view prefix = {},
                  void* ownerForm = nullptr, std::function<void()> apply = {},
                  const TK_RAFrameSettings* templ = nullptr, uint8_t showMode = 0);
// The editor of an object: by its class and each ancestor class, then for a
// record-array object by "element type:class", then its array.
bool K_EditUDObjData(TN_UDBase* obj, TN_UDBase* parent, bool& changed, void* ownerForm = nullptr,
                     std::function<void()> apply = {}, uint8_t showMode = 0,
                     std::function<bool(void*, uint8_t)> applyCode = {});
// Class names of an object's class and its ancestors, most derived first,
// for the classes of this library (others register theirs here).
void K_RegisterUDClassAncestry(const TN_UDClassRef& cls, const TN_UDClassRef* parent);
