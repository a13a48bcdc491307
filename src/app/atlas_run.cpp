// "Создать Атлас" without a window (see atlas_run.h).
#include "app/atlas_run.h"

#include "atlas/js_writers.h"
#include "atlas/archive_layout.h"
#include "atlas/import_dispatch.h"
#include "atlas/system_types.h"
#include <cstring>
#include <exception>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/ini_values.h"
#include "base/binary_buffer.h"
#include "platform/files.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "platform/text.h"
#include "tree/record_object.h"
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

namespace {
// An in-memory copy of the working archive reports no progress: the progress
// display lets the window's events through (a close among them would free
// the archive in the middle of its copy, as at the main window's first show).
class TK_QuietCopyScope {
public:
  TK_QuietCopyScope() : prev_(K_SBufHooks()) {
    TK_SBufHooks h = prev_;
    h.ProgressStart = [](double) {};
    h.ProgressUpdate = [](double) {};
    h.ProgressFinish = [] {};
    K_SetSBufHooks(h);
  }
  ~TK_QuietCopyScope() { K_SetSBufHooks(prev_); }
  TK_QuietCopyScope(const TK_QuietCopyScope&) = delete;
  TK_QuietCopyScope& operator=(const TK_QuietCopyScope&) = delete;

private:
  TK_SBufHooks prev_;
};
}  // namespace

std::string K_KovraTakeSnapshot(TN_UDBase* Archive) {
  TK_QuietCopyScope quiet;
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(Archive, buf, true, 8);
  return std::string(buf.Data());
}

bool K_KovraRestoreSnapshot(TN_UDBase* Archive, const std::string& Bytes) {
  if (!Archive || Bytes.size() < size_t(N_SBufHeaderSize)) return false;
  TK_QuietCopyScope quiet;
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

void TK_KovraRunWork::ClearWork() {
  WorkSL.Clear();
  WorkIni.Clear();
  Snapshot.clear();
  if (VTreeWin) {
    TN_UDBase::ReleaseRef(VTreeWin);
    VTreeWin = nullptr;
  }
}

namespace {

// The steps of K_KovraCreateAtlas; exceptions pass to it.
int32_t KovraRunSteps(const TK_KovraRunParams& P, TK_KovraRunWork& W, TK_KovraRunResult& R,
                      const TK_MessageSink& Say) {
  if (!P.Settings || P.Settings->Count() == 0) {
    Say(p3::Ru("Ini-файл ") + p3::ShownPath(P.SettingsName) + p3::Ru(" не существует"), 2);
    return K_krNoSettings;
  }
  K_KovraFillWorkIni(*P.Settings, W.WorkIni, W.WorkSL);
  W.WorkSL.Clear();

  // the source lines
  std::string sourceName;
  if (P.Flags & K_kfUseClipboard) {
    K_QzReadImportClipboard(W.WorkSL, W.SrcKind, sourceName);
    // nothing to import: said as such, not as a table without its columns
    bool empty = true;
    for (int32_t i = 0; empty && i < W.WorkSL.Count(); ++i) empty = p3::Trim(W.WorkSL[i]).empty();
    if (empty) {
      Say(p3::Ru("Буфер обмена пуст"), 2);
      return K_krNoTable;
    }
  } else {
    sourceName = P.TableName;
    // the kind is set before the file is looked for: ".csv" 0, else 1 (an
    // ".xls" becomes 2 once its sheet is read)
    W.SrcKind = K_QzImportSourceKind(sourceName) == K_qskSemicolons ? K_qskSemicolons : K_qskTabs;
    if (sourceName.empty() || !p3::FileExists(sourceName)) {
      Say(p3::Ru("Файл ") + p3::ShownPath(sourceName) + p3::Ru(" не существует"), 2);
      return K_krNoTable;
    }
    K_QzReadImportFile(sourceName, W.WorkSL, W.SrcKind);
  }
  if (P.OnWorkStart) P.OnWorkStart();

  // a fresh copy of the working archive, the import
  if (K_CurArchive && !W.Snapshot.empty()) K_KovraRestoreSnapshot(K_CurArchive, W.Snapshot);
  if (!K_ImportTableToArchive(P.Flags, K_UserRootObj(), W.WorkSL, W.SrcKind, W.WorkIni, sourceName, nullptr, Say)) {
    Say(p3::Ru("Были ошибки в разметке исходных данных, создание Атласа прервано"), 1);
    return K_krImportFailed;
  }
  R.Imported = K_KovraImportedObj();
  const std::string noData = p3::Ru("Отсутствуют данные для создания Атласа");
  if (!R.Imported || R.Imported->DirLength() == 0) {
    Say(noData, 1);
    return K_krNoData;
  }
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebWinGroups};
  scan.Scan(R.Imported, K_udsfDefault, &TK_ScanQzUDSubTree::StopAtFirst);
  if (scan.FoundList.empty()) {
    Say(noData, 1);
    return K_krNoData;
  }
  TN_UDBase* shown = scan.FoundList.front();

  // the atlas: a folder, or a page with its ".files" folder
  std::string ext;
  if (P.AtlasName.empty()) {
    R.AtlasName = K_ExpandFileName("(#OutFiles#)Atlas");
  } else {
    ext = p3::ExtractFileExt(P.AtlasName);
    if (!ext.empty() && !p3::AnsiSameText(ext.substr(0, 4), ".htm")) {
      Say(p3::Ru("Неверное раширение имени у файла Атласа -> ") + p3::ExtractFileName(P.AtlasName) + "\n\r" +
              p3::Ru("Необходимо расширение *.htm или *.html"),
          1);
      return K_krBadAtlasName;
    }
    R.AtlasName = P.AtlasName;
  }

  if (!W.VTreeWin) {
    W.VTreeWin = K_CreateUDByTypeName("TK_QzWebVTreeWin", 1, 176, true);
    ++W.VTreeWin->RefCounter;
  }
  W.VTreeWin->ClearChilds();
  TN_DirEntryPar entry;
  entry.Child = R.Imported;
  W.VTreeWin->AddChildToSubTree(&entry);
  W.VTreeWin->Marker = 0;

  TN_UDBase* winDescrs = K_GetTIBLOSysFolder(1);
  TN_UDBase* layout = winDescrs && winDescrs->DirLength() > 0 ? winDescrs->DirChild(0) : nullptr;
  const std::string vwin = N_CurMemIni ? N_CurMemIni->ReadString("HTM", "VTreeVWin", "") : std::string();
  TK_WebSiteBuilder1 builder(P.EncodeMode, true, true);
  builder.OnMessage = Say;
  if (builder.BuildSite(R.AtlasName, W.VTreeWin, shown, layout, vwin, K_QzGetStrField(R.Imported, 0), P.PackMode) <
      0)
    return K_krBuildFailed;

  Say(p3::Ru("Создан Атлас ") + p3::ShownPath(R.AtlasName), 0);
  R.StartPage = !ext.empty() ? R.AtlasName : p3::IncludeTrailingPathDelimiter(R.AtlasName) + "index.htm";
  if (!p3::FileExists(R.StartPage)) {
    Say(p3::Ru("Отсутствует документ ") + p3::ShownPath(R.StartPage), 1);
    return K_krNoStartPage;
  }
  return K_krDone;
}

}  // namespace

TK_KovraRunResult K_KovraCreateAtlas(const TK_KovraRunParams& Params, TK_KovraRunWork& Work,
                                     const TK_MessageSink& Sink) {
  const TK_MessageSink say = [&Sink](const std::string& text, int32_t level) {
    if (Sink) Sink(text, level);
  };
  TK_KovraRunResult r;
  try {
    r.Code = KovraRunSteps(Params, Work, r, say);
  } catch (const std::exception& e) {
    say(e.what(), 2);
    r.Code = K_krException;
  }
  return r;
}
