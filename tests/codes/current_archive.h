// The current archive of the code-space and atlas fixtures: an archive
// "Arch" (one reference, the caller's) as K_CurArchive, with the roots of
// the code dimensions and of the data code spaces made in it.
#pragma once
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "tree/objects.h"
#include "tree/paths.h"

namespace p3test {

inline TN_UDBase* NewCurrentArchive() {
  auto* arch = new TN_UDBase;
  arch->ObjName = "Arch";
  arch->RefCounter = 1;
  K_CurArchive = arch;
  K_InitCDimsRoot(nullptr);
  K_InitDCSpacesRoot(nullptr);
  return arch;
}

}  // namespace p3test
