// The tool-bar pictures by image index: the desktop's icon theme first,
// else the program's own set of data/icons beside the program, and the
// buttons form taking them in place of its numbered tiles.
#include "forms/ui/tree_icons.h"

#include <QDir>
#include <QIcon>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "form_helpers.h"
#include "forms/ui/startup_forms.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// The images of the tool bars: script editor, tree pages, object chooser
// and archive actions.
const int kToolBarImages[] = {0,  1,  2,  3,  4,   5,   6,   18,  23,  24,  25,  26,  30,  33,  40,
                              44, 45, 93, 94, 101, 102, 103, 104, 106, 107, 108, 115, 116, 150, 151};

struct ButtonPictures : FormsTest {
  fs::path dir;
  QString prevTheme;
  QStringList prevPaths;
  void SetUp() override {
    FormsTest::SetUp();
    prevTheme = QIcon::themeName();
    prevPaths = QIcon::themeSearchPaths();
    dir = fs::path(testing::TempDir()) /
          ("icons_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    QIcon::setThemeSearchPaths(prevPaths);
    QIcon::setThemeName(prevTheme);
    fs::remove_all(dir);
    FormsTest::TearDown();
  }
  // A theme of one icon (a plain red square) in the test's folder.
  void MakeTheme(const char* iconName) {
    fs::create_directories(dir / "p3test" / "16x16" / "actions");
    std::ofstream(dir / "p3test" / "index.theme")
        << "[Icon Theme]\nName=p3test\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n";
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(
        QString::fromStdString((dir / "p3test" / "16x16" / "actions" / (std::string(iconName) + ".png")).string())));
    QIcon::setThemeSearchPaths({QString::fromStdString(dir.string())});
    QIcon::setThemeName("p3test");
  }
};

}  // namespace

// Without a theme icon every tool-bar image comes from the program's own
// set: a 16 x 16 picture, the file's, and no two of different names alike.
TEST_F(ButtonPictures, OwnSetCoversTheToolBars) {
  QIcon::setThemeSearchPaths({QString::fromStdString(dir.string())});
  QIcon::setThemeName("p3-none");
  std::vector<QImage> seen;
  for (int i : kToolBarImages) {
    const QPixmap p = N_ButtonPicture(i);
    ASSERT_FALSE(p.isNull()) << i;
    EXPECT_EQ(p.size(), QSize(16, 16)) << i;
    const QImage file(
        QDir(QString::fromStdString(p3::OsPath(p3::ExeDir()))).filePath(QString("data/icons/buttons/%1.png").arg(i)));
    EXPECT_EQ(p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              file.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << i;
    EXPECT_FALSE(N_ButtonThemeName(i).empty()) << i;
    seen.push_back(p.toImage());
  }
  for (size_t a = 0; a < seen.size(); ++a)
    for (size_t b = a + 1; b < seen.size(); ++b)
      if (N_ButtonThemeName(kToolBarImages[a]) != N_ButtonThemeName(kToolBarImages[b])) {
        EXPECT_NE(seen[a], seen[b]) << kToolBarImages[a] << " " << kToolBarImages[b];
      }
  // an index without a name or a file has none: the tile stays
  EXPECT_TRUE(N_ButtonPicture(249).isNull());
}

// A theme that has the icon wins; the buttons form takes it by its index.
TEST_F(ButtonPictures, ThemeIconFirstAndTheButtonsFormTakesIt) {
  MakeTheme("media-playback-start");
  const QImage run = N_ButtonPicture(108).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(run.pixel(8, 8), QColor(Qt::red).rgba());
  // another index the theme lacks keeps the program's own picture
  EXPECT_NE(N_ButtonPicture(107).toImage().convertToFormat(QImage::Format_ARGB32).pixel(8, 8), QColor(Qt::red).rgba());
  TN_ButtonsForm form;
  ASSERT_GT(form.ButtonsList.size(), 108);
  EXPECT_EQ(form.ButtonsList[108].toImage().convertToFormat(QImage::Format_ARGB32).pixel(8, 8), QColor(Qt::red).rgba());
}
