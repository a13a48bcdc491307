// Fixture of the dimension editors' window tests: the archive of
// dimension_archive.h with the application, a program ini in memory, the
// form framework, the editors registered through K_ACSInit's hook, scripted
// answers to every question, and helpers to reach the open editors.
#pragma once
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

#include "base/file_environment.h"
#include "codes/dimension_archive.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/editor_registration.h"
#include "forms/form_state.h"
#include "forms/ui/base_form.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/form_helpers.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_lists.h"

namespace p3test {

struct EditorsTest : DimensionArchive {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  std::vector<int> codes;  // close codes the apply method received
  static void SetUpTestSuite() {
    EnsureApp();
    CSTypesTest::SetUpTestSuite();
    K_InstallCodeEditorsUi();
  }
  void SetUp() override {
    DimensionArchive::SetUp();
    K_AInit0();
    N_CurMemIni = &ini;
    N_InitFormFramework();
  }
  void TearDown() override {
    // open editors close without asking
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TK_FormCSEditBase*>(w)) {
        f->Changed = false;
        f->OnApply = nullptr;
        f->close();
      }
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    DimensionArchive::TearDown();
  }
  std::function<bool(void*, uint8_t)> Recorder() {
    return [this](void*, uint8_t code) {
      codes.push_back(code);
      return true;
    };
  }
  // The open editors of a class.
  template <class T> std::vector<T*> Open() const {
    std::vector<T*> r;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<T*>(w); f && !f->IsClosed()) r.push_back(f);
    return r;
  }
  // Whether a message line with this text (UTF-8) was logged.
  bool Logged(const char* utf8) const {
    const std::string t = p3::Ru(utf8);
    for (const std::string& l : msgs.log)
      if (l.find(t) != std::string::npos) return true;
    return false;
  }
  // The next rename dialog: its proposed name and alias read, replaced when
  // new texts are given, then OK.
  static void AnswerRename(std::string* shownName, std::string* shownAliase, const char* newName = nullptr,
                           const char* newAliase = nullptr) {
    WhenModal([=] {
      auto* r = qobject_cast<TK_FormUDRename*>(QApplication::activeModalWidget());
      ASSERT_NE(r, nullptr);
      if (shownName) *shownName = p3::FromQString(r->EdName->text());
      if (shownAliase) *shownAliase = p3::FromQString(r->EdAliase->text());
      if (newName) r->EdName->setText(newName);
      if (newAliase) r->EdAliase->setText(newAliase);
      QTest::mouseClick(r->BtOK, Qt::LeftButton);
    });
  }
  static std::string Text(QAbstractButton* b) { return p3::FromQString(b->text()); }
  // The captions of a menu bar's menus.
  static std::vector<std::string> MenuTitles(QMenuBar* bar) {
    std::vector<std::string> r;
    for (QAction* m : bar->actions()) r.push_back(p3::FromQString(m->text()));
    return r;
  }
  // The item of a menu by its caption (UTF-8); a failure when missing.
  static QAction* MenuItem(QMenu* menu, const char* caption) {
    for (QAction* a : menu->actions())
      if (a->text() == p3::ToQString(p3::Ru(caption))) return a;
    ADD_FAILURE() << "no item " << caption;
    return nullptr;
  }
  // The item, checked enabled, triggered; false when missing.
  static bool Choose(QMenu* menu, const char* caption) {
    QAction* a = MenuItem(menu, caption);
    if (!a) return false;
    EXPECT_TRUE(a->isEnabled()) << caption;
    a->trigger();
    return true;
  }
};

}  // namespace p3test
