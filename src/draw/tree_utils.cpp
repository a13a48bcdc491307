// The drawing library's data-tree routines (see tree_utils.h).
#include "draw/tree_utils.h"

#include <algorithm>
#include <cctype>

#include "base/binary_buffer.h"
#include "codes/data_spaces.h"
#include "draw/hooks.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/subtree_scan.h"
#include "tree/visual_tree.h"

// All three globals start out empty. In this code N_DefPathFlags is read only by N_GetPathFlags,
// when Ctrl is held and Shift is not.
TN_UDBase* N_DefObjectsDir = nullptr;
TN_UDBase* N_GlobUserParams = nullptr;
uint8_t N_DefPathFlags = 0;

// ---- names and lookup ----

TN_UDBase* N_GetUObjByName(TN_UDBase* Parent, std::string_view Name) {
  // A null parent counts as having no children, so N_GetUniqueChildName then returns its prefix
  // unchanged.
  if (!Parent) return nullptr;
  for (int i = 0; i < Parent->DirLength(); ++i) {
    TN_UDBase* c = Parent->DirChild(i);
    if (c && p3::SameText(c->ObjName.view(), Name)) return c;
  }
  return nullptr;
}

std::string N_GetUniqueChildName(TN_UDBase* Parent, std::string_view Prefix) {
  std::string stem(Prefix.empty() ? std::string_view("New") : Prefix);
  if (!N_GetUObjByName(Parent, stem)) return stem;
  int64_t n = 1;
  // The stem is never empty here, because an empty prefix has become "New". The cast keeps isdigit
  // defined for bytes above 127, which can be negative as plain char.
  if (std::isdigit(static_cast<unsigned char>(stem.back()))) {
    n = stem.back() - '0' + 1;
    // Only the last digit is removed, and any digits before it stay in the stem. Each candidate
    // below costs one more scan of the children.
    stem.pop_back();
  }
  for (;; ++n) {
    std::string name = stem + std::to_string(n);
    if (!N_GetUObjByName(Parent, name)) return name;
  }
}

TN_UDBase* N_GetUObjByPath(TN_UDBase* Root, std::string_view Path, int NameMode) {
  if (!Root) return nullptr;
  TN_DirEntryPar e;
  // A negative result means that the path did not resolve, and the entry is then not looked at.
  if (Root->GetDEByPath(Path, e, false, 0, NameMode) < 0) return nullptr;
  return e.Child;
}

TN_UDBase* N_AddNewUObj(TN_UDBase* Parent, std::string_view Prefix) {
  auto* obj = new TN_UDBase;
  N_AddUniqueChild(Parent, obj, Prefix);
  return obj;
}

void N_AddUniqueChild(TN_UDBase* Parent, TN_UDBase* Child, std::string_view Prefix) {
  // The name is chosen before the child is attached, so the search compares it only with the
  // children already there. Parent is used unchecked afterwards and must not be null.
  Child->ObjName = p3::HString(N_GetUniqueChildName(Parent, Prefix));
  Parent->AddOneChildV(Child);
}

bool N_IsOwnedBy(const TN_UDBase* Obj, const TN_UDBase* Owner) {
  if (!Owner) return false;
  // The walk starts at Obj, so an object counts as owned by itself. A null Obj gives false.
  for (const TN_UDBase* o = Obj; o; o = o->Owner)
    if (o == Owner) return true;
  return false;
}

std::string N_CodeToName(int32_t Code, TN_UDBase* DCSpace) {
  // The cast gives null both for a null pointer and for an object of another class, and both end
  // in the "Not Defined!" text.
  const auto* space = dynamic_cast<const TK_UDDCSpace*>(DCSpace);
  const int32_t i = space ? space->IndexOfCode(std::to_string(Code)) : -1;
  if (i < 0) return "Not Defined!";
  return space->PItemInfo(1, i)->str();
}

// ---- copies and lists ----

void N_CopyChildRefs(TN_UDBase* Src, TN_UDBase* Dst) {
  if (!Src || !Dst) return;
  const int n = Src->DirLength();
  // The former children of Dst go first, so it ends up with those of Src in the same order. A null
  // argument returns before anything is cleared.
  Dst->ClearChilds();
  for (int i = 0; i < n; ++i) Dst->AddOneChildV(Src->DirChild(i));
}

TN_UDBase* N_CreateUObjCopy(TN_UDBase* Obj) {
  if (!Obj) return nullptr;
  TN_UDBase* copy = Obj->Clone(true);
  N_SetChangedFlag(copy);
  // The children are shared and not cloned, so a change made to one through the copy also shows in
  // the original. N_CreateSubTreeCopy is the routine for independent children.
  N_CopyChildRefs(Obj, copy);
  return copy;
}

TN_UDBase* N_CreateSubTreeCopy(TN_UDBase* Obj) {
  if (!Obj) return nullptr;
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(Obj, buf, false);
  // Reading has to start just past the buffer's header, at the tree data that the save wrote.
  buf.ReadOfs = N_SBufHeaderSize;
  TN_UDBase* copy = K_GetTreeFromSBuf(buf);
  K_SetCACursor(K_CurArchive);
  N_SetChangedSubTreeFlag(copy);
  return copy;
}

void N_TListToUDArray(const std::vector<TN_VNode*>& Nodes, p3::HArray<p3::HObj<TN_UDBase>>& Objs) {
  Objs.SetLength(int64_t(Nodes.size()));
  // A null node leaves a null entry, so the indices of both lists stay matched.
  for (size_t i = 0; i < Nodes.size(); ++i) Objs[int64_t(i)] = Nodes[i] ? Nodes[i]->VNUDObj : nullptr;
}

TK_RArray* N_CreateUObjRefsRArray(void* ObjOrArray, int ClassCode) {
  if (!ObjOrArray) return nullptr;
  // The array test must come first, because the cast to TN_UDBase below is valid only for a
  // pointer that is not a record array. The elements of a given array are not checked against
  // ClassCode.
  if (TK_RArray::IsRArray(ObjOrArray)) return TK_RArray::AAddRef(static_cast<TK_RArray*>(ObjOrArray));
  auto* obj = static_cast<TN_UDBase*>(ObjOrArray);
  auto make = [](int32_t n) { return K_RCreateByTypeName("TN_UDBase", n, 2); };
  if (obj->CI() == ClassCode) {
    TK_RArray* a = make(1);
    K_PutUDRefAt(a->ElemPtr(0), obj);
    return a;
  }
  // The first pass counts and the second fills an array of exactly that size. Both must use the
  // same condition, or k would run past the end or leave elements unset.
  int32_t count = 0;
  for (int i = 0; i < obj->DirLength(); ++i)
    if (TN_UDBase* c = obj->DirChild(i); c && c->CI() == ClassCode) ++count;
  if (count == 0) return nullptr;
  TK_RArray* a = make(count);
  int32_t k = 0;
  for (int i = 0; i < obj->DirLength(); ++i)
    if (TN_UDBase* c = obj->DirChild(i); c && c->CI() == ClassCode) K_PutUDRefAt(a->ElemPtr(k++), c);
  return a;
}

// ---- changed marks ----

void N_SetChangedFlag(TN_UDBase* Obj) { K_SetChangeSubTreeFlags(Obj, 0); }
void N_SetChangedFlag2(TN_UDBase* Obj) { K_SetChangeSubTreeFlags(Obj, 2); }
void N_SetChangedSubTreeFlag(TN_UDBase* Obj) { K_SetChangeSubTreeFlags(Obj, 1); }

// ---- path texts and reports ----

std::string N_GetRelPathText(TN_UDBase* Obj, TN_UDBase* Root, int32_t MaxLen, uint8_t PathFlags) {
  if (!Obj) return {};
  // The main root and the current archive return at once, so neither the path flags nor MaxLen
  // affects them.
  if (Obj == K_MainRootObj) return "MainRoot";
  if (Obj == K_CurArchive) return Obj->ObjName.str();
  const int nameMode = (PathFlags & N_pfUseNames) ? 0 : 2;
  std::string text;
  // The order of the tests sets the precedence: the cached reference path wins over the name
  // alone, and both win over a path from Root. An object outside Root gets its path from the
  // current archive.
  if (PathFlags & N_pfRefPath)
    text = Obj->RefPath.str();
  else if (PathFlags & N_pfNameOnly)
    text = Obj->GetUName(nameMode);
  else if (Root && N_IsOwnedBy(Obj, Root))
    text = Obj->GetPathFromRoot(Root, nameMode, (PathFlags & N_pfShortcut) ? 8 + 16 : 1);
  else
    text = Obj->GetPathFromRoot(K_CurArchive, nameMode, 8 + 16);
  // The length is counted in bytes. As the text has at least MaxLen of them, the start position
  // cannot go below zero.
  if (MaxLen != 0 && int64_t(text.size()) >= MaxLen)
    return "..." + text.substr(text.size() - size_t(MaxLen)) + " (" + text + ")";
  return text;
}

uint8_t N_GetPathFlags(int32_t Options) {
  uint8_t flags = 0;
  if (Options & 0x10) flags |= N_pfUseNames;
  if (Options & 0x20) flags |= N_pfShortcut;
  const TN_PathFlagsHooks& h = N_PathFlagsHooks();
  // Shift is tested first, so Ctrl has no effect while both are held. The editor works on a copy
  // of the flags, so a refused edit keeps those from Options.
  if (h.ShiftDown && h.ShiftDown()) {
    if (h.EditFlags) {
      uint8_t edited = flags;
      if (h.EditFlags(edited)) flags = edited;
    }
  } else if (h.CtrlDown && h.CtrlDown()) {
    flags = N_DefPathFlags;
  }
  return flags;
}

int32_t N_UnresolvedRefsReport(p3::TStringList& Lines, TN_UDBase* Root, int32_t Options) {
  TK_ScanUDSubTree scan;
  scan.ScanForRefs(Root);
  int32_t refs = 0;
  for (const auto& texts : scan.EntryTexts) refs += int32_t(texts.size());
  if (refs == 0) {
    Lines.Add("No Unresolved References");
    return 0;
  }
  // The flags are asked for only once there is something to report, since holding Shift can open
  // the editor.
  const uint8_t flags = N_GetPathFlags(Options);
  Lines.Add(std::to_string(refs) + "  Unresolved References in \"" + N_GetRelPathText(Root, nullptr, 0, flags) +
            "\" SubTree:");
  if (!(Options & 6)) return refs;
  Lines.Add("");
  Lines.Add("Absent UObjects:");
  const int32_t absent = int32_t(scan.RefPaths.size());
  const int32_t shown = (Options & 8) ? absent : std::min<int32_t>(absent, 100);
  for (int32_t i = 0; i < shown; ++i) Lines.Add("  " + scan.RefPaths[size_t(i)]);
  if (shown < absent) Lines.Add("   ......... and other ....");
  Lines.Add("");
  // The reference lines share a limit of 200 with the absent objects already listed: 100 shown
  // leave 100. When every absent object is listed and there are 200 or more, the budget is below 1
  // and add never stops the loop.
  const int32_t budget = 200 - shown;
  int32_t count = 1;
  auto add = [&](std::string line) {
    Lines.Add(std::move(line));
    ++count;
    return !(budget >= 1 && count > budget);
  };
  bool stopped = false;
  for (size_t p = 0; p < scan.Parents.size() && !stopped; ++p) {
    // EntryTexts runs parallel to Parents, so index p serves both. This heading uses up budget
    // too, which is why the inner loop tests stopped before its first entry.
    stopped = !add(" UObj " + N_GetRelPathText(scan.Parents[p], Root, 25, flags) + " :");
    for (const auto& e : scan.EntryTexts[p]) {
      if (stopped) break;
      stopped = !add("  " + e.Text + " --> " + N_GetRelPathText(e.Child, nullptr, 0, N_pfRefPath));
    }
  }
  if (stopped) Lines.Add("......... and other ....");
  Lines.Add("");
  return refs;
}

std::string N_GetArchFilesDir() {
  if (!K_CurArchive) return {};
  const std::string file = K_CurArchive->ObjAliase.str();
  // An archive whose file name has no folder gives an empty result, and callers must be ready for
  // that.
  if (p3::ExtractFilePath(file).empty()) return {};
  return p3::ChangeFileExt(file, ".files");
}

TN_UDBase* N_SelectUObjByDialog(TN_UDBase* Start, const std::string& Caption) {
  const auto& select = N_SelectUObjHooks().SelectUObj;
  if (!select) return nullptr;
  // Without a start object or a current archive the dialog opens with an empty path.
  const std::string path = Start && K_CurArchive ? Start->GetPathFromRoot(K_CurArchive) : std::string();
  return select(K_CurArchive, path, Caption);
}

void N_GetCurRAFrFieldInfo(const TN_RAFrameCells* Frame, TN_CurRAFrFieldInfo& Info) {
  // The record is reset first, so nothing from an earlier cell survives when there is no current
  // one.
  Info = TN_CurRAFrFieldInfo{};
  if (!Frame || !Frame->HasCurrentCell()) {
    Info.Caption.clear();
    return;
  }
  TK_SPLDataType t = Frame->CurrentFieldType();
  if (t.TypeFlags & K_ffArray) {
    Info.DataPtr = Frame->CurrentCellData();
    // An existing array replaces the type by that of its elements, code and flags together. If the
    // cell holds no array yet, the field's own type stays and DataPtr is still set.
    if (const TK_RArray* a = Info.DataPtr ? K_GetRArrayAt(Info.DataPtr) : nullptr) t = a->ElemType();
  }
  Info.TypeCode = t.TypeCode;
  Info.TypeFlags = t.TypeFlags;
  Info.Caption = K_GetSPLTypeCaption(t.TypeCode);
}
