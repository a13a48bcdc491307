// Fixture of the level-marked table import tests, the fuzz target and the
// benchmark: an atlas archive made by the archive hook from the installed
// system folders, a code space "Regions" of 8 territories (codes "1".."8",
// Cyrillic names), a work ini, the import's message log and the tree dump
// (text-archive form of the user root and the subspaces the import made,
// automatic name numbers masked).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/maps.h"
#include "atlas/level_import.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "base/table_text.h"
#include "base/ini_values.h"
#include "codes/data_spaces.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "text_patterns.h"
#include "window_fixture.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"

// SetUp points the global settings at progIni, and MakeArchive then builds a new archive tree in
// which arch, cs, m6, md and ld0 are entry points. A test passes text lines through Matrix to
// Import, which runs K_ImportLevelTable on the user root and collects the messages in log. Dump,
// Path and Values read the result back. For a second archive within one test, FreeArchive has to
// come before MakeArchive. TearDown frees the archive and restores the globals.
struct LevImportTest : QzWinTest {
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* cs = nullptr;
  p3::TMemIniFile* progIni = nullptr;
  p3::TMemIniFile* savedIni = nullptr;
  p3::TMemIniFile ini;
  std::vector<std::pair<int, std::string>> log;
  std::string csBefore;  // subspaces before the import

  static void SetUpTestSuite() {
    QzWinTest::SetUpTestSuite();
    // The set-up runs again for a suite derived from this one, so the type is registered just when
    // it is not there yet.
    if (!K_ArchiveType()) K_RegisterArchiveType(K_MainRootObj->DirChildByObjName("SPL"));
  }
  void SetUp() override {
    QzWinTest::SetUp();
    savedIni = N_CurMemIni;
    progIni = new p3::TMemIniFile;
    const std::string d = std::string(P3_DATA) + "/atlas/";
    progIni->WriteString("Tiblo", "AddSysFolders", d + "sysfolders.sdt");
    progIni->WriteString("Tiblo", "WinDescriptions", d + "windescrs.sdt");
    progIni->WriteString("DataSpecValues", "Lower", "-1E15");
    progIni->WriteString("DataSpecValues", "Upper", "1E15");
    progIni->WriteString("DataSpecValues", "SV1", "-1 0 \"" + p3::Ru("Нет значения") + "\" #C0C0C0 \"\" 0 0");
    progIni->WriteString("DataSpecValues", "SV2", "1 0 \"" + p3::Ru("Нет данных") + "\" #FFFFFF \"\" 0 1");
    N_CurMemIni = progIni;
    static bool warmed = false;
    if (!warmed) {
      // The first import fills process-wide caches (class tags, name
      // tables); they are not this test's blocks.
      warmed = true;
      // The growth between s0 and s1 is what survives FreeArchive. Adding it to the base's
      // starting counts keeps the first test in the process from being charged for it: 120 blocks
      // left over raise before.liveBlocks by 120.
      const p3::HeapStats s0 = p3::HeapGetStats();
      MakeArchive();
      Import(Matrix({"#LevelType;#ID;#Caption;1;2", "L0;A;a;;", "T;T;t;;", "D;V;v;1;2"}));
      Dump();
      FreeArchive();
      log.clear();
      const p3::HeapStats s1 = p3::HeapGetStats();
      before.liveBlocks += s1.liveBlocks - s0.liveBlocks;
      before.liveBytes += s1.liveBytes - s0.liveBytes;
    }
    MakeArchive();
    csBefore = SubspacesText();
    p3::GetClipboard().SetText8("");
  }
  // Does not free an earlier archive. The archive becomes the current one before K_TIBLOAfterLoad
  // runs on it, and BuildMap comes last because it needs both arch and cs.
  void MakeArchive() {
    K_FreeDataSpecValues();
    K_InitDataSpecValues();
    arch = K_CreateArchiveNode("/tmp/p3_levimport.sdt");
    K_SetArchEnvValue("AppID", "Tiblo", arch);
    K_CurArchive = arch;
    K_TIBLOAfterLoad(arch);
    cs = K_CreateDCSpace("Regions", p3::Ru("Регионы"));
    const char* names[8] = {"Север", "Юг", "Восток", "Запад", "Центр", "Урал", "Сибирь", "Дальний Восток"};
    // Array 0 takes the codes "1" to "8", array 1 the Russian names and array 2 empty strings, so
    // code "3" is element 2.
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = cs->ItemsArray(k);
      a->ASetLength(8);
      for (int i = 0; i < 8; ++i)
        K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : k == 1 ? p3::Ru(names[i]) : std::string());
    }
    cs->InitFullSSpace(8);
    cs->CreateAliasesDir();
    ini.WriteString("Common", "#DCSpace", p3::Ru("Регионы"));
    // The default set has two special values, indexes 0 and 1. So "x" and "nd" name existing ones,
    // while 3, -1 and 99 lie outside the set.
    ini.WriteString("Common", "#SpecValInfo", "x=0,nd=1,big=3,neg=-1,far=99");
    BuildMap();
  }
  // Map space "M6" (codes "1".."6"), projection "ToMap" from "Regions"
  // (regions 7 and 8 are not on the map), map description "Карта" with a
  // stand-in map, a parameter set and one colour-fill layer description.
  TK_UDDCSpace* m6 = nullptr;
  TK_UDVector* toMap = nullptr;
  TN_UDBase* md = nullptr;
  TK_UDRArray* ld0 = nullptr;
  void BuildMap() {
    m6 = K_CreateDCSpace("M6", "M6");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = m6->ItemsArray(k);
      a->ASetLength(6);
      for (int i = 0; i < 6; ++i) K_QzSetStr(a->ElemPtr(i), std::to_string(i + 1));
    }
    m6->InitFullSSpace(6);
    toMap = K_CreateDCSProjection(cs, m6, "ToMap", "ToMap");
    // Six indexes for the six elements of M6: codes "1" to "6" are elements 0 to 5 of "Regions".
    // Indexes 6 and 7 are absent, which leaves regions 7 and 8 off the map.
    const int32_t pv[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(toMap->PData(), pv, sizeof pv);
    TN_UDBase* maps = new TN_UDBase;
    maps->ObjName = "Maps";
    arch->AddOneChild(maps);
    TK_UDRArray* d = K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false);
    d->ObjName = "Base";
    d->ObjAliase = p3::HString(p3::Ru("Карта"));
    K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr)->AddOneChild(d);
    md = d;
    TN_UDBase* map = new TN_UDBase;
    map->ObjName = "Map";
    maps->AddOneChild(map);
    // The map reference that MapStepCases sets to null to get the missing-map error; field 24 of
    // ld0 below serves the same way for the attribute vector.
    SetRef(d, 4, map);
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    params->ObjName = "Params";
    maps->AddOneChild(params);
    SetStr(params, 4, "Set");
    SetRef(d, 12, params);
    TK_UDVector* colors =
        K_CreateDCSSVector(m6->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(colors);
    ld0 = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    ld0->ObjName = "LD0";
    d->AddOneChild(ld0);
    SetStr(ld0, 0, "TK_QzCartLayer1");
    SetRef(ld0, 24, colors);
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(ld0, 4, TK_QzFieldKind::RecArray), corrs);
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, toMap, true);
  }
  // The global roots point into the archive and are nulled once it is cleared. The members arch,
  // cs, m6, md and ld0 keep their old addresses, so they must not be used until MakeArchive sets
  // them again.
  void FreeArchive() {
    K_FreeTIBLORefs();
    K_CurArchive = nullptr;
    K_ClearArchives();
    K_CurDCSpacesRoot = nullptr;
    K_CurUserRoot = nullptr;
    K_UDFreeCursors();
    K_FreeDataSpecValues();
  }
  void TearDown() override {
    FreeArchive();
    // Restored before progIni is deleted, so that the global does not point at a freed object.
    N_CurMemIni = savedIni;
    delete progIni;
    K_FreeDataSpecValues();
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    QzWinTest::TearDown();
  }

  TN_UDBase* UserRoot() { return K_UserRootObj(); }

  // Cells from UTF-8 text lines, ";" separated (mode 0) or TAB (mode 1).
  static TN_ASArray Matrix(const std::vector<std::string>& lines, int mode = 0) {
    p3::TStringList l;
    for (auto& s : lines) l.Add(p3::Ru(s.c_str()));
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, l, mode);
    return m;
  }
  // Short rows are padded with empty cells: the rows "a;b;c" and "d" become "a;d", "b;" and "c;".
  static TN_ASArray Transpose(const TN_ASArray& m) {
    int32_t w = 0;
    for (int32_t r = 0; r < m.Length(); ++r) w = std::max(w, m[r].Length());
    TN_ASArray t(w);
    for (int32_t c = 0; c < w; ++c) {
      t[c] = TN_SArray(m.Length());
      for (int32_t r = 0; r < m.Length(); ++r)
        if (c < m[r].Length()) t[c][r] = m[r][c];
    }
    return t;
  }

  // The map is left out by default; a test of the map step has to pass flags without K_litNoMap.
  // The callback gets the text first, but log stores the level first.
  bool Import(const TN_ASArray& m, uint16_t flags = K_litNoMap, p3::THashedStringList** ids = nullptr) {
    return K_ImportLevelTable(flags, UserRoot(), UserRoot(), m, ini, "t.csv", ids,
                              [this](const std::string& t, uint8_t l) { log.emplace_back(l, t); });
  }
  bool Import(const std::vector<std::string>& lines, uint16_t flags = K_litNoMap) {
    return Import(Matrix(lines), flags);
  }

  // The message texts without the source line, in UTF-8.
  std::vector<std::string> Texts(int minLevel = 0) const {
    std::vector<std::string> r;
    // The prefix is compared in Windows-1251, as the messages arrive, so it is cut off before the
    // conversion to UTF-8.
    const std::string pre = p3::Ru("ИСТОЧНИК \"t.csv\"\r\n");
    for (auto& [l, t] : log) {
      if (l < minLevel) continue;
      r.push_back(p3::Cp1251ToUtf8(t.compare(0, pre.size(), pre) == 0 ? t.substr(pre.size()) : t));
    }
    return r;
  }
  std::string LogText() const {
    std::string r;
    for (auto& [l, t] : log) {
      std::string u = p3::Cp1251ToUtf8(t);
      // Keeps one message on one line: level 2 with "A", a line break and "B" gives "2 A | B".
      for (size_t p; (p = u.find("\r\n")) != std::string::npos;) u.replace(p, 2, " | ");
      r += std::to_string(l) + " " + u + "\n";
    }
    return r;
  }

  static std::string TextOf(TN_UDBase* root) {
    TK_SerialTextBuf buf;
    K_SaveTreeToText(root, buf, false);
    std::string r;
    for (int i = 0; i < buf.Lines.Count(); ++i) r += buf.Lines[i] + "\n";
    return r;
  }
  std::string SubspacesText() {
    std::string r;
    TN_UDBase* ss = cs->GetSSpacesDir();
    // The full subspace belongs to the code space itself and is passed over; children that are no
    // subspaces give null and are skipped too.
    for (int i = 0; ss && i < ss->DirLength(); ++i)
      if (TN_UDBase* c = K_AsDCSSpace(ss->DirChild(i)); c && c != cs->GetFullSSpace()) r += TextOf(c);
    return r;
  }
  // The user root and the subspaces, automatic numbers masked.
  std::string Dump() {
    std::string r = TextOf(UserRoot()) + "---\n" + SubspacesText();
    // "~VA12" becomes "~VA#" and "~CGL3" becomes "~CGL#", so that dumps compare equal whatever the
    // numbers were.
    return p3test::ReplaceAll(r, "(~V[AV]|~CGL)[0-9]+", "$1#");
  }

  TN_UDBase* Child(TN_UDBase* o, const std::string& name) { return o ? o->DirChildByObjName(name) : nullptr; }
  // Walks down from the user root and gives null at the first missing name. For "~FA/~FT" the
  // first step looks up "~FA" and sets s to 4, the second takes the rest and sets s to 8, past the
  // size 7.
  TN_UDBase* Path(const std::string& path) {
    TN_UDBase* o = UserRoot();
    size_t s = 0;
    while (o && s <= path.size()) {
      size_t e = path.find('/', s);
      if (e == std::string::npos) e = path.size();
      o = Child(o, path.substr(s, e - s));
      s = e + 1;
    }
    return o;
  }
  // Gives an empty list for null or for an object that is no vector. The elements are read as
  // doubles, so a vector of strings must not be passed.
  static std::vector<double> Values(TN_UDBase* v) {
    std::vector<double> r;
    auto* vec = dynamic_cast<TK_UDVector*>(v);
    if (!vec) return r;
    for (int32_t i = 0; i < vec->VLength(); ++i) r.push_back(*static_cast<double*>(vec->PElem(i)));
    return r;
  }
};
