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

#include "../fuzz_common.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "platform/messages.h"
#include "tree/record_lists.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"

namespace text_archive_fuzz {

namespace {
using p3fuzz::Require;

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
  TN_UDBase* types = p3fuzz::NewGlobalRoot(g_troot, "Types");
  const auto [inner, rec] = p3fuzz::AddSeedRecordTypes(types);
  g_target = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, TK_SPLDataType(rec->TypeCode(), 0));
  g_target->ObjName = "target";
  g_troot->AddOneChild(g_target);
  g_fixed = {g_troot, types, inner, rec, g_target};
  // the global tree goes at exit, so that the leak check sees only what inputs leave
  p3fuzz::ReleaseGlobalRootAtExit();
}

bool Fixed(TN_UDBase* o) {
  for (TN_UDBase* f : g_fixed)
    if (f == o) return true;
  return false;
}

// Cycles of counted holders never reach zero: every object of the tree lets
// its children and records go before the root is released.
void FreeTextTree(TN_UDBase* root) {
  p3fuzz::FreeTreeBelow(root, [](TN_UDBase* o, const std::vector<TN_UDBase*>&) { return Fixed(o); });
}

std::string TextOf(const TK_SerialTextBuf& sbuf) { return sbuf.Lines.Text(); }

TN_UDBase* LoadText(const std::string& text, bool& ok) { return p3fuzz::LoadTextTree(text, &ok); }

std::string SaveText(TN_UDBase* root) {
  TK_SerialTextBuf sbuf;
  K_SaveTreeToText(root, sbuf, true);
  return TextOf(sbuf);
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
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

}  // namespace text_archive_fuzz
