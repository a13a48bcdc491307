// The program block's start-up routine (the one main calls) with a fixture
// program ini: the drawing side's registration, the start-up units and the
// drawing-library globals are in place before a script runs; a setting that
// does not parse stops start-up with the parser's text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/hooks.h"
#include "app/startup.h"
#include "base/colors.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "base/serial_io.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "draw/ui_texts.h"
#include "draw/draw_globals.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "geo/hooks.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "spl/context.h"
#include "spl/routine_table.h"
#include "tree/startup.h"
#include "tree/text_fragments.h"

namespace {


struct AppStartTest : HeapLeakCheck {
  std::optional<p3test::HooksScope<TK_ScriptFailureHooks>> quietFailures;
  std::filesystem::path dir;
  // The process-wide registries, made once for the whole program.
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    dir = std::filesystem::temp_directory_path() / ("p3_appstart_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    K_TextModeFlags = K_TextModeFlagsDefault;
    quietFailures.emplace(K_SetScriptFailureHooks, TK_ScriptFailureHooks{[](const std::string&) {}});
  }
  void TearDown() override {
    K_AppShutDown();
    EXPECT_EQ(K_CurLangTexts, nullptr);
    quietFailures.reset();
    K_SPLRTE() = TK_RTEInfo();
    N_MEDebFlags = 0;
    N_DumpChannelFiles[0] = -1;
    std::filesystem::remove_all(dir);
    HeapLeakCheck::TearDown();
  }
  // The fixture ini: the installed start-up units and the given settings.
  std::string WriteIni(const std::string& settings) {
    const std::string spl = std::string(P3_DATA) + "/spl/";
    const std::string name = (dir / "p3r.ini").string();
    std::ofstream f(name, std::ios::binary);
    f << "[SPLSrcFiles]\r\nK_SysTypes=" << spl << "K_SysTypes.spl\r\nN_DrawTypes=" << spl
      << "N_DrawTypes.spl\r\n[Dump]\r\nWatch=50\r\n" << settings;
    return name;
  }
};

}  // namespace

TEST_F(AppStartTest, GlobalsAreSetBeforeTheRunScript) {
  const std::string lang = (dir / "lang.txt").string();
  std::ofstream(lang, std::ios::binary) << "[[F]]\r\nk=v\r\n[[/F]]\r\n";
  K_AppStartUp(WriteIni("[Global]\r\nCurLangDataFile=" + lang +
                        "\r\n[GlobalFlags]\r\nMEDebFlags=[mdfWatchWindow]\r\n[User_Interface]\r\n"
                        "DefPrinterResDPI=1200\r\n[N_ProtChan]\r\n1=1 'prot1.txt' 10\r\n"));
  // registration: the map editor's objects with their initial values
  ASSERT_NE(N_MEGlobObj, nullptr);
  ASSERT_NE(N_StateString, nullptr);
  EXPECT_TRUE(N_MEGlobObj->ShowInRastOnEdit);
  EXPECT_EQ(N_MEGlobObj->Protocol.Count(), 2);
  EXPECT_EQ(N_MEGlobObj->WordProgID, "Word.Application");
  // the drawing library's globals from the ini
  EXPECT_EQ(N_MEGlobObj->ScreenResDPI, 100.0f);
  EXPECT_EQ(N_MEGlobObj->PrinterResDPI, 1200.0f);
  EXPECT_EQ(N_MEGlobObj->ScreenResCoef, 1.5f);
  EXPECT_EQ(N_MEDebFlags, 16);
  ASSERT_NE(K_InfoWatch, nullptr);
  EXPECT_EQ(K_InfoWatch->WindowLines, 200);
  EXPECT_EQ(K_TextModeFlags, 0x01B4);
  ASSERT_NE(N_ProtChannels, nullptr);
  ASSERT_EQ(N_ProtChannels->size(), 2u);
  EXPECT_EQ((*N_ProtChannels)[1].FileNamePattern, "prot1.txt");
  EXPECT_EQ((*N_ProtChannels)[1].BufferLimit, 10);
  EXPECT_EQ(N_GetStdColor(9, 16), 0x800000);
  EXPECT_EQ(N_GetGSText(106), p3::Ru("Нарастить текущую линию"));
  EXPECT_NE(N_SPLTMEDebFlags, -1);
  ASSERT_NE(K_CurLangTexts, nullptr);  // the environment's language texts
  EXPECT_EQ(K_CurLangTexts->Count(), 1);
  // then the script runs
  EXPECT_TRUE(K_RunScriptParam(std::string(P3_FIXTURES) + "/app/hello.spl,First"));
}

TEST_F(AppStartTest, SettingThatDoesNotParseStopsStartUp) {
  const std::string ini = WriteIni("[GlobalFlags]\r\nMEDebFlags=[mdfWatchWindow mdfNone]\r\n");
  try {
    K_AppStartUp(ini);
    ADD_FAILURE() << "start-up went on";
  } catch (const p3::Exception& e) {
    EXPECT_EQ(e.Message(), "K_SPLValueFromString error\r\nwhile parsing type ->TN_MEDebFlags while parsing "
                           "\"mdfNone\"\r\n[mdfWatchWindow mdfNone]");
  }
  EXPECT_EQ(N_StdColors.Length(), 2);  // what ran before the setting stays until shutdown
}

// What start-up installs behind the lower layers, met through their own
// routines: the convertor's layer conversion is there, and the path flags
// follow the keys held (Ctrl: the default flags).
TEST_F(AppStartTest, StartUpInstallsTheServicesItHasProvidersFor) {
  K_AppStartUp(WriteIni(""));
  EXPECT_TRUE(bool(N_LayerConversionHooks().ConvUObjsCoords));
  struct Case {
    bool ctrl;
    int32_t options;
    uint8_t flags;
  } cases[] = {{false, 0x30, uint8_t(N_pfUseNames | N_pfShortcut)}, {true, 0x30, N_DefPathFlags}};
  for (const Case& c : cases) {
    p3::SetKeyDown(p3::VK_CONTROL, c.ctrl);
    EXPECT_EQ(N_GetPathFlags(c.options), c.flags) << c.ctrl;
  }
  p3::SetKeyDown(p3::VK_CONTROL, false);
}
