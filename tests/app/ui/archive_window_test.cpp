// The archive window beside the main form, offscreen: "Создать Атлас" works
// in the generator's own archive whichever archive the window made current,
// leaves that one untouched and current; the window's close question asks
// about the user's changed archive, never about the generator's; a working
// archive is not closed alone; taken by "Закрыть все", the next run brings
// it back.
#include <QAction>
#include <QMenu>

#include "app/ui/archive_window.h"
#include "editors/ui/dock_pages.h"
#include "tree/visual_tree.h"
#include "forms/ui/archive_actions_frame.h"
#include "main_form_fixture.h"
#include "tree/archive_actions.h"

using namespace kovra;

namespace {

int32_t Questions(const std::vector<std::string>& boxes, const std::string& part) {
  int32_t n = 0;
  for (const std::string& b : boxes) n += b.find(part) != std::string::npos;
  return n;
}

TEST_F(KovraTest, RunsKeepToTheWorkingArchiveAndTheWindowAsksOnlyForTheUsers) {
  Open();
  TN_UDBase* work = K_CurArchive;
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(K_KovraWorkArchive(), work);
  TK_FormArchive* w = K_ShowArchiveWindow(form);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(K_ArchiveWindow(), w);
  // the user's archive, current, with its text kept to compare
  w->FrMainArchActs->CreateArchive->trigger();
  TN_UDBase* mine = K_CurArchive;
  ASSERT_NE(mine, work);
  EXPECT_EQ(w->TreePage->VTree()->RootUObj, mine);
  const std::string before = KovraMaskedText(mine);

  Pick(SampleTable(), SampleSettings(), "");
  form->BtOkClick();
  EXPECT_EQ(Status(), "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas"))));
  // the opener (a process of its own) is waited for: a late line would land
  // in the next test's record
  ASSERT_TRUE(WaitForFile(OpenedFile()));
  EXPECT_TRUE(WaitUntil([this] { return Opened().size() >= 1; }));
  EXPECT_EQ(K_CurArchive, mine);  // given back
  EXPECT_EQ(KovraMaskedText(mine), before);
  EXPECT_EQ(w->TreePage->VTree()->RootUObj, mine);

  // both changed: the close asks once, for the user's (Cancel: it stays)
  *K_GetArchiveData(work).Changed = 1;
  *K_GetArchiveData(mine).Changed = 1;
  const std::string question = "Сохранить изменения в архиве";
  boxes.clear();
  EXPECT_FALSE(w->close());
  EXPECT_EQ(Questions(boxes, question), 1) << testing::PrintToString(boxes);
  EXPECT_TRUE(w->isVisible());
  *K_GetArchiveData(mine).Changed = 0;
  boxes.clear();
  EXPECT_TRUE(w->close());
  EXPECT_EQ(Questions(boxes, question), 0);
  ProcessDeferredDeletes();
  EXPECT_EQ(K_ArchiveWindow(), nullptr);

  // the working archive: "Закрыть" is not offered for it; "Закрыть все"
  // takes it too, and the next run brings it back
  w = K_ShowArchiveWindow(form);
  *K_GetArchiveData(work).Changed = 0;
  ASSERT_TRUE(K_ArchActSelect(work));
  EXPECT_FALSE(w->FrMainArchActs->CloseArchive->isEnabled());
  ASSERT_TRUE(K_ArchActSelect(mine));
  EXPECT_TRUE(w->FrMainArchActs->CloseArchive->isEnabled());
  boxes.clear();
  w->FrMainArchActs->CloseAll->trigger();
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 0) << testing::PrintToString(boxes);
  sink.clear();
  form->BtOkClick();
  ASSERT_FALSE(sink.empty());
  EXPECT_EQ(sink.back().second.rfind("Создан Атлас ", 0), 0u) << testing::PrintToString(sink);
  EXPECT_TRUE(WaitUntil([this] { return Opened().size() >= 2; }));
  EXPECT_EQ(K_KovraWorkArchive(), work);
  EXPECT_EQ(K_ArchsRootObj->IndexOfChild(work), 0);
  w->close();
  ProcessDeferredDeletes();
}

// The menus offer every action with a handler, in its menu by category;
// those without a handler are left out.
TEST_F(KovraTest, ArchiveWindowMenusHoldTheFramesActions) {
  Open();
  TK_FormArchive* w = K_ShowArchiveWindow(form);
  ASSERT_NE(w, nullptr);
  for (const char* n : {"CreateArchive",
                        "OpenArchiveDialog",
                        "SaveArchive",
                        "SaveArchiveAs",
                        "SaveArchWithSections",
                        "SaveArchWithoutSections",
                        "SaveArchWithJoinSections",
                        "Undo",
                        "Redo",
                        "AddUNDOState",
                        "CloseArchive",
                        "SelectCur",
                        "SaveAll",
                        "CloseAll",
                        "UDTreeEditor",
                        "SPLEditor",
                        "EditCodeSpace",
                        "EditCodeSubSpace",
                        "EditCodeSpaceProjection",
                        "EditUDCDim",
                        "EditUDCSDim",
                        "EditUDCDCor",
                        "EditUDCDRel",
                        "EditUDCSDBlock",
                        "EditUDERDBlock"})
    EXPECT_NE(w->MenuAction(n), nullptr) << n;
  for (const char* n : {"ImportArchive", "ExportArchive", "RenameArchive", "SelectAlt", "MergeArchiveToCurrent",
                        "OpenArchiveHistory", "OpenArchivePForm"})
    EXPECT_EQ(w->MenuAction(n), nullptr) << n;
  EXPECT_EQ(p3::Cp1251ToUtf8(p3::FromQString(w->MnCodeSpaces->title())), "Кодовые пространства");
  w->close();
  ProcessDeferredDeletes();
}

}  // namespace
