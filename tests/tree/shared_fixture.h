// Shared fixture of the data-tree tests: the tree's start-up, a check that a
// test leaves no system-heap block behind, and a probe class that counts
// its destructions.
#pragma once
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <string>

#include "platform/heap.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"

struct TreeTest : HeapLeakCheck {
  void SetUp() override {
    K_AUDTreeInit();
    HeapLeakCheck::SetUp();
  }
  void TearDown() override {
    K_UDFreeCursors();
    K_MainRootObj = K_ArchsRootObj = K_CurArchive = nullptr;
    HeapLeakCheck::TearDown();
  }
};

inline int g_probeDestroyed = 0;
class Probe : public TN_UDBase {
public:
  ~Probe() override { ++g_probeDestroyed; }
};

inline TN_UDBase* NewObj(const std::string& name) {
  auto* o = new TN_UDBase;
  o->ObjName = name;
  return o;
}
inline Probe* NewProbe(const std::string& name) {
  auto* o = new Probe;
  o->ObjName = name;
  return o;
}
// Frees a root that no entry holds.
inline void FreeRoot(TN_UDBase* root) { TN_UDBase::ReleaseRef(root, nullptr); }
