// The buttons form with its image lists and editor actions, and the menu form.
#include "forms/ui/startup_forms.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>

#include "forms/cell_viewers.h"
#include "forms/ui/hooks.h"
#include "forms/ui/class_icons.h"
#include "forms/ui/tree_icons.h"
#include "forms/ui/tree_select.h"

// Builds two long-lived windows. One is a store of numbered 16 x 16 pictures and of named actions,
// and the other holds an object-path frame with a popup menu. The buttons form fills its picture
// lists before it dresses the actions, because the action icons are taken from ButtonsList by
// index. The menu form's items hold no frame of their own but ask UObj2Target at each click. Both
// forms are reached through these two globals, which N_CreateStartupForms fills and
// N_FreeStartupForms sets back to null.
TN_ButtonsForm* N_ButtonsForm = nullptr;
TN_MenuForm* N_MenuForm = nullptr;

namespace {
// The 16 x 16 picture of an image index: a tool-bar button's from the
// desktop's icon theme, else from the program's own set (data/icons); the
// drawn ones of tree_icons.cpp next, a tree icon drawn by its class
// (class_icons.cpp), else a coloured tile with the index,
// so that every index has a distinct image.
QPixmap MakeTile(int index, bool icon) {
  // A null pixmap means that a source has no picture for the index, so the search moves on to the
  // next source.
  if (!icon)
    if (QPixmap themed = N_ButtonPicture(index); !themed.isNull()) return themed;
  if (QPixmap own = N_OwnPicture(index, icon); !own.isNull()) return own;
  if (icon)
    if (QPixmap drawn = N_ClassIcon(index); !drawn.isNull()) return drawn;
  QPixmap p(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before anything is painted.
  p.fill(Qt::transparent);
  QPainter g(&p);
  // 47 has no common factor with 360, so hues repeat only after 360 indexes. Index 10, for
  // example, gives 470 % 360 = 110.
  const QColor c = QColor::fromHsv((index * 47) % 360, icon ? 120 : 200, icon ? 230 : 200);
  g.setPen(c.darker(150));
  g.setBrush(c);
  if (icon)
    g.drawEllipse(1, 1, 13, 13);
  else
    g.drawRoundedRect(1, 1, 13, 13, 3, 3);
  QFont f = g.font();
  f.setPixelSize(7);
  g.setFont(f);
  g.setPen(Qt::black);
  g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(index));
  return p;
}

const char* const kEditorClasses[] = {
    "TK_RAFColorDialogEditor", "TK_RAFSArrayEditor",    "TK_RAFUDEditor",        "TK_RAFUDRefEditor",
    "TK_RAFUDRefEditor1",      "TK_RAFUDRAEditor",      "TK_RAFUDRARefEditor",   "TK_RAFFNameEditor",
    "TK_RAFFNameEditor1",      "TK_RAFFNameCmBEditor",  "TK_RAFExtCmBEditor",    "TK_RAFUDCSProjEditor1",
    "TN_RAFRAEditEditor",      "TK_RAFVArrayEditor",    "TN_RAFColorVEditor",    "TN_RAFUDRefEditor",
    "TN_RAFUserParamEditor",   "TN_RAFPA2SPEditor",     "TN_RAFPenStyleEditor",  "TN_RAFMSScalEditor",
    "TN_RAFMSPointEditor",     "TN_RAFMSRectEditor",    "TN_RAFScalVEditor",     "TN_RAFPointVEditor",
    "TN_RAFRectVEditor",       "TN_RAFRAEd2DEditor",    "TK_RAFCDItemEditor",    "TN_RAFWinNFontEditor",
    "TN_RAFCharCodesEditor"};
// The captions and images the grid's external-editor button shows.
struct EditorActionLook {
  const char* ClassName;
  const char* Caption;  // UTF-8
  int Image;
};
// Image is an index into ButtonsList and must stay below ImageCount. A class of kEditorClasses
// with no row here keeps an action without caption or icon.
const EditorActionLook kEditorLooks[] = {
    {"TK_RAFColorDialogEditor", "Выбор цвета (Windows) ...", 172},
    {"TK_RAFSArrayEditor", "Редактирование многострочного текста ...", 176},
    {"TK_RAFUDEditor", "Редактирование содержимого объекта ...", 128},
    {"TK_RAFUDRefEditor", "Выбор объекта БД из дерева ...", 170},
    {"TK_RAFUDRefEditor1", "Выбор объекта БД из дерева ...", 170},
    {"TK_RAFUDRARefEditor", "Выбор объекта БД из дерева ...", 170},
    {"TK_RAFUDRAEditor", "Редактирование содержимого объекта ...", 180},
    {"TK_RAFFNameEditor", "Выбор имени файла ...", 1},
    {"TK_RAFFNameEditor1", "Выбор имени файла ...", 1},
    {"TK_RAFFNameCmBEditor", "Выбор имени файла из списка ...", 179},
    {"TK_RAFExtCmBEditor", "Выбор из списка ...", 179},
    {"TK_RAFUDCSProjEditor1", "Выбор проекции из дерева БД ...", 177},
    {"TK_RAFVArrayEditor", "Преобразовать VArray", 44},
};
}  // namespace

TN_ButtonsForm::TN_ButtonsForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_ButtonsForm");
  for (int i = 0; i < ImageCount; ++i) {
    ButtonsList.append(MakeTile(i, false));
    IconsList.append(MakeTile(i, true));
  }
  // the grid's cell viewers reserve room for these icons
  K_RAFIconList() = {16, int32_t(IconsList.size())};
  for (const char* name : kEditorClasses) {
    auto* a = new QAction(this);
    // The object name is the key that EditorAction searches by.
    a->setObjectName(name);
    RAFEditorsActionList.append(a);
  }
  for (const EditorActionLook& l : kEditorLooks)
    if (QAction* a = EditorAction(l.ClassName)) {
      a->setText(QString::fromUtf8(l.Caption));
      a->setIcon(QIcon(ButtonsList[l.Image]));
    }
}

QAction* TN_ButtonsForm::EditorAction(const std::string& AClassName) const {
  for (QAction* a : RAFEditorsActionList)
    if (a->objectName() == QString::fromLatin1(AClassName.c_str())) return a;
  return nullptr;
}

TN_MenuForm::TN_MenuForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_MenuForm");
  auto* lay = new QVBoxLayout(this);
  Label1 = new QLabel("UObj :", this);
  Label2 = new QLabel("UObj2 :", this);
  frUObj2Common = new TN_UObj2Frame(this);
  frUObj2Common->setObjectName("frUObj2Common");
  lay->addWidget(Label1);
  lay->addWidget(Label2);
  lay->addWidget(frUObj2Common);
  UObj2PopupMenu = new QMenu(this);
  UObj2PopupMenu->setObjectName("UObj2PopupMenu");
  // The caption is copied once, from the frame's action. The run function is captured by value
  // because the connection outlives this constructor.
  auto item = [this](const char* name, QAction* bound, const std::function<void(TN_UObj2Frame*)>& run) {
    QAction* a = UObj2PopupMenu->addAction(bound->text());
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] {
      // The target is looked up at click time, so one menu serves whichever frame is current.
      if (TN_UObj2Frame* f = UObj2Target()) K_RunGuarded([&] { run(f); });
    });
    return a;
  };
  miSelectUObj = item("miSelectUObj", frUObj2Common->aSelectUObj, [](TN_UObj2Frame* f) { f->aSelectUObjExecute(); });
  miSetToSelected = item("miSetToSelected", frUObj2Common->aSetToVtree, [](TN_UObj2Frame* f) { f->aSetToVtreeExecute(); });
  miShowUObjMenu = item("miShowUObjMenu", frUObj2Common->aShowUObjMenu,
                        [this](TN_UObj2Frame* f) { f->aShowUObjMenuExecute(UObj2PopupMenu->pos()); });
  miShowUObjMenu->setVisible(false);
  // The hook receives the form itself, so it runs after all the widgets and items above exist.
  if (const auto& setup = N_MenuFormHooks().Setup) setup(this);
}


TN_UObj2Frame* TN_MenuForm::UObj2Target() const {
  // The QPointer turns null when its frame is destroyed, and the menu then falls back to the
  // common frame.
  return CurUObj2Frame ? CurUObj2Frame.data() : frUObj2Common;
}

void N_CreateStartupForms() {
  // A second call keeps the existing forms. They have no parent, so N_FreeStartupForms has to
  // delete them.
  if (!N_ButtonsForm) N_ButtonsForm = new TN_ButtonsForm;
  if (!N_MenuForm) N_MenuForm = new TN_MenuForm;
}

void N_FreeStartupForms() {
  delete N_ButtonsForm;
  N_ButtonsForm = nullptr;
  delete N_MenuForm;
  N_MenuForm = nullptr;
}
