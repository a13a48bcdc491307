// Test helpers for scripts that use the built-in headers: a data-tree root
// with "SPL" below it, the header unit compiled from data/spl, compiling
// further units and running their functions with the result read back.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <optional>

#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/handles.h"
#include "spl/memory_routines.h"
#include "routine_builder.h"
#include "tree/paths.h"
#include "spl_units.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

struct SPLScriptTest : SPLTest {
  struct Display {
    std::string last;
    void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                          const std::string& message) {
      last = K_SPLCompileErrorLine(unitName, column, row, message);
    }
  };
  TN_UDBase* root = nullptr;
  Display display;
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> displayScope;
  TK_UDUnit* headers = nullptr;

  static std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  static std::string HeaderText() { return ReadText(p3test::DataUnitFile("K_Routines.spl")); }

  void SetUp() override {
    SPLTest::SetUp();
    p3test::NewRootWithSPL(root);
    displayScope.emplace(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(display));
    headers = Compile(HeaderText());
    ASSERT_NE(headers, nullptr) << display.last;
    // array routines the tests use, until the header unit declares them
    if (!Routine(headers, "ALength")) {
      ASSERT_NE(Compile("unit TestArr;\n"
                        "function ALength(A: arrayof Undef): Integer;\n"
                        "function SetLength(A: ^arrayof Undef; N: Integer): arrayof Undef;\n"),
                nullptr)
          << display.last;
    }
  }
  // What a uses clause after the header unit adds for those routines.
  std::string ArrayHelpersUse() const { return Routine(headers, "ALength") ? "" : ", TestArr"; }
  void TearDown() override {
    K_SPLClearTimers();
    K_SPLHandles().Clear();
    displayScope.reset();
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    SPLTest::TearDown();
  }
  TK_UDUnit* Compile(const std::string& text) {
    TK_UDUnit* u = nullptr;
    return K_CompileSPLUnitText(text, u, true) ? u : nullptr;
  }
  static TK_UDProgramItem* Routine(TN_UDBase* u, std::string_view name) {
    for (int i = 0; u && i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      if (c && c->CI() == K_UDProgramItemCI && p3::SameText(c->ObjName.view(), name))
        return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  // The outcome of one run: the run-time error's text, or the result.
  struct Run {
    bool ok = false;
    std::string error;
    int32_t i = 0;
    double d = 0;
    std::string s;
  };
  Run Call(TK_UDProgramItem* r, const std::vector<TK_SPLParam>& args = {}) {
    Run res;
    if (!r) {
      res.error = "no routine";
      return res;
    }
    K_SPLRTE() = TK_RTEInfo();
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(r, args, c);
    res.ok = K_SPLRTE().RTECode == 0;
    res.error = K_SPLRTE().RTEMessage;
    if (res.ok && c->ExprTop >= 12) {
      TK_SPLDataType t = TopType(*c);
      if (t.TypeCode == K_isDouble) res.d = TopDbl(*c);
      else if (t.TypeCode == K_isString) res.s = TopStr(*c);
      else res.i = TopInt(*c);
    }
    c->UnwindTo(0);
    K_ReleaseSPLCont(c);
    K_SPLRTE() = TK_RTEInfo();
    return res;
  }
};
