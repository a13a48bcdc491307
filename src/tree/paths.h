// Data-tree paths: entry tokens and their building, path walks from an
// object, the cached RefPath, named path cursors ("@", "CA", "L@", "URoot")
// and the reference node TK_UDRef that stands for an object by its path.
// Used by archives, scripts, settings and the editors.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/tokenizer.h"
#include "platform/text.h"
#include "tree/objects.h"

// The reference node: RefPath holds the path of the object it stands for.
class TK_UDRef : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDRef)
  TK_UDRef();
  void CopyFields(const TN_UDBase* src) override;
  // Binary form: the base fields, then RefPath; reading names the node after
  // the path's last part (binary_archive.cpp).
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Text form: the base attributes, then the path as the element's content.
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
};

// The tree roots the environment start-up creates (nullptr before it).
extern TN_UDBase* K_MainRootObj;   // "@:"
extern TN_UDBase* K_ArchsRootObj;  // "Archives"
extern TN_UDBase* K_CurArchive;    // current archive ("CA:")

// The one tokenizer of all path walks: delimiters "\:!" (or "\:" while the
// "!" mark is off), names in double quotes with doubled quotes inside.
extern TK_Tokenizer* K_UDPathTokenizer;
TK_Tokenizer& K_UDPathTok();
void K_UDPathExclMarkOff();
void K_UDPathExclMarkOn();

// Token of an entry for paths, by the path-mode bits of its parent. A name
// the bare token would misread (one starting with "%", "|", "#" or "&", "..",
// or holding a blank, a control character, a quote, a backslash, ":" or "!")
// is quoted, its selector after the closing quote.
std::string K_BuildEntryPathToken(const TN_DirEntryPar& entry, int nameMode = 0);
// A name as one path step: quoted when it holds a blank, a control
// character, a double quote, a backslash, ":", "!", "|", "#", "&" or "%", is
// "..", or is empty. Inside the quotes a quote is doubled and a backslash
// before a quote (the name's or the closing one) is doubled; a quoted step
// reads back as that name, never as a selector or "..", and may be followed
// by a selector ("name"|entry).
std::string K_QuotePathName(std::string_view name);
// Clears the cached path of the object and of its owners up to stop.
void K_ClearRefPathUp(TN_UDBase* obj, TN_UDBase* stop = nullptr);

class TK_UDCursor {
public:
  TK_UDCursor(std::string_view name, int nameMode = 0, TN_UDBase* root = nullptr);
  ~TK_UDCursor();
  TK_UDCursor(const TK_UDCursor&) = delete;
  TK_UDCursor& operator=(const TK_UDCursor&) = delete;

  TK_DEArray PathStack;  // element k: the entry taken at level k
  int FailedLevel = -1;
  std::string Rest;      // field path after "!", or the tail of a failed walk
  int NameMode = 0;
  int CurLevel = -1;     // -1: at the root
  int TokenPos = 0;
  int BaseLevel = -1;    // -1: the root
  bool Moved = false;
  TN_UDBase* RootObj = nullptr;
  TN_UDBase* FailedObj = nullptr;  // deepest object a failed walk reached
  // The global root (K_MainRootObj or K_ArchsRootObj) the cursor was put
  // on: when that object is destroyed, K_UDCursorGet puts the cursor onto
  // the object the global names then.
  TN_UDBase** FollowRoot = nullptr;

  // Walks the path (or the rest of the shared tokenizer's text) and moves
  // the cursor there; on failure it stays at the last level reached.
  bool SetPath(std::string_view path);
  bool SetPathCont();
  // The entry a path names, without moving the cursor.
  bool GetDE(TN_DirEntryPar& entry, std::string_view path, bool keep = false);
  bool GetDECont(TN_DirEntryPar& entry);
  TN_UDBase* GetObj(std::string_view path, bool keep = false);
  std::string GetPath(int from = -1000000, int to = 0) const;
  std::string GetFullPath() const;
  std::string GetCursorName() const { return name_; }
  std::string GetCursorPath(std::string_view path) const { return name_ + ":" + std::string(path); }
  TN_UDBase* LevelObj(int level) const;
  TN_DirEntryPar LevelEntry(int level) const;

private:
  bool Walk(bool fromText, std::string_view path);
  std::string name_;
};

struct TK_CursorNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return p3::CompareText(a, b) < 0; }
};
extern std::map<std::string, TK_UDCursor*, TK_CursorNameLess> K_UDCursorList;
// Cursors K_UDCursorGet makes for names it does not know stop at this many
// registered cursors: a further unknown prefix names no cursor (the path
// names nothing). "@", "L@", "CA", "URoot" and "%%%" are always made.
// An object that is destroyed puts every cursor off it
// (K_UDCursorsForgetObj): a cursor whose root or base is gone names nothing
// until it is put on a root again (one that stood on the global or the
// archives root goes onto its successor when it is next named); one that
// lost a level above its base stands at the level below it. The global root
// pointers that name a destroyed object are cleared.
inline constexpr size_t K_UDCursorListMax = 256;
extern TK_UDCursor* K_UDCursorDefault;
extern TK_UDCursor* K_UDGlobalCursor;

void K_UDCursorSetRootObj(TK_UDCursor* cursor, TN_UDBase* root);
TN_UDBase* K_UDCursorRootObj(const TK_UDCursor* cursor);
bool K_UDCursorSetBase(TK_UDCursor* cursor, std::string_view path);
std::string K_UDCursorGetRootPath(const TK_UDCursor* cursor, TN_UDBase* obj);
// The cursor a full path names; the shared tokenizer is left after the prefix.
TK_UDCursor* K_UDCursorGet(std::string_view path);
TK_UDCursor* K_UDCursorGetDefault();
void K_UDCursorSetDefault(std::string_view path);
bool K_UDCursorSetRoot(std::string_view path);
bool K_UDCursorSetPath(std::string_view path);
TN_UDBase* K_UDCursorGetObj(std::string_view path, int nameMode = 0);
// The object a full path names (name mode 0), walked with reference
// resolving off: a reference node met on the way is left as it is, so a path
// through it names nothing and a path ending at it names the node. The
// shared tokenizer's state is kept (a walk in progress may call it). An empty
// path, a missing step or a path text that does not parse names nothing: the
// answer is null, never an exception (an assertion, a program fault, passes).
// The one lookup of stored paths: reference nodes, type paths, code items.
TN_UDBase* K_UDCursorGetObjNoResolve(std::string_view path);
// While one stands (the load of a file that names many objects below its
// root, such as the SPL units' file), K_UDCursorGetObjNoResolve answers a
// path "L@:\a\b" of plain names from root by one name lookup a step, and a
// path it answered before from memory; the answers are those of the walk
// (any other path, and any step it cannot take plainly, is walked). Only for
// a tree that grows while it stands: nothing below root may be removed,
// moved or renamed.
class TK_UDLoadPathsScope {
public:
  explicit TK_UDLoadPathsScope(TN_UDBase* root);
  ~TK_UDLoadPathsScope();
  TK_UDLoadPathsScope(const TK_UDLoadPathsScope&) = delete;
  TK_UDLoadPathsScope& operator=(const TK_UDLoadPathsScope&) = delete;
};
void K_UDCursorSetRootByPath(TN_UDBase* obj, std::string_view path);
TN_UDBase* K_UDCursorForceObj(std::string_view path, bool aliasMode = false);
// Frees every cursor (environment end, tests).
void K_UDFreeCursors();

TK_UDRef* K_MakeRefNode(TN_UDBase* obj);
TN_UDBase* K_ResolveRefByPath(TN_UDBase* node);
