// A drawing context on the recording device, for the tests of what the
// context draws (sizes, panels, figures): the canvas is a raster kind the
// context owns; the device stays reachable for its call list.
#pragma once
#include <memory>

#include "draw/context.h"
#include "draw/recording_device.h"

namespace p3test {

// Gives G a new canvas on a recording device; the device.
inline TN_RecordingDevice* AttachRecordingCanvas(TN_GlobCont& G) {
  auto d = std::make_unique<TN_RecordingDevice>();
  TN_RecordingDevice* dev = d.get();
  G.DstOCanv = new TN_OCanvas(std::move(d));
  G.DstOCanv->OCanvType = N_ctRaster;
  return dev;
}

}  // namespace p3test
