// Atlas web windows, window layouts and the HTML frame writers.
#include "atlas/web_windows.h"

#include <string>

#include "platform/format.h"
#include "atlas/data_objects.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"

// Each ClassRef pairs a class name with a function that creates an empty object.
// K_RegisterQzWindowClasses, at the end, ties these to class codes; TK_UDQzWBase and
// TK_UDQzWMSTabWin have a ClassRef but aren't registered there.
const TN_UDClassRef TK_UDQzWBase::ClassRef = {"TK_UDQzWBase", [] { return static_cast<TN_UDBase*>(new TK_UDQzWBase); }};
const TN_UDClassRef TK_UDQzVWFrame::ClassRef = {"TK_UDQzVWFrame", &TK_UDQzVWFrame::NewInstance};
const TN_UDClassRef TK_UDQzVWFrameSet::ClassRef = {"TK_UDQzVWFrameSet", &TK_UDQzVWFrameSet::NewInstance};
const TN_UDClassRef TK_UDQzVWindow::ClassRef = {"TK_UDQzVWindow", &TK_UDQzVWindow::NewInstance};
const TN_UDClassRef TK_UDQzWFolder::ClassRef = {"TK_UDQzWFolder", &TK_UDQzWFolder::NewInstance};
const TN_UDClassRef TK_UDQzWVTreeWin::ClassRef = {"TK_UDQzWVTreeWin", &TK_UDQzWVTreeWin::NewInstance};
const TN_UDClassRef TK_UDQzWMSTabWin::ClassRef = {"TK_UDQzWMSTabWin",
                                                  [] { return static_cast<TN_UDBase*>(new TK_UDQzWMSTabWin); }};
const TN_UDClassRef TK_UDQzWLDiagramWin::ClassRef = {"TK_UDQzWLDiagramWin", &TK_UDQzWLDiagramWin::NewInstance};
const TN_UDClassRef TK_UDQzWTableWin::ClassRef = {"TK_UDQzWTableWin", &TK_UDQzWTableWin::NewInstance};
const TN_UDClassRef TK_UDQzWWinGroup::ClassRef = {"TK_UDQzWWinGroup", &TK_UDQzWWinGroup::NewInstance};
const TN_UDClassRef TK_UDQzWHTMWin::ClassRef = {"TK_UDQzWHTMWin", &TK_UDQzWHTMWin::NewInstance};
const TN_UDClassRef TK_UDQzWVHTMWin::ClassRef = {"TK_UDQzWVHTMWin", &TK_UDQzWVHTMWin::NewInstance};
const TN_UDClassRef TK_UDQzWSite::ClassRef = {"TK_UDQzWSite", &TK_UDQzWSite::NewInstance};

namespace {

void SetClass(TN_UDBase* o, int ci, int img) {
  // Only the class code bits are replaced and the other flags survive. The code is not masked
  // itself, so it must fit inside K_UDClassCodeMask.
  o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(ci);
  o->ImgInd = img;
}

// Offset of the common window fields of a window of the type.
int32_t CommonBase(int sysType) {
  // The fields shared by window types start 8 bytes later in these two. A caller adds this to the
  // common offset: the string at 16 is read at 24 there and at 16 in other types.
  return sysType == K_msdWebVHTMWins || sysType == K_msdWebVHTMRefWins ? 8 : 0;
}

TK_RArray* ArrayAt(void* place) { return place ? K_GetRArrayAt(place) : nullptr; }

// The array at a field, created (empty) when missing; nil when the record
// has no such field.
TK_RArray* NeedArray(TN_UDBase* obj, int32_t offset, TK_QzFieldKind kind, std::string_view elemType) {
  void* place = K_QzRecField(obj, offset, kind);
  if (!place) return nullptr;
  TK_RArray* a = K_GetRArrayAt(place);
  if (!a) {
    // For string arrays the element type is fixed and elemType is ignored, which is why callers
    // pass an empty one.
    a = kind == TK_QzFieldKind::StrArray ? K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0))
                                         : K_RCreateByTypeName(elemType, 0);
    K_PutRArrayAt(place, a);
  }
  return a;
}

// Appends one zeroed element; its address.
char* AppendElem(TK_RArray* a) {
  a->ASetLength(a->ALength() + 1);
  // The address is taken after the growth, since growing may move the elements.
  return static_cast<char*>(a->ElemPtr(a->AHigh()));
}

}  // namespace

// ---------------- base ----------------

bool TK_UDQzWBase::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  return K_AddChildToSubTreeDef(this, entry, flags, K_msdUndef);
}

// The entry is deleted from the parent it names, which need not be this object. An entry without a
// parent gives false.
bool TK_UDQzWBase::DeleteFromSubTree(const TN_DirEntryPar& entry) {
  return entry.Parent ? K_DeleteSubTreeEntry(entry.Parent, entry.DirIndex) : false;
}

// Index -1 counts as success with nothing done. After a real deletion the ChildDeleted hook lets a
// class drop the matching element of an array it keeps in step with its children. The count is
// taken beforehand because the directory may be shorter by then.
bool TK_UDQzWBase::DeleteSubTreeChild(int index) {
  if (index == -1) return true;
  const int before = DirLength();
  const int st = DeleteDirEntry(index);
  if (st != K_DEReplaceSameObj && st != K_DEReplaceOK) return false;
  ChildDeleted(index, before);
  return true;
}

int TK_UDQzWBase::MoveSubTreeChilds(int dest, int src, int count) {
  const int moved = MoveEntries(dest, src, count);
  // The hook runs only when something moved, so that arrays kept parallel to the children are
  // reordered in the same way.
  if (moved > 0) ChildsMoved(dest, src, count);
  return moved;
}

bool TK_UDQzWBase::CanAddChild(const TN_UDBase* obj) { return CanAddChildOfClass(K_GetTIBLOSysType(obj)); }

// Serves windows that show a single child: entry 0 is replaced when there is one, otherwise the
// child is appended. Returns the object now held, which may be a clone, or null when there is no
// child or its type isn't accepted. The entry itself must not be null; the callers return before
// that.
TN_UDBase* TK_UDQzWBase::AddAsEntry0(const TN_DirEntryPar* e, int flags) {
  TN_UDBase* obj = e->Child;
  if (!obj || !CanAddChildOfClass(K_GetTIBLOSysType(obj))) return nullptr;
  // Bits 2 and 8 always reset the flags to 0; bit 0x10 does so only when the object is owned by
  // something other than the entry's parent. Otherwise the flags reach CloneSubTree unchanged.
  if ((flags & 2) || (flags & 8) || ((flags & 0x10) && obj->Owner != e->Parent)) flags = 0;
  TN_UDBase* src = obj;
  obj = obj->CloneSubTree(flags);
  if (DirLength() > 0) {
    PutDirChildV(0, obj);
    if (!obj->Owner) obj->Owner = this;
  } else {
    AddOneChildV(obj);
  }
  // CloneSubTree may hand back the same object. Only a real copy owned by this window gets a new
  // name, so a shared object keeps its own.
  if (obj != src && obj->Owner == this) K_NameNewSubTreeChild(this, obj);
  return obj;
}

// ---------------- layout, window, frames and frame sets ----------------

const TN_UDClassRef TK_UDQzVWLayout::ClassRef = {"TK_UDQzVWLayout", &TK_UDQzVWLayout::NewInstance};

TK_UDQzVWLayout::TK_UDQzVWLayout() { SetClass(this, K_UDQzVWLayoutCI, 70); }

bool TK_UDQzVWLayout::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  return K_AddChildToSubTreeDef(this, entry, flags, K_msdUndef);
}


TK_UDQzVWFrame::TK_UDQzVWFrame() { SetClass(this, K_UDQzVWFrameCI, 72); }

// Writes one frame element from the record: name at 0, margin height at 4, margin width at 8, flag
// bits at 12, scrolling at 16. A scrolling value other than 1 or 2 writes no attribute and leaves
// the choice to the browser.
void TK_UDQzVWFrame::AddFrameHTML(p3::TStringList& lines, bool placeholder) {
  const std::string name = K_QzGetStrField(this, 0);
  std::string attrs = " marginwidth=" + std::to_string(K_QzGetIntField(this, 8)) +
                      " marginheight=" + std::to_string(K_QzGetIntField(this, 4));
  const uint8_t fl = K_QzGetByteField(this, 12);
  if (fl & 1) attrs += " frameborder=0";
  if (fl & 2) attrs += " NORESIZE";
  const uint8_t scr = K_QzGetByteField(this, 16);
  if (scr == 1) attrs += " scrolling=yes";
  else if (scr == 2) attrs += " scrolling=no";
  // The placeholder source is a small inline page that shows the frame's name, so a layout can be
  // seen before its frames have real content.
  if (placeholder) attrs += " src=\"javascript:'<html><body><center>" + name + "</center></body></html>'\"";
  lines.Add("<FRAME name=\"" + name + "\"" + attrs + ">");
}

TK_UDQzVWFrameSet::TK_UDQzVWFrameSet() { SetClass(this, K_UDQzVWFrameSetCI, 73); }

bool TK_UDQzVWFrameSet::CanAddChildOfClass(int sysType) {
  return sysType == K_msdVWFrameSets || sysType == K_msdVWFrames;
}

void TK_UDQzVWFrameSet::AddFrameHTML(p3::TStringList& lines, bool placeholder) {
  // The opening tag needs the sizes gathered in the loop, while the children add their own lines
  // during that loop. An empty line is therefore put in first and filled in at the end.
  const int at = lines.Count();
  lines.Add(std::string());
  const std::string name = K_QzGetStrField(this, 24);
  const uint8_t fl = K_QzGetByteField(this, 0);
  std::string open = "<FRAMESET";
  if (!name.empty()) open += " name=\"" + name + "\"";
  if (fl & 1) open += " frameborder=0";
  open += (fl & 2) ? " ROWS=\"" : " COLS=\"";
  const TK_RArray* sizes = ArrayAt(K_QzRecField(this, 4, TK_QzFieldKind::StrArray));
  bool first = true;
  TK_UDAncestorGuard anc(this);  // a damaged archive may nest a frame set in itself
  for (int i = 0, n = DirLength(); i < n; ++i) {
    TN_UDBase* c = DirChild(i);
    const int ci = TN_UDBase::CI(c);
    // Skipped children add neither a size nor a comma, so the size list matches the frames
    // written. Sizes are still picked by directory position: with sizes 30%, *, 70% and a middle
    // child of another class, the list becomes 30%,70%.
    if ((ci != K_UDQzVWFrameCI && ci != K_UDQzVWFrameSetCI) || K_UDIsAncestor(c)) continue;
    if (!first) open += ",";
    first = false;
    if (const void* p = TK_RArray::ElemPtr(sizes, i)) open += K_QzGetStr(p);
    static_cast<TK_UDQzVWFrame*>(c)->AddFrameHTML(lines, placeholder);
  }
  open += "\">";
  lines.Put(at, std::move(open));
  lines.Add("</FRAMESET>");
}

bool TK_UDQzVWFrameSet::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  // A null entry gives true, a failed addition false.
  if (!TK_UDQzWBase::AddChildToSubTree(entry, flags) || !entry) return entry == nullptr;
  if (TK_RArray* a = NeedArray(this, 4, TK_QzFieldKind::StrArray, {})) {
    // one size per entry: the new child is the last one
    a->ASetLength(DirHigh());
    // The length was first set to the number of children before this one, which also evens out an
    // array that had got out of step. For a fourth child DirHigh() is 3, so three sizes are kept
    // and this becomes the fourth. A star takes a share of the remaining space.
    K_QzSetStr(AppendElem(a), "*");
  }
  return true;
}

void TK_UDQzVWFrameSet::ChildDeleted(int index, int) {
  // Sizes are matched to children by position, so the size at the same index has to go with the
  // child.
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 4, TK_QzFieldKind::StrArray))) a->DeleteElems(index, 1);
}

void TK_UDQzVWFrameSet::ChildsMoved(int dest, int src, int count) {
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 4, TK_QzFieldKind::StrArray))) a->MoveElems(dest, src, count);
}

TK_UDQzVWindow::TK_UDQzVWindow() { SetClass(this, K_UDQzVWindowCI, 71); }

// ---------------- web folder ----------------

TK_UDQzWFolder::TK_UDQzWFolder() { SetClass(this, K_UDQzWFolderCI, 32); }

bool TK_UDQzWFolder::CanAddChildOfClass(int sysType) { return K_IsWebWindowSysType(sysType); }

bool TK_UDQzWFolder::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  if (!K_AddChildToSubTreeDef(this, entry, flags, K_msdWebFolder)) return false;
  void* place = K_QzRecField(this, 12, TK_QzFieldKind::StrArray);
  // The names at offset 12 are optional. They are started only when the field at 8 is 2, but once
  // the array exists it is kept in step whatever that field says.
  if (place && (K_QzGetIntField(this, 8) == 2 || K_GetRArrayAt(place))) {
    TK_RArray* a = NeedArray(this, 12, TK_QzFieldKind::StrArray, {});
    a->ASetLength(DirHigh());
    K_QzSetStr(AppendElem(a), DirChild(DirHigh())->ObjAliase.view());
  }
  return true;
}

void TK_UDQzWFolder::ChildDeleted(int index, int countBefore) {
  TK_RArray* a = ArrayAt(K_QzRecField(this, 12, TK_QzFieldKind::StrArray));
  if (!a) return;
  // The array may be shorter than the directory was. Bringing it to the old count first makes the
  // index valid: with 4 children, 2 names and index 3, it grows to 4 and ends at 3.
  a->ASetLength(countBefore);
  a->DeleteElems(index, 1);
}

void TK_UDQzWFolder::ChildsMoved(int dest, int src, int count) {
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 12, TK_QzFieldKind::StrArray))) a->MoveElems(dest, src, count);
}

// ---------------- tree window ----------------

TK_UDQzWVTreeWin::TK_UDQzWVTreeWin() { SetClass(this, K_UDQzWVTreeWinCI, 60); }

// Holds one folder at entry 0 and copies its strings at 0 and 4. They are taken from the object
// AddAsEntry0 returns, so they belong to the folder actually held. A later addition overwrites
// them.
bool TK_UDQzWVTreeWin::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  TN_UDBase* folder = AddAsEntry0(entry, flags);
  if (!folder) return false;
  K_QzSetStrField(this, 0, K_QzGetStrField(folder, 0));
  K_QzSetStrField(this, 4, K_QzGetStrField(folder, 4));
  return true;
}

// ---------------- diagram and table windows ----------------

TK_UDQzWLDiagramWin::TK_UDQzWLDiagramWin() { SetClass(this, K_UDQzWLDiagramWinCI, 61); }
TK_UDQzWTableWin::TK_UDQzWTableWin() { SetClass(this, K_UDQzWTableWinCI, 62); }

bool TK_UDQzWMSTabWin::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  if (!K_AddChildToSubTreeDef(this, entry, flags, K_msdUndef)) return false;
  TN_UDBase* table = DirChild(DirHigh());
  TK_RArray* sects = NeedArray(this, 40, TK_QzFieldKind::RecArray, "TK_QzWebSection");
  // The table is already a child at this point, so a missing or too short section array still
  // counts as success.
  if (!sects || sects->ElemSize < 12) return true;
  sects->ASetLength(DirHigh());
  char* s = AppendElem(sects);
  // A section record holds the table's alias at 0, a kind byte at 4 and an array of captions at 8.
  // Only kind 2 fills the captions.
  K_QzSetStr(s, table->ObjAliase.view());
  const uint8_t kind = K_QzGetByteField(this, 32);
  s[4] = char(kind);
  if (kind != 2) return true;
  const int high = table->GetSubTreeHigh();
  // Taken from the first entry of the table, and only while the window has no reference yet, so
  // later tables don't change it.
  if (!K_QzGetRefField(this, 28) && high >= 0) {
    TN_DirEntryPar e;
    if (table->GetSubTreeDE(0, e) && e.Child) K_QzSetRefField(this, 28, K_QzGetRefField(e.Child, 4));
  }
  TK_RArray* capts = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0));
  for (int i = 0; i <= high; ++i) {
    TN_DirEntryPar e;
    // Entries without a child are passed over, so there can be fewer captions than entries and
    // positions may differ.
    if (table->GetSubTreeDE(i, e) && e.Child) K_QzSetStr(AppendElem(capts), e.Child->ObjAliase.view());
  }
  s = static_cast<char*>(sects->ElemPtr(sects->AHigh()));
  // The slot's previous array is released before the new one takes its place.
  TK_RArray::ARelease(K_GetRArrayAt(s + 8));
  K_PutRArrayAt(s + 8, capts);
  return true;
}

void TK_UDQzWMSTabWin::ChildDeleted(int index, int) {
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 40, TK_QzFieldKind::RecArray))) a->DeleteElems(index, 1);
  // Once the last table is gone the reference is cleared, so the next table added can set it
  // again.
  if (GetSubTreeHigh() < 0) K_QzSetRefField(this, 28, nullptr);
}

void TK_UDQzWMSTabWin::ChildsMoved(int dest, int src, int count) {
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 40, TK_QzFieldKind::RecArray))) a->MoveElems(dest, src, count);
}

// ---------------- window group ----------------

TK_UDQzWWinGroup::TK_UDQzWWinGroup() { SetClass(this, K_UDQzWWinGroupCI, 69); }

bool TK_UDQzWWinGroup::CanAddChildOfClass(int sysType) {
  // Folders and other groups are refused, so groups can't be nested.
  return K_IsWebWindowSysType(sysType) && sysType != K_msdWebFolder && sysType != K_msdWebWinGroups;
}

bool TK_UDQzWWinGroup::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  if (!K_AddChildToSubTreeDef(this, entry, flags, K_msdUndef)) return false;
  TN_UDBase* win = DirChild(DirHigh());
  TK_RArray* elems = NeedArray(this, 16, TK_QzFieldKind::RecArray, "TK_QzWebWinGroupElem");
  if (!elems || elems->ElemSize < 8) return true;
  elems->ASetLength(DirHigh());
  char* el = AppendElem(elems);
  // The element copies two strings of the window actually added. Their common offsets 20 and 16
  // become 28 and 24 for the types with a base of 8.
  const int32_t base = CommonBase(K_GetTIBLOSysType(win));
  K_QzSetStr(el, K_QzGetStrField(win, base + 20));
  K_QzSetStr(el + 4, K_QzGetStrField(win, base + 16));
  return true;
}

void TK_UDQzWWinGroup::ChildDeleted(int index, int) {
  // Elements are matched to windows by position, so both hooks must apply the same index changes
  // to the array as the directory underwent.
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 16, TK_QzFieldKind::RecArray))) a->DeleteElems(index, 1);
}

void TK_UDQzWWinGroup::ChildsMoved(int dest, int src, int count) {
  if (TK_RArray* a = ArrayAt(K_QzRecField(this, 16, TK_QzFieldKind::RecArray))) a->MoveElems(dest, src, count);
}

// ---------------- HTML window and site ----------------

TK_UDQzWHTMWin::TK_UDQzWHTMWin() { SetClass(this, K_UDQzWHTMWinCI, 63); }

TK_UDQzWVHTMWin::TK_UDQzWVHTMWin() { SetClass(this, K_UDQzWVHTMWinCI, 65); }

bool TK_UDQzWVHTMWin::DeleteFromSubTree(const TN_DirEntryPar& entry) {
  return entry.Parent ? K_DeleteSubTreeEntry(entry.Parent, entry.DirIndex) : false;
}

TK_UDQzWSite::TK_UDQzWSite() { SetClass(this, K_UDQzWSiteCI, 26); }

bool TK_UDQzWSite::CanAddChildOfClass(int sysType) {
  // Unlike a window group, a site also accepts a group as its window.
  return K_IsWebWindowSysType(sysType) && sysType != K_msdWebFolder;
}

bool TK_UDQzWSite::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  TN_UDBase* win = AddAsEntry0(entry, flags);
  if (!win) return false;
  const int st = K_GetTIBLOSysType(win);
  // The record layout depends on the window type. A tree window supplies the string at 8 and two
  // references, a group only the string, and other windows two strings shifted by their common
  // base. Reading with the wrong branch would take unrelated bytes for a string.
  if (st == K_msdWebVTreeWins) {
    K_QzSetStrField(this, 24, K_QzGetStrField(win, 8));
    K_QzSetRefField(this, 0, K_QzGetRefField(win, 28));
    K_QzSetRefField(this, 4, K_QzGetRefField(win, 32));
  } else if (st == K_msdWebWinGroups) {
    K_QzSetStrField(this, 24, K_QzGetStrField(win, 8));
  } else {
    const int32_t base = CommonBase(st);
    K_QzSetStrField(this, 24, K_QzGetStrField(win, base + 8));
    K_QzSetStrField(this, 32, K_QzGetStrField(win, base + 16));
  }
  return true;
}

// ---------------- services ----------------

bool K_IsWebWindowSysType(int t) {
  // Codes 11, 16 and 17 fall between the accepted ranges and are refused. The folder, the window
  // group and the site all build their checks on this, so a code added here is accepted by all
  // three unless they exclude it.
  return t == 8 || t == 9 || t == 10 || (t >= 12 && t <= 15) || (t >= 18 && t <= 21);
}

namespace {

// Goes depth first and adds each frame's name with an object: the frame itself, or with mapToTop
// the outermost frame set, since top is passed down unchanged. The guard marks the current set, so
// a set nested in itself is skipped rather than followed forever.
void AddFrameNames(TN_UDBase* set, TN_UDBase* top, p3::TStringList& names, bool mapToTop) {
  TK_UDAncestorGuard anc(set);
  for (int i = 0, n = set->DirLength(); i < n; ++i) {
    TN_UDBase* c = set->DirChild(i);
    const int ci = TN_UDBase::CI(c);
    if (ci == K_UDQzVWFrameCI)
      names.AddObject(K_QzGetStrField(c, 0), mapToTop ? top : c);
    else if (ci == K_UDQzVWFrameSetCI && !K_UDIsAncestor(c))
      AddFrameNames(c, top, names, mapToTop);
  }
}

}  // namespace

// Appends to names without clearing it; a null layout adds nothing. Each window comes before its
// frames and is paired with itself in both modes. For window W with frame set S holding F1 and an
// inner set with F2, the names are W, F1, F2. Their objects are W, S, S with mapToTop and W, F1,
// F2 without.
void K_GetLayoutWinNames(TN_UDBase* layout, p3::TStringList& names, bool mapToTop) {
  if (!layout) return;
  for (int i = 0, n = layout->DirLength(); i < n; ++i) {
    TN_UDBase* win = layout->DirChild(i);
    if (TN_UDBase::CI(win) != K_UDQzVWindowCI) continue;
    names.AddObject(K_QzGetStrField(win, 0), win);
    for (int j = 0, m = win->DirLength(); j < m; ++j) {
      TN_UDBase* set = win->DirChild(j);
      if (TN_UDBase::CI(set) == K_UDQzVWFrameSetCI) AddFrameNames(set, set, names, mapToTop);
    }
  }
}

// The code registered for a class must be the one its constructor passes to SetClass, so that an
// object's class code leads back to the function that creates its class.
void K_RegisterQzWindowClasses() {
  K_RegisterUDClass(K_UDQzWVTreeWinCI, TK_UDQzWVTreeWin::ClassRef, "QzWVTreeWin");
  K_RegisterUDClass(K_UDQzWFolderCI, TK_UDQzWFolder::ClassRef, "QzWFolder");
  K_RegisterUDClass(K_UDQzWLDiagramWinCI, TK_UDQzWLDiagramWin::ClassRef, "QzWLDiagramWin");
  K_RegisterUDClass(K_UDQzWTableWinCI, TK_UDQzWTableWin::ClassRef, "QzWTableWin");
  K_RegisterUDClass(K_UDQzWWinGroupCI, TK_UDQzWWinGroup::ClassRef, "QzWWinGroup");
  K_RegisterUDClass(K_UDQzVWLayoutCI, TK_UDQzVWLayout::ClassRef, "QzVWLayout");
  K_RegisterUDClass(K_UDQzVWindowCI, TK_UDQzVWindow::ClassRef, "QzVWindow");
  K_RegisterUDClass(K_UDQzVWFrameCI, TK_UDQzVWFrame::ClassRef, "QzVWFrame");
  K_RegisterUDClass(K_UDQzVWFrameSetCI, TK_UDQzVWFrameSet::ClassRef, "QzVWFrameSet");
  K_RegisterUDClass(K_UDQzWHTMWinCI, TK_UDQzWHTMWin::ClassRef, "QzWHTMWin");
  K_RegisterUDClass(K_UDQzWVHTMWinCI, TK_UDQzWVHTMWin::ClassRef, "QzWVHTMWin");
  K_RegisterUDClass(K_UDQzWSiteCI, TK_UDQzWSite::ClassRef, "QzWSite");
}
