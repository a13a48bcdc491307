// Shared pieces of the fuzz targets of the tree layer and above: the property
// check, the global root the loads may refer to, a tree read from the input
// text, and freeing a loaded tree whatever cycles of counted holders it has.
// Header only, inline: the targets share one program.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_buffer.h"
#include "platform/messages.h"
#include "tree/type_codes.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"

namespace p3fuzz {

// A property the target asserts: a failure ends the run as a crash.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline TN_UDBase* g_globalRoot = nullptr;

// A new global root (one reference, K_MainRootObj) with one folder named
// folder under it, which the function returns. Messages are silenced.
inline TN_UDBase* NewGlobalRoot(TN_UDBase*& root, const char* folder) {
  p3::SetMessageLogHooks(p3::TMessageLogHooks{[](const std::string&) {}});
  root = g_globalRoot = new TN_UDBase;
  root->RefCounter = 1;
  K_MainRootObj = root;
  auto* f = new TN_UDBase;
  f->ObjName = folder;
  root->AddOneChild(f);
  return f;
}

// Registered once the statics the global tree uses exist, so that it runs
// before they go: the type list is emptied, the global root released and the
// path cursors freed; the leak check then sees only what inputs leave.
inline void ReleaseGlobalRootAtExit() {
  std::atexit([] {
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(g_globalRoot);
    K_UDFreeCursors();
  });
}

struct SeedRecordTypes {
  TK_UDFieldsDescr* inner;
  TK_UDFieldsDescr* rec;
};
// The record types the archive seed corpora use, added under types and to
// the SPL type list: "Inner" (X: Double; Tag: String) and "Rec" (Name:
// String; Vals: arrayof Integer; Obj: a data-tree reference; Sub: Inner;
// VA: varrayof Integer; Kind: a type code).
inline SeedRecordTypes AddSeedRecordTypes(TN_UDBase* types) {
  auto* inner = new TK_UDFieldsDescr;
  inner->ObjName = "Inner";
  types->AddOneChild(inner);
  inner->AddField("X", K_isDouble, 0);
  inner->AddField("Tag", K_isString, 0);
  inner->EndFields();
  K_AddSPLType(inner);
  auto* rec = new TK_UDFieldsDescr;
  rec->ObjName = "Rec";
  types->AddOneChild(rec);
  rec->AddField("Name", K_isString, 0);
  rec->AddField("Vals", K_isInteger, K_ffArray);
  rec->AddField("Obj", K_isUDRef, 0);
  rec->AddField("Sub", inner->TypeCode(), 0);
  rec->AddField("VA", K_isInteger, K_ffVArray);
  rec->AddField("Kind", K_isTypeCode, 0);
  rec->EndFields();
  rec->FieldsType |= K_fdfUDRefs;
  K_AddSPLType(rec);
  return {inner, rec};
}

// The file of an installed unit: <source>/data/spl/<name>. Every fuzz
// program finds the data folder when it runs, from its own place in the build
// folder (tests/source_paths.h), never from a path fixed when it was compiled:
// the compiler cache serves the same objects to every clone on the machine.
inline std::string DataUnitFile(const char* name) { return std::string(P3_DATA) + "/spl/" + name; }

// The objects below root in scan order; skip(object, found so far) leaves an
// object and what hangs below it out.
template <class Skip>
std::vector<TN_UDBase*> TreeObjects(TN_UDBase* root, Skip skip) {
  struct Ctx {
    std::vector<TN_UDBase*> all;
    Skip& skip;
    static int Func(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
      auto* c = static_cast<Ctx*>(data);
      if (!child || c->skip(child.get(), c->all)) return 1;
      c->all.push_back(child.get());
      return 0;
    }
  } ctx{{}, skip};
  K_UDStartVisitedList();
  root->ScanSubTree(0, &Ctx::Func, &ctx);
  K_UDFreeVisitedList();
  return std::move(ctx.all);
}

// Cycles of counted holders never reach zero: every object of held (each
// held once more by the caller) lets its children and records go, then they
// and root are released.
inline void FreeTree(TN_UDBase* root, const std::vector<TN_UDBase*>& held) {
  for (TN_UDBase* o : held) {
    if (K_IsUDRArray(o) && static_cast<TK_UDRArray*>(o)->R) static_cast<TK_UDRArray*>(o)->R->ASetLength(0);
    o->ClearChilds();
  }
  root->ClearChilds();
  for (TN_UDBase* o : held) TN_UDBase::ReleaseRef(o, nullptr);
  TN_UDBase::ReleaseRef(root, nullptr);
}

// FreeTree of root and of every object below it that skip leaves in.
template <class Skip>
void FreeTreeBelow(TN_UDBase* root, Skip skip) {
  std::vector<TN_UDBase*> all = TreeObjects(root, skip);
  for (TN_UDBase* o : all) ++o->RefCounter;  // kept while the links are cut
  FreeTree(root, all);
}

// A new root (one reference) with the text read as its children; ok: the
// load completed.
inline TN_UDBase* LoadTextTree(const std::string& text, bool* ok = nullptr) {
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(text);
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* r = root;
  const bool done = K_LoadTreeFromText(r, sbuf, true);
  if (ok) *ok = done;
  return root;
}

}  // namespace p3fuzz
