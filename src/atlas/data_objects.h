// Atlas data objects: folders (TK_UDQzFolder), indicator vectors
// (TK_UDQzVector, record TK_QzVector) and tables (TK_UDQzTable) bundling
// vectors with one attribute object per vector, and the logical sub-tree
// through which editors and importers add, move, delete and copy atlas
// objects. The window classes (web_windows.h) build on the common add and
// delete here.
//
// Table layout once it holds anything:
//   [0] "Vectors" (alias "Вектора")   TK_UDSSTable on the table's subspace,
//                                     holding the vectors
//   [1] "Attribs" (alias "Атрибуты")  plain node, attribute i (class 180,
//                                     one TK_QzVAttrs record) for vector i
// Vector i and attribute i move, appear and disappear together; the table's
// logical entries are its vectors.
//
// Copy flags of the logical add: 1 copy, 2 link, 8 link unless the
// container takes any type (35) / only its own type, 0x10 copy only what the
// source entry's parent owns; the table's own: 4 copy the vector and its
// attribute, 0x10 copy the attribute.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "atlas/special_values.h"
#include "codes/data_vectors.h"
#include "tree/objects.h"
#include "tree/record_object.h"

constexpr int K_UDQzVectorCI = 177;
constexpr int K_UDQzTableCI = 187;
// K_UDQzFolderCI (184) is the archive layer's (tree/archives.h).

// System types of the data objects (the whole table is system_types.h's).
enum : int {
  K_qstFolder = 11,
  K_qstTable = 27,
  K_qstVector = 28,
  K_qstVAttrs = 29,
  K_qstAny = 35,  // a container taking any type; an unclassified object
};

// The data objects learn an object's system type, name prefix and type
// caption (CP1251) through TK_QzSysTypeHooks (atlas/hooks.h), which the
// system-type table fills; until then they answer by class code (184
// folder, 187 table, 177 vector) with their prefixes "~F", "~WT", "~VV",
// "~VA".

class TK_UDQzFolder : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDQzFolder)
  TK_UDQzFolder();  // class code 184, image 30

  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;  // common add, type 11
  bool DeleteFromSubTree(const TN_DirEntryPar& entry) override;                 // common delete
  bool DeleteSubTreeChild(int index) override;
  bool CanMoveSubTreeChilds() override { return true; }
  bool CanEditSubTreeChild(int index) override { return true; }
  // Argument: a system type; every type but 28, 29 and 35.
  bool CanAddChildOfClass(int sysType) override;
  bool CanAddChild(const TN_UDBase* obj) override;
};

class TK_UDQzVector : public TK_UDVector {
public:
  N_UD_CLASS(TK_UDQzVector)
  TK_UDQzVector();  // class code 177

  bool DeleteFromSubTree(const TN_DirEntryPar& entry) override;
  // The table (the owner of the entry's parent).
  TN_UDBase* GetSubTreeParent(const TN_DirEntryPar& entry) override;
};

class TK_UDQzTable : public TK_UDRArray {
public:
  N_UD_CLASS(TK_UDQzTable)
  TK_UDQzTable();  // class code 187, image 38

  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool DeleteFromSubTree(const TN_DirEntryPar& entry) override;  // common delete
  bool DeleteSubTreeChild(int index) override;                   // vector i and attribute i
  bool CanMoveSubTreeChilds() override { return true; }
  bool CanEditSubTreeChild(int index) override;  // when the table owns "Vectors"
  int MoveSubTreeChilds(int dest, int src, int count) override;
  bool CanAddChildOfClass(int sysType) override { return sysType == K_qstVector; }
  bool GetSubTreeDE(int index, TN_DirEntryPar& entry) override;
  int GetSubTreeHigh() override;

  TK_UDSSTable* Vectors() const;  // child 0 when it is a subspace table
  TN_UDBase* Attribs() const;     // child 1
  // Creates "Vectors" (on the subspace) and "Attribs" when the table has no
  // child 0; returns child 0.
  TN_UDBase* InitChilds(TK_UDDCSSpace* css);
};

// ---- common add and delete of the logical sub-tree ----
// Container type 35: any type.
bool K_AddChildToSubTreeDef(TN_UDBase* container, const TN_DirEntryPar* entry, int flags, int containerType);
bool K_DeleteSubTreeEntry(TN_UDBase* parent, int index);
// A new object owned by the container: name = type prefix + a number from
// a process-wide counter (unique among live objects, the same in every
// run), made unique among the container's children; the alias made unique
// when there is one.
void K_NameNewSubTreeChild(TN_UDBase* container, TN_UDBase* obj);
// The next number of that counter.
int32_t K_NextNewObjNumber();

// ---- table services ----
TK_UDRArray* K_CreateVAttrsObj(TK_UDQzTable* table, std::string_view name, int32_t count = 1);
// A vector on the table's subspace added to "Vectors" (null without one);
// its values are the undefined value.
TK_UDQzVector* K_CreateTableVector(TK_UDQzTable* table, std::string_view name);
// Adds a vector and its attribute object (names default to "~VV", "~VA",
// aliases to "Вектор", "Атрибут", unique in their folders) and builds the
// attribute's scale (unless buildScale is false: the caller builds it). The
// new vector's index; -1 without "Vectors".
int32_t K_AddTableVector(TK_UDQzTable* table, std::string_view alias = {}, std::string_view name = {},
                         int32_t attrCount = 1, bool buildScale = true);
// Gives a record that K_StartFirstScale started (and that may have been
// changed since) the arrays of the bounds, legend texts and class colours
// of that first scale, as a record made by K_CreateVAttrsObj has them after
// K_BuildVectorScale over no values: those it has none of. Given bounds
// stay, and the legend texts that came sized to them get the first
// scale's texts in their leading places (what a fill that keeps the
// first scale's texts and resizes them to the bounds leaves).
void K_FinishFirstScale(TK_QzVAttrs& attrs);
// Rebuilds the scales from index From (all when negative or beyond the last).
void K_RebuildTableScales(TK_UDQzTable* table, int32_t from, int32_t colorPathInd = -1);
TK_UDQzVector* K_GetTableVector(TK_UDQzTable* table, int32_t index);
TK_UDRArray* K_GetTableVAttrs(TK_UDQzTable* table, int32_t index);
// The first record of an attribute object (null when it holds none).
TK_QzVAttrs* K_VAttrsRecord(TN_UDBase* attrsObj);
int32_t K_IndexOfTableVector(TK_UDQzTable* table, const TN_UDBase* vector);
// First caption of the table + "<br>" + the alias of vector i.
std::string K_GetTableVectorCaption(TK_UDQzTable* table, int32_t index);

// Registers 177 "QzVector", 184 "QzFolder" and 187 "QzTable" and hands the
// last special value to the code-space layer as the undefined value of new
// atlas vector elements.
void K_RegisterQzDataClasses();
