// Data vectors: TK_UDVector (one value per position of a code subspace, the
// subspace in its record field CSS), the subspace table TK_UDSSTable (vectors
// of one subspace, such as a code space's "Aliases"), the search for every
// vector of a subspace and the projection filter items. The subspace class
// TK_UDDCSSpace (data_spaces.h) derives from TK_UDVector. Used by the code-space
// operations, the atlas vectors, the importers and the publishers.
//
// Record of a vector (TK_DVector, TK_DSSVector, TK_QzVector: further fields
// may follow the two):
//   0  values  arrayof <element type>  counting data-tree references (0x100)
//   4  CSS     TN_UDBase               counted; the subspace (nil for subspaces)
// Record of a table (TK_DSSTable):
//   0  subspace        TN_UDBase  counted
//   4  element code    Integer    } both 0: any element type
//   8  element flags   32 bits    }
// The code reads these places only after checking the record type's fields
// (an archive may carry any type), so a damaged record counts as no record.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tree/record_object.h"
#include "tree/subtree_scan.h"

class TK_UDDCSpace;
class TK_UDDCSSpace;

// Class codes of the data code-space classes.
constexpr int K_UDDCSpaceCI = 181;
constexpr int K_UDDCSSpaceCI = 182;
constexpr int K_UDVectorCI = 183;
constexpr int K_UDSSTableCI = 186;

class TK_UDVector : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDVector)
  // Class code 183, image 40.
  TK_UDVector();

  // Flag 0x40: the name, ":" and the values' element type name.
  std::string GetDisplayName(int flags = 4) const override;
  // Address of value i (not of record i).
  void* ElemPtr(int32_t ind) override;
  // The values field inside the record, so that generic record-array
  // operations work on the values; the whole record without a valid one.
  p3::HPtr<TK_RArray>* RArrayFieldPtr() override;
  // New values of the type, same count, zero values counting references.
  void ReCreateRArray(TK_SPLDataType type) override;
  // False (nothing done) while another parent or a reference holds the
  // vector; else its entry is deleted from its owner, protection ignored.
  virtual bool DeleteSelf();

  // The record (element 0) when its type has the vector layout, else nil.
  uint8_t* VRecord() const;
  // The values array (nil without a valid record).
  TK_RArray* Values() const;
  int32_t VLength() const { return TK_RArray::ALength(Values()); }
  TK_SPLDataType VElemType() const { return TK_RArray::ElemType(Values()); }
  // The subspace of CSS; nil when it holds nothing or an object of another class.
  TK_UDDCSSpace* GetDCSSpace() const;
  void* PData() const { return TK_RArray::FirstElemPtr(Values()); }
  void* PElem(int32_t i) const { return TK_RArray::ElemPtr(Values(), i >= 0 ? i : -2); }

  // Writes the undefined value into a place that owns nothing yet: -1 for
  // projections, "???" for String, the last special value for Double values
  // of TK_QzVector records (zero without a provider), else zero bytes.
  void GetUndefValue(void* value) const;
  // New values of n elements: all undefined, then value j = old value q[j]
  // where q[j] names an old value (q nil: the leading values kept). Marks
  // the vector changed.
  void RebuildByInds(const int32_t* q, int32_t n);
  // Re-links the vector to another subspace of the same space, values
  // following their elements. False when nothing happens (nil, the same
  // subspace, another space) and when no position was added; the vector is
  // marked changed in every accepted re-link.
  bool ChangeDCSSpace(TK_UDDCSSpace* target);
};

class TK_UDSSTable : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDSSTable)
  // Class code 186, image 31.
  TK_UDSSTable();

  // The record when its type has the table layout, else nil.
  uint8_t* TRecord() const;
  TK_UDDCSSpace* GetDCSSpace() const;
  // The element type the table fixes ((0, 0): any).
  TK_SPLDataType GetElemType() const;
  // A vector on the table's subspace (not added to the table); a fixed
  // element type replaces the given one.
  TK_UDVector* CreateVector(std::string_view name, const void* initValue, TK_SPLDataType elemType,
                            TK_SPLDataType recType = {}, int classCode = K_UDVectorCI);
};

// ---- creation and binding ----
// A vector object of the class (a TK_UDVector class) with one record of
// recType ((0, 0): "TK_DVector") and count values of elemType, each a copy
// of *initValue when given. Unknown type names raise TK_SPLTypeNameError.
TK_UDVector* K_CreateUDVector(std::string_view name, int32_t count, const void* initValue, TK_SPLDataType elemType,
                              TK_SPLDataType recType = {}, int classCode = K_UDVectorCI);
// A vector on the subspace (record type default "TK_DSSVector"), bound to
// it, owned by nobody yet.
TK_UDVector* K_CreateDCSSVector(TK_UDDCSSpace* css, std::string_view name, const void* initValue,
                                TK_SPLDataType elemType, TK_SPLDataType recType = {},
                                int classCode = K_UDVectorCI);
// Binds a vector record to the subspace (counted) and sizes its values to
// the subspace's length; nothing when CSS holds it already.
void K_SetDVectorCSS(TK_UDDCSSpace* css, void* record);
// A table on the subspace with the element type its vectors take.
TK_UDSSTable* K_CreateUDSSTable(TK_UDDCSSpace* css, std::string_view name, int classCode = K_UDSSTableCI,
                                TK_SPLDataType elemType = {}, TK_SPLDataType recType = {});

// The object as a vector, subspace, space or table, or nil when it is of
// another class.
TK_UDVector* K_AsUDVector(TN_UDBase* obj);
TK_UDDCSSpace* K_AsDCSSpace(TN_UDBase* obj);
TK_UDDCSpace* K_AsDCSpace(TN_UDBase* obj);
// The code space of a vector or subspace: its owner's owner (nil when that
// is no space).
TK_UDDCSpace* K_GetOwnerDCSpace(const TN_UDBase* obj);

// ---- the vectors of a subspace ----
class TK_BuildCSSUDVList {
public:
  // Every vector owned in root's sub-tree (root itself included) whose CSS
  // holds css, once each; entries that do not own their object are not
  // entered. The list stays valid until the next build.
  const std::vector<TK_UDVector*>& Build(TN_UDBase* root, TK_UDDCSSpace* css);
  const std::vector<TK_UDVector*>& List() const { return list_; }
  TK_UDDCSSpace* CSS = nullptr;

private:
  std::vector<TK_UDVector*> list_;
};

// ---- filter items ----
// Vectors that are projections (subspaces excluded).
class TK_UDDCSProjFilterItem : public TK_UDFilterItem {
public:
  explicit TK_UDDCSProjFilterItem(uint8_t exprCode = 0) : TK_UDFilterItem(exprCode) {}
  bool Check(TN_UDBase* obj) override;
};
// Projections of a space onto itself.
class TK_UDDCSProjFilterItem1 : public TK_UDDCSProjFilterItem {
public:
  using TK_UDDCSProjFilterItem::TK_UDDCSProjFilterItem;
  bool Check(TN_UDBase* obj) override;
};
