// The lists of the dockable pages and their host windows (see page_lists.h).
#include "editors/page_lists.h"

#include <algorithm>

TN_WindowList* N_PWinForms = nullptr;
TN_WindowList* N_BasePages = nullptr;
TN_PWinForm* N_ActivePWinForm = nullptr;
TN_BasePage* N_ActiveBasePage = nullptr;
bool N_PageDocking = false;

namespace {

// Deletes the head of the list until the list is empty. A window that did
// not leave the list while destroyed is taken out here, so the loop ends.
void FreeListedWindows(TN_WindowList* list) {
  if (!list) return;
  while (!list->empty()) {
    TN_ListedWindow* w = list->front();
    delete w;
    if (!list->empty() && list->front() == w) list->erase(list->begin());
  }
}

}  // namespace

void N_CreatePageLists() {
  if (!N_PWinForms) N_PWinForms = new TN_WindowList;
  if (!N_BasePages) N_BasePages = new TN_WindowList;
}

void N_FreeAllPWinForms() {
  FreeListedWindows(N_PWinForms);
  N_ActivePWinForm = nullptr;
}

void N_FreeAllPages() {
  FreeListedWindows(N_BasePages);
  N_ActiveBasePage = nullptr;
}

void N_FreePageLists() {
  N_FreeAllPWinForms();
  N_FreeAllPages();
  delete N_PWinForms;
  N_PWinForms = nullptr;
  delete N_BasePages;
  N_BasePages = nullptr;
  N_PageDocking = false;
}

void N_AddListedWindow(TN_WindowList* AList, TN_ListedWindow* W) {
  if (!AList || !W || std::find(AList->begin(), AList->end(), W) != AList->end()) return;
  AList->push_back(W);
}

void N_RemoveListedWindow(TN_WindowList* AList, TN_ListedWindow* W) {
  if (!AList) return;
  AList->erase(std::remove(AList->begin(), AList->end(), W), AList->end());
}
