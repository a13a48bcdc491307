// The plain and rich-text editors offscreen with scripted file dialogs and
// messages: hex views (the 16000-byte limit, the exact text back, Save
// disabled so the file stays as it was), Save and Append, the caret texts,
// HTML files, printing to a PDF file and the file-name frame's viewers.
#include "forms/ui/text_editors.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <optional>

#include "base/show_info.h"
#include "form_helpers.h"
#include "hooks_scope.h"
#include "forms/dialog_routines.h"
#include "forms/form_state.h"
#include "forms/hooks.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

struct TextEditors : FormsTest {
  TN_ScriptedFileDialog dialog;
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  void SetUp() override {
    FormsTest::SetUp();
    dialogScope.emplace(N_SetDialogHooks, ScriptedDialogs());
  }
  void TearDown() override {
    dialogScope.reset();
    FormsTest::TearDown();
  }
  // The installed dialog hooks with the scripted file dialog.
  TN_DialogHooks ScriptedDialogs() {
    TN_DialogHooks h = N_DialogHooks();
    h.FileDialog = [this](TN_FileDlgParams& p) { return dialog.Execute(p); };
    return h;
  }
  static void Close(QWidget* f) {
    f->close();
    ProcessDeferredDeletes();
  }
};

std::string Bytes(const std::string& path) { return p3::ReadFileBytes(path); }

std::vector<std::string> Lines(const std::string& text) {
  p3::TStringList l;
  l.SetText(text);
  std::vector<std::string> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

}  // namespace

// A 20000-byte file as hex: the dump of the first 16000 bytes, 16 a line.
TEST_F(TextEditors, OpenAsHexShowsTheFirst16000BytesOnly) {
  TempFolder tmp;
  std::string data;
  for (int i = 0; i < 20000; ++i) data += char('A' + i % 26);
  const std::string file = tmp.Path("big.txt");
  p3::WriteFileAtomic(file, data);
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  f->LoadFileAsHex(file);
  const std::vector<std::string> lines = Lines(f->Text());
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front().substr(0, 9), "00000000 ");
  EXPECT_EQ(lines.back().substr(0, 9), "00003E70 ");  // byte 15984
  // the last line holds bytes 15984..15999: letters (15984 % 26 = 20) "U".."J"
  EXPECT_NE(lines.back().find("55 56 57 58"), std::string::npos);
  EXPECT_EQ(f->Caption(), "Hex View - " + file);
  EXPECT_EQ(f->StatusText(), "Opened");
  EXPECT_FALSE(f->miViewMode->isVisible());
  Close(f);
}

// While the hex view is shown Save is disabled and the file on disk stays
// as it was; leaving the view (View As Text, New, Open) enables Save again,
// Open As Hex keeps it disabled.
TEST_F(TextEditors, SaveIsDisabledInTheHexView) {
  TempFolder tmp;
  const std::string file = tmp.Path("keep.txt");
  const std::string original = "first line\r\nsecond\tline\r\n\x01\x02 bytes";
  p3::WriteFileAtomic(file, original);
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  dialog.Push(file);
  f->actOpenAsHex->trigger();
  ASSERT_TRUE(f->HexViewOn);
  EXPECT_EQ(f->OpenDialog.FileName, file);  // the dialog keeps the name
  EXPECT_FALSE(f->actSave->isEnabled());
  f->actSave->trigger();
  f->actSaveExecute();  // even when called directly
  EXPECT_EQ(Bytes(file), original);

  struct Step {
    const char* what;
    std::function<void()> run;
    bool hex, saveEnabled;
  };
  const std::vector<Step> steps = {
      {"Open", [&] { dialog.Push(file); f->actOpen->trigger(); }, false, true},
      {"View As Hex", [&] { f->miViewMode->trigger(); }, true, false},
      {"View As Text", [&] { f->miViewMode->trigger(); }, false, true},
      {"View As Hex again", [&] { f->actViewAsHex->trigger(); }, true, false},
      {"New", [&] { f->actNew->trigger(); }, false, true},
      {"Open As Hex", [&] { dialog.Push(file); f->actOpenAsHex->trigger(); }, true, false},
      {"View As Text without a kept text", [&] { f->actViewAsText->trigger(); }, false, true},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(f->HexViewOn, s.hex) << s.what;
    EXPECT_EQ(f->actSave->isEnabled(), s.saveEnabled) << s.what;
  }
  EXPECT_EQ(Bytes(file), original);
  Close(f);
}

// Switching the hex view on and off gives back the exact text.
TEST_F(TextEditors, HexViewOnAndOffGivesBackTheText) {
  const std::vector<std::string> texts = {
      "", "one line", "two\r\nlines", "trailing spaces   \r\n\ttab\r\n\r\nempty line above",
      p3::Ru("кириллица и латиница\r\nвторая строка"), "x\r\n\r\n"};
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  for (const std::string& t : texts) {
    f->SetText(t);
    const std::string before = f->Text();
    f->miViewMode->trigger();
    ASSERT_TRUE(f->HexViewOn) << t;
    EXPECT_EQ(f->miViewMode->text(), QStringLiteral("View As Text"));
    if (!before.empty()) {
      EXPECT_NE(f->Text(), before);
    }
    f->miViewMode->trigger();
    EXPECT_FALSE(f->HexViewOn);
    EXPECT_EQ(f->miViewMode->text(), QStringLiteral("View As Hex"));
    EXPECT_EQ(f->Text(), before) << t;
  }
  Close(f);
}

// Save on a new text asks for a name, the save dialog preset to
// "Untitled"; afterwards Save writes the named file without asking.
TEST_F(TextEditors, SaveOnANewTextAsksForAName) {
  TempFolder tmp;
  N_TextFilesDir = tmp.root.string();
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  N_TextFilesDir.clear();
  EXPECT_EQ(f->OpenDialog.InitialDir, tmp.root.string());
  f->actNew->trigger();
  EXPECT_EQ(f->Caption(), "Edit - Untitled");
  EXPECT_EQ(f->StatusText(), "Cleared");
  f->SetText("alpha\r\nbeta");
  const std::string file = tmp.Path("new.txt");
  dialog.Push(file);
  f->actSave->trigger();
  ASSERT_EQ(dialog.Calls.size(), 1u);
  EXPECT_TRUE(dialog.Calls[0].Save);
  EXPECT_EQ(dialog.Calls[0].FileName, "Untitled");
  EXPECT_EQ(dialog.Calls[0].InitialDir, tmp.root.string());
  EXPECT_EQ(Bytes(file), "alpha\r\nbeta\r\n");
  EXPECT_EQ(f->Caption(), "Edit : " + file);
  EXPECT_EQ(f->StatusText(), "Saved OK");
  f->SetText("gamma");
  f->actSave->trigger();
  EXPECT_EQ(dialog.Calls.size(), 1u);  // no second question
  EXPECT_EQ(Bytes(file), "gamma\r\n");
  // a cancelled save dialog writes nothing
  f->actNew->trigger();
  f->actSave->trigger();
  EXPECT_EQ(dialog.Calls.size(), 2u);
  EXPECT_EQ(Bytes(file), "gamma\r\n");
  Close(f);
}

// Append adds the lines at the end of a file, and writes a file that does
// not exist; the plain editor's name stays.
TEST_F(TextEditors, PlainAppendWritesAMissingFile) {
  TempFolder tmp;
  const std::string file = tmp.Path("log.txt");
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  f->SetText("one\r\ntwo");
  dialog.Push(file);
  f->actAppend->trigger();
  EXPECT_EQ(Bytes(file), "one\r\ntwo\r\n");
  EXPECT_EQ(f->StatusText(), "App. OK");
  dialog.Push(file);
  f->SetText("three");
  f->actAppend->trigger();
  EXPECT_EQ(Bytes(file), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(f->AppendMode);
  EXPECT_NE(f->OpenDialog.FileName, file);
  Close(f);
}

// The rich editor appends only in plain-text mode.
TEST_F(TextEditors, RichAppendNeedsPlainTextMode) {
  ScriptedMessages msg;
  TempFolder tmp;
  const std::string file = tmp.Path("rich.txt");
  TN_RichEditorForm* f = N_GetRichEditorForm(nullptr);
  f->RichEdit->setPlainText("appended");
  dialog.Push(file);
  f->aFileAppend->trigger();
  EXPECT_FALSE(p3::FileExists(file));
  auto warnings = [&] {
    return std::count_if(msg.log.begin(), msg.log.end(), [](const std::string& l) {
      return l.find("Can not Append in not PlainText mode!") != std::string::npos;
    });
  };
  EXPECT_EQ(warnings(), 1);
  f->aOptionsPlainText->trigger();
  EXPECT_TRUE(f->aOptionsPlainText->isChecked());
  dialog.Push(file);
  f->aFileAppend->trigger();
  EXPECT_EQ(Bytes(file), "appended\r\n");
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(f->StatusText(), "Text was Appended OK to file  \"" + file + "\"");
  EXPECT_FALSE(f->AppendMode);
  Close(f);
}

// ".htm" and ".html" are read and written as HTML, other names as text.
TEST_F(TextEditors, RichTextFilesByExtension) {
  TempFolder tmp;
  const std::string html = "<html><body><p>plain <b>bold</b></p></body></html>";
  const std::string htm = tmp.Path("page.HTM"), txt = tmp.Path("page.txt");
  p3::WriteFileAtomic(htm, html);
  p3::WriteFileAtomic(txt, html);
  TN_RichEditorForm* f = N_GetRichEditorForm(nullptr);
  dialog.Push(htm);
  f->aFileOpen->trigger();
  EXPECT_EQ(f->Caption(), "Edit : " + htm);
  EXPECT_EQ(f->RichEdit->toPlainText(), QStringLiteral("plain bold"));
  const std::string copy = tmp.Path("copy.html");
  dialog.Push(copy);
  f->aFileSaveAs->trigger();
  EXPECT_EQ(f->StatusText(), "File was saved OK");
  const std::string saved = Bytes(copy);
  EXPECT_NE(saved.find("font-weight"), std::string::npos) << saved;
  // read back: the same text and the bold part still bold
  f->LoadFile(copy);
  EXPECT_EQ(f->RichEdit->toPlainText(), QStringLiteral("plain bold"));
  EXPECT_NE(f->RichEdit->toHtml().indexOf(QStringLiteral("font-weight")), -1);
  f->LoadFile(txt);
  EXPECT_EQ(f->RichEdit->toPlainText().toStdString(), html);
  // Save writes the open file as text
  f->RichEdit->setPlainText("changed");
  f->aFileSave->trigger();
  EXPECT_EQ(Bytes(txt), "changed\r\n");
  // an HTML file in the system's code page
  const std::string cp = tmp.Path("cp1251.html");
  p3::WriteFileAtomic(cp, "<p>" + p3::Ru("Карта") + "</p>");
  f->LoadFile(cp);
  EXPECT_EQ(f->RichEdit->toPlainText(), QString::fromUtf8("Карта"));
  // New: no name, Save asks with "*.*"
  f->aFileNew->trigger();
  EXPECT_EQ(f->StatusText(), "");
  f->aFileSave->trigger();
  ASSERT_FALSE(dialog.Calls.empty());
  EXPECT_EQ(dialog.Calls.back().FileName, "*.*");
  Close(f);
}

// Printing the rich text to a PDF file: the document title.
TEST_F(TextEditors, PrintingGivesAPdfTitledPrintingFromRichEdit) {
  TempFolder tmp;
  const std::string pdf = tmp.Path("print.pdf");
  TN_RichEditorForm* f = N_GetRichEditorForm(nullptr);
  f->RichEdit->setHtml(QStringLiteral("<p>Printed <i>text</i></p>"));
  int asked = 0;
  f->PrintDialog = [&](QPrinter& p) {
    ++asked;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(p3::OsPath(pdf)));
    return true;
  };
  f->aFilePrintDlg->trigger();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(p3::FileExists(pdf));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(p3::OsPath(pdf))});
  ASSERT_TRUE(info.waitForFinished(60000)) << "pdfinfo (poppler-utils) did not run";
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  QString title;
  for (const QString& line : out.split('\n'))
    if (line.startsWith(QStringLiteral("Title:"))) title = line.mid(6).trimmed();
  EXPECT_EQ(title, QStringLiteral("Printing from RichEdit")) << out.toStdString();
  // a refused dialog prints nothing
  std::filesystem::remove(p3::OsPath(pdf));
  f->PrintDialog = [](QPrinter&) { return false; };
  f->aFilePrintDlg->trigger();
  EXPECT_FALSE(p3::FileExists(pdf));
  Close(f);
}

// The caret's row and column as keys and clicks move it.
TEST_F(TextEditors, CaretTexts) {
  TN_PlainEditorForm* p = N_GetPlainEditorForm(nullptr);
  p->show();
  p->Memo->setFocus();
  EXPECT_EQ(p->StatusText(), "R: 1, C: 1");
  QTest::keyClicks(p->Memo, "abc");
  QTest::keyClick(p->Memo, Qt::Key_Return);
  QTest::keyClicks(p->Memo, "de");
  QCoreApplication::processEvents();
  EXPECT_EQ(p->StatusText(), "R: 2, C: 3");
  for (int i = 0; i < 12; ++i) QTest::keyClick(p->Memo, Qt::Key_Return);
  QTest::keyClicks(p->Memo, "0123456789x");
  QCoreApplication::processEvents();
  EXPECT_EQ(p->StatusText(), "R:14, C:12");
  QTest::keyClick(p->Memo, Qt::Key_Home, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(p->StatusText(), "R: 1, C: 1");

  TN_RichEditorForm* r = N_GetRichEditorForm(nullptr);
  r->show();
  r->RichEdit->setFocus();
  QTest::keyClicks(r->RichEdit, "abc");
  QTest::keyClick(r->RichEdit, Qt::Key_Return);
  QTest::keyClicks(r->RichEdit, "d");
  QCoreApplication::processEvents();
  EXPECT_EQ(r->StatusText(), "Row :   2,  Col :  2");
  QTest::keyClick(r->RichEdit, Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(r->StatusText(), "Row :   1,  Col :  2");
  Close(p);
  Close(r);
}

// Apply hands the text to the caller; OK applies and closes; the options.
TEST_F(TextEditors, ApplyOkAndOptions) {
  TN_PlainEditorForm* f = N_GetPlainEditorForm(nullptr);
  QPointer<TN_PlainEditorForm> guard(f);
  std::vector<std::string> applied;
  f->ApplyProc = [&](const std::string& t) { applied.push_back(t); };
  f->SetText(p3::Ru("b line\r\nA line\r\nc line"));
  f->actSort->trigger();
  EXPECT_EQ(f->Text(), "A line\r\nb line\r\nc line");
  f->SetText("\x80\xAF\xE0 dos");  // "Апр" in the OEM code page
  f->actDosToWin->trigger();
  EXPECT_EQ(f->Text(), "\xC0\xEF\xF0 dos");
  f->show();
  f->actButtons->trigger();
  EXPECT_FALSE(f->bnOK->isVisible());
  EXPECT_TRUE(f->ToolBar->isHidden());
  EXPECT_FALSE(f->actToolBar->isChecked());
  f->actButtons->trigger();
  EXPECT_TRUE(f->bnOK->isVisible());
  f->actToolBar->trigger();
  EXPECT_FALSE(f->ToolBar->isHidden());
  f->actStayOnTop->trigger();
  EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f->isVisible());
  f->actWordWrap->trigger();
  EXPECT_EQ(f->Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  f->bnApply->click();
  f->bnOK->click();
  EXPECT_EQ(applied, (std::vector<std::string>{"\xC0\xEF\xF0 dos", "\xC0\xEF\xF0 dos"}));
  ProcessDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}

// The file-name frame's plain, rich-text and hex views open these windows.
TEST_F(TextEditors, FileNameFrameViewers) {
  TempFolder tmp;
  const std::string file = tmp.Path("view.txt");
  p3::WriteFileAtomic(file, "viewed\r\ntext");
  N_InstallFormsUi();
  N_SetDialogHooks(ScriptedDialogs());
  auto* frame = new TN_FileNameFrame;
  frame->SetFileName(file);
  frame->PrepareMenu();
  ASSERT_TRUE(frame->aViewAsPlainText->isEnabled());
  ASSERT_TRUE(frame->aViewAsRichText->isEnabled());
  ASSERT_TRUE(frame->aViewAsHex->isEnabled());
  auto last = [] { return K_AppForms().back(); };
  frame->aViewAsPlainText->trigger();
  auto* plain = qobject_cast<TN_PlainEditorForm*>(last());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Text(), "viewed\r\ntext");
  EXPECT_TRUE(plain->isVisible());
  frame->aViewAsRichText->trigger();
  auto* rich = qobject_cast<TN_RichEditorForm*>(last());
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(rich->RichEdit->toPlainText(), QStringLiteral("viewed\ntext"));
  frame->aViewAsHex->trigger();
  auto* hex = qobject_cast<TN_PlainEditorForm*>(last());
  ASSERT_NE(hex, nullptr);
  EXPECT_TRUE(hex->HexViewOn);
  EXPECT_EQ(Lines(hex->Text()).size(), 1u);  // the file's line feed does not break the dump
  EXPECT_EQ(hex->Text().substr(0, 15), "00000000 76 69 ");
  for (QWidget* w : {static_cast<QWidget*>(plain), static_cast<QWidget*>(rich), static_cast<QWidget*>(hex)})
    w->close();
  delete frame;
  ProcessDeferredDeletes();
  N_UninstallFormsUi();
  N_SetDialogHooks(ScriptedDialogs());
  TN_FileNameFrame after;
  after.SetFileName(file);
  after.PrepareMenu();
  EXPECT_FALSE(after.aViewAsPlainText->isEnabled());
}
