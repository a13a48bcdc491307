// The seams of the forms layer's windows whose calls take Qt widgets: the
// viewers the file-name frame opens and the set-up of the menu form, filled
// by the windows of this and higher layers at start-up. An empty member
// means the service is not there; see each table for the fallback. The
// other tables of the layer are in forms/hooks.h.
#pragma once
#include <functional>
#include <string>

class QWidget;
class TN_MenuForm;

// Viewers of the file-name frame's "View as" items, each opening the file
// for the owner form. Filled at start-up by N_InstallTextViewers
// (forms/ui/text_editors.cpp: plain text, rich text, hex, and the picture
// viewer of forms/ui/picture_viewer.h). An empty member disables its item.
struct TN_FileViewerHooks {
  using TViewer = std::function<void(const std::string& AFileName, QWidget* AOwnerForm)>;
  TViewer PlainText;
  TViewer RichText;
  TViewer Hex;
  TViewer Picture;
};
TN_FileViewerHooks N_SetFileViewerHooks(const TN_FileViewerHooks& hooks);
const TN_FileViewerHooks& N_FileViewerHooks();

// Run at the end of every menu form's construction: puts the common object
// frame and its menu on the form. Filled by N_InstallUObjMenu
// (editors/ui/object_selector.cpp); empty: the form has none of them.
struct TN_MenuFormHooks {
  std::function<void(TN_MenuForm* AForm)> Setup;
};
TN_MenuFormHooks N_SetMenuFormHooks(const TN_MenuFormHooks& hooks);
const TN_MenuFormHooks& N_MenuFormHooks();
