// Environment start-up with a fixture program ini: the command parameters
// merged with [CMDParams], the [Dump] settings, the start-up units compiled
// from [SPLSrcFiles] or loaded from the SPL binary file (current, stale,
// damaged), the shutdown save of that file, and the program ini written back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/environment.h"
#include "base/progress.h"
#include "app/startup_units.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/window_system.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/atomic_files.h"
#include "base/binary_buffer.h"
#include "base/data_file.h"
#include "tree/startup.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"

namespace {

namespace fs = std::filesystem;

struct StartupTest : HeapLeakCheck {
  fs::path dir;
  p3::BatchMessageUi batch;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> ui;
  std::string messages;  // what the batch interface logged
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prevHook;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    dir = fs::temp_directory_path() /
          ("p3_startup_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ui.emplace(p3::SetMessageHooks, batch.Hooks());
    prevHook.emplace(p3::SetMessageLogHooks,
                     p3::TMessageLogHooks{[this](const std::string& line) { messages += line + "\n"; }});
    // Three units, the third using the first.
    Unit("u1.spl", "unit U1;\ntype TU1 = record V1: Integer; end;\n");
    Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Integer; end;\n");
    Unit("u3.spl", "unit U3;\nuses U1;\ntype TU3 = record V1: TU1; end;\n");
  }
  void TearDown() override {
    K_FreeEnvironment(false);
    delete N_CurMemIni;
    N_CurMemIni = nullptr;
    delete K_UDSerialBuf;  // the shared buffer keeps what loads grew
    K_UDSerialBuf = nullptr;
    prevHook.reset();
    ui.reset();
    fs::remove_all(dir);
    HeapLeakCheck::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  void Unit(const std::string& name, const std::string& text) { std::ofstream(F(name), std::ios::binary) << text; }
  // Sets a file's date seconds away from the test's start.
  fs::file_time_type t0 = fs::file_time_type::clock::now();
  void Age(const std::string& name, int seconds) { fs::last_write_time(F(name), t0 + std::chrono::seconds(seconds)); }
  // The program ini: the three units listed, the binary file, more lines.
  void Ini(const std::string& more = {}, bool withBin = true) {
    delete N_CurMemIni;
    N_CurMemIni = new p3::TMemIniFile();
    p3::TStringList l;
    l.SetText("[Global]\n" + (withBin ? "SPLBinFile=" + F("units.sdb") + "\n" : std::string()) + more +
              "\n[SPLSrcFiles]\nA=" + F("u1.spl") + "\nB=" + F("u2.spl") + "\nC=" + F("u3.spl") + "\n");
    N_CurMemIni->SetStrings(l);
  }
  // Which text of a unit's type is in use: "V1" or "V2".
  static std::string Version(const char* type) {
    TK_UDFieldsDescr* d = K_FindSPLType(type);
    if (!d) return "none";
    return d->IndexOfField("V2") >= 0 ? "V2" : d->IndexOfField("V1") >= 0 ? "V1" : "?";
  }
  void Start() { ASSERT_TRUE(K_InitEnvironment(-1)); }
  // A windowed end: the binary file is written when needed.
  void Stop() { K_FreeEnvironment(true); }
};

TEST_F(StartupTest, RootsAndUnitsInOrder) {
  Ini({}, false);
  Start();
  const char* names[] = {"Archives", "SPL", "Files", "Clipboard2", "Clipboard1"};
  ASSERT_EQ(K_MainRootObj->DirLength(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(K_MainRootObj->DirChild(i)->ObjName.str(), names[i]);
  EXPECT_EQ(K_CurClipboardRootObj, K_ClipboardRootObjs[0]);
  // The units in list order, each with its source as alias.
  ASSERT_GE(K_SPLRootObj->DirLength(), 3);
  const char* units[] = {"U1", "U2", "U3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(K_SPLRootObj->DirChild(i)->ObjName.str(), units[i]);
    EXPECT_EQ(K_SPLRootObj->DirChild(i)->ObjAliase.str(), F(std::string("u") + char('1' + i) + ".spl"));
  }
  EXPECT_EQ(Version("TU3"), "V1");
  EXPECT_TRUE(messages.empty()) << messages;
  // a progress reporter made while the environment stood goes with it
  N_InitProgress();
  ASSERT_NE(N_PBCaller, nullptr);
  EXPECT_FALSE(K_InitEnvironment(-1));
  Stop();
  EXPECT_EQ(N_PBCaller, nullptr);
  EXPECT_FALSE(fs::exists(F("units.sdb")));  // no binary file named
}

// A routine run after the units load: counts its runs and whether the
// units' types were there.
int g_afterUnitsRuns = 0;
bool g_afterUnitsSawTypes = true;
void AfterUnitsProbe() {
  ++g_afterUnitsRuns;
  g_afterUnitsSawTypes = g_afterUnitsSawTypes && K_FindSPLType("TU3") != nullptr;
}

TEST_F(StartupTest, RoutinesAddedForAfterTheUnitsRunOnceEachStartUpWithTheirTypes) {
  Ini({}, false);
  Start();
  g_afterUnitsRuns = 0;
  // added while an environment stands: runs at once, and once however often added
  K_AddAfterSPLUnitsHook(&AfterUnitsProbe);
  K_AddAfterSPLUnitsHook(&AfterUnitsProbe);
  K_AddAfterSPLUnitsHook(nullptr);
  EXPECT_EQ(g_afterUnitsRuns, 1);
  Stop();
  // every later start-up runs it after the units are loaded
  Ini({}, false);
  Start();
  EXPECT_EQ(g_afterUnitsRuns, 2);
  EXPECT_TRUE(g_afterUnitsSawTypes);
}

TEST_F(StartupTest, MissingAndBrokenSourcesWarnAndStartUpGoesOn) {
  Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Nope; end;\n");
  fs::remove(F("u1.spl"));
  Ini({}, false);
  Start();
  EXPECT_NE(messages.find("File " + F("u1.spl") + " -> " + F("u1.spl") + " is absent."), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("File " + F("u2.spl") + " -> " + F("u2.spl") + " compile errors."), std::string::npos)
      << messages;
  EXPECT_EQ(Version("TU2"), "none");
}

// Compiled at the first start and saved at its end; the second start loads
// the binary file and compiles only what became newer: the second of three
// sources, and the third after it, not the first.
TEST_F(StartupTest, BinaryFileLoadedAndStaleSourcesRecompiled) {
  for (const char* u : {"u1.spl", "u2.spl", "u3.spl"}) Age(u, -100);
  Ini();
  Start();
  EXPECT_EQ(Version("TU1"), "V1");
  Stop();
  ASSERT_TRUE(fs::exists(F("units.sdb")));

  // Current binary file: the units come from it, none is compiled; a source
  // with a newer date but the same text counts as current.
  Age("u3.spl", 100);
  Start();
  EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), 0);
  EXPECT_EQ(Version("TU1"), "V1");
  EXPECT_EQ(Version("TU3"), "V1");
  const auto saved = fs::last_write_time(F("units.sdb"));
  Stop();
  EXPECT_EQ(fs::last_write_time(F("units.sdb")), saved);  // unchanged root: not written

  // The second source's text changed (its date did not): the second and
  // the third are compiled, the first is not.
  Unit("u2.spl", "unit U2;\ntype TU2 = record V2: Integer; end;\n");
  Age("u2.spl", -100);
  Start();
  EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), 2);
  EXPECT_EQ(Version("TU1"), "V1");
  EXPECT_EQ(Version("TU2"), "V2");
  Stop();
  Unit("u1.spl", "unit U1;\ntype TU1 = record V2: Integer; end;\n");
  Age("u1.spl", -200);
  fs::last_write_time(F("units.sdb"), t0 + std::chrono::seconds(300));

  // "K_sbmRecompileSPLSrc" compiles every listed source, older ones too;
  // flag names are compared without regard to case, unknown names set nothing.
  Ini("SPLBinModeFlags=k_SBMrecompileSPLsrc,NoSuchFlag\n");
  Start();
  EXPECT_EQ(K_SPLBinModeFlags, uint32_t(K_sbmRecompileSPLSrc));
  EXPECT_EQ(Version("TU1"), "V2");
}

// A unit compiled only because a listed one uses it comes before its user
// among the units, so the units file of the first start reads back at the
// second: no load error, the file not stopped, the types there.
TEST_F(StartupTest, UnitCompiledThroughUsesReadsBackFromTheBinaryFile) {
  Unit("u4.spl", "unit U4;\ntype TU4 = record V1: Integer; end;\n");
  Unit("u3.spl", "unit U3;\nuses U4%u4.spl;\ntype TU3 = record V1: TU4; end;\n");
  for (const char* u : {"u1.spl", "u2.spl", "u3.spl", "u4.spl"}) Age(u, -100);
  auto index = [](const char* name) {
    for (int i = 0; i < K_SPLRootObj->DirLength(); ++i)
      if (K_SPLRootObj->DirChild(i)->ObjName.str() == name) return i;
    return -1;
  };
  Ini();
  Start();
  EXPECT_EQ(Version("TU4"), "V1");
  ASSERT_GE(index("U4"), 0);
  EXPECT_LT(index("U4"), index("U3"));
  Stop();
  ASSERT_TRUE(fs::exists(F("units.sdb")));
  messages.clear();
  Start();
  EXPECT_FALSE(K_SPLBinFileStopped());
  EXPECT_EQ(Version("TU3"), "V1");
  EXPECT_EQ(Version("TU4"), "V1");
  EXPECT_EQ(messages.find("Unknown SPL type path"), std::string::npos) << messages;
  Stop();
}

TEST_F(StartupTest, DamagedBinaryFileIsRecompiledFromSources) {
  std::ofstream(F("units.sdb"), std::ios::binary) << "not an archive at all";
  Ini();
  Start();
  EXPECT_EQ(Version("TU1"), "V1");
  EXPECT_EQ(Version("TU3"), "V1");
  EXPECT_FALSE(K_SPLBinFileStopped());
  Stop();
  // Written again from the compiled units; the damaged one is the backup.
  Start();
  EXPECT_EQ(Version("TU3"), "V1");
}

// The key in the information text of a units file this program wrote.
std::string UnitsFileKey(const std::string& file) {
  TN_SerialBuf sbuf;
  if (!sbuf.LoadFromFile(file)) return {};
  int32_t version = 0;
  std::string info;
  sbuf.GetInteger(version);
  sbuf.GetString(info);
  return info;
}

// Writes a units file: the archive's version, the key, then `rest` (where
// the archive's start tag and the units belong).
void WriteUnitsFile(const std::string& file, const std::string& key, int32_t rest) {
  TN_SerialBuf sbuf;
  sbuf.Init(false);
  sbuf.AddInteger(K_UDBinFormatVersion);
  sbuf.AddString(key);
  sbuf.AddInteger(rest);
  sbuf.SetHeader();
  std::string data(sbuf.Data());
  K_UDWriteFileSafe(file, [&](p3::TStream& s) {
    K_DFWriteToStream(s, K_DFCreateProtected, data.data(), int32_t(data.size()));
  });
}

// A units file whose load stops on an error (here: no start tag) gives the
// units from their sources, is logged, and this process never writes it back.
TEST_F(StartupTest, BinaryFileThatStoppedOnAnErrorIsNeverWrittenBack) {
  Ini();
  Start();
  Stop();
  const std::string key = UnitsFileKey(F("units.sdb"));
  ASSERT_NE(key.find("Build="), std::string::npos) << key;
  WriteUnitsFile(F("units.sdb"), key, 12345);  // where the archive's start tag belongs
  fs::remove(F("units.sd~"));
  const auto before = fs::last_write_time(F("units.sdb"));
  Ini("[Dump]\nDumpFile=" + F("log.txt") + "\n");
  Start();
  EXPECT_TRUE(K_SPLBinFileStopped());
  EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), 3);
  EXPECT_EQ(Version("TU1"), "V1");  // the sources still compile
  Stop();
  std::ifstream log(F("log.txt"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("units.sdb loaded with errors; it will not be written back"), std::string::npos)
      << text.str();
  EXPECT_EQ(fs::last_write_time(F("units.sdb")), before);
  EXPECT_FALSE(fs::exists(F("units.sd~")));
}

// A units file that cannot serve gives the units from their sources, the
// same as with no file (no box, the same types), and the start after the
// windowed end that rewrote it compiles nothing; a source that changed shows
// its compile errors.
TEST_F(StartupTest, UnitsFileThatCannotServeFallsBackToTheSources) {
  struct Case {
    const char* name;
    void (*spoil)(StartupTest& t);
    int compiled;  // listed units compiled at the start after the spoiling
  };
  const Case cases[] = {
      {"current", [](StartupTest&) {}, 0},
      {"absent", [](StartupTest& t) { fs::remove(t.F("units.sdb")); }, 3},
      {"changed source", [](StartupTest& t) { t.Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Byte; end;\n"); }, 2},
      {"truncated",
       [](StartupTest& t) { fs::resize_file(t.F("units.sdb"), fs::file_size(t.F("units.sdb")) / 2); }, 3},
      {"bit flipped",
       [](StartupTest& t) {
         std::fstream f(t.F("units.sdb"), std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(int64_t(fs::file_size(t.F("units.sdb")) * 2 / 3));
         const char c = char(f.get() ^ 0x10);
         f.seekp(int64_t(fs::file_size(t.F("units.sdb")) * 2 / 3));
         f.put(c);
       },
       3},
      {"other build",
       [](StartupTest& t) {
         std::string key = UnitsFileKey(t.F("units.sdb"));
         const size_t at = key.find("Build=");
         ASSERT_NE(at, std::string::npos);
         key.insert(at + 6, "0");
         // the units of that build, under its key
         TN_SerialBuf sbuf;
         ASSERT_TRUE(sbuf.LoadFromFile(t.F("units.sdb")));
         int32_t version = 0;
         std::string old;
         sbuf.GetInteger(version);
         sbuf.GetString(old);
         TN_SerialBuf out;
         out.Init(false);
         out.AddInteger(version);
         out.AddString(key);
         const std::string_view rest = sbuf.Data().substr(size_t(sbuf.ReadOfs));
         out.AddBytes(int32_t(rest.size()), rest.data());
         out.SetHeader();
         std::string all(out.Data());
         K_UDWriteFileSafe(t.F("units.sdb"), [&](p3::TStream& s) {
           K_DFWriteToStream(s, K_DFCreateProtected, all.data(), int32_t(all.size()));
         });
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(F("units.sdb"));
    Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Integer; end;\n");
    Ini();
    Start();
    Stop();
    ASSERT_TRUE(fs::exists(F("units.sdb")));
    c.spoil(*this);
    messages.clear();
    Start();
    EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), c.compiled);
    EXPECT_FALSE(K_SPLBinFileStopped());
    EXPECT_EQ(Version("TU1"), "V1");
    EXPECT_EQ(Version("TU3"), "V1");
    ASSERT_NE(K_FindSPLType("TU2"), nullptr);
    // the changed source's text is the one in use
    EXPECT_EQ(K_FindSPLType("TU2")->FieldTypePair(0).TypeCode == K_isByte, std::string(c.name) == "changed source");
    EXPECT_TRUE(messages.empty()) << messages;
    Stop();
    // rewritten at the windowed end: the next start compiles nothing
    Start();
    EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), 0);
    Stop();
  }

  // A changed source with an error shows it, though the file is current for
  // the other units.
  Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Nope; end;\n");
  Start();
  EXPECT_NE(messages.find("File " + F("u2.spl") + " -> " + F("u2.spl") + " compile errors."), std::string::npos)
      << messages;
  Stop();

  // A folder the file cannot be written to: every start compiles, with the
  // same units.
  Unit("u2.spl", "unit U2;\ntype TU2 = record V1: Integer; end;\n");
  messages.clear();
  for (int i = 0; i < 2; ++i) {
    Ini("SPLBinFile=" + F("u1.spl") + "/units.sdb\n", false);
    Start();
    EXPECT_EQ(K_SPLUnitsCompiledAtStartUp(), 3);
    EXPECT_EQ(Version("TU3"), "V1");
    Stop();
  }
  EXPECT_TRUE(messages.empty()) << messages;
}

TEST_F(StartupTest, SkipFlagsAndTheArchiveTypeFallback) {
  Ini("SPLBinModeFlags=K_sbmSkipFileSave\n");
  Start();
  EXPECT_EQ(K_SPLBinModeFlags, uint32_t(K_sbmSkipFileSave));
  ASSERT_NE(K_ArchiveType(), nullptr);  // no unit defines it: the program's own
  Stop();
  EXPECT_FALSE(fs::exists(F("units.sdb")));
}

// The shutdown empties the temporary files folder of the file environment.
TEST_F(StartupTest, ShutdownEmptiesTheTmpFilesFolder) {
  fs::create_directories(F("tmp/sub"));
  std::ofstream(F("tmp/a.txt")) << "x";
  std::ofstream(F("tmp/sub/b.txt")) << "y";
  std::ofstream(F("keep.txt")) << "z";
  Ini("[FileGPaths]\nTmpFiles=" + F("tmp") + "/\n", false);
  Start();
  K_FreeEnvironment(false);
  EXPECT_FALSE(fs::exists(F("tmp/a.txt")));
  EXPECT_FALSE(fs::exists(F("tmp/sub")));
  EXPECT_TRUE(fs::exists(F("keep.txt")));
}

TEST_F(StartupTest, CommandParametersDumpSettingsAndArchiveKeys) {
  // The command line first (as the process started), then [CMDParams]
  // lines whose names it does not give.
  delete K_CMDParams;
  K_CMDParams = new p3::THashedStringList();
  K_CMDParams->Add("Run=a.spl");
  Ini("NewArchAppID=Atlas\nArchFmtCurVer=0002\n[CMDParams]\nrun=b.spl\nExec=c.spl\n"
      "[Dump]\nWatchLevel=2\nDumpLevel=5\nDumpFlags=[]\n",
      false);
  Start();
  EXPECT_EQ(K_CMDParams->Values("Run"), "a.spl");
  EXPECT_EQ(K_CMDParams->Values("Exec"), "c.spl");
  EXPECT_EQ(K_CMDParams->Count(), 2);
  EXPECT_EQ(K_InfoWatch->WindowLevel, 2);
  EXPECT_EQ(K_InfoWatch->FileLevel, 5);
  EXPECT_EQ(K_NewArchAppID, "Atlas");
  EXPECT_EQ(K_ArchFmtCurVer, "0002");
  delete K_CMDParams;
  K_CMDParams = nullptr;
}

TEST_F(StartupTest, DumpFlagsReadAsTheSetType) {
  Unit("types.spl", "unit T;\ntype TK_IWFlagSet = setof (A, B, C);\n");
  delete N_CurMemIni;
  N_CurMemIni = new p3::TMemIniFile();
  p3::TStringList l;
  l.SetText("[SPLSrcFiles]\nT=" + F("types.spl") + "\n[Dump]\nDumpFlags=[A,C]\n");
  N_CurMemIni->SetStrings(l);
  Start();
  EXPECT_EQ(K_InfoWatch->Flags, K_iwfAppendToFile | K_iwfTimeOfDay);
}

// Started without an ini, the ini is written as a container; read as plain
// text it stays plain; right Shift+Ctrl+Alt held writes plain text.
TEST_F(StartupTest, ProgramIniWrittenBackInItsForm) {
  K_IniCreateParams = {};
  p3::TMemIniFile* ini = nullptr;
  EXPECT_FALSE(K_LoadMemIni(ini, F("p.ini")));
  ini->WriteString("Global", "X", "1");
  K_SaveMemIni(ini);
  const std::string container = [&] {
    std::ifstream f(F("p.ini"), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }();
  const size_t at = container.find("[Global]");
  EXPECT_TRUE(at != std::string::npos && at > 0) << at;  // behind the container's header
  EXPECT_TRUE(K_LoadMemIni(ini, F("p.ini")));
  EXPECT_EQ(ini->ReadString("Global", "X", ""), "1");

  for (int32_t vk : {0xA1, 0xA3, 0xA5}) p3::SetKeyDown(vk, true);
  K_SaveMemIni(ini);
  for (int32_t vk : {0xA1, 0xA3, 0xA5}) p3::SetKeyDown(vk, false);
  std::ifstream f(F("p.ini"));
  std::string first;
  std::getline(f, first);
  EXPECT_EQ(first.substr(0, 8), "[Global]");
  K_IniCreateParams = {};
  // A read-only ini is not written.
  fs::permissions(F("p.ini"), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_FALSE(K_IsWritableFile(F("p.ini")));
  EXPECT_TRUE(K_IsWritableFile(F("none.ini")));
  delete ini;
}

}  // namespace
