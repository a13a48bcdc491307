// Set-up shared by the fixtures that compile SPL units: the global root with
// the "SPL" folder that compiled units live in, and the unit files the
// installation supplies under data/spl/.
#pragma once
#include <string>
#include <string_view>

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

}  // namespace p3test
