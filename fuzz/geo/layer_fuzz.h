// What the map-layer fuzz targets share: the start-up of the tree, the
// serial buffers and the map-layer classes (messages silenced), and an
// object of a class code that frees itself. Header only.
#pragma once
#include <string>

#include "base/serial_io.h"
#include "geo/layer_init.h"
#include "platform/messages.h"
#include "tree/objects.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace p3fuzz {

inline void SetupMapLayers() {
  static bool done = false;
  if (done) return;
  done = true;
  p3::SetMessageLogHook([](const std::string&) {});
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_UDTextInit();
  N_InitMapLayerClasses();
}

// A new object of the class, held by this scope.
struct OwnedObj {
  TN_UDBase* p;
  explicit OwnedObj(int ci) : p(K_CreateUDByClassCode(ci)) { p->RefCounter = 1; }
  ~OwnedObj() { TN_UDBase::ReleaseRef(p, nullptr); }
  OwnedObj(const OwnedObj&) = delete;
  OwnedObj& operator=(const OwnedObj&) = delete;
};

}  // namespace p3fuzz
