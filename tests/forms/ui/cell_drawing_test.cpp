// Cells drawn by the grid on a QImage in Liberation Sans against control
// images built from the drawing rules: the tick of a switch cell, the edge
// line, the object icon before a reference's name and the text colour
// chosen for contrast with the background. A few pixels of tolerance allow
// for glyph rasterising.
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cstring>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/startup_forms.h"
#include "form_helpers.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

constexpr int kW = 80, kH = 21;

struct CellDrawing : GridTypesTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  std::string err;
  QFont font;
  TN_ButtonsForm* buttons = nullptr;
  TN_ButtonsForm* savedButtons = nullptr;
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    ASSERT_TRUE(QFontDatabase::families().contains("Liberation Sans")) << "fonts-liberation2 is not installed";
    font = QFont("Liberation Sans");
    font.setPixelSize(13);
    savedButtons = N_ButtonsForm;
    buttons = new TN_ButtonsForm;
    N_ButtonsForm = buttons;
    const TK_SPLDataType rec = TypeOf("TGridRec");
    records = K_RCreateByTypeCode(2, 0, rec);
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    N_ButtonsForm = savedButtons;
    delete buttons;
    K_RAFIconList() = {};
    TK_RArray::ARelease(records);
    GridTypesTest::TearDown();
  }
  // Field index of the fixture record by name.
  int32_t Field(const char* name) { return K_GetTypeDescr(TypeOf("TGridRec").TypeCode)->IndexOfField(name); }
  QImage Blank(QColor c) {
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(c);
    return img;
  }
  QImage Drawn(TK_FrameRAEdit& frame, int32_t field, int32_t record) {
    QImage img = Blank(Qt::magenta);
    QPainter p(&img);
    p.setFont(font);
    frame.DrawDataCell(p, QRect(0, 0, kW, kH), field + 1, record + 1, false);
    return img;
  }
  // Pixels that differ by more than a third of a channel's range.
  static int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        n += std::abs(p.red() - q.red()) > 85 || std::abs(p.green() - q.green()) > 85 ||
             std::abs(p.blue() - q.blue()) > 85;
      }
    return n;
  }
  static int Marked(const QImage& img, QColor bg) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != bg;
    return n;
  }
  void Text(QImage& img, const QRect& box, const QString& text, Qt::Alignment a, QColor c) {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(c);
    p.drawText(box, a | Qt::AlignVCenter, text);
  }
};

TEST_F(CellDrawing, TickAndEdgeLine) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "", "",
                         TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
  const int32_t fInt = Field("Int"), fDbl = Field("Dbl");
  const int32_t odd = 5, even = 4;
  std::memcpy(frame.CellPtr(fInt, 0), &odd, 4);  // bit 0 set
  std::memcpy(frame.CellPtr(fInt, 1), &even, 4);  // bit 0 clear
  TK_RAFColumn& ints = (*frame.Columns)[size_t(fInt)];
  ints.Flags.Include(K_racSwitchBits);
  ints.SwitchMask = 1;
  // the tick: black, pen 2, from the middle x at bottom - 4
  QImage tick = Blank(Qt::white);
  {
    QPainter p(&tick);
    p.setPen(QPen(Qt::black, 2));
    const int x = kW / 2;
    p.drawLine(x, kH - 4, x - 3, kH - 10);
    p.drawLine(x, kH - 4, x + 5, kH - 14);
  }
  const QImage ticked = Drawn(frame, fInt, 0);
  EXPECT_GT(Marked(tick, Qt::white), 20);
  EXPECT_LE(Differing(ticked, tick), 2);
  EXPECT_EQ(Differing(Drawn(frame, fInt, 1), Blank(Qt::white)), 0);  // no tick, no text
  // the edge line of width 3 at the right edge, the value right-aligned
  TK_RAFColumn& dbls = (*frame.Columns)[size_t(fDbl)];
  dbls.LineWidth = 3;
  dbls.LineColor = 0x0000FF;  // $00BBGGRR: red
  const double value = 2.5;
  std::memcpy(frame.CellPtr(fDbl, 0), &value, 8);
  QImage edge = Blank(Qt::white);
  Text(edge, QRect(4, 0, kW - 8, kH), "2.5", Qt::AlignRight, Qt::black);
  {
    QPainter p(&edge);
    p.setPen(QPen(QColor(255, 0, 0), 3));
    p.drawLine(kW - 2, 0, kW - 2, kH - 2);
  }
  EXPECT_LE(Differing(Drawn(frame, fDbl, 0), edge), 3);
}

TEST_F(CellDrawing, IconBeforeTheNameAndContrastText) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "", "",
                         TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
  auto* obj = new TN_UDBase;
  obj->RefCounter = 1;
  obj->ObjName = "Obj1";
  const int32_t fObj = Field("Obj"), fStr = Field("Str");
  ASSERT_TRUE(K_SetUDRefField(frame.CellPtr(fObj, 0), obj, false));
  frame.CellChanged(fObj, 0);
  const int icon = obj->GetImgInd();
  ASSERT_GT(icon, 0);
  ASSERT_LT(icon, buttons->IconsList.size());
  // the icon at left + 1, centred; the name 18 pixels further right
  QImage expected = Blank(Qt::white);
  {
    QPainter p(&expected);
    p.drawPixmap(1, kH / 2 - 8, buttons->IconsList[icon]);
  }
  Text(expected, QRect(18 + 4, 0, kW - 18 - 8, kH), "Obj1", Qt::AlignLeft, Qt::black);
  EXPECT_LE(Differing(Drawn(frame, fObj, 0), expected), 3);
  EXPECT_EQ(frame.TextWidth("Obj1") + 18 + 2 * frame.CellMargin, frame.DataLineWidth(fObj));
  K_SetUDRefField(frame.CellPtr(fObj, 0), nullptr, false);
  TN_UDBase::ReleaseRef(obj);

  // a direct colour: white gives black text, mid-grey white text
  K_SPLValueFromString(frame.CellPtr(fStr, 0), "www", err, TK_SPLDataType(K_isString, 0));
  frame.CellChanged(fStr, 0);
  TK_RAFColumn& str = (*frame.Columns)[size_t(fStr)];
  str.Flags.Include(K_racUseColors);
  str.Flags.Include(K_racDirectColor);
  struct Case {
    int32_t bg;
    QColor back, text;
  };
  for (const Case& c : {Case{0xFFFFFF, Qt::white, Qt::black}, Case{0x808080, QColor(128, 128, 128), Qt::white},
                        Case{0x00C0FF, QColor(255, 192, 0), Qt::white},
                        Case{0x80FFFF, QColor(255, 255, 128), Qt::black}}) {
    str.ColorInd = c.bg;
    QImage want = Blank(c.back);
    Text(want, QRect(4, 0, kW - 8, kH), "www", Qt::AlignLeft, c.text);
    EXPECT_GT(Marked(want, c.back), 10);
    EXPECT_LE(Differing(Drawn(frame, fStr, 0), want), 3) << std::hex << c.bg;
  }
}

}  // namespace
