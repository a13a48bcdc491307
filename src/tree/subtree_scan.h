// Sub-tree walks over the data-tree graph (shared objects, cycles): the
// ancestor stack, the visited list and the scan flags, markers, the walker
// that finds parents and reference nodes, and the object filters of the tree
// views and selection dialogs. Used by archives, references and the editors.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tree/objects.h"

// Scan flags (16 bits, initially 1).
enum : uint16_t {
  K_udsfDefault = 0x1,
  K_udsfOwnedOnly = 0x2,
  K_udsfEmptyEntries = 0x4,
  K_udsfAncestorsToo = 0x8,
  K_udsfPathSearch = 0x10,
  K_udsfNoOwnedDescent = 0x20,
  K_udsfNoForeignDescent = 0x40,
  K_udsfSkipOwned = 0x80,
  K_udsfSkipForeign = 0x100,
};
extern uint16_t K_UDScanFlags;

// The objects whose children are being walked (innermost last).
extern std::vector<TN_UDBase*> K_UDAncestors;
bool K_UDIsAncestor(const TN_UDBase* obj);
// Pushes an object on the ancestor stack for the life of the guard.
struct TK_UDAncestorGuard {
  explicit TK_UDAncestorGuard(TN_UDBase* o) { K_UDAncestors.push_back(o); }
  ~TK_UDAncestorGuard() { K_UDAncestors.pop_back(); }
  TK_UDAncestorGuard(const TK_UDAncestorGuard&) = delete;
  TK_UDAncestorGuard& operator=(const TK_UDAncestorGuard&) = delete;
};

// Visited list: while active, walked objects are listed and get ClassFlags
// K_MarkScanNodeBit, so a shared object is walked once.
void K_UDStartVisitedList();
bool K_UDVisitedListActive();
void K_UDAddVisited(TN_UDBase* obj);
// Clears the visited bit of every listed object and empties the list
// (nothing when no list is active).
void K_ClearSubTreeScanMarks();
// Clears the marks and ends the list.
void K_UDFreeVisitedList();

// Collects, under a root, the parents of an object (or every reference node)
// with the entry texts that reach it.
class TK_ScanUDSubTree {
public:
  struct TEntryText {
    std::string Text;  // "\%<index>" or "!<field name>"
    TN_UDBase* Child;
  };
  std::vector<TN_UDBase*> Parents;
  std::vector<TN_UDBase*> RefNodes;           // one per distinct path
  std::vector<std::vector<TEntryText>> EntryTexts;  // parallel to Parents
  std::vector<std::string> RefPaths;          // sorted
  TN_UDBase* Root = nullptr;
  TN_UDBase* Target = nullptr;

  void Clear();
  void ScanForParents(TN_UDBase* root, TN_UDBase* target, uint16_t scanFlags = K_udsfDefault);
  void ScanForRefs(TN_UDBase* root, uint16_t scanFlags = K_udsfDefault);

private:
  int AddParent(TN_UDBase* parent);
  void AddEntryText(TN_UDBase* parent, TN_UDBase* child, const std::string& field, int index);
  static int ParentsFunc(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string& field,
                         int level, int index);
  static int RefsFunc(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string& field,
                      int level, int index);
  std::unordered_map<TN_UDBase*, int> parentInd_;
};

// One condition of an object filter; ExprCode joins it to the conditions
// before it: 0 and, 1 or, 2 and not, 3 or not.
class TK_UDFilterItem {
public:
  explicit TK_UDFilterItem(uint8_t exprCode = 0) : ExprCode(exprCode) {}
  virtual ~TK_UDFilterItem() = default;
  virtual bool Check(TN_UDBase* obj) = 0;
  uint8_t ExprCode;
};

// Objects whose class code (0 for none) lies in [First, Last].
class TK_UDFilterClassSect : public TK_UDFilterItem {
public:
  TK_UDFilterClassSect(uint8_t exprCode, int first, int last = 0)
      : TK_UDFilterItem(exprCode), First(first), Last(last == 0 ? first : last) {}
  bool Check(TN_UDBase* obj) override;
  int First, Last;
};

// A list of filter items (owned).
class TK_UDFilter {
public:
  TK_UDFilter() = default;
  ~TK_UDFilter();
  TK_UDFilter(const TK_UDFilter&) = delete;
  TK_UDFilter& operator=(const TK_UDFilter&) = delete;
  int AddItem(TK_UDFilterItem* item);
  // Frees count items from index on (count 0: to the end), the last first.
  void DeleteItems(int index, int count = 0);
  int Count() const { return int(items_.size()); }
  TK_UDFilterItem* Item(int i) const { return items_.at(size_t(i)); }
  bool Check(TN_UDBase* obj) const;
  // A missing filter passes everything.
  static bool Check(const TK_UDFilter* filter, TN_UDBase* obj) { return !filter || filter->Check(obj); }

private:
  std::vector<TK_UDFilterItem*> items_;
};
