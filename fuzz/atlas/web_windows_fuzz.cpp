// Fuzz target for atlas windows read from a text archive: the input is read
// as the children of a root node with the atlas classes and record types in
// place, then every object is classified, named, written as frames when it
// is a frame or frame set, asked for its layout window names, offered to
// every container of the tree as a logical child, and the tree is scanned
// by system type. Nothing may crash, each scan finds an object at most
// once, and a frame set writes balanced FRAMESET lines.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../fuzz_common.h"
#include "atlas/registration.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "codes/registration.h"
#include "platform/messages.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"

namespace web_windows_fuzz {

namespace {
using p3fuzz::Require;

TN_UDBase* g_groot = nullptr;

// The atlas record types of the installation, found beside this source.
void Setup() {
  if (g_groot) return;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_ASPLInit();
  p3fuzz::NewGlobalRoot(g_groot, "SPL");
  K_ACSInit();
  K_AQzInit0();
  for (const char* unit : {"K_CSTypes.spl", "K_AtlasTypes.spl"}) {
    TK_UDUnit* u = nullptr;
    const int32_t r = K_CompileSPLUnitFile(p3fuzz::DataUnitFile(unit), u, false, false);
    Require(r == K_splfCompiled || r == K_splfUpToDate, "the atlas type units compile");
  }
  p3fuzz::ReleaseGlobalRootAtExit();
}

std::vector<TN_UDBase*> Collect(TN_UDBase* root) {
  return p3fuzz::TreeObjects(root, [](TN_UDBase* o, const std::vector<TN_UDBase*>& found) {
    return o == g_groot || std::find(found.begin(), found.end(), o) != found.end();
  });
}

// Cycles of counted holders never reach zero: every object (those held
// counted by the caller too) lets its children and records go before the
// root is released.
void FreeTree(TN_UDBase* root, std::vector<TN_UDBase*> held) {
  std::vector<TN_UDBase*> all = held;
  for (TN_UDBase* o : Collect(root))
    if (std::find(held.begin(), held.end(), o) == held.end()) {
      ++o->RefCounter;
      all.push_back(o);
    }
  p3fuzz::FreeTree(root, all);
}

void CheckScan(TN_UDBase* root) {
  TK_ScanQzUDSubTree scan;
  for (int t = 0; t < K_msdUndef; ++t) scan.SysTypes.push_back(uint8_t(t));
  scan.VisitStartObj = true;
  scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll);
  std::vector<TN_UDBase*> found = scan.FoundList;
  std::sort(found.begin(), found.end());
  Require(std::adjacent_find(found.begin(), found.end()) == found.end(), "an object is found once");
  scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectNames);
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 15)) return 0;
  Setup();
  TN_UDBase* root = p3fuzz::LoadTextTree(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<TN_UDBase*> all = Collect(root);
  if (all.size() > 200) all.resize(200);
  for (TN_UDBase* o : all) ++o->RefCounter;  // replaced entries must not free what the loop visits
  for (TN_UDBase* o : all) {
    const int ci = o->CI();
    if (ci == K_UDQzVWFrameCI || ci == K_UDQzVWFrameSetCI) {
      p3::TStringList lines;
      static_cast<TK_UDQzVWFrame*>(o)->AddFrameHTML(lines, true);
      int open = 0, close = 0;
      for (int i = 0; i < lines.Count(); ++i) {
        open += lines[i].rfind("<FRAMESET", 0) == 0;
        close += lines[i] == "</FRAMESET>";
      }
      Require(open == close, "FRAMESET lines are balanced");
    }
    p3::TStringList names;
    K_GetLayoutWinNames(o, names, (ci & 1) != 0);
    K_SetSysTypeObjCaption(o);
  }
  CheckScan(root);
  // every object offered (linked) to the first containers of the tree
  const size_t nc = std::min<size_t>(all.size(), 12);
  for (size_t c = 0; c < nc; ++c)
    for (size_t k = 0; k < std::min<size_t>(all.size(), 12); ++k) {
      TN_DirEntryPar e;
      e.Child = all[k];
      e.Parent = root;
      all[c]->AddChildToSubTree(&e, 0);
    }
  for (size_t c = 0; c < nc; ++c)
    if (all[c]->DirLength() > 0 && all[c]->DeleteSubTreeChild(-1)) all[c]->DeleteSubTreeChild(all[c]->DirHigh());
  CheckScan(root);
  FreeTree(root, all);
  return 0;
}

}  // namespace web_windows_fuzz
