// The code-dimension classes (codes 32 to 37): code dimensions, sub-dimensions,
// relations, correspondences and the two data-block classes, with the change
// protocol that keeps every index of the current archive in line when a
// dimension's elements are reordered, inserted or deleted. Their records are
// the types of data/spl/K_CSTypes.spl. The editors and the data code spaces
// build on them.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "tree/record_object.h"
#include "tree/subtree_scan.h"

constexpr int K_UDCDimCI = 32;      // "CDim"
constexpr int K_UDCSDimCI = 33;     // "CSDim"
constexpr int K_UDCDCorCI = 34;     // "CDCor"
constexpr int K_UDCSDBlockCI = 35;  // "CSDBlock"
constexpr int K_UDERDBlockCI = 36;  // "ERDBlock"
constexpr int K_UDCDRelCI = 37;     // "CDRel"

class TK_UDCSDim;

// A per-element vector: the array that holds it, the first value, the step
// between values in bytes and the number of values.
struct TK_CDimElemsInfo {
  TK_RArray* Array = nullptr;
  void* Data = nullptr;
  int32_t Step = 0;
  int32_t Count = 0;
};

// Code dimension: one TK_CDim record (codes, names, third texts).
class TK_UDCDIM : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDCDIM)
  TK_UDCDIM();
  void SetDefParams() override;
  // The counted references to this dimension its own sub-dimensions hold
  // (its full sub-dimension at least).
  int OwnChildRefs() const override;

  // A new dimension with one empty TK_CDim record; with an owner it joins
  // the owner's directory under a unique name and gets its full sub-dimension.
  static TK_UDCDIM* CreateAndInit(std::string_view name, TN_UDBase* owner = nullptr, std::string_view aliase = {});
  int32_t ElemCount() const;
  void SetElemCount(int32_t n);
  // Scratch integers, one per element (made on first use).
  int32_t* GetWorkInds();
  // The child "@FullCSDim" (0, 1, ..., count - 1, ordered set), made when absent.
  TK_UDCSDim* GetFullCSDim();
  // With an empty name and no owner: the full sub-dimension. Count < 0: the
  // element count, and the list becomes the identity (an ordered set).
  TK_UDCSDim* CreateCSDim(std::string_view name = {}, int32_t count = -1, std::string_view aliase = {},
                          TN_UDBase* owner = nullptr);
  void SetFullCSDim(int32_t n, TK_UDCSDim* csdim = nullptr);
  // keyObj nil: keyInd -1 the full sub-dimension's indexes, 0 codes, 2 third
  // texts, 1 and 3 names. Else the first child correspondence or data block
  // that gives a vector for (keyObj, keyInd).
  bool GetElemsInfo(TK_CDimElemsInfo& info, TN_UDBase* keyObj, int32_t keyInd);
  bool GetElemsInfoDef(TK_CDimElemsInfo& info, TN_UDBase* keyObj, int32_t keyInd);
  // Rewrites an index list in place for a new list kind; the new length.
  int32_t NormCSDimInds(int32_t oldType, int32_t* inds, int32_t newType, int32_t count);
  void MapIndsToOldPos(int32_t* dest, const int32_t* newInds, int32_t newCount, const int32_t* oldInds,
                       int32_t oldCount);
  void BuildCSDimChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds, int32_t oldCount,
                            std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                            std::vector<int32_t>& freePos);
  // Whether obj (a sub-dimension or relation) takes part in a change of this dimension.
  bool IsDependentCSDim(TN_UDBase* obj, bool withRelations);
  // newOrder[J]: old index of the element at new position J, -1 for a new
  // one. Converts every index of the current archive; the caller then sets
  // the element count and the texts. False when another change is running.
  bool ChangeElems(const int32_t* newOrder, int32_t newCount, bool deleteFlag);

  // Set only during ChangeElems.
  std::vector<int32_t> ConvInds;  // old index -> new index, -1 deleted
  std::vector<TK_UDCSDim*> Dependents;
  bool DeleteMode = false;

private:
  std::vector<int32_t> workInds_;
};

// Sub-dimension: a TK_CSDim array (dimension, kind, element indexes), with
// the change info that data laid along it follows during one change.
class TK_UDCSDim : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDCSDim)
  TK_UDCSDim();
  ~TK_UDCSDim() override;

  static TK_UDCSDim* CreateAndInit(std::string_view name, TN_UDBase* cdim, int32_t count,
                                   std::string_view aliase = {}, TN_UDBase* owner = nullptr);
  virtual void SetCDimChangeInfo(const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                                 int32_t freeCount, const int32_t* initInds, int32_t initCount);
  virtual void ClearCDimChangeInfo();
  // False (outputs untouched) without valid change info.
  virtual bool GetCDimChangeInfo(const int32_t*& newOrder, int32_t& newCount, const int32_t*& freeInds,
                                 int32_t& freeCount, const int32_t*& initInds, int32_t& initCount);
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override;
  // Replaces the list; with rebuildLinked the data laid along it follows
  // first. False when another change is running.
  bool SetInds(const int32_t* inds, int32_t count, bool rebuildLinked);
  // Marks the object converted in the running change (cleared when it ends).
  void MarkChangeDone();
  // Lists the object with the running change, so that its change info and
  // converted flag go when the change ends.
  void ListInChange();

  std::vector<int32_t> CDChangeFreeInds;
  std::vector<int32_t> CDChangeNewOrder;
  std::vector<int32_t> CDChangeInitInds;
  bool CDChangeDone = false;
  bool CDChangeValid = false;

private:
  bool changeListed_ = false;
};

// Relation: a TK_CDRel array (one column per dimension, one row per tuple);
// a sub-dimension by class, its change info describing its rows.
class TK_UDCDRel : public TK_UDCSDim {
public:
  N_UD_CLASS(TK_UDCDRel)
  TK_UDCDRel();

  static TK_UDCDRel* CreateAndInit(std::string_view name, TN_UDBase* const* cdims, int32_t count,
                                   std::string_view aliase = {}, TN_UDBase* owner = nullptr);
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override;
  void CDimLinkedDataRebuild() override;
  // newToOld[J]: old row of new row J (beyond the old rows: a new row).
  // False when another change is running.
  bool SetRowsChange(const int32_t* newToOld, int32_t newCount);
};

// Correspondence: one TK_CDCor record.
class TK_UDCDCor : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDCDCor)
  TK_UDCDCor();

  // primary: a dimension (a private ordered list over it) or a sub-dimension
  // (shared; the secondary list gets 0, 1, 2, ...). secondaryCDim nil: the
  // primary's dimension.
  static TK_UDCDCor* CreateAndInit(std::string_view name, TN_UDBase* primary, TN_UDBase* secondaryCDim,
                                   std::string_view aliase = {}, TN_UDBase* owner = nullptr);
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override;
  void CDimLinkedDataRebuild() override;

  std::vector<int32_t> WorkInds;  // the correspondence editor's scratch
};
// The record of a correspondence; null for anything else.
uint8_t* K_GetCDCorRecord(TN_UDBase* cor);
// The primary list (a shared sub-dimension's records or the private array)
// and the secondary list.
TK_RArray* K_GetCDCorPrimary(TN_UDBase* cor);
TK_RArray* K_GetCDCorSecondary(TN_UDBase* cor);

// Data block: a data-block array with TK_CSDBAttrs attributes.
class TK_UDCSDBlock : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDCSDBlock)
  TK_UDCSDBlock();

  // A new block of the class (extended with er) and block type, its axes
  // from cols and rows (objects or arrays), rowCount rows when the rows axis
  // gives none.
  static TK_UDCSDBlock* CreateAndInit(TK_SPLDataType type, std::string_view name, p3::HRef cols, p3::HRef rows,
                                      std::string_view aliase = {}, TN_UDBase* owner = nullptr,
                                      int32_t rowCount = 0, bool er = false);
  virtual TK_SPLDataType GetComplexType() const;
  // Address of cell (col, row); null outside the matrix.
  virtual void* PCell(int32_t col, int32_t row) const;
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override;
  void CDimLinkedDataRebuild() override;
};

// Extended data block: attributes TK_ERDBAttrs.
class TK_UDERDBlock : public TK_UDCSDBlock {
public:
  N_UD_CLASS(TK_UDERDBlock)
  TK_UDERDBlock();
};

// Whether obj is of the class registered at classCode or of a class derived
// from it among the code-space classes (a relation is a sub-dimension, an
// extended block a data block). Objects of other classes answer false.
bool K_IsCSClass(const TN_UDBase* obj, int classCode);

// The objects of a class, or null when obj is of another class.
TK_UDCDIM* K_AsUDCDim(TN_UDBase* obj);
TK_UDCSDim* K_AsUDCSDim(TN_UDBase* obj);  // relations included
TK_UDCDRel* K_AsUDCDRel(TN_UDBase* obj);
TK_UDCDCor* K_AsUDCDCor(TN_UDBase* obj);
TK_UDCSDBlock* K_AsUDCSDBlock(TN_UDBase* obj);  // extended blocks included

// Names a new code-space object (alias only when given) and, with an owner,
// puts it into the owner's directory under a name unique there.
void K_CSNameAndJoin(TN_UDBase* obj, std::string_view name, std::string_view aliase, TN_UDBase* owner);

// Registers codes 32 to 37 with their tags and class ancestry, and installs
// the share of record-array objects in a dimension change.
void K_RegisterCSClasses();

// ---- the running change ----
// Opened by each initiating call (ChangeElems, SetInds, SetRowsChange); only
// one at a time. When it closes, also through an exception, every
// sub-dimension marked in it loses its change info and converted flag.
class TK_CDimChangeScope {
public:
  TK_CDimChangeScope();
  ~TK_CDimChangeScope();
  TK_CDimChangeScope(const TK_CDimChangeScope&) = delete;
  TK_CDimChangeScope& operator=(const TK_CDimChangeScope&) = delete;
  bool Entered() const { return entered_; }
  static bool Active();

private:
  bool entered_;
};
// Visits every object of the current archive: sub-dimensions and relations
// first, then everything else.
void K_ScanCDimChange(void (*visit)(TN_UDBase* obj, void* data), void* data);
// Length of a conversion array handed with cdim: the running change's own
// array, else the dimension's element count.
int32_t K_CDimConvCount(TN_UDBase* cdim, const int32_t* convInds);
// Whether a block array was already converted (or rebuilt) in the running
// change; marks it. Outside a change always false.
bool K_CDimChangeSeenBlock(const TK_RArray* ra);

// ---- relations ----
// Reorders a relation's rows by its CUDCSDim's valid change info.
void K_CDRelLinkedDataRebuild(TK_RArray* ra);

// ---- data blocks ----
void K_DBlockReorderRows(TK_RArray* ra, const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                         int32_t freeCount, const int32_t* initInds, int32_t initCount);
void K_DBlockReorderCols(TK_RArray* ra, const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                         int32_t freeCount, const int32_t* initInds, int32_t initCount);
void K_DBlockIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag);
void K_DBlockLinkedDataRebuild(TK_RArray* ra);
// Registers the element initialisers of the block cell types.
void K_RegisterDBlockCellInits();

// ---- filter items ----
// Sub-dimensions (relations included) of a list kind; K_cdrAny passes all.
class TK_UDCSDimTypeFilterItem : public TK_UDFilterItem {
public:
  TK_UDCSDimTypeFilterItem(int32_t cdrType, uint8_t exprCode = 0) : TK_UDFilterItem(exprCode), CDRType(cdrType) {}
  bool Check(TN_UDBase* obj) override;
  int32_t CDRType;
};
// The same for relations only.
class TK_UDCDRelTypeFilterItem : public TK_UDFilterItem {
public:
  TK_UDCDRelTypeFilterItem(int32_t cdrType, uint8_t exprCode = 0) : TK_UDFilterItem(exprCode), CDRType(cdrType) {}
  bool Check(TN_UDBase* obj) override;
  int32_t CDRType;
};
