// CreateGif's picture conversion on the raster objects (see picture_actions.h).
#include "raster/gui/picture_actions.h"

#include "draw/gui/raster_objects.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "raster/hooks.h"

// Converts a picture to GIF through a temporary raster object, whose empty size signals a failed
// load, and registers that conversion by copying the installed hook table, changing one member and
// storing it whole.
void N_CreateGifFile(const std::string& AFileName) {
  TN_RasterObj Raster(1, 0, -1, AFileName);
  if (Raster.RR.RWidth <= 0 || Raster.RR.RHeight <= 0) throw p3::Exception("Cannot load picture " + AFileName);
  Raster.SaveToFile(p3::ChangeFileExt(AFileName, "b.gif"));
}

void N_InstallRasterGuiActions() {
  TN_SysActionHooks H = N_SysActionHooks();
  H.CreateGif = &N_CreateGifFile;
  N_SetSysActionHooks(H);
}
