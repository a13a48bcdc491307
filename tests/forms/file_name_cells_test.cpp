// File-name cells: the parameter texts and the records they parse to, full
// names, bases and stored values (macros of their own, relative and folder
// modes), the viewer's display forms, the dialog editors with the scripted
// file dialog (where the dialog starts, what is stored, the history) and the
// editor without a frame as SPL uses it.
#include "forms/file_name_cells.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "cell_fixture.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/ini_file.h"

using namespace celltest;

namespace {

// Macros "Maps" and "Other" naming folders of a fresh temporary tree, and
// the program ini in memory.
struct FileNames : CellTypesTest {
  std::filesystem::path root;
  std::string maps, other;  // system paths with a trailing "\"
  p3::TMemIniFile ini{""};
  p3::TMemIniFile* savedIni = nullptr;
  TN_ScriptedFileDialog dialog;
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  std::unique_ptr<TK_FrameRAEditCore> framePtr;
  std::unique_ptr<TK_FRAData> dataPtr;
  void SetUp() override {
    CellTypesTest::SetUp();
    K_AInit0();
    root = std::filesystem::temp_directory_path() /
           ("p3_fnames_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "maps" / "sub");
    std::filesystem::create_directories(root / "other" / "deep");
    maps = p3::SysPath((root / "maps").string()) + "\\";
    other = p3::SysPath((root / "other").string()) + "\\";
    K_FilesEnv->Add("Maps=" + maps);
    K_FilesEnv->Add("Other=" + other);
    savedIni = N_CurMemIni;
    N_CurMemIni = &ini;
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.FileDialog = [this](TN_FileDlgParams& p) { return dialog.Execute(p); };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
    framePtr = std::make_unique<TK_FrameRAEditCore>();
    dataPtr = std::make_unique<TK_FRAData>(framePtr.get());
  }
  void TearDown() override {
    dataPtr.reset();
    framePtr.reset();
    dialogScope.reset();
    N_CurMemIni = savedIni;
    for (const char* n : {"Maps", "Other"}) K_FilesEnv->Delete(K_FilesEnv->IndexOfName(n));
    std::filesystem::remove_all(root);
    CellTypesTest::TearDown();
  }
  static TK_RAFFNamePars Parse(const std::string& text) {
    TK_RAFFNamePars p;
    TK_RAFParamTokens t(text);
    K_ParseRAFFNamePars(p, t);
    return p;
  }
  TK_FrameRAEditCore& Frame() { return *framePtr; }
  void* Cell(const char* field, int32_t rec) { return framePtr->CellPtr(FieldIndex(field), rec); }
};

TEST_F(FileNames, ParameterTextsAndTheirRecords) {
  const std::string cwd = p3::IncludeTrailingPathDelimiter(p3::GetCurrentDir());
  struct Case {
    std::string text;
    std::string baseName, basePath, baseColumn, history;
    bool relative, folder;
  };
  const Case cases[] = {
      {".", "", "", "", "", true, false},
      {"&", "", "", "", "", false, true},
      {".&", "", "", "", "", true, true},
      {"&.", ".", cwd, "", "", false, true},  // "." only counts first
      {"#Base", "", "", "Base", "", true, false},
      {".&#Base Hist", "", "", "Base", "Hist", true, true},
      {"*", "", "", "", "", false, false},
      {"* *", "", "", "", "", false, false},
      {"(#Maps#) FNHist", "(#Maps#)", maps, "", "FNHist", false, false},
      {"(#Maps#)sub", "(#Maps#)sub", maps + "sub\\", "", "", false, false},
      {".(#Maps#)sub\\..\\sub", "(#Maps#)sub\\..\\sub", maps + "sub\\", "", "", true, false},
      {"", "", "", "", "", false, false},
  };
  for (const Case& c : cases) {
    const TK_RAFFNamePars p = Parse(c.text);
    EXPECT_EQ(p.BaseName, c.baseName) << c.text;
    EXPECT_EQ(p.BasePath, c.basePath) << c.text;
    EXPECT_EQ(p.BaseColumn, c.baseColumn) << c.text;
    EXPECT_EQ(p.HistorySection, c.history) << c.text;
    EXPECT_EQ(p.RelativeMode, c.relative) << c.text;
    EXPECT_EQ(p.FolderMode, c.folder) << c.text;
    EXPECT_EQ(p.BaseColumnIndex, -1) << c.text;
  }
  // the first token may come from elsewhere; the history is still the next
  TK_RAFFNamePars p;
  TK_RAFParamTokens t("Hist2 rest");
  const std::string first = "&(#Other#)";
  K_ParseRAFFNamePars(p, t, &first);
  EXPECT_TRUE(p.FolderMode);
  EXPECT_EQ(p.BasePath, other);
  EXPECT_EQ(p.HistorySection, "Hist2");
  EXPECT_EQ(t.Rest(), "rest");
}

TEST_F(FileNames, FullNamesBasesAndStoredValues) {
  const TK_RAFFNamePars plain = Parse("(#Maps#)");
  const TK_RAFFNamePars rel = Parse(".(#Maps#)");
  const TK_RAFFNamePars folder = Parse("&(#Maps#)");
  const std::string cwd = p3::IncludeTrailingPathDelimiter(p3::GetCurrentDir());
  struct Full {
    const TK_RAFFNamePars* pars;
    std::string value, full;
  };
  for (const Full& c : {Full{&plain, "(#Maps#)sub\\a.txt", maps + "sub\\a.txt"}, Full{&plain, "", maps},
                        Full{&plain, "a.txt", cwd + "a.txt"}, Full{&rel, "a.txt", maps + "a.txt"},
                        Full{&rel, "\\abs\\a.txt", "\\abs\\a.txt"}, Full{&plain, "C:\\x.txt", "C:\\x.txt"},
                        Full{&plain, "(#Other#)b.txt", other + "b.txt"}})
    EXPECT_EQ(K_RAFFNameFull(*c.pars, c.value), c.full) << c.value;

  struct Base {
    std::string value, path, name;
  };
  for (const Base& c : {Base{"", maps, "(#Maps#)"}, Base{"(#Maps#)x", maps, "(#Maps#)"},
                        Base{"(#maps#)x", maps, "(#Maps#)"}, Base{"(#Other#)q.txt", other, "(#Other#)"},
                        Base{"(Other)q.txt", maps, "(#Maps#)"}, Base{"#(#Other#)", maps, "(#Maps#)"}}) {
    std::string path, name;
    K_RAFFNameBase(plain, c.value, path, name);
    EXPECT_EQ(path, c.path) << c.value;
    EXPECT_EQ(name, c.name) << c.value;
  }

  struct Stored {
    const TK_RAFFNamePars* pars;
    std::string old, chosen, stored;
  };
  for (const Stored& c : {
           Stored{&plain, "", maps + "sub\\f.shp", "(#Maps#)sub\\f.shp"},
           // a value with a macro of its own keeps it
           Stored{&plain, "(#Other#)q.txt", other + "deep\\z.txt", "(#Other#)deep\\z.txt"},
           Stored{&rel, "", maps + "sub\\f.shp", "sub\\f.shp"},
           Stored{&plain, "", other + "z.txt", "(#Maps#)..\\other\\z.txt"},
           Stored{&folder, "", maps + "!", "(#Maps#)\\!"},
           Stored{&folder, "", maps + "sub\\!", "(#Maps#)sub\\!"},
       })
    EXPECT_EQ(K_RAFFNameStored(*c.pars, c.old, c.chosen), c.stored) << c.chosen;
}

// Relative mode shows the text as it is, "!" joins the base folder before
// it, "!@" the base name; otherwise names are shown relative to their base
// or in full, and an empty name as "*".
TEST_F(FileNames, ViewerForms) {
  Prepare(*dataPtr, 2);
  const int32_t fFile = FieldIndex("File");
  TK_RAFColumn& col = (*Frame().Columns)[size_t(fFile)];
  K_RAFSetStringAt(Cell("Base", 1), p3::ExcludeTrailingPathDelimiter(other));
  struct Case {
    std::string params, value;
    int32_t row;
    std::string shown;
  };
  const Case cases[] = {
      {".(#Maps#)", "sub\\f.shp", 0, "sub\\f.shp"},
      {"!.(#Maps#)", "sub\\f.shp", 0, maps + "sub\\f.shp"},
      {"!@.(#Maps#)", "sub\\f.shp", 0, "(#Maps#)sub\\f.shp"},
      {".(#Maps#)", "", 0, ""},
      {"(#Maps#)", "", 0, "*"},
      {"!(#Maps#)", "", 0, "*"},
      {"(#Maps#)", "(#Maps#)sub\\f.shp", 0, "sub\\f.shp"},
      {"(#Maps#)", "(#Other#)deep\\z.txt", 0, "deep\\z.txt"},
      {"!(#Maps#)", "(#Maps#)sub\\f.shp", 0, maps + "sub\\f.shp"},
      {"!@(#Maps#)", "(#Maps#)sub\\f.shp", 0, "(#Maps#)sub\\f.shp"},
      // the base from the record's own column
      {"!#Base", "deep\\z.txt", 1, other + "deep\\z.txt"},
      {"#Base", "deep\\z.txt", 1, "deep\\z.txt"},
      // a base column that does not exist: not relative after all
      {"!#NoSuch", "", 1, "*"},
  };
  for (const Case& c : cases) {
    TK_RAFFNameViewer1 v;
    v.Frame = &Frame();
    v.SetContext(c.params);
    K_RAFSetStringAt(Cell("File", c.row), c.value);
    std::string text;
    v.GetText(Cell("File", c.row), col, text, nullptr, c.row, fFile);
    EXPECT_EQ(text, c.shown) << c.params << " " << c.value;
  }
}

TEST_F(FileNames, DialogEditorsStoreAndRemember) {
  Prepare(*dataPtr, 2);
  Frame().CurDataCol = FieldIndex("File");
  Frame().CurDataRow = 0;
  void* file = Cell("File", 0);

  // "RAFFNameEditor": relative to the fixed base; cancel keeps the value
  TK_RAFFNameEditor ed;
  ed.Frame = &Frame();
  ed.SetContext("(#Maps#) Shapes|*.shp");
  EXPECT_EQ(ed.BasePath, maps);
  EXPECT_EQ(ed.Filter, "Shapes|*.shp");
  K_RAFSetStringAt(file, "old.shp");
  dialog.Push(std::nullopt);
  EXPECT_FALSE(ed.Edit(file));
  EXPECT_EQ(StrOf(file), "old.shp");
  dialog.Push(maps + "sub\\f.shp");
  EXPECT_TRUE(ed.Edit(file));
  EXPECT_EQ(StrOf(file), "sub\\f.shp");
  ASSERT_EQ(dialog.Calls.size(), 2u);
  EXPECT_EQ(dialog.Calls[1].InitialDir, maps);
  EXPECT_EQ(dialog.Calls[1].FileName, "old.shp");
  EXPECT_EQ(dialog.Calls[1].Filter, "Shapes|*.shp");
  // a read-only column: the dialog runs, nothing is stored
  (*Frame().Columns)[size_t(FieldIndex("File"))].Flags.Include(K_racReadOnly);
  dialog.Push(maps + "other.shp");
  EXPECT_FALSE(ed.Edit(file));
  EXPECT_EQ(StrOf(file), "sub\\f.shp");
  (*Frame().Columns)[size_t(FieldIndex("File"))].Flags.Exclude(K_racReadOnly);

  // "RAFFileName": a value with its own macro keeps it, the history
  // section gets the value first
  TK_RAFFNameEditor1 ed1;
  ed1.Frame = &Frame();
  ed1.SetContext("(#Maps#) FNHist Text|*.txt");
  EXPECT_EQ(ed1.Filter, "Text|*.txt");
  K_RAFSetStringAt(file, "(#Other#)q.txt");
  dialog.Push(other + "deep\\z.txt");
  EXPECT_TRUE(ed1.Edit(file));
  EXPECT_EQ(StrOf(file), "(#Other#)deep\\z.txt");
  EXPECT_EQ(dialog.Calls.back().InitialDir, p3::ExcludeTrailingPathDelimiter(other));
  EXPECT_EQ(dialog.Calls.back().FileName, "q.txt");
  p3::TStringList hist;
  N_MemIniToStrings("FNHist", hist);
  ASSERT_EQ(hist.Count(), 1);
  EXPECT_EQ(hist[0], "(#Other#)deep\\z.txt");

  // folder mode stores the folder without its trailing delimiter
  TK_RAFFNameEditor1 dirs;
  dirs.Frame = &Frame();
  dirs.SetContext("&(#Maps#)");
  K_RAFSetStringAt(file, "(#Maps#)sub");
  dialog.Push(maps + "sub\\!");
  EXPECT_TRUE(dirs.Edit(file));
  EXPECT_EQ(StrOf(file), "(#Maps#)sub");
  EXPECT_EQ(dialog.Calls.back().InitialDir, maps + "sub");  // the folder itself
  dialog.Push(maps + "!");
  EXPECT_TRUE(dirs.Edit(file));
  EXPECT_EQ(StrOf(file), "(#Maps#)");
  K_RAFSetStringAt(file, "");
}

// The dialog starts in the nearest existing folder of the name; with no
// existing part (the root is no start) in the base folder, without one in
// the current folder.
TEST_F(FileNames, WhereTheDialogStarts) {
  TK_RAFFNameEditor1 ed;
  ed.SetContext("(#Maps#)");
  const std::string none = "\\p3_no_such_top_" + std::to_string(::getpid());
  struct Case {
    std::string full, start;
  };
  for (const Case& c : {Case{maps + "sub\\x\\y\\f.txt", maps + "sub"}, Case{maps + "f.txt", p3::ExcludeTrailingPathDelimiter(maps)},
                        Case{none + "\\a\\b.txt", p3::ExcludeTrailingPathDelimiter(maps)},
                        Case{"b.txt", p3::ExcludeTrailingPathDelimiter(maps)},
                        Case{"", p3::ExcludeTrailingPathDelimiter(maps)}})
    EXPECT_EQ(ed.StartFolder(c.full), c.start) << c.full;
  TK_RAFFNameEditor1 noBase;
  noBase.SetContext("*");
  EXPECT_EQ(noBase.StartFolder(none + "\\a\\b.txt"), "");
  // through Edit: a missing folder under the macro starts in the base
  uint8_t slot[4] = {0, 0, 0, 0};
  K_RAFSetStringAt(slot, none + "\\a\\b.txt");
  dialog.Push(std::nullopt);
  EXPECT_FALSE(ed.Edit(slot));
  EXPECT_EQ(dialog.Calls.back().InitialDir, p3::ExcludeTrailingPathDelimiter(maps));
  EXPECT_EQ(StrOf(slot), none + "\\a\\b.txt");
  K_RAFSetStringAt(slot, "");
}

// Without a frame (SPL's "SelectFilePath") the editor edits the string it
// is given; cancelled, the path comes back unchanged.
TEST_F(FileNames, WithoutAFrame) {
  dialog.Push(maps + "sub\\f.shp");
  EXPECT_EQ(K_SelectFilePathByEditor("(#Maps#) PathHist", "(#Maps#)old.shp"), "(#Maps#)sub\\f.shp");
  dialog.Push(std::nullopt);
  EXPECT_EQ(K_SelectFilePathByEditor("(#Maps#)", "(#Maps#)old.shp"), "(#Maps#)old.shp");
  dialog.Push(maps + "sub\\!");
  EXPECT_EQ(K_SelectFilePathByEditor("&(#Maps#)", ""), "(#Maps#)sub");
  p3::TStringList hist;
  N_MemIniToStrings("PathHist", hist);
  ASSERT_EQ(hist.Count(), 1);
  EXPECT_EQ(hist[0], "(#Maps#)sub\\f.shp");
}

TEST_F(FileNames, HistoryKeepsTwentyLastFirst) {
  const TK_RAFFNamePars p = Parse("(#Maps#) H");
  for (int i = 0; i < 25; ++i) K_RAFFNameAddToHistory(p, "f" + std::to_string(i));
  K_RAFFNameAddToHistory(p, "f10");
  p3::TStringList hist;
  N_MemIniToStrings("H", hist);
  ASSERT_EQ(hist.Count(), 20);
  EXPECT_EQ(hist[0], "f10");
  EXPECT_EQ(hist[1], "f24");
  EXPECT_EQ(hist[19], "f5");
  int tens = 0;
  for (int i = 0; i < hist.Count(); ++i) {
    EXPECT_NE(hist[i], "f4") << i;
    tens += hist[i] == "f10";
  }
  EXPECT_EQ(tens, 1);
  // no section: nothing remembered
  K_RAFFNameAddToHistory(Parse("(#Maps#)"), "x");
  EXPECT_EQ(hist.Count(), 20);
}

}  // namespace
