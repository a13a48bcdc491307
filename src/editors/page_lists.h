// The lists of the tree editor's dockable windows: the open page host
// windows (N_PWinForms), the open pages (N_BasePages), the active ones and
// the docking flag. Plain C++, so that the program's environment start-up
// and shutdown (app/environment) make and free them without linking the
// window library; the windows themselves are in editors/ui/dock_pages.
#pragma once
#include <vector>

class TN_BasePage;
class TN_PWinForm;

// What the lists hold: a page or a host window. Deleting one frees the
// window; the window leaves its list itself while it is destroyed.
class TN_ListedWindow {
public:
  TN_ListedWindow() = default;
  TN_ListedWindow(const TN_ListedWindow&) = delete;
  TN_ListedWindow& operator=(const TN_ListedWindow&) = delete;
  virtual ~TN_ListedWindow() = default;
};
using TN_WindowList = std::vector<TN_ListedWindow*>;

// Open host windows and open pages in the order they were listed; nullptr
// outside the environment (windows made then are not listed).
extern TN_WindowList* N_PWinForms;
extern TN_WindowList* N_BasePages;
// The active host window and the active page (their captions carry the
// markers "(*) " and "(*)"); nullptr when none.
extern TN_PWinForm* N_ActivePWinForm;
extern TN_BasePage* N_ActiveBasePage;
// Set while a page is dragged to or from a host: activations wait.
extern bool N_PageDocking;

// Makes both lists (nothing when they exist).
void N_CreatePageLists();
// Destroy every listed host window (every listed page), one after the other
// from the head of the list, and clear the active one. A host frees the
// pages docked in it; pages left floating stay listed.
void N_FreeAllPWinForms();
void N_FreeAllPages();
// The environment's shutdown: every host, then every page, then both lists.
void N_FreePageLists();

// Adds W once (nothing without a list).
void N_AddListedWindow(TN_WindowList* AList, TN_ListedWindow* W);
// Removes W when listed (nothing without a list).
void N_RemoveListedWindow(TN_WindowList* AList, TN_ListedWindow* W);
