// Start-up shared by the atlas benchmarks: the registrations up to the
// atlas, a global root with the code-space and atlas units compiled, and an
// archive under it with the code roots and a two-colour default path.
// Header only; benchmark files include it as "atlas_world.h".
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "../bench_units.h"
#include "atlas/registration.h"
#include "atlas/special_values.h"
#include "base/file_environment.h"
#include "codes/data_spaces.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"

namespace p3bench {

#ifdef P3_DATA
// The current archive, named AName, under a global root made once.
inline TN_UDBase* NewAtlasArchive(const std::string& AName) {
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  K_ACSInit();
  K_AQzInit0();
  if (!K_MainRootObj) {
    NewRootWithSPL();
    CompileDataUnits({"K_CSTypes.spl", "K_AtlasTypes.spl"});
  }
  auto* arch = new TN_UDBase;
  arch->ObjName = AName;
  K_MainRootObj->AddOneChild(arch);
  K_CurArchive = arch;
  K_InitCDimsRoot(nullptr);
  K_InitDCSpacesRoot(nullptr);
  TK_UDRArray* path = K_CreateUDByTypeCode(2, 180, false, TK_SPLDataType(K_isColor, 0));
  const int32_t ends[2] = {0xF0F0FF, 0x0000FF};
  std::memcpy(path->R->FirstElemPtr(), ends, 8);
  arch->AddOneChild(path);
  K_DefColorPath = path;
  return arch;
}
#endif

}  // namespace p3bench
