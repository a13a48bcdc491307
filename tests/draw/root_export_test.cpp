// Runs of a fake root with export, without pictures: default params only
// run the tree; HTML pages with and without a template (label line, style
// place, first line, line width), an empty export name; the files folder
// of a text export emptied only when the export created it; timers logged
// under run flag 2; run-time data kept under run flag 1; Word refused,
// Excel raising with the hourglass and caller form cleared; the header
// sizes and records of an EMF export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <uemf.h>
#include <uemf_safe.h>

#include <optional>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/hooks.h"
#include "base/picture_files.h"
#include "base/show_info.h"
#include "draw/context.h"
#include "draw/hooks.h"
#include "draw/metafile_clipboard.h"
#include "draw/fake_root.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/hooks.h"

namespace {

// Runs roots built from fake components through ExecuteRootComp and checks what is left behind:
// files in a directory of the test's own, the clipboard, the context's fields and the component's
// run counts. A test fills P, the export parameters, and makes a new context for each run; P keeps
// its values from one run to the next within a test. The wait cursor hooks are replaced by these
// two counters, which SetUp sets to zero, so a test can see that a wait is matched by a restore.
int g_waits = 0, g_restores = 0;

struct RootExportTest : HeapLeakCheck {
  std::string dir;
  p3test::FakeComps Comps;
  TN_ExpParams P{};
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    dir = testing::TempDir() + "root_export_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    p3::ForceDirectories(dir);
    // Starts from the hooks in force and replaces two of them; the scope puts the former set back
    // when output is reset.
    auto out = N_GContOutputHooks();
    out.SetWaitCursor = [] { ++g_waits; };
    out.RestoreCursor = [] { ++g_restores; };
    output.emplace(N_SetGContOutputHooks, out);
    g_waits = g_restores = 0;
  }
  void TearDown() override {
    // The parameters' strings, the components and the hook scope are let go before the base
    // class's TearDown, whose heap check would otherwise count them.
    N_ClearExpParams(P);
    Comps.Release();
    output.reset();
    std::system(("rm -rf '" + dir + "'").c_str());
    HeapLeakCheck::TearDown();
  }
  // A root writing two lines and a style into the text output.
  TN_UDBase* HtmlRoot() {
    // Writes nothing when the context has no text output, so the same root also serves a plain
    // run. The paragraphs are separate tokens: the buffer joins them or breaks between them by the
    // line width, and the empty token flushes it. Styles go to a list of their own, because their
    // place is in the template's head.
    return Comps.Add({.Draw = [](TN_GlobCont& G, const TRect&) {
      if (!G.GCHTMLOut) return;
      G.GCOutSLBuf->AddToken("<p>one</p>");
      G.GCOutSLBuf->AddToken("<p>two</p>");
      G.GCOutSLBuf->AddTokenAndFlush("");
      G.GCStylesSL->Add("p {color: red}");
      G.GCStylesSL->Add("h1 {margin: 0}");
    }});
  }
  std::vector<std::string> FileLines(const std::string& F) {
    p3::TStringList L;
    L.LoadFromFile(F);
    return L.ToVector();
  }
};

TEST_F(RootExportTest, DefaultParamsOnlyRunTheTree) {
  p3::LocalClipboard Clip;
  p3test::HooksScope Prev(p3::SetClipboardHooks, Clip.Hooks());
  TN_UDBase* Root = HtmlRoot();
  TN_GlobCont G;
  // Null parameters and an empty status callback have to be accepted; the root still runs once,
  // between a wait and a restore of the cursor.
  G.ExecuteRootComp(Root, 0, nullptr, nullptr, {});
  EXPECT_EQ(Comps.Of(Root).Runs, 1);
  EXPECT_EQ(Comps.Of(Root).RootMarks, 1);
  EXPECT_FALSE(G.ExpFlags & N_efExport);
  EXPECT_FALSE(G.GCHTMLOut);
  EXPECT_EQ(G.DstOCanv, nullptr);
  p3::ClipboardPicture Pic;
  EXPECT_FALSE(Clip.GetPicture(Pic));
  EXPECT_EQ(p3::FindFiles(dir, "*", p3::faAnyFile).size(), 0u);
  EXPECT_EQ(g_waits, 1);
  EXPECT_EQ(g_restores, 1);
}

TEST_F(RootExportTest, HtmlPages) {
  p3::WriteFileAtomic(dir + "/with_label.htm",
                      "<html><head>\r\n<style>\r\n<<PlaceForStyle>>\r\n</style></head><body>\r\n"
                      "<!--OutSL_Label-->\r\n</body></html>\r\n");
  p3::WriteFileAtomic(dir + "/no_label.htm", "<html>\r\n<<PlaceForStyle>>\r\n</html>\r\n");
  struct Case {
    const char* Name;
    const char* Template;
    const char* FirstLine;
    int32_t LineWidth;
    std::vector<std::string> Want;
  };
  // With a label the page is the first line, the template down to the label with the styles in
  // place of their mark, the generated lines, then the rest of the template. Width 12 holds one
  // token of 10 characters but not two with 20, hence the break. Without a label the template's
  // text and the styles are both left out.
  const std::vector<Case> Cases = {
      {"template with label, first line, style place", "with_label.htm", "<!-- made by p3r -->", 0,
       {"<!-- made by p3r -->", "<html><head>", "<style>", "p {color: red}", "h1 {margin: 0}", "</style></head><body>",
        "<p>one</p><p>two</p>", "</body></html>"}},
      {"line width 12 breaks between tokens", "with_label.htm", "", 12,
       {"<html><head>", "<style>", "p {color: red}", "h1 {margin: 0}", "</style></head><body>", "<p>one</p>",
        "<p>two</p>", "</body></html>"}},
      {"template without the label: generated lines only", "no_label.htm", "", 0, {"<p>one</p><p>two</p>"}},
      {"no template", "", "first", 0, {"first", "<p>one</p><p>two</p>"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_UDBase* Root = HtmlRoot();
    const std::string Out = dir + "/page.htm";
    P.EPFileName.Assign(Out);
    // P is reused, so an empty template has to be assigned too, or the former case's path would
    // stay.
    P.EPTextFile.TFPText3.Assign(*C.Template ? dir + "/" + C.Template : std::string());
    P.EPTextFile.TFPText2.Assign(C.FirstLine);
    P.EPTextFile.TFPLineWidth = C.LineWidth;
    TN_GlobCont G;
    std::vector<std::string> Status;
    G.ExecuteRootComp(Root, 0, &P, nullptr, [&](const std::string& T) { Status.push_back(T); });
    EXPECT_EQ(FileLines(Out), C.Want);
    EXPECT_EQ(Status, (std::vector<std::string>{"", "Exporting page.htm ...", "Exporting page.htm finished"}));
    EXPECT_EQ(G.GCCallerForm, nullptr);
  }
  // A root that writes no line: the page is left empty, and the status says so.
  {
    TN_UDBase* Empty = Comps.Add({});
    // The last case left its first line in P, and this page must get no line from any source.
    N_ClearExpParams(P);
    P.EPFileName.Assign(dir + "/empty.htm");
    TN_GlobCont G;
    std::vector<std::string> Status;
    G.ExecuteRootComp(Empty, 0, &P, nullptr, [&](const std::string& T) { Status.push_back(T); });
    EXPECT_EQ(p3::ReadFileBytes(dir + "/empty.htm").size(), 0u);
    EXPECT_EQ(Status, (std::vector<std::string>{"", "Exporting empty.htm ...",
                                               "Exporting empty.htm: nothing written (a picture writes text only as an "
                                               "image map: export mode EPMode=3)"}));
    // Removed so that the count of files at the end stays at three.
    p3::DeleteFile(dir + "/empty.htm");
  }
  // An empty export name builds the lines and writes no file.
  TN_UDBase* Root = HtmlRoot();
  N_ClearExpParams(P);
  P.EPMode = 4;
  TN_GlobCont G;
  G.ExecuteRootComp(Root, 0, &P, nullptr, {});
  EXPECT_EQ(G.GCHTMLSL->ToVector(), std::vector<std::string>{"<p>one</p><p>two</p>"});
  EXPECT_EQ(p3::FindFiles(dir, "*", p3::faAnyFile).size(), 3u);  // the templates and page.htm
}

// The files folder is emptied only when an earlier export created it (and
// marked it); a folder of the same name the export did not make is the
// user's: an export named "Documents.htm" leaves "Documents" as it was.
TEST_F(RootExportTest, TextExportEmptiesOnlyTheFilesFolderItCreated) {
  p3::ForceDirectories(dir + "/Documents");
  p3::WriteFileAtomic(dir + "/Documents/letter.txt", "the user's");
  P.EPFileName.Assign(dir + "/Documents.htm");
  {
    TN_GlobCont G;
    G.ExecuteRootComp(HtmlRoot(), 0, &P, nullptr, {});
    // The folder's path is the export name without its extension. Asking for it after the run with
    // false must not touch the letter either.
    EXPECT_EQ(G.PrepFilesDir(false), dir + "/Documents");
  }
  EXPECT_EQ(p3::ReadFileBytes(dir + "/Documents/letter.txt"), "the user's");
  EXPECT_TRUE(p3::FileExists(dir + "/Documents.htm"));

  // a folder the export creates is marked; the next export empties it
  P.EPFileName.Assign(dir + "/map.htm");
  {
    TN_GlobCont G;
    // No run has set the export name in this context, so it is set by hand before the direct call
    // that makes the folder.
    G.GCExpFName = dir + "/map.htm";
    EXPECT_EQ(G.PrepFilesDir(true), dir + "/map");
  }
  const auto made = p3::FindFiles(dir + "/map", "*", p3::faAnyFile);
  ASSERT_EQ(made.size(), 1u);  // the mark
  const std::string mark = made[0].Name;
  p3::WriteFileAtomic(dir + "/map/Image_1.emf", "stale");
  p3::WriteFileAtomic(dir + "/keep.txt", "mine");
  // a link in the folder is removed, never followed
  p3::ForceDirectories(dir + "/elsewhere");
  p3::WriteFileAtomic(dir + "/elsewhere/kept.txt", "not in the files folder");
  std::filesystem::create_directory_symlink(dir + "/elsewhere", dir + "/map/link");
  TN_GlobCont G;
  // The export name leads to the marked folder, so this run empties it although its root writes
  // text only.
  G.ExecuteRootComp(HtmlRoot(), 0, &P, nullptr, {});
  const auto left = p3::FindFiles(dir + "/map", "*", p3::faAnyFile);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Name, mark);  // still marked for the next export
  EXPECT_TRUE(p3::FileExists(dir + "/keep.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir + "/elsewhere/kept.txt"), "not in the files folder");
  EXPECT_TRUE(p3::FileExists(dir + "/map.htm"));
}

TEST_F(RootExportTest, RunFlagTwoLogsTheTimers) {
  std::vector<std::string> Info;
  auto PrevSinkHooks = N_ShowInfoHooks();
  // The hook writes into Info by reference; Info is declared before the scope and so outlives it.
  PrevSinkHooks.Text = [&](const std::string& T) { Info.push_back(T); };
  p3test::HooksScope PrevSink(N_SetShowInfoHooks, PrevSinkHooks);
  const uint8_t PrevFlags = N_MEDebFlags;
  // The flags are process-wide, so the former value is put back right after the run.
  N_MEDebFlags |= N_mdfShowInfo;
  P.EPFileName.Assign(dir + "/timed.htm");
  P.EPFlags = 2;
  TN_GlobCont G;
  G.ExecuteRootComp(HtmlRoot(), 0, &P, nullptr, {});
  N_MEDebFlags = PrevFlags;
  ASSERT_EQ(Info.size(), 3u);
  // Only the beginnings are compared, since the rest of these lines varies with the measured time.
  EXPECT_EQ(Info[0].rfind("timed.htm finishing", 0), 0u) << Info[0];
  EXPECT_EQ(Info[1].rfind("timed.htm creation", 0), 0u) << Info[1];
  EXPECT_EQ(Info[2], "");
}

TEST_F(RootExportTest, RunFlagOneKeepsRunTimeDataUnlessAsked) {
  // With run flag 1 the run-time data is neither initialised nor cleared unless the component
  // demands it. Then one Init and one Clear come with the run, and Init gets the caller's flags 3
  // with N_rfRoot added.
  for (bool Demands : {false, true}) {
    SCOPED_TRACE(Demands);
    TN_UDBase* Root = HtmlRoot();
    Comps.Of(Root).DemandsPrep = Demands;
    P.EPFileName.Assign(dir + "/kept.htm");
    P.EPFlags = 1;
    TN_GlobCont G;
    G.ExecuteRootComp(Root, 3, &P, nullptr, {});
    EXPECT_EQ(Comps.Of(Root).Runs, 1);
    EXPECT_EQ(Comps.Of(Root).Inits, Demands ? 1 : 0);
    EXPECT_EQ(Comps.Of(Root).Clears, Demands ? 1 : 0);
    if (Demands) {
      EXPECT_EQ(Comps.Of(Root).InitFlags, 3 | N_rfRoot);
    }
  }
}

// Every record of a metafile passes libuemf's check; the record types.
std::vector<uint32_t> CheckedRecords(const std::vector<uint8_t>& B) {
  // Each EMF record starts with its type and its size in bytes, and the size counts these 8 bytes
  // too. Both are read and checked before the library looks at the record.
  std::vector<uint32_t> Types;
  size_t Off = 0;
  while (Off + 8 <= B.size()) {
    uint32_t Type = 0, Size = 0;
    std::memcpy(&Type, B.data() + Off, 4);
    std::memcpy(&Size, B.data() + Off + 4, 4);
    EXPECT_TRUE(Size >= 8 && Off + Size <= B.size()) << "record " << Types.size();
    // EXPECT does not stop the walk, so it ends here: a size of 0 would never advance, and one
    // past the end would read outside the buffer.
    if (Size < 8 || Off + Size > B.size()) break;
    EXPECT_TRUE(U_emf_record_safe(reinterpret_cast<const char*>(B.data() + Off))) << "record " << Types.size();
    Types.push_back(Type);
    Off += Size;
  }
  EXPECT_EQ(Off, B.size());
  return Types;
}

// Copied and not cast, as the offset need not be aligned. The four bytes must lie inside B, so the
// caller checks the length first.
int32_t At(const std::vector<uint8_t>& B, size_t Off) {
  int32_t V = 0;
  std::memcpy(&V, B.data() + Off, 4);
  return V;
}

TEST_F(RootExportTest, MetafileHeaderOfTheExport) {
  TN_UDBase* Root = Comps.Add({.Draw = [](TN_GlobCont& G, const TRect& R) {
    TN_OCanvas& C = *G.DstOCanv;
    C.SetPenAttribs(0x0000FF, 0, 2);
    C.SetBrushAttribs(0x00FF00);
    C.DrawPixRect({R.Left + 10, R.Top + 10, R.Left + 100, R.Top + 50});
    TN_IPArray Pts;
    Pts.SetLength(3);
    Pts[0] = {0, 0};
    Pts[1] = {300, 200};
    Pts[2] = {719, 10};
    C.DrawPixPolyline(Pts, 3);
    G.DrawRoundRect({400, 100, 499, 149}, {10, 10}, 1, 0, 0xFFFF00);
  }});
  struct Case {
    const char* Name;
    std::string File;
    uint8_t Mode;
  };
  p3::LocalClipboard Clip;
  p3test::HooksScope Prev(p3::SetClipboardHooks, Clip.Hooks());
  // Mode 0 writes the file; mode 1 puts the bytes on the clipboard, and the named file must not
  // appear.
  for (const Case& C : std::vector<Case>{{"a file", dir + "/map.emf", 0}, {"the clipboard", dir + "/x.emf", 1}}) {
    SCOPED_TRACE(C.Name);
    P.EPFileName.Assign(C.File);
    P.EPMode = C.Mode;
    P.EPImage.IFPSizePix[0] = 720;
    P.EPImage.IFPSizePix[1] = 360;
    // The header's frame counts hundredths of a millimetre, so 254 and 127 mm are expected there
    // as 25400 and 12700.
    P.EPImage.IFPSizeMm[0] = 254;
    P.EPImage.IFPSizeMm[1] = 127;
    TN_GlobCont G;
    G.ExecuteRootComp(Root, 0, &P, nullptr, {});
    EXPECT_EQ(G.DstOCanv, nullptr) << "the metafile canvas is freed when it closes";
    std::string Bytes;
    if (C.Mode == 1) {
      ASSERT_TRUE(Clip.GetBytes(N_MetafileMime, Bytes));
      EXPECT_FALSE(p3::FileExists(C.File));
    } else {
      Bytes = p3::ReadFileBytes(C.File);
    }
    const std::vector<uint8_t> B(Bytes.begin(), Bytes.end());
    EXPECT_EQ(B, G.GCMetafile);
    // 108 bytes is the header with both of its extensions; the fixed offsets read below lie inside
    // it.
    ASSERT_GE(B.size(), 108u);
    EXPECT_EQ(At(B, 72), 720);  // szlDevice
    EXPECT_EQ(At(B, 76), 360);
    EXPECT_EQ(At(B, 80), 254);  // szlMillimeters
    EXPECT_EQ(At(B, 84), 127);
    EXPECT_EQ(At(B, 32), 25400);  // rclFrame right and bottom
    EXPECT_EQ(At(B, 36), 12700);
    const std::vector<uint32_t> Types = CheckedRecords(B);
    ASSERT_GE(Types.size(), 4u);
    EXPECT_EQ(Types.front(), uint32_t(U_EMR_HEADER));
    EXPECT_EQ(Types.back(), uint32_t(U_EMR_EOF));
    auto Has = [&](uint32_t T) { return std::find(Types.begin(), Types.end(), T) != Types.end(); };
    EXPECT_TRUE(Has(U_EMR_RECTANGLE));
    EXPECT_TRUE(Has(U_EMR_ROUNDRECT));
    EXPECT_EQ(At(B, 48), int32_t(B.size())) << "the header's byte count";
    EXPECT_EQ(At(B, 52), int32_t(Types.size())) << "the header's record count";
  }
}

TEST_F(RootExportTest, WordIsRefusedAndExcelRaises) {
  P.EPFileName.Assign(dir + "/doc.doc");
  {
    // A Word fragment: refused, the run goes on without Word output.
    TN_UDBase* Word = Comps.Add({.Visual = false, .ExtraFlags = N_efWord});
    TN_GlobCont G;
    G.ExecuteRootComp(Word, 0, &P, nullptr, {});
    // The refusal raises nothing: the flags record it, the root is still run once and the cursor
    // is restored.
    EXPECT_TRUE(G.GCWordFailed);
    EXPECT_TRUE(G.GCSkipRun);
    EXPECT_FALSE(G.GCWordOut);
    EXPECT_EQ(Comps.Of(Word).Runs, 1);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(g_restores, 1);
  }
  {
    TN_UDBase* Excel = Comps.Add({.Visual = false, .ExtraFlags = N_efExcel});
    TN_GlobCont G;
    int Form = 0;
    // Raised before the component runs, so its Runs stays 0. The counters go on from the Word run,
    // so 2 means one more pair, and the form pointer has to be dropped although an exception ends
    // the run.
    EXPECT_THROW(G.ExecuteRootComp(Excel, 0, &P, &Form, {}), EOleSysError);
    EXPECT_EQ(G.GCCallerForm, nullptr);
    EXPECT_EQ(g_waits, 2);
    EXPECT_EQ(g_restores, 2) << "the hourglass does not outlive the failed run";
    EXPECT_EQ(Comps.Of(Excel).Runs, 0);
  }
}

}  // namespace
