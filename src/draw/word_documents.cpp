// What the drawing context does inside Word documents and Excel workbooks:
// macro names replaced by their values, placeholder commands of bookmarks,
// footnotes and Excel names executed, numbered "AUTO_" bookmarks, inserts
// at bookmarks, text blocks appended, and the end of a Word or Excel run
// (tables of contents, bookmarks, saving without losing the old file,
// closing and the application's visibility).
#include <functional>

#include "base/clipboard_text.h"
#include "base/file_environment.h"
#include "base/text_ops.h"
#include "base/text_scan.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/word_export.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/objects.h"

namespace {

// Class code of the Word fragment component.
constexpr int32_t N_WordFragmCI = 160;
// Word fragment flags.
constexpr uint32_t N_wffNoTOCUpdate = 0x20, N_wffRemoveBookmarks = 0x40;

// A placeholder command: its letter, option letters and argument.
struct PlaceholderCmd {
  char Command = 0;
  std::string Options, Arg;
};

PlaceholderCmd ParseCommand(std::string_view Text) {
  PlaceholderCmd C;
  std::string Rest = N_CorrectText(Text), Word;
  N_ScanToken(Rest, Word);
  Word = p3::UpperCase(p3::Trim(Word));
  if (Word.empty()) return C;
  C.Command = Word[0];
  C.Options = Word.substr(1);
  C.Arg = p3::Trim(Rest);
  return C;
}

bool Has(const std::string& Options, char Letter) { return Options.find(Letter) != std::string::npos; }

bool StartsWith(const std::string& S, std::string_view Head) { return S.compare(0, Head.size(), Head) == 0; }

// The kind of file an F command names: 'D' a document, 'X' a workbook.
char FileKind(const std::string& FName) {
  const std::string Ext = p3::UpperCase(p3::ExtractFileExt(FName));
  return Ext == ".DOC" ? 'D' : Ext == ".XLS" ? 'X' : 0;
}

// Saves through Save under FName without losing an old file of that name:
// the old file waits under a temporary name of the same folder and is
// deleted after a successful save, or comes back when the save fails.
void SaveKeepingOld(const std::string& FName, const std::function<void()>& Save) {
  std::string Old;
  if (p3::FileExists(FName)) {
    Old = FName + ".~old";
    for (int32_t i = 1; p3::FileExists(Old); ++i) Old = FName + ".~old" + std::to_string(i);
    if (!p3::RenameFile(FName, Old)) throw p3::EFCreateError("Cannot replace " + FName);
  }
  try {
    Save();
  } catch (...) {
    if (!Old.empty()) {
      p3::DeleteFile(FName);
      p3::RenameFile(Old, FName);
    }
    throw;
  }
  if (!Old.empty()) p3::DeleteFile(Old);
}

}  // namespace

namespace {

std::string MacroValue(const TN_GlobCont& G, const std::string& Name) {
  return G.GCMacroValueFunc ? G.GCMacroValueFunc(Name) : "(\?\?" + Name + "\?\?)";
}

// The M command's result text of the component.
std::string ScriptResult(TN_UDBase* Comp, const std::string& Code) {
  const auto& result = N_CompHooks().GetMSOProcResult;
  return result ? result(Comp, Code) : std::string();
}

// F with a ".DOC" file: a new document from it, its placeholders (M) and a
// copy of its whole range (C); then it is closed.
void DocFromTemplate(TN_GlobCont& G, TN_UDBase* Comp, const std::string& FName, const std::string& Options) {
  G.StartWordServer();
  TN_WordDocRef N = G.GCWordServer->AddDocument(FName);
  if (Has(Options, 'M')) G.ProcessWordDocMacros(Comp, N);
  if (Has(Options, 'C')) N->Range()->Copy();
  N->SetSaved(true);
  N->Close(0);
}

void WordPlaceholder(TN_GlobCont& G, TN_UDBase* Comp, const TN_WordDocRef& D, const std::string& Text,
                     const TN_WordRangeRef& R) {
  const PlaceholderCmd C = ParseCommand(Text);
  if (C.Command == 'F') {
    const std::string FName = K_ExpandFileName(C.Arg);
    if (FileKind(FName) == 'D') {
      DocFromTemplate(G, Comp, FName, C.Options);
      if (Has(C.Options, 'B')) {
        R->SetText("");
        R->Paste();
      } else if (Has(C.Options, 'E')) {
        R->SetText("");
      }
    } else if (FileKind(FName) == 'X') {
      G.StartExcelServer();
      TN_WorkbookRef W = G.GCExcelServer->OpenWorkbook(FName);
      G.ProcessExcelMacros(Comp, W);
      TN_ExcelSheetRef S = W->Sheet(1);
      if (S->Type() == N_xlWorksheet)
        S->CopyUsedRange();
      else
        S->CopyPicture();
      W->SetSaved(true);
      W->Close();
      D->BookmarkRange(D->BookmarkName(1))->Paste();
    }
  } else if (C.Command == 'M') {
    const std::string Result = ScriptResult(Comp, C.Arg);
    const char Opt = C.Options.empty() ? 0 : C.Options[0];
    if (Opt == 'B') {
      R->SetText("");
      R->PasteSpecial(1, false);
    } else if (Opt == 'E') {
      R->SetText("");
    } else if (Opt == 'T') {
      R->SetText(Result);
    }
  }
}

}  // namespace

void TN_GlobCont::ProcessWordDocMacros(TN_UDBase* Comp, const TN_WordDocRef& D) {
  if (const auto& skips = N_CompHooks().SkipsDocMacros; skips && skips(Comp)) return;
  // 1: macro names in text order.
  TN_WordRangeRef R = D->Content();
  TN_BracketsInfo Macros;
  N_GetBracketsInfo(R->Text(), Macros);
  int32_t Pos = 0;
  for (const TN_BracketInfo& M : Macros) {
    R->SetRange(Pos, Pos);
    R->EndOf(N_wdStory, true);
    if (!R->FindExecute("(#")) break;
    R->SetRange(R->Start(), R->Start() + int32_t(M.Name.size()) + 4);
    R->SetText(MacroValue(*this, M.Name));
    Pos = R->End();
  }
  // 2: bookmarks whose name ends with "_" hold a macro name.
  for (int32_t i = D->BookmarkCount(); i >= 1; --i) {
    const std::string Name = D->BookmarkName(i);
    if (Name.empty() || Name.back() != '_') continue;
    TN_WordRangeRef B = D->BookmarkRange(Name);
    B->SetText(MacroValue(*this, B->Text()));
  }
  // 3, 4: placeholder commands with the hidden text shown.
  GCCurWordDoc = D;
  const bool Shown = D->ShowHiddenText();
  D->SetShowHiddenText(true);
  std::vector<std::string> Auto;
  for (int32_t i = D->BookmarkCount(); i >= 1; --i) {
    const std::string Name = D->BookmarkName(i);
    const std::string Upper = p3::UpperCase(Name);
    TN_WordRangeRef B = D->BookmarkRange(Name);
    if (StartsWith(Upper, "MACRO")) {
      WordPlaceholder(*this, Comp, D, B->Text(), B);
    } else if (StartsWith(Upper, "AUTO_")) {
      Auto.push_back(Name);
    } else {
      for (int32_t f = 0; f < B->FootnoteCount(); ++f) WordPlaceholder(*this, Comp, D, B->FootnoteText(f), B);
    }
  }
  // 5: "AUTO_" bookmarks numbered by the fragment counter.
  for (const std::string& Name : Auto) {
    D->AddBookmark(p3::UpperCase(Name).substr(5) + std::to_string(GCFragmCounter), D->BookmarkRange(Name));
    D->DeleteBookmark(Name);
  }
  // 6
  if (!Shown) D->SetShowHiddenText(false);
  GCCurWordDoc.reset();
  GCWordTable.reset();
}

void TN_GlobCont::ProcessExcelMacros(TN_UDBase* Comp, const TN_WorkbookRef& W) {
  GCCurWorkbook = W;
  for (int32_t i = 1; i <= W->NameCount(); ++i) {
    if (!StartsWith(p3::UpperCase(W->NameName(i)), "MACRO")) continue;
    GCExcelRefersTo = p3::UpperCase(W->NameRefersTo(i));
    TN_ExcelRangeRef R = W->NameRange(i);
    const PlaceholderCmd C = ParseCommand(R->Text());
    if (C.Command == 'F') {
      const std::string FName = K_ExpandFileName(C.Arg);
      if (FileKind(FName) != 'D') continue;
      DocFromTemplate(*this, Comp, FName, C.Options);
      if (Has(C.Options, 'B'))
        R->Paste();
      else if (Has(C.Options, 'E'))
        R->SetValue("");
    } else if (C.Command == 'M') {
      const std::string Result = ScriptResult(Comp, C.Arg);
      const char Opt = C.Options.empty() ? 0 : C.Options[0];
      if (Opt == 'E')
        R->SetValue("");
      else if (Opt == 'T')
        R->SetValue(Result);
    }
  }
  GCCurWorkbook.reset();
  GCWordTable.reset();
  GCExcelSheet.reset();
}

void TN_GlobCont::InsertAtWordBookmark(uint8_t Where, uint8_t What, TN_WordRangeRef& Out, const std::string& Text,
                                       const std::string& BookmarkName) {
  TN_WordRangeRef D = Where == 8 ? GCWordInsRange : GCWordDoc->BookmarkRange(BookmarkName);
  switch (Where) {
    case 0: D->Collapse(true); D->Move(N_wdCharacter, -1); break;
    case 2: D->Collapse(true); break;
    case 5: D->Collapse(false); D->Move(N_wdCharacter, -1); break;
    case 7: D->Collapse(false); break;
    default: break;
  }
  switch (What) {
    case 0: D->Paste(); break;
    case 1: D->SetText(Text); break;
    case 2: D->InsertFile(Text); break;
    case 3: {
      const int32_t View = GCWordDoc->ViewType();
      if (View != N_wdMasterView) GCWordDoc->SetViewType(N_wdMasterView);
      D->Select();
      GCWordDoc->AddSubdocumentFromFile(Text);
      GCWordServer->SelectionCollapse(true);
      GCWordServer->SelectionDelete(-1);
      if (View != N_wdMasterView) GCWordDoc->SetViewType(View);
      break;
    }
    default: break;
  }
  Out = D;
}

void TN_GlobCont::AddTextBlocksToWord(TK_RArray* Blocks) {
  for (int32_t i = 0; i < TK_RArray::ALength(Blocks); ++i) {
    const auto* B = static_cast<const TN_OneTextBlock*>(Blocks->ElemPtr(i));
    if (B->OTBType == 0) GCWordServer->ActiveDocument()->Range()->InsertAfter(B->OTBText.Str());
  }
}

void TN_GlobCont::AddTextBlocksToExcel(TK_RArray* Blocks) {
  // Each text block of kind 0 goes into the next row of column 1 of the
  // active sheet, after the rows written before.
  int32_t Row = 1;
  TN_ExcelSheetRef S = GCExcelServer->ActiveSheet();
  while (!S->Cells(Row, 1)->Text().empty()) ++Row;
  for (int32_t i = 0; i < TK_RArray::ALength(Blocks); ++i) {
    const auto* B = static_cast<const TN_OneTextBlock*>(Blocks->ElemPtr(i));
    if (B->OTBType == 0) S->Cells(Row++, 1)->SetValue(B->OTBText.Str());
  }
}

void TN_GlobCont::FinishWordRun(bool ToClipboard) {
  P3_ASSERT(VCTreeRoot && int32_t(VCTreeRoot->ClassFlags & K_UDClassCodeMask) == N_WordFragmCI, "BadType!");
  const auto& fragmFlags = N_CompHooks().WordFragmFlags;
  const uint32_t Flags = fragmFlags ? fragmFlags(VCTreeRoot) : 0;
  const bool VBA = GCWordFlags & N_wfVBA;
  if (!(Flags & N_wffNoTOCUpdate)) {
    if (VBA) {
      RunWordMacro("N_UpdateTOCsAll");
    } else {
      const int32_t N = GCWordDoc->TOCCount();
      for (int32_t i = N; i >= 1; --i) GCWordDoc->UpdateTOC(i);
      if (N >= 2)
        for (int32_t i = 1; i <= N; ++i) GCWordDoc->UpdateTOCPageNumbers(i);
    }
  }
  if (Flags & N_wffRemoveBookmarks) {
    if (VBA)
      RunWordMacro("N_RemoveBookmarks");
    else
      for (int32_t i = GCWordDoc->BookmarkCount(); i >= 1; --i) GCWordDoc->DeleteBookmark(GCWordDoc->BookmarkName(i));
  }
  if (!GCExpFName.empty()) {
    if (ToClipboard) {
      GCWordDoc->Range()->Copy();
    } else {
      const std::string Name = K_OptimizePath(GCExpFName);
      const int32_t Open = GCOpenedDocs->IndexOf(Name);
      if (Open >= 0)
        for (int32_t i = 1; i <= GCWordServer->DocumentCount(); ++i) {
          TN_WordDocRef Doc = GCWordServer->Document(i);
          if (p3::SameText(Doc->FullName(), Name) && Doc != GCWordDoc) {
            Doc->Close(0);
            break;
          }
        }
      SaveKeepingOld(GCExpFName, [&] { GCWordDoc->SaveAs(GCExpFName); });
    }
  }
  if (ToClipboard || (GCWordFlags & N_wfCloseAtEnd))
    GCWordDoc->Close(0);
  else
    GCWordDoc->Activate();
  GCWordDoc.reset();
  for (int32_t i = GCWordServer->DocumentCount(); i >= 1; --i) {
    TN_WordDocRef Doc = GCWordServer->Document(i);
    const int32_t j = GCOpenedDocs->IndexOf(Doc->FullName());
    if (j >= 0 && !GCOpenedDocs->Objects(j)) Doc->Close(0);
  }
  if (VBA && GCPSDoc) GCPSDoc->Close(0);
  GCPSDoc.reset();
  const uint8_t WordFlags = N_MEGlobObj ? N_MEGlobObj->WordFlags : 3;
  if (GCWordWasVisible || (WordFlags & N_wfVisible) || !(GCWordFlags & N_wfCloseAtEnd))
    GCWordServer->SetVisible(true);
  else
    GCWordServer->Quit();
  GCWordServer.reset();
}

void TN_GlobCont::FinishExcelRun() {
  const uint8_t WordFlags = N_MEGlobObj ? N_MEGlobObj->WordFlags : 3;
  if (!GCExpFName.empty()) {
    CloseExcelWorkbook(GCExpFName);
    SaveKeepingOld(GCExpFName, [&] { GCExcelWorkbook->SaveAs(GCExpFName); });
  }
  if (WordFlags & N_wfCloseAtEnd) GCExcelWorkbook->Close();
  GCExcelWorkbook.reset();
  GCExcelServer.reset();
}
