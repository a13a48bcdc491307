// The atlas generator's "Создать Атлас" without a window: K_KovraCreateAtlas
// fills the work ini from the settings file's sections, reads the source
// table, imports it into a fresh copy of the working archive and publishes
// the imported objects as a site, reporting through one message sink. The
// main form (ui/main_form.h), the benchmark and the tests call it; the
// snapshot helpers and the work ini are exposed for them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/message_sink.h"
#include "platform/ini_file.h"
#include "platform/strings.h"

class TN_MemTextFragms;
class TN_UDBase;

// Bits of the flags word of a run ([Kovra] "Flags": the three check boxes
// of the main form's source group). The whole word goes to the import.
constexpr uint16_t K_kfVerticalData = 0x08;
constexpr uint16_t K_kfUseClipboard = 0x20;
constexpr uint16_t K_kfIgnoreWarnings = 0x40;

// What a run is asked to do.
struct TK_KovraRunParams {
  const TN_MemTextFragms* Settings = nullptr;  // the settings file's sections
  std::string SettingsName;  // that file's name, for the message when it gave no section
  std::string TableName;     // the table file, macros expanded (not read with K_kfUseClipboard)
  std::string AtlasName;     // macros expanded; "" for "(#OutFiles#)Atlas"
  uint16_t Flags = 0;
  int32_t PackMode = 2;      // of the archive pages: 0 none, 1 full, 2 optimal
  uint8_t EncodeMode = 0;    // of the site: 0 Windows-1251, 1 UTF-8, 2 UTF-16LE, 3 KOI8-R
  // Called once the source is read, before the archive is touched (the main
  // form shows its hourglass from there on); may be empty.
  std::function<void()> OnWorkStart;
};

// What runs keep between them and what the last one left; its owner (the
// main form, a test, the benchmark) keeps it for as long as it runs atlases.
struct TK_KovraRunWork {
  std::string Snapshot;           // the working archive to start from (K_KovraTakeSnapshot); "" keeps the archive
  TN_UDBase* VTreeWin = nullptr;  // counted: the root window of every atlas, made at the first run
  p3::TMemIniFile WorkIni;        // the work ini of the last run
  p3::TStringList WorkSL;         // its source lines
  int32_t SrcKind = 0;            // their kind: 0 ";" text, 1 TAB text, 2 spreadsheet text

  TK_KovraRunWork() = default;
  ~TK_KovraRunWork() { ClearWork(); }
  TK_KovraRunWork(const TK_KovraRunWork&) = delete;
  TK_KovraRunWork& operator=(const TK_KovraRunWork&) = delete;
  // Drops all of it (the root window released).
  void ClearWork();
};

// Result codes of a run: 0 the atlas was written and its start page is
// there; any other code says where it stopped, its reason already sent.
enum : int32_t {
  K_krDone = 0,
  K_krNoSettings = 1,    // the settings file gave no section
  K_krNoTable = 2,       // the table file does not exist, or the clipboard is empty
  K_krImportFailed = 3,  // the import failed
  K_krNoData = 4,        // nothing imported, or no window group in it
  K_krBadAtlasName = 5,  // an atlas extension other than ".htm..."
  K_krBuildFailed = 6,   // the site builder answered negative
  K_krNoStartPage = 7,   // built, but the start page is not there
  K_krException = 8,     // an exception ended the run (its text at level 2)
};

// What a run wrote.
struct TK_KovraRunResult {
  int32_t Code = K_krException;
  std::string AtlasName;         // the atlas page or folder ("" when the run stopped before it was named)
  std::string StartPage;         // the page to open: AtlasName, or its "index.htm"
  TN_UDBase* Imported = nullptr; // the imported object in the working archive (nil before the import)
};

// One "Создать Атлас": the work ini from Params.Settings and [KovraIniConst],
// the source lines (the clipboard or Params.TableName), the current archive
// reset from Work.Snapshot, the import under the user root with the flags
// word, then the site of the first window group under the imported object
// (tree-view window Work.VTreeWin, the first layout of "WinDescrs", [HTM]
// VTreeVWin, the imported object's caption as page name). Every message,
// the import's and the builder's included, goes to Sink in order; the last
// one says how the run ended ("Создан Атлас <name>" at level 0 on success).
TK_KovraRunResult K_KovraCreateAtlas(const TK_KovraRunParams& Params, TK_KovraRunWork& Work,
                                     const TK_MessageSink& Sink);

// The work ini: every fragment as text lines in the form it was read in,
// then every name=value line of the program ini's section "KovraIniConst"
// written into section "Common" (an existing key overwritten).
void K_KovraFillWorkIni(const TN_MemTextFragms& Fragms, p3::TMemIniFile& WorkIni, p3::TStringList& Scratch);

// The pristine snapshot of the working archive: the bytes of its binary
// serialisation (children only). Taken once; every run starts from it.
std::string K_KovraTakeSnapshot(TN_UDBase* Archive);
// Replaces the archive's entries by the snapshot's (loaded from a copy of
// the bytes: a load consumes its buffer) and runs the after-load
// processing, which finds the user root again. False when the bytes did not
// load in full.
bool K_KovraRestoreSnapshot(TN_UDBase* Archive, const std::string& Bytes);

// The imported object of a run: the first web folder among the user
// root's entries (a level-marked import puts its data folder before it, a
// tagged one makes the web folder only); nil when there is none.
TN_UDBase* K_KovraImportedObj();
