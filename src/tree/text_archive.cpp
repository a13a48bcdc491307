// Text archives: base, reference-node and memory-block attributes, the class
// tags, the entry writers and readers, tree and object loads and saves, the
// format-version check and the tree views' stored lists (see text_archive.h).
// The record-array, value and descriptor forms are in record_text.cpp.
#include "tree/text_archive.h"

#include <algorithm>
#include <unordered_map>

#include "base/data_file.h"
#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "base/message_box.h"
#include "base/serial_io.h"
#include "base/ini_values.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "tree/atomic_files.h"
#include "tree/hooks.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/subtree_scan.h"
#include "tree/sections.h"

namespace {

bool g_elemEmpty = false;

void ShowTextLoadError(const std::string& text) { K_ShowMessage(text, {}, K_msError); }

void SetTextLoadCursor(TN_UDBase* root) { K_UDCursorSetRootObj(K_UDCursorGet("L@:"), root); }

std::string TextLastPathPart(std::string_view path) {
  size_t p = path.find_last_of("\\:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

[[noreturn]] void RaiseTextLoad(TK_SerialTextBuf& sbuf, const std::string& msg) {
  throw TK_LoadUDDataError(sbuf.AddErrLineInfo(msg));
}

// ---- class tags ----
struct TTagList {
  std::unordered_map<std::string, int> byUpper;
  const TN_UDClassRef* refs[K_MaxUDClassCodes] = {};
  bool built = false;
};
TTagList& TagList() {
  static TTagList t;
  return t;
}

bool RegistryChanged(const TTagList& t) {
  if (!t.built) return true;
  for (int i = 0; i < K_MaxUDClassCodes; ++i)
    if (t.refs[i] != K_UDClassRefs[i]) return true;
  return false;
}

int FindTag(std::string_view tag) {
  TTagList& t = TagList();
  if (RegistryChanged(t)) K_BuildUDClassTagList();
  auto it = t.byUpper.find(p3::UpperCase(tag));
  return it == t.byUpper.end() ? -1 : it->second;
}

void CheckSaveClass(TN_UDBase* obj) {
  if (K_UDClassRefs[obj->CI()] != &obj->ClassType()) {
    K_ShowMessage(std::string("Save to text -> Error in obj Class Flags  for ") + obj->ClassName());
    P3_ASSERT(false, "Assertion failure");
  }
}

// ---- entries ----
void AddEntryAttrs(TK_SerialTextBuf& sbuf, const TN_DirEntryPar& e) {
  if (e.DECode) sbuf.AddTagAttr("DECode", e.DECode);
  if (!e.DEName.empty()) sbuf.AddTagAttrStr("DEName", e.DEName);
  if (e.DEFlags) sbuf.AddTagAttr("DEF", &e.DEFlags, 6);
  if (K_TextModeFlags & (K_txmSysFormat | K_txmDEVFlags)) {
    for (int i = 0; i < 2; ++i) {
      const int32_t w = e.VFlags(i);
      if (w) sbuf.AddTagAttr(i == 0 ? "DEVF0" : "DEVF1", &w, 6);
    }
  }
}

uint16_t Word16(int32_t v) { return uint16_t(std::clamp<int64_t>(uint32_t(v), 0, 65535)); }

void GetEntryAttrs(TK_SerialTextBuf& sbuf, TN_DirEntryPar& e) {
  K_ClearDirEntry(e);
  sbuf.GetTagAttr("DEName", e.DEName);
  sbuf.GetTagAttr("DECode", e.DECode);
  int32_t v = 0;
  if (sbuf.GetTagAttr("DEF", v)) e.DEFlags = uint32_t(v);
  int32_t w0 = 0, w1 = 0;
  sbuf.GetTagAttr("DEVF0", w0);
  sbuf.GetTagAttr("DEVF1", w1);
  e.DEVFlags = uint32_t(Word16(w0)) | (uint32_t(Word16(w1)) << 16);
}

// Writes one entry element's open tag, attributes and object; tag and the
// written object (for the close tag) go back. True when its entries follow.
bool AddChildToText(TK_SerialTextBuf& sbuf, TN_DirEntryPar& entry, std::string& tag, std::string& closeName) {
  TN_UDBase* obj = entry.Child;
  closeName.clear();
  if (!obj || obj == K_EmptyUDObj || (obj->ClassFlags & K_SkipSelfSaveBit)) {
    tag = "empty";
    sbuf.AddTag(tag);
    AddEntryAttrs(sbuf, entry);
    return false;
  }
  TN_UDBase* const orig = obj;
  K_PrepDEForSave(entry, true);
  obj = entry.Child;
  const p3::ScopeExit drop([node = obj != orig ? obj : nullptr, &entry, orig] {
    if (node) TN_UDBase::ReleaseRef(node, nullptr);
    entry.Child = orig;
  });
  CheckSaveClass(obj);
  tag = K_GetUDTagName(obj);
  sbuf.AddTag(tag);
  AddEntryAttrs(sbuf, entry);
  const bool due = AddFieldsOrRefToText(obj, sbuf, false);
  // a name that would end the close tag early is left out (readers ignore it)
  const std::string_view n = obj->ObjName.view();
  if (!n.empty() && n.find_first_of("<>\r\n") == std::string_view::npos) closeName = std::string(n);
  return due;
}

// Reads one entry element whose open tag was just read into obj's entry at
// index. True when the element's close tag is still to be read.
bool GetChildFromText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, const std::string& tag, int index, bool empty,
                      int32_t depth) {
  TN_DirEntryPar e;
  GetEntryAttrs(sbuf, e);
  if (tag == "empty") {
    obj->PutDirEntry(index, e);
    return !empty;
  }
  const int ci = K_GetUDClassIndFromOpenTag(tag, sbuf);
  TN_UDBase* child = nullptr;
  int start = -1;
  std::string ref;
  if (sbuf.GetTagAttr("Ref", ref)) {
    auto* node = new TK_UDRef;
    node->RefPath = p3::HString(ref);
    node->ObjAliase = p3::HString(ref);
    node->ObjName = TextLastPathPart(ref);
    sbuf.GetTagAttr("RefInd", node->RefInd);
    child = node;
  } else {
    try {
      child = K_CreateUDByClassCode(ci);
    } catch (const p3::Exception&) {
      child = nullptr;
    }
    if (!child) RaiseTextLoad(sbuf, "Open tag \"" + tag + "\" has no class reference -> Error in line");
    try {
      K_SetTextElemEmpty(empty);
      start = child->GetFieldsFromText(sbuf);
    } catch (...) {
      child->RefInd = 0;
      TN_UDBase::ReleaseRef(child, nullptr);
      throw;
    }
    K_RegisterLoadedObj(child);
  }
  e.Child = child;
  obj->PutDirEntry(index, e);
  if (child->CI() != K_UDRefCI && !child->Owner && !(obj->ObjFlags & K_fpObjNoOwnerAdopt)) child->Owner = obj;
  if (child->RefCounter == 0) {  // not stored: never leak it
    TN_UDBase::ReleaseRef(child, nullptr);
    return !empty;
  }
  // a section whose contents are in a file of their own is queued here
  if (start < 0 || K_JoinedContentsElsewhere(child, false) || empty) return !empty;
  GetChildsFromText(child, sbuf, tag, 0, start, false, depth + 1);
  return false;
}

std::string VersionValue(std::string_view info, std::string_view key) {
  p3::TStringList l;
  l.SetText(std::string(info));
  for (int i = 0; i < l.Count(); ++i) {
    const std::string& s = l[i];
    if (s.size() >= key.size() && p3::SameText(std::string_view(s).substr(0, key.size()), key))
      return p3::Trim(s.substr(key.size()));
  }
  return {};
}

struct TArchFmt {
  std::string fileCur, fileMin;
} g_fileFmt;

void WriteLinesSafe(const p3::TStringList& lines, std::string_view fileName) {
  K_UDWriteFileSafe(fileName, [&](p3::TStream& s) {
    std::string chunk;
    chunk.reserve(1 << 16);
    for (int i = 0; i < lines.Count(); ++i) {
      chunk += lines[i];
      chunk += "\r\n";
      if (chunk.size() >= (1 << 16)) {
        s.WriteBuffer(chunk.data(), int64_t(chunk.size()));
        chunk.clear();
      }
    }
    if (!chunk.empty()) s.WriteBuffer(chunk.data(), int64_t(chunk.size()));
  });
}

// The lines of an archive file. Disk files (bare or in a data-file container)
// written with CR LF are split at CR LF only, so that a lone CR or LF inside
// a quoted value comes back as it was written; other files (LF line ends,
// files behind an installed file layer) as the file layer splits them.
// The archive file for reading: its bytes in text, or (when the virtual
// files load it) its lines in sbuf.Lines, lines true. False when not found.
bool LoadArchiveText(TK_SerialTextBuf& sbuf, std::string_view fileName, std::string& text, bool& lines) {
  lines = false;
  if (const auto& load = K_SBufHooks().LoadStrings) return lines = load(sbuf.Lines, fileName);
  TK_DFile df;
  if (!K_DFOpen(K_ExpandFileName(fileName), df, 0)) return false;
  text.assign(size_t(df.DFDataSize), '\0');
  return K_DFReadAll(text.data(), df, {});
}

// Reads what LoadArchiveText gave: a file with CR LF anywhere is split at CR
// LF only (a lone LF stays inside its line), others at every line end.
void PrepareArchiveText(TK_SerialTextBuf& sbuf, std::string& text, bool lines) {
  if (lines) {
    sbuf.PrepareForLoading();
    return;
  }
  const bool crlfOnly = text.find("\r\n") != std::string::npos;
  sbuf.TakeForLoading(std::move(text), crlfOnly);
}

bool LoadTextArchiveHook(TN_UDBase* root, std::string_view fileName, uint32_t mode) {
  return LoadTreeFromTextFile(root, fileName, mode);
}

}  // namespace

// ---------------------------------------------------------------- element state

bool K_TextElemIsEmpty() { return g_elemEmpty; }
void K_SetTextElemEmpty(bool empty) { g_elemEmpty = empty; }

bool K_STBufPeekOpenTag(TK_SerialTextBuf& sbuf, std::string_view name, bool& empty) {
  const int32_t pos = sbuf.GetPos();
  int32_t type;
  sbuf.GetTagType(type);
  if (type != K_ttOpen) {
    sbuf.SetPos(pos);
    return false;
  }
  // the name is compared before the tag is taken: a sibling's tag stays unread
  const std::string& t = sbuf.Tokenizer.Text;
  const size_t at = size_t(sbuf.GetPos());  // just past "<" when 1-based
  if (at + name.size() > t.size() || t.compare(at, name.size(), name) != 0) {
    sbuf.SetPos(pos);
    return false;
  }
  const char after = at + name.size() < t.size() ? t[at + name.size()] : '\0';
  if (!(after == ' ' || after == '>' || after == '/' || after == '\r' || after == '\n' || after == '=')) {
    sbuf.SetPos(pos);
    return false;
  }
  std::string n;
  sbuf.GetTag(n, type);
  empty = sbuf.IsEmptyElement(n);
  g_elemEmpty = empty;
  return true;
}

void K_STBufReadCloseTag(TK_SerialTextBuf& sbuf, std::string_view name) {
  sbuf.LastReadTag.clear();  // the element had contents: its close tag is in the text
  sbuf.GetSpecTag(name, K_ttClose, true);
}

// ---------------------------------------------------------------- object attributes

bool TN_UDBase::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  if (!ObjName.empty()) sbuf.AddTagAttrStr("Name", ObjName.view());
  if (!ObjAliase.empty()) sbuf.AddTagAttrStr("Aliase", ObjAliase.view());
  if (!ObjInfo.empty()) sbuf.AddTagAttrStr("Info", ObjInfo.view());
  if (ObjFlags) sbuf.AddTagAttr("Flags", &ObjFlags, 6);
  if (RefInd) sbuf.AddTagAttr("RefInd", RefInd);
  if (ImgInd != -1 && !(K_TextModeFlags & K_txmNoImgInd)) sbuf.AddTagAttr("ImgInd", ImgInd);
  if (addObjFlags || (K_TextModeFlags & (K_txmSysFormat | K_txmObjFlags))) {
    if (ObjUFlags[0]) sbuf.AddTagAttr("UDFlags0", &ObjUFlags[0], 6);
    if (ObjUFlags[1]) sbuf.AddTagAttr("UEFlags0", &ObjUFlags[1], 6);
    for (int i = 0; i < 2; ++i) {
      const int32_t w = ObjVFlags[i];
      if (w) sbuf.AddTagAttr(i == 0 ? "VFlags0" : "VFlags1", &w, 6);
    }
  }
  if (K_TextModeFlags & K_txmSysFormat) sbuf.AddTagAttr("SysFmt", 1);
  if (K_TextModeFlags & K_txmDate) sbuf.AddTagAttr("Date", &ObjDateTime, 13);
  return true;
}

int TN_UDBase::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  std::string s;
  ObjName = sbuf.GetTagAttr("Name", s) ? s : std::string();
  s.clear();
  ObjAliase = p3::HString(sbuf.GetTagAttr("Aliase", s) ? s : std::string());
  s.clear();
  ObjInfo = p3::HString(sbuf.GetTagAttr("Info", s) ? s : std::string());
  int32_t v;
  if (sbuf.GetTagAttr("Flags", v)) ObjFlags = uint32_t(v);
  sbuf.GetTagAttr("RefInd", RefInd);
  sbuf.GetTagAttr("ImgInd", ImgInd);
  if (sbuf.GetTagAttr("UDFlags0", v)) ObjUFlags[0] = uint32_t(v);
  if (sbuf.GetTagAttr("UEFlags0", v)) ObjUFlags[1] = uint32_t(v);
  if (sbuf.GetTagAttr("VFlags0", v)) ObjVFlags[0] = Word16(v);
  if (sbuf.GetTagAttr("VFlags1", v)) ObjVFlags[1] = Word16(v);
  sbuf.GetTagAttr("Date", &ObjDateTime, 12);
  return 0;
}

bool TK_UDRef::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  sbuf.AddValue(&RefPath, 1);
  return false;
}

int TK_UDRef::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool empty = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  RefPath = p3::HString();
  if (!empty) {
    int32_t type;
    sbuf.GetTagType(type);
    if (type == K_ttNotTag) sbuf.GetValue(&RefPath, 1);
  }
  if (ObjName.empty()) ObjName = TextLastPathPart(RefPath.view());
  return -1;
}

bool TN_UDMem::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  const int32_t n = SelfMem.Length();
  if (n > 0) {
    sbuf.AddTagAttr("Size", n);
    sbuf.AddBinData(n, SelfMem.data());
  }
  return true;
}

int TN_UDMem::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool empty = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  int32_t n = 0;
  sbuf.GetTagAttr("Size", n);
  // a word of up to four bytes takes at least two characters ("0 ")
  const int64_t left = int64_t(sbuf.LinePos) - sbuf.GetPos() + 1;
  if (n < 0 || (n > 0 && empty) || (int64_t(n) + 3) / 4 * 2 > left + 2)
    RaiseTextLoad(sbuf, "Wrong Size " + std::to_string(n) + " while loading line");
  TN_BArray block;
  block.SetLength(n);
  if (n > 0) sbuf.GetBinData(n, block.data());
  SelfMem = block;
  return 0;
}

// ---------------------------------------------------------------- class tags

void K_BuildUDClassTagList() {
  TTagList& t = TagList();
  t.byUpper.clear();
  for (int i = 0; i < K_MaxUDClassCodes; ++i) {
    t.refs[i] = K_UDClassRefs[i];
    if (!K_UDClassRefs[i]) continue;
    if (K_UDClassNames[i].empty()) K_UDClassNames[i] = K_UDClassRefs[i]->Name;
    t.byUpper.emplace(p3::UpperCase(K_UDClassNames[i]), i);  // the lowest code keeps a shared tag
  }
  t.built = true;
}

std::string K_GetUDTagName(const TN_UDBase* obj) {
  const int ci = obj->CI();
  if (ci == K_UDRArrayCI) {
    // Plain record-array objects are tagged with their record type's name
    // when it reads back as one: a word that is no class tag.
    const TK_RArray* a = static_cast<const TK_UDRArray*>(obj)->R.get();
    if (a && a->ElemSType.TypeCode != 0) {
      TK_SPLDataType t = a->ComplexType();
      t.TypeFlags &= K_ffLowMask;
      const std::string n = K_GetSPLTypeName(t);
      const bool word = !n.empty() && n.find_first_of(" =\r\n<>/\"'{}^[]") == std::string::npos;
      if (word && p3::UpperCase(n) != "EMPTY" && FindTag(n) < 0) return n;
    }
  }
  if (K_UDClassNames[ci].empty() || RegistryChanged(TagList())) K_BuildUDClassTagList();
  return K_UDClassNames[ci];
}

int K_GetUDClassIndByTag(std::string_view tag, bool raise) {
  const int ci = tag.empty() ? -1 : FindTag(tag);
  if (ci < 0 && raise) throw TK_UDTypeNameError("Name \"" + std::string(tag) + "\" has no class reference");
  return ci;
}

int K_GetUDClassIndFromOpenTag(const std::string& tag, TK_SerialTextBuf& sbuf) {
  int ci = FindTag(tag);
  if (ci >= 0) return ci;
  TK_SPLDataType t = K_FindSPLTypeCode(tag);
  if (t.TypeCode == K_UnknownTypeCode)
    RaiseTextLoad(sbuf, "Open tag \"" + tag + "\" has no class reference -> Error in line");
  ci = K_UDRArrayCI;
  std::string cls;
  if (sbuf.GetTagAttr("UDClass", cls)) {
    const int c = FindTag(cls);
    if (c >= 0) ci = c;
  }
  if (sbuf.Attrs.IndexOfName("TypeName") < 0) sbuf.Attrs.Add("TypeName=" + tag);
  return ci;
}

// ---------------------------------------------------------------- writing

bool AddFieldsOrRefToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, bool asRef) {
  // The global root reached as a child (a reference to "@:" loaded as one)
  // is never written out whole: the text would carry the program's tree.
  if (obj->Marker != 0 || (obj->Owner && obj->Owner->GetMarker() == 0) || (asRef && obj->CI() == K_UDRefCI) ||
      (!asRef && obj == K_MainRootObj)) {
    sbuf.AddTagAttrStr("Ref", obj->BuildRefPath());
    if (obj->RefInd) sbuf.AddTagAttr("RefInd", obj->RefInd);
    return false;
  }
  obj->Marker = 1;
  if (obj->RefCounter > 1 && obj->RefInd == 0) obj->RefInd = ++K_UDRefIndCounter;
  const bool due = obj->AddFieldsToText(sbuf, true);
  return due && !(obj->ObjFlags & K_fpObjSkipChilds);
}

void AddChildsToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, std::string_view wrapTag, int count, int start) {
  if (!wrapTag.empty()) sbuf.AddTag(wrapTag);
  if (obj->Marker == 0) obj->Marker = 1;
  int last = obj->DirLength();
  if (count > 0) last = std::min<int>(last, std::max(start, 0) + count);
  while (last > 0) {
    const TN_UDBase* c = obj->GetDEChild(last - 1);
    const bool empty = !c || c == K_EmptyUDObj || (c->ClassFlags & K_SkipSelfSaveBit);
    if (!empty || (uint32_t(obj->GetDEField(last - 1, K_DEFieldFlags)) & K_fpDEProtected)) break;
    --last;
  }
  std::string tag, closeName;
  for (int i = std::max(start, 0); i < last; ++i) {
    sbuf.NewLine();
    TN_DirEntryPar e = obj->GetDirEntry(i);
    e.Parent = obj;
    TN_UDBase* child = e.Child;
    if (AddChildToText(sbuf, e, tag, closeName) && !K_JoinedContentsElsewhere(child, true))
      AddChildsToText(child, sbuf);
    sbuf.AddTag(closeName.empty() ? tag : tag + " " + closeName, K_ttClose);
  }
  if (!wrapTag.empty()) sbuf.AddTag(wrapTag, K_ttClose);
}

// ---------------------------------------------------------------- reading

void GetChildsFromText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, std::string tag, int count, int start,
                       bool checkOpen, int32_t depth) {
  if (depth > K_UDMaxTextDepth) RaiseTextLoad(sbuf, "Too deep nesting while loading line");
  if (tag.empty()) tag = K_UDClassNames[obj->CI()];
  std::string name;
  int32_t type;
  if (checkOpen) {
    sbuf.GetTag(name, type);
    if (type != K_ttOpen || name != tag)
      RaiseTextLoad(sbuf, "Wrong open data tag \"" + name + "\" instead of \"" + tag + "\" -> Error in line");
    if (sbuf.IsEmptyElement(name)) return;
  }
  int index = std::max(start, 0);
  int read = 0;
  for (;;) {
    sbuf.GetTag(name, type);
    if (type == K_ttClose || type == K_ttEnd) {
      if (type == K_ttClose && name == tag) break;
      RaiseTextLoad(sbuf, "Wrong close tag \"" + tag + "\" for \"" + name + "\" -> Error in line");
    }
    const bool empty = sbuf.IsEmptyElement(name);
    if (index >= obj->DirLength()) obj->SetDirLength(index + 1);
    if (GetChildFromText(obj, sbuf, name, index, empty, depth)) K_STBufReadCloseTag(sbuf, name);
    sbuf.ShowProgress();
    ++index;
    if (count > 0 && ++read >= count) break;
  }
}

// ---------------------------------------------------------------- trees

void SaveTreeToTextFile(TN_UDBase* root, std::string_view fileName, uint16_t textModeFlags, uint32_t mode,
                        std::string_view archInfo) {
  if (!root) return;
  if (!K_UDSerialTextBuf) K_UDSerialTextBuf = new TK_SerialTextBuf;
  TK_SerialTextBuf& sbuf = *K_UDSerialTextBuf;
  // "L@:" while the save runs; put back on every way out, a failed section save too
  p3::ValueRestorer rootPath(root->RefPath, p3::HString("L@:"));
  TK_UDOpFlagsScope flags(mode, -1, -1);
  // Changed sections go to their own files first (they use the same buffer).
  SaveJoinedSubTrees(root);
  sbuf.Init();
  K_UDRefIndCounter = 0;
  {
    p3::ValueRestorer tmf(K_TextModeFlags, textModeFlags);  // the text save flags of this save
    K_UDCommonDate = K_UDNow();
    TK_UDSaveScope finish(root, rootPath.Saved(), flags, TK_UDSaveScope::K_sskFile);
    root->Marker = 2;
    sbuf.AddTag("sdml");
    if (!archInfo.empty()) sbuf.AddTagAttrStr("ArchInfo", archInfo);
    AddChildsToText(root, sbuf);
    sbuf.AddTag("sdml", K_ttClose);
    sbuf.SaveToFile({});
  }
  try {
    WriteLinesSafe(sbuf.Lines, fileName);
  } catch (...) {
    sbuf.Init();
    throw;
  }
  sbuf.Init();
}

bool LoadTreeFromTextFile(TN_UDBase* root, std::string_view fileName, uint32_t mode) {
  if (!root) return false;
  const TK_LoadingFileScope loading(fileName);  // refuses section files that name each other
  if (!K_UDSerialTextBuf) K_UDSerialTextBuf = new TK_SerialTextBuf;
  TK_SerialTextBuf& sbuf = *K_UDSerialTextBuf;
  sbuf.Init();
  std::string text;
  bool lines = false;
  if (!LoadArchiveText(sbuf, fileName, text, lines)) {
    sbuf.Init();
    throw TK_LoadUDFileError("File " + std::string(fileName) + " not found");
  }
  std::string rootTag;
  try {
    PrepareArchiveText(sbuf, text, lines);
    int32_t type;
    sbuf.GetTag(rootTag, type);
    if (type != K_ttOpen) RaiseTextLoad(sbuf, "Wrong open data tag \"" + rootTag + "\" instead of \"sdml\" -> Error in line");
    std::string info;
    if (!sbuf.GetTagAttr("ArchInfo", info)) sbuf.GetTagAttr("FilesEnvID", info);
    if (!info.empty()) {
      const TK_UDArchiveHooks& h = K_UDArchiveHooks();
      root->ObjInfo = p3::HString(h.ReadArchInfo ? h.ReadArchInfo(info) : info);
      K_SetFileArchFmt(info);
      K_CheckArchFormat(fileName, false);
    }
  } catch (const TK_LoadUDDataError& e) {
    sbuf.Init();
    throw TK_LoadUDFileError("Error while loading " + std::string(fileName) + " : " + e.Message());
  } catch (...) {
    sbuf.Init();
    throw;
  }
  const bool rootEmpty = sbuf.IsEmptyElement(rootTag);
  bool ok = true;
  {
    SetTextLoadCursor(root);
    K_UDRefIndTable().clear();
    TK_UDOpFlagsScope flags(mode, 0, 1);
    K_UDCommonDate = K_UDNow();
    const bool outermost = K_UDLoadNesting == 0;
    if (outermost) K_SLSErrorList().clear();
    TK_SLSQueueScope slsQueue;  // sections read elsewhere, loaded by the finish
    ++K_UDLoadNesting;
    try {
      root->ClearChilds();
      if (!rootEmpty) GetChildsFromText(root, sbuf, rootTag, 0, 0, false, 1);
    } catch (const p3::Exception& e) {
      ShowTextLoadError(e.Message());
      ok = false;
    }
    K_UDBuildRefControl.ResolvedCount = 0;
    const bool flag4 = K_UDOperateFlag(4);
    flags.Clear();
    if (flag4) K_UDOperateFlags |= 1u << 4;
    K_SBufProgressUpdate(sbuf.LinePos);
    try {
      if (!flag4) K_BuildDirectReferences(root, 2);
      FinishTreeLoad(root, outermost);
      ClearRefInfo(root, 0);
    } catch (const p3::Exception& e) {
      ShowTextLoadError(e.Message());
      ok = false;
    }
    --K_UDLoadNesting;
    K_UDBuildRefControl.Pending.clear();
    K_UDRefIndTable().clear();
  }
  SetTextLoadCursor(nullptr);
  sbuf.Init();
  // The text showed its progress as it was read: the outermost load ends it
  // (a window that fixed its size while the bar showed gets it back).
  if (K_UDLoadNesting == 0) K_SBufProgressFinish();
  return ok;
}

void K_SaveTreeToText(TN_UDBase* root, TK_SerialTextBuf& sbuf, bool childrenOnly, uint32_t mode) {
  if (!root) return;
  sbuf.Init();
  CheckSaveClass(root);
  TK_UDOpFlagsScope flags(mode, 0, -1);
  K_UDOperateFlags |= 1u << 16;  // an in-memory copy holds the sections' contents too
  K_UDRefIndCounter = 0;
  const std::string tag = K_GetUDTagName(root);
  const p3::HString savedPath = root->RefPath;
  // a reference node keeps its path: it is what the text is to carry
  if (root->CI() != K_UDRefCI) root->RefPath = p3::HString("L@:");
  TK_UDSaveScope finish(root, savedPath, flags);
  finish.MarkOwner();
  sbuf.AddTag(tag);
  bool due = true;
  if (childrenOnly)
    root->Marker = 2;  // as in a file save: references back to the root are "L@:"
  else
    due = AddFieldsOrRefToText(root, sbuf, true);
  if (due) AddChildsToText(root, sbuf);
  sbuf.AddTag(tag, K_ttClose);
  root->Marker = 0;
}

namespace {

// The text of the buffer's lines (comment lines dropped) is read from its start.
void StartTextRead(TK_SerialTextBuf& sbuf) { sbuf.PrepareForLoading(); }

}  // namespace

bool K_LoadTreeFromText(TN_UDBase*& root, TK_SerialTextBuf& sbuf, bool childrenOnly, uint32_t mode) {
  bool ok = true;
  {
    TK_UDOpFlagsScope flags(mode, 1, 0);
    K_UDOperateFlags |= 1u << 16;  // sections' contents are inline in memory copies
    K_UDCommonDate = K_UDNow();
    K_UDRefIndTable().clear();
    ++K_UDLoadNesting;
    try {
      StartTextRead(sbuf);
      std::string tag;
      int32_t type;
      sbuf.GetTag(tag, type);
      if (type != K_ttOpen) RaiseTextLoad(sbuf, "Wrong open data tag \"" + tag + "\" instead of an object tag -> Error in line");
      const bool empty = sbuf.IsEmptyElement(tag);
      const int ci = K_GetUDClassIndFromOpenTag(tag, sbuf);
      int start = 0;
      if (childrenOnly) {
        if (!root) throw TK_LoadUDDataError("No root to load into");
        root->ClearChilds();
        SetTextLoadCursor(root);
      } else {
        root = nullptr;
        TN_UDBase* r = K_CreateUDByClassCode(ci);
        if (!r) RaiseTextLoad(sbuf, "Open tag \"" + tag + "\" has no class reference -> Error in line");
        std::string ref;
        if (sbuf.GetTagAttr("Ref", ref)) {
          // a root saved as a reference: a reference node takes its place
          TN_UDBase::ReleaseRef(r, nullptr);
          auto* node = new TK_UDRef;
          node->RefPath = p3::HString(ref);
          node->ObjAliase = p3::HString(ref);
          node->ObjName = TextLastPathPart(ref);
          sbuf.GetTagAttr("RefInd", node->RefInd);
          r = node;
          start = -1;
        } else {
          try {
            K_SetTextElemEmpty(empty);
            start = r->GetFieldsFromText(sbuf);
          } catch (...) {
            r->RefInd = 0;
            TN_UDBase::ReleaseRef(r, nullptr);
            throw;
          }
          K_RegisterLoadedObj(r);
        }
        root = r;
        SetTextLoadCursor(root);
      }
      if (!empty) {
        if (start >= 0)
          GetChildsFromText(root, sbuf, tag, 0, start, false, 1);
        else
          K_STBufReadCloseTag(sbuf, tag);
      }
    } catch (const p3::Exception& e) {
      ShowTextLoadError(e.Message());
      ok = false;
    }
    --K_UDLoadNesting;
  }
  // a reference node read as the root keeps its path (clearing the save
  // marks would take it)
  const bool refRoot = root && root->CI() == K_UDRefCI;
  const p3::HString refPath = refRoot ? root->RefPath : p3::HString();
  ok = K_ResolveAfterLoad(root, ok);
  if (refRoot) root->RefPath = refPath;
  K_UDRefIndTable().clear();
  SetTextLoadCursor(nullptr);
  return ok;
}

TN_UDBase* K_GetTreeFromText(TK_SerialTextBuf& sbuf, uint32_t mode, bool* stopped) {
  TN_UDBase* root = nullptr;
  const bool ok = K_LoadTreeFromText(root, sbuf, false, mode);
  if (stopped) *stopped = !ok;
  return root;
}

void K_SaveFieldsToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf) {
  if (!obj) return;
  sbuf.Init();
  CheckSaveClass(obj);
  if (K_UDClassNames[obj->CI()].empty()) K_BuildUDClassTagList();
  const std::string tag = K_UDClassNames[obj->CI()];
  TK_UDOpFlagsScope flags(0, 0, -1);
  K_UDRefIndCounter = 0;
  p3::ValueRestorer tmf(K_TextModeFlags, uint16_t(K_TextModeFlags | K_txmSysFormat));
  const p3::HString savedPath = obj->RefPath;
  obj->RefPath = p3::HString("L@:");
  TK_UDSaveScope finish(obj, savedPath, flags);
  sbuf.AddTag(tag);
  obj->AddFieldsToText(sbuf, true);
  sbuf.AddTag(tag, K_ttClose);
}

bool K_LoadFieldsFromText(TN_UDBase* obj, TK_SerialTextBuf& sbuf) {
  if (!obj) return false;
  StartTextRead(sbuf);
  std::string tag;
  int32_t type;
  try {
    sbuf.GetTag(tag, type);
  } catch (const p3::Exception& e) {
    ShowTextLoadError(e.Message());
    return false;
  }
  const int ci = type == K_ttOpen ? K_GetUDClassIndByTag(tag, false) : -1;
  if (ci < 0) {
    ShowTextLoadError("Open tag \"" + tag + "\" has no class reference -> Error in line 0");
    return false;
  }
  if (ci != obj->CI()) {
    ShowTextLoadError("Wrong tag \"" + tag + "\" -> Error in line 0");
    return false;
  }
  const bool empty = sbuf.IsEmptyElement(tag);
  TN_UDBase* fresh = K_CreateUDByClassCode(ci);
  if (!fresh) return false;
  fresh->RefCounter = 1;
  bool ok = true;
  {
    TK_UDOpFlagsScope flags(0, 0, -1);
    SetTextLoadCursor(obj);
    K_UDRefIndTable().clear();
    try {
      K_SetTextElemEmpty(empty);
      fresh->GetFieldsFromText(sbuf);
      if (!empty) K_STBufReadCloseTag(sbuf, tag);
    } catch (const p3::Exception& e) {
      ShowTextLoadError(e.Message());
      ok = false;
    }
  }
  // references are resolved in the fresh object ("L@:" is the target), so
  // that a path naming nothing leaves the target as it was too
  if (ok) ok = K_ResolveAfterLoad(fresh, ok);
  if (ok) {
    try {
      // the fields go over whole; the directory and identity of obj stay
      obj->CopyFields(fresh);
    } catch (const p3::Exception& e) {
      ShowTextLoadError(e.Message());
      ok = false;
    }
  }
  fresh->RefInd = 0;
  TN_UDBase::ReleaseRef(fresh, nullptr);
  K_UDRefIndTable().clear();
  SetTextLoadCursor(nullptr);
  return ok;
}

// ---------------------------------------------------------------- format versions

void K_SetFileArchFmt(std::string_view archInfo) {
  g_fileFmt.fileCur = VersionValue(archInfo, "ArchFmtCurVer=");
  g_fileFmt.fileMin = VersionValue(archInfo, "ArchFmtMinVer=");
}

int K_CompareArchFormat(bool strict) {
  std::string progCur, progMin;
  N_MemIniToString("Global", "ArchFmtCurVer", "", progCur);
  N_MemIniToString("Global", "ArchFmtMinVer", "", progMin);
  const std::string& fileCur = g_fileFmt.fileCur;
  const std::string& fileMin = g_fileFmt.fileMin;
  if (fileCur == progCur) return 0;
  if (fileCur < progCur) return strict || fileCur < progMin ? 1 : 0;
  return strict || fileMin > progCur ? 2 : 0;
}

void K_CheckArchFormat(std::string_view fileName, bool strict) {
  const int r = K_CompareArchFormat(strict);
  if (r == 0) return;
  const std::string text =
      "File " + std::string(fileName) + " has too " + (r == 1 ? "old" : "new") + " format.";
  if (K_InfoWatch) K_InfoWatch->AddInfoLine(text);
  if (p3::MessageDlg(text + " Continue loading?", p3::mtConfirmation, p3::mbYesNo, p3::mrNo) != p3::mrYes)
    throw TK_LoadUDFileError(text);
}

namespace {

void SaveTextArchiveHook(TN_UDBase* root, std::string_view fileName, uint32_t mode, std::string_view archInfo) {
  SaveTreeToTextFile(root, fileName, K_TextModeFlags, mode, archInfo);
}

bool CheckArchFormatHook(std::string_view info, std::string_view fileName) {
  K_SetFileArchFmt(info);
  K_CheckArchFormat(fileName, false);  // raises when refused
  return true;
}

}  // namespace

void K_UDTextInit() {
  TK_UDArchiveHooks h = K_UDArchiveHooks();
  h.LoadTextFile = &LoadTextArchiveHook;
  h.CheckArchFormat = &CheckArchFormatHook;
  h.SaveTextFile = &SaveTextArchiveHook;
  K_SetUDArchiveHooks(h);
}

// ---------------------------------------------------------------- tree views

void K_LoadTreeViewLists(p3::TStringList& marked, p3::TStringList& expanded, std::string_view name,
                         std::string& rootPath) {
  marked.Clear();
  expanded.Clear();
  N_MemIniToStrings(std::string(name) + "_MPList", marked);
  N_MemIniToStrings(std::string(name) + "_EPList", expanded);
  rootPath.clear();
  if (marked.Count() > 0) {
    rootPath = marked[marked.Count() - 1];
    marked.Delete(marked.Count() - 1);
  }
}

void K_SaveTreeViewLists(p3::TStringList& marked, const p3::TStringList& expanded, std::string_view rootPath,
                         std::string_view name) {
  marked.Add(std::string(rootPath));
  N_StringsToMemIni(std::string(name) + "_MPList", marked);
  N_StringsToMemIni(std::string(name) + "_EPList", expanded);
}
