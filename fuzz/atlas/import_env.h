// What the two import fuzz targets and the import benchmarks share: an atlas
// archive with its system folders and sentinel values, the code-space and
// atlas type units, a code space "R" and the work ini the imports read.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/level_import.h"
#include "base/file_environment.h"
#include "base/text_buffer.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace qzfuzz {

inline void Check(bool ok, const char* what = "") {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

inline std::string g_dataDir;
inline p3::TMemIniFile* g_progIni = nullptr;
inline p3::TMemIniFile* g_workIni = nullptr;
inline TK_UDDCSpace* g_cs = nullptr;
inline int g_subspaces = 0;

inline bool CompileUnit(const char* file) {
  TK_UDUnit* unit = nullptr;
  return K_CompileSPLUnitFile(g_dataDir + "/spl/" + file, unit, false, false) > 0;
}

inline std::string TreeText(TN_UDBase* root) {
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, false);
  return buf.Lines.Text();
}

inline bool ImportLevel(uint16_t flags, const TN_ASArray& m) {
  return K_ImportLevelTable(flags, K_UserRootObj(), K_UserRootObj(), m, *g_workIni, "fuzz", nullptr,
                            [](const std::string&, uint8_t) {});
}

// A small level-marked table that touches every process-wide cache once.
inline TN_ASArray WarmUpTable() {
  TN_ASArray m(4);
  const char* rows[4][5] = {{"#LevelType", "#ID", "#Caption", "1", "2"},
                            {"L0", "A", "a", "", ""},
                            {"T", "T", "t", "", ""},
                            {"D", "V", "v", "1", "2"}};
  for (int r = 0; r < 4; ++r) {
    m[r] = TN_SArray(5);
    for (int c = 0; c < 5; ++c) m[r][c] = p3::HString(rows[r][c]);
  }
  return m;
}

// The units, the atlas archive (ArchFile names it; it is never written) as
// the current archive, and an empty code space "R"; once per process: a
// later call (another benchmark of the same executable) changes nothing.
inline void InitAtlasArchiveEnv(const char* ArchFile) {
  static bool done = false;
  if (done) return;
  done = true;
  g_dataDir = P3_DATA;  // found when the program runs (tests/source_paths.h)
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  p3::SetMessageLogHooks(p3::TMessageLogHooks{[](const std::string&) {}});
  // A benchmark program may have made the global root and compiled the units
  // already (its other benchmarks): they are taken as they are.
  if (!K_MainRootObj) {
    K_MainRootObj = new TN_UDBase;
    K_MainRootObj->ObjName = "GRoot";
    K_MainRootObj->RefCounter = 1;
  }
  auto child = [](const char* name) {
    TN_UDBase* c = K_MainRootObj->DirChildByObjName(name);
    if (!c) {
      c = new TN_UDBase;
      c->ObjName = name;
      K_MainRootObj->AddOneChild(c);
    }
    return c;
  };
  K_ArchsRootObj = child("Archives");
  TN_UDBase* spl = child("SPL");
  K_ACSInit();
  K_AQzInit0();
  for (const char* unit : {"K_CSTypes", "K_AtlasTypes"})
    if (!K_UDCursorGetObj(K_SPLUnitPath(unit))) Check(CompileUnit((std::string(unit) + ".spl").c_str()), unit);
  if (!K_ArchiveType()) K_RegisterArchiveType(spl);

  g_progIni = new p3::TMemIniFile;
  g_progIni->WriteString("Tiblo", "AddSysFolders", g_dataDir + "/atlas/sysfolders.sdt");
  g_progIni->WriteString("Tiblo", "WinDescriptions", g_dataDir + "/atlas/windescrs.sdt");
  g_progIni->WriteString("DataSpecValues", "Lower", "-1E15");
  g_progIni->WriteString("DataSpecValues", "Upper", "1E15");
  g_progIni->WriteString("DataSpecValues", "SV1", "-1 0 \"a\" #C0C0C0 \"\" 0 0");
  g_progIni->WriteString("DataSpecValues", "SV2", "1 0 \"b\" #FFFFFF \"\" 0 1");
  N_CurMemIni = g_progIni;
  K_InitDataSpecValues();
  TN_UDBase* arch = K_CreateArchiveNode(ArchFile);
  K_SetArchEnvValue("AppID", "Tiblo", arch);
  K_CurArchive = arch;
  K_TIBLOAfterLoad(arch);
  g_cs = K_CreateDCSpace("Regions", "R");
}

// A code space of n elements coded "1".."n" (the other two columns "n"),
// with its full sub-space: the import benchmarks' territories.
inline TK_UDDCSpace* NewNumberedCodeSpace(const char* Name, const char* Code, int n) {
  TK_UDDCSpace* cs = K_CreateDCSpace(Name, Code);
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = cs->ItemsArray(k);
    a->ASetLength(n);
    for (int i = 0; i < n; ++i) K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : "n");
  }
  cs->InitFullSSpace(n);
  return cs;
}

// InitAtlasArchiveEnv, then 8 territories in "R" (codes "1".."8"; TextPrefix
// goes before the names in the condition texts) and the work ini.
inline void InitImportEnv(const char* ArchFile, const char* TextPrefix) {
  InitAtlasArchiveEnv(ArchFile);
  std::atexit([] { K_UDFreeCursors(); });  // the cursors the archive loads made
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = g_cs->ItemsArray(k);
    a->ASetLength(8);
    for (int i = 0; i < 8; ++i)
      K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : (k == 1 ? "n" : TextPrefix) + std::to_string(i));
  }
  g_cs->InitFullSSpace(8);
  g_cs->CreateAliasesDir();
  g_subspaces = g_cs->GetSSpacesDir()->DirLength();
  g_workIni = new p3::TMemIniFile;
  g_workIni->WriteString("Common", "#DCSpace", "R");
  g_workIni->WriteString("Common", "#SpecValInfo", "x=0,y=1,z=9");
  g_workIni->WriteString("Patterns", "P", "(#P.P.Caption#)(#Caption#)");
}

}  // namespace qzfuzz
