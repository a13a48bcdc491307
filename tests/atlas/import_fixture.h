// Fixture of the table-import tests: an atlas archive (the installed system
// folders) with the code space "Регионы" of eight elements (exact-name,
// quoted and substring conditions), an "Aliases" vector of the names and a
// projection into the space; the work ini of the tagged fixtures; a sink
// that logs every message; a text dump of the archive with the automatic
// numbers of web folders and cartogram layers and the date masked.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/import_dispatch.h"
#include "atlas/maps.h"
#include "archive_fixture.h"
#include "text_patterns.h"
#include "tree/archives.h"
#include "tree/record_lists.h"
#include "tree/text_archive.h"

struct QzImportTest : QzArchTest {
  static void SetUpTestSuite() {
    QzArchTest::SetUpTestSuite();
    K_RegisterArchiveType(K_MainRootObj->DirChildByObjName("SPL"));
  }
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* space = nullptr;
  TK_UDVector* proj = nullptr;
  p3::TMemIniFile ini;
  std::vector<std::string> log;  // "<level>: <text>", UTF-8
  TK_MessageSink sink = [this](const std::string& t, int32_t l) {
    log.push_back(std::to_string(l) + ": " + p3::Cp1251ToUtf8(t));
  };

  static std::string FixturePath(const std::string& name) { return std::string(P3_FIXTURES) + "/atlas/" + name; }
  static p3::TStringList Lines(const std::string& name) {
    p3::TStringList l;
    l.LoadFromFile(FixturePath(name));
    return l;
  }
  static p3::TStringList LinesOf(const std::string& utf8) {
    p3::TStringList l;
    l.SetText(p3::Utf8ToCp1251(utf8));
    return l;
  }
  static void PutStr(void* slot, const std::string& utf8) { K_QzSetStr(slot, p3::Utf8ToCp1251(utf8)); }

  void SetUp() override {
    QzArchTest::SetUp();
    arch = K_CreateArchiveNode("arch.sdt");
    arch->ObjInfo = p3::HString("AppID=Tiblo");
    K_CurArchive = arch;
    K_TIBLOAfterLoad(nullptr);
    static const char* const items[8][3] = {
        {"01", "Москва", ".Москва"},         {"02", "Санкт-Петербург", ".Санкт-Петербург"},
        {"03", "Нижний Новгород", "\".Нижний Новгород\""}, {"04", "Тверь", ".Тверь"},
        {"05", "Омск", "омск"},              {"06", "Томск", ".Томск"},
        {"07", "Тула", ".Тула or .Тульская"}, {"08", "Псков", ".Псков"}};
    space = K_CreateDCSpace(p3::Ru("Регионы"), p3::Ru("Регионы"));
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(8);
      for (int i = 0; i < 8; ++i) PutStr(a->ElemPtr(i), items[i][k]);
    }
    space->InitFullSSpace(8);
    auto* aliases = static_cast<TK_UDSSTable*>(space->GetAliasesDir());
    TK_UDVector* names = aliases->CreateVector("Names", nullptr, TK_SPLDataType(K_isString, 0));
    aliases->AddOneChild(names);
    for (int i = 0; i < 8; ++i) PutStr(names->PElem(i), items[i][1]);
    TK_UDDCSpace* other = K_CreateDCSpace("Other", "");
    proj = K_CreateDCSProjection(other, space, "", "ToRegions");
    for (int i = 0; i < 8; ++i) static_cast<int32_t*>(proj->PData())[i] = 0;
    ini.SetStrings(Lines("tagged_settings.ini"));
    K_ClearArchiveChangedFlag(arch);
  }

  // The archive as text (UTF-8), web-folder numbers and dates masked.
  std::string Dump() const {
    TK_SerialTextBuf buf;
    K_SaveTreeToText(arch, buf, true);
    std::string t = p3::Cp1251ToUtf8(buf.Lines.Text());
    t = p3test::ReplaceAll(t, "~(WF|CGL)[0-9]+", "~$1#");
    t = p3test::ReplaceAll(t, "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}", "<date>");
    return t;
  }
  std::string Log() const {
    std::string s;
    for (const std::string& l : log) s += l + "\n";
    return s;
  }
  // Compares with a golden file; P3_UPDATE_GOLDEN=1 rewrites it.
  static void ExpectGolden(const std::string& name, const std::string& text) {
    const std::string path = FixturePath(name);
    if (std::getenv("P3_UPDATE_GOLDEN")) {
      std::ofstream(path, std::ios::binary) << text;
      return;
    }
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(text, ss.str()) << "golden " << name;
  }
  static std::string Str(const void* slot) { return p3::Cp1251ToUtf8(K_QzGetStr(slot)); }
  std::vector<std::string> Items(int kind) const {
    std::vector<std::string> r;
    TK_RArray* a = space->ItemsArray(kind);
    for (int32_t i = 0; i < a->ALength(); ++i) r.push_back(Str(a->ElemPtr(i)));
    return r;
  }
  TN_UDBase* WebFolder(int i) const {
    TN_UDBase* u = K_UserRootObj();
    return u ? u->DirChild(i) : nullptr;
  }
};
