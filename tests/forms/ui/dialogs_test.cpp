// Shared small dialogs: selection from a list, the text editor (view only,
// modal, cascading), the message form's growth and buttons, the file
// questions with scripted answers and their exact texts, the file-name
// dialog's history, the string dialogs.
#include "forms/ui/dialogs.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/shell_execute.h"
#include "forms/dialog_routines.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "form_helpers.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_lists.h"
#include "tree/subtree_scan.h"
#include "tree/startup.h"

namespace {

using p3::Ru;

// Adds nothing to the shared fixture and only gives the suite its name; the ini that the tests
// write to comes from the base.
struct Dialogs : FormsTest {};

// Chooses item `index` of the open list with the keyboard: Home, Down
// `index` times, Return.
void ChooseFromPopup(QComboBox* combo, int index) {
  // The keys are queued before the dialog is shown, because the call that shows it does not return
  // until a choice is made. The timer fires inside that wait, after this function has returned, so
  // the pointer and the index are captured by value.
  QTimer::singleShot(30, [combo, index] {
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible()) << "the list drops down when the form is shown";
    // Home makes the count start at the first item whatever was preselected: with item 1 current
    // and index 2, Home goes to 0 and two Downs reach 2.
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
  });
}

// The result tells whether the choice differs from the preselection, not whether something was
// picked.
TEST_F(Dialogs, SelectItemIsTrueOnlyForAnotherItem) {
  struct Case {
    int preselected, picked;
    bool result;
    int index;
  };
  // Picking item 1 over 1 is false and 2 over 1 is true. With -1 nothing is preselected, so even
  // the first item counts as a change.
  for (Case c : {Case{1, 1, false, 1}, Case{1, 2, true, 2}, Case{-1, 0, true, 0}}) {
    // A new form is needed in each round, since the dialog frees itself after its choice.
    TK_FormSelectFromCombo* f = K_GetFormSelectFromCombo(nullptr);
    f->CmBList->addItems({"a", "b", "c"});
    ChooseFromPopup(f->CmBList, c.picked);
    // The index goes in as the preselection and comes back as the choice, so each round works on a
    // copy of its case.
    int32_t index = c.preselected;
    EXPECT_EQ(f->SelectItem(index, "Pick"), c.result) << c.preselected << " " << c.picked;
    EXPECT_EQ(index, c.index);
    // Deletion is deferred, so it has to be run here before the list of open forms can be expected
    // to be empty.
    ProcessDeferredDeletes();
  }
  EXPECT_TRUE(K_AppForms().empty()) << "the dialog frees itself";

  // The ini section's keys; none preselected.
  ini.WriteString("Sec", "K1", "x");
  // The items are the key names, not their values. K2 is written last and is therefore the item
  // that the End key reaches below.
  ini.WriteString("Sec", "K2", "y");
  std::string key = "none";
  // Here the form is made inside the called function, so the callback has no pointer to it and
  // looks it up as the last of the application's forms.
  QTimer::singleShot(30, [] {
    auto* f = qobject_cast<TK_FormSelectFromCombo*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    // The start value "none" is not a key of the section, hence no current item.
    EXPECT_EQ(f->CmBList->currentIndex(), -1);
    EXPECT_EQ(f->windowTitle(), "Keys");
    QTest::keyClick(f->CmBList->view(), Qt::Key_End);
    QTest::keyClick(f->CmBList->view(), Qt::Key_Return);
  });
  EXPECT_TRUE(K_SelectIniSectionKey("Sec", key, "Keys"));
  EXPECT_EQ(key, "K2");
}

TEST_F(Dialogs, SelectUDChildPreselectsTheChildOrTheLast) {
  K_AUDTreeInit();
  auto* parent = new TN_UDBase;
  // The test holds one reference to the parent by hand; the ReleaseRef at the end gives it back.
  parent->RefCounter = 1;
  TN_UDBase* kids[3];
  for (int i = 0; i < 3; ++i) {
    kids[i] = new TN_UDBase;
    kids[i]->ObjName = "N" + std::to_string(i);
    parent->AddOneChild(kids[i]);
  }
  // Only the middle child gets an alias, so its item must show the alias while its ObjName stays
  // N1.
  kids[1]->ObjAliase = p3::HString(Ru("Второй"));
  TN_UDBase* child = kids[1];
  QTimer::singleShot(30, [] {
    auto* f = qobject_cast<TK_FormSelectFromCombo*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CmBList->currentIndex(), 1);
    EXPECT_EQ(f->CmBList->itemText(1), QString::fromUtf8("Второй"));  // the alias when there is one
    QTest::keyClick(f->CmBList->view(), Qt::Key_Home);
    QTest::keyClick(f->CmBList->view(), Qt::Key_Return);
  });
  EXPECT_TRUE(K_SelectUDChild(parent, child, ""));
  EXPECT_EQ(child, kids[0]);
  // With a null child the preselection falls on the last of the three items, index 2. Closing the
  // form without a choice then returns false and leaves the pointer null.
  TN_UDBase* stranger = nullptr;
  QTimer::singleShot(30, [] {
    auto* f = qobject_cast<TK_FormSelectFromCombo*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CmBList->currentIndex(), 2);
    f->close();
  });
  EXPECT_FALSE(K_SelectUDChild(parent, stranger, ""));
  EXPECT_EQ(stranger, nullptr);
  // The closed forms are destroyed before the parent whose children they listed is released.
  ProcessDeferredDeletes();
  TN_UDBase::ReleaseRef(parent);
}

// Base names 0 to 23, then user records, arrays and classes sorted (an
// enumeration is no item); a base code and a descriptor preselect their
// item; OK on another item gives its code, OK on the same item false.
TEST_F(Dialogs, SelectSPLDataTypeItemsAndPreselection) {
  // The order matters: the tree and the descriptor class are set up and the type lists built
  // before the first descriptor is created and added to them.
  K_AUDTreeInit();
  K_RegisterFieldsDescrClass();
  K_CreateSPLTypeLists();
  auto* holder = new TN_UDBase;
  holder->RefCounter = 1;
  // Each descriptor becomes a child of the holder, which keeps it in the tree, and is also entered
  // in the type lists, from which the selection items are made.
  auto descr = [&](const char* name, uint8_t kind) {
    auto* d = new TK_UDFieldsDescr;
    d->ObjName = name;
    d->DataType = kind;
    holder->AddOneChild(d);
    K_AddSPLType(d);
    return d;
  };
  // Zeta is added before Alpha on purpose, so that the order of the items proves sorting and not
  // insertion.
  TK_UDFieldsDescr* zeta = descr("Zeta", K_fdtRecord);
  descr("Enum1", K_fdtEnum);
  TK_UDFieldsDescr* alpha = descr("Alpha", K_fdtClass);
  p3::TStringList items;
  std::vector<int32_t> codes;
  K_GetSPLTypeSelectItems(items, codes);
  // 24 base names plus Alpha and Zeta make 26; Enum1 would have made it 27.
  ASSERT_EQ(items.Count(), 26);
  EXPECT_EQ(items[0], "Undef");
  EXPECT_EQ(items[23], "TN_UDBase");
  EXPECT_EQ(items[24], "Alpha");
  EXPECT_EQ(items[25], "Zeta");
  // For a base type the code equals the item's index, while a descriptor's code has to be looked
  // up in the parallel codes list.
  EXPECT_EQ(codes[12], 12);
  EXPECT_EQ(codes[25], zeta->TypeCode());

  // Zeta's code preselects item 25, one Up moves to item 24, and the code that comes back is
  // Alpha's.
  int32_t code = zeta->TypeCode();
  QTimer::singleShot(30, [] {
    auto* f = qobject_cast<TK_FormSelectFromCombo*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Select Data Type"));
    EXPECT_EQ(f->CmBList->currentIndex(), 25);
    QTest::keyClick(f->CmBList->view(), Qt::Key_Up);
    QTest::keyClick(f->CmBList->view(), Qt::Key_Return);
  });
  EXPECT_TRUE(K_SelectSPLDataType(code, "Select Data Type"));
  EXPECT_EQ(code, alpha->TypeCode());
  // A base code is its own index, so the preselected item can be checked against K_isDouble
  // directly. Return without moving keeps it, hence false.
  code = K_isDouble;
  QTimer::singleShot(30, [] {
    auto* f = qobject_cast<TK_FormSelectFromCombo*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CmBList->currentIndex(), int(K_isDouble));
    QTest::keyClick(f->CmBList->view(), Qt::Key_Return);
  });
  EXPECT_FALSE(K_SelectSPLDataType(code, ""));
  EXPECT_EQ(code, K_isDouble);
  ProcessDeferredDeletes();
  // The type lists are built anew while the added descriptors still exist; only then is their
  // holder released.
  K_CreateSPLTypeLists();
  TN_UDBase::ReleaseRef(holder);
}

// Pages go to the desktop's browser (a recording opener here): forward,
// back and refresh open the page again; an opener that cannot start leaves
// the history and gives the platform's text.
TEST_F(Dialogs, WebBrFormOpensPagesInTheDesktopBrowser) {
  TempFolder dir;
  const std::string os = dir.root.string();
  {
    // The inner block closes the stream, so the script is completely written and no longer open
    // for writing when it is made executable and started.
    std::ofstream sh(os + "/opener.sh");
    // The script appends its first argument as one line, so the number of lines equals the number
    // of pages opened.
    sh << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << os << "/opened.txt\"\n";
  }
  std::filesystem::permissions(os + "/opener.sh", std::filesystem::perms::owner_all);
  K_SetShellOpener(os + "/opener.sh");
  // The opener runs as a separate process, so its file is polled: up to 1000 rounds of 10 ms,
  // about ten seconds. The whole file is read again in each round, and after the last round
  // whatever is there is returned, so a shortfall shows up in the comparison.
  auto opened = [&](size_t n) {  // the lines the opener wrote, once there are n
    std::vector<std::string> lines;
    for (int k = 0; k < 1000 && lines.size() < n; ++k) {
      QTest::qWait(10);
      std::ifstream f(os + "/opened.txt");
      lines.clear();
      for (std::string l; std::getline(f, l);) lines.push_back(l);
    }
    return lines;
  };
  TN_WebBrForm* f = N_GetWebBrForm(nullptr);
  // The guarded pointer turns null when the form is destroyed, which lets the last line of the
  // test prove the deletion without touching freed memory.
  QPointer<TN_WebBrForm> guard(f);
  EXPECT_FALSE(f->aGoBack->isEnabled());
  EXPECT_FALSE(f->aRefresh->isEnabled());
  EXPECT_EQ(f->aGoBack->property("imageIndex").toInt(), 76);
  EXPECT_EQ(f->aRefresh->text(), QStringLiteral("Refresh"));
  // The openings counted below are a, b, a again by Back and a again by Refresh: four lines, three
  // of them a.
  ASSERT_TRUE(f->Navigate("http://example.org/a.htm"));
  ASSERT_TRUE(f->Navigate("http://example.org/b.htm"));
  EXPECT_EQ(f->WebBr->text(), QStringLiteral("http://example.org/b.htm"));
  EXPECT_TRUE(f->aGoBack->isEnabled());
  // Back also drops the page it leaves: after it the history holds a alone, so there is nothing
  // further to go back to and the action is disabled.
  f->aGoBack->trigger();
  EXPECT_EQ(f->WebBr->text(), QStringLiteral("http://example.org/a.htm"));
  EXPECT_FALSE(f->aGoBack->isEnabled());
  f->aRefresh->trigger();
  // the browser starts run side by side: the order of their lines is free
  std::vector<std::string> seen = opened(4);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"http://example.org/a.htm", "http://example.org/a.htm",
                                            "http://example.org/a.htm", "http://example.org/b.htm"}));
  // An opener path that does not exist makes the start itself fail, so Navigate can return false
  // at once. Page c must then not enter the history.
  K_SetShellOpener(os + "/no-such-opener");
  EXPECT_FALSE(f->Navigate("http://example.org/c.htm"));
  EXPECT_EQ(f->LastError, "There is no application associated with the given filename extension");
  EXPECT_EQ(f->History, (std::vector<std::string>{"http://example.org/a.htm"}));
  // The opener is a global setting that outlives this form, so the path into the temporary folder
  // is taken out before the test ends.
  K_SetShellOpener("");
  f->close();
  ProcessDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(Dialogs, ViewOnlyTextEditorShowsAtOnceAndEitherButtonClosesIt) {
  // In view-only mode OK has no meaning of its own: both buttons close the form alike, and a new
  // form is made for each.
  for (const char* button : {"BtOK", "BtCancel"}) {
    TK_FormTextEdit* f = K_GetFormTextEdit(nullptr, "TextView");
    QPointer<TK_FormTextEdit> guard(f);
    f->SetCaption("Before");
    std::string text = "line 1\r\nline 2";
    // With the last argument true the call shows the form and returns without waiting, so the
    // checks follow directly and no modal callback is needed. The result is false because nothing
    // can be edited.
    EXPECT_FALSE(f->EditText(text, "View", true));
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->MMemo->isReadOnly());
    // The memo holds plain line feeds, so the carriage return of the input is not seen here.
    EXPECT_EQ(f->MMemo->toPlainText(), "line 1\nline 2");
    EXPECT_EQ(f->Caption(), "View");
    // Closing hides the form and restores the caption immediately, but the object lives until the
    // deferred deletes run, so the caption can still be read.
    QTest::mouseClick(f->findChild<QPushButton*>(button), Qt::LeftButton);
    EXPECT_FALSE(f->isVisible()) << button;
    EXPECT_EQ(f->Caption(), "Before") << "the caption is put back on close";
    ProcessDeferredDeletes();
    EXPECT_TRUE(guard.isNull()) << button;
  }
}

TEST_F(Dialogs, ModalTextEditorReturnsTheEditedTextOnOK) {
  struct Case {
    const char* button;
    bool result;
    std::string text;
  };
  // The text makes a round trip: "ab\r\ncd" is edited with line feeds and comes back on OK with CR
  // LF restored and the X at its end. On Cancel the caller's string is untouched.
  for (const Case& c : {Case{"BtOK", true, "ab\r\ncdX"}, Case{"BtCancel", false, "ab\r\ncd"}}) {
    TK_FormTextEdit* f = K_GetFormTextEdit(nullptr, "TextModal");
    WhenModal([f, c] {
      EXPECT_FALSE(f->MMemo->isReadOnly());
      EXPECT_EQ(f->focusWidget(), f->MMemo) << "the memo takes the focus when shown";
      // The cursor is moved because typing would otherwise go in at the start of the text, as the
      // list case below relies on.
      f->MMemo->moveCursor(QTextCursor::End);
      QTest::keyClicks(f->MMemo, "X");
      QTest::mouseClick(f->findChild<QPushButton*>(c.button), Qt::LeftButton);
    });
    std::string text = "ab\r\ncd";
    EXPECT_EQ(f->EditText(text, "", false), c.result) << c.button;
    EXPECT_EQ(text, c.text);
    ProcessDeferredDeletes();
  }
  // The list is edited in place. Typing "zero" and Return at the start pushes "one" to a second
  // line, so one string becomes two.
  p3::TStringList l;
  l.Add("one");
  TK_FormTextEdit* f = K_GetFormTextEdit(nullptr, "TextModal");
  WhenModal([f] {
    QTest::keyClicks(f->MMemo, "zero");
    QTest::keyClick(f->MMemo, Qt::Key_Return);
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_TRUE(f->EditStrings(l, "", false));
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0], "zero");
  EXPECT_EQ(l[1], "one");
}

TEST_F(Dialogs, TextEditorsOfOneIniNameOpenSixteenPixelsApart) {
  // The stored value is left, top, width and height; the first form takes it as it stands.
  ini.WriteString("N_Forms", "TE", "100 120 300 200");
  TK_FormTextEdit* a = K_GetFormTextEdit(nullptr, "TE");
  EXPECT_EQ(a->geometry(), QRect(100, 120, 300, 200));
  // Each further form is shifted by 16 in both directions from the one before: 100 and 120 become
  // 116 and 136, then 132 and 152. The size stays.
  TK_FormTextEdit* b = K_GetFormTextEdit(nullptr, "TE");
  EXPECT_EQ(b->geometry(), QRect(116, 136, 300, 200));
  TK_FormTextEdit* c = K_GetFormTextEdit(nullptr, "TE");
  EXPECT_EQ(c->geometry().topLeft(), QPoint(132, 152));
  TK_FormTextEdit* other = K_GetFormTextEdit(nullptr, "OtherTE");  // another ini name: no cascade
  // This form is moved after it was opened, and the next one lands at 116, 136, so the cascade
  // starts from where the open form is now.
  other->SetBounds(100, 120, 300, 200);
  TK_FormTextEdit* d = K_GetFormTextEdit(nullptr, "OtherTE");
  EXPECT_EQ(d->geometry().topLeft(), QPoint(116, 136));
  // The casts give the list one element type; without them the braces would hold differing pointer
  // types if the forms did not share one.
  for (TN_BaseForm* f : {static_cast<TN_BaseForm*>(a), static_cast<TN_BaseForm*>(b), static_cast<TN_BaseForm*>(c),
                         static_cast<TN_BaseForm*>(other), static_cast<TN_BaseForm*>(d)})
    f->close();
}

TEST_F(Dialogs, MessageFormGrowsPerLineBeyondSevenAndShowsItsButtons) {
  TN_MsgDialogForm f;
  // The form lives on the stack, so deletion on close is switched off; otherwise Qt would delete
  // an object that was not made with new.
  f.setAttribute(Qt::WA_DeleteOnClose, false);
  f.Prepare("short", 4, "c");
  const int shortHeight = f.height();
  // Twelve lines are five more than the seven that fit, and 80 pixels over five lines is 16 for
  // each.
  std::string twelve = "1";
  for (int i = 2; i <= 12; ++i) twelve += "\r\n" + std::to_string(i);
  f.Prepare(twelve, 4, "c");
  EXPECT_EQ(f.height() - shortHeight, 80);
  // Preparing the same form again with seven lines also shows that the height shrinks back after a
  // long message.
  std::string seven = "1\n2\n3\n4\n5\n6\n7";
  f.Prepare(seven, 4, "c");
  EXPECT_EQ(f.height(), shortHeight);

  // Through N_MessageDlg with the form installed: caption, buttons, result.
  N_InstallFormsUi();
  WhenModal([] {
    auto* m = qobject_cast<TN_MsgDialogForm*>(QApplication::activeModalWidget());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), "Prefix Confirmation :");
    EXPECT_EQ(m->lbMessage->text(), "Go on?");
    EXPECT_TRUE(m->bnYes->isVisible() && m->bnNo->isVisible() && m->bnCancel->isVisible());
    EXPECT_FALSE(m->bnOK->isVisible() || m->Button1->isVisible());
    QTest::mouseClick(m->bnNo, Qt::LeftButton);
  });
  // The mask 1 + 2 + 8 brings up Yes, No and Cancel, and kind 3 gives the word Confirmation after
  // the prefix. A click on No returns 7.
  EXPECT_EQ(N_MessageDlg("Go on?", 3, 1 | 2 | 8, "Prefix"), 7);
  // The result is 2 although the mask asked for here, 4, does not contain the Cancel bit 8.
  WhenModal([] { QApplication::activeModalWidget()->close(); });  // the close box is Cancel
  EXPECT_EQ(N_MessageDlg("Stop", 0, 4, ""), 2);
  // The forms are taken out again so that later tests get their questions through the message
  // interface and not in a window.
  N_UninstallFormsUi();
  N_FreeInfoForm();
}

TEST_F(Dialogs, FileQuestionsTakeScriptedAnswersWithExactTexts) {
  TempFolder dir;
  ScriptedMessages msg;
  const std::string f = dir.Path("a.txt");
  p3::WriteFileAtomic(f, "abc");

  // A refused deletion still returns true: the result says that the file was there to ask about,
  // not that it is gone. Callers that need to know must look for the file.
  msg.ui.PushAnswer(p3::mrCancel);
  EXPECT_TRUE(N_DeleteFileDlg(f));
  EXPECT_TRUE(p3::FileExists(f));
  msg.ui.PushAnswer(p3::mrOk);
  EXPECT_TRUE(N_DeleteFileDlg(f));
  EXPECT_FALSE(p3::FileExists(f));
  // For a missing file there is no question, only a notice, and the result is false.
  EXPECT_FALSE(N_DeleteFileDlg(f));
  ASSERT_EQ(msg.log.size(), 3u);
  EXPECT_EQ(msg.log[0], "Confirmation: Are You shure to delete file  \"" + f + "\"  ? => Cancel");
  EXPECT_EQ(msg.log[1], "Confirmation: Are You shure to delete file  \"" + f + "\"  ? => OK");
  EXPECT_EQ(msg.log[2], "Information: File  \"" + f + "\" not exists! => OK");

  // Create: the overwrite question's safe answer is Cancel.
  msg.log.clear();
  // The file does not exist at this point, so it is created empty without a question; the single
  // log entry checked below belongs to the second call.
  EXPECT_TRUE(N_CreateFileDlg(f));
  EXPECT_EQ(p3::FileSize(f), 0);
  p3::WriteFileAtomic(f, "keep");
  // No answer is queued, so the question falls back to its default, the contents stay and the
  // result is false.
  EXPECT_FALSE(N_CreateFileDlg(f));
  EXPECT_EQ(p3::ReadFileBytes(f), "keep");
  ASSERT_EQ(msg.log.size(), 1u);
  EXPECT_EQ(msg.log[0], "Confirmation: File  \"" + f + "\" already exists. Overwrite it ? => Cancel");
}

TEST_F(Dialogs, CopyAndRenameAskForTheNewName) {
  TempFolder dir;
  ScriptedMessages msg;
  const std::string f = dir.Path("a.txt"), g = dir.Path("b.txt"), h = dir.Path("c.txt");
  // The length is given because the text contains a zero byte; without it the string would end
  // after "x". The zero and the CR LF show that copying changes no bytes.
  const std::string bytes("x\0y\r\nz", 6);
  p3::WriteFileAtomic(f, bytes);

  // Onto its own name, overwrite confirmed: the file stays byte-identical.
  msg.ui.PushInput(f);
  // The name and the answer are both queued before the call, since the copy asks for the name
  // first and then, as the target exists, about overwriting.
  msg.ui.PushAnswer(p3::mrOk);
  std::string newName = "stale";
  EXPECT_TRUE(N_CopyFileDlg(f, newName));
  EXPECT_EQ(newName, f);
  EXPECT_EQ(p3::ReadFileBytes(f), bytes);
  EXPECT_EQ(msg.log[0], "Input: Enter New File Name:  => OK \"" + f + "\"");

  // The target is new, so only a name is queued; no overwrite question is expected.
  msg.ui.PushInput(g);
  EXPECT_TRUE(N_CopyFileDlg(f, newName));
  EXPECT_EQ(newName, g);
  EXPECT_EQ(p3::ReadFileBytes(g), bytes);

  // Rename onto an existing name: replaced after confirmation.
  p3::WriteFileAtomic(h, "old");
  msg.ui.PushInput(h);
  msg.ui.PushAnswer(p3::mrOk);
  EXPECT_TRUE(N_RenameFileDlg(g, newName));
  EXPECT_EQ(newName, h);
  EXPECT_FALSE(p3::FileExists(g));
  EXPECT_EQ(p3::ReadFileBytes(h), bytes);

  // Cancelled name question, refused overwrite, missing file: no new name.
  EXPECT_FALSE(N_CopyFileDlg(f, newName));  // InputQuery's default is Cancel
  EXPECT_EQ(newName, "");
  // The name is entered but no answer is queued for the overwrite question, whose default refuses;
  // the source stays in place.
  msg.ui.PushInput(h);
  EXPECT_FALSE(N_RenameFileDlg(f, newName));
  EXPECT_TRUE(p3::FileExists(f));
  // The file g was renamed away above. Its absence is reported before a name is asked for, so no
  // input is queued here.
  EXPECT_FALSE(N_RenameFileDlg(g, newName));
  EXPECT_EQ(msg.log.back(), "Information: File  \"" + g + "\" not exists! => OK");
}

TEST_F(Dialogs, FileNameDialogPutsTheChosenNameFirstInItsHistory) {
  p3::TStringList history;
  history.Add("first.txt");
  history.Add("second.txt");
  std::string result = "stale";
  WhenModal([] {
    TK_FormFileName* f = K_FileNameForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Pick a file");
    EXPECT_EQ(f->FileNameFrame->mbFileName->currentText(), "first.txt");  // no start name: the first item
    EXPECT_EQ(f->BtOK->text(), QString::fromUtf8("ОК"));
    EXPECT_EQ(f->height(), 83);
    // The start text is selected first so that the typed name replaces it and is not added to it.
    QLineEdit* e = f->FileNameFrame->mbFileName->lineEdit();
    e->selectAll();
    QTest::keyClicks(e, "chosen.txt");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  // The last argument decides what happens to the form afterwards: false keeps it hidden for
  // reuse, true in the second call frees it.
  EXPECT_TRUE(K_SelectFileNameDlg(&history, "", "Pick a file", result, false));
  EXPECT_EQ(result, "chosen.txt");
  // The list grows from two to three because the chosen name was not in it; the new name is
  // inserted at the front.
  ASSERT_EQ(history.Count(), 3);
  EXPECT_EQ(history[0], "chosen.txt");
  ASSERT_NE(K_FileNameForm(), nullptr) << "kept hidden for the next call";
  EXPECT_FALSE(K_FileNameForm()->isVisible());

  // Next call: no history given, the start name; Cancel; then freed.
  WhenModal([] {
    TK_FormFileName* f = K_FileNameForm();
    EXPECT_EQ(f->FileNameFrame->mbFileName->currentText(), "start.txt");
    EXPECT_EQ(f->FileNameFrame->mbFileName->count(), 2);  // the items of the previous call stay
    QTest::mouseClick(f->BtCancel, Qt::LeftButton);
  });
  // Cancel empties the result, which still held "chosen.txt" from the first call, so callers
  // cannot mistake an old name for a choice.
  EXPECT_FALSE(K_SelectFileNameDlg(nullptr, "start.txt", "", result, true));
  EXPECT_EQ(result, "");
  EXPECT_EQ(K_FileNameForm(), nullptr);
}

TEST_F(Dialogs, FileDialogFiltersInQtForm) {
  // Each pattern appears in upper and then lower case, whatever case it came in: "*.Jpg" gives
  // "*.JPG *.jpg". The pattern "*.*" becomes a single "*", the blank before a label is dropped,
  // and brackets already in a label are replaced by the new list.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"All files (*.*)|*.*| Binary files (*.sdb)|*.SDB|Text files (*.txt;*.sdm)|*.TXT;*.SDM",
       "All files (*);;Binary files (*.SDB *.sdb);;Text files (*.TXT *.txt *.SDM *.sdm)"},
      {"Pictures|*.gif;*.Jpg", "Pictures (*.GIF *.gif *.JPG *.jpg)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(N_QtFileFilter(c.in), c.out) << c.in;
}

TEST_F(Dialogs, StringDialogsByForm) {
  // Enter is OK, Esc Cancel; the label and width as given.
  std::string text = "old";
  WhenModal([] {
    auto* f = qobject_cast<TN_StrEditForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->label1->text(), "Name:");
    EXPECT_EQ(f->windowTitle(), "Enter New File Name");
    // The width is a lower bound, as the layout may make the field wider than the 400 asked for.
    EXPECT_GE(f->edStr1->width(), 400);
    // The same form serves for editing and for selection; the combo box is hidden while a string
    // is edited.
    EXPECT_FALSE(f->mb1->isVisible());
    f->edStr1->selectAll();
    QTest::keyClicks(f->edStr1, "new");
    QTest::keyClick(f->edStr1, Qt::Key_Return);
  });
  EXPECT_TRUE(N_EditStringByForm(text, "Enter New File Name", 400, "Name:"));
  EXPECT_EQ(text, "new");
  WhenModal([] {
    auto* f = qobject_cast<TN_StrEditForm*>(QApplication::activeModalWidget());
    QTest::keyClicks(f->edStr1, "zzz");
    QTest::keyClick(f->edStr1, Qt::Key_Escape);
  });
  // The typed "zzz" stays in the form: after Esc the caller's text is still "new" from the first
  // call.
  EXPECT_FALSE(N_EditStringByForm(text, "c", -1, ""));
  EXPECT_EQ(text, "new");

  p3::TStringList items;
  for (const char* s : {"a", "b", "c"}) items.Add(s);
  WhenModal([] {
    auto* f = qobject_cast<TN_StrEditForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mb1->currentIndex(), 1);
    f->mb1->setCurrentIndex(2);
    QTest::mouseClick(f->bnOk, Qt::LeftButton);
  });
  // Selection returns the index of the chosen item, here 2 after starting from 1; Cancel gives -1,
  // which cannot be an index.
  EXPECT_EQ(N_SelectStringByForm(items, 1, "c", "l"), 2);
  WhenModal([] {
    auto* f = qobject_cast<TN_StrEditForm*>(QApplication::activeModalWidget());
    QTest::mouseClick(f->bnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(N_SelectStringByForm(items, 1, "c", "l"), -1);
}

TEST_F(Dialogs, RenameDialogStoresOnlyWhatChanged) {
  K_AUDTreeInit();
  auto* obj = new TN_UDBase;
  obj->RefCounter = 1;
  obj->ObjName = "Id1";
  obj->ObjAliase = p3::HString("Alias");
  WhenModal([] {
    auto* f = qobject_cast<TK_FormUDRename*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->EdName->text(), "Id1");
    EXPECT_EQ(f->EdAliase->text(), "Alias");
    f->EdAliase->selectAll();
    QTest::keyClicks(f->EdAliase, "New");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  // A change of either field is enough for true: the alias becomes "New" while the name is left as
  // it was.
  EXPECT_TRUE(K_EditUDObjNameAndAliase(obj));
  EXPECT_EQ(obj->ObjName.str(), "Id1");
  EXPECT_EQ(obj->ObjAliase.str(), "New");
  // The second dialog opens with the values just stored, so OK finds no difference and the result
  // is false, the same as if nothing had been confirmed.
  WhenModal([] { QTest::mouseClick(qobject_cast<TK_FormUDRename*>(QApplication::activeModalWidget())->BtOK,
                                   Qt::LeftButton); });
  EXPECT_FALSE(K_EditUDObjNameAndAliase(obj)) << "OK without a change";
  ProcessDeferredDeletes();
  TN_UDBase::ReleaseRef(obj);
}

}  // namespace

namespace {

TEST_F(Dialogs, WithoutWindowsQuestionsGoThroughTheMessageInterface) {
  ScriptedMessages msg;
  // Without a queued answer the mask Yes + No gives 7, which is No; the queued Yes gives 6.
  EXPECT_EQ(N_MessageDlg("Sure?", 3, 1 | 2, "P3R"), 7);  // the safe answer: No
  msg.ui.PushAnswer(p3::mrYes);
  EXPECT_EQ(N_MessageDlg("Sure?", 3, 1 | 2, "P3R"), 6);
  N_ShowInfoDlg("Done");
  // The caption is the prefix, a space, the word for the kind and " :". The space stays even when
  // the prefix is empty, hence the leading blank in the second case.
  EXPECT_EQ(N_MessageDlgCaption(0, "X"), "X Warning :");
  EXPECT_EQ(N_MessageDlgCaption(1, ""), " Error :");

  std::string text = "old";
  msg.ui.PushInput("new");
  EXPECT_TRUE(N_EditStringDlg(text, "Caption", 200, "Label"));
  EXPECT_EQ(text, "new");
  // The one queued input was used up by the call before, so this question is cancelled and the
  // text keeps its value.
  EXPECT_FALSE(N_EditStringDlg(text, "Caption", 200, "Label"));
  EXPECT_EQ(text, "new");

  p3::TStringList items;
  for (const char* s : {"alpha", "beta"}) items.Add(s);
  msg.ui.PushInput("BETA");
  // The entered text is matched to the items without regard to case: "BETA" finds "beta" at index
  // 1. With no input left the next call is cancelled and gives -1.
  EXPECT_EQ(N_SelectStringDlg(items, 0, "Pick", "Item"), 1);
  EXPECT_EQ(N_SelectStringDlg(items, 0, "Pick", "Item"), -1);
  // The log is compared as a whole, so an extra, missing or reordered question fails the test.
  // Making a caption adds no entry, and the prefix "P3R" does not appear in the logged questions.
  EXPECT_EQ(msg.log, (std::vector<std::string>{
                         "Confirmation: Sure? => No", "Confirmation: Sure? => Yes", "Information: Done => OK",
                         "Input: Caption: Label => OK \"new\"", "Input: Caption: Label => Cancel",
                         "Input: Pick: Item => OK \"BETA\"", "Input: Pick: Item => Cancel"}));
}

}  // namespace
