// Fuzz target for object paths and data paths of any length. A small tree
// is built once; the input is resolved as a path from its root and as a
// stored full path (nothing but a child of the tree or null), used as a
// child's name (the quoted path from the root leads back to that child), and
// walked as a data path inside a record with arrays (never outside the
// value, no block left behind).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/heap.h"
#include "tree/data_paths.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/hooks.h"

namespace paths_fuzz {

namespace {
void CheckPathAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "paths_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define CheckPath(ok) CheckPathAt((ok), __LINE__)

struct PathWorld {
  TN_UDBase* root = nullptr;
  TN_UDBase* box = nullptr;  // an empty folder for the name round trip
  std::vector<TN_UDBase*> nodes;
  TK_SPLDataType rec{};
};

PathWorld& World() {
  static PathWorld w = [] {
    PathWorld p;
    K_AUDTreeInit();
    K_RegisterFieldsDescrClass();
    K_UDTreeObserverHooks();
    p.root = new TN_UDBase;
    p.root->RefCounter = 1;
    p.root->ObjName = "Root";
    K_MainRootObj = p.root;
    K_UDCursorSetRootByPath(p.root, "@:");  // stored paths start at "@:"
    p.nodes.push_back(p.root);
    const char* names[] = {"A", "b c", "Q\"uote", "A", "x:y!z"};
    for (const char* n : names) {
      auto* c = new TN_UDBase;
      c->ObjName = n;
      p.nodes.back()->AddOneChild(c);
      p.nodes.push_back(c);
    }
    p.box = new TN_UDBase;
    p.box->ObjName = "Box";
    p.root->AddOneChild(p.box);
    p.nodes.push_back(p.box);
    p.box->AddOneChild(new TN_UDBase);  // the box keeps its directory's columns from now on
    p.box->DeleteDirEntry(0);
    auto* sub = new TK_UDFieldsDescr;
    sub->ObjName = "TPathSub";
    sub->DataType = K_fdtRecord;
    p.root->AddOneChild(sub);
    sub->AddField("v", K_isInteger, 0);
    sub->AddField("w", K_isInteger, K_ffArray);
    sub->EndFields();
    auto* rec = new TK_UDFieldsDescr;
    rec->ObjName = "TPathRec";
    rec->DataType = K_fdtRecord;
    p.root->AddOneChild(rec);
    rec->AddField("n", K_isInteger, 0);
    rec->AddField("s", sub->TypeCode(), 0);
    rec->AddField("a", sub->TypeCode(), K_ffArray);
    rec->EndFields();
    p.rec = TK_SPLDataType(rec->TypeCode(), 0);
    std::atexit([] {
      TN_UDBase::ReleaseRef(World().root);
      K_UDFreeCursors();  // the cursors that prefixes in the inputs made
    });
    return p;
  }();
  return w;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  PathWorld& w = World();
  const std::string path(reinterpret_cast<const char*>(data), size);
  try {
    if (TN_UDBase* found = w.root->GetObjByPath(path)) {
      bool known = false;
      for (TN_UDBase* n : w.nodes) known = known || n == found;
      for (int i = 0; !known && i < w.root->DirLength(); ++i) known = w.root->DirChild(i) == found;
      CheckPath(known);
    }
  } catch (const p3::Exception&) {
  }
  // The input as a stored full path: looked up without resolving, it names
  // a node of the tree or nothing, never raises, and leaves the operation
  // flags and the state of the shared path tokenizer as they were.
  {
    TK_Tokenizer& t = K_UDPathTok();
    t.SetSource("outer\\walk");
    t.NextToken();
    const int32_t pos = t.CPos;
    const uint32_t flags = K_UDOperateFlags;
    TN_UDBase* found = nullptr;
    try {
      found = K_UDCursorGetObjNoResolve(path);
    } catch (...) {
      std::abort();
    }
    bool known = !found;
    for (TN_UDBase* n : w.nodes) known = known || n == found;
    for (int i = 0; !known && i < w.root->DirLength(); ++i) known = w.root->GetDEChild(i) == found;
    CheckPath(known);
    CheckPath(K_UDOperateFlags == flags);
    CheckPath(t.Text == "outer\\walk" && t.CPos == pos);
  }
  // The input as a name: its path from the root leads back to it.
  const uint64_t live = p3::HeapGetStats().liveBlocks;
  // Any name: quoting carries every character, selector marks and ".." too.
  const bool plainName = size <= 256;
  if (plainName) {
    auto* leaf = new TN_UDBase;
    leaf->ObjName = path;
    w.box->AddOneChild(leaf);
    const std::string back = leaf->GetPathFromRoot(w.root);
    try {
      CheckPath(w.root->GetObjByPath(back) == leaf);
      // so does the entry's token (the form of cached paths)
      CheckPath(w.box->GetObjByPath(K_BuildEntryPathToken(w.box->GetDirEntry(0))) == leaf);
    } catch (const p3::Exception&) {
      std::abort();
    }
    w.box->DeleteDirEntry(0);
  }
  // The input as a data path, with and without creating what is missing.
  const int32_t recSize = K_GetSPLTypeSize(w.rec);
  // Creating grows an array only within K_DataPathMayGrowTo, so every path
  // is walked creating too.
  for (bool create : {false, true}) {
    std::vector<uint8_t> v(size_t(recSize), 0);
    void* p = nullptr;
    TK_SPLDataType rt;
    int32_t pos = 0;
    const bool ok = K_GetFieldPointerByPath(v.data(), w.rec, path, p, &pos, create, 0, {}, rt);
    if (ok && !create) {
      const uint8_t* q = static_cast<const uint8_t*>(p);
      CheckPath(q >= v.data() && q < v.data() + v.size());
    }
    if (!ok) CheckPath(p == nullptr && pos >= 1 && pos <= int32_t(size) + 1);
    K_FreeSPLData(v.data(), false, w.rec);
  }
  CheckPath(p3::HeapGetStats().liveBlocks == live);
  return 0;
}

}  // namespace paths_fuzz
