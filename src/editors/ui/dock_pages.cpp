// Dockable pages and their host windows (see dock_pages.h).
#include "editors/ui/dock_pages.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "editors/ui/object_selector.h"
#include "forms/ui/base_form.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/tree_frame.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/strings.h"
#include "platform/ui/messages_qt.h"
#include "tree/visual_tree.h"

namespace {

// An activation runs (its messages may be modal): activations met meanwhile
// are dropped, so a marker is never taken off twice.
bool g_pageActivation = false;
// Docking by AddPage: Qt's float changes of that move are not a user's drag.
bool g_dockingByAddPage = false;

bool StartsWithMarker(const std::string& s, const char* marker) {
  return s.compare(0, std::char_traits<char>::length(marker), marker) == 0;
}

// The page a widget lies in (the widget itself when it is one), else nullptr.
TN_BasePage* PageOfWidget(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* p = qobject_cast<TN_BasePage*>(w)) return p;
  return nullptr;
}

// The page of a widget activated, when it is the page shown (Qt keeps the
// pages of hidden tabs shown out of sight and may focus them when their host
// is activated: only the current tab's page counts).
void ActivatePageOf(QWidget* w) {
  if (N_PageDocking) return;
  TN_BasePage* p = PageOfWidget(w);
  if (!p) return;
  if (TN_PWinForm* host = p->Host(); host && host->ActiveSheetPage() != p) return;
  p->ActivatePage();
}

// A mouse press in a page activates it, as focus entering it does: a click
// in a page whose window kept its focus (the page that was active closed
// meanwhile, or no window manager activates the window) changes no focus.
class PagePressWatch : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) ActivatePageOf(static_cast<QWidget*>(o));
    return false;
  }
};

// Focus entering a page, or a press in it, activates it (a docked page has
// no window of its own to be activated). Connected once per application
// object.
void WatchPageFocus() {
  static QPointer<QApplication> watched;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || watched == app) return;
  watched = app;
  QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) { ActivatePageOf(now); });
  app->installEventFilter(new PagePressWatch(app));
}

}  // namespace

// Waits for the mouse release that ends a page's drag, then ends the docking
// (after Qt has placed the page) unless Qt's docking ended it already.
class TN_DockReleaseWatch : public QObject {
public:
  explicit TN_DockReleaseWatch(TN_BasePage* APage) : QObject(QCoreApplication::instance()), page_(APage) {
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonRelease || t == QEvent::NonClientAreaMouseButtonRelease) {
      QCoreApplication::instance()->removeEventFilter(this);
      QPointer<TN_BasePage> page = page_;
      const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
      QTimer::singleShot(0, QCoreApplication::instance(), [page, at] {
        if (!page) {
          N_PageDocking = false;
          return;
        }
        page->releaseWatch_ = false;
        if (N_PageDocking) page->DropAt(at);
      });
      deleteLater();
    }
    return false;
  }

private:
  QPointer<TN_BasePage> page_;
};

// ---------------- TN_BasePage ----------------

TN_BasePage::TN_BasePage(QWidget* AParent) : QDockWidget(AParent) {
  setObjectName("N_BasePage");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("TN_PageBase");
  setMinimumSize(80, 140);
  setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
  // One area only: with the host's forced tabs every docked page is a tab.
  setAllowedAreas(Qt::TopDockWidgetArea);
  auto* content = new QWidget(this);
  auto* lay = new QVBoxLayout(content);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  ClientArea = new QWidget(content);
  ClientArea->setObjectName("ClientArea");
  auto* clientLay = new QVBoxLayout(ClientArea);
  clientLay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(ClientArea, 1);
  StatusBar = new QStatusBar(content);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  lay->addWidget(StatusBar);
  setWidget(content);

  connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    if (g_dockingByAddPage || leaving_) return;
    if (floating) {
      if (titlePressed_) DockStart();  // dragged out by its title
    } else {
      DockEnd();  // dropped into a host, or docked back by Qt
    }
  });
  WatchPageFocus();
}

TN_BasePage::~TN_BasePage() { LeaveLists(); }

void TN_BasePage::LeaveLists() {
  if (leaving_) return;
  leaving_ = true;
  N_RemoveListedWindow(N_BasePages, this);
  if (N_ActiveBasePage == this) N_ActiveBasePage = nullptr;
}

std::string TN_BasePage::Caption() const { return p3::FromQString(windowTitle()); }

void TN_BasePage::SetCaption(const std::string& ACaption) { setWindowTitle(p3::ToQString(ACaption)); }

void TN_BasePage::SetSimpleText(const std::string& AText) { StatusBar->showMessage(p3::ToQString(AText)); }

void TN_BasePage::ActivatePage() {
  if (leaving_ || g_pageActivation || N_ActiveBasePage == this) return;
  g_pageActivation = true;
  const p3::ScopeExit reset([] { g_pageActivation = false; });
  QPointer<TN_BasePage> self = this;
  if (N_ActiveBasePage) {
    QPointer<TN_BasePage> prev = N_ActiveBasePage;
    const std::string c = prev->Caption();
    if (!StartsWithMarker(c, "(*)")) p3::ShowMessage("!ERROR: Active Page without (*): " + c);
    if (prev) prev->SetCaption(c.size() > 3 ? c.substr(3) : std::string());
  }
  if (!self) return;
  N_ActiveBasePage = this;
  const std::string c = Caption();
  if (StartsWithMarker(c, "(*)")) p3::ShowMessage("!ERROR: Not Active Page with (*): " + c);
  if (self) SetCaption("(*)" + c);
}

void TN_BasePage::AfterDock() {}

TN_PWinForm* TN_BasePage::Host() const {
  if (isFloating()) return nullptr;
  return qobject_cast<TN_PWinForm*>(parentWidget());
}

void TN_BasePage::DockStart() {
  N_PageDocking = true;
  if (!releaseWatch_) {
    releaseWatch_ = true;
    new TN_DockReleaseWatch(this);
  }
}

void TN_BasePage::DockEnd() {
  if (TN_PWinForm* host = Host()) {
    raise();
    host->current_ = this;
  }
  N_PageDocking = false;
  ActivatePage();
  AfterDock();
}

void TN_BasePage::DropAt(const QPoint& AGlobal) {
  // Qt docks a page only into the window it came from: a page let go over
  // another host window is docked there as its new tab.
  if (isFloating()) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* host = qobject_cast<TN_PWinForm*>(w);
      if (host && host != parentWidget() && host->isVisible() && host->frameGeometry().contains(AGlobal)) {
        host->DockPage(this);
        break;
      }
    }
  }
  DockEnd();
}

bool TN_BasePage::event(QEvent* AEvent) {
  // The page's own presses are on its title (its frames take theirs): a
  // float change while one is held is the start of a drag.
  switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: titlePressed_ = true; break;
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease: titlePressed_ = false; break;
    default: break;
  }
  const bool r = QDockWidget::event(AEvent);
  if (AEvent->type() == QEvent::WindowActivate && isWindow() && !N_PageDocking) ActivatePage();
  return r;
}

// ---------------- TN_DTree1Page ----------------

TN_DTree1Page::TN_DTree1Page(const std::string& ACaption, TN_UDBase* ARoot, TN_MemoFrame* AMemoFrame,
                             uint16_t ATreeVFlags, int32_t AShowLevels, int32_t AVFlagsNum, QWidget* AParent)
    : TN_BasePage(AParent) {
  setObjectName("N_DTree1Page");
  SetCaption(ACaption);
  Splitter = new QSplitter(Qt::Horizontal, ClientArea);
  Splitter->setObjectName("Splitter");
  Splitter->setHandleWidth(3);
  Splitter->setChildrenCollapsible(false);
  ClientArea->layout()->addWidget(Splitter);
  VTreeFrame = new TN_VTreeFrame(Splitter);
  VTreeFrame->StatusBar = this;
  VTreeFrame->CreateVTree(ARoot, ATreeVFlags, nullptr, AVFlagsNum, AShowLevels);
  VTreeFrame->OnNodeMarked = [this](TN_VTreeFrame*, TN_VNode* ANode, Qt::KeyboardModifiers, Qt::MouseButton) {
    ShowNodeDump(ANode);
  };
  // The common object menu on a right click (in the folder the node shows
  // it in, so it can be renamed or deleted there), the object's editor on a
  // double click.
  VTreeFrame->OnNodeMouseDown = [this](TN_VTreeFrame*, TN_VNode* ANode, Qt::KeyboardModifiers, Qt::MouseButton AB) {
    if (AB == Qt::RightButton && ANode && ANode->VNUDObj)
      N_ShowUObjMenuInFolder(ANode->VNUDObj,
                             ANode->Parent ? ANode->Parent->VNUDObj : VTree() ? VTree()->RootUObj : nullptr, this,
                             OwnerForm());
  };
  VTreeFrame->OnNodeDoubleClick = [this](TN_VTreeFrame*, TN_VNode* ANode, Qt::KeyboardModifiers, Qt::MouseButton) {
    if (ANode && ANode->VNUDObj) EditNodeObject(ANode);
  };
  Splitter->addWidget(VTreeFrame);
  MemoFrame = AMemoFrame ? AMemoFrame : new TN_MemoFrame;
  Splitter->addWidget(MemoFrame);
  OwnedFrames.push_back(MemoFrame);
  // The memo takes what the tree leaves.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  SetFramesLayout(3);
}

TN_DTree1Page::~TN_DTree1Page() {
  // Out of the lists first: nothing activates a page half destroyed.
  LeaveLists();
  if (N_ObjectsTreeWindow() == static_cast<TN_ObjectsTreeWindow*>(this)) N_SetObjectsTreeWindow(nullptr);
  delete VTreeFrame;  // its tree goes with it (and stops being K_CurVTree)
  VTreeFrame = nullptr;
  for (QWidget* f : OwnedFrames) delete f;
  OwnedFrames.clear();
  MemoFrame = nullptr;
  delete Splitter;
  Splitter = nullptr;
}

TN_BaseForm* TN_DTree1Page::OwnerForm() { return qobject_cast<TN_BaseForm*>(K_GetFrameOwnerForm(this)); }

void TN_DTree1Page::EditNodeObject(TN_VNode* ANode) {
  TN_VNode* parent = ANode->GetParentVNode();
  TN_UDBase* obj = ANode->VNUDObj;
  TN_UDBase* folder = parent ? parent->VNUDObj : nullptr;
  // the editor registered for the object's class, else the record-array
  // editor; a plain folder has none
  K_RunGuarded([&] { K_EditUDObjByForm(obj, folder, OwnerForm(), {}, true); });
}

TN_VTree* TN_DTree1Page::VTree() const { return VTreeFrame ? VTreeFrame->VTree : nullptr; }

void TN_DTree1Page::SetFramesLayout(int32_t ALayout) {
  FramesLayout = ALayout;
  VTreeFrame->show();
  MemoFrame->hide();
  if ((ALayout & 3) != 1) {
    MemoFrame->show();
    const bool above = ALayout & 4;
    Splitter->setOrientation(above ? Qt::Vertical : Qt::Horizontal);
    const int tree = above ? std::min(height() / 2, 150) : std::min(width() / 2, 150);
    const int whole = above ? Splitter->height() : Splitter->width();
    Splitter->setSizes({tree, std::max(whole - tree - Splitter->handleWidth(), 1)});
  }
  update();
}

void TN_DTree1Page::SetTreeFrameWidth(int AWidth) {
  if (MemoFrame->isHidden() || Splitter->orientation() != Qt::Horizontal) return;
  const QList<int> sizes = Splitter->sizes();
  int whole = 0;
  for (int s : sizes) whole += s;
  if (whole <= 0) whole = Splitter->width();
  AWidth = std::max(AWidth, 1);
  Splitter->setSizes({AWidth, std::max(whole - AWidth, 1)});
}

void TN_DTree1Page::ShowNodeDump(TN_VNode* ANode) {
  MemoFrame->Memo->clear();
  if (!ANode || !ANode->VNUDObj) {
    p3::ShowMessage("ERROR:  Node.Data is not of TN_UDBase type!");
    return;
  }
  p3::TStringList lines;
  ANode->AddDumpToStrings(lines, 0);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  MemoFrame->Memo->setPlainText(p3::ToQString(text));
}

void TN_DTree1Page::ActivatePage() {
  if (leaving_) return;
  TN_BasePage::ActivatePage();
  if (N_ActiveBasePage != this) return;  // dropped: another activation runs
  K_CurVTree = VTree();
  if (VTreeFrame) N_LastActiveVTreeFrame = VTreeFrame;
  N_SetObjectsTreeWindow(this);
}

TN_UDBase* TN_DTree1Page::CurrentObject() const {
  TN_VTree* t = VTree();
  TN_VNode* n = t ? t->GetCurVNode() : nullptr;
  return n ? n->VNUDObj : nullptr;
}

std::vector<TN_UDBase*> TN_DTree1Page::MarkedObjects() const {
  std::vector<TN_UDBase*> objs;
  if (TN_VTree* t = VTree())
    for (TN_VNode* n : t->MarkedVNodesList)
      if (n && n->VNUDObj) objs.push_back(n->VNUDObj);
  return objs;
}

// ---------------- TN_PWinForm ----------------

TN_PWinForm::TN_PWinForm(QWidget* AParent) : QMainWindow(AParent) {
  setObjectName("N_PWinForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("NPWinForm");
  // No central widget: the one dock area, a stack of tabs, fills the window.
  setDockOptions(AllowTabbedDocks | ForceTabbedDocks);
  setTabPosition(Qt::TopDockWidgetArea, QTabWidget::North);
  resize(420, 320);
  connect(this, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget* d) {
    auto* p = qobject_cast<TN_BasePage*>(d);
    if (!p) return;
    current_ = p;
    if (isActiveWindow() && !N_PageDocking) p->ActivatePage();
  });
}

TN_PWinForm::~TN_PWinForm() {
  if (N_ActivePWinForm == this) N_ActivePWinForm = nullptr;
  N_RemoveListedWindow(N_PWinForms, this);
  for (TN_BasePage* p : findChildren<TN_BasePage*>(Qt::FindDirectChildrenOnly)) {
    if (!p->isFloating()) {
      delete p;
      continue;
    }
    // A page floating out of this window outlives it as a window of its own.
    const bool shown = p->isVisible();
    removeDockWidget(p);
    p->setParent(nullptr, Qt::Window);
    if (shown) p->show();
  }
}

std::string TN_PWinForm::Caption() const { return p3::FromQString(windowTitle()); }

void TN_PWinForm::SetCaption(const std::string& ACaption) { setWindowTitle(p3::ToQString(ACaption)); }

std::vector<TN_BasePage*> TN_PWinForm::DockedPages() const {
  std::vector<TN_BasePage*> pages;
  for (const QPointer<TN_BasePage>& p : order_)
    if (p && p->Host() == this && std::find(pages.begin(), pages.end(), p.data()) == pages.end())
      pages.push_back(p.data());
  // Pages Qt docked here that AddPage never saw.
  for (TN_BasePage* p : findChildren<TN_BasePage*>(Qt::FindDirectChildrenOnly))
    if (p->Host() == this && std::find(pages.begin(), pages.end(), p) == pages.end()) pages.push_back(p);
  return pages;
}

TN_BasePage* TN_PWinForm::ActiveSheetPage() const {
  if (current_ && current_->Host() == this) return current_.data();
  const std::vector<TN_BasePage*> pages = DockedPages();
  return pages.empty() ? nullptr : pages.front();
}

void TN_PWinForm::DockPage(TN_BasePage* APage) {
  g_dockingByAddPage = true;
  const p3::ScopeExit reset([] { g_dockingByAddPage = false; });
  std::vector<TN_BasePage*> docked = DockedPages();
  docked.erase(std::remove(docked.begin(), docked.end(), APage), docked.end());
  // Out of its former host's layout (floating out of this one, too), then a
  // plain child of this window: Qt docks no window.
  if (auto* former = qobject_cast<QMainWindow*>(APage->parentWidget())) former->removeDockWidget(APage);
  if (APage->isWindow() || APage->parentWidget() != this) APage->setParent(this, Qt::WindowFlags());
  addDockWidget(Qt::TopDockWidgetArea, APage);
  if (!docked.empty()) tabifyDockWidget(docked.back(), APage);
  order_.erase(std::remove(order_.begin(), order_.end(), QPointer<TN_BasePage>(APage)), order_.end());
  order_.emplace_back(APage);
  APage->show();
  APage->raise();
  current_ = APage;
}

void TN_PWinForm::AddPage(TN_PWinForm* AHost, TN_BasePage* APage, bool ADock) {
  if (!APage) return;
  if (ADock && AHost) AHost->DockPage(APage);
  APage->ActivatePage();
  N_AddListedWindow(N_BasePages, APage);
  APage->show();
  // a page of its own opens at the size its frames need, inside the screen
  if (APage->isWindow()) {
    if (QWidget* content = APage->widget(); content && content->layout()) content->layout()->activate();
    K_FitWindowToContent(APage);
  }
  APage->AfterDock();
}

void TN_PWinForm::HostActivated() {
  if (N_PageDocking) return;
  QPointer<TN_PWinForm> self = this;
  if (TN_BasePage* p = ActiveSheetPage()) p->ActivatePage();
  if (!self || N_ActivePWinForm == this) return;
  if (TN_PWinForm* prev = N_ActivePWinForm) {
    const std::string c = prev->Caption();
    prev->SetCaption(c.size() > 4 ? c.substr(4) : std::string());
  }
  SetCaption("(*) " + Caption());
  N_ActivePWinForm = this;
}

bool TN_PWinForm::event(QEvent* AEvent) {
  const bool r = QMainWindow::event(AEvent);
  if (AEvent->type() == QEvent::WindowActivate) HostActivated();
  return r;
}

TN_PWinForm* N_CreatePWinForm(const std::string& ACaption) {
  auto* f = new TN_PWinForm;
  f->SetCaption(ACaption);
  N_AddListedWindow(N_PWinForms, f);
  f->show();
  return f;
}
