// The dialog cell editors in the grid window offscreen: the colour dialog
// scripted through its interface (read-only columns keep their value), the
// text editor on a multi-line string and on a string array, and the
// external-editor button showing the caption of the editor's action.
#include "forms/ui/field_editors.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstring>
#include <optional>

#include "cell_forms_fixture.h"
#include "forms/hooks.h"
#include "forms/ui/dialogs.h"
#include "hooks_scope.h"
#include "forms/ui/startup_forms.h"
#include "platform/ui/messages_qt.h"

using namespace celltest;

namespace {

struct FieldEditors : CellFormsTest {
  TK_ScriptedColorDialog colors;
  std::optional<p3test::HooksScope<TK_ColorDialogHooks>> colorScope;
  void SetUp() override {
    CellFormsTest::SetUp();
    colorScope.emplace(K_SetColorDialogHooks,
                       TK_ColorDialogHooks{[this](int32_t& color) { return colors.Execute(color); }});
  }
  void TearDown() override {
    colorScope.reset();
    CellFormsTest::TearDown();
  }
  static int32_t IntAt(const void* p) {
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Runs when the text editor is shown modally: its text replaced, then OK
  // (or Cancel).
  static void AnswerTextEditor(const QString& text, bool ok) {
    WhenModal([text, ok] {
      auto* f = qobject_cast<TK_FormTextEdit*>(QApplication::activeModalWidget());
      if (!f) return;
      f->MMemo->setPlainText(text);
      (ok ? f->BtOK : f->BtCancel)->click();
    });
  }
};

TEST_F(FieldEditors, ColourDialog) {
  UseVE(Frame(), FieldIndex("Colour"), nullptr, new TK_RAFColorDialogEditor);
  const int32_t start = 0x102030;
  std::memcpy(Cell("Colour", 0), &start, 4);
  colors.Push(0x00FF00);
  StartOn("Colour", 0);
  ASSERT_EQ(colors.Calls.size(), 1u);
  EXPECT_EQ(colors.Calls[0], start);
  EXPECT_EQ(IntAt(Cell("Colour", 0)), 0x00FF00);
  EXPECT_EQ(changes, 1);
  colors.Push(std::nullopt);  // cancelled
  StartOn("Colour", 0);
  EXPECT_EQ(IntAt(Cell("Colour", 0)), 0x00FF00);
  EXPECT_EQ(changes, 1);
  // a read-only column: the dialog answers, the value stays
  TK_RAFColorDialogEditor ed;
  ed.Frame = &Frame();
  Col("Colour").Flags.Include(K_racReadOnly);
  colors.Push(0x0000FF);
  EXPECT_FALSE(ed.Edit(Cell("Colour", 0)));
  EXPECT_EQ(colors.Calls.size(), 3u);
  EXPECT_EQ(IntAt(Cell("Colour", 0)), 0x00FF00);
}

// A string gets the text without its final line break; an array one element
// per line, made when the field held none.
TEST_F(FieldEditors, MultiLineTextAndStringArrays) {
  UseVE(Frame(), FieldIndex("Text"), nullptr, new TK_RAFSArrayEditor);
  UseVE(Frame(), FieldIndex("Lines"), nullptr, new TK_RAFSArrayEditor);
  Col("Text").Caption = "Note";
  K_RAFSetStringAt(Cell("Text", 0), "first\r\nsecond");
  QString shown, caption;
  WhenModal([&] {
    auto* f = qobject_cast<TK_FormTextEdit*>(QApplication::activeModalWidget());
    if (!f) return;
    shown = f->MMemo->toPlainText();
    caption = f->windowTitle();
    f->MMemo->setPlainText("one\ntwo\n");
    f->BtOK->click();
  });
  StartOn("Text", 0);
  EXPECT_EQ(shown, "first\nsecond");
  EXPECT_TRUE(caption.contains("Note")) << p3::FromQString(caption);
  EXPECT_EQ(StrOf(Cell("Text", 0)), "one\r\ntwo");
  EXPECT_EQ(changes, 1);
  AnswerTextEditor("dropped", false);
  StartOn("Text", 0);
  EXPECT_EQ(StrOf(Cell("Text", 0)), "one\r\ntwo");
  EXPECT_EQ(changes, 1);

  ASSERT_EQ(K_GetRArrayAt(Cell("Lines", 0)), nullptr);
  AnswerTextEditor("a\nb b\n\nc", true);
  StartOn("Lines", 0);
  const TK_RArray* a = K_GetRArrayAt(Cell("Lines", 0));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->ElemCount, 4);
  const char* want[] = {"a", "b b", "", "c"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StrOf(a->ElemPtr(i)), want[i]) << i;
  // the lines come back one per element; fewer lines shorten the array
  WhenModal([&] {
    auto* f = qobject_cast<TK_FormTextEdit*>(QApplication::activeModalWidget());
    if (!f) return;
    shown = f->MMemo->toPlainText();
    f->MMemo->setPlainText("z");
    f->BtOK->click();
  });
  StartOn("Lines", 0);
  EXPECT_EQ(shown, "a\nb b\n\nc\n");
  a = K_GetRArrayAt(Cell("Lines", 0));
  ASSERT_EQ(a->ElemCount, 1);
  EXPECT_EQ(StrOf(a->ElemPtr(0)), "z");
  // no lines into a field without an array: it stays without one
  AnswerTextEditor("", true);
  StartOn("Lines", 1);
  EXPECT_EQ(K_GetRArrayAt(Cell("Lines", 1)), nullptr);
}

TEST(RAFTextWithoutLastBreak, OnlyTheFinalBreakGoes) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"a\r\n", "a"}, Case{"a\n", "a"}, Case{"a\r\n\r\n", "a\r\n"}, Case{"a", "a"},
                        Case{"", ""}, Case{"\r\n", ""}})
    EXPECT_EQ(K_RAFTextWithoutLastBreak(c.in), c.out) << c.in;
}

// The external-editor button of a cell shows the caption and image of the
// action named as its editor's class.
TEST_F(FieldEditors, ExternalEditorButtonShowsTheEditorsAction) {
  TN_ButtonsForm* saved = N_ButtonsForm;
  auto* buttons = new TN_ButtonsForm;
  N_ButtonsForm = buttons;
  struct Case {
    const char* field;
    TK_RAFEditor* editor;
    const char* captionUtf8;
  };
  for (const Case& c : {Case{"Colour", new TK_RAFColorDialogEditor, "Выбор цвета (Windows) ..."},
                        Case{"Lines", new TK_RAFSArrayEditor, "Редактирование многострочного текста ..."}}) {
    UseVE(Frame(), FieldIndex(c.field), nullptr, c.editor);
    Col(c.field).Flags.Include(K_racEditButton);
    Frame().GridClick(FieldIndex(c.field) + 1, 1);
    EXPECT_FALSE(Frame().BtExtEditor->isHidden()) << c.field;
    EXPECT_EQ(Frame().BtExtEditor->toolTip(), QString::fromUtf8(c.captionUtf8)) << c.field;
    EXPECT_FALSE(Frame().BtExtEditor->icon().isNull()) << c.field;
  }
  // the action list: captions and images of the table
  struct Look {
    const char* cls;
    const char* captionUtf8;
    int image;
  };
  for (const Look& l : {Look{"TK_RAFUDEditor", "Редактирование содержимого объекта ...", 128},
                        Look{"TK_RAFUDRAEditor", "Редактирование содержимого объекта ...", 180},
                        Look{"TK_RAFFNameEditor1", "Выбор имени файла ...", 1},
                        Look{"TK_RAFExtCmBEditor", "Выбор из списка ...", 179},
                        Look{"TK_RAFUDCSProjEditor1", "Выбор проекции из дерева БД ...", 177},
                        Look{"TK_RAFVArrayEditor", "Преобразовать VArray", 44}}) {
    const QAction* a = buttons->EditorAction(l.cls);
    ASSERT_NE(a, nullptr) << l.cls;
    EXPECT_EQ(a->text(), QString::fromUtf8(l.captionUtf8)) << l.cls;
    EXPECT_EQ(a->icon().pixmap(16, 16).toImage(), buttons->ButtonsList[l.image].toImage()) << l.cls;
  }
  EXPECT_EQ(buttons->EditorAction("TK_RAFDateTimePicEditor"), nullptr);
  EXPECT_EQ(buttons->EditorAction("TK_RAFUDCSProjEditor"), nullptr);
  N_ButtonsForm = saved;
  delete buttons;
  K_RAFIconList() = {};
}

}  // namespace
