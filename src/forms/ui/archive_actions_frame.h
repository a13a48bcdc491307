// The archive action frame: TK_FrameMainArchActs gives a main window the
// archive commands as actions (create, open, save, save as, close, select,
// undo, redo) over the logic of tree/archive_actions.h, keeps their enabled
// states, and opens the other editors through openers their layers install.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/strings.h"

class QAction;
class QLabel;
class TN_UDBase;

// Opens an editor window for the form that owns the frame. The layers that
// have the windows install them at start-up under the action's name
// ("UDTreeEditor", "SPLEditor", "EditCodeSpace", "EditUDCDim", ...); an
// action without an opener is disabled.
using TK_ArchActsOpener = std::function<void(QWidget* AOwnerForm)>;
void K_SetArchActsOpener(const std::string& AActionName, TK_ArchActsOpener AOpener);
const TK_ArchActsOpener* K_GetArchActsOpener(const std::string& AActionName);

class TK_FrameMainArchActs : public QWidget {
  Q_OBJECT
public:
  QLabel* LbOpenFileDialogCaption;
  QLabel* LbSelectArchiveDialogCaption;
  QAction *CreateArchive, *OpenArchiveDialog, *OpenArchiveHistory, *OpenArchivePForm, *SaveArchive, *SaveArchiveAs,
      *SaveArchWithSections, *SaveArchWithoutSections, *SaveArchWithJoinSections, *ImportArchive, *ExportArchive,
      *RenameArchive, *MergeArchiveToCurrent, *CloseArchive, *Undo, *Redo, *AddUNDOState, *SelectCur, *SelectAlt,
      *SaveAll, *CloseAll, *UDTreeEditor, *SPLEditor, *EditCodeSpace, *EditCodeSubSpace, *EditCodeSpaceProjection,
      *EditUDCDim, *EditUDCSDim, *EditUDCDCor, *EditUDCSDBlock, *EditUDERDBlock, *EditUDCDRel;

  // Set by the owner; each may be empty.
  std::function<void()> OnAfterUndo, OnBeforeUndo, OnUpdate, OnNoArchive;
  std::function<void(bool AResult, const std::string& AFileName)> OnAfterOpen;
  std::function<std::string()> OnOpenFileName;     // OpenArchivePForm's name
  std::function<p3::TStringList*()> OnHistory;     // OpenArchiveHistory's list
  std::function<void(bool AResult)> OnAfterSave;
  // Opens an archive (file name, mode, only if open), like K_OpenArchive.
  std::function<bool(const std::string&, uint32_t, bool)> OpenRoutine;
  std::function<bool(TN_UDBase*& AArchive)> OnSelect;

  explicit TK_FrameMainArchActs(QWidget* AOwner = nullptr);
  ~TK_FrameMainArchActs() override;

  // The texts around the archive's alias in the question to save.
  void SetSaveQuestion(const std::string& ABefore, const std::string& AAfter);
  void UpdateActions();
  void UpdateUndoActions();
  bool CheckSaveArchives(TN_UDBase* AArchive = nullptr);
  std::string AskOpenFileName();
  void AfterOpen(bool AResult, const std::string& AFileName);
  bool SelectArchive(TN_UDBase*& AArchive);
  // The enabled states from the archives as they are now.
  void EnableActions();

private:
  void Open(const std::string& AFileName);
  // The constructor's parts, in the order it runs them.
  void BuildActions();
  void ConnectActions();
  void ReportToThisFrame();
  void RunOpener(QAction* AAction);
  QAction* Make(const char* AName, const char* ACategory, const std::string& ACaption, const std::string& AHint,
                int AImage);
};
