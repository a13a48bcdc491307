// The import dispatcher, the sources as lines and the script routine
// "QzImportTab" (see import_dispatch.h).
#include "atlas/import_dispatch.h"

#include <memory>

#include "atlas/archive_layout.h"
#include "atlas/level_import.h"
#include "atlas/system_types.h"
#include "base/clipboard_text.h"
#include "base/table_text.h"
#include "base/xls_sheet.h"
#include "codes/space_indexes.h"
#include "platform/heap.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "spl/hooks.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"
#include "tree/view_updates.h"

using p3::Ru;

namespace qzimp {

TK_QzLevImportProc g_levImport = &K_ImportLevelTable;

std::string SourceHead(std::string_view name) { return Ru("ИСТОЧНИК ") + "\"" + std::string(name) + "\""; }

// Rows, longest row and cells of the lines split by kind (a quoted cell's
// inner TABs count as delimiters: an upper bound).
void CountCells(const p3::TStringList& lines, int32_t kind, int64_t& width, int64_t& cells) {
  const char d = kind == K_qskSemicolons ? ';' : '\t';
  width = 0;
  cells = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& l = lines[i];
    int64_t n = 1;
    if (kind >= 0 && kind <= 2) {
      for (char c : l) n += c == d;
    } else {  // runs of blanks
      bool inBlank = true;
      n = 0;
      for (char c : l) {
        const bool b = c == ' ' || c == '\t';
        if (!b && inBlank) ++n;
        inBlank = b;
      }
      if (n == 0) n = 1;
    }
    width = std::max(width, n);
    cells += n;
  }
}

// An ID-list line's object is used only when it is a live data-tree object
// of the current archive whose name and class still give the line: a list a
// script kept across an archive change names objects that may be gone, or
// that belong to another archive.
bool LiveIDObject(const std::string& line, void* obj) {
  if (!obj || !p3::HeapContains(obj, sizeof(void*))) return false;
  if (p3::HeapKindOf(p3::HeapRef(obj)) != p3::kHeapKindUDObject) return false;
  auto* o = static_cast<TN_UDBase*>(obj);
  if (K_CurArchive && K_GetOwnerArchive(o) != K_CurArchive) return false;
  return p3::AnsiSameText(line, o->ObjName.str() + ":" + K_GetUDTagName(o));
}

int32_t QzImportTabHook(TK_CSPLCont& C, int32_t mode, TN_UDBase* root, p3::TStringList* lines, uint8_t flag,
                        const std::string& sourceName, p3::TStringList& paramLines, int32_t num) {
  TK_MessageSink sink = [&C](const std::string& text, int32_t level) { K_SPLShowInfo(C, text, level); };
  p3::TStringList none;
  p3::TStringList* scriptIDs = num ? K_SPLStringsOfHandle(num) : nullptr;
  std::unique_ptr<p3::THashedStringList> ids;
  p3::THashedStringList* idp = nullptr;
  if (scriptIDs) {
    ids = std::make_unique<p3::THashedStringList>();
    for (int i = 0; i < scriptIDs->Count(); ++i)
      if (LiveIDObject((*scriptIDs)[i], scriptIDs->Objects(i))) ids->AddObject((*scriptIDs)[i], scriptIDs->Objects(i));
    idp = ids.get();
  }
  const bool ok =
      K_QzImportTab(uint32_t(uint16_t(mode)), root, lines ? *lines : none, flag, sourceName, &paramLines,
                    scriptIDs ? &idp : nullptr, sink);
  if (scriptIDs && idp) {
    scriptIDs->Clear();
    for (int i = 0; i < idp->Count(); ++i) scriptIDs->AddObject((*idp)[i], idp->Objects(i));
  }
  return ok ? 0 : -1;
}

}  // namespace qzimp

void K_SetQzLevImportProc(TK_QzLevImportProc proc) { qzimp::g_levImport = proc; }
TK_QzLevImportProc K_GetQzLevImportProc() { return qzimp::g_levImport; }

bool K_ImportTableToArchive(uint32_t flags, TN_UDBase* target, const p3::TStringList& lines, int32_t kind,
                            const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                            const TK_MessageSink& sink) {
  auto send = [&sink](const std::string& text, int32_t level) {
    if (sink) sink(text, level);
  };
  if (!target) target = K_UserRootObj() ? K_UserRootObj() : K_CurUserRoot;
  if (!target || (K_GetTIBLOSysType(target) != K_msdFolder && !(target->ObjFlags & K_fpObjSLSRoot))) {
    const std::string who = target ? (target->ObjAliase.empty() ? target->ObjName.str() : target->ObjAliase.str())
                                   : std::string();
    send(Ru("Объект ") + who + Ru(" не подходит для размещения загружамых данных"), 2);
    return false;
  }
  const std::string head = qzimp::SourceHead(sourceName);
  send(head + Ru(" - начат импорт табличной структуры"), 0);
  bool ok = false;
  try {
    // import running, tree views in update mode; both back on every path
    p3::ValueRestorer running(K_QzImportRunning, true);
    K_TreeViewsUpdateModeSet();
    p3::ScopeExit views([] { K_TreeViewsUpdateModeClear(false); });
    if (lines.Count() > 0 && lines[0].compare(0, 8, "<WyTable") == 0) {
      ok = K_ImportWyTable(target, lines, ini, sourceName, sink);
    } else if (flags & K_qitTaggedOnly) {
      send(head + Ru(" - не формат Nelmo"), 1);
      return false;
    } else {
      int64_t width = 0, cells = 0;
      qzimp::CountCells(lines, kind, width, cells);
      const int64_t rows = lines.Count();
      if (rows * width > K_MatrPadMinCells && rows * width > K_MatrPadMaxFactor * cells) {
        send(head + Ru(" - ОШИБКА: таблица слишком велика (") + std::to_string(rows) + " x " + std::to_string(width) +
                 Ru(") -> загрузка прервана"),
             2);
        return false;
      }
      if (!qzimp::g_levImport) {
        send(head + Ru(" - ОШИБКА: импорт таблиц с разметкой уровней недоступен"), 2);
      } else {
        TN_ASArray cellMatr;
        K_LoadStrMatrFromStrings(cellMatr, lines, kind);
        ok = qzimp::g_levImport(uint16_t(flags), target, target, cellMatr, ini, sourceName, idList, sink);
      }
    }
  } catch (const std::exception& e) {
    send(head + " - " + e.what(), 2);
    ok = false;
  }
  K_SetArchiveChangedFlag();
  if (ok) send(head + Ru(" - импорт завершен"), 0);
  return ok;
}

bool K_QzImportTab(uint32_t flags, TN_UDBase* target, const p3::TStringList& lines, int32_t kind,
                   std::string_view sourceName, const p3::TStringList* paramLines, p3::THashedStringList** idList,
                   const TK_MessageSink& sink) {
  if (!paramLines) {
    if (sink) sink(Ru("Не заданы строки с параметрами загрузки"), 2);
    return false;
  }
  p3::TMemIniFile ini;
  ini.SetStrings(*paramLines);
  return K_ImportTableToArchive(flags, target, lines, kind, ini, sourceName, idList, sink);
}

int32_t K_QzImportSourceKind(std::string_view fileName) {
  const size_t dot = fileName.find_last_of(".\\/");
  const std::string ext =
      dot != std::string_view::npos && fileName[dot] == '.' ? p3::AnsiLowerCase(fileName.substr(dot)) : std::string();
  return ext == ".xls" ? K_qskSpreadsheet : ext == ".csv" ? K_qskSemicolons : K_qskTabs;
}

void K_QzReadImportFile(std::string_view fileName, p3::TStringList& lines, int32_t& kind) {
  kind = K_QzImportSourceKind(fileName);
  lines.Clear();
  if (kind == K_qskSpreadsheet)
    N_ExcelSheetLines(fileName, 1, lines);
  else
    lines.LoadFromFile(fileName);
}

void K_QzReadImportClipboard(p3::TStringList& lines, int32_t& kind, std::string& sourceName) {
  lines.Clear();
  K_SplitSpreadsheetText(lines, K_GetTextFromClipboard());
  kind = K_qskSpreadsheet;
  sourceName = Ru("Буфер");
}

void K_InstallQzImportTab() { K_SPLAtlasHooks().ImportTab = &qzimp::QzImportTabHook; }
