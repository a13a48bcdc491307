// The export of a canvas rectangle as a picture: to a picture file with
// picture-file parameters, or to the clipboard. Used by the export form and
// the clipboard command of the raster frame.
#pragma once
#include <QtGui/QImage>

#include <string_view>

#include "base/picture_files.h"
#include "draw/canvas.h"

// The pixels of R on a canvas drawing on a raster device; 32-bit and
// 16-bit canvases give a 24-bit picture, others their own format.
QImage N_OCanvRectToBitmap(TN_OCanvas& C, const TRect& R);
// Without a file name the picture goes to the clipboard; otherwise it is
// written with Params (default parameters when nullptr), whose format 0
// takes the file's extension. The format byte is the caller's and unused.
void N_ExportOCanvRect(TN_OCanvas& C, std::string_view FileName, uint8_t FileFormat, const TRect& R,
                       TN_ImageFilePar* Params);
