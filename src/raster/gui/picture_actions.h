// The action procedures that need the drawing layer's Qt raster objects:
// CreateGif's conversion of a picture file to GIF. Installed into the
// system actions' hook table by the program before its start-up, so that
// batch runs convert too.
#pragma once
#include <string>

// Loads the picture (storage 1, pixel format 0, no transparent colour) and
// saves it whole as GIF under its name with the extension replaced by
// "b.gif" (map.bmp gives mapb.gif). A picture that cannot be loaded raises
// "Cannot load picture "; more than 256 colours raise the raster's error.
void N_CreateGifFile(const std::string& AFileName);
// Fills TN_SysActionHooks::CreateGif (keeping the other members).
void N_InstallRasterGuiActions();
