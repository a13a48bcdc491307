// The picture viewer of the file-name frame's "View File As Picture": a form
// showing a BMP, GIF or JPEG file read by the picture readers of base/gui,
// captioned with the file's name. Installed by N_InstallTextViewers; the
// raster window of the drawing side may take its place later.
#pragma once
#include <string>

#include "forms/ui/base_form.h"

class QLabel;
class QScrollArea;

class TN_PictureViewForm : public TN_BaseForm {
  Q_OBJECT
public:
  QScrollArea* Scroll;
  QLabel* Picture;  // the picture, or the reason it could not be read
  std::string FileName;
  bool Loaded = false;

  explicit TN_PictureViewForm(QWidget* AParent = nullptr);
  // Reads the file and shows it; a file that cannot be read leaves the
  // reason in the form (false).
  bool LoadFile(const std::string& AFileName);
};

// A new viewer of the file for the owner form, shown.
TN_PictureViewForm* N_ViewPictureFile(const std::string& AFileName, TN_BaseForm* AOwner);
