// The drawing library's start-up with a program ini in memory and the
// installed N_DrawTypes unit: colour tables, debug flags, text-mode flags,
// resolutions, protocol channels and the parse error; the macro rows; the
// map editor's global objects.
#include <gtest/gtest.h>

#include <set>

#include "base/colors.h"
#include "base/info_watch.h"
#include "base/serial_io.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "draw/ui_texts.h"
#include "draw/draw_globals.h"
#include "draw/map_editor_state.h"
#include "geo/status_texts.h"
#include "hooks_scope.h"
#include "spl/hooks.h"
#include "heap_leak_check.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "draw_units.h"
#include "spl_units.h"

namespace {

// Runs the library's start-up against settings held in memory and checks the process-wide
// variables it fills. A test first puts text into the ini with Ini(), then calls
// N_InitDrawLibGlobals, which reads N_CurMemIni, and then looks at N_MEGlobObj, N_ProtChannels and
// the flag variables. Because these are shared by the whole process, the fixture saves or resets
// the ones it touches and puts them back in TearDown. The macro, text table and map editor tests
// need no installed units and use lighter set-ups.
struct DrawStartTest : DrawUnitsTest {
  p3::TMemIniFile* ini = nullptr;
  p3::TMemIniFile* prevIni = nullptr;
  int32_t prevChannel0 = 0;

  void SetUp() override {
    DrawUnitsTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so without this check the
    // set-up would go on with units that failed to load.
    if (HasFatalFailure()) return;
    K_InfoWatch = new TK_InfoWatch(77, "", nullptr);  // as [Dump] Watch=77 would make it
    prevIni = N_CurMemIni;
    ini = new p3::TMemIniFile();
    N_CurMemIni = ini;
    prevChannel0 = N_DumpChannelFiles[0];
    K_TextModeFlags = K_TextModeFlagsDefault;
  }
  // The globals are freed first, while the units and the ini still exist. N_CurMemIni is put back
  // before the ini is deleted, so it does not point to freed memory, and the base comes last
  // because it releases the unit tree and checks the heap.
  void TearDown() override {
    N_FreeDrawLibGlobals();
    N_MEDebFlags = 0;
    N_DumpChannelFiles[0] = prevChannel0;
    K_TextModeFlags = K_TextModeFlagsDefault;
    N_CurMemIni = prevIni;
    delete ini;
    delete K_InfoWatch;
    K_InfoWatch = nullptr;
    DrawUnitsTest::TearDown();
  }
  // Replaces the whole content, so nothing carries over from one case to the next: the third Word
  // case gets version 8 again although the second set 11.
  void Ini(const std::string& text) {
    p3::TStringList l;
    l.SetText(text);
    ini->SetStrings(l);
  }
};

}  // namespace

TEST_F(DrawStartTest, ColourTables) {
  N_InitDrawLibGlobals();
  ASSERT_EQ(N_StdColors.Length(), 2);
  const TN_IArray& cube = N_StdColors[0];
  ASSERT_EQ(cube.Length(), 125);
  EXPECT_EQ(cube[0], 0x9F9F9F);
  EXPECT_EQ(cube[1], 0xDF9F9F);
  // Entry 62 is the middle of the 125 (indices 0 to 124) and is a mid grey.
  EXPECT_EQ(cube[62], 0x7F7F7F);
  EXPECT_EQ(cube[124], 0xFFFFFF);
  std::set<int32_t> distinct;
  for (int i = 0; i < cube.Length(); ++i) distinct.insert(cube[i]);
  EXPECT_EQ(distinct.size(), 125u);
  const TN_IArray& basic = N_StdColors[1];
  const int32_t expected[8] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x505050};
  ASSERT_EQ(basic.Length(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(basic[i], expected[i]) << i;
  // The index wraps around the table length: 9 modulo 8 and 126 modulo 125 both give entry 1. The
  // second argument chooses the table, 16 the basic colours and 0 the cube.
  EXPECT_EQ(N_GetStdColor(9, 16), 0x800000);
  EXPECT_EQ(N_GetStdColor(126, 0), 0xDF9F9F);
}

// Without settings: flags cleared, the watch window gone whatever [Dump]
// said, the text-mode flags as built in, the default resolutions, no
// protocol channels; the types of N_DrawTypes found (TN_NFont too), later
// units' not.
TEST_F(DrawStartTest, DefaultsWithoutSettings) {
  // Set to all ones beforehand, so that the zero below has to come from start-up.
  N_MEDebFlags = 0xFF;
  N_InitDrawLibGlobals();
  EXPECT_EQ(N_MEDebFlags, 0);
  EXPECT_EQ(K_InfoWatch->WindowLines, 0);
  EXPECT_EQ(K_TextModeFlags, 0x01B4);
  ASSERT_NE(N_MEGlobObj, nullptr);
  EXPECT_EQ(N_MEGlobObj->ScreenResDPI, 100.0f);
  EXPECT_EQ(N_MEGlobObj->PrinterResDPI, 300.0f);
  EXPECT_EQ(N_MEGlobObj->ScreenResCoef, 1.5f);
  EXPECT_EQ(N_MEGlobObj->RecompFlags, 0);
  EXPECT_EQ(N_DumpChannelFiles[0], prevChannel0);
  ASSERT_NE(N_ProtChannels, nullptr);
  EXPECT_EQ(N_ProtChannels->size(), 0u);
  EXPECT_NE(N_SPLTMEDebFlags, -1);
  EXPECT_NE(N_SPLTRecompFlags, -1);
  EXPECT_NE(N_SPLTTextModeFlags, -1);
  EXPECT_NE(N_SPLTProtChannelInfo, -1);
  EXPECT_NE(N_SPLTNFont, -1);
  EXPECT_NE(N_SPLTCPanel, -1);  // N_DrawTypes defines the panel record
  EXPECT_EQ(N_GetGSText(13), "-");  // the string table is filled
}

TEST_F(DrawStartTest, SettingsFromTheIni) {
  Ini("[GlobalFlags]\nMEDebFlags=[mdfDump0ToFile mdfWatchWindow]\nRecompFlags=[rcfFlag2]\n"
      "SDTUnloadFlags=[K_txmAttrOnNewLine K_txmNoLineBreaks]\n"
      "[User_Interface]\nDefScreenResDPI=96\nDefPrinterResDPI=600,5\nScreenResCoef=2.25\n");
  // Starts from -1 so that the 0 expected below proves that mdfDump0ToFile redirected the channel.
  N_DumpChannelFiles[0] = -1;
  N_InitDrawLibGlobals();
  // mdfDump0ToFile is bit 4 and mdfWatchWindow is bit 16, together 0x14. The second one is what
  // gives the watch window its 200 lines.
  EXPECT_EQ(N_MEDebFlags, 0x14);
  EXPECT_EQ(N_MEGlobObj->MEDebFlags, 0x14);
  EXPECT_EQ(K_InfoWatch->WindowLines, 200);
  EXPECT_EQ(N_DumpChannelFiles[0], 0);
  EXPECT_EQ(N_MEGlobObj->RecompFlags, 2);
  // The setting replaces the built-in 0x01B4 and is not added to it: none of the default bits
  // remain.
  EXPECT_EQ(K_TextModeFlags, 0x0802);
  EXPECT_EQ(N_MEGlobObj->ScreenResDPI, 96.0f);
  // Both a comma and a point are accepted as the decimal separator, as the next value shows.
  EXPECT_EQ(N_MEGlobObj->PrinterResDPI, 600.5f);
  EXPECT_EQ(N_MEGlobObj->ScreenResCoef, 2.25f);
}

TEST_F(DrawStartTest, WordSettingsAsSplValues) {
  struct Case {
    std::string Text;
    uint8_t Flags, PSMode;
    int32_t MinVersion;
  };
  // An absent key gives the default, but an empty set is a value of its own: WordFlags=[] gives 0,
  // not 3. The last row also leaves out the version and so gets 8.
  const Case Cases[] = {
      {"", 3, 3, 8},
      {"[VBAParams]\nWordFlags=[wfUseVBA wfVisible]\nWordPSMode=psmPSDocVar\nWordMinVersion=11\n", 9, 4, 11},
      {"[VBAParams]\nWordFlags=[]\nWordPSMode=psmPSDocClb\n", 0, 6, 8},
  };
  N_InitDrawLibGlobals();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    Ini(C.Text);
    // 77 is not expected in any case, so a field that ReadWordSettings failed to write would be
    // noticed.
    N_MEGlobObj->WordFlags = N_MEGlobObj->WordPSMode = 77;
    N_MEGlobObj->ReadWordSettings();
    EXPECT_EQ(N_MEGlobObj->WordFlags, C.Flags);
    EXPECT_EQ(N_MEGlobObj->WordPSMode, C.PSMode);
    EXPECT_EQ(N_MEGlobObj->WordMinVersion, C.MinVersion);
  }
}

TEST_F(DrawStartTest, OnlyBit4RoutesAndNumbersThatDoNotParseGiveDefaults) {
  Ini("[GlobalFlags]\nMEDebFlags=[mdfShowInfo mdfDump0ToFile]\n[User_Interface]\nDefScreenResDPI=abc\n");
  N_DumpChannelFiles[0] = -1;
  N_InitDrawLibGlobals();
  // Bits 2 and 4 without bit 16: the dump channel is redirected, but the watch window keeps no
  // lines.
  EXPECT_EQ(N_MEDebFlags, 6);
  EXPECT_EQ(K_InfoWatch->WindowLines, 0);
  EXPECT_EQ(N_DumpChannelFiles[0], 0);
  EXPECT_EQ(N_MEGlobObj->ScreenResDPI, 100.0f);
}

TEST_F(DrawStartTest, ProtocolChannels) {
  struct Case {
    const char* section;
    size_t channels;
  };
  // The key is the channel number. Keys that are not numbers or are negative are skipped, and the
  // list is as long as the highest number plus one, so key 2 gives three channels.
  const Case cases[] = {{"", 0}, {"[N_ProtChan]\n", 0}, {"[N_ProtChan]\nx=1 'a.txt' 1\n-1=1 'b' 2\n", 0},
                        {"[N_ProtChan]\n2=3 'C:\\p\\chan2.txt' 50\nx=1 'a.txt' 1\n", 3}};
  for (const Case& c : cases) {
    Ini(c.section);
    N_InitDrawLibGlobals();
    ASSERT_NE(N_ProtChannels, nullptr);
    ASSERT_EQ(N_ProtChannels->size(), c.channels) << c.section;
  }
  // Reads the result of the last case in the table, so that case has to stay last.
  const TN_ProtChannels& ch = *N_ProtChannels;
  EXPECT_EQ(ch[2].Options, 3);
  EXPECT_EQ(ch[2].FileNamePattern, "C:\\p\\chan2.txt");
  EXPECT_EQ(ch[2].BufferLimit, 50);
  // Channels below the highest number that have no line of their own are filled with empty
  // entries.
  for (int i : {0, 1}) {
    EXPECT_EQ(ch[size_t(i)].Options, 0);
    EXPECT_EQ(ch[size_t(i)].FileNamePattern, "");
    EXPECT_EQ(ch[size_t(i)].BufferLimit, 0);
  }
}

// A value that does not parse stops start-up with the parser's message
// between the fixed head and the value.
TEST_F(DrawStartTest, ValueThatDoesNotParseStopsStartUp) {
  struct Case {
    const char* ini;
    const char* type;
    const char* value;
  };
  const Case cases[] = {{"[GlobalFlags]\nMEDebFlags=[mdfNoSuch]\n", "TN_MEDebFlags", "[mdfNoSuch]"},
                        {"[GlobalFlags]\nSDTUnloadFlags=7\n", "TK_TextModeFlags", "7"},
                        {"[GlobalFlags]\nRecompFlags=[rcfFlag1,\n", "TK_RecompileGSPLFlags", "[rcfFlag1,"}};
  for (const Case& c : cases) {
    Ini(c.ini);
    // The parser is first called directly on a scratch buffer to obtain its own message, so the
    // expected text follows the parser's wording. Whatever the failed parse left in the buffer is
    // freed by type afterwards.
    alignas(8) uint8_t scratch[16] = {};
    std::string parserMessage;
    const TK_SPLDataType type = K_FindSPLTypeCode(c.type);
    K_SPLValueFromString(scratch, c.value, parserMessage, type);
    K_FreeSPLData(scratch, false, type);
    ASSERT_FALSE(parserMessage.empty()) << c.value;
    try {
      N_InitDrawLibGlobals();
      ADD_FAILURE() << c.ini;
    } catch (const p3::Exception& e) {
      EXPECT_EQ(e.Message(), "K_SPLValueFromString error\r\n" + parserMessage + "\r\n" + c.value);
    }
  }
}

TEST(MacroRows, WithoutProvider) {
  p3::TStringList rows;
  rows.Add("old");
  // With nobody to supply values, four sample rows are made, each name followed by the row number,
  // and the old content of the list is dropped.
  EXPECT_EQ(N_MacroValuesToRows({"A", "B"}, rows, nullptr), 4);
  EXPECT_EQ(rows.CommaText(), "A_1,B_1,A_2,B_2,A_3,B_3,A_4,B_4");
  std::string text;
  N_MacroValueToStr("Name", text, nullptr);
  // The escaped question marks keep the compiler from reading two of them and the closing bracket
  // as a trigraph.
  EXPECT_EQ(text, "(\?\?Name\?\?)");
}

struct MacroRowsTest : HeapLeakCheck {
  static void SetUpTestSuite() { K_AUDTreeInit(); }
};

TEST_F(MacroRowsTest, WithProvider) {
  TK_RArray* three = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isInteger, 0));
  for (int i = 0; i < 3; ++i) three->At<int32_t>(i) = 10 * (i + 1);
  // The five elements are not assigned; the test expects a new array to hold zeros.
  TK_RArray* five = K_RCreateByTypeCode(5, 0, TK_SPLDataType(K_isDouble, 0));
  p3::HRef threeRef = p3::HeapRef(three), fiveRef = p3::HeapRef(five), nilRef = 0;
  int32_t seven = 7;
  auto* plain = new TN_UDBase;  // a data-tree object holding no records
  plain->RefCounter = 1;
  p3::HRef plainRef = p3::HeapRef(plain);
  // The provider returns the address of the value and describes it through the type argument; null
  // means that there is no such value. For arrays it is the address of the reference, not of the
  // array itself.
  auto provider = [&](const std::string& name, TK_SPLDataType& type) -> void* {
    type = TK_SPLDataType(K_isInteger, 0);
    // The comma operator sets the type flags first and then returns the address.
    if (name == "A") return type.TypeFlags = K_ffArray, &threeRef;
    if (name == "D") return type = TK_SPLDataType(K_isDouble, K_ffArray), &fiveRef;
    if (name == "B") return &seven;
    if (name == "E") return type.TypeFlags = K_ffArray, &nilRef;
    if (name == "V") return type.TypeFlags = K_ffVArray, &plainRef;
    if (name == "W") return type.TypeFlags = K_ffVArray, &threeRef;
    return nullptr;
  };
  p3::TStringList rows;
  // The array sets the number of rows, and the single value is repeated in each. A missing value
  // becomes a placeholder text, which CommaText quotes because of its blank.
  EXPECT_EQ(N_MacroValuesToRows({"A", "B", "C"}, rows, provider), 3);
  EXPECT_EQ(rows.CommaText(), "10,7,\"!!!No Value\",20,7,\"!!!No Value\",30,7,\"!!!No Value\"");
  EXPECT_EQ(N_MacroValuesToRows({"D", "W"}, rows, provider), 3);  // the shortest array
  EXPECT_EQ(rows.CommaText(), "0,10,0,20,0,30");
  // No usable array is left to set the count, so one row comes out. The plain object is not a
  // record array, and the null reference counts as an empty one.
  EXPECT_EQ(N_MacroValuesToRows({"E", "V", "B"}, rows, provider), 1);
  EXPECT_EQ(rows.CommaText(), "\"!!!Empty Array\",\"!!!WRong VArray\",7");
  std::string text = "x";
  N_MacroValueToStr("B", text, provider);
  EXPECT_EQ(text, "7");
  N_MacroValueToStr("C", text, provider);
  // Here a missing value gives empty text, not the placeholder used in rows, and overwrites the
  // earlier "7".
  EXPECT_EQ(text, "");
  TK_RArray::ARelease(three);
  TK_RArray::ARelease(five);
  TN_UDBase::ReleaseRef(plain);
}

TEST(UIStrings, TableAfterStartUp) {
  N_InitGSTable();
  EXPECT_EQ(N_GetGSText(106), p3::Ru("Нарастить текущую линию"));
  // An entry without text gives an empty string; an index outside the table raises a range error.
  EXPECT_EQ(N_GetGSText(102), "");
  EXPECT_EQ(N_GetGSText(13), "-");
  EXPECT_THROW(N_GetGSText(200), p3::ERangeError);
  EXPECT_THROW(N_GetGSText(-1), p3::ERangeError);
  // inner runs of blanks kept, in both languages
  EXPECT_EQ(N_GetGSText(126), p3::Ru("Новая   точка"));
  // Column 0 holds the identifier, column 1 the English text and column 2 the Russian one, which
  // N_GetGSText returned above.
  EXPECT_EQ(N_GetGSColumnText(136, 1), "New      Line");
  EXPECT_EQ(N_GetGSColumnText(122, 2), p3::Ru(" Текущая операция редактирования "));
  EXPECT_EQ(N_GetGSColumnText(141, 0), "rbAffConvLine");
  N_SetGSForm(1, 102, "MapEdMF");  // contents stay; lookups follow the form
  EXPECT_EQ(N_GetGSText(100), p3::Ru("Редактор Карт"));
  // The second argument of N_SetGSForm is an exclusive upper bound: 100 can still be read, while
  // 102, readable before the call, now raises.
  EXPECT_THROW(N_GetGSText(102), p3::ERangeError);
  EXPECT_THROW(N_SetGSForm(200, 1, "X"), p3::ERangeError);
  EXPECT_THROW(N_SetGSText(102, "a", "b", "c"), p3::ERangeError);
  N_FreeGSTable();
}

// Makes the map editor objects alone, without units or ini. They are freed before the base
// TearDown, which must find the heap as it was.
struct MEGlobalsTest : HeapLeakCheck {
  static void SetUpTestSuite() { K_AUDTreeInit(); }
  void TearDown() override {
    N_FreeMEGlobals();
    N_MEDebFlags = 0;
    HeapLeakCheck::TearDown();
  }
};

TEST_F(MEGlobalsTest, InitialValues) {
  N_CreateMEGlobals();
  ASSERT_NE(N_MEGlobObj, nullptr);
  ASSERT_NE(N_StateString, nullptr);
  TN_MEGlobObj* first = N_MEGlobObj;
  // A second call keeps the existing object, so pointers to it stay valid.
  N_CreateMEGlobals();
  EXPECT_EQ(N_MEGlobObj, first);
  const TN_MEGlobObj& g = *N_MEGlobObj;
  EXPECT_TRUE(g.ShowInRastOnEdit && g.ShiftForNewForm);
  EXPECT_FALSE(g.AlwaysNewForms || g.CopyCoordsOnClick || g.AddSysInfoToInfo || g.ModalForms || g.FullTextDump);
  EXPECT_EQ(g.AuxPictViewer + g.AuxDocViewer + g.PickedColor + g.SPLProcNum + g.EMFBitsBufSize, 0);
  EXPECT_EQ(g.ScreenResDPI, 100.0f);
  EXPECT_EQ(g.PrinterResDPI, 300.0f);
  EXPECT_EQ(g.ScreenResCoef, 1.5f);
  EXPECT_EQ(g.CompRoundSteps[0], (TDPoint{0.1, 0.1}));
  EXPECT_EQ(g.CompRoundSteps[3], (TDPoint{0.001, 0.001}));
  ASSERT_EQ(g.Protocol.Count(), 2);
  EXPECT_EQ(g.Protocol[0].rfind("Application Started at ", 0), 0u);
  // The time differs from run to run, so the fixed beginning and the total length are compared
  // instead.
  EXPECT_EQ(g.Protocol[0].size(), std::string("Application Started at dd.mm.yyyy hh:nn:ss").size());
  EXPECT_EQ(g.Protocol[1], "");
  ASSERT_NE(g.ClipboardDir, nullptr);
  EXPECT_EQ(g.ClipboardDir->ObjName.str(), "ClipboardDir");
  EXPECT_NE(g.MacroProc, nullptr);
  EXPECT_EQ(g.DeclTable, nullptr);
  EXPECT_TRUE(g.HelpFilesCache.Sorted());
  EXPECT_EQ(g.WordProgID, "Word.Application");
  EXPECT_EQ(g.ExcelProgID, "Excel.Application");
  EXPECT_EQ(g.WordFlags, 3);
  EXPECT_EQ(g.WordPSMode, 3);
  EXPECT_EQ(g.WordMinVersion, 8);
  // The member refers to the global byte and holds no copy, so a later change is visible through
  // the object.
  N_MEDebFlags = 2;  // one process-wide byte
  EXPECT_EQ(g.MEDebFlags, 2);

  std::string shown;
  N_StateString->ShowString("nobody listens");
  N_StateString->Prefix = "Map: ";
  N_StateString->OnString = [&](const std::string& t) { shown = t; };
  // The percent sign has to come through unchanged: the text is not used as a format.
  N_StateString->ShowString("50%");
  EXPECT_EQ(shown, "Map: 50%");
}

TEST_F(DrawStartTest, StatusTextsReachTheReplaceableHandler) {
  std::vector<std::string> shown;
  N_ShowStatusText("before the globals");  // nobody listens yet
  N_InitDrawLibGlobals();
  ASSERT_TRUE(N_MEGlobObj->OnShowStatus);  // ShowStatus: no record-array editor, nothing shown
  N_ShowStatusText("to ShowStatus");
  N_MEGlobObj->OnShowStatus = [&shown](const std::string& t) { shown.push_back(t); };
  N_ShowStatusText("one");
  N_ShowStatusText("two");
  // An empty handler drops texts silently. It also lets go of the lambda, which refers to the
  // local list.
  N_MEGlobObj->OnShowStatus = nullptr;
  N_ShowStatusText("dropped");
  EXPECT_EQ(shown, (std::vector<std::string>{"one", "two"}));
  N_FreeDrawLibGlobals();
  N_ShowStatusText("after the globals");  // the route goes with them
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(DrawStartTest, MalformedWordFlagsRaiseTheValueParseError) {
  N_InitDrawLibGlobals();
  // An unknown flag, an unclosed set and an unknown mode. Unlike a number that does not parse,
  // these raise an error and do not fall back to the default.
  const char* const Bad[] = {"[VBAParams]\nWordFlags=[wfNoSuchFlag]\n", "[VBAParams]\nWordFlags=[wfUseVBA\n",
                             "[VBAParams]\nWordPSMode=psmNoSuchMode\n"};
  for (const char* Text : Bad) {
    SCOPED_TRACE(Text);
    Ini(Text);
    try {
      N_MEGlobObj->ReadWordSettings();
      ADD_FAILURE() << "no error";
    } catch (const p3::Exception& E) {
      EXPECT_EQ(E.Message().rfind("K_SPLValueFromString error", 0), 0u) << E.Message();
    }
  }
}

TEST_F(DrawStartTest, EditedSplTextCompiledIntoItsVariable) {
  N_InitDrawLibGlobals();
  // Installs empty error hooks until the end of the test, because the third text is meant to fail;
  // the scope then restores the previous ones.
  p3test::HooksScope<TK_SPLCompileErrorHooks> quiet(K_SetSPLCompileErrorHooks, TK_SPLCompileErrorHooks{});
  TK_UDUnit* Unit = nullptr;
  N_MEGlobObj->CompileEditedSPLText("unit #Edited1;\nprocedure P; begin end;\n");  // no variable: nothing
  // The global object now points to a local variable, so it has to be reset to null before the
  // test returns.
  N_MEGlobObj->EditedSPLUnit = &Unit;
  struct Row {
    const char* text;
    bool compiles;
  } rows[] = {{"unit #Edited1;\nprocedure P; begin end;\n", true},
              {"unit #Edited2;\nprocedure Q; begin end;\n", true},
              {"unit #Edited3;\nprocedure R; begin x := ; end;\n", false},
              {"unit #Edited4;\nprocedure S; begin end;\n", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TN_UDBase* Old = Unit;
    // The extra reference keeps the old unit alive through the compilation, so its counter can
    // still be read. It must drop to 1, the reference held here.
    if (Old) ++Old->RefCounter;  // watched past the release
    N_MEGlobObj->CompileEditedSPLText(r.text);
    if (Old) {
      EXPECT_EQ(Old->RefCounter, 1) << "the old unit was not released";
      TN_UDBase::ReleaseRef(Old);
    }
    if (r.compiles) {
      ASSERT_NE(Unit, nullptr);
      EXPECT_EQ(Unit->RefCounter, 1);
      // Character 25 is the procedure's name: 14 characters of the unit line, the line break and
      // "procedure " with its blank come before it.
      EXPECT_NE(Unit->DirChildByObjName(std::string(1, r.text[25])), nullptr);  // the procedure is there
    } else {
      // A failed compilation leaves null, not the previous unit, and the next row shows that
      // compiling works again from there.
      EXPECT_EQ(Unit, nullptr);
    }
  }
  TN_UDBase* Last = Unit;
  TN_UDBase::ReleaseRef(Last);
  N_MEGlobObj->EditedSPLUnit = nullptr;
}

TEST_F(DrawStartTest, ContextAndFillRecordsOfTheGlobals) {
  // No Ini() call comes before this, so the records hold their built-in values.
  N_InitDrawLibGlobals();
  const TN_MEGlobObj& g = *N_MEGlobObj;
  EXPECT_NE(g.GCont, nullptr);
  EXPECT_EQ(g.RAFillNumParams.V2, 10.0);
  EXPECT_EQ(g.RAFillNumParams.Scale, 1.0);
  EXPECT_EQ(g.RAFillNumParams.NumDigits, 3);
  EXPECT_EQ(g.RAFillNumParams.Exponent, 1.0);
  EXPECT_EQ(g.RAFillNumParams.V1 + g.RAFillNumParams.Shift + g.RAFillNumParams.RandAmpl, 0.0);
  EXPECT_EQ(g.RAFillColParams.Color1, 0);
  EXPECT_EQ(g.RAFillColParams.Color2, 0xFFFFFF);
  EXPECT_EQ(g.RAFillStrParams.Format.Str(), "%3d");
  EXPECT_EQ(g.TwoDRAFillNumParams.A, 1.0);
  EXPECT_EQ(g.TwoDRAFillNumParams.B, 10.0);
  EXPECT_EQ(g.TwoDRAFillNumParams.C, 1.01);
  EXPECT_EQ(g.TwoDRAFillNumParams.Format.Str(), "* %f *");
}
