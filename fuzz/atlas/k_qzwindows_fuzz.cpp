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

#include "atlas/k_qzinit.h"
#include "atlas/k_qzsystypes.h"
#include "atlas/k_qzwindows.h"
#include "base/k_sbufio.h"
#include "base/k_stbuf.h"
#include "codes/k_acsinit.h"
#include "platform/messages.h"
#include "spl/k_splfiles.h"
#include "spl/k_splroutines.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"
#include "tree/k_udscan.h"
#include "tree/k_udtext.h"

namespace {
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

TN_UDBase* g_groot = nullptr;

// The atlas record types of the installation, found beside this source.
void Setup() {
  if (g_groot) return;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_ASPLInit();
  p3::SetMessageLogHook([](const std::string&) {});
  g_groot = new TN_UDBase;
  g_groot->RefCounter = 1;
  K_MainRootObj = g_groot;
  auto* spl = new TN_UDBase;
  spl->ObjName = "SPL";
  g_groot->AddOneChild(spl);
  K_ACSInit();
  K_AQzInit0();
  std::string dir = __FILE__;
  dir.resize(dir.rfind("fuzz/atlas/"));
  for (const char* unit : {"K_CSTypes.spl", "K_AtlasTypes.spl"}) {
    TK_UDUnit* u = nullptr;
    const int32_t r = K_CompileSPLUnitFile(dir + "data/spl/" + unit, u, false, false);
    Require(r == K_splfCompiled || r == K_splfUpToDate, "the atlas type units compile");
  }
  std::atexit([] {
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(g_groot);
    K_UDFreeCursors();
  });
}

std::vector<TN_UDBase*> Collect(TN_UDBase* root) {
  std::vector<TN_UDBase*> all;
  K_UDStartVisitedList();
  struct C {
    static int Func(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
      auto* v = static_cast<std::vector<TN_UDBase*>*>(data);
      if (!child || child.get() == g_groot || std::find(v->begin(), v->end(), child.get()) != v->end()) return 1;
      v->push_back(child.get());
      return 0;
    }
  };
  root->ScanSubTree(0, &C::Func, &all);
  K_UDFreeVisitedList();
  return all;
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
  for (TN_UDBase* o : all) {
    if (K_IsUDRArray(o) && static_cast<TK_UDRArray*>(o)->R) static_cast<TK_UDRArray*>(o)->R->ASetLength(0);
    o->ClearChilds();
  }
  root->ClearChilds();
  for (TN_UDBase* o : all) TN_UDBase::ReleaseRef(o, nullptr);
  TN_UDBase::ReleaseRef(root, nullptr);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 15)) return 0;
  Setup();
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* r = root;
  K_LoadTreeFromText(r, sbuf, true);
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
