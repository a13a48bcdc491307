// References on save and load: a saved tree stores each object once in full
// and every further occurrence as a reference node (TK_UDRef) carrying the
// object's path and, for shared objects, a reference index unique within the
// save. Loading keeps the nodes, enters indexed objects in the reference-index
// table and then replaces each node by its object (by index, else by path).
// Also turns foreign children into reference nodes, redirects references
// between sub-trees and replaces objects by a map. Used by the binary and text
// archives, copies of sub-trees and the record-array objects.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/objects.h"

// Index given to the last shared object in the current save (0 at its start).
extern int32_t K_UDRefIndCounter;

// Objects read in the current load by reference index. A map, not an array
// sized by the indexes: the indexes come from files.
std::unordered_map<int32_t, TN_UDBase*>& K_UDRefIndTable();

// A place that still holds an unresolved reference node: a directory cell
// (Parent, Index) or a record field (Place, Counted).
struct TK_UDPendingRef {
  TN_UDBase* Parent = nullptr;
  int32_t Index = -1;
  void* Place = nullptr;
  bool Counted = true;
};
struct TK_UDTreeBuildRefControl {
  std::vector<TK_UDPendingRef> Pending;
  int32_t ResolvedCount = 0;  // references resolved in the current pass
  int32_t PendingCount() const { return int32_t(Pending.size()); }
};
extern TK_UDTreeBuildRefControl K_UDBuildRefControl;

// Prepares an entry with an object before a writer writes it. True when the
// object is to be written as a reference; with makeRef the entry's Child then
// is a new reference node (RefCounter 0) that the writer frees after writing.
bool K_PrepDEForSave(TN_DirEntryPar& entry, bool makeRef);
// After an object's fields were read: false for a reference node (no
// children follow); an indexed object is entered in the table.
bool K_RegisterLoadedObj(TN_UDBase* obj);
// False unless resolving is on (operation flag 0 clear) and node is a
// reference node. result: the object by index or path (the caller's place
// then takes it and lets the node go), or the node itself when it stays
// unresolved.
bool K_ResolveRefObj(TN_UDBase* node, TN_UDBase*& result);
// Resolves the child held in a directory cell; pending nodes join the
// pending list. Returns the object now in the cell.
TN_UDBase* K_ResolveChildRef(TN_UDBase* parent, int index, TN_UDBase* child);
// A record field holding a reference node: resolved in place (counted unless
// told otherwise) or, under operation flag 4, left pending. Answers the node
// when it names nothing and is not deferred (the caller reports it).
TN_UDBase* K_ResolveFieldRef(void* place, bool counted);

// The directory part of ResolveSubTreeRefs and ReplaceSubTreeRefs, for
// overrides that mark the object visited themselves.
void K_ResolveDirChildRefs(TN_UDBase* obj);
void K_ReplaceDirChildRefs(TN_UDBase* obj, const TK_UDReplaceMap& map);

// One resolving pass over a sub-tree (flags 1: forget cached paths and
// indexes afterwards, 2: empty the pending list first). Answers the number
// of references newly left pending.
int32_t K_BuildDirectReferences(TN_UDBase* root, int flags);
// Retries every pending place by path (cursor "L@:" on root); answers the
// number still unresolved. The pending list is emptied.
int32_t K_RetryPendingRefs(TN_UDBase* root);

// Forgets the save marks (flag 1: with a visited list, 2: markers too,
// 4: change bits 0x8000 and 0x10000 too).
void ClearRefInfo(TN_UDBase* obj, int flags);
void PrepareSubTreeRefs(TN_UDBase* obj, const std::string* rootPath, bool clear);
int32_t RelinkSubTreeRefs(TN_UDBase* obj, TN_UDBase* from, TN_UDBase* to, bool report);
// The map holds a reference on both objects until it is applied.
void AddToReplaceList(TN_UDBase* oldObj, TN_UDBase* newObj);
void K_ReplaceSubTreeRefsFromList(TN_UDBase* root);
// Finds the new object of an old one in a sorted map; null when absent.
TN_UDBase* K_FindInReplaceMap(const TK_UDReplaceMap& map, const TN_UDBase* oldObj);

// Asks (unless noQuestion) and shows the unresolved-references report; does
// nothing under operation flag 6. The report itself goes through
// TK_UnresolvedRefsHooks; without it the text of the question is logged.
void ShowUnresolvedRefs(TN_UDBase* root, int32_t count, bool noQuestion);
// Number of reference nodes left in a sub-tree's directories and records
// (counted once per place). For tests and reports.
int32_t K_CountRefNodes(TN_UDBase* root);
// The last step of every file load: the pass under flag 4 (when set), the
// retry by path, the report. Answers the number left unresolved.
int32_t FinishTreeLoad(TN_UDBase* root, bool outermost);
// Loads currently running (nested loads are not outermost).
extern int32_t K_UDLoadNesting;
