// The main form as a real window on an X display (Xvfb): after a
// successful "Создать Атлас" it is exposed with the result in its status
// bar, and a screenshot of the screen is saved as
// <build>/artifacts/main-form.png for a look by eye.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>

#include "app/ui/main_form_fixture.h"

using namespace kovra;

TEST_F(KovraTest, MainFormOnXWithTheResult) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Open();
  form->move(30, 30);
  form->resize(720, K_KovraHeight);
  Pick(SampleTable(), SampleSettings(), "");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 5000));
  Press();
  const std::string outName = p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas")));
  EXPECT_EQ(Status(), "Создан Атлас " + outName);
  EXPECT_TRUE(fs::exists(dir / "out" / "Atlas" / "index.htm"));
  // kept for the published page check in a browser (tests/app/published_page.js)
  const fs::path kept = fs::path(P3_ARTIFACTS_DIR) / "main-form-atlas";
  fs::remove_all(kept);
  fs::create_directories(kept);
  fs::copy(dir / "out" / "Atlas", kept, fs::copy_options::recursive);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->height(), K_KovraHeight);
  QTest::qWait(300);

  const QDir artifacts(QStringLiteral(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(artifacts.absolutePath()));
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(artifacts.filePath("main-form.png")));
  // the window is drawn: the screen is not one colour, and the form's area
  // differs from the background
  const QImage img = shot.toImage();
  const QRgb background = img.pixel(img.width() - 1, img.height() - 1);
  int32_t differing = 0;
  const QRect area = form->frameGeometry();
  for (int y = area.top(); y < area.bottom(); y += 4)
    for (int x = area.left(); x < area.right(); x += 4)
      differing += img.valid(x, y) && img.pixel(x, y) != background;
  EXPECT_GT(differing, 100);
}
