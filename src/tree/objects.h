// Data-tree objects: TN_UDBase with its directory of entries, reference
// counting and ownership, names, the class-code registry, the operation flags
// and the observer through which the tree views follow the directories.
// Every other subsystem builds its data on these objects.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/array_types.h"
#include "platform/heap.h"
#include "platform/managed.h"
#include "platform/strings.h"
#include "platform/win_types.h"

class TN_UDBase;
class TN_SerialBuf;
class TK_SerialTextBuf;
class TK_UDFilter;
struct TN_UDDir;
struct TN_DirEntryPar;

// Directory columns (32-bit cells; the name column holds strings and the
// child column 4-byte object references).
enum : int {
  K_DEFieldCode = 0,    // DECode
  K_DEFieldFlags = 1,   // DEFlags
  K_DEFieldUFlags = 2,  // DEUFlags
  K_DEFieldVFlags = 3,  // DEVFlags: two 16-bit words, word 0 in the low half
  K_DEFieldName = 4,    // DEName
  K_DEFieldChild = 5,   // the child object (counted)
  K_DEFieldVCode = 6,   // VCode of the entry's visual nodes
  K_DEFieldVNodes = 7,  // number of visual nodes built for the entry
};

// DEFlags bits
enum : uint32_t { K_fpDEProtected = 0x1, K_fpDENotMarkSubTree = 0x8 };

// ObjFlags bits
enum : uint32_t {
  K_fpObjProtected = 0x1,
  K_fpObjSkipChilds = 0x10,
  K_fpObjSLSRoot = 0x20,
  K_fpObjSLSText = 0x40,
  K_fpObjSLSReadOnly = 0x80,
  K_fpObjSLSOnDemand = 0x100,
  K_fpObjSLSJoined = 0x200,
  K_fpObjPathNoSelector = 0x2000000,
  K_fpObjPathNoName = 0x4000000,
  K_fpObjPathFirstOnly = 0x8000000,
  K_fpObjNoOwnerAdopt = 0x80000000,
};

// ClassFlags bits
enum : uint32_t {
  K_UDClassCodeMask = 0xFF,
  K_RArrayObjBit = 0x2000,
  K_ChangedSubTreeBit = 0x8000,
  K_ChangedSLSRBit = 0x10000,
  K_KeepAliveBit1 = 0x20000,
  K_KeepAliveBit2 = 0x40000,
  K_HighlightBit = 0x80000,
  K_ChangeMarkBits = 0x18000,
  K_SkipSelfSaveBit = 0x10000000,
  K_MarkerArrayBit = 0x20000000,
  K_VNodesBuildBit = 0x40000000,
  K_MarkScanNodeBit = 0x80000000,
};

// Directory status of the replace and delete operations.
enum : int {
  K_DEReplaceSameObj = 0,
  K_DEReplaceOK = 1,
  K_DEReplaceBadIndex = 2,
  K_DEReplaceProtectedObj = 3,
  K_DEReplaceProtectedEntry = 4,
};

constexpr int K_MaxUDClassCodes = 220;
constexpr int K_UDRefCI = 74;  // class code of the reference node TK_UDRef

// A class of the registry: its name and its virtual constructor.
struct TN_UDClassRef {
  const char* Name;
  TN_UDBase* (*Create)();
};

// The registry members every concrete tree class X declares, in a public
// section: its class record (defined beside the class), its virtual
// constructor and the override giving the record.
#define N_UD_CLASS(X)                               \
  static const TN_UDClassRef ClassRef;              \
  static TN_UDBase* NewInstance() { return new X; } \
  const TN_UDClassRef& ClassType() const override { return ClassRef; }

// One directory entry handed in and out of an object.
struct TN_DirEntryPar {
  TN_UDBase* Child = nullptr;
  TN_UDBase* Parent = nullptr;
  int32_t DirIndex = 0;
  uint32_t DEFlags = 0;
  uint32_t DEVFlags = 0;  // word 0 in bits 0..15, word 1 in bits 16..31
  uint32_t DEUFlags = 0;  // never filled from the directory
  std::string DEName;
  int32_t DECode = 0;
  uint32_t VCode = 0;
  uint16_t VFlags(int i) const { return uint16_t(i == 0 ? DEVFlags & 0xFFFF : DEVFlags >> 16); }
};
using TK_DEArray = std::vector<TN_DirEntryPar>;
void K_ClearDirEntry(TN_DirEntryPar& entry);

using TN_UDArray = p3::HArray<p3::HObj<TN_UDBase>>;
// Pairs (old object, new object) sorted by the old object's identity.
using TK_UDReplaceMap = std::vector<std::pair<TN_UDBase*, TN_UDBase*>>;

// The object's name (Alias false) or alias (Alias true): a 4-byte string
// that tells the name or alias indices of the directories holding the object
// when it changes (see TN_UDBase::NameChanging).
template <bool Alias>
class TN_UDNameField {
public:
  TN_UDNameField() = default;
  TN_UDNameField(const TN_UDNameField&) = delete;
  TN_UDNameField& operator=(const TN_UDNameField& o) { Set(o.v_); return *this; }
  TN_UDNameField& operator=(std::string_view s) { Set(p3::HString(s)); return *this; }
  TN_UDNameField& operator=(const std::string& s) { Set(p3::HString(s)); return *this; }
  TN_UDNameField& operator=(const char* s) { Set(p3::HString(s)); return *this; }
  TN_UDNameField& operator=(const p3::HString& s) { Set(s); return *this; }
  operator std::string_view() const { return v_.view(); }
  operator const p3::HString&() const { return v_; }
  std::string_view view() const { return v_.view(); }
  std::string str() const { return v_.str(); }
  const char* c_str() const { return v_.c_str(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  const p3::HString& H() const { return v_; }
  bool operator==(std::string_view s) const { return v_.view() == s; }

private:
  void Set(const p3::HString& s);
  p3::HString v_;
};
using TN_UDName = TN_UDNameField<false>;
using TN_UDAlias = TN_UDNameField<true>;

// The fields of a data-tree object. Kept in a standard-layout part of its
// own so that the name knows the object it belongs to.
struct TN_UDFields {
  uint32_t ObjFlags = 0;
  TDateTime ObjDateTime = 0;
  uint32_t ObjUFlags[2] = {0, 0};
  uint16_t ObjVFlags[2] = {0, 0};
  TN_UDName ObjName;
  TN_UDAlias ObjAliase;
  p3::HString ObjInfo;
  int32_t ImgInd = 30;
  p3::HString RefPath;  // cached path (transient)
  int32_t RefInd = 0;
  uint32_t ClassFlags = 1;
  int32_t RefCounter = 0;  // entries (and counted fields) that hold the object
  TN_UDDir* DirEntries = nullptr;
  void* FirstVNode = nullptr;
  int32_t Marker = 0;
  TN_IArray Markers;  // the marker array while ClassFlags has K_MarkerArrayBit
  TN_UDBase* Owner = nullptr;  // not counted in RefCounter
};

// Scan callback: (parent, child cell, field name, level, index) -> 0 go on and
// descend, 1 go on without descending, 2 stop, 3 stop and answer false.
// The child is handed by reference: the callback may replace the object.
using TK_ScanTreeFunc = int (*)(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child,
                                const std::string& fieldName, int level, int index);
// Supplies an object for an index of ReorderChilds that holds none.
using TK_UDSupplyFunc = TN_UDBase* (*)(void* context, int index);

// Puts every path cursor that names obj (as its root or at one of its levels)
// off it; an object calls it when it is destroyed (paths.cpp).
void K_UDCursorsForgetObj(const TN_UDBase* obj);

class TN_UDBase : public p3::HeapObject, public TN_UDFields {
public:
  static const TN_UDClassRef ClassRef;
  static TN_UDBase* NewInstance() { return new TN_UDBase; }

  // The virtual constructor's work: class code 1, ImgInd 30, ObjDateTime.
  TN_UDBase();
  virtual ~TN_UDBase();
  TN_UDBase(const TN_UDBase&) = delete;
  TN_UDBase& operator=(const TN_UDBase&) = delete;

  virtual const TN_UDClassRef& ClassType() const { return ClassRef; }
  const char* ClassName() const { return ClassType().Name; }

  // ---- virtual operations ----
  virtual void* GetFieldPointer(std::string_view fieldName) { return nullptr; }
  // Binary form (binary_archive.cpp): the base fields; a derived class writes and
  // reads its own fields after calling the base. A read raises
  // TK_LoadUDDataError on damaged data.
  virtual void AddFieldsToSBuf(TN_SerialBuf& sbuf);
  virtual void GetFieldsFromSBuf(TN_SerialBuf& sbuf);
  // Text form (text_archive.cpp): the base attributes on the open tag just
  // written; true when the entries follow. The reader answers the directory
  // index the entries start at, or -1 when only the close tag follows.
  virtual bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true);
  virtual int GetFieldsFromText(TK_SerialTextBuf& sbuf);
  virtual void CopyFields(const TN_UDBase* src) { CopyBaseFields(src); }
  virtual bool SameType(const TN_UDBase* other) const;
  virtual bool SameFields(const TN_UDBase* other, int mask) const;
  virtual bool CompareFields(const TN_UDBase* other, int mask, const std::string& path) const;
  virtual void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const;
  virtual TN_UDBase* Clone(bool copyFields = false) const;
  virtual std::string SearchPathToObj(TN_UDBase* target, int nameMode);
  virtual void MarkSubTree(int mode = -1, int depth = -1, int index = -1);
  virtual void UnMarkSubTree(int depth = -1, int index = -1);
  virtual bool ScanSubTree(int level, TK_ScanTreeFunc func, void* data);
  virtual std::string GetDisplayName(int flags = 4) const;
  virtual int GetImgInd() const { return ImgInd; }
  virtual bool IsSPLType(std::string_view typeName) const { return false; }
  // logical sub-tree protocol
  virtual bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) { return false; }
  virtual bool DeleteFromSubTree(const TN_DirEntryPar& entry) { return false; }
  virtual bool DeleteSubTreeChild(int index) { return false; }
  virtual bool CanMoveSubTreeChilds() { return false; }
  virtual bool CanEditSubTreeChild(int index) { return false; }
  virtual TN_UDBase* GetSubTreeParent(const TN_DirEntryPar& entry) { return entry.Child; }
  virtual int MoveSubTreeChilds(int dest, int src, int count) { return MoveEntries(dest, src, count); }
  virtual bool CanAddChildOfClass(int classCode) { return false; }
  virtual bool CanAddChild(const TN_UDBase* obj) { return false; }
  virtual bool SubTreeOpt1() { return true; }
  virtual int SubTreeOpt2() { return 0; }
  virtual bool GetSubTreeDE(int index, TN_DirEntryPar& entry);
  virtual int GetSubTreeHigh() { return DirHigh(); }
  virtual bool SubTreeOpt3() { return true; }
  virtual bool SubTreeOpt4() { return true; }
  virtual int CountSubTreeRefs(const TN_UDBase* target);
  // How many of this object's counted references its own children (the
  // entries it owns) hold: when its owner lets it go and no other holder is
  // left, those children are cleared so that the object and they are freed.
  virtual int OwnChildRefs() const { return 0; }
  virtual TN_UDBase* CloneSubTree(int flags);
  virtual bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) { return false; }
  virtual void CDimLinkedDataRebuild() {}
  // Reference building and resolution (references.cpp); record-array objects
  // also follow the references their records hold.
  virtual void ResolveSubTreeRefs();
  virtual void ClearSubTreeRefInfo(TN_UDBase* stop, int flags);
  virtual void BuildSubTreeRefObjs();
  virtual void ReplaceSubTreeRefs(const TK_UDReplaceMap& map);

  // ---- life and identity ----
  // Drops one holder; destroys the object when the last one lets it go.
  static void ReleaseRef(TN_UDBase* obj, TN_UDBase* parent = nullptr);
  int CI() const { return int(ClassFlags & K_UDClassCodeMask); }
  static int CI(const TN_UDBase* obj) { return obj ? obj->CI() : -1; }
  // 32-bit identity (the object's heap reference).
  uint32_t Identity() const { return p3::HeapRef(this); }
  std::string GetUName(int mode = 0) const;
  static std::string GetUName(const TN_UDBase* obj, int mode) { return obj ? obj->GetUName(mode) : std::string(); }
  void SetUName(std::string_view text, int mode = 0);
  void CopyBaseFields(const TN_UDBase* src);

  // ---- directory cells and entries ----
  int DirLength() const;
  int DirHigh() const { return DirLength() - 1; }
  static int DirLength(const TN_UDBase* obj) { return obj ? obj->DirLength() : 0; }
  static int DirHigh(const TN_UDBase* obj) { return obj ? obj->DirHigh() : -1; }
  int DirCapacity() const;
  void SetDirLength(int count);
  int32_t GetDEField(int index, int column) const;  // integer columns and the child's reference
  std::string GetDEName(int index) const;
  TN_UDBase* GetDEChild(int index) const;  // the raw cell, nothing resolved
  void PutDEField(int index, int32_t value, int column);
  void PutDEName(int index, std::string_view name);
  void PutDEChild(int index, TN_UDBase* obj);  // counts the reference; releases nothing
  TN_IArray GetDEFieldArray(int column) const;  // integer columns (not 4 and 5)
  TN_SArray GetDENameArray() const;
  TN_UDArray GetDEChildArray() const;
  int IndexOfDEField(int32_t value, int column, int start = 0) const;
  int IndexOfDEField(std::string_view name, int column, int start = 0) const;  // column 4
  int IndexOfChild(const TN_UDBase* obj, int start = 0) const;
  int IndexOfDECode(int32_t code) const { return code == 0 ? -1 : IndexOfDEField(code, K_DEFieldCode, 0); }
  TN_DirEntryPar GetDirEntry(int index) const;
  void GetDirEntry(int index, TN_DirEntryPar& entry) const { entry = GetDirEntry(index); }
  int PutDirEntry(int index, const TN_DirEntryPar& entry);
  uint32_t NextVCode() const;

  // ---- children ----
  TN_UDBase* DirChild(int index, TN_UDBase* def = nullptr);
  bool PutDirChild(int index, TN_UDBase* obj);
  bool PutDirChildSafe(int index, TN_UDBase* obj);
  int PutDirChildV(int index, TN_UDBase* obj, void* tree = nullptr, int flags = 0);
  int ReplaceDEChild(int index, TN_UDBase* obj);
  int GetFreeDEIndex(int start = -1);
  TN_UDBase* AddOneChild(TN_UDBase* obj, int start = -1);
  TN_UDBase* AddOneChildV(TN_UDBase* obj, int flags = 0, int start = -1, void* tree = nullptr);
  int InsEmptyEntries(int position, int count);
  int InsOneChild(int position, TN_UDBase* obj);
  int MoveEntries(int dest, int src, int count);
  int CheckDEProtection(const TN_DirEntryPar& entry, bool checkEntry) const;
  int RemoveDirEntry(int index);
  int DeleteDirEntry(int index, uint32_t vcode = 0, bool remove = true);
  int DeleteOneChild(TN_UDBase* obj, bool remove = true);
  void ClearChilds(int from = 0, int newLength = -1, int order = -1);
  void ReorderChilds(const int32_t* indices, int count, TK_UDSupplyFunc supply = nullptr, void* context = nullptr);
  int IndexOfChildType(int classCode, int start = 0, int count = 0);
  int IndexOfChildObjName(std::string_view text, int mode = 0, int start = 0, int count = 0) const;
  TN_UDBase* DirChildByObjName(std::string_view text, int mode = 0, int start = 0, int count = 0);
  // Clears the list and adds each existing child's name by mode, the child as the line's object.
  void ChildsToStrings(p3::TStringList& list, int mode = 0);
  // Compares two sub-trees under a mask of fields (0x1: a new comparison).
  static bool CompareTree(TN_UDBase* obj, TN_UDBase* other, int mask, const std::string& path = {});
  bool DeleteSubTreeChilds();

  // ---- names ----
  void CorrectObjName(int maxLength = 0, std::string_view extra = {});
  std::string BuildUniqChildName(std::string_view name, TN_UDBase* obj = nullptr, int mode = 0);
  void SetUniqChildName(TN_UDBase* obj, int mode = 0);

  // ---- paths ----
  bool GetDEByToken(std::string_view token, TN_DirEntryPar& entry, int nameMode = 0);
  // Walks a relative path; the position after the last character used
  // (1-based), negative when the walk failed.
  int GetDEByPath(std::string_view path, TN_DirEntryPar& entry, bool cont = false, int count = 0,
                  int nameMode = 0);
  TN_UDBase* GetObjByPath(std::string_view path, int nameMode = 0);
  std::string GetPathFromRoot(TN_UDBase* root, int nameMode = 0, int flags = 0);
  std::string BuildRefPath();

  // ---- visual nodes (through the installed observer) ----
  void AddChildVNodes(int index, int flags = 0, void* tree = nullptr);
  static void RebuildVNodes(TN_UDBase* obj, int mode = 0, uint32_t vcode = 0);

  // ---- markers (scans) ----
  int32_t GetMarker(int index = -1) const;
  void SetMarker(int32_t value, int index = -1);

  // Resolves a reference node held in an entry in place; gives the object
  // now in the entry (adopting an ownerless one).
  TN_UDBase* ResolveChildRef(int index);

private:
  template <bool>
  friend class TN_UDNameField;
  friend struct TN_UDBusy;
  void NameChanging(std::string_view oldName, std::string_view newName, bool alias);
  void Destroy();
  void DropNameIndex() const;

  uint16_t busy_ = 0;          // nesting of operations that may release this object
  bool pendingFree_ = false;   // the counter reached 0 while busy
  bool destroying_ = false;
};

// ---- class-code registry ----
extern const TN_UDClassRef* K_UDClassRefs[K_MaxUDClassCodes];
extern std::string K_UDClassNames[K_MaxUDClassCodes];
void K_RegisterUDClass(int classCode, const TN_UDClassRef& cls, std::string_view shortName);
// A new object of the class registered at the code; nullptr for a free code.
TN_UDBase* K_CreateUDByClassCode(int classCode);
// Class code of a short name (tag); -1 when none is registered.
int K_GetUDClassIndByTag(std::string_view tag);

// ---- operation flags ----
extern uint32_t K_UDOperateFlags;
// +1 sets the bit (0..12) and counts; -1 counts down and clears it at 0.
void K_UDChangeOperateFlag(int delta, int bit);
// Puts a non-zero 16-bit mode word at bit 14 and up; answers the previous set.
uint32_t K_UDSetModeFlags(uint32_t mode);
inline bool K_UDOperateFlag(int bit) { return (K_UDOperateFlags >> bit) & 1; }
// A counted operation flag (0..12) raised for the life of the guard and
// lowered on every way out; with on false the guard does nothing. Flag 0
// (no reference resolving) is the common one.
class TK_UDOperateFlagScope {
public:
  explicit TK_UDOperateFlagScope(int bit, bool on = true) : bit_(on ? bit : -1) {
    if (bit_ >= 0) K_UDChangeOperateFlag(1, bit_);
  }
  ~TK_UDOperateFlagScope() {
    if (bit_ >= 0) K_UDChangeOperateFlag(-1, bit_);
  }
  TK_UDOperateFlagScope(const TK_UDOperateFlagScope&) = delete;
  TK_UDOperateFlagScope& operator=(const TK_UDOperateFlagScope&) = delete;

private:
  int bit_;
};
extern uint8_t K_UDDeleteFlags;  // bit 0: protection of entries and objects ignored
extern TDateTime K_UDCommonDate;
extern int K_UDDefaultClassCode;
extern TN_UDBase* K_EmptyUDObj;

// The text of a directory status; status 2 raises an assertion.
std::string K_GetUDReplaceErrorText(int status);

// Current date and time as the platform's date-time.
TDateTime K_UDNow();
// Growth rule of directories and arrays: +4 up to 8, +16 up to 64, else +1/4.
int K_UDNewCapacity(int count);

// Asks for an object's fields to be fetched into the cache ahead of a walk
// that reaches it soon (objects of a tree lie scattered in the heap).
inline void K_UDPrefetch(const TN_UDBase* obj) {
  if (!obj) return;
  __builtin_prefetch(obj);
  __builtin_prefetch(reinterpret_cast<const char*>(obj) + 64);
}
