// The record-array editor window as a real window on the X display over the
// fixture records after an edit (the changed look: OK, Apply enabled); its
// own picture (QWidget::grab) is saved as <build>/artifacts/ra-editor.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "forms/form_state.h"
#include "forms/grid_fixture.h"
#include "forms/ui/record_editor.h"
#include "platform/ini_file.h"
#include "base/ini_values.h"
#include "platform/format.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// Opens the record-array editor without blocking, over an array placed in a four-byte slot, and
// checks the real window. Both tests keep one order: application, ini and form framework first,
// then the array and the edit context, then K_RAEditByCont, whose window is picked up as the last
// of the application's forms. One test edits a cell and checks the changed state, the other checks
// column captions and widths. On the way out the window goes first, then the framework, the ini
// pointer and the array.
struct RAEditorOnX : GridTypesTest {};

TEST_F(RAEditorOnX, ChangedEditorShownAndItsPictureSaved) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3::TMemIniFile ini;
  // ini is a local, so the global pointer to it is set before the framework starts and cleared
  // only after the framework is freed.
  N_CurMemIni = &ini;
  N_InitFormFramework();

  const TK_SPLDataType rec = TypeOf("TGridRec");
  TK_UDFieldsDescr* d = K_GetTypeDescr(rec.TypeCode);
  TK_RArray* records = K_RCreateByTypeCode(6, 0, rec);
  std::string err;
  for (int32_t i = 0; i < 6; ++i) {
    auto* p = static_cast<uint8_t*>(records->ElemPtr(i));
    const int32_t v = 10 + i;
    // The field is found by its byte offset within the record; memcpy needs no alignment there.
    std::memcpy(p + d->FDFieldsArray[size_t(d->IndexOfField("Int"))].FieldPos, &v, 4);
    K_SPLValueFromString(p + d->FDFieldsArray[size_t(d->IndexOfField("Str"))].FieldPos,
                         "record " + std::to_string(i), err, TK_SPLDataType(K_isString, 0));
  }
  uint8_t slot[4];
  K_PutRArrayAt(slot, records);
  {
    TK_RAEditContext c;
    // Initialises the context, so it has to come before the fields set below.
    K_InitRAEditFuncCont(c);
    c.AddModes = {K_ramFieldsInCols, K_ramAddRows, K_ramInsRows};
    // With this set the call returns while the window is still open, so the test can go on to work
    // with it.
    c.NonModal = 1;
    c.Cont.Caption = "Grid records";
    c.Cont.DataType = TK_SPLDataType(rec.TypeCode, K_ffArray);
    EXPECT_FALSE(K_RAEditByCont(slot, c));
    auto* f = qobject_cast<TK_FormRAEdit*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    f->resize(720, 320);
    f->FrameRAEdit->SetCurCell(1, 2);
    // Column 1, row 2 of the grid is column 0 of record 1, so the edit goes to the cell just made
    // current.
    ASSERT_TRUE(f->FrameRAEdit->SetValueFromText("99", f->FrameRAEdit->CellPtr(0, 1)));
    EXPECT_EQ(f->BtOK->text(), "OK");
    EXPECT_TRUE(f->BtApply->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 5000));
    QTest::qWait(200);
    EXPECT_EQ(f->FrameRAEdit->CellText(0, 1), "99");
    const QPixmap shot = f->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 215);
    const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
    ASSERT_TRUE(shot.save(dir.filePath("ra-editor.png")));
    // The answer has to be in place before close is called. f can still be read after that, since
    // its deletion waits for the posted events below.
    f->SaveAnswer = 7;
    f->close();
    EXPECT_TRUE(f->IsClosed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
  // Read back from the slot rather than taken from records, so the array released is the one the
  // slot holds now.
  TK_RArray::ARelease(K_GetRArrayAt(slot));
}

}  // namespace

namespace {

// A plain array (elements of a base type) in the record-array editor: each
// element's column is captioned by its index, shown whole however short
// the values (<build>/artifacts/ra-editor-plain.png).
TEST_F(RAEditorOnX, PlainArrayLinesAreCaptionedByTheirIndexes) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  N_InitFormFramework();
  TK_RArray* ints = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isInteger, 0));
  // Gives 7, 14 and 21, at most two digits, so the values are shorter than a caption such as
  // "000)" and a column sized by them alone could cut it off.
  for (int32_t i = 0; i < 3; ++i) *static_cast<int32_t*>(ints->ElemPtr(i)) = 7 * (i + 1);
  uint8_t slot[4];
  K_PutRArrayAt(slot, ints);
  {
    TK_RAEditContext c;
    K_InitRAEditFuncCont(c);
    c.NonModal = 1;
    c.Cont.Caption = "Plain";
    c.Cont.DataType = TK_SPLDataType(K_isInteger, K_ffArray);
    EXPECT_FALSE(K_RAEditByCont(slot, c));
    auto* f = qobject_cast<TK_FormRAEdit*>(K_AppForms().back());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 5000));
    TK_FrameRAEdit* g = f->FrameRAEdit;
    QAbstractItemModel* m = g->SGrid->model();
    // No AddModes are set here, unlike in the test above, and the three elements make three
    // columns.
    ASSERT_EQ(m->columnCount(), 3);
    for (int k = 0; k < 3; ++k) {
      const QString index = m->headerData(k, Qt::Horizontal).toString();
      // The index is padded with zeros to three digits: k = 2 gives "002)". Blanks around the
      // caption are left out of this comparison but count in the width check.
      EXPECT_EQ(index.trimmed().toStdString(), p3::Format("%.3d)", k));
      // wide enough to be read whole
      EXPECT_GE(g->SGrid->columnWidth(k), g->SGrid->fontMetrics().horizontalAdvance(index)) << k;
    }
    f->grab().save(QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/ra-editor-plain.png"));
    f->SaveAnswer = 7;
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
  TK_RArray::ARelease(K_GetRArrayAt(slot));
}

}  // namespace
