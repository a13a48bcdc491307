// The drawing library's small routines over the data tree: child names
// unique in a folder, lookup by name and path, copies of objects and
// sub-trees, the changed marks, path texts for reports and the report of
// unresolved references, and the coordinate conversion of every layer and
// visual component of a folder. The editors, the raster frame, the
// components and the map-editing actions share them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/strings.h"
#include "tree/type_codes.h"

class TN_UDBase;
class TK_RArray;
class TN_VNode;

// The map editor's default-objects folder ("DefFont", "DefNFont" ...);
// not counted. The map editor's system tree sets it.
extern TN_UDBase* N_DefObjectsDir;
// The global user-parameter component ("GlobUserParams", a component of
// class 16 in the map editor's system folder) whose user parameters every
// run reaches, the iterators' among them; not counted. The map editor's
// system tree sets it.
extern TN_UDBase* N_GlobUserParams;

// ---- names and lookup ----
// A child name not yet used in Parent (letter case ignored): the prefix
// ("New" when empty) when free, else the prefix with a number counted up
// from 1 appended, or, when its last character is a digit d, put in place
// of that digit counting from d + 1 (Map9 -> Map10, Map19 -> Map110).
std::string N_GetUniqueChildName(TN_UDBase* Parent, std::string_view Prefix);
// The first direct child named Name (letter case ignored), or nullptr.
TN_UDBase* N_GetUObjByName(TN_UDBase* Parent, std::string_view Name);
// The object at the end of a path relative to Root; nullptr for a null
// root or a path that does not resolve.
TN_UDBase* N_GetUObjByPath(TN_UDBase* Root, std::string_view Path, int NameMode = 0);
// A new plain object named uniquely by the prefix, added as Parent's last
// child with visual nodes.
TN_UDBase* N_AddNewUObj(TN_UDBase* Parent, std::string_view Prefix);
// Names Child uniquely by the prefix ("New" when empty) and adds it as
// Parent's last child with visual nodes.
void N_AddUniqueChild(TN_UDBase* Parent, TN_UDBase* Child, std::string_view Prefix);
// Owner is Obj itself or one of the owners above it.
bool N_IsOwnedBy(const TN_UDBase* Obj, const TN_UDBase* Owner);

// The name of the element of the data code space whose code is Code's
// decimal text; "Not Defined!" for a null space or an absent code.
std::string N_CodeToName(int32_t Code, TN_UDBase* DCSpace);

// ---- copies and lists ----
// Dst gets as many children as Src, each entry holding the same object.
void N_CopyChildRefs(TN_UDBase* Src, TN_UDBase* Dst);
// A new object of Obj's class with its fields, marked changed, sharing
// Obj's children; nullptr for nullptr.
TN_UDBase* N_CreateUObjCopy(TN_UDBase* Obj);
// An independent copy of Obj's whole sub-tree (through a binary buffer),
// marked changed throughout; nullptr for nullptr.
TN_UDBase* N_CreateSubTreeCopy(TN_UDBase* Obj);
// The data-tree objects of the visual nodes, in list order (not counted).
void N_TListToUDArray(const std::vector<TN_VNode*>& Nodes, p3::HArray<p3::HObj<TN_UDBase>>& Objs);
// A record array of "TN_UDBase" (references not counted): a record array
// given as ObjOrArray comes back itself with one more reference; an object
// of class ClassCode gives a one-element array holding it; another object
// its direct children of that class in directory order, nullptr when it
// has none; what is neither gives nullptr.
TK_RArray* N_CreateUObjRefsRArray(void* ObjOrArray, int ClassCode);

// ---- changed marks ----
// The object and the section or archive that holds it.
void N_SetChangedFlag(TN_UDBase* Obj);
// The same, a separately stored section marked as such.
void N_SetChangedFlag2(TN_UDBase* Obj);
// The object and every object of its sub-tree.
void N_SetChangedSubTreeFlag(TN_UDBase* Obj);

// ---- path texts and reports ----
// Path flags: 1 names instead of alias-else-name, 2 shortcut through cached
// paths, 4 the cached reference path, 8 the name alone.
enum : uint8_t { N_pfUseNames = 1, N_pfShortcut = 2, N_pfRefPath = 4, N_pfNameOnly = 8 };
// The process-wide default path flags (what Ctrl asks for).
extern uint8_t N_DefPathFlags;
// The path text of Obj for reports (MaxLen 0: whole; a text of MaxLen
// characters or more becomes "..." + its last MaxLen characters + " (" +
// the text + ")").
std::string N_GetRelPathText(TN_UDBase* Obj, TN_UDBase* Root, int32_t MaxLen, uint8_t PathFlags);
// Option word bit 4 gives flag 1, bit 5 flag 2; Shift opens the editor of
// the flags, Ctrl takes the default ones (keys and editor through the path
// flags hooks, draw/hooks.h; without them no key is held).
uint8_t N_GetPathFlags(int32_t Options);
// Adds the report of the unresolved references under Root to Lines and
// answers their number (option bits 1 or 2: details; bit 3: every absent
// object, not only the first 100).
int32_t N_UnresolvedRefsReport(p3::TStringList& Lines, TN_UDBase* Root, int32_t Options);
// The current archive's file name with the extension ".files"; empty when
// the name has no folder part.
std::string N_GetArchFilesDir();

// The object chosen in the shared object-selection dialog, opened on the
// current archive at Start's path with the caption; nullptr when cancelled.
// The dialog is the object selection hooks' (draw/hooks.h); without it
// nothing is chosen.
TN_UDBase* N_SelectUObjByDialog(TN_UDBase* Start, const std::string& Caption);

// ---- the current cell of a record-array grid frame ----
// What the grid frame tells of its current cell. The forms layer's grid
// frame lies below this layer: the editors layer adapts it to this
// interface (tests use a fake).
class TN_RAFrameCells {
public:
  virtual ~TN_RAFrameCells() = default;
  virtual bool HasCurrentCell() const = 0;
  // The type pair of the current column's field.
  virtual TK_SPLDataType CurrentFieldType() const = 0;
  // The address of the current cell's data.
  virtual void* CurrentCellData() const = 0;
};
struct TN_CurRAFrFieldInfo {
  int32_t TypeCode = -1;   // -1: no current cell
  uint32_t TypeFlags = 0;
  std::string Caption;     // the type's display caption
  void* DataPtr = nullptr; // the cell's data, for an array field only
};
// The field of the current cell: its type pair, or for an array field the
// cell's address and, when the array exists, its element type; then the
// caption of the type.
void N_GetCurRAFrFieldInfo(const TN_RAFrameCells* Frame, TN_CurRAFrFieldInfo& Info);
