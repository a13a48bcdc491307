// Test helpers for the built-in routine libraries: a global root with an
// "SPL" folder and an "Archives" root, the installed header unit of the
// built-in routines ("K_Routines") compiled below it, and runs of
// compiled routines giving an Integer or String result or the run-time error.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <optional>

#include "base/info_watch.h"
#include "spl/compiler.h"
#include "spl/handles.h"
#include "spl/hooks.h"
#include "spl/memory_routines.h"
#include "routine_builder.h"
#include "tree/paths.h"
#include "spl_units.h"
#include "hooks_scope.h"

namespace splfix {

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The installed header unit of the built-in routines.
inline std::string LibHeaders() { return ReadText(p3test::DataUnitFile("K_Routines.spl")); }

struct LibRun {
  bool ok = false;
  int32_t value = 0;
  std::string text;
  std::string error;
};

struct LastCompileError {
  std::string line;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) {
    line = K_SPLCompileErrorLine(unitName, column, row, message);
  }
};

struct LibTest : SPLTest {
  LastCompileError compileError;
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> compileErrorScope;
  TN_UDBase* root = nullptr;
  TN_UDBase* splRoot = nullptr;
  TN_UDBase* archs = nullptr;
  std::vector<std::string> infoLines;

  void SetUp() override {
    K_UDFreeCursors();  // cursors of earlier tests hold heap blocks
    SPLTest::SetUp();
    splRoot = p3test::NewRootWithSPL(root);
    root->RefCounter = 1;
    archs = new TN_UDBase;
    archs->ObjName = "Archives";
    root->AddOneChild(archs);
    K_ArchsRootObj = archs;
    compileErrorScope.emplace(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(compileError));
    K_UDCursorSetRootObj(K_UDCursorGet("@:"), root);
  }
  void TearDown() override {
    compileErrorScope.reset();
    K_SPLClearTimers();
    K_SPLHandles().Clear();  // lists and iterators the scripts left
    K_CreateSPLTypeLists();
    K_CurArchive = nullptr;
    K_ArchsRootObj = nullptr;
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    SPLTest::TearDown();
  }
  // Compiles "unit <name>; uses K_Routines;" and the text; fails the test on errors.
  TK_UDUnit* CompileProg(const std::string& text, const char* name = "P24") {
    TK_UDUnit* lib = nullptr;
    if (!K_SPLUnitExists("K_Routines")) {
      EXPECT_TRUE(K_CompileSPLUnitText(LibHeaders(), lib, true)) << compileError.line;
    }
    TK_UDUnit* u = nullptr;
    std::string src = std::string("unit ") + name + ";\nuses K_Routines;\n" + text;
    bool ok = K_CompileSPLUnitText(src, u, true);
    EXPECT_TRUE(ok) << compileError.line << "\n" << src;
    return ok ? u : nullptr;
  }
  static bool K_SPLUnitExists(const char* name) {
    return K_UDCursorGetObj(K_SPLUnitPath(name)) != nullptr;
  }
  static TK_UDProgramItem* Routine(TK_UDUnit* u, const char* name) {
    for (int i = 0; u && i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  // Runs a routine without parameters on a fresh context whose info output
  // is collected.
  LibRun Run(TK_UDUnit* u, const char* name, bool text = false, TK_InfoWatch* watch = nullptr) {
    LibRun res;
    TK_UDProgramItem* r = Routine(u, name);
    if (!r) {
      res.error = "no routine";
      return res;
    }
    K_SPLRTE() = TK_RTEInfo();
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    c->IWatch = watch;
    c->ShowInfoProc = [this](const std::string& t, int32_t) { infoLines.push_back(t); };
    K_ExecSPLRoutine(r, {}, c);
    res.ok = K_SPLRTE().RTECode == 0;
    // the message without the place the interpreter appends
    res.error = K_SPLRTE().RTEMessage.substr(0, K_SPLRTE().RTEMessage.find(" >> in "));
    if (res.ok && c->ExprTop >= 12) {
      if (text) res.text = SPLTest::TopStr(*c);
      else res.value = SPLTest::TopInt(*c);
    }
    K_ReleaseSPLCont(c);
    K_SPLRTE() = TK_RTEInfo();
    return res;
  }
};

}  // namespace splfix
