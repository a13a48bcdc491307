// Dockable pages of the tree editor: a page (TN_BasePage, a Qt dock widget)
// docks as a tab into a page host window (TN_PWinForm, a QMainWindow whose
// pages are tabified dock widgets, one per tab) or stays a window of its own.
// One page and one host are active; their captions carry "(*)" and "(*) ".
// The data-tree page TN_DTree1Page shows a sub-tree in a tree frame with a
// memo of the selected node's control data; activated, it is the current
// visual tree, the last active tree frame and the objects-tree window.
// The lists and the active ones are in editors/page_lists.h.
#pragma once
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_controls.h"
#include "editors/objects_tree.h"
#include "editors/page_lists.h"

class QSplitter;
class QStatusBar;
class TN_BaseForm;
class TN_MemoFrame;
class TN_UDBase;
class TN_VNode;
class TN_VTree;
class TN_VTreeFrame;

// A page: movable, floatable and closable; freed when closed. Its frames go
// into ClientArea, above the status bar.
class TN_BasePage : public QDockWidget, public TN_ListedWindow, public TN_StatusBarIntf {
  Q_OBJECT
public:
  QWidget* ClientArea;
  QStatusBar* StatusBar;

  // Caption "TN_PageBase", minimum size 80 by 140.
  explicit TN_BasePage(QWidget* AParent = nullptr);
  ~TN_BasePage() override;

  // The caption (CP1251); a docked page's tab shows it.
  std::string Caption() const;
  void SetCaption(const std::string& ACaption);

  // Makes the page the active one: the former active page loses "(*)" (its
  // first three characters; "!ERROR: Active Page without (*): " when it had
  // no marker), this one gains it ("!ERROR: Not Active Page with (*): " when
  // it had one already). Nothing when the page is active already or is
  // being destroyed; activations met while one runs are dropped.
  virtual void ActivatePage();
  // Runs after the page was docked or added; nothing here (a tree view keeps
  // its nodes when its page moves).
  virtual void AfterDock();

  // The host whose page control holds the page, nullptr when it floats.
  TN_PWinForm* Host() const;

  // Start and end of a drag to or from a host (also called by Qt's float
  // changes): the docking flag is set, then cleared; at the end a page that
  // sits in a host gets its tab made current, is activated and AfterDock
  // runs. A page dragged out of its host and let go over another host
  // window docks there.
  void DockStart();
  void DockEnd();

  // TN_StatusBarIntf: the page's status bar.
  void SetSimpleText(const std::string& AText) override;

protected:
  bool event(QEvent* AEvent) override;
  // Leaves N_BasePages and clears the active page when it is this one;
  // done once, first thing of destruction.
  void LeaveLists();
  bool leaving_ = false;  // being destroyed

private:
  // The end of a drag released at AGlobal: over another host the page docks
  // there; then DockEnd.
  void DropAt(const QPoint& AGlobal);
  bool releaseWatch_ = false;  // waiting for the mouse release of a drag
  bool titlePressed_ = false;  // a mouse button went down on the title
  friend class TN_DockReleaseWatch;
};

// The data-tree page: a tree frame over a sub-tree and a memo frame with the
// selected node's control data, side by side or one above the other.
class TN_DTree1Page : public TN_BasePage, public TN_ObjectsTreeWindow {
  Q_OBJECT
public:
  TN_VTreeFrame* VTreeFrame;
  TN_MemoFrame* MemoFrame;
  std::vector<QWidget*> OwnedFrames;  // the memo frame
  QSplitter* Splitter;                // holds the tree frame, then the memo frame
  int32_t FramesLayout = 0;

  // The page captioned ACaption over ARoot (may be nullptr): the tree takes
  // the tree visual flags (its mode), the number of levels shown (0 all)
  // and the visual-flags number. The memo frame is taken as the page's own
  // (a new one when nullptr). Layout 3.
  TN_DTree1Page(const std::string& ACaption, TN_UDBase* ARoot, TN_MemoFrame* AMemoFrame, uint16_t ATreeVFlags,
                int32_t AShowLevels, int32_t AVFlagsNum, QWidget* AParent = nullptr);
  ~TN_DTree1Page() override;

  // Layout bits: 1 tree, 2 memo, 4 one above the other. Low bits exactly 1:
  // the tree alone fills the page; otherwise tree, splitter and memo, the
  // tree min(half the page, 150) pixels wide (high with bit 4), the memo
  // filling the rest.
  void SetFramesLayout(int32_t ALayout);
  // The tree frame's width while tree and memo stand side by side.
  void SetTreeFrameWidth(int AWidth);
  // The memo shows the node's entry and object dump.
  void ShowNodeDump(TN_VNode* ANode);
  // The page's visual tree (nullptr when it freed itself).
  TN_VTree* VTree() const;
  // The node's object in its editor: the one registered for its class, else
  // the record-array editor (nothing for an object that has neither).
  void EditNodeObject(TN_VNode* ANode);
  // The form the page sits in (nullptr for a host window or a lone page).
  TN_BaseForm* OwnerForm();

  // Also makes its tree the current visual tree (K_CurVTree), its frame the
  // last active tree frame and itself the objects-tree window.
  void ActivatePage() override;

  // TN_ObjectsTreeWindow
  TN_UDBase* CurrentObject() const override;
  std::vector<TN_UDBase*> MarkedObjects() const override;
};

// A page host window, freed when closed; its pages dock only as tabs.
class TN_PWinForm : public QMainWindow, public TN_ListedWindow {
  Q_OBJECT
public:
  // Caption "NPWinForm".
  explicit TN_PWinForm(QWidget* AParent = nullptr);
  // Clears the active host when it is this one, leaves N_PWinForms and frees
  // the pages docked in it; pages that float out of it stay as windows.
  ~TN_PWinForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& ACaption);

  // With ADock and a host: docks APage into AHost as a new tab and makes
  // that tab current. Then, in every case, activates the page, lists it in
  // N_BasePages, shows it and runs its AfterDock. Without ADock (or without
  // a host) the page stays a window of its own, opened at the size its
  // frames need inside the screen (K_FitWindowToContent).
  static void AddPage(TN_PWinForm* AHost, TN_BasePage* APage, bool ADock);

  // The pages docked in this window, in the order they were docked.
  std::vector<TN_BasePage*> DockedPages() const;
  // The page on the current tab, nullptr when none is docked.
  TN_BasePage* ActiveSheetPage() const;

  // The window's activation: the page on the current tab is activated;
  // then, when this is not the active host, the active host loses its first
  // four characters, this caption gains "(*) " and this is the active host.
  // Nothing while a page is being docked.
  void HostActivated();

protected:
  bool event(QEvent* AEvent) override;

private:
  friend class TN_BasePage;
  void DockPage(TN_BasePage* APage);
  QPointer<TN_BasePage> current_;
  std::vector<QPointer<TN_BasePage>> order_;  // docking order
};

// A host window captioned ACaption, listed in N_PWinForms and shown.
TN_PWinForm* N_CreatePWinForm(const std::string& ACaption);
