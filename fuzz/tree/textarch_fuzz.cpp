// Fuzz target for the text tree loader: the input is the text of one element
// read as the children of a root node (record types under "@:\Types" as in
// the seed corpus), then the same text read into the fields of a fixed
// record-array object. A load that completes must save to a text that loads
// again and saves to the same text; a load that stops must leave a tree that
// can be freed; a field load that fails must leave the object's text as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/k_sbufio.h"
#include "base/k_stbuf.h"
#include "platform/messages.h"
#include "tree/k_ralist.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"
#include "tree/k_udrarray.h"
#include "tree/k_udscan.h"
#include "tree/k_udtext.h"

namespace {
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

TN_UDBase* g_troot = nullptr;
TK_UDRArray* g_target = nullptr;
std::vector<TN_UDBase*> g_fixed;  // the global tree: loads may refer to it, never take it apart

void SetupTypes() {
  if (g_troot) return;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_RegisterFieldsDescrClass();
  K_RegisterUDRArrayClass();
  K_RegisterRAListClasses();
  K_UDTextInit();
  p3::SetMessageLogHook([](const std::string&) {});
  g_troot = new TN_UDBase;
  g_troot->RefCounter = 1;
  K_MainRootObj = g_troot;
  auto* types = new TN_UDBase;
  types->ObjName = "Types";
  g_troot->AddOneChild(types);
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
  g_target = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, TK_SPLDataType(rec->TypeCode(), 0));
  g_target->ObjName = "target";
  g_troot->AddOneChild(g_target);
  g_fixed = {g_troot, types, inner, rec, g_target};
  // the global tree goes at exit, so that the leak check sees only what inputs leave
  std::atexit([] {
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(g_troot);
    K_UDFreeCursors();
  });
}

bool Fixed(TN_UDBase* o) {
  for (TN_UDBase* f : g_fixed)
    if (f == o) return true;
  return false;
}

// Cycles of counted holders never reach zero: every object of the tree lets
// its children and records go before the root is released.
void FreeTextTree(TN_UDBase* root) {
  std::vector<TN_UDBase*> all;
  K_UDStartVisitedList();
  struct Collect {
    static int Func(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
      if (!child || Fixed(child.get())) return 1;
      static_cast<std::vector<TN_UDBase*>*>(data)->push_back(child.get());
      return 0;
    }
  };
  root->ScanSubTree(0, &Collect::Func, &all);
  K_UDFreeVisitedList();
  for (TN_UDBase* o : all) ++o->RefCounter;
  for (TN_UDBase* o : all) {
    if (K_IsUDRArray(o) && static_cast<TK_UDRArray*>(o)->R) static_cast<TK_UDRArray*>(o)->R->ASetLength(0);
    o->ClearChilds();
  }
  root->ClearChilds();
  for (TN_UDBase* o : all) TN_UDBase::ReleaseRef(o, nullptr);
  TN_UDBase::ReleaseRef(root, nullptr);
}

std::string TextOf(const TK_SerialTextBuf& sbuf) { return sbuf.Lines.Text(); }

TN_UDBase* LoadText(const std::string& text, bool& ok) {
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(text);
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* r = root;
  ok = K_LoadTreeFromText(r, sbuf, true);
  return root;
}

std::string SaveText(TN_UDBase* root) {
  TK_SerialTextBuf sbuf;
  K_SaveTreeToText(root, sbuf, true);
  return TextOf(sbuf);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  SetupTypes();
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool ok;
  TN_UDBase* first = LoadText(text, ok);
  if (ok) {
    const std::string saved = SaveText(first);
    bool ok2;
    TN_UDBase* second = LoadText(saved, ok2);
    Require(ok2, "a saved tree loads again");
    Require(SaveText(second) == saved, "the reloaded tree saves to the same text");
    FreeTextTree(second);
  }
  FreeTextTree(first);

  TK_SerialTextBuf fields;
  K_SaveFieldsToText(g_target, fields);
  const std::string before = TextOf(fields);
  fields.Init();
  fields.Lines.SetText(text);
  if (!K_LoadFieldsFromText(g_target, fields)) {
    K_SaveFieldsToText(g_target, fields);
    if (TextOf(fields) != before) std::fprintf(stderr, "%s\n----\n%s\n", before.c_str(), TextOf(fields).c_str());
    Require(TextOf(fields) == before, "a failed field load leaves the object");
  }
  return 0;
}
