// The picture viewer form behind the file-name frame's "View File As Picture".
#include "forms/ui/picture_viewer.h"

#include <algorithm>
#include <exception>

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/gui/picture_files_qt.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/ui/messages_qt.h"

// The label inside the scroll area shows either the picture or the reason it is missing.
// N_ViewPictureFile makes the form, LoadFile fills it.
TN_PictureViewForm::TN_PictureViewForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_PictureViewForm");
  setWindowTitle(QStringLiteral("Picture"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("Scroll");
  Picture = new QLabel(Scroll);
  Picture->setObjectName("Picture");
  Picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Scroll->setWidget(Picture);
  // The label keeps its own size instead of stretching with the area, so LoadFile must call
  // adjustSize after each change of its content.
  Scroll->setWidgetResizable(false);
  lay->addWidget(Scroll);
  resize(400, 300);
}

// Sizes the form from the picture plus 24 pixels each way: 600 by 400 gives 624 by 424, while 3000
// by 2000 stops at 1200 by 900 and scrolls.
bool TN_PictureViewForm::LoadFile(const std::string& AFileName) {
  FileName = AFileName;
  setWindowTitle(p3::ToQString(AFileName));
  Loaded = false;
  try {
    std::unique_ptr<QImage> img = N_LoadBitmapFromFile(AFileName);
    if (img && !img->isNull()) {
      Picture->setPixmap(QPixmap::fromImage(*img));
      Picture->adjustSize();
      // room for the picture, within a screen-sized form
      resize(std::min(img->width() + 24, 1200), std::min(img->height() + 24, 900));
      Loaded = true;
    }
  } catch (const p3::Exception& e) {
    Picture->setText(p3::ToQString("File \"" + AFileName + "\" is not shown: " + e.Message()));
    Picture->adjustSize();
  } catch (const std::exception& e) {
    Picture->setText(p3::ToQString("File \"" + AFileName + "\" is not shown: " + e.what()));
    Picture->adjustSize();
  }
  // A null or empty image throws nothing, so neither handler has left a text.
  if (!Loaded && Picture->text().isEmpty()) {
    Picture->setText(p3::ToQString("File \"" + AFileName + "\" is not shown"));
    Picture->adjustSize();
  }
  return Loaded;
}

// The form is shown and returned even when loading fails, because it then carries the reason.
TN_PictureViewForm* N_ViewPictureFile(const std::string& AFileName, TN_BaseForm* AOwner) {
  auto* f = new TN_PictureViewForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  f->LoadFile(AFileName);
  f->show();
  return f;
}
