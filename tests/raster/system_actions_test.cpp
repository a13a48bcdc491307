// The system, reference and file action procedures: SysActions1's commands
// and timing on a fixed tick counter, the test signals, VFileCodec's
// round trips, limits and buffer, CreateGif, FileActions' listings against
// golden files, and ReplaceRefs on a small tree.
#include "raster/system_actions.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_blocks.h"
#include "base/file_environment.h"
#include "base/file_lists.h"
#include "base/hooks.h"
#include "base/temp_folders.h"
#include "base/timers.h"
#include "comp/action_component.h"
#include "draw/map_editor_state.h"
#include "forms/hooks.h"
#include "geo/hooks.h"
#include "hooks_scope.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/random.h"
#include "raster/hooks.h"
#include "text_patterns.h"
#include "tree/objects.h"
#include "tree/virtual_files.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as "", the same as an empty one, so a test that must tell the
// two apart asks fs::exists as well. Binary mode keeps every "\r\n" as written.
std::string ReadOs(const std::string& OsName) {
  std::ifstream f(OsName, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read back at once.
void WriteOs(const std::string& OsName, const std::string& Bytes) {
  std::ofstream(OsName, std::ios::binary) << Bytes;
}

// Compares Text with tests/fixtures/raster/<Name> (P3_UPDATE_GOLDEN=1 writes it).
void ExpectGolden(const std::string& Text, const std::string& Name) {
  const std::string File = std::string(P3_FIXTURES) + "/raster/" + Name;
  // The golden file is written first and then read back below, so an update run goes through the
  // same comparison.
  if (std::getenv("P3_UPDATE_GOLDEN")) WriteOs(File, Text);
  std::ifstream In(File, std::ios::binary);
  // ASSERT in a helper leaves only the helper: the calling test goes on to its next row.
  ASSERT_TRUE(In.good()) << "missing " << File;
  std::stringstream Want;
  Want << In.rdbuf();
  EXPECT_EQ(Text, Want.str()) << Name;
}

// Status texts and info dialogs of a test, recorded.
struct Recorder {
  std::vector<std::string> Status, Dialogs;
  // The hook captures this, so the recorder has to outlive the scope that installs it.
  TN_StatusTextHooks StatusHooks() {
    TN_StatusTextHooks H;
    H.Show = [this](const std::string& T) { Status.push_back(T); };
    return H;
  }
  TN_DialogHooks DialogHooks() {
    // Starts from the hooks now in place and replaces only MessageDlg; the other dialogs keep
    // their behaviour.
    TN_DialogHooks H = N_DialogHooks();
    H.MessageDlg = [this](const std::string& M, int32_t, int32_t, const std::string&) {
      Dialogs.push_back(M);
      return 1;
    };
    return H;
  }
};

// A fresh folder as the debug channels' folder, the status texts recorded.
struct SysActionsTest : TempTree {
  Recorder Rec;
  std::string SavedEnv;
  // Optional, so that SetUp can install the hook after the base set-up and TearDown can end it
  // before the base tear-down, independent of the fixture's own lifetime.
  std::optional<p3test::HooksScope<TN_StatusTextHooks>> StatusScope;
  void SetUp() override {
    TempTree::SetUp();
    K_AInit0();
    SavedEnv = K_FilesEnv->Text();
    // With the old entries gone, DebOutFiles is the sole entry, and the channel files land in the
    // test's folder, where Channel looks for them.
    K_FilesEnv->Clear();
    K_FilesEnv->Add("DebOutFiles=" + sys);
    // The mask is reset after the folder changes, here and again in TearDown once the old
    // environment is back, so no channel counts as already started in the other folder.
    N_ResetDebChannelRunMask();
    StatusScope.emplace(N_SetStatusTextHooks, Rec.StatusHooks());
  }
  void TearDown() override {
    StatusScope.reset();
    K_FilesEnv->SetText(SavedEnv);
    N_ResetDebChannelRunMask();
    TempTree::TearDown();
  }
  // The channel's file with the run header and the date-time lines masked.
  std::string Channel(int N) const {
    // Only a full stamp such as "05.03.2024 10:07:30" matches the mask; a figure such as "2.500
    // sec." stays and is compared exactly.
    std::string T = ReadOs(Os("Chn" + std::to_string(N) + ".txt"));
    T = p3test::ReplaceAll(T, "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d", "<date time>");
    return T;
  }
};

}  // namespace

// ---------------------------------------------------------------- SysActions1

TEST_F(SysActionsTest, SysActions1CommandsFlagsAndTiming) {
  // a counter that moves 2.5 seconds between the Before and the After call
  uint64_t Ticks = 1000000000ull;
  TN_CPUCounterHooks Clock;
  // The lambda reads Ticks by reference, so the loop below moves the clock simply by adding to the
  // variable.
  Clock.Counter = [&Ticks] { return Ticks; };
  p3test::HooksScope ClockScope(N_SetCPUCounterHooks, Clock);
  const double SavedFreq = N_CPUFrequency;
  const int32_t SavedDelta = N_CPUTimer1Delta;
  // At 1e9 ticks a second, a step of 2500000000 ticks is 2.5 seconds, which gives the "2.500 sec."
  // of the expected texts. The delta is zeroed along with it so that a value measured on the real
  // machine can't shift the figure.
  N_CPUFrequency = 1e9;
  N_CPUTimer1Delta = 0;

  std::vector<TN_UDBase*> Viewed;
  TN_SysActionHooks H;
  H.ViewUObjInRastForm = [&Viewed](TN_UDBase* O) { Viewed.push_back(O); };
  p3test::HooksScope ViewScope(N_SetSysActionHooks, H);

  struct Row {
    const char* What;
    std::vector<int32_t> Phases;  // the calls in order
    int32_t Flags;
    const char *Str1, *Str2;
    int32_t Cleared;  // children left in both folders after the calls (of 2 each)
    int32_t Views;
    const char* Channel;  // channel 5's text, "" when nothing was written
  };
  // Flag 0x10 asks for the timer, 0x7 for both labels and the time line. CAStr1 is read in phase 1
  // and CAStr2 in phase 2, regardless of case or outer blanks, and phase 0 reads neither. So {1,
  // 2} with VIEWUOBJ in CAStr1 alone shows the object once.
  const Row Rows[] = {
      {"timer for both phases",
       {1, 2},
       0x10,
       "",
       "",
       2,
       0,
       "\r\n### New Session: ***  <date time>  ***\r\nRun : 2.500 sec.  \r\n"},
      {"After without Before writes nothing", {2}, 0x10, "", "", 2, 0, ""},
      {"a second After after the report writes nothing",
       {1, 2, 2},
       0x10,
       "",
       "",
       2,
       0,
       "\r\n### New Session: ***  <date time>  ***\r\nRun : 2.500 sec.  \r\n"},
      {"labels and the time line",
       {1, 2},
       0x7,
       "",
       "",
       2,
       0,
       "\r\n### New Session: ***  <date time>  ***\r\n   ***  <date time>  ***\r\nRun (Before)\r\nRun (After)\r\n"},
      {"CLEARUOBJ before", {1}, 0, " clearuobj ", "", 0, 0, ""},
      {"CLEARUOBJ in CAStr1 is not read After", {2}, 0, "CLEARUOBJ", "", 2, 0, ""},
      {"CLEARUOBJ after", {2}, 0, "", "ClearUObj", 0, 0, ""},
      {"VIEWUOBJ once", {1, 2}, 0, "VIEWUOBJ", "", 2, 1, ""},
      {"PrepRoot reads no command", {0}, 0, "CLEARUOBJ", "CLEARUOBJ", 2, 0, ""},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    // File and mask go together: each row that writes expects the session header again, at the
    // front of a new file.
    fs::remove(Os("Chn5.txt"));
    N_ResetDebChannelRunMask();
    Viewed.clear();
    // New objects for each row, because CLEARUOBJ empties the folders and the next row counts from
    // two children again.
    auto* F1 = new TN_UDBase;
    auto* F2 = new TN_UDBase;
    auto* Shown = new TN_UDBase;
    for (TN_UDBase* F : {F1, F2})
      for (int i = 0; i < 2; ++i) F->AddOneChild(new TN_UDBase);
    // The slot carries the timer from the Before call to the After call, so one slot and one
    // argument record serve all phases of a row.
    TN_ActObjSlot Slot;
    TN_ActArgs A;
    A.CAFlags = R.Flags;
    A.CAStr1 = R.Str1;
    A.CAStr2 = R.Str2;
    A.CAStr3 = "Run";
    A.CAUDBase1 = F1;
    A.CAUDBase2 = F2;
    A.CAUDBase3 = Shown;
    A.CAInt4 = 5;
    A.ActObj1 = &Slot;
    for (int32_t P : R.Phases) {
      A.Phase = P;
      N_SysActions1(A);
      // The clock also moves after the last call, which is harmless: only the distance between two
      // calls counts, and each row starts its own timer.
      Ticks += 2500000000ull;
    }
    EXPECT_EQ(F1->DirLength(), R.Cleared);
    EXPECT_EQ(F2->DirLength(), R.Cleared);
    EXPECT_EQ(int32_t(Viewed.size()), R.Views);
    // The guard keeps Viewed[0] from being read in the rows that expect no view.
    if (R.Views) {
      EXPECT_EQ(Viewed[0], Shown);
    }
    // A missing file stands for "", so these rows check that nothing was written without needing
    // an empty file.
    EXPECT_EQ(fs::exists(Os("Chn5.txt")) ? Channel(5) : std::string(), R.Channel);
    // the timer never outlives the After call
    if (R.Phases.back() == 2) {
      EXPECT_TRUE(Slot.Empty());
    }
    for (TN_UDBase* O : {F1, F2, Shown}) TN_UDBase::ReleaseRef(O, nullptr);
  }
  N_CPUFrequency = SavedFreq;
  N_CPUTimer1Delta = SavedDelta;
}

TEST_F(SysActionsTest, SignalsGoThroughTheirHooks) {
  std::vector<std::pair<TRect, int32_t>> Fills;
  TN_SysActionHooks H;
  H.FillScreenRect = [&Fills](const TRect& R, int32_t C) { Fills.push_back({R, C}); };
  p3test::HooksScope Scope(N_SetSysActionHooks, H);
  p3test::HooksScope DlgScope(N_SetDialogHooks, Rec.DialogHooks());
  TN_ActArgs A;
  N_DebAction1(A);
  // ASSERT, since the lines below index Fills[0].
  ASSERT_EQ(Fills.size(), 1u);
  EXPECT_EQ(Fills[0].first.Left, 10);
  EXPECT_EQ(Fills[0].first.Top, 10);
  EXPECT_EQ(Fills[0].first.Right, 100);
  EXPECT_EQ(Fills[0].first.Bottom, 50);
  EXPECT_EQ(Fills[0].second, 255);
  N_SysActions2(A);
  EXPECT_EQ(Rec.Dialogs, std::vector<std::string>{"Temporary SysActions2"});
  // without the window part nothing is shown and nothing raises
  p3test::HooksScope None(N_SetSysActionHooks, TN_SysActionHooks{});
  // The empty hook set now covers the recording one. The scopes end in reverse order, so this one
  // is undone first.
  EXPECT_NO_THROW(N_DebAction1(A));
}

// ---------------------------------------------------------------- VFileCodec

namespace {

// Reads a data file whole through the virtual files and unpacks its block.
std::string UnpackFile(const std::string& SysName) {
  // Failures come back as marker texts, which can't equal the expected source and so show in the
  // test's message which step failed. For an encrypted container the block arrives here already
  // decrypted by the virtual file, so one path serves every kind.
  TK_VFile F;
  K_VFAssign(F, SysName);
  const int32_t Size = K_VFOpen(F);
  if (Size < 0) return "<open error>";
  std::string Block(size_t(Size), '\0');
  if (!K_VFReadAll(F, Block.data())) return "<read error>";
  const int32_t Plain = N_GetDecompressedSize(Block.data(), Size);
  if (Plain < 0) return "<not a block>";
  std::string Out(size_t(Plain), '\0');
  N_DecompressMem(Block.data(), Size, Out.data(), Plain);
  return Out;
}

// The fixed seed gives the same bytes on every run, and the saved one is put back so that the
// sequence of other users of p3::Random is not disturbed.
std::string RandomBytes(size_t N) {
  const uint32_t Saved = p3::RandSeed;
  p3::RandSeed = 12345;
  std::string S(N, '\0');
  for (char& C : S) C = char(p3::Random(256));
  p3::RandSeed = Saved;
  return S;
}

}  // namespace

TEST_F(SysActionsTest, VFileCodecPacksAndChecks) {
  std::string Text;
  // Only 37 different lines repeat, so the text packs well.
  for (int i = 0; i < 2000; ++i) Text += "line " + std::to_string(i % 37) + " of the source\r\n";
  WriteOs(Os("src.txt"), Text);
  struct Row {
    const char* What;
    int32_t Kind;    // CAInt3
    int32_t Level;   // bits 4-7
    bool Container;  // the destination starts with the data-file signature
  };
  // Kind 1 is the plain container and 2 the encrypted one; 0 and 7 both give a bare block.
  // Together the rows cover levels 0 to 3.
  const Row Rows[] = {
      {"container", 1, 2, true},
      {"encrypted container", 2, 3, true},
      {"bare", 0, 1, false},
      {"bare, stored", 7, 0, false},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    // Both outputs are removed so that a row can't pass on the files of the row before it.
    fs::remove(Os("dst.bin"));
    fs::remove(Os("check.txt"));
    Rec.Status.clear();
    TN_ActArgs A;
    A.CAStr4 = Sys("src.txt");
    A.CAStr5 = Sys("dst.bin");
    A.CAStr6 = Sys("check.txt");
    // The digit above the level is the operation: level 3 gives 0x130, which is operation 1,
    // packing with a check file.
    A.CAFlags = 0x100 | (R.Level << 4);
    A.CAInt3 = R.Kind;
    N_VFileCodec(A);
    // Two independent round trips: the check file is the codec's own unpacking, while UnpackFile
    // reads the result again through the virtual files.
    EXPECT_EQ(ReadOs(Os("check.txt")), Text);
    EXPECT_EQ(UnpackFile(Sys("dst.bin")), Text);
    const std::string Dst = ReadOs(Os("dst.bin"));
    // a bare file is the block itself; the container wraps it; the key hides it
    EXPECT_EQ(Dst.compare(0, 4, "\xFF\xFF\xFF\xFF") == 0, !R.Container);
    // The block's "biLZ" mark is readable in the bare and plain kinds and hidden only by
    // encryption.
    EXPECT_EQ(Dst.find("biLZ") != std::string::npos, R.Kind != 2);
    EXPECT_EQ(Rec.Status,
              (std::vector<std::string>{"Converting ...", Sys("dst.bin") + " Created from " + Sys("src.txt")}));
  }
  // operation 2 writes no check file
  fs::remove(Os("check.txt"));
  TN_ActArgs A;
  A.CAStr4 = Sys("src.txt");
  A.CAStr5 = Sys("dst.bin");
  A.CAStr6 = Sys("check.txt");
  // Operation 2 at level 2. CAStr6 is still set, so the absent check file is due to the operation
  // and not to a missing name.
  A.CAFlags = 0x220;
  N_VFileCodec(A);
  EXPECT_FALSE(fs::exists(Os("check.txt")));
}

TEST_F(SysActionsTest, VFileCodecFailuresWriteNothing) {
  WriteOs(Os("src.txt"), "some text");
  struct Row {
    const char* What;
    const char* Src;
    int32_t Flags;
    bool Raises;
    const char* LastStatus;  // its front
  };
  // A missing source is reported by status text alone, while a level above 3 raises. The raise
  // comes after "Converting ..." and before any later text, so that stays the last status.
  const Row Rows[] = {
      {"missing source", "none.txt", 0x120, false, "Open Error for "},
      {"level 4", "src.txt", 0x140, true, "Converting ..."},
      {"level 15", "src.txt", 0x1F0, true, "Converting ..."},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    Rec.Status.clear();
    TN_ActArgs A;
    A.CAStr4 = Sys(R.Src);
    A.CAStr5 = Sys("dst.bin");
    A.CAStr6 = Sys("check.txt");
    A.CAFlags = R.Flags;
    if (R.Raises)
      EXPECT_THROW(N_VFileCodec(A), p3::ERangeError);
    else
      EXPECT_NO_THROW(N_VFileCodec(A));
    ASSERT_FALSE(Rec.Status.empty());
    // Only the front is compared, because the open error goes on after the words given in the
    // table.
    EXPECT_EQ(Rec.Status.back().substr(0, std::string(R.LastStatus).size()), R.LastStatus);
    EXPECT_FALSE(fs::exists(Os("dst.bin")));
    EXPECT_FALSE(fs::exists(Os("check.txt")));
  }
}

TEST_F(SysActionsTest, VFileCodecIncompressibleSourcePastTheMargin) {
  // With a margin of 16 bytes, 300 KB of random bytes do not fit a buffer of
  // the source's size plus the margin at any level; the codec's buffer still
  // takes them.
  const int32_t Saved = N_VFileCodecMargin;
  N_VFileCodecMargin = 16;
  const std::string Src = RandomBytes(300000);
  WriteOs(Os("rand.bin"), Src);
  for (int32_t Level = 0; Level <= 3; ++Level) {
    SCOPED_TRACE(Level);
    std::vector<uint8_t> Small(Src.size() + 16);
    // Proves the premise first: 300016 bytes are too few at this level. The codec then has to
    // succeed with the same margin and source.
    EXPECT_THROW(N_CompressMem(Src.data(), int32_t(Src.size()), Small.data(), int32_t(Small.size()), Level),
                 p3::Exception);
    fs::remove(Os("check.bin"));
    TN_ActArgs A;
    A.CAStr4 = Sys("rand.bin");
    A.CAStr5 = Sys("rand.pk");
    A.CAStr6 = Sys("check.bin");
    A.CAFlags = 0x100 | (Level << 4);
    A.CAInt3 = 1;
    N_VFileCodec(A);
    // Comparing inside EXPECT_TRUE keeps a failure from printing 300000 random bytes.
    EXPECT_TRUE(ReadOs(Os("check.bin")) == Src);
    EXPECT_TRUE(UnpackFile(Sys("rand.pk")) == Src);
  }
  // The buffer is never below the compressor's own bound, and for an empty source it is the larger
  // of that bound and the margin of 16.
  EXPECT_GE(N_VFileCodecBufSize(1000), N_CompressBound(1000));
  EXPECT_EQ(N_VFileCodecBufSize(0), std::max(16, N_CompressBound(0)));
  N_VFileCodecMargin = Saved;
}

// ---------------------------------------------------------------- CreateGif

TEST_F(SysActionsTest, CreateGifGoesThroughItsHook) {
  std::vector<std::string> Files;
  TN_SysActionHooks H;
  H.CreateGif = [&Files](const std::string& F) { Files.push_back(F); };
  {
    p3test::HooksScope Scope(N_SetSysActionHooks, H);
    TN_ActArgs A;
    A.CAStr4 = Sys("map.bmp");
    N_CreateGif(A);
  }
  EXPECT_EQ(Files, std::vector<std::string>{Sys("map.bmp")});
  p3test::HooksScope None(N_SetSysActionHooks, TN_SysActionHooks{});
  TN_ActArgs A;
  // Unlike N_DebAction1, which stays silent without its hook, this action raises.
  EXPECT_THROW(N_CreateGif(A), p3::Exception);
}

// ---------------------------------------------------------------- FileActions

namespace {

// Sets a file's time to a local date and time with milliseconds.
void SetLocalTime(const std::string& OsName, int Y, int Mo, int D, int H, int Mi, int S, int Ms) {
  std::tm T{};
  // struct tm counts years from 1900 and months from 0, so March 2024 is 124 and 2. The -1 below
  // lets mktime decide on daylight saving, so the hour stays the local hour asked for.
  T.tm_year = Y - 1900;
  T.tm_mon = Mo - 1;
  T.tm_mday = D;
  T.tm_hour = H;
  T.tm_min = Mi;
  T.tm_sec = S;
  T.tm_isdst = -1;
  const time_t Secs = mktime(&T);
  timeval Tv[2];
  Tv[0].tv_sec = Tv[1].tv_sec = Secs;
  // Microseconds: 45 ms becomes 45000. Access and modification time get the same value.
  Tv[0].tv_usec = Tv[1].tv_usec = Ms * 1000;
  ASSERT_EQ(utimes(OsName.c_str(), Tv), 0);
}

}  // namespace

struct FileActionsTest : SysActionsTest {
  void MakeFiles() {
    fs::create_directories(Os("list"));
    struct F {
      const char* Name;
      size_t Size;
    };
    const F Files[] = {{"a.txt", 999}, {"bb.dat", 1500}, {"ccc.bin", 2500}, {"big.dat", 1500000}, {"n.txt", 3500}};
    int I = 0;
    for (const F& X : Files) {
      WriteOs(Os("list/" + std::string(X.Name)), std::string(X.Size, 'x'));
      // Set after the write, which would otherwise renew the time. Each file gets its own stamp:
      // a.txt has 05.03.2024 09:07:30.005, and n.txt, with I = 4, has 09.03.2024 13:07:30.165.
      SetLocalTime(Os("list/" + std::string(X.Name)), 2024, 3, 5 + I, 9 + I, 7, 30, 40 * I + 5);
      ++I;
    }
    fs::create_directories(Os("list/sub.d"));
    // The last millisecond of a year: rounding up anywhere would show as 2024.
    SetLocalTime(Os("list/sub.d"), 2023, 12, 31, 23, 59, 59, 999);
  }
};

TEST_F(FileActionsTest, ListingsEqualTheirGoldenFiles) {
  MakeFiles();
  struct Row {
    int32_t Flags;
    const char* Mask;
    const char* Golden;  // nullptr: no file is written
  };
  // The listing needs the operation digit 1 above the low eight bits, so 0x0FF writes nothing
  // although all its format bits are set. A mask without matches still writes a file.
  const Row Rows[] = {
      {0x100, "*.*", "dir_content_100.txt"},
      {0x102, "*.*", "dir_content_102.txt"},
      {0x110, "*.*", "dir_content_110.txt"},
      {0x105, "*.*", "dir_content_105.txt"},
      {0x100, "*.xyz", "dir_content_empty.txt"},
      {0x000, "*.*", nullptr},
      {0x0FF, "*.*", nullptr},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Flags);
    fs::remove(Os("list/DirContent.txt"));
    TN_ActArgs A;
    A.CAFlags = R.Flags;
    // No file of this name exists: only the folder part of CAStr4 counts, and the mask comes from
    // CAStr1.
    A.CAStr4 = Sys("list\\any.name");
    A.CAStr1 = R.Mask;
    N_FileActions(A);
    if (!R.Golden) {
      EXPECT_FALSE(fs::exists(Os("list/DirContent.txt")));
      continue;
    }
    ExpectGolden(ReadOs(Os("list/DirContent.txt")), R.Golden);
  }
}

TEST_F(FileActionsTest, SizeColumnTable) {
  struct Row {
    int64_t Size;
    int32_t Flags;
    const char* Tail;  // after the name column
  };
  // Halves round to the even number: 1500 and 2500 both give 2 KB, 3500 gives 4. The unit is
  // chosen before rounding, so 999999 is 1000 KB and not 1 MB. Zero and negative sizes mean a
  // folder. Flag 4 drops the date, 2 writes the full byte count and 1 drops the size; 5 drops both
  // and leaves " -".
  const Row Rows[] = {
      {999, 4, " 999  B"},
      {1, 4, "   1  B"},
      {1000, 4, "   1 KB"},
      {1500, 4, "   2 KB"},
      {2500, 4, "   2 KB"},
      {3500, 4, "   4 KB"},
      {999999, 4, "1000 KB"},
      {1000000, 4, "   1 MB"},
      {1500000, 4, "   2 MB"},
      {0, 4, " DIR   "},
      {-1, 4, " DIR   "},
      {1500, 6, "       1,500"},
      {1234567, 6, "   1,234,567"},
      {1500, 5, " -"},
      {1500, 1, "  01.02.2024 03:04:05.6"},
  };
  const double When = p3::EncodeDate(2024, 2, 1) + p3::EncodeTime(3, 4, 5, 6);
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Size);
    // The name "ab" is padded to the width 4 before the tail begins.
    EXPECT_EQ(N_DirContentLine("ab", 4, R.Size, When, R.Flags), std::string("ab  ") + R.Tail);
  }
  // the date column of the program's file-date format
  EXPECT_EQ(N_DirContentLine("a", 1, 5, When, 0), "a   5  B  01.02.2024 03:04:05.6");
  // The z part has no leading zeros, so 6 ms prints as ".6".
  EXPECT_STREQ(N_DefFileDateFormat, "dd.mm.yyy hh\":\"nn\":\"ss.z");
}

TEST_F(FileActionsTest, NoFolderPartListsTheCurrentFolder) {
  MakeFiles();
  const fs::path Saved = fs::current_path();
  fs::current_path(Os("list"));
  TN_ActArgs A;
  A.CAFlags = 0x105;
  A.CAStr4 = "name.only";
  A.CAStr1 = "*.txt";
  N_FileActions(A);
  // The old folder is restored before the temporary one is removed.
  fs::current_path(Saved);
  // DirContent.txt matches "*.txt" too but is not in its own listing. 0x105 is operation 1 with
  // format 5, so just names and " -" remain.
  EXPECT_EQ(ReadOs(Os("list/DirContent.txt")), "a.txt -\r\nn.txt -\r\n");
}
