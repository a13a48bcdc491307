// Cell viewers and editors in the grid as a real window on the X display: a
// colour cell, a colour array in stripes, a reference with its object's
// icon and the date-time picker open over its cell, with the tree selection
// window and the plain text editor below it; the windows' own pictures
// (QWidget::grab) are saved together as <build>/artifacts/cells.png.
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cstring>

#include "forms/cell_fixture.h"
#include "forms/field_cells.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/inline_editors.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/text_editors.h"
#include "forms/ui/tree_select.h"
#include "tree/typed_values.h"

using namespace celltest;

namespace {

// Draws colour, colour array, reference and date-time cells in a shown grid and checks the result
// in a grabbed picture. The test fills three records straight in the cells' memory, attaches a
// viewer or an editor to each of these columns, opens the picker and grabs the frame.
// SelectionAndEditorPicture supplies a second picture, which is joined below the first and saved,
// while HasColour searches only the grid's picture. The application must exist before the widgets,
// and the referenced object and the button form are kept until the frame is gone.
struct CellsOnX : CellTypesTest {};

// Looks for one pixel of exactly colour c, so a blended edge does not count. The area is first
// clipped to the picture; one wholly outside it leaves no rows to scan and gives false.
bool HasColour(const QImage& img, const QRect& area, QColor c) {
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

// The tree selection window over a small tree, its node at the path
// current, and the plain text editor with a text, as real windows; their
// own pictures side by side.
QImage SelectionAndEditorPicture() {
  auto* root = new TN_UDBase;
  root->ObjName = "Atlas";
  // This function holds one reference itself and gives it back through ReleaseRef at the end.
  root->RefCounter = 1;
  auto add = [](TN_UDBase* parent, const char* n) {
    auto* o = new TN_UDBase;
    o->ObjName = n;
    return parent->AddOneChild(o);
  };
  TN_UDBase* maps = add(root, "Maps");
  add(maps, "Regions");
  add(maps, "Districts");
  add(root, "Tables");
  // Stays a null image if either window is not exposed in time; the caller asserts on that.
  QImage both;
  TK_FormSelectUDB* sel = K_PrepSelectUDBForm(root, "Maps\\Regions");
  sel->setWindowTitle(QStringLiteral("Select object"));
  sel->setGeometry(30, 300, 320, 300);
  sel->show();
  TN_PlainEditorForm* editor = N_GetPlainEditorForm(nullptr);
  editor->SetText("Regions;Population\r\nNorth;1200\r\nSouth;800");
  editor->setGeometry(380, 300, 360, 260);
  editor->show();
  const bool exposed = QTest::qWaitForWindowExposed(sel, 5000) && QTest::qWaitForWindowExposed(editor, 5000);
  EXPECT_TRUE(exposed);
  TN_VNode* cur = sel->CurNode();
  EXPECT_TRUE(cur && cur->VNUDObj->ObjName.str() == "Regions");
  if (exposed) {
    // Exposed does not mean fully painted, so events are handled a little longer before the grab.
    QTest::qWait(200);
    const QImage a = sel->grab().toImage(), b = editor->grab().toImage();
    // Wide enough for both with a gap of 10 pixels and as high as the taller one: pictures of 320
    // by 300 and 360 by 260 make one of 690 by 300.
    both = QImage(a.width() + 10 + b.width(), std::max(a.height(), b.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter g(&both);
    g.drawImage(0, 0, a);
    g.drawImage(a.width() + 10, 0, b);
  }
  editor->close();
  K_FreeSelectUDBForm();
  // No event loop is running here to do it, so deletions put off by closing are carried out by
  // hand, before the tree that the selection window shows is released.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TN_UDBase::ReleaseRef(root);
  return both;
}

TEST_F(CellsOnX, GridWithCellsShownAndItsPictureSaved) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto* buttons = new TN_ButtonsForm;
  // The global button form is swapped for the length of the test and put back before buttons is
  // deleted, so the global does not end up pointing to a deleted form.
  TN_ButtonsForm* savedButtons = N_ButtonsForm;
  N_ButtonsForm = buttons;
  auto* obj = new TN_UDBase;
  obj->RefCounter = 1;
  obj->ObjName = "Region";
  {
    TK_FrameRAEdit frame;
    frame.resize(1100, 220);
    TK_FRAData data(&frame);
    Prepare(data, 3);
    for (int32_t r = 0; r < 3; ++r) {
      // The low byte is red: 0x40C0FF is red FF, green C0, blue 40, the colour looked for in
      // record 0 below.
      const int32_t c = r == 0 ? 0x40C0FF : r == 1 ? 0x00A000 : 0x800000;
      std::memcpy(frame.CellPtr(FieldIndex("Colour"), r), &c, 4);
      TK_RArray* a = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isColor, 0));
      const int32_t cs[3] = {0x0000FF, 0x00FF00, 0xFF0000};
      // The order turns by one with each record: record 1 gets 0x00FF00, 0xFF0000, 0x0000FF, that
      // is green, blue, red. So each record holds all three colours.
      for (int i = 0; i < 3; ++i) std::memcpy(a->ElemPtr(i), &cs[(i + r) % 3], 4);
      K_PutRArrayAt(frame.CellPtr(FieldIndex("Colours"), r), a);
      ASSERT_TRUE(K_SetUDRefField(frame.CellPtr(FieldIndex("Ref"), r), obj, true));
      // Days count from 30 December 1899 with the time as the fraction, so record 1 holds 44001.5,
      // noon of day 44001.
      const double day = 44000.5 + r;
      std::memcpy(frame.CellPtr(FieldIndex("Stamp"), r), &day, 8);
    }
    UseVE(frame, FieldIndex("Colour"), new TK_RAFColorViewer, nullptr);
    UseVE(frame, FieldIndex("Colours"), new TK_RAFColorArrayViewer, nullptr);
    UseVE(frame, FieldIndex("Ref"), new TK_RAFUDRefViewer1, nullptr, "@:");
    auto* picker = new TK_RAFDateTimePicEditor;
    UseVE(frame, FieldIndex("Stamp"), nullptr, picker);
    // The values were written directly into memory, past the frame, so it is told of each changed
    // cell.
    for (const char* f : {"Colour", "Colours", "Ref", "Stamp"})
      for (int32_t r = 0; r < 3; ++r) frame.CellChanged(FieldIndex(f), r);
    (*frame.Columns)[size_t(FieldIndex("Colours"))].DataWidthAdd = 45;  // stripes have no text to measure
    frame.SetColResizeByDataExecute();  // every column as wide as its data
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 5000));
    // Grid positions here are one higher than field and record indexes, so row 2 is record 1,
    // whose value the picker must show.
    frame.SetCurCell(FieldIndex("Stamp") + 1, 2);
    frame.ShiftState = 0;
    frame.CallCellEditor();
    ASSERT_TRUE(picker->Picker);
    ASSERT_TRUE(picker->Picker->isVisible());
    QTest::qWait(200);
    const QPixmap shot = frame.grab();
    ASSERT_FALSE(shot.isNull());
    const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
    const QImage windows = SelectionAndEditorPicture();
    ASSERT_FALSE(windows.isNull());
    QImage all(std::max(shot.width(), windows.width()), shot.height() + 10 + windows.height(), QImage::Format_RGB32);
    all.fill(Qt::white);
    {
      // The inner block ends the painter before the image is saved.
      QPainter g(&all);
      g.drawPixmap(0, 0, shot);
      g.drawImage(0, shot.height() + 10, windows);
    }
    ASSERT_TRUE(all.save(dir.filePath("cells.png")));
    const QImage img = shot.toImage();
    // visualRect gives positions inside the grid's viewport, while the picture covers the whole
    // frame, so cell rectangles are moved by this offset.
    const QPoint origin = frame.SGrid->viewport()->mapTo(&frame, QPoint(0, 0));
    auto cellArea = [&](const char* field, int32_t rec) {
      const QRect r = frame.SGrid->visualRect(frame.SGrid->model()->index(rec, FieldIndex(field)));
      return r.translated(origin);
    };
    // the swatch, the three stripes, the icon before the name
    EXPECT_TRUE(HasColour(img, cellArea("Colour", 0), QColor(0xFF, 0xC0, 0x40)));
    for (QColor c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
      EXPECT_TRUE(HasColour(img, cellArea("Colours", 1), c)) << c.name().toStdString();
    const QImage icon = buttons->IconsList[obj->GetImgInd()].toImage();
    const QRect refCell = cellArea("Ref", 0);
    // One pixel from inside the icon serves as the sample, and only the first 20 pixels of the
    // cell are searched, to keep most of the name's text out of it.
    const QColor iconPixel = icon.pixelColor(8, 8);
    EXPECT_TRUE(HasColour(img, QRect(refCell.left(), refCell.top(), 20, refCell.height()), iconPixel));
    // the picker over its cell, showing the value
    EXPECT_TRUE(picker->Picker->geometry().intersects(
        frame.SGrid->visualRect(frame.SGrid->model()->index(1, FieldIndex("Stamp")))));
    EXPECT_EQ(picker->Picker->dateTime().date(), QDate(1899, 12, 30).addDays(44001));
    frame.close();
    // The references are cleared while the frame still gives the cells' addresses, and before obj
    // itself is released.
    for (int32_t r = 0; r < 3; ++r) K_SetUDRefField(frame.CellPtr(FieldIndex("Ref"), r), nullptr, true);
  }
  TN_UDBase::ReleaseRef(obj);
  N_ButtonsForm = savedButtons;
  delete buttons;
  // Emptied while the application still exists, so no entry is carried over to a later test.
  K_RAFIconList() = {};
}

}  // namespace
