// The record-array grid as a real window on the X display: the fixture
// records through their "...Form" description (a separator column), a
// column of ticks, a coloured column and marks; the window's own picture
// (QWidget::grab) is saved as <build>/artifacts/grid-frame.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "forms/ui/grid_frame.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

struct GridOnX : GridTypesTest {};

TEST_F(GridOnX, FrameShownAndItsPictureSaved) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  const TK_SPLDataType rec = TypeOf("TGridRec");
  TK_UDFieldsDescr* d = K_GetTypeDescr(rec.TypeCode);
  TK_RArray* records = K_RCreateByTypeCode(8, 0, rec);
  std::string err;
  for (int32_t i = 0; i < 8; ++i) {
    auto* p = static_cast<uint8_t*>(records->ElemPtr(i));
    const int32_t v = i * 7;
    std::memcpy(p + d->FDFieldsArray[size_t(d->IndexOfField("Int"))].FieldPos, &v, 4);
    K_SPLValueFromString(p + d->FDFieldsArray[size_t(d->IndexOfField("Str"))].FieldPos,
                         "text " + std::to_string(i), err, TK_SPLDataType(K_isString, 0));
    p[d->FDFieldsArray[size_t(d->IndexOfField("Kind"))].FieldPos] = uint8_t(i % 3);
  }
  uint8_t slot[4];
  K_PutRArrayAt(slot, records);
  {
    TK_FrameRAEdit frame;
    frame.resize(640, 280);
    TK_FRAData data(&frame);
    data.PrepFrameByFDTypeName({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, 0, "",
                               "Grid records", TK_SPLDataType(rec.TypeCode, K_ffArray), slot);
    ASSERT_EQ(frame.ColCount, 5);
    TK_RAFCArray& cols = *frame.Columns;
    cols[0].Flags.Include(K_racSwitchBits);  // odd numbers ticked
    cols[0].SwitchMask = 1;
    cols[1].Flags.Include(K_racUseColors);
    cols[1].Flags.Include(K_racDirectColor);
    cols[1].ColorInd = 0x40C0FF;
    cols[3].LineWidth = 2;
    cols[3].LineColor = 0x0000C0;
    frame.ToggleRowMark(2);
    frame.ToggleColMark(1);
    frame.SetGridSelection(4, 4, 5, 4);
    data.FrDescr.SepWidth = 10;  // the separator: a raised bar
    frame.RebuildGridInfo();
    ASSERT_EQ(frame.GridColWidth(3), 10 + 1);
    // data texts are never shortened in the widths they were measured for
    EXPECT_EQ(frame.GridColWidth(2) - 1, frame.DataLineWidth(1));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 5000));
    QTest::qWait(200);
    const QPixmap shot = frame.grab();
    ASSERT_FALSE(shot.isNull());
    const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
    ASSERT_TRUE(shot.save(dir.filePath("grid-frame.png")));
    // the coloured column is there
    const QImage img = shot.toImage();
    bool orange = false;
    for (int y = 0; y < img.height() && !orange; y += 3)
      for (int x = 0; x < img.width() && !orange; x += 3) orange = img.pixel(x, y) == QColor(0xFF, 0xC0, 0x40).rgb();
    EXPECT_TRUE(orange);
    frame.close();
  }
  TK_RArray::ARelease(records);
}

}  // namespace
