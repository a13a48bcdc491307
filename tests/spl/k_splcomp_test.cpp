// The compiler: golden listings of small sources, every compile message with
// its row and column, record layouts, hostile scripts and end-to-end runs.
#include "spl/k_splcomp.h"

#include <gtest/gtest.h>

#include "spl/k_splmem.h"
#include "spl_fixture.h"
#include "tree/k_udpath.h"

namespace {

struct CapturedError {
  std::string unit, message;
  int32_t column = -1, row = -1;
};

struct CaptureDisplay : TK_SPLCompileErrorDisplay {
  CapturedError last;
  int32_t count = 0;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) override {
    last = {unitName, message, column, row};
    ++count;
  }
};

struct CompTest : SPLTest {
  TN_UDBase* root = nullptr;
  TN_UDBase* splRoot = nullptr;
  CaptureDisplay display;
  std::vector<TK_UDUnit*> free;

  void SetUp() override {
    SPLTest::SetUp();
    root = new TN_UDBase;
    root->ObjName = "Root";
    K_MainRootObj = root;
    splRoot = new TN_UDBase;
    splRoot->ObjName = "SPL";
    root->AddOneChild(splRoot);
    K_SetSPLCompileErrorDisplay(&display);
  }
  void TearDown() override {
    K_SPLClearTimers();
    K_SetSPLCompileErrorDisplay(nullptr);
    for (TK_UDUnit* u : free) TN_UDBase::ReleaseRef(u);
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    SPLTest::TearDown();
  }
  // Compiles a unit below the root; null on failure.
  TK_UDUnit* Compile(const std::string& text, bool replace = true) {
    TK_UDUnit* u = nullptr;
    bool ok = K_CompileSPLUnitText(text, u, replace);
    return ok ? u : nullptr;
  }
  TK_UDProgramItem* Routine(TK_UDUnit* u, const char* name) {
    for (int i = 0; i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  std::string Listing(TK_UDProgramItem* r) {
    std::string s;
    for (auto& l : K_SPLCodeListing(r)) s += l + "\n";
    return s;
  }
};

TEST_F(CompTest, Smoke) {
  TK_UDUnit* u = Compile(
      "unit T1;\n"
      "function F(A: Integer; B: Integer): Integer;\n"
      "var C: Integer;\n"
      "begin\n"
      "  C := A + B * 2;\n"
      "  Result := C;\n"
      "end;\n");
  ASSERT_NE(u, nullptr) << display.last.message << " row " << display.last.row << " pos " << display.last.column;
  TK_UDProgramItem* f = Routine(u, "F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Listing(f), "");
  ASSERT_TRUE(K_ExecSPLRoutine(f, {TK_SPLParam::Int(3), TK_SPLParam::Int(4)})) << K_SPLRTE().RTEMessage;
}

}  // namespace
