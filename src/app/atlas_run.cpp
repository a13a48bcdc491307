// The non-visual steps of "Создать Атлас".
#include "app/atlas_run.h"

#include "atlas/js_writers.h"
#include "atlas/archive_layout.h"
#include "atlas/import_dispatch.h"
#include "atlas/system_types.h"
#include <cstring>

#include "base/ini_values.h"
#include "base/binary_buffer.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "base/xls_sheet.h"
#include "platform/text.h"
#include "tree/text_fragments.h"

namespace {

// A line that opens an ini section: "[name]" after trimming.
bool IsSectionHeader(const std::string& line) {
  const std::string t = p3::Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

}  // namespace

void K_KovraFillWorkIni(const TN_MemTextFragms& Fragms, p3::TMemIniFile& WorkIni, p3::TStringList& Scratch) {
  Scratch.Clear();
  // Sections as they were read; a block gets its name as section header
  // unless it wraps ini text of its own (its first non-empty line opens a
  // section).
  for (int32_t i = 0; i < Fragms.Count(); ++i) {
    const p3::TStringList& lines = Fragms.Lines(i);
    bool wraps = false;
    if (!Fragms.MTFIniMode)
      for (int32_t k = 0; k < lines.Count(); ++k)
        if (!p3::Trim(lines[k]).empty()) {
          wraps = IsSectionHeader(lines[k]);
          break;
        }
    if (!wraps) Scratch.Add("[" + Fragms.Name(i) + "]");
    for (int32_t k = 0; k < lines.Count(); ++k) Scratch.Add(lines[k]);
  }
  WorkIni.SetStrings(Scratch);
  Scratch.Clear();
  N_MemIniToSectionValues("KovraIniConst", Scratch);
  for (int32_t i = 0; i < Scratch.Count(); ++i) {
    const std::string name = Scratch.Names(i);
    if (name.empty()) continue;  // not a name=value line
    WorkIni.WriteString("Common", name, Scratch.ValueFromIndex(i));
  }
  Scratch.Clear();
}

void K_KovraReadXlsLines(const std::string& FileName, p3::TStringList& Lines) {
  Lines.Clear();
  Lines.SetText(p3::Utf8ToCp1251(N_ExcelSheetTextUtf8(FileName, 1)));
}

bool K_KovraImport(uint16_t Flags, TN_UDBase* Target, const p3::TStringList& Lines, int32_t Kind,
                   const p3::TMemIniFile& WorkIni, std::string_view SourceName, const TK_KovraSink& Sink) {
  const auto sink = [&Sink](const std::string& t, uint8_t level) { Sink(t, level); };
  return K_ImportTableToArchive(Flags, Target, Lines, Kind, WorkIni, SourceName, nullptr, sink);
}

std::string K_KovraTakeSnapshot(TN_UDBase* Archive) {
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(Archive, buf, true, 8);
  return std::string(buf.Data());
}

bool K_KovraRestoreSnapshot(TN_UDBase* Archive, const std::string& Bytes) {
  if (!Archive || Bytes.size() < size_t(N_SBufHeaderSize)) return false;
  TN_SerialBuf buf;
  buf.SetCapacity(int32_t(Bytes.size()));
  std::memcpy(buf.GetPtr(0), Bytes.data(), Bytes.size());
  buf.WriteOfs = int32_t(Bytes.size());
  buf.ReadOfs = N_SBufHeaderSize;
  Archive->ClearChilds();
  TN_UDBase* root = Archive;
  const bool ok = K_LoadTreeFromSBuf(root, buf, true, 8);
  K_AfterArchiveLoad(Archive);
  return ok;
}

TN_UDBase* K_KovraImportedObj() {
  TN_UDBase* user = K_UserRootObj();
  for (int32_t i = 0; user && i < user->DirLength(); ++i) {
    TN_UDBase* c = user->DirChild(i);
    if (c && K_GetTIBLOSysType(c) == K_msdWebFolder) return c;
  }
  return nullptr;
}

int32_t K_KovraBuildSite(std::string_view OutName, TN_UDBase* PubObj, TN_UDBase* ShownObj, TN_UDBase* VWLayout,
                         std::string_view VWinName, std::string_view PageName, int32_t PackMode, uint8_t EncodeMode,
                         const TK_KovraSink& Sink) {
  TK_WebSiteBuilder1 builder(EncodeMode, true, true);
  builder.OnMessage = [&Sink](const std::string& t, int32_t level) { Sink(t, level); };
  return builder.BuildSite(OutName, PubObj, ShownObj, VWLayout, VWinName, PageName, PackMode);
}
