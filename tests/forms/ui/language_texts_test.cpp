// Language texts on the record-array editor window: fragments of the class
// chain apply ancestors first, "<owner class>_<frame name>" reaches the grid
// frame, kinds c, h, i and f reach buttons, actions, combo boxes, memos and
// file dialogs, radio groups and labelled edits, lines for absent
// components change nothing.
#include "forms/ui/language_texts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "forms/ui/record_editor.h"
#include "form_helpers.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/text_fragments.h"

namespace {

struct LangTexts : FormsTest {
  void TearDown() override {
    delete K_CurLangTexts;
    K_CurLangTexts = nullptr;
    FormsTest::TearDown();
  }
  static void Fragment(const char* name, const char* utf8Text) {
    if (!K_CurLangTexts) K_CurLangTexts = new TN_MemTextFragms;
    K_CurLangTexts->SetFragm(name, p3::Ru(utf8Text));
  }
};

TEST_F(LangTexts, ChainFramesKindsAndAbsentComponents) {
  auto* f = new TK_FormRAEdit;
  TN_BaseForm::BaseFormInit(f, nullptr);
  EXPECT_EQ(K_LangTextClassChain(f), (std::vector<std::string>{"TN_BaseForm", "TK_FormRAEdit"}));
  EXPECT_EQ(K_LangTextClassChain(f->FrameRAEdit), (std::vector<std::string>{"TK_FrameRAEdit"}));
  auto* combo = new QComboBox(f);
  combo->setObjectName("CmBKind");
  auto* memo = new QPlainTextEdit(f);
  memo->setObjectName("MemoNotes");
  auto* dlg = new QFileDialog(f);
  dlg->setObjectName("OpenDialog");
  const QString okBefore = f->BtOK->text();

  K_ApplyLangTextsToComponents(f);  // no language texts: nothing
  EXPECT_EQ(f->BtOK->text(), okBefore);

  Fragment("TN_BaseForm", "Caption=Базовая\nBtCancel.c=Отмена\nBtApply.h=base hint");
  Fragment("TK_FormRAEdit",
           "Caption=Редактор\nBtApply.c=Применить\nBtApply.h=own hint\nCmBKind.i=один,два,\"три\"\n"
           "MemoNotes.i=a,b\nOpenDialog.f=Texts (*.txt)\nNoSuchButton.c=lost\nApply.c=Применить всё");
  Fragment("TK_FrameRAEdit", "AddRow.h=frame hint");
  Fragment("TK_FormRAEdit_FrameRAEdit", "AddRow.c=Новая запись");
  K_ApplyLangTextsToComponents(f);
  EXPECT_EQ(p3::FromQString(f->windowTitle()), p3::Ru("Редактор"));  // own class after the ancestor
  EXPECT_EQ(p3::FromQString(f->BtCancel->text()), p3::Ru("Отмена"));
  EXPECT_EQ(p3::FromQString(f->BtApply->text()), p3::Ru("Применить"));
  EXPECT_EQ(f->BtApply->toolTip(), "own hint");
  EXPECT_EQ(p3::FromQString(f->ActApply->text()), p3::Ru("Применить всё"));
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(p3::FromQString(combo->itemText(2)), p3::Ru("три"));
  EXPECT_EQ(memo->toPlainText(), "a\nb");
  EXPECT_EQ(dlg->nameFilters(), QStringList{"Texts (*.txt)"});
  QAction* addRow = f->FrameRAEdit->Action("AddRow");
  EXPECT_EQ(p3::FromQString(addRow->text()), p3::Ru("Новая запись"));
  EXPECT_EQ(addRow->toolTip(), "frame hint");
  f->close();
}

// A radio group takes its caption and, in order, its buttons' texts from the
// items (extra items or buttons left alone); a labelled edit's caption goes
// to its label while its hint stays on the edit; an edit without a label
// keeps its text.
TEST_F(LangTexts, RadioGroupsAndLabelledEdits) {
  auto* f = new TK_FormRAEdit;
  TN_BaseForm::BaseFormInit(f, nullptr);
  auto* group = new QGroupBox("old", f);
  group->setObjectName("RGMode");
  std::vector<QRadioButton*> radios;
  for (const char* t : {"r1", "r2", "r3"}) radios.push_back(new QRadioButton(t, group));
  auto* label = new QLabel("Name:", f);
  auto* edit = new QLineEdit("typed", f);
  edit->setObjectName("LEdName");
  label->setBuddy(edit);
  auto* bare = new QLineEdit("bare", f);
  bare->setObjectName("EdBare");
  Fragment("TK_FormRAEdit", "RGMode.c=Режим\nRGMode.i=Быстро,\"Точно\"\nLEdName.c=Имя:\nLEdName.h=name hint\n"
                            "EdBare.c=lost");
  K_ApplyLangTextsToComponents(f);
  EXPECT_EQ(p3::FromQString(group->title()), p3::Ru("Режим"));
  EXPECT_EQ(p3::FromQString(radios[0]->text()), p3::Ru("Быстро"));
  EXPECT_EQ(p3::FromQString(radios[1]->text()), p3::Ru("Точно"));
  EXPECT_EQ(radios[2]->text(), "r3");
  EXPECT_EQ(p3::FromQString(label->text()), p3::Ru("Имя:"));
  EXPECT_EQ(edit->text(), "typed");
  EXPECT_EQ(edit->toolTip(), "name hint");
  EXPECT_EQ(bare->text(), "bare");
  f->close();
}

}  // namespace
