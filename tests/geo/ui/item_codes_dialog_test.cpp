// The item-codes dialog: the first item's codes offered as text, the edited
// codes stored into the range on OK, nothing changed on Cancel or a bad text;
// once through the scripted string dialog and once through the real form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <optional>
#include <utility>

#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/info_forms.h"
#include "geo/layer_codes.h"
#include "geo/ui/item_codes_dialog.h"
#include "hooks_scope.h"
#include "geo/map_layer_fixture.h"
#include "platform/format.h"

namespace {

// The tests drive N_EditItemCodesDlg on a small point layer and read the codes back with
// GetItemCodesStr. The user's answer comes from the EditStringDlg hook: a lambda records what it
// was offered and writes the reply into the same string, while the last test types into the real
// form. The hooks are shared by the whole program, so the fixture sets up a scope for them after
// the base set-up and drops it before the base tear-down.
struct ItemCodesDialog : MapLayerTest {
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  void SetUp() override {
    MapLayerTest::SetUp();
    dialogScope.emplace(N_SetDialogHooks, WithEditString({}));
  }
  void TearDown() override {
    dialogScope.reset();
    MapLayerTest::TearDown();
  }
  // The installed dialog hooks with the string editor replaced.
  static TN_DialogHooks WithEditString(decltype(TN_DialogHooks::EditStringDlg) edit) {
    // Starting from a copy of the current hooks keeps the other entries; only the editor differs.
    TN_DialogHooks h = N_DialogHooks();
    h.EditStringDlg = std::move(edit);
    return h;
  }
};

// Four one-point items with codes 1, 2, 3, 4.
void Fill(TN_UDPoints& p) {
  for (int i = 0; i < 4; ++i) p.AddOnePointItem({double(i), 0}, i + 1);
}

TEST_F(ItemCodesDialog, EditedCodesGoToTheRange) {
  // Item i starts with code i + 1. First 1 with count 2 changes items 1 and 2; count -1 runs to
  // the last item, and count 10 from item 3 stops there. The answer "-1" leaves an item with no
  // codes.
  const struct {
    int32_t first, count;
    const char* answer;  // nullptr: Cancel
    std::vector<std::string> codes;  // every item's code text after
  } cases[] = {
      {1, 2, "0 7 2 9", {"0 1 ", "0 7 2 9 ", "0 7 2 9 ", "0 4 "}},
      {2, -1, "5", {"0 1 ", "0 2 ", "0 5 ", "0 5 "}},
      {3, 10, "-1", {"0 1 ", "0 2 ", "0 3 ", ""}},
      {0, 4, nullptr, {"0 1 ", "0 2 ", "0 3 ", "0 4 "}},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    Fill(*p);
    std::string shown, caption;
    int32_t width = 0;
    // The lambda holds references to this pass's locals and stays installed after it, so each pass
    // must install a new one before opening the dialog.
    N_SetDialogHooks(WithEditString([&](std::string& text, const std::string& cap, int32_t w, const std::string&) {
      shown = text;
      caption = cap;
      width = w;
      if (!c.answer) return false;
      text = c.answer;
      return true;
    }));
    EXPECT_EQ(N_EditItemCodesDlg(p.get(), c.first, c.count, "Codes"), c.answer != nullptr);
    EXPECT_EQ(shown, p3::Format("0 %d ", c.first + 1)) << c.first;
    EXPECT_EQ(caption, "Codes");
    EXPECT_EQ(width, 200);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(p->GetItemCodesStr(i), c.codes[size_t(i)]) << c.first << " " << i;
  }
}

TEST_F(ItemCodesDialog, ABadTextChangesNothing) {
  Owned<TN_UDPoints> p;
  Fill(*p);
  N_SetDialogHooks(WithEditString([](std::string& text, const std::string&, int32_t, const std::string&) {
    text = "0 17 2";
    return true;
  }));
  EXPECT_NE(ErrorOf([&] { N_EditItemCodesDlg(p.get(), 0, 2, "Codes"); }).find("Bad Code!"), std::string::npos);
  EXPECT_EQ(p->GetItemCodesStr(0), "0 1 ");
  EXPECT_EQ(p->GetItemCodesStr(1), "0 2 ");
  // Index 4 is one past the last item. The bad text is still scripted here, yet the index error is
  // the one reported.
  EXPECT_NE(ErrorOf([&] { N_EditItemCodesDlg(p.get(), 4, 1, "Codes"); }).find("Bad ItemInd"), std::string::npos);
  EXPECT_FALSE(N_EditItemCodesDlg(nullptr, 0, 1, "Codes"));
}

// The windowed string dialog of the forms layer, answered by typing.
TEST_F(ItemCodesDialog, ThroughTheStringForm) {
  // QApplication keeps a reference to argc and uses argv as long as it lives, hence the statics.
  static int argc = 1;
  static char name[] = "geo_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  N_InstallFormsUi();
  Owned<TN_UDPoints> p;
  Fill(*p);
  std::string shown, title;
  // The dialog call blocks in its own event loop, so the answer is queued beforehand and runs once
  // the form is modal.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TN_StrEditForm*>(QApplication::activeModalWidget());
    if (!f) return;
    shown = f->edStr1->text().toStdString();
    title = f->windowTitle().toStdString();
    f->edStr1->setText("1 8");
    QTest::mouseClick(f->bnOk, Qt::LeftButton);
  });
  const bool ok = N_EditItemCodesDlg(p.get(), 0, 2, "Codes");
  N_UninstallFormsUi();
  EXPECT_TRUE(ok);
  EXPECT_EQ(shown, "0 1 ");
  EXPECT_NE(title.find("Codes"), std::string::npos) << title;
  EXPECT_EQ(p->GetItemCodesStr(0), "1 8 ");
  EXPECT_EQ(p->GetItemCodesStr(1), "1 8 ");
  EXPECT_EQ(p->GetItemCodesStr(2), "0 3 ");
  // No event loop runs after the dialog, so deferred deletions are carried out here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
