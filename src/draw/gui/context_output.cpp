// The hourglass and the raster pictures of the drawing context.
#include "draw/gui/context_output.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include "base/gui/picture_files_qt.h"
#include "draw/context.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "platform/exceptions.h"

// Supplies the drawing context with Qt services through a hook table: the wait cursor, the picture
// writer and the raster device's text measure. The writer copies the rectangle into a 32-bit
// image, converts that to the wanted format and passes it to the clipboard or a file. Installing
// starts from the current hooks, so members it does not set keep their values.
QImage N_CanvRectToPicture(TN_OCanvas& C, const TRect& R, uint8_t PixFmt) {
  auto* dev = dynamic_cast<TN_RasterDevice*>(&C.Device());
  if (!dev) throw p3::Exception("The canvas has no raster to export");
  QImage full(R.Right - R.Left + 1, R.Bottom - R.Top + 1, QImage::Format_RGB32);
  P3_ASSERT(!full.isNull(), "Bad HMDS");
  full.fill(0);
  // The copy is clipped, so parts of R outside the raster stay black from the fill.
  N_CopyPixRect(full, {0, 0}, dev->Image().convertToFormat(QImage::Format_RGB32), R);
  if (PixFmt == 0) PixFmt = pf24bit;
  const QImage::Format F = N_QImageFormat(PixFmt);
  if (F == QImage::Format_Indexed8 || F == QImage::Format_Mono)
    return full.convertToFormat(F, Qt::ThresholdDither | Qt::AvoidDither);
  return full.convertToFormat(F);
}

namespace {

void SetWait() {
  // Qt stacks override cursors, so each SetWait needs its own Restore.
  if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
void Restore() {
  if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}
void Write(TN_OCanvas& C, const TRect& R, uint8_t PixFmt, const std::string& FileName, TN_ImageFilePar& Par) {
  const QImage P = N_CanvRectToPicture(C, R, PixFmt);
  if (FileName.empty()) N_CopyBitmapToClipboard(P);
  else N_SaveBitmapToFile(P, FileName, Par);
}

}  // namespace

void N_UseQtContextOutput() {
  auto h = N_GContOutputHooks();
  h.SetWaitCursor = SetWait;
  h.RestoreCursor = Restore;
  h.WritePicture = Write;
  h.MetafileTextMeasure = N_RasterTextMeasure();
  N_SetGContOutputHooks(h);
}
