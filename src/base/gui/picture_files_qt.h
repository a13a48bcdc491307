// Raster pictures as QImages: loading BMP, GIF and JPEG files by extension,
// saving as BMP, GIF or JPEG with resolution and GIF transparency, empty
// pictures and the clipboard. Built on the codecs of base/gif_codec.h and
// base/picture_files.h; used by the drawing side, the raster viewer and export.
#pragma once
#include <QImage>

#include <memory>
#include <string_view>

#include "base/gif_codec.h"
#include "base/picture_files.h"
#include "platform/clipboard.h"

// Conversions between QImage and the codecs' pictures (resolution included).
TN_RawImage N_QImageToRaw(const QImage& Image);
// The rectangle of the picture as a JPEG file's bytes (N_EncodeJPEGRows),
// read from the picture's rows as the encoder asks for them: the same bytes
// as N_EncodeJPEG of N_QImageToRaw of the rectangle's copy, without the
// copies. The rectangle must lie inside the picture.
std::string N_EncodeJPEGFromQImage(const QImage& Image, const QRect& Rect, double DpiX, double DpiY, int32_t Quality);
QImage N_RawToQImage(const TN_RawImage& Raw);
std::unique_ptr<TGifBitmap> N_QImageToGifBitmap(const QImage& Image);
// An 8-bit palette picture of the file's first image.
QImage N_GifToQImage(TGifFile& Gif);

// ".BMP", ".GIF", ".JPG" or ".JPE" (".JPEG" is not taken here); anything
// else raises p3::Exception "Unknown format: " + the upper-cased extension.
// After a GIF, N_GlobObj holds its transparent colour and index (else -1);
// that palette entry is made fully transparent in the picture.
std::unique_ptr<QImage> N_LoadBitmapFromFile(std::string_view FileName);
// Format 0 in Params is set from the extension; formats other than 1..3
// raise p3::Exception "Not supported format: " + the code.
void N_SaveBitmapToFile(const QImage& Image, std::string_view FileName, TN_ImageFilePar& Params);
// A picture of that size whose bottom-right pixel is black.
std::unique_ptr<QImage> N_CreateEmptyBitmap(int Width, int Height, QImage::Format PixelFormat);
// Puts the picture on the clipboard (p3::GetClipboard) as a picture.
void N_CopyBitmapToClipboard(const QImage& Image);
// The bitmap as the clipboard's picture (32-bit ARGB rows).
p3::ClipboardPicture N_BitmapAsClipboardPicture(const QImage& Image);
