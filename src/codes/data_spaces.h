// Data code spaces: TK_UDDCSpace (numbered elements with code, name and a
// third text), its subspaces TK_UDDCSSpace (ordered selections of elements),
// projections between spaces (Integer vectors on the destination's full
// subspace, owned by the source's "SubSpaces"), the index conversions between
// subspaces and how subspaces, projections and vectors follow a change of a
// space's elements. Used by the importers, the atlas objects, the publishers
// and the code-space editors.
//
// Layout in an archive:
//   "DCSpaces" (alias "Пространства", system folder kind 2)
//     <space> TK_UDDCSpace (system folder kind 1)
//       [0] "SubSpaces" (alias "Подпространства", kind 2)
//             <space's name> full subspace (kind 1, VFlags0 0xBFFF)
//               [0] "Vectors" (alias "Вектора", kind 6, UEFlags0 0x80000001):
//                   the projections into the space (listed, not owned)
//             other subspaces (kind 1), projections from this space
//       [1] "Aliases" (alias "Названия", kind 2) String table on the full subspace
// Record of a space (TK_DCSpace): 0 codes, 4 names, 8 third texts, each
// arrayof String of the element count. Element indexes read from archives
// are checked against the arrays they index: one outside counts as -1.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "codes/data_vectors.h"
#include "platform/strings.h"

// The code-space root of the current archive (nil until initialised).
extern TN_UDBase* K_CurDCSpacesRoot;

class TK_UDDCSpace : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDDCSpace)
  // Class code 181, image 15.
  TK_UDDCSpace();
  // Empties the full subspace's "Vectors" list first: each projection there
  // holds the full subspace through its CSS, a cycle no count would end.
  ~TK_UDDCSpace() override;
  // New spaces: three empty String arrays and the "SubSpaces" folder.
  void SetDefParams() override;

  // Element texts by kind: 0 codes, 1 names, 2 third list (nil when the
  // record is not a space record).
  TK_RArray* ItemsArray(int kind) const;
  int32_t ItemsCount() const;
  TN_UDBase* GetSSpacesDir() const;
  TN_UDBase* GetAliasesDir() const;
  // The full subspace ("SubSpaces" child named like the space), or nil.
  TK_UDDCSSpace* GetFullSSpace() const;
  void CreateAliasesDir();

  // Element index of a code (Latin and Cyrillic case ignored, no trimming,
  // first match), -1 when absent.
  int32_t IndexOfCode(std::string_view code) const;
  // Copies the texts of elements start .. start+count-1 into the string slots
  // at dest, dest + step, ...; start < 0 counts from the end; clipped at the
  // last element. Kinds 0 codes, 1 names, 2 third list, 3 names; others copy
  // nothing.
  void GetItemsInfo(void* dest, int kind, int32_t start, int32_t count, int32_t step) const;
  // One element text (kinds as above); a shared empty string outside.
  const p3::HString* PItemInfo(int kind, int32_t index) const;

  // A new subspace (see the archive layout); an empty name gives the full
  // subspace (the existing one when there is one), count < 0 all elements.
  TK_UDDCSSpace* CreateDCSSpace(std::string_view name, int32_t count, std::string_view alias);
  // Sets the subspace (nil: the full one) to 0 .. count-1.
  void InitFullSSpace(int32_t count, TK_UDDCSSpace* css = nullptr);
  // The first subspace or projection other than the full subspace with
  // exactly these entries; nil when none or len <= 0.
  TK_UDVector* FindSSpaceByInds(const int32_t* inds, int32_t len) const;
  // Before the elements change: q[j] is the old index of new element j (-1:
  // new). Subspaces and projections of this space follow, vectors on the
  // full subspace (found in the current archive) are rebuilt.
  void ApplyItemsChange(const int32_t* q, int32_t n);
};

class TK_UDDCSSpace : public TK_UDVector {
public:
  N_UD_CLASS(TK_UDDCSSpace)
  // Class code 182, image 16.
  TK_UDDCSSpace();
  ~TK_UDDCSSpace() override;

  TK_UDDCSpace* GetDCSpace() const { return K_GetOwnerDCSpace(this); }
  // The entries (Integer values); nil when the values are not Integer.
  const int32_t* Inds() const;
  int32_t Count() const { return Inds() ? VLength() : 0; }
  // Entry p, -1 for an entry outside the space's elements (elementCount < 0:
  // the space's count).
  int32_t Entry(int32_t p, int32_t elementCount = -1) const;
  TN_UDBase* GetVectorsDir() const;
  TN_UDBase* CreateVectorsDir();
  bool IsFull() const;

  // Position of a code, -1 when absent (case ignored, no trimming, first).
  int32_t IndexOfCode(std::string_view code);
  // New entries; with convert the vectors on the subspace follow.
  void SetItemsInds(const int32_t* inds, int32_t count, bool convert);
  void RebuildVectors(const int32_t* q, int32_t n);
  void ReorderVectors(const int32_t* newOrder, int32_t n, const int32_t* freePos, int32_t nFree,
                      const int32_t* initPos, int32_t nInit);
  // Forgets the hashed code list (every change of the entries calls it).
  void DropCodesList() { codes_.reset(); }

private:
  std::unique_ptr<p3::THashedStringList> codes_;
};

// ---- roots ----
// Finds or creates "DCSpaces" in the archive (nil: the current one); first
// forgets the code-space root and the user root (K_CurUserRoot, space_indexes.h).
void K_InitDCSpacesRoot(TN_UDBase* archive);
// A new space in the code-space root with its full subspace and "Aliases".
TK_UDDCSpace* K_CreateDCSpace(std::string_view name, std::string_view alias);

// ---- projections ----
TK_UDVector* K_FindDCSProjection(TK_UDDCSpace* src, TK_UDDCSpace* dst, std::string_view name);
TK_UDVector* K_CreateDCSProjection(TK_UDDCSpace* src, TK_UDDCSpace* dst, std::string_view alias,
                                   std::string_view name);
void K_DeleteDCSProjection(TK_UDVector* proj);
// The owner's owner is a space and the values are Integer (subspaces pass too).
bool K_IsDCSProjection(const TN_UDBase* vector);

// ---- conversions (index arrays of n entries provided by the caller) ----
// out[j] = the position in a of the element that supplies b's position j, or
// -1. False (out untouched) when no projection links the spaces.
bool K_BuildDCSSpacesConvInds(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, TK_UDVector* proj = nullptr);
bool K_BuildDCSSpacesConvIndsByName(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, std::string_view projName);
bool K_BuildDCSSpacesConvIndsAndCount(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, int32_t& count,
                                      std::string_view projName);
// out[j] = inverse(list)[t[j]] over m elements (a later list entry wins);
// t[j] and list entries outside 0 .. m-1 count as -1.
void K_BuildConvIndsByInverse(int32_t* out, const int32_t* t, int32_t n, const int32_t* list, int32_t listLen,
                              int32_t m);
int32_t K_CountDefinedInds(const int32_t* inds, int32_t n);
// Positions of codes in the subspace of a vector; the number found.
int32_t K_GetDCSSpaceIndsByCodes(int32_t* out, TK_UDVector* vector, const std::string* codes, int32_t n);

// K_BuildCSDimChangeInfo over m elements for data laid along oldInds of which
// only oldLimit values exist (a damaged vector may be shorter than its
// subspace): old positions at or beyond oldLimit count as absent.
void K_DCSChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds, int32_t oldCount, int32_t m,
                     int32_t oldLimit, std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                     std::vector<int32_t>& freePos);

// Registers classes 181, 182, 183 and 186 with their tags.
void K_RegisterDCSpaceClasses();
