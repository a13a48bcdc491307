// The drawing side's Qt output installed in the program's start-up (see
// gui_install.h).
#include "draw/gui/gui_install.h"

#include "draw/canvas_device.h"
#include "draw/gui/context_output.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"

// Installs the raster device and the Qt context output, then wraps the hooks that need Qt's
// application so that Prepare runs before each call. The base hooks go in first because the
// wrappers capture what they find in the tables. Prepare runs on every such call and has to bear
// repetition.
void N_InstallDrawGuiOutputs(std::function<void()> Prepare) {
  N_UseRasterCanvasDevice();
  N_UseQtContextOutput();
  if (!Prepare) return;
  TN_CanvasDeviceHooks D = N_CanvasDeviceHooks();
  // An empty hook stays empty instead of becoming a wrapper around nothing.
  if (auto make = D.NewDevice)
    D.NewDevice = [make, Prepare]() {
      Prepare();
      return make();
    };
  N_SetCanvasDeviceHooks(D);
  TN_GContOutputHooks O = N_GContOutputHooks();
  if (auto write = O.WritePicture)
    O.WritePicture = [write, Prepare](TN_OCanvas& C, const TRect& R, uint8_t PixFmt, const std::string& FileName,
                                      TN_ImageFilePar& Par) {
      Prepare();
      write(C, R, PixFmt, FileName, Par);
    };
  if (auto measure = O.MetafileTextMeasure)
    O.MetafileTextMeasure = [measure, Prepare](const LOGFONT& F, std::string_view Text) {
      Prepare();
      return measure(F, Text);
    };
  N_SetGContOutputHooks(O);
}
