// Test fixture of the code-space layer: the data-tree and script start-up,
// K_ACSInit, a global root with its "SPL" folder, and the code-space types
// unit compiled from data/spl (as the program compiles it at start-up).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "codes/k_acsinit.h"
#include "heap_leak_check.h"
#include "spl/k_splcomp.h"
#include "spl/k_splfiles.h"
#include "spl/k_splroutines.h"
#include "tree/k_spltypes.h"
#include "tree/k_udbase.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"

inline const std::string kCSTypesFile = std::string(P3_DATA) + "/spl/K_CSTypes.spl";

struct CSTypesTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;
  TK_UDUnit* unit = nullptr;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
    K_ACSInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    root = new TN_UDBase;
    root->ObjName = "Root";
    K_MainRootObj = root;
    TN_UDBase* spl = new TN_UDBase;
    spl->ObjName = "SPL";
    root->AddOneChild(spl);
    ASSERT_EQ(K_CompileSPLUnitFile(kCSTypesFile, unit, false, false), K_splfCompiled);
  }
  void TearDown() override {
    K_CreateSPLTypeLists();
    K_ClearWellKnownTypes();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    HeapLeakCheck::TearDown();
  }
};
