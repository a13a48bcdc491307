/*
 * Runs a tool window that loads, saves, copies, pastes, deletes and inspects parts of a tree of
 * reference-counted objects, with free routines that do the tree work. The push buttons run their
 * commands in a wrapper that shows tree errors; the commands take the selected root or the current
 * tree view and hand marked nodes or clipboard entries to the routines. Entries are copied out,
 * and their objects held, before a directory changes, because a change may free objects and view
 * nodes. Text editing shares one serial buffer. The window is made on first use, hidden on closing
 * and freed by a separate call.
 */
#include "editors/ui/tree_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "base/binary_buffer.h"
#include "base/file_ops.h"
#include "base/info_watch.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "editors/hooks.h"
#include "editors/page_lists.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/flag_dialogs.h"
#include "forms/dialog_routines.h"
#include "forms/frame_descriptions.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/sections.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"
#include "tree/hooks.h"
#include "tree/type_descriptors.h"
#include "tree/view_updates.h"
#include "tree/virtual_files.h"
#include "tree/visual_tree.h"

using p3::FromQString;
using p3::ToQString;

// Raised only in TeBeep, together with the sound, so other code can tell that a command was
// refused with a beep.
int32_t K_TreeEditBeeps = 0;
// Read once, when the File tab is built; a later change does not reach the name edit of a form
// that already exists.
std::string TK_FormTreeEdit::DefaultArchiveName;

namespace {

// Null until K_GetFormTreeEdit makes the form. The form is created without a parent, so no other
// widget deletes it and K_FreeFormTreeEdit has to.
TK_FormTreeEdit* g_treeEditForm = nullptr;

void TeBeep() {
  ++K_TreeEditBeeps;
  QApplication::beep();
}

// The hourglass for a scope, put back on every way out.
struct TeHourglass {
  // Qt keeps override cursors on a stack, so scopes may nest as long as each push has one pop. A
  // copy of this object would pop twice, hence the deleted copy operations.
  TeHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TeHourglass() { QApplication::restoreOverrideCursor(); }
  TeHourglass(const TeHourglass&) = delete;
  TeHourglass& operator=(const TeHourglass&) = delete;
};

// Gives null both without a main root and when the root has no child of that name, so callers have
// to test the result.
TN_UDBase* TeMainChild(const char* AName) {
  return K_MainRootObj ? K_MainRootObj->DirChildByObjName(AName) : nullptr;
}

// The entry's index in its parent, found by the node's visual code; -1 when
// the entry is gone.
int32_t TeEntryIndex(const TN_VNode* ANode) {
  TN_UDBase* parent = ANode ? ANode->GetParentUObj() : nullptr;
  if (!parent) return -1;
  // The visual code comes first because one object may stand in a directory several times, and a
  // search by object alone would find only one of those entries. A code of 0 identifies no entry.
  if (ANode->VCode != 0) {
    const int32_t i = parent->IndexOfDEField(int32_t(ANode->VCode), K_DEFieldVCode, 0);
    if (i >= 0) return i;
  }
  // The fallback by object also serves a node whose code is no longer found in the parent.
  return parent->IndexOfChild(ANode->VNUDObj);
}

void TeWrongFileName(const std::string& AName) { N_MessageDlg("Wrong file name " + AName, 0, 4, ""); }

void TeShowError(const std::string& AText) { N_MessageDlg(AText, 1, 4, ""); }

// Reads a tree file and then runs AThen, both inside the views' update mode;
// a missing or unopenable file is reported by its name, any other error by
// its text.
bool TeReadTree(const std::string& AName, const std::function<void()>& ARead, const std::function<void()>& AThen) {
  // The name is checked before the views go into update mode; on this way out neither ARead nor
  // AThen has run.
  if (AName.empty() || !K_VFileExists(AName)) {
    TeWrongFileName(AName);
    return false;
  }
  TK_TreeViewsUpdateScope views;
  try {
    ARead();
  } catch (const p3::EFOpenError&) {
    // The handler for the narrower error has to stand before the general one, which would
    // otherwise take it and show its text instead of the file name.
    TeWrongFileName(AName);
    return false;
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
    return false;
  }
  // This runs outside the try block, so an error in the follow-up step is not taken for a read
  // error; it goes on to the TeRun around the command.
  AThen();
  return true;
}

// Writes a tree file; an empty or uncreatable name is reported by its name.
void TeWriteTree(const std::string& AName, const std::function<void()>& AWrite) {
  try {
    // An empty name is turned into the same error that a failed creation raises, so one handler
    // reports both and AWrite is never called with it.
    if (AName.empty()) throw p3::EFCreateError("");
    AWrite();
  } catch (const p3::EFCreateError&) {
    TeWrongFileName(AName);
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
  }
}

// A command of the form: an error of the data tree it meets is shown, never
// passed into the event loop.
template <class F> void TeRun(F AFunc) {
  // Only p3::Exception is caught; an exception of another family still leaves the command.
  try {
    AFunc();
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
  }
}

TK_SerialTextBuf& TeTextBuf() {
  // The buffer is a global made on first use. Its contents last only until the next user fills it,
  // so the callers copy the lines out before they open an editor.
  if (!K_UDSerialTextBuf) K_UDSerialTextBuf = new TK_SerialTextBuf;
  return *K_UDSerialTextBuf;
}

}  // namespace

// ---------------------------------------------------------------- routines

TN_VTree* K_GetActivePageVTree() {
  // The cast gives null both when no page is active and when the active page is of another kind,
  // so the callers need only one test.
  auto* page = dynamic_cast<TN_DTree1Page*>(N_ActiveBasePage);
  return page ? page->VTree() : nullptr;
}

bool K_TreeEditShowText(p3::TStringList& ALines, const std::string& ACaption, bool AViewOnly) {
  // An installed hook takes the place of the built-in text form altogether; the form is fetched
  // only when the hook is empty.
  if (const auto& editText = K_TreeEditTextHooks().EditText) return editText(ALines, ACaption, AViewOnly);
  TK_FormTextEdit* form = K_GetFormTextEdit(nullptr, "K_TreeEditText");
  return form->EditStrings(ALines, ACaption, AViewOnly);
}

// On return ANodes holds only the refused nodes that are still alive. The result is true when
// every entry was deleted, and also for a list that is empty or holds only nulls.
bool K_DeleteMarkedVNodes(std::vector<TN_VNode*>& ANodes, const std::string& AMessage) {
  // Deleting an entry frees the nodes below it, which the list may hold
  // too: the entries are taken before the first deletion and deleted the
  // deepest first (a deletion frees nothing above it, so the parents stay),
  // and a refused node is kept only while its tree still shows it.
  struct Item {
    // After the first deletion this pointer may be dangling. It is only compared with live nodes
    // or handed back once found among them, never followed; the other fields are here so that it
    // need not be.
    TN_VNode* node;
    TN_VTree* tree;
    TN_UDBase* parent;
    uint32_t vcode;
    TN_UDBase* child;
    int32_t level;
  };
  std::vector<Item> items;
  // Everything needed later is read from the nodes now, while all of them are still alive.
  for (TN_VNode* node : ANodes)
    if (node) items.push_back({node, node->VTree, node->GetParentUObj(), node->VCode, node->VNUDObj, node->Level});
  // Levels 1, 3, 2 are worked off as 3, 2, 1. The sort is stable, so nodes of one level keep the
  // order in which they were marked.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.level > b.level; });
  std::vector<Item> refused;
  {
    // The block ends the update scope before the search below walks the view trees.
    TK_TreeViewsUpdateScope views;
    for (const Item& it : items) {
      int32_t index = -1;
      if (it.parent) {
        // The index is looked up for each item in turn, since an earlier deletion in the same
        // parent shifts the later entries: once entry 2 is gone, the old entry 5 is entry 4.
        if (it.vcode != 0) index = it.parent->IndexOfDEField(int32_t(it.vcode), K_DEFieldVCode, 0);
        if (index < 0) index = it.parent->IndexOfChild(it.child);
      }
      // A missing parent leaves the index at -1, and the short-circuit then keeps the null parent
      // from being used. Results from K_DEReplaceBadIndex upward count as a refusal.
      if (index < 0 || it.parent->DeleteDirEntry(index, 0, true) >= K_DEReplaceBadIndex) refused.push_back(it);
    }
  }
  std::vector<TN_VNode*> left;
  for (const Item& it : refused) {
    // Alive when its tree still shows it.
    std::vector<TN_VNode*> walk{it.tree ? it.tree->RootVNode : nullptr};
    bool alive = false;
    while (!walk.empty() && !alive) {
      // The tree is walked with an explicit stack from its root and each node reached is compared
      // by address, so the possibly freed node itself is not read.
      TN_VNode* n = walk.back();
      walk.pop_back();
      if (!n) continue;
      alive = n == it.node;
      for (TN_VNode* c = n->FirstChild; c; c = c->NextSibling) walk.push_back(c);
    }
    if (alive) left.push_back(it.node);
  }
  // The caller's list is replaced even when everything went well, so that no freed node stays in
  // it.
  ANodes = std::move(left);
  if (refused.empty()) return true;
  TeBeep();
  TK_InfoWatch::AddInfoLine(K_InfoWatch, AMessage, 1);
  N_MessageDlg(AMessage, 0, 4, "");
  return false;
}

// The object is written as text, edited, and read back as a new object. AObj is changed only on
// success; the old object is neither released nor replaced in any directory, which is left to the
// caller.
bool K_EditUDTreeAsText(TN_UDBase*& AObj) {
  if (!AObj) return false;
  TK_SerialTextBuf& sbuf = TeTextBuf();
  try {
    K_SaveTreeToText(AObj, sbuf, false);
    sbuf.SaveToFile({});
  } catch (const p3::Exception& e) {
    // A cut text must never be shown as the whole object.
    TeShowError(e.Message());
    return false;
  }
  // The lines are copied because the editor may run other code that uses the shared buffer
  // meanwhile. The buffer is filled again from this copy after the edit.
  p3::TStringList lines = sbuf.Lines;
  if (!K_TreeEditShowText(lines, AObj->GetUName(0), false)) return false;
  TN_UDBase* result = nullptr;
  try {
    sbuf.Init();
    sbuf.Lines = lines;
    bool stopped = false;
    result = K_GetTreeFromText(sbuf, 0, &stopped);
    if (stopped) {
      // A half-read object that nothing counts would leak, so it is released here; one with a
      // positive counter is left to whatever holds it.
      if (result && result->RefCounter <= 0) TN_UDBase::ReleaseRef(result);
      return false;
    }
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
    return false;
  }
  if (!result) return false;
  AObj = result;
  return true;
}

// Unlike K_EditUDTreeAsText this loads the edited text back into the same object, so references to
// it stay valid and no replacement is needed.
bool K_EditUDFieldsAsText(TN_UDBase* AObj) {
  if (!AObj) return false;
  TK_SerialTextBuf& sbuf = TeTextBuf();
  try {
    K_SaveFieldsToText(AObj, sbuf);
    sbuf.SaveToFile({});
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
    return false;
  }
  p3::TStringList lines = sbuf.Lines;
  if (!K_TreeEditShowText(lines, AObj->GetUName(0), false)) return false;
  bool ok = false;
  try {
    sbuf.Init();
    sbuf.Lines = lines;
    ok = K_LoadFieldsFromText(AObj, sbuf);
  } catch (const p3::Exception& e) {
    TeShowError(e.Message());
    return false;
  }
  // The object stays the same, but its view nodes still show the old fields, so they are rebuilt,
  // and only after a successful load.
  if (ok) TN_UDBase::RebuildVNodes(AObj, 1, 0);
  return ok;
}

// Returns the object to go on with: AObj after a cancelled or failed edit, the new object
// otherwise. Without ARoot no reference is changed, and the caller has to put the new object in
// place.
TN_UDBase* K_EditUDTreeAsTextAndReplace(TN_UDBase* AObj, TN_UDBase* ARoot) {
  TN_UDBase* obj = AObj;
  if (!K_EditUDTreeAsText(obj)) return AObj;
  if (!ARoot) return obj;
  TK_TreeViewsUpdateScope views;
  // The pair of old and new object has to be in the list before the next call, which redirects the
  // references below ARoot by that list. The old object may lose its last reference there, so use
  // the returned one afterwards.
  AddToReplaceList(AObj, obj);
  K_ReplaceSubTreeRefsFromList(ARoot);
  return obj;
}

void K_AddDEsFromVNodes(TN_UDBase* ADest, const std::vector<TN_VNode*>& ANodes, bool AClear) {
  if (!ADest) return;
  // The entries are read first: clearing the destination may free nodes.
  TK_DEArray entries;
  for (TN_VNode* node : ANodes) {
    if (!node || !node->VNUDObj) continue;
    TN_DirEntryPar e;
    node->GetDirEntry(e);
    // An entry read without a child takes the node's own object, so every stored entry has a child
    // and the counting below needs no null test.
    if (!e.Child) e.Child = node->VNUDObj;
    entries.push_back(e);
  }
  // Hold the objects while the destination may let them go.
  for (const TN_DirEntryPar& e : entries) ++e.Child->RefCounter;
  // The clipboard may hold the last reference to an object that is being copied into it again;
  // without the extra count it would be freed here, before it is put back.
  if (AClear) ADest->ClearChilds();
  for (const TN_DirEntryPar& e : entries) {
    // The length before the addition is the index of the new entry. The child is put first because
    // the name, code and flags that follow are written into that entry.
    const int32_t i = ADest->DirLength();
    ADest->PutDirChildSafe(i, e.Child);
    ADest->PutDEField(i, int32_t(e.DEFlags), K_DEFieldFlags);
    ADest->PutDEField(i, int32_t(e.DEVFlags), K_DEFieldVFlags);
    ADest->PutDEField(i, e.DECode, K_DEFieldCode);
    ADest->PutDEName(i, e.DEName);
    // The nodes are added last, so the views show the entry with its final name and flags.
    ADest->AddChildVNodes(i);
  }
  // This gives back the extra counts taken above; from here on the destination's own references
  // keep the objects.
  for (const TN_DirEntryPar& e : entries) TN_UDBase::ReleaseRef(e.Child);
}

// Returns the number of entries placed, which includes objects already there in the K_ptSelf case.
// Refused replacements are left out, and a bad argument gives 0. K_PasteNewUDObj and PasteExecute
// both end here.
int32_t K_PasteUDChildren(TN_VTree* AVTree, TN_UDBase* ASrc, int32_t APos, uint32_t ACurDirFlags,
                          uint32_t ACurDEFlags, uint32_t ADescDEFlags, uint32_t ADescDirFlags) {
  (void)ADescDEFlags;
  (void)ADescDirFlags;
  if (!AVTree || !ASrc || APos < K_ptInsert || APos > K_ptSelf) return 0;
  TK_TreeViewsUpdateScope views;
  TN_VNode* cur = AVTree->GetCurVNode();
  TN_UDBase* dest = nullptr;
  int32_t insertAt = -1;  // -1: at the end
  bool self = APos == K_ptSelf;
  // Insert and Add work beside the current node, in its parent's directory; the other positions
  // work inside the current object. A current node without a parent takes the second way for every
  // position, and with no current node the tree's root object is the destination.
  if (cur && (APos == K_ptInsert || APos == K_ptAdd) && cur->GetParentUObj()) {
    dest = cur->GetParentUObj();
    // When the entry is gone the index is -1, which means the end, so Insert then acts like Add.
    if (APos == K_ptInsert) insertAt = TeEntryIndex(cur);
  } else if (cur) {
    dest = cur->VNUDObj;
  } else {
    dest = AVTree->RootUObj;
  }
  if (!dest) return 0;
  // The source entries are taken before anything changes: the source may be
  // the destination itself.
  TK_DEArray entries;
  for (int32_t i = 0; i < ASrc->DirLength(); ++i) {
    TN_DirEntryPar e = ASrc->GetDirEntry(i);
    if (!e.Child) continue;
    entries.push_back(e);
  }
  for (const TN_DirEntryPar& e : entries) ++e.Child->RefCounter;
  // The counts are given back on every way out, an exception included. The guard is declared after
  // the entries and so is destroyed before them, while the list is still there to walk.
  p3::ScopeExit release([&entries] {
    for (const TN_DirEntryPar& e : entries) TN_UDBase::ReleaseRef(e.Child);
  });
  int32_t made = 0;
  for (const TN_DirEntryPar& e : entries) {
    TN_UDBase* obj = e.Child;
    int32_t index = -1;
    bool added = false;
    if (self) {
      // In the Self case a child of the same name decides: another object is replaced in its
      // entry, the same object is left where it is, and with no such child the object is added
      // like any other.
      const int32_t same = dest->IndexOfChildObjName(obj->ObjName.view());
      if (same >= 0 && dest->GetDEChild(same) != obj) {
        TN_DirEntryPar old = dest->GetDirEntry(same);
        // A protected entry or object is not replaced.
        if (dest->CheckDEProtection(old, true) != K_DEReplaceOK && !(K_UDDeleteFlags & 1)) continue;
        // Only the child in the copied entry is changed, so the replaced entry keeps its own name,
        // code and flags and does not take those of the source.
        old.Child = obj;
        if (dest->PutDirEntry(same, old) >= K_DEReplaceBadIndex) continue;
        added = true;  // the old entry's nodes went with it
        index = same;
      } else if (same >= 0) {
        // No node is added for an object that is already there, since its entry would then be
        // shown twice.
        index = same;
      }
    }
    if (index < 0) {
      added = true;
      index = insertAt >= 0 ? dest->InsOneChild(insertAt, obj) : dest->InsOneChild(-1, obj);
      // The position moves on with each insertion to keep the source order: with insertAt 2, three
      // entries land at 2, 3 and 4. Without the step they would come out reversed.
      if (insertAt >= 0) ++insertAt;
      dest->PutDEField(index, int32_t(e.DEFlags), K_DEFieldFlags);
      dest->PutDEField(index, int32_t(e.DEVFlags), K_DEFieldVFlags);
      dest->PutDEField(index, e.DECode, K_DEFieldCode);
      dest->PutDEName(index, e.DEName);
    }
    // The shared empty object belongs to no directory and keeps its name.
    if (obj == K_EmptyUDObj) {
      if (added) dest->AddChildVNodes(index);
      ++made;
      continue;
    }
    if (ACurDEFlags & K_deufChangeOwner) obj->Owner = dest;
    // Only an object owned by the destination is renamed. A mere link shares its object with the
    // owner's directory, where a new name would show as well.
    if (!(ACurDirFlags & K_dmfNoUniqPostfix) && obj->Owner == dest) {
      bool twin = false;
      // Each child of that name is visited, the search starting again at k + 1. A second entry for
      // the same object is no twin, so pasting one object twice does not rename it.
      for (int32_t k = dest->IndexOfChildObjName(obj->ObjName.view()); k >= 0 && !twin;
           k = dest->IndexOfChildObjName(obj->ObjName.view(), 0, k + 1))
        twin = dest->GetDEChild(k) != obj;
      if (twin) obj->ObjName = dest->BuildUniqChildName(obj->ObjName.view(), obj);
    }
    // This waits until the owner and the name are settled, so the new nodes show the final name.
    if (added) dest->AddChildVNodes(index);
    ++made;
  }
  return made;
}

// The object is wrapped in a temporary directory so that K_PasteUDChildren can place it by the
// same rules as clipboard entries. Returns 1 when it was placed and 0 otherwise.
int32_t K_PasteNewUDObj(TN_VTree* AVTree, TN_UDBase* ANewObj, int32_t APos) {
  if (!ANewObj) return 0;
  auto* holder = new TN_UDBase;
  // The holder is created by hand and held by nobody, so it gets the one reference that the
  // release below gives back.
  holder->RefCounter = 1;
  holder->ObjFlags |= K_fpObjNoOwnerAdopt;  // the new object's owner is where it goes
  holder->AddOneChild(ANewObj);
  // Freeing the holder also drops its reference to the object. An object that found no place would
  // die with it unless the caller holds it, as NewPasteExecute does.
  p3::ScopeExit release([holder] { TN_UDBase::ReleaseRef(holder); });
  return K_PasteUDChildren(AVTree, holder, APos, 0x80000000u, 0x80002001u, 0, 0);
}

void K_BuildRefsReport(TN_UDBase* AObj, TN_UDBase* AArchive, p3::TStringList& ALines) {
  ALines.Clear();
  if (!AObj || !AArchive) return;
  TK_ScanUDSubTree scan;
  // The scan fills two lists in step: EntryTexts[i] holds the lines for the entries of Parents[i]
  // that lead to the object.
  scan.ScanForParents(AArchive, AObj);
  constexpr int32_t mode = 3;  // alias or name, cached paths
  auto path = [](TN_UDBase* o, TN_UDBase* root) { return o->GetPathFromRoot(root, mode, 8 | 0x10); };
  size_t total = 0;
  // The heading counts entries, not parents: one parent with two entries and another with one give
  // 3.
  for (const auto& texts : scan.EntryTexts) total += texts.size();
  ALines.Add(std::to_string(total) + "  References to \"" + path(AObj, AArchive) + "\" in \"" +
             (K_MainRootObj ? AArchive->GetPathFromRoot(K_MainRootObj, mode, 8 | 0x10) : AArchive->GetUName(0)) +
             "\" SubTree:");
  ALines.Add("");
  for (size_t i = 0; i < scan.Parents.size(); ++i) {
    TN_UDBase* p = scan.Parents[i];
    // The owner's entries are marked by an asterisk, so the place the object belongs to can be
    // told from plain links to it.
    const bool owner = AObj->Owner == p;
    ALines.Add(std::string("Node \"") + (owner ? "(Owner entry mark by *) " : "") + path(p, AArchive) + "\":");
    for (const auto& t : scan.EntryTexts[i]) ALines.Add((owner ? "*" : "") + t.Text);
    ALines.Add("");
  }
}

void K_BuildUnresolvedList(TN_UDBase* ARoot, p3::TStringList& ALines) {
  ALines.Clear();
  if (!ARoot) return;
  TK_ScanUDSubTree scan;
  // This is the other scan of the same class. It fills the same paired lists, here with children
  // that still stand for an unresolved path, and that path is printed after the arrow.
  scan.ScanForRefs(ARoot);
  size_t total = 0;
  for (const auto& texts : scan.EntryTexts) total += texts.size();
  ALines.Add(std::to_string(total) + "  Unresolved references in \"" + ARoot->GetUName(0) + "\" SubTree:");
  ALines.Add("");
  for (size_t i = 0; i < scan.Parents.size(); ++i) {
    ALines.Add("Node \"" + scan.Parents[i]->GetPathFromRoot(ARoot, 3, 0) + "\":");
    for (const auto& t : scan.EntryTexts[i]) ALines.Add(t.Text + " -> " + t.Child->RefPath.str());
    ALines.Add("");
  }
}

// ---------------------------------------------------------------- the form

namespace {

// The position of an item is the case number in SetRootLevel. The File tab offers the first six
// and the View tab all seven, so an item added before "Main" shifts both lists and the cases.
const char* const TeRootItems[7] = {"Root", "Marked", "CLipBoard1", "CLipBoard2", "SPL", "Files", "Main"};

QLineEdit* TeFlagEdit(QWidget* AParent, QGridLayout* ALay, int ARow, const char* ALabel, const char* AName,
                      const std::string& AText, QPushButton** AButton) {
  QLineEdit* ed = p3::AddLabelledEdit(ALay, ARow, AParent, ALabel, AName);
  ed->setText(ToQString(AText));
  // Without AButton the row has only its label and edit. The button goes into column 2, and its
  // object name is the edit's name with "Btn" added.
  if (AButton) {
    *AButton = new QPushButton("...", AParent);
    (*AButton)->setObjectName(QString(AName) + "Btn");
    (*AButton)->setMaximumWidth(28);
    ALay->addWidget(*AButton, ARow, 2);
  }
  return ed;
}

QPushButton* TeButton(QWidget* AParent, QLayout* ALay, const char* AText, const char* AName) {
  QPushButton* b = p3::NewButton(AParent, AName, AText);
  ALay->addWidget(b);
  return b;
}

QCheckBox* TeCheck(QWidget* AParent, QLayout* ALay, const char* AText, const char* AName, bool AOn) {
  auto* c = new QCheckBox(AText, AParent);
  c->setObjectName(AName);
  c->setChecked(AOn);
  ALay->addWidget(c);
  return c;
}

// The button ids are the positions in ATexts, counted from 0, and the callers use checkedId as a
// value. The order of the texts is therefore part of the logic: the "Where to" texts have to
// follow the K_pt constants.
QButtonGroup* TeRadios(QWidget* AParent, QLayout* ALay, std::initializer_list<const char*> ATexts, int AChecked) {
  auto* g = new QButtonGroup(AParent);
  int i = 0;
  for (const char* t : ATexts) {
    auto* r = new QRadioButton(t, AParent);
    g->addButton(r, i);
    ALay->addWidget(r);
    if (i == AChecked) r->setChecked(true);
    ++i;
  }
  return g;
}

}  // namespace

TK_FormTreeEdit::TK_FormTreeEdit(QWidget* AParent) : QWidget(AParent, Qt::Window) {
  setObjectName("K_FormTreeEdit");
  setWindowTitle("Tree Editor");
  auto* lay = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  lay->addWidget(PageControl);
  auto* tabFile = new QWidget(PageControl);
  auto* tabView = new QWidget(PageControl);
  auto* tabEdit = new QWidget(PageControl);
  PageControl->addTab(tabFile, "File");
  PageControl->addTab(tabView, "View");
  PageControl->addTab(tabEdit, "Edit");
  // All three tabs have to be built before the calls below, which work across them: SetRootLevel,
  // for one, sets a combo box on the File tab and another on the View tab.
  BuildFileTab(tabFile);
  BuildViewTab(tabView);
  BuildEditTab(tabEdit);
  PageControl->setCurrentWidget(tabEdit);
  FillTypeLists();
  SetRootLevel(0);
  ApplyPasteFlagsSet();
  // The box takes its state from the global flag. Setting it in code does not emit clicked, so
  // IgnUnresolvedClick does not run.
  chbIgnUnresolved->setChecked(K_UDOperateFlag(6));
  // The words in the edits are first stored as those of the shown action, and then the words of
  // Load are displayed, to match the radio button checked at the start.
  ShowActionFlags(0);
  RebuildPathsList();
}

void TK_FormTreeEdit::BuildFileTab(QWidget* ATab) {
  auto* lay = new QVBoxLayout(ATab);
  auto* gbFile = new QGroupBox("File/Memory", ATab);
  auto* fl = new QVBoxLayout(gbFile);
  auto* nameRow = new QHBoxLayout;
  edFileName = new QLineEdit(ToQString(DefaultArchiveName), gbFile);
  edFileName->setObjectName("edFileName");
  nameRow->addWidget(edFileName);
  bnFileName = TeButton(gbFile, nameRow, "...", "bnFileName");
  fl->addLayout(nameRow);
  auto* rootRow = new QHBoxLayout;
  rootRow->addWidget(new QLabel("Root Level:", gbFile));
  cbRootLevel = new QComboBox(gbFile);
  cbRootLevel->setObjectName("cbRootLevel");
  // "Main" is left out of this list; choosing it on the View tab leaves this box without a
  // selection.
  for (int i = 0; i < 6; ++i) cbRootLevel->addItem(TeRootItems[i]);
  rootRow->addWidget(cbRootLevel);
  fl->addLayout(rootRow);
  auto* bnRow = new QHBoxLayout;
  bnLoad = TeButton(gbFile, bnRow, "Load", "bnLoad");
  bnSave = TeButton(gbFile, bnRow, "Save", "bnSave");
  bnImport = TeButton(gbFile, bnRow, "Import", "bnImport");
  bnExport = TeButton(gbFile, bnRow, "Export", "bnExport");
  fl->addLayout(bnRow);
  chbSysTextFormat = TeCheck(gbFile, fl, "Sys Text Format", "chbSysTextFormat", false);
  auto* gbAction = new QGroupBox(" Action ", gbFile);
  auto* al = new QHBoxLayout(gbAction);
  rgAction = TeRadios(gbAction, al, {"Load", "Save", "Import", "Export"}, 0);
  fl->addWidget(gbAction);
  gbFileCurFlags = new QGroupBox(" Current Flags ", gbFile);
  auto* cl = new QGridLayout(gbFileCurFlags);
  QPushButton *b1, *b2, *b3, *b4;
  edFileCurDirFlags = TeFlagEdit(gbFileCurFlags, cl, 0, "Directory:", "edFileCurDirFlags", "$00001200", &b1);
  edFileCurDEFlags = TeFlagEdit(gbFileCurFlags, cl, 1, "DirEntry:", "edFileCurDEFlags", "$40002001", &b2);
  fl->addWidget(gbFileCurFlags);
  gbFileDescFlags = new QGroupBox(" Descend Flags ", gbFile);
  auto* dl = new QGridLayout(gbFileDescFlags);
  edFileDescDirFlags = TeFlagEdit(gbFileDescFlags, dl, 0, "Directory:", "edFileDescDirFlags", "$00000000", &b3);
  edFileDescDEFlags = TeFlagEdit(gbFileDescFlags, dl, 1, "DirEntry:", "edFileDescDEFlags", "$00000000", &b4);
  fl->addWidget(gbFileDescFlags);
  lay->addWidget(gbFile);
  // The words of each action: directory, entry, descend directory and entry.
  for (int a = 0; a < 4; ++a) {
    actionFlags_[a][0] = "$00001200";
    // The reading actions, Load and Import, start with another entry word than the writing ones,
    // Save and Export.
    actionFlags_[a][1] = a == 0 || a == 2 ? "$40002001" : "$40000001";
    actionFlags_[a][2] = actionFlags_[a][3] = "$00000000";
  }

  auto* gbCursors = new QGroupBox(" Cursors ", ATab);
  auto* cul = new QVBoxLayout(gbCursors);
  auto* modeRow = new QHBoxLayout;
  rgCursorMode = TeRadios(gbCursors, modeRow, {"Root path", "Cur. path"}, 0);
  cul->addLayout(modeRow);
  cul->addWidget(new QLabel("Paths:", gbCursors));
  cbPaths = p3::NewComboBox(gbCursors, "cbPaths", true);
  cul->addWidget(cbPaths);
  cul->addWidget(new QLabel("New:", gbCursors));
  edNewPath = new QLineEdit(gbCursors);
  edNewPath->setObjectName("edNewPath");
  cul->addWidget(edNewPath);
  lay->addWidget(gbCursors);
  lay->addStretch();

  // The activated signal comes only from the user's choice, so the setCurrentIndex calls in
  // SetRootLevel do not lead back here.
  connect(cbRootLevel, &QComboBox::activated, this, [this](int i) { SetRootLevel(i); });
  connect(bnLoad, &QPushButton::clicked, this, [this] { TeRun([this] { LoadExecute(); }); });
  connect(bnSave, &QPushButton::clicked, this, [this] { TeRun([this] { SaveExecute(); }); });
  connect(bnImport, &QPushButton::clicked, this, [this] { TeRun([this] { ImportExecute(); }); });
  connect(bnExport, &QPushButton::clicked, this, [this] { TeRun([this] { ExportExecute(); }); });
  connect(bnFileName, &QPushButton::clicked, this, [this] { TeRun([this] { FileNameExecute(); }); });
  connect(rgAction, &QButtonGroup::idClicked, this, [this](int a) { ShowActionFlags(a); });
  connect(b1, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edFileCurDirFlags, true); }); });
  connect(b2, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edFileCurDEFlags, false); }); });
  connect(b3, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edFileDescDirFlags, true); }); });
  connect(b4, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edFileDescDEFlags, false); }); });
  connect(rgCursorMode, &QButtonGroup::idClicked, this, [this](int) { RebuildPathsList(); });
  connect(edNewPath, &QLineEdit::returnPressed, this, [this] { ApplyNewPath(); });
  edNewPath->installEventFilter(this);
  // textEdited fires for typing only. With textChanged, the setEditText in RebuildPathsList would
  // call the handler again and again.
  connect(cbPaths->lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { PathsTextChanged(); });
  connect(cbPaths, &QComboBox::activated, this, [this](int) { PathsTextChanged(); });
}

void TK_FormTreeEdit::BuildViewTab(QWidget* ATab) {
  auto* lay = new QVBoxLayout(ATab);
  auto* gbNew = new QGroupBox(" New page ", ATab);
  auto* nl = new QHBoxLayout(gbNew);
  nl->addWidget(new QLabel("Root Level :", gbNew));
  cbPageRootLevel = new QComboBox(gbNew);
  cbPageRootLevel->setObjectName("cbPageRootLevel");
  for (const char* t : TeRootItems) cbPageRootLevel->addItem(t);
  nl->addWidget(cbPageRootLevel);
  bnPWin = TeButton(gbNew, nl, "PWin", "bnPWin");
  bnPage = TeButton(gbNew, nl, "Page", "bnPage");
  lay->addWidget(gbNew);

  auto* gbAttrs = new QGroupBox(" Show Attributes ", ATab);
  auto* sl = new QGridLayout(gbAttrs);
  chbVTree = new QCheckBox("VTRee", gbAttrs);
  chbVTree->setChecked(true);
  chbMemo = new QCheckBox("Memo", gbAttrs);
  chbMemo->setChecked(true);
  chbHorSplit = new QCheckBox("Horisontal split", gbAttrs);
  sl->addWidget(chbVTree, 0, 0);
  sl->addWidget(chbMemo, 0, 1);
  sl->addWidget(chbHorSplit, 0, 2);
  sl->addWidget(new QLabel("Show levels:", gbAttrs), 1, 0);
  cbShowLevels = new QComboBox(gbAttrs);
  cbShowLevels->setObjectName("cbShowLevels");
  cbShowLevels->addItem("Show all");
  // The index of an item is also its level, with 0 for all levels, so currentIndex is handed to
  // the page and the tree as it is.
  for (int i = 1; i <= 9; ++i) cbShowLevels->addItem(QString::number(i));
  sl->addWidget(cbShowLevels, 1, 1);
  sl->addWidget(new QLabel("Visual flags number:", gbAttrs), 2, 0);
  cbVFlagsNumber = new QComboBox(gbAttrs);
  cbVFlagsNumber->setObjectName("cbVFlagsNumber");
  cbVFlagsNumber->addItems({"0", "1"});
  sl->addWidget(cbVFlagsNumber, 2, 1);
  sl->addWidget(new QLabel("Tree visual flags:", gbAttrs), 3, 0);
  edTreeVFlags = new QLineEdit("$4080", gbAttrs);
  edTreeVFlags->setObjectName("edTreeVFlags");
  sl->addWidget(edTreeVFlags, 3, 1);
  bnTreeVFlags = new QPushButton("...", gbAttrs);
  bnTreeVFlags->setObjectName("bnTreeVFlags");
  sl->addWidget(bnTreeVFlags, 3, 2);
  lay->addWidget(gbAttrs);

  auto* gbActive = new QGroupBox(" Active page ", ATab);
  auto* acl = new QVBoxLayout(gbActive);
  auto* acRow = new QHBoxLayout;
  bnRebuildVTree = TeButton(gbActive, acRow, "Rebuild VTree", "bnRebuildVTree");
  bnResortDir = TeButton(gbActive, acRow, "Resort Dir", "bnResortDir");
  bnRebuildPage = TeButton(gbActive, acRow, "Rebuild Page", "bnRebuildPage");
  acl->addLayout(acRow);
  auto* gbEmpty = new QGroupBox(" Directory Empty Entries ", gbActive);
  auto* el = new QHBoxLayout(gbEmpty);
  bnShowEmpty = TeButton(gbEmpty, el, "Show", "bnShowEmpty");
  bnHideEmpty = TeButton(gbEmpty, el, "Hide", "bnHideEmpty");
  acl->addWidget(gbEmpty);
  lay->addWidget(gbActive);

  auto* gbRefs = new QGroupBox(" References ", ATab);
  auto* rl = new QHBoxLayout(gbRefs);
  bnToSelected = TeButton(gbRefs, rl, "To selected", "bnToSelected");
  bnUnresolved = TeButton(gbRefs, rl, " Unresolved ", "bnUnresolved");
  chbIgnUnresolved = TeCheck(gbRefs, rl, "Ign. Unresolved", "chbIgnUnresolved", false);
  lay->addWidget(gbRefs);
  lay->addStretch();

  connect(cbPageRootLevel, &QComboBox::activated, this, [this](int i) { SetRootLevel(i); });
  connect(bnPWin, &QPushButton::clicked, this, [this] { TeRun([this] { PWinExecute(); }); });
  connect(bnPage, &QPushButton::clicked, this, [this] { TeRun([this] { PageExecute(); }); });
  connect(bnRebuildVTree, &QPushButton::clicked, this, [this] { TeRun([this] { RebuildVTreeExecute(); }); });
  connect(bnResortDir, &QPushButton::clicked, this, [this] { TeRun([this] { ResortDirExecute(); }); });
  connect(bnRebuildPage, &QPushButton::clicked, this, [this] { TeRun([this] { RebuildPageExecute(); }); });
  connect(bnTreeVFlags, &QPushButton::clicked, this, [this] { TeRun([this] { TreeVFlagsExecute(); }); });
  connect(bnShowEmpty, &QPushButton::clicked, this, [this] { TeRun([this] { ShowEmptyExecute(true); }); });
  connect(bnHideEmpty, &QPushButton::clicked, this, [this] { TeRun([this] { ShowEmptyExecute(false); }); });
  connect(bnToSelected, &QPushButton::clicked, this, [this] { TeRun([this] { ToSelectedExecute(); }); });
  connect(bnUnresolved, &QPushButton::clicked, this, [this] { TeRun([this] { UnresolvedExecute(); }); });
  connect(chbIgnUnresolved, &QCheckBox::clicked, this, [this] { IgnUnresolvedClick(); });
}

void TK_FormTreeEdit::BuildEditTab(QWidget* ATab) {
  auto* lay = new QVBoxLayout(ATab);
  auto* gbPaste = new QGroupBox(" Paste parameters", ATab);
  auto* pl = new QVBoxLayout(gbPaste);
  auto* setRow = new QHBoxLayout;
  setRow->addWidget(new QLabel("Paste Flags Set:", gbPaste));
  cbPasteFlagsSet = new QComboBox(gbPaste);
  cbPasteFlagsSet->setObjectName("cbPasteFlagsSet");
  // The order matters: index 0 makes PasteExecute copy the objects themselves, and
  // ApplyPasteFlagsSet picks the entry word by the same index.
  cbPasteFlagsSet->addItems({"Paste Full Copy", "Paste Links Copy", "Paste To Owner Copy"});
  setRow->addWidget(cbPasteFlagsSet);
  pl->addLayout(setRow);
  auto* gbWhere = new QGroupBox(" Where to ", gbPaste);
  auto* wl = new QHBoxLayout(gbWhere);
  rgWhereTo = TeRadios(gbWhere, wl, {"Insert", "Child", "Add", "Self"}, K_ptAdd);
  pl->addWidget(gbWhere);
  auto* gbCur = new QGroupBox(" Current Flags ", gbPaste);
  auto* cl = new QGridLayout(gbCur);
  edCurDirFlags = TeFlagEdit(gbCur, cl, 0, "Directory:", "edCurDirFlags", "$40001000", &bnCurDirFlags);
  edCurDEFlags = TeFlagEdit(gbCur, cl, 1, "DirEntry:", "edCurDEFlags", "$40000000", &bnCurDEFlags);
  pl->addWidget(gbCur);
  auto* gbDesc = new QGroupBox(" Descend Flags ", gbPaste);
  auto* dl = new QGridLayout(gbDesc);
  edDescDirFlags = TeFlagEdit(gbDesc, dl, 0, "Directory:", "edDescDirFlags", "$00000000", &bnDescDirFlags);
  edDescDEFlags = TeFlagEdit(gbDesc, dl, 1, "DirEntry:", "edDescDEFlags", "$00000000", &bnDescDEFlags);
  pl->addWidget(gbDesc);
  lay->addWidget(gbPaste);

  auto* gbClip = new QGroupBox(" ClipBoard ", ATab);
  auto* cbl = new QVBoxLayout(gbClip);
  auto* clipRow = new QHBoxLayout;
  bnCut = TeButton(gbClip, clipRow, "Cut", "bnCut");
  bnCopy = TeButton(gbClip, clipRow, "Copy", "bnCopy");
  bnPaste = TeButton(gbClip, clipRow, "Paste", "bnPaste");
  cbl->addLayout(clipRow);
  chbClearClipboard = TeCheck(gbClip, cbl, "Clear Clipboard before adding", "chbClearClipboard", true);
  cbClipboard = new QComboBox(gbClip);
  cbClipboard->setObjectName("cbClipboard");
  // CurClipboardRoot goes by the index and not by the text: 1 is the second clipboard, anything
  // else the first.
  cbClipboard->addItems({"Cli[pboard1", "Cli[pboard2"});
  cbl->addWidget(cbClipboard);
  lay->addWidget(gbClip);

  auto* gbNew = new QGroupBox(" New ", ATab);
  auto* nl = new QGridLayout(gbNew);
  nl->addWidget(new QLabel("UObj Type :", gbNew), 0, 0);
  cbUObjType = new QComboBox(gbNew);
  cbUObjType->setObjectName("cbUObjType");
  nl->addWidget(cbUObjType, 0, 1);
  nl->addWidget(new QLabel("SPLType :", gbNew), 1, 0);
  cbSPLType = new QComboBox(gbNew);
  cbSPLType->setObjectName("cbSPLType");
  nl->addWidget(cbSPLType, 1, 1);
  bnNewPaste = new QPushButton("Paste", gbNew);
  bnNewPaste->setObjectName("bnNewPaste");
  nl->addWidget(bnNewPaste, 2, 1);
  lay->addWidget(gbNew);

  auto* gbSel = new QGroupBox(" Selected ", ATab);
  auto* sel = new QHBoxLayout(gbSel);
  bnDelete = TeButton(gbSel, sel, "Delete", "bnDelete");
  bnControlData = TeButton(gbSel, sel, "Control Data", "bnControlData");
  bnTreeText = TeButton(gbSel, sel, "Tree Text", "bnTreeText");
  chbTextSysFormat = TeCheck(gbSel, sel, "- system text format", "chbTextSysFormat", false);
  chbOnlyFields = TeCheck(gbSel, sel, "- only fields", "chbOnlyFields", false);
  lay->addWidget(gbSel);
  lay->addStretch();

  connect(cbPasteFlagsSet, &QComboBox::activated, this, [this](int) { ApplyPasteFlagsSet(); });
  connect(bnCurDirFlags, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edCurDirFlags, true); }); });
  connect(bnCurDEFlags, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edCurDEFlags, false); }); });
  connect(bnDescDirFlags, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edDescDirFlags, true); }); });
  connect(bnDescDEFlags, &QPushButton::clicked, this, [this] { TeRun([this] { EditFlagsWord(edDescDEFlags, false); }); });
  connect(bnCut, &QPushButton::clicked, this, [this] { TeRun([this] { CutExecute(); }); });
  connect(bnCopy, &QPushButton::clicked, this, [this] { TeRun([this] { CopyExecute(); }); });
  connect(bnPaste, &QPushButton::clicked, this, [this] { TeRun([this] { PasteExecute(); }); });
  connect(bnNewPaste, &QPushButton::clicked, this, [this] { TeRun([this] { NewPasteExecute(); }); });
  connect(bnDelete, &QPushButton::clicked, this, [this] { TeRun([this] { DeleteExecute(); }); });
  connect(bnControlData, &QPushButton::clicked, this, [this] { TeRun([this] { ControlDataExecute(); }); });
  connect(bnTreeText, &QPushButton::clicked, this, [this] { TeRun([this] { TreeTextExecute(); }); });
}

void TK_FormTreeEdit::FillTypeLists() {
  cbUObjType->clear();
  // The class code is kept as item data, because the list has gaps and its positions are not the
  // codes. The -1 makes NewPasteExecute take the shared empty object.
  cbUObjType->addItem("EmptyObj", -1);
  for (int code = 0; code < K_MaxUDClassCodes; ++code)
    if (const TN_UDClassRef* c = K_UDClassRefs[code]) cbUObjType->addItem(c->Name, code);
  // The first real class is preferred to "EmptyObj" when there is one.
  cbUObjType->setCurrentIndex(cbUObjType->count() > 1 ? 1 : 0);
  cbSPLType->clear();
  p3::TStringList names;
  K_GetSPLTypeNamesList(names);
  for (int i = 0; i < names.Count(); ++i) cbSPLType->addItem(ToQString(names[i]));
  cbSPLType->setCurrentIndex(0);
}

void TK_FormTreeEdit::ShowActionFlags(int32_t AAction) {
  // The shown action's words are kept before the next action's are shown.
  actionFlags_[shownAction_][0] = FromQString(edFileCurDirFlags->text());
  actionFlags_[shownAction_][1] = FromQString(edFileCurDEFlags->text());
  actionFlags_[shownAction_][2] = FromQString(edFileDescDirFlags->text());
  actionFlags_[shownAction_][3] = FromQString(edFileDescDEFlags->text());
  // An action out of range still has the shown words stored, but the display and shownAction_ stay
  // as they are.
  if (AAction < 0 || AAction > 3) return;
  shownAction_ = AAction;
  edFileCurDirFlags->setText(ToQString(actionFlags_[AAction][0]));
  edFileCurDEFlags->setText(ToQString(actionFlags_[AAction][1]));
  edFileDescDirFlags->setText(ToQString(actionFlags_[AAction][2]));
  edFileDescDEFlags->setText(ToQString(actionFlags_[AAction][3]));
}

uint32_t TK_FormTreeEdit::FlagsOf(const QLineEdit* AEdit) {
  uint32_t w = 0;
  // A text that cannot be read as a flag word of up to 8 digits counts as no flags; no message is
  // shown.
  if (!K_ReadFlagWord(FromQString(AEdit->text()), 8, w)) return 0;
  return w;
}

void TK_FormTreeEdit::closeEvent(QCloseEvent* AEvent) {
  // The form lives to the program's end; closing hides it.
  AEvent->ignore();
  hide();
}

// ---------------- root selection

void TK_FormTreeEdit::SetRootLevel(int32_t AIndex) {
  // Setting the two combo boxes may lead back into this method, and the flag makes such a call do
  // nothing. The guard below clears it on every way out.
  if (inRootChange_) return;
  inRootChange_ = true;
  p3::ScopeExit done([this] { inRootChange_ = false; });
  cbPageRootLevel->setCurrentIndex(AIndex);
  // Index 6 has no item in the File tab's box, which has six, so the box is set to -1 and shows
  // nothing.
  cbRootLevel->setCurrentIndex(AIndex < cbRootLevel->count() ? AIndex : -1);
  // This is the result for index 0 and also for "Marked" when there is no current node; the other
  // cases overwrite it.
  SelectedRoot = K_ArchsRootObj;
  switch (AIndex) {
    case 1: {
      // The node is looked up once, at the moment of the choice. Moving to another node later does
      // not change SelectedRoot until the item is chosen again.
      TN_VTree* t = K_GetActivePageVTree();
      TN_VNode* n = t ? t->GetCurVNode() : nullptr;
      if (n)
        SelectedRoot = n->VNUDObj;
      else
        TeBeep();
      break;
    }
    case 2:
      // The result may be null when the main root has no such child; the file and page commands
      // test SelectedRoot and then do nothing.
      SelectedRoot = TeMainChild("Clipboard1");
      break;
    case 3:
      SelectedRoot = TeMainChild("Clipboard2");
      break;
    case 4:
      SelectedRoot = TeMainChild("SPL");
      break;
    case 5:
      SelectedRoot = K_FilesRootObj;
      break;
    case 6:
      SelectedRoot = K_MainRootObj;
      break;
    default:
      break;
  }
}

// ---------------- file operations

void TK_FormTreeEdit::LoadExecute() {
  if (!SelectedRoot) return;
  const std::string name = FromQString(edFileName->text());
  TeHourglass hourglass;
  // Only a successful read opens a page on the loaded root and turns to the Edit tab; after a
  // failure the File tab stays in front with the name to correct.
  TeReadTree(name, [&] { LoadTreeFromBinFile(SelectedRoot, name); },
             [&] {
               PageExecute();
               PageControl->setCurrentIndex(2);
             });
}

void TK_FormTreeEdit::ImportExecute() {
  if (!SelectedRoot) return;
  const std::string name = FromQString(edFileName->text());
  TeHourglass hourglass;
  TeReadTree(name, [&] { LoadTreeFromTextFile(SelectedRoot, name); }, [&] { PageControl->setCurrentIndex(2); });
}

void TK_FormTreeEdit::SaveExecute() {
  if (!SelectedRoot) return;
  const std::string name = FromQString(edFileName->text());
  // The question is asked before the wait cursor is set, so the dialog is shown with the normal
  // one.
  if (!K_OverwriteFileDlg(name)) return;
  TeHourglass hourglass;
  TeWriteTree(name, [&] { SaveTreeToBinFile(SelectedRoot, name, {}); });
}

void TK_FormTreeEdit::ExportExecute() {
  if (!SelectedRoot) return;
  const std::string name = FromQString(edFileName->text());
  // An empty name skips the question and is reported by TeWriteTree. An existing file is written
  // over only when the answer is 1.
  if (!name.empty() && p3::FileExists(name) &&
      N_MessageDlg(p3::Ru("Файл с таким именем уже есть. Перезаписать"), 0, 4 | 8, "") != 1)
    return;
  TeHourglass hourglass;
  // The flags are copied, so the check box affects this export alone and the global mode stays as
  // it was.
  uint16_t mode = K_TextModeFlags;
  if (chbSysTextFormat->isChecked()) mode |= K_txmSysFormat;
  TeWriteTree(name, [&] { SaveTreeToTextFile(SelectedRoot, name, mode, 0, {}); });
}

void TK_FormTreeEdit::FileNameExecute() {
  // The edit holds the name in the program's own form, so it is converted for the dialog and back
  // again. A cancelled dialog gives an empty string and leaves the edit alone.
  const QString chosen = QFileDialog::getOpenFileName(this, QString(), ToQString(p3::OsPath(FromQString(edFileName->text()))),
                                                      "All files(*.*) (*)");
  if (!chosen.isEmpty()) edFileName->setText(ToQString(p3::SysPath(FromQString(chosen))));
}

// ---------------- pages

int32_t TK_FormTreeEdit::PageLayout() const {
  // Tree 1, memo 2 and horizontal split 4 are added up: tree and memo without the split give 3.
  return (chbVTree->isChecked() ? 1 : 0) | (chbMemo->isChecked() ? 2 : 0) | (chbHorSplit->isChecked() ? 4 : 0);
}

TN_PWinForm* TK_FormTreeEdit::PWinExecute() {
  const size_t open = N_PWinForms ? N_PWinForms->size() : 0;
  return N_CreatePWinForm("PWin " + std::to_string(open + 1));
}

TN_DTree1Page* TK_FormTreeEdit::PageExecute() {
  if (!SelectedRoot) return nullptr;
  TK_TreeViewsUpdateScope views;
  // The caption tells the views of one object apart.
  int32_t shown = 0;
  for (TK_VTreeIntf* t : K_TreeViewsList())
    if (auto* vt = dynamic_cast<TN_VTree*>(t); vt && vt->RootUObj == SelectedRoot) ++shown;
  std::string caption = SelectedRoot->ObjName.str();
  if (shown > 1) caption += "(" + std::to_string(shown) + ")";
  uint32_t vflags = 0;
  // The text is read as a word of up to 4 digits, as the page takes a 16-bit value; an unreadable
  // text gives 0.
  if (!K_ReadFlagWord(FromQString(edTreeVFlags->text()), 4, vflags)) vflags = 0;
  auto* memo = new TN_MemoFrame;
  // The counter lives as long as the program, so no two memo frames made here get the same object
  // name.
  static int32_t memoCounter = 0;
  memo->setObjectName(QString("MemoFrame%1").arg(++memoCounter));
  auto* page = new TN_DTree1Page(caption, SelectedRoot, memo, uint16_t(vflags), cbShowLevels->currentIndex(),
                                 cbVFlagsNumber->currentIndex());
  page->SetFramesLayout(PageLayout());
  // The tree gets 65 percent of the page's width: 520 of 800 pixels.
  page->SetTreeFrameWidth(int(std::lrint(0.65 * page->width())));
  TN_PWinForm::AddPage(N_ActivePWinForm, page, N_ActivePWinForm != nullptr);
  return page;
}

// ---------------- active page

void TK_FormTreeEdit::RebuildVTreeExecute() {
  TN_VTree* tree = K_GetActivePageVTree();
  if (!tree) return;
  uint32_t w = 0;
  // Eight digits are read although Mode has 16 bits, so that a value too large is noticed below.
  // Cast straight away, $10000 would silently become 0.
  if (!K_ReadFlagWord(FromQString(edTreeVFlags->text()), 8, w)) w = 0;
  if (w > 0xFFFF) {
    // Refused as the run time refuses an out-of-range visual word.
    N_MessageDlg(p3::ERangeError().Message(), 1, 4, "");
    return;
  }
  TK_TreeViewsUpdateScope views;
  tree->Mode = uint16_t(w);
  tree->VFlagsIndex = cbVFlagsNumber->currentIndex();
  tree->MaxLevel = cbShowLevels->currentIndex();
  TN_VTree::Delete(tree, 4);
}

void TK_FormTreeEdit::ResortDirExecute() {
  TN_VTree* tree = K_GetActivePageVTree();
  TN_VNode* cur = tree ? tree->GetCurVNode() : nullptr;
  if (!cur) return;
  TN_VNode* parent = cur->GetParentVNode();
  if (!parent) return;
  uint32_t w = 0;
  // Here a value that is too large or unreadable falls back to 0 and the sorting goes on, unlike
  // RebuildVTreeExecute, which refuses it.
  if (!K_ReadFlagWord(FromQString(edTreeVFlags->text()), 8, w) || w > 0xFFFF) w = 0;
  // The call goes to the parent, so the current node is sorted among its siblings and its own
  // children are not touched.
  parent->ReSortChilds(uint16_t(w));
}

void TK_FormTreeEdit::RebuildPageExecute() {
  if (auto* page = dynamic_cast<TN_DTree1Page*>(N_ActiveBasePage)) page->SetFramesLayout(PageLayout());
}

void TK_FormTreeEdit::TreeVFlagsExecute() {
  uint32_t w = 0;
  if (!K_ReadFlagWord(FromQString(edTreeVFlags->text()), 4, w)) w = 0;
  const uint16_t r = K_GetFormDTEVFlags()->SelectVTFlags(uint16_t(w));
  edTreeVFlags->setText(ToQString(K_FlagWordText(r, 4)));
}

void TK_FormTreeEdit::ShowEmptyExecute(bool AShow) {
  TN_VTree* tree = K_GetActivePageVTree();
  if (!tree) return;
  TN_VNode* cur = tree->GetCurVNode();
  // The walk starts at the directory that holds the current node, or at the tree's root object
  // when there is no current node or it has no parent.
  TN_UDBase* parent = cur && cur->GetParentUObj() ? cur->GetParentUObj() : tree->RootUObj;
  if (!parent || !K_EmptyUDObj) return;
  TK_TreeViewsUpdateScope views;
  // The replace list cannot map to or from nil: the sub-tree is walked here,
  // each object once.
  std::unordered_set<TN_UDBase*> seen;
  std::vector<TN_UDBase*> walk{parent};
  while (!walk.empty()) {
    TN_UDBase* o = walk.back();
    walk.pop_back();
    // The set stops endless walks through objects that refer back to each other, and spares shared
    // objects a second visit. The empty object is never entered.
    if (!o || o == K_EmptyUDObj || !seen.insert(o).second) continue;
    for (int32_t i = 0; i < o->DirLength(); ++i) {
      TN_UDBase* c = o->GetDEChild(i);
      if (AShow && !c) {
        // Only the child of the entry changes, from nil to the shared empty object or back, so the
        // directory keeps its length and the loop index stays valid.
        o->ReplaceDEChild(i, K_EmptyUDObj);
        o->AddChildVNodes(i);
      } else if (!AShow && c == K_EmptyUDObj) {
        o->ReplaceDEChild(i, nullptr);
        o->AddChildVNodes(i);
      } else if (c) {
        // Any other child is walked later, so the change reaches the whole sub-tree and not just
        // the first directory.
        walk.push_back(c);
      }
    }
  }
}

// ---------------- references

void TK_FormTreeEdit::ToSelectedExecute() {
  TN_VTree* tree = K_CurVTree;
  TN_VNode* cur = tree ? tree->GetCurVNode() : nullptr;
  if (!cur || !K_CurArchive) return;
  TN_DirEntryPar e;
  cur->GetDirEntry(e);
  // The object in the directory entry is preferred; the node's own object serves when the entry
  // has none.
  TN_UDBase* obj = e.Child ? e.Child : cur->VNUDObj;
  if (!obj) return;
  p3::TStringList lines;
  {
    // The block ends the wait cursor before the report is shown, which may stay open for long.
    TeHourglass hourglass;
    K_BuildRefsReport(obj, K_CurArchive, lines);
  }
  K_TreeEditShowText(lines, obj->GetUName(0), true);
}

void TK_FormTreeEdit::UnresolvedExecute() {
  TN_VTree* tree = K_CurVTree;
  TN_VNode* cur = tree ? tree->GetCurVNode() : nullptr;
  // Without a current node the search covers everything under the archives' root.
  TN_UDBase* root = cur ? cur->VNUDObj : K_ArchsRootObj;
  if (!root) return;
  ShowUnresolvedRefs(root, 0, true);
}

void TK_FormTreeEdit::IgnUnresolvedClick() {
  const bool on = chbIgnUnresolved->isChecked();
  // The flag is moved by +1 or -1 and not set outright, so it is changed only when its state
  // differs from the box; otherwise repeated clicks could add up.
  if (on && !K_UDOperateFlag(6)) K_UDChangeOperateFlag(1, 6);
  if (!on && K_UDOperateFlag(6)) K_UDChangeOperateFlag(-1, 6);
}

// ---------------- cursors

void TK_FormTreeEdit::RebuildPathsList() {
  // Any state but "Cur. path" counts as the root mode, even with no button checked.
  const bool rootMode = rgCursorMode->checkedId() != 1;
  auto line = [rootMode](const std::string& AName, const TK_UDCursor* c) {
    return AName + ":" + (rootMode ? c->GetFullPath() : c->GetPath());
  };
  cbPaths->clear();
  for (const auto& [name, c] : K_UDCursorList)
    if (c) cbPaths->addItem(ToQString(line(name, c)));
  std::string text;
  if (TK_UDCursor* d = K_UDCursorDefault)
    for (const auto& [name, c] : K_UDCursorList)
      if (c == d) text = line(name, c);
  // The selection is cleared first, so the edit text is free to show the line of the default
  // cursor, or nothing when there is no default.
  cbPaths->setCurrentIndex(-1);
  cbPaths->setEditText(ToQString(text));
}

// A text without a colon names no cursor and is ignored without a message. The mode button decides
// whether the path becomes the cursor's root or its current path.
void TK_FormTreeEdit::ApplyNewPath() {
  const std::string path = FromQString(edNewPath->text());
  if (path.find(':') == std::string::npos) return;
  if (rgCursorMode->checkedId() != 1)
    K_UDCursorSetRoot(path);
  else
    K_UDCursorSetPath(path);
  RebuildPathsList();
}

void TK_FormTreeEdit::PathsTextChanged() {
  // The text is taken before the rebuild, which clears the box and puts the default cursor's line
  // into it.
  const std::string text = FromQString(cbPaths->currentText());
  RebuildPathsList();
  for (int i = 0; i < cbPaths->count(); ++i)
    if (FromQString(cbPaths->itemText(i)) == text) {
      // The cursor name is passed with its colon: from "Cur:A" the part "Cur:" is cut. The list is
      // then rebuilt to show the new default.
      K_UDCursorSetDefault(text.substr(0, text.find(':') + 1));
      RebuildPathsList();
      return;
    }
  // While the user is still typing and no line matches, the text is put back, as the rebuild above
  // has overwritten it.
  cbPaths->setEditText(ToQString(text));
}

// ---------------- clipboard and paste

TN_UDBase* TK_FormTreeEdit::CurClipboardRoot() const {
  return TeMainChild(cbClipboard->currentIndex() == 1 ? "Clipboard2" : "Clipboard1");
}

void TK_FormTreeEdit::CopyExecute() {
  TN_VTree* tree = K_CurVTree;
  if (!tree) {
    TeBeep();
    return;
  }
  TN_UDBase* clip = CurClipboardRoot();
  if (!clip) return;
  TK_TreeViewsUpdateScope views;
  K_AddDEsFromVNodes(clip, tree->MarkedVNodesList, chbClearClipboard->isChecked());
}

void TK_FormTreeEdit::CutExecute() {
  TN_VTree* tree = K_CurVTree;
  if (!tree) {
    TeBeep();
    return;
  }
  // Copying has to come before the deletion, which may free the nodes that the copy reads.
  CopyExecute();
  // The deletion routine rewrites the list it is given, so it gets a copy and not the tree's own
  // list of marked nodes.
  std::vector<TN_VNode*> nodes = tree->MarkedVNodesList;
  K_DeleteMarkedVNodes(nodes, "Attempt to delete undeletable objects ...");
}

void TK_FormTreeEdit::ApplyPasteFlagsSet() {
  static const char* const entry[3] = {"$40000000", "$40000001", "$40002001"};
  // An index of -1, for a box without a selection, is taken as 0, so the table is never read out
  // of its bounds.
  const int i = std::clamp(cbPasteFlagsSet->currentIndex(), 0, 2);
  edDescDirFlags->setText("$00000000");
  edDescDEFlags->setText("$00000000");
  edCurDirFlags->setText("$40001000");
  edCurDEFlags->setText(entry[i]);
}

void TK_FormTreeEdit::EditFlagsWord(QLineEdit* AEdit, bool ADirFlags) {
  const uint32_t w = FlagsOf(AEdit);
  const uint32_t r = ADirFlags ? K_GetFormDTEDirUFlags()->SelectDirUFlags(w) : K_GetFormDTEDEUFlags()->SelectDEUFlags(w);
  AEdit->setText(ToQString(K_FlagWordText(r, 8)));
}

void TK_FormTreeEdit::PasteExecute() {
  TN_VTree* tree = K_CurVTree;
  TN_UDBase* clip = CurClipboardRoot();
  if (!tree || !clip) {
    TeBeep();
    return;
  }
  const int32_t pos = rgWhereTo->checkedId();
  // Every set but the first pastes links: the clipboard's own objects go into the destination,
  // with the flag words from the edits.
  if (cbPasteFlagsSet->currentIndex() != 0) {
    K_PasteUDChildren(tree, clip, pos, FlagsOf(edCurDirFlags), FlagsOf(edCurDEFlags), FlagsOf(edDescDEFlags),
                      FlagsOf(edDescDirFlags));
    return;
  }
  // A deep copy of every child, each through the binary serial buffer.
  auto* copy = new TN_UDBase;
  // The temporary directory gets one reference, given back by the guard, so the copies are freed
  // with it on an early return. The flag beside it keeps it from becoming their owner.
  copy->RefCounter = 1;
  copy->ObjFlags |= K_fpObjNoOwnerAdopt;
  p3::ScopeExit release([copy] { TN_UDBase::ReleaseRef(copy); });
  TN_SerialBuf sbuf;
  for (int32_t i = 0; i < clip->DirLength(); ++i) {
    TN_DirEntryPar e = clip->GetDirEntry(i);
    if (!e.Child) continue;
    // The buffer serves all children in turn and has to be started anew for each, or the previous
    // child's data would be read again.
    sbuf.Init();
    K_SaveTreeToSBuf(e.Child, sbuf, false);
    bool stopped = false;
    TN_UDBase* c = K_GetTreeFromSBuf(sbuf, 0, &stopped);
    if (stopped) {
      // A copy that stopped halfway (the reader showed why) is no copy:
      // nothing is pasted.
      if (c && c->RefCounter <= 0) TN_UDBase::ReleaseRef(c);
      return;
    }
    if (!c) continue;
    // The copy takes over the clipboard entry's name, code and flags along with the object, so
    // K_PasteUDChildren finds the same entry as in a links paste.
    const int32_t k = copy->DirLength();
    copy->PutDirChildSafe(k, c);
    copy->PutDEName(k, e.DEName);
    copy->PutDEField(k, e.DECode, K_DEFieldCode);
    copy->PutDEField(k, int32_t(e.DEFlags), K_DEFieldFlags);
    copy->PutDEField(k, int32_t(e.DEVFlags), K_DEFieldVFlags);
  }
  // The paste waits until every child has been copied, so a failed copy leaves the destination
  // unchanged. The flag words here are fixed; those in the edits are not used for full copies.
  K_PasteUDChildren(tree, copy, pos, 0, 0x40002001u, 0, 0);
}

void TK_FormTreeEdit::NewPasteExecute() {
  TN_VTree* tree = K_CurVTree;
  if (!tree) {
    TeBeep();
    return;
  }
  const int code = cbUObjType->currentData().toInt();
  TN_UDBase* obj = nullptr;
  if (code < 0) {
    obj = K_EmptyUDObj;
  } else {
    obj = K_CreateUDByClassCode(code);
    if (!obj) return;
    // The SPL type matters only for objects that hold a record array; for other classes the second
    // list is ignored.
    if (auto* ra = dynamic_cast<TK_UDRArray*>(obj); ra && cbSPLType->currentIndex() >= 0) {
      const TK_SPLDataType type = K_GetSPLTypeCode(FromQString(cbSPLType->currentText()));
      try {
        ra->InitByType(1, false, type);
        // A type descriptor is asked for only with codes above 23. When it describes a class, its
        // Create method is run on the new object before it is pasted.
        const TK_UDFieldsDescr* d = type.TypeCode > 23 ? K_GetTypeDescr(type.TypeCode) : nullptr;
        if (d && d->DataType == K_fdtClass) K_CallSPLMethod(obj, "Create", nullptr);
      } catch (const p3::Exception& e) {
        // The object is in no directory yet, so it has to be released here.
        TN_UDBase::ReleaseRef(obj);
        TeShowError(e.Message());
        return;
      }
    }
  }
  if (!obj) return;
  // The shared empty object may already be counted; only an object with no references gets the
  // temporary one, and only then is it given back below.
  const bool fresh = obj->RefCounter == 0;
  if (fresh) ++obj->RefCounter;  // held while the holder passes it on
  K_PasteNewUDObj(tree, obj, rgWhereTo->checkedId());
  // If the paste placed the object, the directory's reference keeps it; if it was refused, this
  // frees it.
  if (fresh) TN_UDBase::ReleaseRef(obj);
}

// ---------------- selected node

void TK_FormTreeEdit::DeleteExecute() {
  TN_VTree* tree = K_CurVTree;
  if (!tree) {
    TeBeep();
    return;
  }
  // The list is copied because K_DeleteMarkedVNodes replaces its contents.
  std::vector<TN_VNode*> nodes = tree->MarkedVNodesList;
  K_DeleteMarkedVNodes(nodes, "Attempt to delete undeletable objects ...");
}

void TK_FormTreeEdit::ControlDataExecute() {
  TN_VTree* tree = K_GetActivePageVTree();
  TN_VNode* cur = tree ? tree->GetCurVNode() : nullptr;
  if (!cur) {
    TeBeep();
    return;
  }
  auto* form = new TK_FormDTECData;
  form->EditNode(cur);
}

void TK_FormTreeEdit::TreeTextExecute() {
  TN_VTree* tree = K_CurVTree;
  TN_VNode* cur = tree ? tree->GetCurVNode() : nullptr;
  if (!cur || !cur->VNUDObj) return;
  const bool sys = chbTextSysFormat->isChecked() || chbOnlyFields->isChecked();
  // The text mode is global, and the text is both written and read under it, so the changed value
  // has to last for the whole edit. The restorer puts the old one back on every way out.
  p3::ValueRestorer tmf(K_TextModeFlags, uint16_t(sys ? K_TextModeFlags | K_txmSysFormat : K_TextModeFlags));
  if (chbOnlyFields->isChecked())
    K_EditUDFieldsAsText(cur->VNUDObj);
  else
    K_EditUDTreeAsTextAndReplace(cur->VNUDObj, tree->RootUObj);
}

// ---------------------------------------------------------------- the instance

TK_FormTreeEdit* K_GetFormTreeEdit() {
  if (!g_treeEditForm) g_treeEditForm = new TK_FormTreeEdit;
  return g_treeEditForm;
}

void K_FreeFormTreeEdit() {
  delete g_treeEditForm;
  // The pointer is cleared so that a later K_GetFormTreeEdit makes a new form and does not return
  // the deleted one. A call without a form does nothing.
  g_treeEditForm = nullptr;
}

void K_InstallTreeEditor() {
  K_SetArchActsOpener("UDTreeEditor", [](QWidget*) {
    // The form is fetched when the editor is opened, not at installation, so nothing is built
    // until it is needed.
    TK_FormTreeEdit* f = K_GetFormTreeEdit();
    f->show();
    f->raise();
  });
  // The installed hooks are copied, one member is changed and the whole is set again, so the other
  // hooks stay as they were.
  TK_UnresolvedRefsHooks refs = K_UnresolvedRefsHooks();
  refs.ShowReport = [](TN_UDBase* root) {
    p3::TStringList lines;
    K_BuildUnresolvedList(root, lines);
    K_TreeEditShowText(lines, "Unresolved References", true);
  };
  K_SetUnresolvedRefsHooks(refs);
}
