// A canvas rectangle to a picture file or the clipboard.
#include "draw/gui/canvas_export.h"

#include "base/gui/picture_files_qt.h"
#include "draw/gui/raster_device.h"
#include "platform/exceptions.h"

// Cuts a rectangle out of a canvas that draws on a raster device and sends the copy to the
// clipboard or to a picture file. Both ways share one bitmap routine, so they receive the same
// pixels.
QImage N_OCanvRectToBitmap(TN_OCanvas& C, const TRect& R) {
  auto* dev = dynamic_cast<TN_RasterDevice*>(&C.Device());
  if (!dev) throw p3::Exception("The canvas has no raster to export");
  const uint8_t fmt = C.CPixFmt == pf32bit || C.CPixFmt == pf16bit ? pf24bit : C.CPixFmt;
  // Both edges belong to R: Left 10 and Right 19 give 10 columns.
  QImage bmp(R.Right - R.Left + 1, R.Bottom - R.Top + 1, N_QImageFormat(fmt));
  P3_ASSERT(!bmp.isNull(), "Bad HMDS");
  const QImage& src = dev->Image();
  if (bmp.format() == QImage::Format_Mono || bmp.format() == QImage::Format_Indexed8) bmp.setColorTable(src.colorTable());
  bmp.fill(0);
  // Converting first lets the copy run between equal formats; for an indexed one it moves table
  // indexes, which is why the colour table was taken over above.
  const QImage conv = src.format() == bmp.format() ? src : src.convertToFormat(bmp.format());
  N_CopyPixRect(bmp, {0, 0}, conv, R);
  return bmp;
}

void N_ExportOCanvRect(TN_OCanvas& C, std::string_view FileName, uint8_t, const TRect& R, TN_ImageFilePar* Params) {
  const QImage bmp = N_OCanvRectToBitmap(C, R);
  if (FileName.empty()) {
    N_CopyBitmapToClipboard(bmp);
    return;
  }
  TN_ImageFilePar defaults;
  N_SaveBitmapToFile(bmp, FileName, Params ? *Params : defaults);
}
