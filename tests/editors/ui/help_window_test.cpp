// The help window and the memo window: topics shown with their first line
// bold, display names and see-also captions in the menus, the history in
// reverse order with each item showing its own topic, Shift opening a new
// window, the content menu from the main file, the forms layer's help hook
// filled by the windowed install; one memo window at a time, shown without
// taking the focus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>

#include <filesystem>
#include <fstream>

#include "base/file_environment.h"
#include "editor_forms_fixture.h"
#include "editors/ui/help_window.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"

using namespace edtest;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary help folder with a main file of two content entries and a file
// of three topics, A, B and C. SetUp points the QzHelpFiles environment entry at that folder, and
// TearDown puts the saved environment text back and deletes the folder. The help tests open a
// window with N_ShowHelpTopic, move it on through its methods or menu items, and compare the topic
// text and menu captions with what the two files hold. The memo window test uses only the
// inherited editor forms.
struct HelpWindowTest : EditorFormsTest {
  fs::path dir;
  std::string savedEnv;
  void SetUp() override {
    EditorFormsTest::SetUp();
    // A fatal assertion inside the base SetUp returns from that function only, so without this
    // check the rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Process id plus test name keeps test processes running at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("p3r_helpwin_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    savedEnv = K_FilesEnv->Text();
    K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(dir.string()) + "\\");
    // Each entry is a file, a topic and a caption. B is left out, so the content menu has just two
    // items.
    Write("QzHelpMain.txt", "[[HelpRoot]]\nh.txt A Entry of A\nh.txt C Entry of C\n[[/HelpRoot]]\n");
    // Each topic covers a different case: A has empty lines and a display name before its text, B
    // has one see-also line without a caption and one with, and C has only its heading.
    Write("h.txt",
          "[[A]]\n\n\n#UserName: Title of A\nA heading\nbody of A\n[[/A]]\n"
          "[[B]]\n#SeeAlso: h.txt A\n#SeeAlso: h.txt C Go to C\nB heading\n[[/B]]\n"
          "[[C]]\nC heading\n[[/C]]\n");
  }
  void TearDown() override {
    K_FilesEnv->SetText(savedEnv);
    // With an error code the removal reports failure without throwing, so the base TearDown still
    // runs.
    std::error_code ec;
    fs::remove_all(dir, ec);
    EditorFormsTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // help code reads it.
  void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  static std::vector<std::string> Captions(QMenu* m) {
    std::vector<std::string> out;
    for (QAction* a : m->actions()) out.push_back(a->text().toStdString());
    return out;
  }
  // Qt also lists hidden top-level widgets, so the visibility check keeps closed windows out of
  // the count.
  static std::vector<TN_HelpForm*> HelpForms() {
    std::vector<TN_HelpForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<TN_HelpForm*>(w); h && h->isVisible()) out.push_back(h);
    return out;
  }
};

}  // namespace

TEST_F(HelpWindowTest, TopicTextNameAndLinks) {
  TN_HelpForm* f = N_ShowHelpTopic("h.txt", "A", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle().toStdString(), "Help Window");
  // no leading empty lines; listed under the display name
  EXPECT_EQ(f->TopicText(), "A heading\nbody of A");
  EXPECT_EQ(Captions(f->HistoryMenu), std::vector<std::string>{"Title of A"});
  // the first line bold and centred, the caret at the start
  const QTextBlock first = f->RichEdit->document()->firstBlock();
  EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_NE(first.next().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(f->RichEdit->textCursor().position(), 0);
  EXPECT_EQ(f->RichEdit->font().pixelSize(), 13);
  EXPECT_TRUE(f->RichEdit->font().fixedPitch());

  f->ShowHelpTopic("h.txt", "B");
  // The first link has no caption and falls back to its topic name, "A".
  EXPECT_EQ(Captions(f->SeeAlsoMenu), (std::vector<std::string>{"A", "Go to C"}));
  f->ShowTopicOf(f->SeeAlsoMenu, 1, false);
  EXPECT_EQ(f->TopicText(), "C heading");
  // C has no see-also lines, so the two items left by B must be gone.
  EXPECT_TRUE(Captions(f->SeeAlsoMenu).empty());
  // the next topic's text is not bold after the last one's heading
  f->ShowHelpTopic("h.txt", "A");
  EXPECT_NE(f->RichEdit->document()->lastBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);

  f->ShowHelpTopic("h.txt", "Nope");
  EXPECT_EQ(f->TopicText(), "Topic Nope not found in h.txt");
  f->ShowHelpTopic("", "A");  // an empty file name shows nothing new
  EXPECT_EQ(f->TopicText(), "Topic Nope not found in h.txt");
}

TEST_F(HelpWindowTest, HistoryListsNewestFirstAndEachItemShowsItsTopic) {
  TN_HelpForm* f = N_ShowHelpTopic("h.txt", "A", nullptr);
  f->ShowHelpTopic("h.txt", "B");
  f->ShowHelpTopic("h.txt", "C");
  EXPECT_EQ(Captions(f->HistoryMenu), (std::vector<std::string>{"C", "B", "Title of A"}));
  // The order of the picks matters because each one changes the menu. Item 2 of C, B, A is A;
  // showing it gives A, C, B, A, where item 1 is C.
  const struct {
    int32_t item;
    const char* text;
  } picks[] = {{2, "A heading\nbody of A"}, {1, "C heading"}};
  // choosing an item shows its topic (and adds it to the history again)
  for (const auto& p : picks) {
    f->ShowTopic(f->HistoryMenu->actions().at(p.item));
    EXPECT_EQ(f->TopicText(), p.text) << p.item;
  }
  EXPECT_EQ(Captions(f->HistoryMenu), (std::vector<std::string>{"C", "Title of A", "C", "B", "Title of A"}));
  // HistoryEntries runs parallel to the menu actions: three topics opened plus two picks make five
  // entries, repeats included.
  ASSERT_EQ(f->HistoryEntries.size(), 5u);
  for (size_t i = 0; i < f->HistoryEntries.size(); ++i)
    EXPECT_EQ(f->HistoryEntries[i].Caption, Captions(f->HistoryMenu)[i]);
}

TEST_F(HelpWindowTest, ContentMenuAndShiftOpensANewWindow) {
  TN_HelpForm* f = N_ShowHelpTopic("h.txt", "B", nullptr);
  EXPECT_EQ(Captions(f->ContentMenu), (std::vector<std::string>{"Entry of A", "Entry of C"}));
  f->ShowTopicOf(f->ContentMenu, 1, false);
  EXPECT_EQ(f->TopicText(), "C heading");
  EXPECT_EQ(HelpForms().size(), 1u);
  // The last argument stands for Shift: entry 0 opens in a second window while the first keeps
  // showing C.
  f->ShowTopicOf(f->ContentMenu, 0, true);
  EXPECT_EQ(f->TopicText(), "C heading");
  const std::vector<TN_HelpForm*> forms = HelpForms();
  ASSERT_EQ(forms.size(), 2u);
  // Qt promises no order for top-level widgets, so the new window is found by ruling out the first
  // one.
  TN_HelpForm* other = forms[0] == f ? forms[1] : forms[0];
  EXPECT_EQ(other->TopicText(), "A heading\nbody of A");
  // out-of-range items do nothing
  f->ShowTopicOf(f->ContentMenu, 7, false);
  EXPECT_EQ(f->TopicText(), "C heading");
}

TEST_F(HelpWindowTest, CopyToClipboardAndTheFormsHelpHook) {
  TN_HelpForm* f = N_ShowHelpTopic("h.txt", "C", nullptr);
  // The old text makes the check fail if the click copies nothing.
  QApplication::clipboard()->setText("old");
  f->bnCopyToClipboardClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "C heading");
  f->close();

  // With empty hooks the one-string form of the call has nothing to reach and returns false; after
  // the install the same call succeeds.
  p3test::HooksScope keep(N_SetHelpHooks, TN_HelpHooks{});
  EXPECT_FALSE(N_ShowHelpTopic("h.txt B", nullptr));
  N_InstallHelpWindow();
  EXPECT_TRUE(N_HelpTopicsAvailable());
  EXPECT_TRUE(N_ShowHelpTopic("h.txt B", nullptr));
  bool shown = false;
  // This call reports only success, so the windows are searched for the one showing B.
  for (TN_HelpForm* h : HelpForms()) shown |= h->TopicText() == "B heading";
  EXPECT_TRUE(shown);
}

TEST_F(HelpWindowTest, OneMemoWindowShownWithoutFocus) {
  TN_RAEditForm* ed = OpenValsEditor();
  ed->show();
  ed->activateWindow();
  TN_MemoForm* m = N_GetMemoForm();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->windowTitle().toStdString(), "N_MemoForm");
  EXPECT_TRUE(m->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(N_GetMemoForm(), m);
  m->AddLine("one");
  m->AddLine("two");
  EXPECT_EQ(m->Memo->toPlainText().toStdString(), "one\ntwo");
  // The QPointer turns null when the window is destroyed, which a raw pointer could not show.
  QPointer<TN_MemoForm> old(m);
  m->close();
  // Closing leaves the deletion to the event loop, so it has to be run before the pointer is
  // checked.
  ProcessDeferredDeletes();
  EXPECT_TRUE(old.isNull());
  TN_MemoForm* again = N_GetMemoForm();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->Memo->toPlainText().isEmpty());
  again->close();
}
