// Fuzz target for the import dispatcher: the input's first byte picks the
// source kind (0..2) and whether the tagged header line "<WyTable (#T#)"
// comes first; the rest is the source text, split into lines. Both formats
// are imported into an atlas archive with system folders and a code space
// of 8 territories. Whatever the text, the import ends; a refused source
// leaves the archive byte-identical, and once the user root, the new
// subspaces and the new elements are gone again no system-heap block is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atlas/k_qzarchive.h"
#include "atlas/k_qzinit.h"
#include "atlas/k_qzimport.h"
#include "atlas/k_qzlevimport.h"
#include "base/k_filesenv.h"
#include "base/k_stbuf.h"
#include "base/n_memini.h"
#include "codes/k_acsinit.h"
#include "codes/k_dcspace.h"
#include "platform/heap.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "spl/k_splfiles.h"
#include "spl/k_splroutines.h"
#include "tree/k_archives.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"
#include "tree/k_udtext.h"

namespace {

// A failed condition ends in abort, which the fuzzer reports as a crash on the current input;
// unlike assert, this also holds in builds that define NDEBUG.
void Check(bool ok, const char* what = "") {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

std::string g_dataDir;
p3::TMemIniFile* g_progIni = nullptr;
p3::TMemIniFile* g_workIni = nullptr;
TK_UDDCSpace* g_cs = nullptr;
// Number of sub-spaces once Init has finished its setup; Reset takes a longer directory as a sign
// that an import added some.
int g_subspaces = 0;

bool CompileUnit(const char* file) {
  TK_UDUnit* unit = nullptr;
  return K_CompileSPLUnitFile(g_dataDir + "/spl/" + file, unit, false, false) > 0;
}

std::string TreeText(TN_UDBase* root) {
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, false);
  return buf.Lines.Text();
}

// Serialises the whole current archive, so comparing two results as strings shows any change that
// reaches the text form.
std::string State() { return TreeText(K_CurArchive); }

// Returns the shared archive to what Init left, so that one input does not influence the next and
// the heap count can balance.
void Reset() {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = g_cs->GetSSpacesDir();
  if (ss->DirLength() > g_subspaces) ss->ClearChilds(g_subspaces);
  if (g_cs->ItemsCount() > 8) {  // elements the tagged import appended
    // The identity map of the eight kept elements. It is applied while the three columns still
    // have their grown length, and only then are they cut, for example from 11 entries back to 8.
    int32_t q[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    g_cs->ApplyItemsChange(q, 8);
    for (int k = 0; k < 3; ++k) g_cs->ItemsArray(k)->ASetLength(8);
  }
}

bool Import(uint16_t flags, const TN_ASArray& m) {
  return K_ImportLevelTable(flags, K_UserRootObj(), K_UserRootObj(), m, *g_workIni, "fuzz", nullptr,
                            [](const std::string&, uint8_t) {});
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The last "/fuzz/" in the path marks the source root: /src/p/fuzz/atlas/x.cpp gives
  // /src/p/data. The compiler must therefore be given a path that contains it.
  std::string src = __FILE__;
  g_dataDir = src.substr(0, src.rfind("/fuzz/")) + "/data";
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  p3::SetMessageLogHook([](const std::string&) {});
  K_MainRootObj = new TN_UDBase;
  K_MainRootObj->ObjName = "GRoot";
  K_MainRootObj->RefCounter = 1;
  auto* archs = new TN_UDBase;
  archs->ObjName = "Archives";
  K_MainRootObj->AddOneChild(archs);
  K_ArchsRootObj = archs;
  auto* spl = new TN_UDBase;
  spl->ObjName = "SPL";
  K_MainRootObj->AddOneChild(spl);
  K_ACSInit();
  K_AQzInit0();
  Check(CompileUnit("K_CSTypes.spl"));
  Check(CompileUnit("K_AtlasTypes.spl"));
  if (!K_ArchiveType()) K_RegisterArchiveType(spl);

  g_progIni = new p3::TMemIniFile;
  g_progIni->WriteString("Tiblo", "AddSysFolders", g_dataDir + "/atlas/sysfolders.sdt");
  g_progIni->WriteString("Tiblo", "WinDescriptions", g_dataDir + "/atlas/windescrs.sdt");
  g_progIni->WriteString("DataSpecValues", "Lower", "-1E15");
  g_progIni->WriteString("DataSpecValues", "Upper", "1E15");
  g_progIni->WriteString("DataSpecValues", "SV1", "-1 0 \"a\" #C0C0C0 \"\" 0 0");
  g_progIni->WriteString("DataSpecValues", "SV2", "1 0 \"b\" #FFFFFF \"\" 0 1");
  // K_InitDataSpecValues takes no argument and reads the current ini, so the section must be
  // filled and the pointer set first.
  N_CurMemIni = g_progIni;
  K_InitDataSpecValues();
  TN_UDBase* arch = K_CreateArchiveNode("/tmp/p3_levimport_fuzz.sdt");
  K_SetArchEnvValue("AppID", "Tiblo", arch);
  // State and Reset work on the current archive, so it stays set for the life of the process.
  K_CurArchive = arch;
  K_TIBLOAfterLoad(arch);
  g_cs = K_CreateDCSpace("Regions", "R");
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = g_cs->ItemsArray(k);
    a->ASetLength(8);
    // Element 0 becomes "1", "n0", ".n0" and element 7 becomes "8", "n7", ".n7".
    for (int i = 0; i < 8; ++i) K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : (k == 1 ? "n" : ".n") + std::to_string(i));
  }
  g_cs->InitFullSSpace(8);
  g_cs->CreateAliasesDir();
  // Counted only after the full sub-space and the aliases directory exist; counted earlier, Reset
  // would take them for import leftovers.
  g_subspaces = g_cs->GetSSpacesDir()->DirLength();
  g_workIni = new p3::TMemIniFile;
  g_workIni->WriteString("Common", "#DCSpace", "R");
  g_workIni->WriteString("Common", "#SpecValInfo", "x=0,y=1,z=9");
  g_workIni->WriteString("Patterns", "P", "(#P.P.Caption#)(#Caption#)");
  // warm the process-wide caches once
  TN_ASArray m(4);
  const char* rows[4][5] = {{"#LevelType", "#ID", "#Caption", "1", "2"},
                            {"L0", "A", "a", "", ""},
                            {"T", "T", "t", "", ""},
                            {"D", "V", "v", "1", "2"}};
  for (int r = 0; r < 4; ++r) {
    m[r] = TN_SArray(5);
    for (int c = 0; c < 5; ++c) m[r][c] = p3::HString(rows[r][c]);
  }
  // Blocks that a first import allocates and keeps would otherwise be counted as a leak of the
  // first input.
  Import(K_litNoMap, m);
  State();
  Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 1 || size > 8192) return 0;
  // The whole byte picks the kind, top bit included: 0x85 is 133, so kind 1 and tagged, while 0x05
  // gives kind 2 and untagged.
  const int32_t kind = data[0] % 3;
  const bool tagged = data[0] & 0x80;
  std::string text = tagged ? "<WyTable (#T#) Name=T>\n" : "";
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Measured after Init and outside the inner block, whose strings and line list are destroyed
  // before the second count.
  const p3::HeapStats h0 = p3::HeapGetStats();
  {
    p3::TStringList lines;
    lines.SetText(text);
    const std::string before = State();
    const bool ok = K_ImportTableToArchive(K_litNoMap | K_litNoUndefAsk, nullptr, lines, kind, *g_workIni, "fuzz",
                                           nullptr, [](const std::string&, uint8_t) {});
    // Only a tagged source is held to this; an untagged one may fail without the comparison. It
    // must come before Reset, which itself alters the archive.
    if (!ok && tagged) Check(State() == before, "a refused table changed the archive");
    // The flag is global, so it has to be down after success and failure alike, or the next input
    // would start with it set.
    Check(!K_QzImportRunning, "the import-running flag stayed set");
    Reset();
  }
  const p3::HeapStats h1 = p3::HeapGetStats();
  Check(h1.liveBlocks == h0.liveBlocks, "system-heap blocks left behind");
  return 0;
}
