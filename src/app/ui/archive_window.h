// The archive window TK_FormArchive: the program's visible host of the
// archive action frame (forms/ui/archive_actions_frame.h): a menu bar over
// the frame's actions and the data-tree page of the current archive below.
// The main window opens it ("Архив …"), and so does the start-up when the
// command line names an archive (Archive=file). Also the closing of every
// other window that the main window runs before it closes.
#pragma once
#include <QPointer>

#include <string>

#include "forms/ui/base_form.h"

class QMenu;
class QMenuBar;
class TK_FrameMainArchActs;
class TN_DTree1Page;
class TN_UDBase;

class TK_FormArchive : public TN_BaseForm {
  Q_OBJECT
public:
  QMenuBar* MainMenu;
  // "Архив" (the current archive), "Архивы" (all archives), "Редакторы"
  // (the tree editor and the script environment), "Кодовые пространства"
  // (the code-space editors); the frame's actions without a handler are
  // left out.
  QMenu *MnArchive, *MnArchives, *MnEditors, *MnCodeSpaces;
  TK_FrameMainArchActs* FrMainArchActs;
  TN_DTree1Page* TreePage;

  explicit TK_FormArchive(QWidget* AParent = nullptr);
  ~TK_FormArchive() override;

  // The tree page follows the current archive; the caption names it.
  void CurArchiveShown();
  // The action of the frame named AName that the menus offer (nullptr when
  // the menus leave it out).
  QAction* MenuAction(const std::string& AName) const;

  // The question to save every changed archive but the atlas generator's
  // working archive (its content is the generator's, rebuilt by every run);
  // false on Cancel.
  bool FormCloseQuery() override;

private:
  void BuildMenus();
};

// The one archive window (made, registered with AOwner and shown when
// missing; raised otherwise). With AFileName not empty that archive is
// opened and becomes current first.
TK_FormArchive* K_ShowArchiveWindow(TN_BaseForm* AOwner, const std::string& AFileName = {});
// The archive window, nullptr when none is open.
TK_FormArchive* K_ArchiveWindow();

// The archive the atlas generator works in (set by the main window at its
// first show; nullptr when none): the archive window does not ask to save it.
void K_SetKovraWorkArchive(TN_UDBase* AArchive);
TN_UDBase* K_KovraWorkArchive();

// Closes every visible window of the program but AExcept, the most recent
// first, each asking its own questions; false as soon as one of them stays
// open (its question was cancelled), the rest left as they are.
bool K_CloseOtherWindows(QWidget* AExcept);
