// Set-up shared by the fixtures that compile SPL units: the global root with
// the "SPL" folder that compiled units live in, the unit files the
// installation supplies under data/spl/, and the compile-error table that
// sends the compiler's errors to a test's own display.
#pragma once
#include <string>
#include <string_view>

#include "spl/hooks.h"
#include "tree/objects.h"
#include "tree/paths.h"

namespace p3test {

// A new global root "Root" (K_MainRootObj, no reference counted) with its
// "SPL" folder, which the function returns.
inline TN_UDBase* NewRootWithSPL(TN_UDBase*& root) {
  root = new TN_UDBase;
  root->ObjName = "Root";
  K_MainRootObj = root;
  auto* spl = new TN_UDBase;
  spl->ObjName = "SPL";
  root->AddOneChild(spl);
  return spl;
}

// data/spl/<file> of the source tree.
inline std::string DataUnitFile(std::string_view file) { return std::string(P3_DATA) + "/spl/" + std::string(file); }

// The compile-error table that hands every error to
// display.ShowCompileError(unit, unitName, column, row, length, pos, message);
// display must outlive the table (install it with a HooksScope).
template <class Display>
TK_SPLCompileErrorHooks CompileErrorHooksOf(Display& display) {
  TK_SPLCompileErrorHooks hooks;
  hooks.ShowCompileError = [&display](TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row,
                                      int32_t length, int32_t pos, const std::string& message) {
    display.ShowCompileError(unit, unitName, column, row, length, pos, message);
  };
  return hooks;
}

}  // namespace p3test
