// The archive action frame (see archive_actions_frame.h): its actions, their
// enabled states, the open and save dialogs, and the editor openers.
#include "forms/ui/archive_actions_frame.h"

#include <QAction>
#include <QLabel>

#include <map>

#include "base/info_watch.h"
#include "base/progress.h"
#include "forms/dialog_routines.h"
#include "forms/ui/base_form.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/hooks.h"
#include "tree/paths.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// A function-local static is built on first use, so openers can be registered at any point of
// start-up without depending on the order in which files are initialised.
std::map<std::string, TK_ArchActsOpener>& Openers() {
  static std::map<std::string, TK_ArchActsOpener> m;
  return m;
}

const char* const kSaveFilter = "Binary files (*.sdb)|*.sdb|Text files (*.sdt;*.txt)|*.sdt;*.txt| All files (*.*)|*.*";

}  // namespace

// Registering an empty opener removes the entry, so a name found in the map has a callable opener.
// The call changes no action by itself: a frame that already exists shows the new state only after
// its next EnableActions.
void K_SetArchActsOpener(const std::string& AActionName, TK_ArchActsOpener AOpener) {
  if (AOpener) Openers()[AActionName] = std::move(AOpener);
  else Openers().erase(AActionName);
}

// The pointer leads into the map's own node. Registering other names leaves it valid, but removing
// this name makes it dangle, so callers look it up again each time and do not keep it.
const TK_ArchActsOpener* K_GetArchActsOpener(const std::string& AActionName) {
  auto it = Openers().find(AActionName);
  return it == Openers().end() ? nullptr : &it->second;
}

// AName becomes the object name, which is also the key under which RunOpener and EnableActions
// look up an opener; renaming an action therefore cuts it off from its registered editor. The
// frame is the parent of the action and deletes it.
QAction* TK_FrameMainArchActs::Make(const char* AName, const char* ACategory, const std::string& ACaption,
                                    const std::string& AHint, int AImage) {
  auto* a = new QAction(ToQString(ACaption), this);
  a->setObjectName(AName);
  a->setProperty("category", ACategory);
  if (!AHint.empty()) a->setToolTip(ToQString(AHint));
  // The icon is optional: with a negative index, without the buttons form or with an index past
  // its list the action is still made, only without a picture.
  if (AImage >= 0 && N_ButtonsForm && AImage < N_ButtonsForm->ButtonsList.size())
    a->setIcon(QIcon(N_ButtonsForm->ButtonsList[AImage]));
  addAction(a);
  return a;
}

// The order matters: ConnectActions and EnableActions dereference the action pointers that
// BuildActions fills, and once ReportToThisFrame has run a command may call back into
// EnableActions at any time.
TK_FrameMainArchActs::TK_FrameMainArchActs(QWidget* AOwner) : QWidget(AOwner) {
  setObjectName("K_FrameMainArchActs");
  resize(276, 87);
  hide();  // an invisible frame: only its actions are used
  // The two labels are never seen; they hold the dialog captions. Their text is read each time a
  // dialog opens, so changing a label changes the next caption.
  LbOpenFileDialogCaption = new QLabel(p3::RuQString("Выбор имени файла для открытия архива"), this);
  LbSelectArchiveDialogCaption = new QLabel(p3::RuQString("Выбор текущего архива"), this);
  BuildActions();
  ConnectActions();
  ReportToThisFrame();
  EnableActions();
}

void TK_FrameMainArchActs::BuildActions() {
  using p3::Ru;
  const std::string open = Ru("Открыть ..."), sel = Ru("Выбрать ...");
  CreateArchive = Make("CreateArchive", "Current", Ru("Создать"), Ru("Создать архив"), 0);
  OpenArchiveDialog = Make("OpenArchiveDialog", "Current", open, open, 1);
  OpenArchiveHistory = Make("OpenArchiveHistory", "Current", open, open, 1);
  OpenArchivePForm = Make("OpenArchivePForm", "Current", Ru("Открыть"), open, 1);
  SaveArchive = Make("SaveArchive", "Current", Ru("Сохранить"), Ru("Сохранить архив"), 2);
  SaveArchiveAs = Make("SaveArchiveAs", "Current", Ru("Сохранить как ..."), Ru("Сохранить архив как ..."), 3);
  SaveArchWithSections = Make("SaveArchWithSections", "Current", Ru("Сохранить c секциями ..."),
                              Ru("Сохранить архив и все (даже не измененные) секции  ..."), -1);
  SaveArchWithoutSections =
      Make("SaveArchWithoutSections", "Current", Ru("Сохранить с отсоединенными секциями ..."),
           Ru("Сохранить архив с отсоединенными секциями (сохранение отсоединяемых секций) ..."), -1);
  SaveArchWithJoinSections = Make("SaveArchWithJoinSections", "Current", Ru("Сохранить с присоединенными секциями ..."),
                                  Ru("Сохранить архив с присоединенными секциями ..."), -1);
  ImportArchive = Make("ImportArchive", "Current", "ImportArchive", {}, 4);
  ExportArchive = Make("ExportArchive", "Current", "ExportArchive", {}, 5);
  RenameArchive = Make("RenameArchive", "Current", "RenameArchive", {}, -1);
  MergeArchiveToCurrent = Make("MergeArchiveToCurrent", "Current", Ru("Объединить с ..."), Ru("Объединить с ..."), 26);
  CloseArchive = Make("CloseArchive", "Current", Ru("Закрыть"), Ru("Закрыть"), 25);
  Undo = Make("Undo", "Current", Ru("Отменить"), Ru("Отменить"), 150);
  Redo = Make("Redo", "Current", Ru("Вернуть"), Ru("Вернуть"), 151);
  const std::string temp = Ru("Сохранить во временный файл");
  AddUNDOState = Make("AddUNDOState", "Current", temp, temp, 5);
  SelectCur = Make("SelectCur", "Archives", sel, sel, 23);
  SelectAlt = Make("SelectAlt", "Archives", "SelectAlt", {}, -1);
  SaveAll = Make("SaveAll", "Archives", Ru("Сохранить все"), Ru("Сохранить все"), 6);
  CloseAll = Make("CloseAll", "Archives", Ru("Закрыть все"), Ru("Закрыть все"), 24);
  UDTreeEditor = Make("UDTreeEditor", "Miscellaneous", Ru("Редактор БД ..."), Ru("Редактор БД ..."), 45);
  SPLEditor = Make("SPLEditor", "Miscellaneous", Ru("Среда SPL ..."), {}, 40);
  EditCodeSpace = Make("EditCodeSpace", "CodeSpace", Ru("Пространства ..."), Ru("Пространства ..."), -1);
  EditCodeSubSpace = Make("EditCodeSubSpace", "CodeSpace", Ru("Подпространства ..."), Ru("Подпространства ..."), -1);
  EditCodeSpaceProjection = Make("EditCodeSpaceProjection", "CodeSpace", Ru("Проекции ..."), Ru("Проекции ..."), -1);
  EditUDCDim = Make("EditUDCDim", "CodeSpace", Ru("Измерения ..."), Ru("Редактировать кодовые измерения"), -1);
  EditUDCSDim = Make("EditUDCSDim", "CodeSpace", Ru("Наборы  элементов измерений ..."),
                     Ru("Редактировать наборы элементов измерений ..."), -1);
  EditUDCDCor = Make("EditUDCDCor", "CodeSpace", Ru("Соответствия  элементов измерений ..."),
                     Ru("Редактировать соответствия  элементов измерений ..."), -1);
  EditUDCSDBlock =
      Make("EditUDCSDBlock", "CodeSpace", Ru("Блоки данных ..."), Ru("Редактировать блоки данных ..."), -1);
  EditUDERDBlock = Make("EditUDERDBlock", "CodeSpace", Ru("Блоки данных с атрибутами ..."),
                        Ru("Редактировать блоки данных с атрибутами ..."), -1);
  EditUDCDRel = Make("EditUDCDRel", "CodeSpace", Ru("Отношения  элементов измерений ..."),
                     Ru("Редактировать отношения  элементов измерений ..."), -1);
}

void TK_FrameMainArchActs::ConnectActions() {
  // The Ctrl key is sampled when the action fires and not when it is connected, so holding it
  // while clicking selects the other way of creating.
  connect(CreateArchive, &QAction::triggered, this, [] { K_ArchActCreate(N_KeyIsDown(p3::VK_CONTROL)); });
  connect(OpenArchiveDialog, &QAction::triggered, this, [this] { Open(AskOpenFileName()); });
  connect(OpenArchiveHistory, &QAction::triggered, this, [this] {
    if (!OnHistory) return;
    std::string name;
    if (K_SelectFileNameDlg(OnHistory(), {}, FromQString(LbOpenFileDialogCaption->text()), name, false)) Open(name);
  });
  // An empty name from the host counts as a cancel, because Open ignores it.
  connect(OpenArchivePForm, &QAction::triggered, this, [this] {
    if (OnOpenFileName) Open(OnOpenFileName());
  });
  connect(SaveArchive, &QAction::triggered, this, [] { K_ArchActSave(); });
  connect(SaveArchiveAs, &QAction::triggered, this, [] { K_ArchActSaveAs(); });
  // The three section commands share one save-as routine and differ only in the mode number they
  // pass.
  connect(SaveArchWithJoinSections, &QAction::triggered, this, [] { K_ArchActSaveAsWithMode(8); });
  connect(SaveArchWithoutSections, &QAction::triggered, this, [] { K_ArchActSaveAsWithMode(160); });
  connect(SaveArchWithSections, &QAction::triggered, this, [] { K_ArchActSaveAsWithMode(1280); });
  connect(SaveAll, &QAction::triggered, this, [] { K_ArchActSaveAll(); });
  connect(CloseArchive, &QAction::triggered, this, [] { K_ArchActClose(); });
  connect(CloseAll, &QAction::triggered, this, [] { K_ArchActCloseAll(); });
  connect(SelectCur, &QAction::triggered, this, [this] {
    // The selection works on a local copy that starts at the current archive, so a cancelled
    // dialog leaves K_CurArchive as it was; the switch itself is left to K_ArchActSelect.
    TN_UDBase* a = K_CurArchive;
    if (SelectArchive(a)) K_ArchActSelect(a);
  });
  // Undo and redo share one sequence: the host is told first, the command runs, the undo actions
  // are refreshed, and only then is the host told again, so OnAfterUndo sees the new enabled
  // states. Both connections hold their own copy of the lambda, which outlives this function.
  auto undo = [this](bool redo) {
    if (OnBeforeUndo) OnBeforeUndo();
    if (redo) K_ArchActRedo();
    else K_ArchActUndo();
    UpdateUndoActions();
    if (OnAfterUndo) OnAfterUndo();
  };
  connect(Undo, &QAction::triggered, this, [undo] { undo(false); });
  connect(Redo, &QAction::triggered, this, [undo] { undo(true); });
  connect(AddUNDOState, &QAction::triggered, this, [this] {
    K_AddUndoState();
    UpdateUndoActions();
  });
  // Each connection captures its action by value, and the opener is looked up at the click, so an
  // editor registered after the frame was built still works.
  for (QAction* a : {UDTreeEditor, SPLEditor, EditCodeSpace, EditCodeSubSpace, EditCodeSpaceProjection, EditUDCDim,
                     EditUDCSDim, EditUDCDCor, EditUDCSDBlock, EditUDERDBlock, EditUDCDRel})
    connect(a, &QAction::triggered, this, [this, a] { RunOpener(a); });
}

// The archive commands report to this frame.
void TK_FrameMainArchActs::ReportToThisFrame() {
  // The hooks capture the frame and test its On... members at each call instead of copying them,
  // so a host may assign or replace its handlers after construction. On an update the actions are
  // enabled before the host hears of it.
  TK_ArchActsHooks s;
  s.OnUpdate = [this] {
    EnableActions();
    if (OnUpdate) OnUpdate();
  };
  s.OnNoArchive = [this] {
    if (OnNoArchive) OnNoArchive();
  };
  s.OnAfterSave = [this](bool r) {
    if (OnAfterSave) OnAfterSave(r);
  };
  s.OnAfterOpen = [this](bool r, const std::string& f) {
    if (OnAfterOpen) OnAfterOpen(r, f);
  };
  // The name goes in as the suggestion, split into folder and file, and comes back as the choice;
  // on cancel it stays untouched.
  s.AskSaveAsName = [](std::string& name, int32_t filter, const std::string& ext) {
    TN_FileDlgParams p;
    p.Save = true;
    p.Filter = kSaveFilter;
    p.FilterIndex = filter;
    p.DefaultExt = ext;
    p.InitialDir = p3::ExtractFilePath(name);
    p.FileName = p3::ExtractFileName(name);
    if (!N_ExecuteFileDialog(p)) return false;
    name = p.FileName;
    // The extension is appended as given, so it must bring its own dot: "plan" with ".sdb" becomes
    // "plan.sdb", while "plan.txt" is kept.
    if (!ext.empty() && p3::ExtractFileExt(name).empty()) name += ext;
    return true;
  };
  K_SetArchActsHooks(s);
}

// The installed hooks hold a pointer to this frame, so an empty table has to replace them before
// the frame is gone; otherwise the next archive command would call into a destroyed object.
TK_FrameMainArchActs::~TK_FrameMainArchActs() {
  K_SetArchActsHooks({});
}

// The texts go into the state shared by the archive commands, not into the frame, so they apply to
// whichever command asks the question.
void TK_FrameMainArchActs::SetSaveQuestion(const std::string& ABefore, const std::string& AAfter) {
  K_ArchActs().SaveQuestionBefore = ABefore;
  K_ArchActs().SaveQuestionAfter = AAfter;
}

// All states come from one snapshot of the command layer, so they agree with each other. The
// snapshot does not follow later changes; whoever alters the archives or the openers has to cause
// another call.
void TK_FrameMainArchActs::EnableActions() {
  const TK_ArchActsEnabled e = K_ArchActsEnabled();
  for (QAction* a : {SaveArchive, SaveArchiveAs, SaveArchWithSections, SaveArchWithoutSections, ExportArchive,
                     RenameArchive, CloseArchive})
    a->setEnabled(e.Save);
  for (QAction* a : {SelectCur, SelectAlt, CloseAll}) a->setEnabled(e.SelectCur);
  SaveAll->setEnabled(e.SaveAll);
  MergeArchiveToCurrent->setEnabled(e.Merge);
  // A code space editor needs both an archive that can be saved and a registered opener; the two
  // editors after it need only the opener.
  for (QAction* a : {EditCodeSpace, EditCodeSubSpace, EditCodeSpaceProjection, EditUDCDim, EditUDCSDim, EditUDCDCor,
                     EditUDCSDBlock, EditUDERDBlock, EditUDCDRel})
    a->setEnabled(e.Save && K_GetArchActsOpener(FromQString(a->objectName())));
  for (QAction* a : {UDTreeEditor, SPLEditor}) a->setEnabled(K_GetArchActsOpener(FromQString(a->objectName())));
  Undo->setEnabled(e.Undo);
  Redo->setEnabled(e.Redo);
  AddUNDOState->setEnabled(e.AddUndoState);
}

void TK_FrameMainArchActs::UpdateActions() {
  EnableActions();
  K_ArchActUpdate();
}

// The undo part of EnableActions alone, for commands that change only the undo list. A new
// undo-dependent action has to be added in both places.
void TK_FrameMainArchActs::UpdateUndoActions() {
  const TK_ArchActsEnabled e = K_ArchActsEnabled();
  Undo->setEnabled(e.Undo);
  Redo->setEnabled(e.Redo);
  AddUNDOState->setEnabled(e.AddUndoState);
}

bool TK_FrameMainArchActs::CheckSaveArchives(TN_UDBase* AArchive) { return K_ArchActCheckSave(AArchive); }

// Returns an empty string on cancel, which Open takes as nothing to do. The dialog starts from the
// current archive when there is one.
std::string TK_FrameMainArchActs::AskOpenFileName() {
  TN_FileDlgParams p;
  p.Caption = FromQString(LbOpenFileDialogCaption->text());
  if (K_IsArchive(K_CurArchive)) {
    const std::string file = K_CurArchive->ObjAliase.str();
    // A new archive, or one without a file, has no folder to start in, so only its object name is
    // proposed; otherwise the stored path is split into folder and file name.
    if (*K_GetArchiveData(K_CurArchive).New || file.empty()) {
      p.FileName = K_CurArchive->ObjName.str();
    } else {
      p.InitialDir = p3::ExtractFilePath(file);
      p.FileName = p3::ExtractFileName(file);
    }
  }
  return N_ExecuteFileDialog(p) ? p.FileName : std::string();
}

// Two routes lead to the same reports. The standard command reports through the installed hooks,
// so calling AfterOpen there would tell the host twice; a host's OpenRoutine only returns its
// result, and AfterOpen does the reporting for it.
void TK_FrameMainArchActs::Open(const std::string& AFileName) {
  if (AFileName.empty()) return;
  if (!OpenRoutine) {
    K_ArchActOpen(AFileName, 0);  // reports, updates and tells OnAfterOpen itself
    return;
  }
  AfterOpen(OpenRoutine(AFileName, 0, false), AFileName);
}

// The info line and the refresh follow only a successful open, but the host is told of a failure
// as well. The refresh comes first, so the host's handler finds the actions up to date.
void TK_FrameMainArchActs::AfterOpen(bool AResult, const std::string& AFileName) {
  if (AResult) {
    TK_InfoWatch::AddInfoLine(K_InfoWatch, (K_CurArchive ? K_CurArchive->ObjAliase.str() : std::string()) + " was opened");
    UpdateActions();
  }
  if (OnAfterOpen) OnAfterOpen(AResult, AFileName);
}

// AArchive brings in the starting choice and takes back the selected one. A host's OnSelect
// replaces the built-in dialog entirely, and without an archive root there is nothing to choose
// from, which counts as a cancel.
bool TK_FrameMainArchActs::SelectArchive(TN_UDBase*& AArchive) {
  if (OnSelect) return OnSelect(AArchive);
  if (!K_ArchsRootObj) return false;
  return K_SelectUDChild(K_ArchsRootObj, AArchive, FromQString(LbSelectArchiveDialogCaption->text()));
}

void TK_FrameMainArchActs::RunOpener(QAction* AAction) {
  // The opener may have been removed since the action was last enabled, so a missing one is passed
  // over silently.
  const TK_ArchActsOpener* o = K_GetArchActsOpener(FromQString(AAction->objectName()));
  if (o && *o) (*o)(K_GetFrameOwnerForm(this));
}
