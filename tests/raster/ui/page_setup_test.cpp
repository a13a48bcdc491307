// The page set-up window on a fake A4 printer: margins placed by alignment,
// margin and size edits, the aspect companion, no margins, the printer's
// minimum margins, orientation and texts that are not numbers; after every
// operation Left + Width + Right is the page width and Top + Height +
// Bottom its height.
#include "raster/ui/page_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "export_fixture.h"
#include "platform/ui/messages_qt.h"

namespace {

struct PageSetupTest : ExportWindowTest {
  TN_PageSetupForm* F = nullptr;
  void Open(double w, double h, bool aspect = true) {
    F = N_CreatePageSetupForm({0, 0, 0, 0}, aspect, float(w), float(h), nullptr);
    F->show();
  }
  void Type(QLineEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  // The model and the edits agree and fill the page.
  void CheckInvariant() {
    EXPECT_NEAR(F->Margins.Left + F->ImageSize.X + F->Margins.Right, F->PageSize.X, 1e-9);
    EXPECT_NEAR(F->Margins.Top + F->ImageSize.Y + F->Margins.Bottom, F->PageSize.Y, 1e-9);
    EXPECT_EQ(F->edLeftMargin->text().trimmed().toDouble(), std::round(F->Margins.Left * 10) / 10);
    EXPECT_EQ(F->edImageWidth->text().trimmed().toDouble(), std::round(F->ImageSize.X * 10) / 10);
  }
  void ExpectMargins(double l, double t, double r, double b) {
    EXPECT_NEAR(F->Margins.Left, l, 1e-9);
    EXPECT_NEAR(F->Margins.Top, t, 1e-9);
    EXPECT_NEAR(F->Margins.Right, r, 1e-9);
    EXPECT_NEAR(F->Margins.Bottom, b, 1e-9);
    CheckInvariant();
  }
};

}  // namespace

TEST_F(PageSetupTest, MarginsPlaceTheImageByTheAlignments) {
  Open(100, 50);
  EXPECT_EQ(F->windowTitle(), "Page Setup");
  EXPECT_EQ(F->lbPaperSize->text(), "Page (X,Y): 210.0 x 297.0 mm");
  EXPECT_EQ(F->PrinterDPI[0], 254);
  ExpectMargins(0, 0, 110, 247);
  EXPECT_EQ(F->edRightMargin->text(), " 110.0");
  // centring keeps the old centre: from the left and top margins nothing moves
  F->mbHorAlign->setCurrentIndex(1);
  F->mbVertAlign->setCurrentIndex(1);
  QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
  ExpectMargins(0, 0, 110, 247);
  // from margins 0 the image is centred on the page
  QTest::mouseClick(F->bnNoMargins, Qt::LeftButton);
  QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
  ExpectMargins(55, 123.5, 55, 123.5);
  F->mbHorAlign->setCurrentIndex(2);
  F->mbVertAlign->setCurrentIndex(2);
  QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
  ExpectMargins(55, 123.5, 55, 123.5);  // the far margins kept
}

TEST_F(PageSetupTest, MarginEditsMoveOrResizeTheImage) {
  struct Case {
    bool fixed;
    double left, right, width;
  };
  for (const Case& c : {Case{true, 65, 45, 100}, Case{false, 65, 55, 90}}) {
    SCOPED_TRACE(c.fixed ? "fixed size" : "free size");
    Open(100, 50);
    F->mbHorAlign->setCurrentIndex(1);
    QTest::mouseClick(F->bnNoMargins, Qt::LeftButton);
    QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
    ExpectMargins(55, 0, 55, 247);
    if (c.fixed) QTest::mouseClick(F->cbFixedSize, Qt::LeftButton);
    EXPECT_EQ(F->edImageWidth->isEnabled(), !c.fixed);
    Type(F->edLeftMargin, "65");
    EXPECT_NEAR(F->Margins.Left, c.left, 1e-9);
    EXPECT_NEAR(F->Margins.Right, c.right, 1e-9);
    EXPECT_NEAR(F->ImageSize.X, c.width, 1e-9);
    CheckInvariant();
    // top and bottom the same way
    Type(F->edBottomMargin, "200");
    EXPECT_NEAR(F->Margins.Bottom, 200, 1e-9);
    EXPECT_NEAR(F->Margins.Top, c.fixed ? 47 : 0, 1e-9);
    CheckInvariant();
    F->close();
    ProcessDeferredDeletes();
  }
}

TEST_F(PageSetupTest, SizeEditsFollowTheAlignmentAndTheAspect) {
  Open(100, 50);
  F->mbHorAlign->setCurrentIndex(1);
  F->mbVertAlign->setCurrentIndex(1);
  QTest::mouseClick(F->bnNoMargins, Qt::LeftButton);
  QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
  ExpectMargins(55, 123.5, 55, 123.5);
  // 100 -> 120 centred: both horizontal margins by -10; the height follows
  // the aspect (0.5) and both vertical margins by -5
  Type(F->edImageWidth, "120");
  ExpectMargins(45, 118.5, 45, 118.5);
  EXPECT_NEAR(F->ImageSize.Y, 60, 1e-9);
  // without the aspect only the width changes, by the left alignment the right margin
  QTest::mouseClick(F->cbMantainAspect, Qt::LeftButton);
  F->mbHorAlign->setCurrentIndex(0);
  Type(F->edImageWidth, "100");
  ExpectMargins(45, 118.5, 65, 118.5);
  EXPECT_NEAR(F->ImageSize.Y, 60, 1e-9);
  // the height edit with the bottom alignment moves the top margin
  F->mbVertAlign->setCurrentIndex(2);
  Type(F->edImageHeight, "80");
  ExpectMargins(45, 98.5, 65, 118.5);
  // turning the aspect on shrinks the side that is too long (80 / 100 > 0.5)
  QTest::mouseClick(F->cbMantainAspect, Qt::LeftButton);
  EXPECT_NEAR(F->ImageSize.Y, 50, 1e-9);
  EXPECT_NEAR(F->ImageSize.X, 100, 1e-9);
  CheckInvariant();
}

TEST_F(PageSetupTest, NoMarginsAndPrinterMinMarginsFitTheAspect) {
  Open(100, 50);
  QTest::mouseClick(F->bnNoMargins, Qt::LeftButton);
  EXPECT_NEAR(F->ImageSize.X, 210, 1e-9);
  EXPECT_NEAR(F->ImageSize.Y, 105, 1e-9);
  ExpectMargins(0, 0, 0, 192);
  F->mbHorAlign->setCurrentIndex(1);
  F->mbVertAlign->setCurrentIndex(1);
  QTest::mouseClick(F->bnNoMargins, Qt::LeftButton);
  ExpectMargins(0, 96, 0, 96);
  // the fake's offsets: 5 mm left and top, 4 mm right, 6 mm bottom
  EXPECT_NEAR(F->MinMargins.Left, 5, 1e-9);
  EXPECT_NEAR(F->MinMargins.Top, 5, 1e-9);
  EXPECT_NEAR(F->MinMargins.Right, 4, 1e-9);
  EXPECT_NEAR(F->MinMargins.Bottom, 6, 1e-9);
  F->mbHorAlign->setCurrentIndex(0);
  F->mbVertAlign->setCurrentIndex(0);
  QTest::mouseClick(F->bnPrinterMinMargins, Qt::LeftButton);
  EXPECT_NEAR(F->ImageSize.X, 201, 1e-9);
  EXPECT_NEAR(F->ImageSize.Y, 100.5, 1e-9);
  ExpectMargins(5, 5, 4, 191.5);
}

TEST_F(PageSetupTest, OrientationAlwaysSetsThePrinter) {
  Open(100, 50);
  EXPECT_TRUE(F->rbPortrait->isChecked());
  const int32_t before = printer.orientationSets;
  QTest::mouseClick(F->rbPortrait, Qt::LeftButton);  // already set
  EXPECT_EQ(printer.orientationSets, before + 1);
  EXPECT_FALSE(printer.landscape);
  QTest::mouseClick(F->rbLandscape, Qt::LeftButton);
  EXPECT_TRUE(printer.landscape);
  EXPECT_NEAR(F->PageSize.X, 297, 1e-9);
  EXPECT_NEAR(F->PageSize.Y, 210, 1e-9);
  EXPECT_EQ(F->lbPaperSize->text(), "Page (X,Y): 297.0 x 210.0 mm");
  // margins and size are not recomputed until asked
  EXPECT_NEAR(F->Margins.Right, 110, 1e-9);
  QTest::mouseClick(F->bnOriginalSize, Qt::LeftButton);
  ExpectMargins(0, 0, 197, 160);
  // the printer set-up dialog, then the delayed refresh
  printer.landscape = false;
  QTest::mouseClick(F->bnPrinterSetup, Qt::LeftButton);
  EXPECT_EQ(printer.setups, 1);
  EXPECT_TRUE(F->Timer.isActive());
  QTRY_VERIFY_WITH_TIMEOUT(!F->Timer.isActive(), 5000);
  EXPECT_TRUE(F->rbPortrait->isChecked());
  EXPECT_NEAR(F->PageSize.X, 210, 1e-9);
}

TEST_F(PageSetupTest, TextThatIsNotANumberChangesNothing) {
  Open(100, 50);
  const TDRect m = F->Margins;
  const TDPoint s = F->ImageSize;
  for (QLineEdit* e : {F->edLeftMargin, F->edTopMargin, F->edImageWidth, F->edImageHeight}) {
    SCOPED_TRACE(e->objectName().toStdString());
    msgs->log.clear();
    Type(e, "12a");
    EXPECT_EQ(F->Margins, m);
    EXPECT_EQ(F->ImageSize, s);
    ASSERT_FALSE(msgs->log.empty());
    EXPECT_NE(msgs->log.back().find("is not a valid floating point value"), std::string::npos) << msgs->log.back();
  }
}

TEST_F(PageSetupTest, OKAndCancelAnswerTheModalRun) {
  for (int32_t answer : {1, 2}) {
    Open(100, 50);
    QTimer::singleShot(0, F, [&] { QTest::mouseClick(answer == 1 ? F->bnOK : F->bnCancel, Qt::LeftButton); });
    EXPECT_EQ(F->ShowModal(), answer);
    ProcessDeferredDeletes();
  }
}

// An image larger than the page: turned with the page when it lies the other
// way, shrunk to the page with its aspect kept, no margin below 0; Cancel
// gives the printer its orientation back, OK keeps the turned page.
TEST_F(PageSetupTest, AnImageLargerThanThePageIsFittedToIt) {
  struct Case {
    double w, h;
    int32_t answer;
    bool turned;
    double fitW, fitH;
  };
  for (const Case& c : {Case{300, 200, 2, true, 297, 198}, Case{300, 200, 1, true, 297, 198},
                        Case{150, 400, 2, false, 297 * 150.0 / 400, 297}, Case{210, 297, 2, false, 210, 297}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " answered " << c.answer);
    printer.landscape = false;
    Open(c.w, c.h);
    EXPECT_EQ(F->rbLandscape->isChecked(), c.turned);
    EXPECT_NEAR(F->ImageSize.X, c.fitW, 1e-6);
    EXPECT_NEAR(F->ImageSize.Y, c.fitH, 1e-6);
    CheckInvariant();
    for (double m : {F->Margins.Left, F->Margins.Top, F->Margins.Right, F->Margins.Bottom}) EXPECT_GE(m, -1e-9);
    QTimer::singleShot(0, F, [&] { QTest::mouseClick(c.answer == 1 ? F->bnOK : F->bnCancel, Qt::LeftButton); });
    EXPECT_EQ(F->ShowModal(), c.answer);
    EXPECT_EQ(printer.landscape, c.turned && c.answer == 1);
    ProcessDeferredDeletes();
  }
  printer.landscape = false;
}
