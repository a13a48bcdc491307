// The import dispatcher, the sources as lines and the script routine
// "QzImportTab" (see import_dispatch.h).
#include "atlas/import_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/hooks.h"
#include "atlas/level_import.h"
#include "atlas/system_types.h"
#include "base/clipboard_text.h"
#include "base/table_text.h"
#include "base/text_encodings.h"
#include "base/xls_sheet.h"
#include "codes/space_indexes.h"
#include "platform/heap.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"
#include "tree/view_updates.h"

using p3::Ru;

namespace qzimp {

std::string SourceHead(std::string_view name) { return Ru("ИСТОЧНИК ") + "\"" + std::string(name) + "\""; }

// Rows, longest row and cells of the lines split by kind (a quoted cell's
// inner TABs count as delimiters: an upper bound), and the longest line.
void CountCells(const p3::TStringList& lines, int32_t kind, int64_t& width, int64_t& cells, size_t& longest) {
  const char d = kind == K_qskSemicolons ? ';' : '\t';
  width = 0;
  cells = 0;
  longest = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& l = lines[i];
    longest = std::max(longest, l.size());
    int64_t n = 1;
    if (kind >= 0 && kind <= 2) {
      n += K_CountByte(l, d);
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

void Say(const TK_MessageSink& sink, const std::string& text, int32_t level) {
  if (sink) sink(text, level);
}

// The source lines as the import reads them: a UTF-8 source (with or
// without its byte-order mark) decoded into Windows-1251 in own, which use
// then points to. False, with the error sent, when a character of the
// source has no Windows-1251 form.
bool ReadableLines(const p3::TStringList& lines, p3::TStringList& own, const p3::TStringList*& use,
                   const std::string& head, const TK_MessageSink& sink) {
  use = &lines;
  const TK_LinesDecoding d = K_CheckUtf8Lines(lines);
  if (d.BadLine > 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(d.BadChar));
    Say(sink,
        head + Ru(" - ОШИБКА: символ ") + code + Ru(" в строке ") +
            std::to_string(d.BadLine) + Ru(", позиции ") + std::to_string(d.BadColumn) +
            Ru(", не имеет представления в кодировке Windows-1251 -> загрузка прервана"),
        2);
    return false;
  }
  if (d.Mark || d.Utf8) {
    own.Assign(lines);
    K_DecodeUtf8Lines(own);
    use = &own;
  }
  return true;
}

// A level-marked header line without the separator of its kind that holds
// another one (a comma-separated export, a TAB table saved as ".csv"): the
// error naming both; "" when the header is fine or holds no separator.
std::string SeparatorError(const std::string& header, int32_t kind) {
  if (kind < K_qskSemicolons || kind > K_qskSpreadsheet) return {};
  const char want = kind == K_qskSemicolons ? ';' : '\t';
  if (header.find(want) != std::string::npos) return {};
  char found = 0;
  size_t most = 0;
  for (char c : {';', ',', '\t', '|'}) {
    const size_t n = size_t(std::count(header.begin(), header.end(), c));
    if (n > most) most = n, found = c;
  }
  if (!found) return {};
  auto name = [](char c) { return c == '\t' ? Ru("знаком табуляции") : Ru("знаком ") + "\"" + c + "\""; };
  return Ru(" - ОШИБКА: столбцы таблицы должны разделяться ") + name(want) + Ru(", а в первой строке они разделены ") +
         name(found) + Ru(" -> загрузка прервана");
}

// The first cell longer than K_QzMaxImportCell: its error; "" when there is none.
std::string LongCellError(const TK_CellTable& cells) {
  for (int32_t r = 0; r < cells.Rows(); ++r)
    for (int32_t c = 0; c < cells.RowLength(r); ++c) {
      const size_t n = cells.Cell(r, c).size();
      if (n > K_QzMaxImportCell)
        return Ru(" - ОШИБКА: ячейка в строке ") + std::to_string(r + 1) + Ru(", столбце ") + std::to_string(c + 1) +
               Ru(" длиннее 1 Мб (") + std::to_string(n) + Ru(" байт) -> загрузка прервана");
    }
  return {};
}

// One warning naming the rows a quote ended early (line, cell, what
// happened); "" when there is none.
std::string RowCutsWarning(const std::vector<TK_RowCut>& cuts) {
  if (cuts.empty()) return {};
  constexpr size_t kNamed = 20;
  std::string list;
  for (size_t i = 0; i < cuts.size() && i < kNamed; ++i) {
    const TK_RowCut& c = cuts[i];
    list += (i ? "; " : "") + Ru("строка ") + std::to_string(c.Line + 1) + Ru(", ячейка ") + std::to_string(c.Cell + 1) +
            (c.Kind == K_rcQuoteInCell   ? Ru(" - кавычка внутри ячейки, остаток строки отброшен")
             : c.Kind == K_rcAfterQuoted ? Ru(" - текст после закрывающей кавычки, остаток строки отброшен")
                                         : Ru(" - кавычка не закрыта, остаток строки вошел в ячейку"));
  }
  if (cuts.size() > kNamed) list += Ru(" и еще ") + std::to_string(cuts.size() - kNamed);
  return Ru(" - ПРЕДУПРЕЖДЕНИЕ: кавычки оборвали строки таблицы (всего ") + std::to_string(cuts.size()) + "): " + list;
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
    p3::TStringList decoded;
    const p3::TStringList* src = nullptr;
    if (!qzimp::ReadableLines(lines, decoded, src, head, sink)) return false;
    const p3::TStringList& text = *src;
    if (text.Count() > 0 && text[0].compare(0, 8, "<WyTable") == 0) {
      ok = K_ImportWyTable(target, text, ini, sourceName, sink);
    } else if (flags & K_qitTaggedOnly) {
      send(head + Ru(" - не формат Nelmo"), 1);
      return false;
    } else if (const std::string e = text.Count() > 0 ? qzimp::SeparatorError(text[0], kind) : std::string();
               !e.empty()) {
      send(head + e, 2);
      return false;
    } else {
      int64_t width = 0, cells = 0;
      size_t longest = 0;
      qzimp::CountCells(text, kind, width, cells, longest);
      const int64_t rows = text.Count();
      if (rows * width > K_MatrPadMinCells && rows * width > K_MatrPadMaxFactor * cells) {
        send(head + Ru(" - ОШИБКА: таблица слишком велика (") + std::to_string(rows) + " x " + std::to_string(width) +
                 Ru(") -> загрузка прервана"),
             2);
        return false;
      }
      const auto& levelImport = K_QzLevelImportHooks().ImportLevelTable;
      if (!levelImport) {
        send(head + Ru(" - ОШИБКА: импорт таблиц с разметкой уровней недоступен"), 2);
      } else {
        TK_CellTable cellMatr;  // views into text, which outlives it
        std::vector<TK_RowCut> cuts;
        K_LoadCellTableFromStrings(cellMatr, text, kind, &cuts);
        // a cell is a part of its line (a quoted one without its quotes)
        if (const std::string e = longest > K_QzMaxImportCell ? qzimp::LongCellError(cellMatr) : std::string();
            !e.empty()) {
          send(head + e, 2);
          return false;
        }
        if (const std::string w = qzimp::RowCutsWarning(cuts); !w.empty()) send(head + w, 2);
        ok = levelImport(uint16_t(flags), target, target, cellMatr, ini, sourceName, idList, sink);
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

void K_InstallQzImportTab() {
  TK_SPLAtlasHooks h = K_SPLAtlasHooks();
  h.ImportTab = &qzimp::QzImportTabHook;
  K_SetSPLAtlasHooks(h);
}
