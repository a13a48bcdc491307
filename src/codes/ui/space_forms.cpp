// The code-space editors' shared window parts.
#include "codes/ui/space_forms.h"

#include <QVBoxLayout>

#include "codes/data_spaces.h"
#include "forms/ui/base_form.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

// Gives the code-space editor windows their save-or-drop protocol, their actions and menus, a
// referenced list of spaces and a pair of grids. A close goes through FormCloseQuery to
// AskSaveDrop, which asks to save and, if the form is still changed after that, has DropEdits undo
// the edits. K_CSFillSpaceList and K_CSReleaseList keep one rule between them: a space in the list
// holds one reference, which the release gives back.
bool TK_FormCSDropBase::AskSaveDrop() {
  if (!Changed) return true;
  if (!AskToSave()) return false;
  if (Changed) DropEdits();  // "No"
  return true;
}

// A refused close resets ButtonResult, so the result of this attempt does not stay behind on a
// window that remains open.
bool TK_FormCSDropBase::FormCloseQuery() {
  if (!AskSaveDrop()) {
    ButtonResult = 0;
    return false;
  }
  return true;
}

std::string K_CSDisplayName(TN_UDBase* obj) {
  const std::string a = obj->ObjAliase.str();
  return a.empty() ? obj->ObjName.str() : a;
}

QAction* K_CSAddAction(QWidget* form, QToolBar* bar, const char* name, const std::string& caption,
                       const std::string& hint, std::function<void()> run) {
  QAction* a = p3::AddAction(form, name, p3::ToQString(caption), p3::ToQString(hint), std::move(run));
  if (bar) bar->addAction(a);
  return a;
}

QMenuBar* K_CSAddMenus(QWidget* form, QVBoxLayout* layout,
                       std::initializer_list<std::pair<const char*, std::string>> menus, std::vector<QMenu*>& out) {
  auto* bar = new QMenuBar(form);
  bar->setObjectName("MainMenu");
  layout->setMenuBar(bar);
  out.clear();
  for (const auto& [name, caption] : menus) {
    QMenu* m = bar->addMenu(p3::ToQString(caption));
    m->setObjectName(name);
    out.push_back(m);
  }
  return bar;
}

void K_CSAddFrameActions(QMenu* menu, TK_FrameRAEdit* frame, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (QAction* a = frame->Action(n)) menu->addAction(a);
}

void K_CSReleaseList(std::vector<TK_UDDCSpace*>& list) {
  for (TK_UDDCSpace* s : list) TN_UDBase::ReleaseRef(s);
  list.clear();
}

// The list and the combo boxes grow together, so an item's index in a box is also its index in
// list. Children that are not spaces are skipped, so it can differ from the child index under the
// root. Without a root everything ends empty.
void K_CSFillSpaceList(std::vector<TK_UDDCSpace*>& list, std::initializer_list<QComboBox*> boxes) {
  K_CSReleaseList(list);
  for (QComboBox* b : boxes) b->clear();
  TN_UDBase* root = K_CurDCSpacesRoot;
  for (int i = 0, n = root ? root->DirLength() : 0; i < n; ++i)
    if (TK_UDDCSpace* s = K_AsDCSpace(root->GetDEChild(i))) {
      ++s->RefCounter;
      list.push_back(s);
      for (QComboBox* b : boxes) b->addItem(p3::ToQString(K_CSDisplayName(s)));
    }
}

// The layout comes back without a parent and the buttons without handlers; the caller has to
// install the one and connect the others.
TK_CSGridPair K_CSBuildGridPair(QWidget* owner, const char* leftName, const char* rightName, const char* delName,
                                int rightStretch) {
  TK_CSGridPair g;
  g.Layout = new QHBoxLayout;
  g.Left = new TK_FrameRAEdit(owner);
  g.Left->setObjectName(leftName);
  g.Right = new TK_FrameRAEdit(owner);
  g.Right->setObjectName(rightName);
  auto* mid = new QVBoxLayout;
  g.Add = new QPushButton(">>", owner);
  g.Add->setObjectName("BBtnAdd");
  g.Del = new QPushButton("X", owner);
  g.Del->setObjectName(delName);
  mid->addWidget(g.Add);
  mid->addWidget(g.Del);
  mid->addStretch(1);
  g.Layout->addWidget(g.Left, 1);
  g.Layout->addLayout(mid);
  g.Layout->addWidget(g.Right, rightStretch);
  return g;
}
