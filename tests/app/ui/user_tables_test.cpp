// Tables as users make them (the case table of app/user_tables.h) through
// the main window offscreen: a good table publishes its atlas, every table
// whose import fails ends with the window's failure message, publishes
// nothing and opens nothing; the import's own message is in the window's
// message box and the info log.
#include "app/user_tables.h"
#include "main_form_fixture.h"

using namespace kovra;
using namespace usertables;

TEST_F(KovraTest, UserTablesThroughTheWindow) {
  Open();
  form->ChBIgnoreWarnings->setChecked(true);  // no question about undefined values
  int32_t n = 0;
  for (const UserTableCase& c : UserTableCases()) {
    SCOPED_TRACE(c.file);
    sink.clear();
    boxes.clear();
    const fs::path atlas = dir / ("atlas" + std::to_string(n++));
    Pick(TableFile(c), SettingsFile(c), Sys(atlas));
    Press();
    int32_t level = -1;
    for (auto& m : sink)
      if (m.second.find(c.message) != std::string::npos) level = m.first;
    EXPECT_EQ(level, c.level) << c.message;
    if (c.level != 0) {
      int32_t shown = 0;  // the window shows the message in its box
      for (const std::string& b : boxes) shown += b.find(c.message) != std::string::npos;
      EXPECT_EQ(shown, 1) << c.message;
    }
    if (c.imported) {
      EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(Sys(atlas))))) << Last().second;
      EXPECT_TRUE(fs::exists(atlas / "index.htm"));
    } else {
      EXPECT_EQ(Last(), std::make_pair(1, std::string("Были ошибки в разметке исходных данных, создание Атласа прервано")));
      EXPECT_EQ(Count("импорт завершен"), 0);
      EXPECT_FALSE(fs::exists(atlas));
    }
  }
  // only the good tables' atlases were opened
  int32_t good = 0;
  for (const UserTableCase& c : UserTableCases()) good += c.imported;
  ASSERT_TRUE(WaitForFile(OpenedFile()));
  WaitUntil([this, good] { return int32_t(Opened().size()) >= good; });
  EXPECT_EQ(int32_t(Opened().size()), good);
}
