// Fixture of the atlas-run tests: a program ini in a fresh folder naming
// the installed SPL units, initial archive, system folders, window layouts,
// code spaces and map descriptions (data/atlas, data/tiblo, data/maps), the
// site library of data/site, the special values and [HTM]; the bundled
// sample's table and settings (data/sample); file helpers and the masked
// text of an archive; the program
// started for a test (KovraProgramTest, also the base of the main form's
// fixture in ui/main_form_fixture.h) and KovraRunTest, which runs
// K_KovraCreateAtlas on the working archive with a recording sink.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/atlas_run.h"
#include "app/startup.h"
#include "atlas/archive_layout.h"
#include "base/serial_io.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "text_patterns.h"
#include "spl/routine_table.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/text_archive.h"
#include "tree/text_fragments.h"

namespace kovra {

namespace fs = std::filesystem;

// The process's folder of generated files.
inline const fs::path& Root() {
  static fs::path r = fs::temp_directory_path() / ("p3_kovra_" + std::to_string(::getpid()));
  return r;
}
inline std::string Sys(const fs::path& p) { return p3::SysPath(p.string()); }
inline std::string Fix(const std::string& name) { return std::string(P3_FIXTURES) + "/" + name; }
inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The program ini of the fixture (CP1251 lines, CR LF); extra is appended.
inline std::string ProgramIni(const fs::path& dir, const std::string& extra = {}) {
  const std::string data = std::string(P3_DATA);
  const std::string spl = data + "/spl/", atlas = data + "/atlas/", site = data + "/site/";
  // in the installed ini's order: a unit before those that use it, so that
  // the units file of a windowed end reads back
  std::string s = "[SPLSrcFiles]\r\nK_SysTypes=" + spl + "K_SysTypes.spl\r\nK_Routines=" + spl +
                  "K_Routines.spl\r\nK_FrameTypes=" + spl + "K_FrameTypes.spl\r\nK_CSTypes=" + spl +
                  "K_CSTypes.spl\r\nK_AtlasTypes=" + spl + "K_AtlasTypes.spl\r\nN_DrawTypes=" + spl +
                  "N_DrawTypes.spl\r\nsyslib=" + spl + "syslib.spl\r\nN_Types=" + spl + "N_Types.spl\r\nN_Comps=" + spl +
                  "N_Comps.spl\r\nN_Macros1=" + spl + "N_Macros1.spl\r\n";
  s += "[Dump]\r\nDumpFile=" + (dir / "log.txt").string() + "\r\nDumpLevel=0\r\n";
  s += "[FileGPaths]\r\nJSPat=" + site + "pat/\r\nJSLib=" + site + "lib/\r\nJSImg=" + site + "img/\r\nMaps=" + data +
       "/maps/\r\nQzHelpFiles=" + data + "/help/\r\nOutFiles=" + (dir / "out").string() + "/\r\n";
  s += "[Application]\r\nInitArchive=" + atlas + "init.sdt\r\n";
  s += "[Tiblo]\r\nIniDCSpaces=" + data + "/tiblo/world-cs.sdt\r\nAddSysFolders=" + atlas +
       "sysfolders.sdt\r\nWinDescriptions=" + atlas + "windescrs.sdt\r\nMapDescriptions=" + data +
       "/tiblo/world-map.sdt\r\n";
  s += "[DataSpecValues]\r\nLower=-1E15\r\nUpper=1E15\r\nSV1=-1 0 \"" + p3::Ru("Нет значения") +
       "\" #C0C0C0 \"\" 0 0\r\nSV2=1 0 \"" + p3::Ru("Нет данных") + "\" #FFFFFF \"\" 0 1\r\n";
  s += "[HTM]\r\nVTreeVWin=Tree\r\nSightImgDir=img\\\r\nSightTextsDir=texts\\\r\nSightAtlasDir=atlas\\\r\n"
       "SightDataDir=data\\\r\n";
  s += extra;
  const fs::path ini = dir / "p3r.ini";
  WriteBytes(ini, s);
  return ini.string();
}

// The text archive of obj with creation dates and the automatic numbers of
// new objects (a process-wide counter names them) masked. Every attribute
// is written on a line of its own: where attributes share a line, a name's
// number of digits moves the line breaks after it, and the counter gains a
// digit at some point of a process whatever ran before.
inline std::string KovraMaskedText(TN_UDBase* obj) {
  const uint16_t flags = K_TextModeFlags;
  const p3::ScopeExit restoreFlags([flags] { K_TextModeFlags = flags; });
  K_TextModeFlags |= K_txmAttrOnNewLine;
  TK_SerialTextBuf buf;
  K_SaveTreeToText(obj, buf, false);
  std::string r;
  for (int i = 0; i < buf.Lines.Count(); ++i) r += buf.Lines[i] + "\n";
  r = p3test::ReplaceAll(r, "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}", "<date>");
  return p3test::ReplaceAll(r, "(~V[AV]|~CGL|CP)[0-9]+", "$1#");
}

inline std::string SampleTable() { return std::string(P3_DATA) + "/sample/indicators.csv"; }
inline std::string SampleSettings() { return std::string(P3_DATA) + "/sample/settings.ini"; }

// The program started with the fixture's ini in a fresh folder of the
// test, under the message interface that never blocks (its log in
// `boxes`). The first test of a process makes one whole run (WarmUp) before
// the heap is counted: it fills process-wide caches (class tags, name
// tables).
struct KovraProgramTest : HeapLeakCheck {
  fs::path dir;
  p3::BatchMessageUi ui;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> scope;
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prevLog;
  std::vector<std::string> boxes;                     // the message interface's log
  std::vector<std::pair<int32_t, std::string>> sink;  // the run's messages, UTF-8

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
    fs::create_directories(Root());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
  void SetUp() override {
    static bool warmed = false;
    if (!warmed) {
      warmed = true;
      StartEnv({});
      WarmUp();
      StopEnv();
      sink.clear();
      boxes.clear();
    }
    // The archive layout's counted references to the last archive's roots
    // outlive an environment that an earlier test freed without the
    // program's shutdown (which lets them go, as StopEnv does here): let
    // them go before counting, so that only what this test makes and keeps
    // is counted.
    K_FreeTIBLORefs();
    HeapLeakCheck::SetUp();
    StartEnv({});
  }
  void TearDown() override {
    StopEnv();
    std::error_code ec;
    fs::remove_all(dir, ec);
    HeapLeakCheck::TearDown();
  }
  // Start-up with extra program-ini text (the heap is counted from before).
  void Restart(const std::string& extra) {
    StopEnv();
    StartEnv(extra);
  }
  virtual void StartEnv(const std::string& extra) {
    dir = Root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    K_AppStartUp(ProgramIni(dir, extra));
    scope.emplace(p3::SetMessageHooks, ui.Hooks());
    prevLog.emplace(p3::SetMessageLogHooks,
                    p3::TMessageLogHooks{[this](const std::string& l) { boxes.push_back(p3::Cp1251ToUtf8(l)); }});
  }
  // Save: the windowed end, which writes the program ini back.
  virtual void StopEnv(bool save = false) {
    prevLog.reset();
    scope.reset();
    K_AppShutDown(save);
  }
  // One whole "Создать Атлас".
  virtual void WarmUp() = 0;

  // The last message (level, UTF-8).
  std::pair<int32_t, std::string> Last() const {
    return sink.empty() ? std::pair<int32_t, std::string>{-1, ""} : sink.back();
  }
};

// The working archive (the user root emptied) and its snapshot, as the
// main form has them once shown; Run calls K_KovraCreateAtlas with a sink
// recording every message.
struct KovraRunTest : KovraProgramTest {
  std::unique_ptr<TK_KovraRunWork> work;
  TN_MemTextFragms settings;

  void StartEnv(const std::string& extra) override {
    KovraProgramTest::StartEnv(extra);
    K_ArchActCreate(false);
    if (TN_UDBase* user = K_UserRootObj()) user->ClearChilds();
    work = std::make_unique<TK_KovraRunWork>();
    work->Snapshot = K_KovraTakeSnapshot(K_CurArchive);
  }
  void StopEnv(bool save = false) override {
    work.reset();
    settings.Clear();
    if (K_ArchsRootObj) K_ArchsRootObj->ClearChilds();
    K_CurArchive = nullptr;
    K_FreeTIBLORefs();
    KovraProgramTest::StopEnv(save);
  }
  void WarmUp() override { Run(Params(SampleTable(), SampleSettings(), "")); }

  // The inputs of a run: the table file, the settings file (read into
  // `settings`; "" keeps what was read last), the atlas name.
  TK_KovraRunParams Params(const std::string& table, const std::string& settingsFile, const std::string& atlas) {
    TK_KovraRunParams p;
    if (!settingsFile.empty()) {
      settings.Clear();
      settings.LoadFromFile(settingsFile);
      settingsName = settingsFile;
    }
    p.Settings = &settings;
    p.SettingsName = settingsName;
    p.TableName = table;
    p.AtlasName = atlas;
    return p;
  }
  TK_KovraRunResult Run(const TK_KovraRunParams& p) {
    return K_KovraCreateAtlas(p, *work, [this](const std::string& t, int32_t level) {
      sink.emplace_back(level, p3::Cp1251ToUtf8(t));
    });
  }
  // Index of the first message holding part (UTF-8), -1 for none.
  int32_t Find(const std::string& part) const {
    for (size_t i = 0; i < sink.size(); ++i)
      if (sink[i].second.find(part) != std::string::npos) return int32_t(i);
    return -1;
  }

private:
  std::string settingsName;
};

}  // namespace kovra
