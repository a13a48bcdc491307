// K_AUDTreeInit: registers the tree's own classes and sets up the data
// tree's process-wide state once.
#include "tree/startup.h"

#include <string>
#include <string_view>

#include "base/binary_buffer.h"
#include "base/hooks.h"
#include "base/ini_values.h"
#include "platform/datetime.h"
#include "tree/memory_blocks.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"

namespace {
// The ini helpers' SPL value texts (N_MemIniToSPLValue and the writer).
std::string UDMemIniValueToText(const void* value, int32_t typeCode) {
  return K_SPLValueToString(value, TK_SPLDataType(typeCode, 0));
}
std::string UDMemIniValueFromText(std::string_view text, void* value, int32_t typeCode) {
  std::string err;
  K_SPLValueFromString(value, text, err, TK_SPLDataType(typeCode, 0));
  return err;
}
}  // namespace

void K_AUDTreeInit() {
  static bool done = false;
  if (done) return;
  done = true;
  K_RegisterUDClass(0, TN_UDBase::ClassRef, "");
  K_RegisterUDClass(1, TN_UDBase::ClassRef, "Node");
  K_RegisterUDClass(2, TN_UDMem::ClassRef, "UDMem");
  K_RegisterUDClass(K_UDRefCI, TK_UDRef::ClassRef, "Ref");
  K_UDPathTok();
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  K_UDCommonDate = p3::Now();
  K_UDAncestors.clear();
  K_UDDefaultClassCode = 1;
  K_UDScanFlags = K_udsfDefault;
  K_UDTextInit();
  N_SetSPLValueTextHooks(TN_SPLValueTextHooks{.ToString = &UDMemIniValueToText, .FromString = &UDMemIniValueFromText});
  if (!K_EmptyUDObj) {
    K_EmptyUDObj = new TN_UDBase;
    K_EmptyUDObj->ObjName = "Empty";
    K_EmptyUDObj->RefCounter = 1;  // its own reference: it never reaches 0
  }
}
