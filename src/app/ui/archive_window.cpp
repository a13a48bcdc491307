// The archive window (see archive_window.h): its menus over the archive
// action frame, the data-tree page of the current archive, its close
// question, and the closing of the program's other windows.
#include "app/ui/archive_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "editors/ui/dock_pages.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/tree_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/visual_tree.h"

namespace {

QPointer<TK_FormArchive> g_archiveWindow;
TN_UDBase* g_workArchive = nullptr;  // counted while set

// The tree's look: names with aliases, as the tree editor shows them.
constexpr uint16_t kTreeMode = 0x4080;

}  // namespace

// ---- the atlas generator's working archive ----

void K_SetKovraWorkArchive(TN_UDBase* AArchive) {
  if (AArchive == g_workArchive) return;
  if (AArchive) ++AArchive->RefCounter;
  TN_UDBase* old = g_workArchive;
  g_workArchive = AArchive;
  if (old) TN_UDBase::ReleaseRef(old);
}

TN_UDBase* K_KovraWorkArchive() {
  return g_workArchive;
}

// ---- the window ----

TK_FormArchive::TK_FormArchive(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormArchive");
  SetCaption(p3::Ru("Архив"));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  FrMainArchActs = new TK_FrameMainArchActs(this);
  FrMainArchActs->setObjectName("FrMainArchActs");
  FrMainArchActs->SetSaveQuestion(p3::Ru("Сохранить изменения в архиве "), " ?");
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  main->setMenuBar(MainMenu);
  BuildMenus();

  TreePage = new TN_DTree1Page(p3::Ru("Архив"), K_CurArchive, nullptr, kTreeMode, 0, 0, this);
  TreePage->setObjectName("TreePage");
  // a part of this window: it neither floats nor closes on its own
  TreePage->setFeatures(QDockWidget::NoDockWidgetFeatures);
  TreePage->setTitleBarWidget(new QWidget(TreePage));
  TreePage->SetFramesLayout(1);
  main->addWidget(TreePage, 1);

  FrMainArchActs->OnUpdate = [this] { CurArchiveShown(); };
  FrMainArchActs->OnAfterOpen = [this](bool, const std::string&) { CurArchiveShown(); };
  resize(520, 560);
  CurArchiveShown();
}

TK_FormArchive::~TK_FormArchive() {
  if (FrMainArchActs) FrMainArchActs->OnUpdate = nullptr;
}

void TK_FormArchive::BuildMenus() {
  TK_FrameMainArchActs* f = FrMainArchActs;
  const auto menu = [this](const char* name, const char* caption, std::initializer_list<QAction*> actions) {
    QMenu* m = MainMenu->addMenu(p3::RuQString(caption));
    m->setObjectName(name);
    for (QAction* a : actions) {
      if (a)
        m->addAction(a);
      else
        m->addSeparator();
    }
    return m;
  };
  // ImportArchive, ExportArchive, RenameArchive, SelectAlt and
  // MergeArchiveToCurrent have no handler; OpenArchiveHistory and
  // OpenArchivePForm open by events this window does not give.
  MnArchive = menu("MnArchive", "Архив",
                   {f->CreateArchive, f->OpenArchiveDialog, nullptr, f->SaveArchive, f->SaveArchiveAs,
                    f->SaveArchWithSections, f->SaveArchWithoutSections, f->SaveArchWithJoinSections, nullptr, f->Undo,
                    f->Redo, f->AddUNDOState, nullptr, f->CloseArchive});
  MnArchives = menu("MnArchives", "Архивы", {f->SelectCur, f->SaveAll, f->CloseAll});
  MnEditors = menu("MnEditors", "Редакторы", {f->UDTreeEditor, f->SPLEditor});
  MnCodeSpaces = menu("MnCodeSpaces", "Кодовые пространства",
                      {f->EditCodeSpace, f->EditCodeSubSpace, f->EditCodeSpaceProjection, nullptr, f->EditUDCDim,
                       f->EditUDCSDim, f->EditUDCDCor, f->EditUDCDRel, nullptr, f->EditUDCSDBlock, f->EditUDERDBlock});
}

QAction* TK_FormArchive::MenuAction(const std::string& AName) const {
  for (QMenu* m : {MnArchive, MnArchives, MnEditors, MnCodeSpaces})
    for (QAction* a : m->actions())
      if (!a->isSeparator() && p3::FromQString(a->objectName()) == AName) return a;
  return nullptr;
}

void TK_FormArchive::CurArchiveShown() {
  if (!TreePage || !TreePage->VTreeFrame) return;
  TN_UDBase* a = K_IsArchive(K_CurArchive) ? K_CurArchive : nullptr;
  TN_VTreeFrame* frame = TreePage->VTreeFrame;
  if (!frame->VTree || frame->VTree->RootUObj != a) {
    // the tree of the archive that went (or of none) is dropped
    if (!frame->VTree)
      frame->CreateVTree(a, kTreeMode);
    else
      frame->RebuildVTree(a);
  }
  // the generator's working archive stays while the main window lives (it
  // is counted, so its folder would refuse to let it go): no "Закрыть"
  const bool work = a && a == g_workArchive;
  FrMainArchActs->CloseArchive->setEnabled(FrMainArchActs->CloseArchive->isEnabled() && !work);
  FrMainArchActs->CloseArchive->setToolTip(work ? p3::RuQString("Рабочий архив генератора Атласа не закрывается")
                                                : p3::RuQString("Закрыть"));
  const std::string name = a ? (a->ObjAliase.empty() ? a->ObjName.str() : a->ObjAliase.str()) : std::string();
  SetCaption(name.empty() ? p3::Ru("Архив") : p3::Ru("Архив - ") + p3::ShownPath(name));
}

bool TK_FormArchive::FormCloseQuery() {
  if (!K_ArchsRootObj) return true;
  std::vector<TN_UDBase*> asked;
  for (int32_t i = 0; i < K_ArchsRootObj->DirLength(); ++i) {
    TN_UDBase* a = K_ArchsRootObj->DirChild(i);
    if (K_IsArchive(a) && a != g_workArchive && *K_GetArchiveData(a).Changed) asked.push_back(a);
  }
  for (TN_UDBase* a : asked)
    if (!FrMainArchActs->CheckSaveArchives(a)) return false;
  return true;
}

TK_FormArchive* K_ArchiveWindow() {
  return g_archiveWindow.data();
}

TK_FormArchive* K_ShowArchiveWindow(TN_BaseForm* AOwner, const std::string& AFileName) {
  TK_FormArchive* f = g_archiveWindow.data();
  if (!f || f->IsClosed()) {
    f = new TK_FormArchive;
    TN_BaseForm::BaseFormInit(f, AOwner);
    g_archiveWindow = f;
  }
  if (!AFileName.empty()) K_ArchActOpen(AFileName, 0);
  f->FrMainArchActs->EnableActions();
  f->CurArchiveShown();
  f->show();
  f->raise();
  f->activateWindow();
  return f;
}

// ---- closing the program's windows ----

bool K_CloseOtherWindows(QWidget* AExcept) {
  // The forms in the order they were made, then the other windows; the most
  // recent closes first, so an editor goes before the window it came from.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* w : K_AppForms()) windows.emplace_back(w);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (std::find(K_AppForms().begin(), K_AppForms().end(), w) == K_AppForms().end()) windows.emplace_back(w);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    QWidget* w = it->data();
    if (!w || w == AExcept || !w->isWindow() || !w->isVisible()) continue;
    // a window that hides itself when closed (the tree editor) is gone too
    if (!w->close() && w->isVisible()) return false;
  }
  return true;
}
