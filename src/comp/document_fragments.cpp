// The text, Word and Excel fragments and the Word document builder (see
// document_fragments.h).
#include "comp/document_fragments.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

#include "atlas/document_services.h"
#include "base/byte_blocks.h"
#include "base/clipboard_text.h"
#include "base/data_file.h"
#include "base/file_environment.h"
#include "base/show_info.h"
#include "comp/action_component.h"
#include "draw/draw_globals.h"
#include "draw/word_export.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/virtual_files.h"

const TN_UDClassRef TN_UDTextFragm::ClassRef = {"TN_UDTextFragm", &TN_UDTextFragm::NewInstance};
const TN_UDClassRef TN_UDWordFragm::ClassRef = {"TN_UDWordFragm", &TN_UDWordFragm::NewInstance};
const TN_UDClassRef TN_UDExcelFragm::ClassRef = {"TN_UDExcelFragm", &TN_UDExcelFragm::NewInstance};

namespace {

void SetClass(TN_UDCompBase& C, int32_t Code, int32_t Img, uint8_t Kind) {
  C.ClassFlags = (C.ClassFlags & ~K_UDClassCodeMask) | uint32_t(Code) | N_CompClassBit;
  C.ImgInd = Img;
  C.CompKindFlags = Kind;
}

// Deep copy of the own part (of type TypeName, at byte 44) of Src's
// static params into Dst's.
void CopyOwnPart(TN_UDCompBase& Dst, const TN_UDBase* Src, const char* TypeName) {
  const auto* S = dynamic_cast<const TN_UDCompBase*>(Src);
  TN_RCompBase* D = Dst.GetStaticParams();
  const TN_RCompBase* SP = S ? S->GetStaticParams() : nullptr;
  if (!D || !SP || &S->ClassType() != &Dst.ClassType()) return;
  TK_MoveScope scope;
  K_MoveSPLData(reinterpret_cast<const char*>(SP) + sizeof(TN_RCompBase),
                reinterpret_cast<char*>(D) + sizeof(TN_RCompBase), K_GetSPLTypeCode(TypeName),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

// The bytes of a kept document or workbook in a new file of the system's
// temporary folder whose name ends with Ext; its name in the system's form.
// The caller removes it.
std::string WriteTempDocFile(TK_RArray* Bytes, const std::string& Prefix, const std::string& Ext) {
  std::error_code ec;
  std::filesystem::path Dir = std::filesystem::temp_directory_path(ec);
  if (ec || Dir.empty()) Dir = "/tmp";
  std::string Path = (Dir / (Prefix + "XXXXXX" + Ext)).string();
  const int Fd = ::mkstemps(Path.data(), int(Ext.size()));
  if (Fd < 0) throw p3::EFCreateError("Cannot create a temporary file in " + p3::SysPath(Dir.string()));
  const auto* Data = static_cast<const char*>(TK_RArray::ElemPtr(Bytes, 0));
  size_t Left = size_t(TK_RArray::ALength(Bytes));
  bool Written = true;
  while (Left > 0) {
    const ssize_t N = ::write(Fd, Data, Left);
    if (N <= 0) {
      Written = false;
      break;
    }
    Data += N;
    Left -= size_t(N);
  }
  ::close(Fd);
  if (!Written) {
    ::unlink(Path.c_str());
    throw p3::EFCreateError("Cannot write the temporary file " + p3::SysPath(Path));
  }
  return p3::SysPath(Path);
}

// Whether Word cannot open the file as it is: a file of an archive (a
// virtual name) or a disk file in a container or compressed.
bool NeedsPlainCopy(const std::string& Name) {
  TK_VFile VF;
  if (K_VFAssign(VF, Name) != 0) return true;
  TK_DFile DF;
  if (!K_DFOpen(Name, DF, 0)) return false;
  if (!DF.DFIsBare) return true;
  const int64_t Size = p3::FileSize(Name);
  if (Size < N_CompressedHeaderSize || Size > INT32_MAX) return false;
  uint8_t Head[N_CompressedHeaderSize];
  if (!K_DFRead(Head, N_CompressedHeaderSize, DF, {}, true)) return false;
  return N_GetDecompressedSize(Head, int32_t(Size)) >= 0;
}

// The column name of a template row's cell "(#!name#)": without the
// leading "(#!", the cell's end mark and the closing "#)".
std::string ColumnName(std::string Text) {
  Text.erase(0, std::min<size_t>(3, Text.size()));
  while (!Text.empty() && (Text.back() == '\a' || Text.back() == '\r')) Text.pop_back();
  if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "#)") == 0) Text.resize(Text.size() - 2);
  return Text;
}

// A macro name "Name" or "Name[k]" (k >= 0): the name and k, -1 without one.
std::string IndexedName(const std::string& Macro, int32_t& Index) {
  Index = -1;
  const size_t open = Macro.find('[');
  if (open == std::string::npos || open == 0 || Macro.size() < open + 3 || Macro.back() != ']') return Macro;
  const std::string Digits = Macro.substr(open + 1, Macro.size() - open - 2);
  if (Digits.empty() || Digits.size() > 6 || Digits.find_first_not_of("0123456789") != std::string::npos) return Macro;
  Index = int32_t(std::stoi(Digits));
  return Macro.substr(0, open);
}

// The column of a template row from a value array, one element a line:
// every element; with an index k, column k of a matrix (its rows in order),
// or element k of a one-column array (a list); "" when there is none.
std::string ColumnText(const TK_RArray* V, int32_t Index) {
  const int32_t N = TK_RArray::ALength(V);
  if (N < 1) return std::string();
  int32_t First = 0, Step = 1, Last = N - 1;
  if (Index >= 0) {
    Step = std::max(TK_RArray::AColCount(V), 1);
    if (Step == 1) {
      if (Index >= N) return std::string();
      First = Last = Index;
    } else {
      if (Index >= Step) return std::string();
      First = Index;
    }
  }
  std::string Text;
  for (int32_t i = First; i <= Last; i += Step) {
    if (i > First) Text += "\r\n";
    Text += K_SPLValueToString(V->ElemPtr(i), V->ElemSType);
  }
  return Text;
}

// The expanded file name of a fragment; "" for an empty one.
std::string FragmFileName(const K_PackedString& S) {
  const std::string Name = S.Str();
  return Name.empty() ? std::string() : K_ExpandFileName(Name);
}

}  // namespace

// ---------------------------------------------------------------- text fragment

TN_UDTextFragm::TN_UDTextFragm() {
  SetClass(*this, N_UDTextFragmCI, 51, N_ckfNonVisual | N_ckfAfterPhases);
}

void TN_UDTextFragm::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart(*this, src, "TN_CTextFragm");
}

void TN_UDTextFragm::CollectMacroTexts() {
  TN_UDCompBase::CollectMacroTexts();
  TN_RTextFragm* P = GetCurParams();
  if (!P || !GCont) return;
  GCont->AddStrForMacros(&P->CTextFragm.TFHeader);
  GCont->AddStrForMacros(&P->CTextFragm.TFBody);
  GCont->AddStrForMacros(&P->CTextFragm.TFClosing);
}

void TN_UDTextFragm::BeforeAction() {
  TN_RTextFragm* P = GetCurParams();
  TN_GlobCont* G = GCont;
  if (!P || !G) return;
  const std::string Header = P->CTextFragm.TFHeader.Str();
  if (!Header.empty() && G->GCStylesSL) G->GCStylesSL->Add(Header);
  const std::string Body = P->CTextFragm.TFBody.Str();
  if (Body.empty() || !G->GCHTMLSL) return;
  if (CRunFlags & 1) {
    p3::TStringList Lines;
    Lines.SetText(Body);
    G->GCHTMLSL->AddStrings(Lines);
  } else {
    G->GCHTMLSL->Add(Body);
  }
}

void TN_UDTextFragm::AfterAction() {
  TN_RTextFragm* P = GetCurParams();
  if (!P || !GCont || !GCont->GCHTMLSL) return;
  const std::string Closing = P->CTextFragm.TFClosing.Str();
  if (!Closing.empty()) GCont->GCHTMLSL->Add(Closing);
}

// ---------------------------------------------------------------- Word fragment

TN_UDWordFragm::TN_UDWordFragm() {
  SetClass(*this, N_UDWordFragmCI, 90, N_ckfNonVisual | N_ckfExported);
}

void TN_UDWordFragm::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart(*this, src, "TN_CWordFragm");
}

void TN_UDWordFragm::BeforeAction() {
  TN_CWordFragm* P = GetCurCWordFragm();
  TN_GlobCont* G = GCont;
  if (!P || !G) return;
  ++G->GCFragmCounter;
  const std::string FName = FragmFileName(P->WFFileName);
  if (!FName.empty() && !K_VFileExists(FName)) {
    G->ShowStateStr("File not found: " + FName);
    return;
  }
  // Only a Word run has the connection the fragment works through.
  if (!G->GCWordServer) return;
  // Unless the context has a provider of its own, the macros of the
  // documents this fragment fills are its own user parameters: "(#Name#)"
  // the first element's text, "(#Name[k]#)" element k's; an unknown name
  // or element gives "". The columns of template rows take whole arrays
  // (ExpandTemplateRows).
  const bool OwnMacros = !G->GCMacroValueFunc;
  const p3::ScopeExit restoreMacros([this, G, OwnMacros] {
    if (OwnMacros) G->GCMacroValueFunc = nullptr;
    OwnColumns_ = false;
  });
  OwnColumns_ = OwnMacros;
  if (OwnMacros)
    G->GCMacroValueFunc = [this](const std::string& Name) {
      std::string Text;
      N_MacroValueToStr(Name, Text, [this](const std::string& N, TK_SPLDataType& Type) -> void* {
        int32_t Index;
        TK_RArray* V = GetCurUserParValue(IndexedName(N, Index));
        if (TK_RArray::ALength(V) <= std::max(Index, 0)) return nullptr;
        Type = V->ElemSType;
        return V->ElemPtr(std::max(Index, 0));
      });
      return Text;
    };
  const bool Macros = G->GCWordFlags & N_wfVBA;
  const uint8_t Flags = P->WFFlags;
  if (CRunFlags & 1) {
    if (Flags & N_wffActiveDoc) {
      G->GCWordDoc = G->GCWordServer->ActiveDocument();
      G->GCWordInsRange = G->GCWordServer->SelectionRange();
      TN_WordDocRef D = OpenFragm(FName);
      G->ProcessWordDocMacros(this, D);
      InsertFragm(D);
    } else {
      G->GCWordDoc = OpenFragm(FName);
      G->ProcessWordDocMacros(this, G->GCWordDoc);
      if (Macros) {
        G->GCWordDoc->Activate();
        G->RunWordMacro("N_SetGCMainDoc");
      }
    }
    return;
  }
  TN_WordDocRef D = OpenFragm(FName);
  if (Flags & N_wffInsert) {
    InsertFragm(D);
    if (G->GCWordDoc) G->ProcessWordDocMacros(this, G->GCWordDoc);
  } else {
    if (Macros) {
      D->Activate();
      G->RunWordMacro("N_SetGCFragmDoc");
    }
    G->ProcessWordDocMacros(this, D);
    InsertFragm(D);
  }
}

TN_WordDocRef TN_UDWordFragm::OpenFragm(const std::string& FName) {
  TN_GlobCont* G = GCont;
  const TN_CWordFragm* P = GetCurCWordFragm();
  std::string File = FName, Temp;
  const p3::ScopeExit removeTemp([&Temp] {
    if (!Temp.empty()) p3::DeleteFile(Temp);
  });
  if (File.empty()) {
    TK_RArray* Kept = P->WFKeptDoc.Get();
    if (TK_RArray::ALength(Kept) == 0) return G->GCWordServer->AddDocument("");
    Temp = WriteTempDocFile(Kept, "p3_word_doc_", (P->WFFlags & N_wffXML) ? ".xml" : ".doc");
    File = Temp;
  }
  if (NeedsPlainCopy(File)) {
    // Word reads plain disk files only: a copy of its own name in the
    // temporary files folder.
    const std::string Copy = K_TmpFilesDir() + p3::ExtractFileName(File);
    K_VFCopyFile(File, Copy, K_DFCreatePlain, K_vfcfAlways | K_vfcfUnpack);
    File = Copy;
  }
  if (!(CRunFlags & 1)) G->OpenWordDoc(File);
  TN_WordDocRef D = G->GCWordServer->AddDocument(File);
  if (P->WFFlags & N_wffTemplateRows) ExpandTemplateRows(D);
  return D;
}

void TN_UDWordFragm::InsertFragm(TN_WordDocRef& D) {
  TN_GlobCont* G = GCont;
  const bool Copy = !(GetCurCWordFragm()->WFFlags & N_wffNoCopy);
  if (G->GCWordFlags & N_wfVBA) {
    G->SetWordParamsStr(Copy ? "LA" : "A");
    G->RunWordMacro("N_InsertFragmDoc");
    D.reset();
    return;
  }
  bool Copied = false;
  if (Copy) {
    // The whole text but the final paragraph mark.
    TN_WordRangeRef R = D->Range();
    R->SetRange(R->Start(), R->End() - 1);
    if (!R->Text().empty()) {
      R->Copy();
      Copied = true;
    }
  }
  D->SetSaved(true);
  D->Close(0);
  D.reset();
  if ((Copied || !Copy) && G->GCWordDoc) {
    TN_WordRangeRef R = G->GCWordDoc->Content();
    R->Collapse(false);
    const int32_t At = R->Start();
    R->Paste();
    // new context parameters (a section's "LeftHeader", "RightHeader"):
    // the running heads change where this fragment begins
    const std::string Params = G->GCParams->Text();
    if (Params != G->GCHeadParams) {
      G->GCHeadParams = Params;
      std::vector<std::string> Values;
      for (int32_t i = 0; i < G->GCParams->Count(); ++i) Values.push_back(G->GCParams->Get(i));
      G->GCWordDoc->StartRunningHead(At, Values);
    }
  }
}

void TN_UDWordFragm::ExpandTemplateRows(const TN_WordDocRef& D) {
  TN_GlobCont* G = GCont;
  for (int32_t t = 1; t <= D->TableCount(); ++t) {
    TN_WordTableRef T = D->Table(t);
    T->SelectCell(1, 1);
    // which columns got text from the data, and the rows that were filled
    std::vector<bool> Used(size_t(std::max(T->ColumnCount(), 0)), false);
    std::vector<bool> Filled;
    // every template row of the table, from the top: a head row of column
    // names and the rows of their values can share one table (whose head
    // row then repeats on every page it spans)
    for (int32_t From = 1;;) {
      int32_t Row = 0;
      for (int32_t r = From; r <= T->RowCount() && !Row; ++r)
        if (T->CellRange(r, 1)->Text().rfind("(#!", 0) == 0) Row = r;
      if (!Row) break;
      TN_WordRangeRef Templ = T->RowsRange(Row, Row);
      Templ->Select();
      const TN_WordFont Font = Templ->Font();
      std::vector<std::string> Names;
      for (int32_t c = 1; c <= T->ColumnCount(); ++c) Names.push_back(ColumnName(T->CellRange(Row, c)->Text()));
      p3::TStringList Lines;
      int32_t NRows = 0;
      if (OwnColumns_)
        N_GetColumnMacroValues(Names, Lines, NRows, [this](const std::string& Name) {
          int32_t Index = -1;
          TK_RArray* V = GetCurUserParValue(IndexedName(Name, Index));  // sets Index: read it after
          return ColumnText(V, Index);
        });
      else
        N_GetColumnMacroValues(Names, Lines, NRows, G->GCMacroValueFunc);
      std::string Text = Lines.Text();
      if (Text.size() >= 2) Text.resize(Text.size() - 2);  // no line break after the last row
      K_PutTextToClipboard(Text, false);
      if (NRows > 1) T->InsertRowsBelow(Row, NRows - 1);
      TN_WordRangeRef Rows = T->RowsRange(Row, Row + std::max(NRows, 1) - 1);
      Rows->Select();
      Rows->Paste();
      Rows->SetFont(Font, G->GCWordVersion > 8);
      From = Row + std::max(NRows, 1);
      for (int32_t i = 0; i < Lines.Count(); ++i) {
        const std::string& L = Lines[i];
        for (size_t c = 0, at = 0; at <= L.size() && c < Used.size(); ++c) {
          const size_t tab = std::min(L.find('\t', at), L.size());
          if (tab > at) Used[c] = true;
          at = tab + 1;
        }
      }
      if (Filled.size() < size_t(From)) Filled.resize(size_t(From), false);
      std::fill(Filled.begin() + Row, Filled.begin() + From, true);
    }
    // Columns that no data reached (of elements the arrays lack) go, so
    // that the others have their room: the rows that came from no template
    // row must have nothing in them either.
    if (Filled.empty()) continue;
    std::vector<int32_t> Empty;
    const int32_t NRows = T->RowCount();
    for (size_t c = 0; c < Used.size(); ++c) {
      bool Blank = !Used[c];
      for (int32_t r = 1; Blank && r <= NRows; ++r) {
        if (size_t(r) < Filled.size() && Filled[size_t(r)]) continue;
        const std::string Cell = T->CellRange(r, int32_t(c) + 1)->Text();
        Blank = Cell.find_first_not_of("\r\a\x07 ") == std::string::npos;
      }
      if (Blank) Empty.push_back(int32_t(c) + 1);
    }
    if (!Empty.empty() && Empty.size() < Used.size()) T->DeleteColumns(Empty);
  }
}

// ---------------------------------------------------------------- Excel fragment

TN_UDExcelFragm::TN_UDExcelFragm() {
  SetClass(*this, N_UDExcelFragmCI, 91, N_ckfNonVisual | N_ckfExported);
}

void TN_UDExcelFragm::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart(*this, src, "TN_CExcelFragm");
}

void TN_UDExcelFragm::BeforeAction() {
  TN_CExcelFragm* P = GetCurCExcelFragm();
  TN_GlobCont* G = GCont;
  if (!P || !G) return;
  ++G->GCFragmCounter;
  std::string File = FragmFileName(P->EFFileName);
  if (!File.empty() && !K_VFileExists(File)) {
    G->ShowStateStr("File not found: " + File);
    return;
  }
  // Only an Excel run has the connection.
  if (!G->GCExcelServer) return;
  std::string Temp;
  const p3::ScopeExit removeTemp([&Temp] {
    if (!Temp.empty()) p3::DeleteFile(Temp);
  });
  if (File.empty() && TK_RArray::ALength(P->EFKeptBook.Get()) > 0) {
    Temp = WriteTempDocFile(P->EFKeptBook.Get(), "p3_excel_doc_", (P->EFFlags & N_effXML) ? ".xml" : ".xls");
    File = Temp;
  }
  TN_WorkbookRef W = G->GCExcelServer->AddWorkbook(File);
  if (CRunFlags & 1) {
    G->GCExcelWorkbook = W;
    G->ProcessExcelMacros(this, W);
  }
}

// ---------------------------------------------------------------- the document builder

void TN_WordDocBuilder::ExecWordFragm(TN_UDBase* Fragm, TN_ExpParams* P) {
  auto* F = dynamic_cast<TN_UDWordFragm*>(Fragm);
  P3_ASSERT(F, "Not WordFragm!");
  F->ParentComp = nullptr;
  GCont.PrepareExecution(F, P);
  if (GCont.GCSkipRun || GCont.GCWordFailed) return;
  GCont.ExecuteComp(F, 2);
  N_ShowInfoStrings(GCont.GetWordServerInfo(1, ""));
}

void TN_WordDocBuilder::RunWordFragm(TN_UDBase* Fragm, const std::string& FileName, uint8_t Flags) {
  TN_ExpParams EP{};
  const p3::ScopeExit clear([&EP] { N_ClearExpParams(EP); });
  EP.EPFileName.Assign(FileName);
  EP.EPFlags = Flags;
  ExecWordFragm(Fragm, &EP);
}

void TN_WordDocBuilder::AddComp(TN_UDBase* Comp) {
  TN_UDCompBase* C = N_AsComp(Comp);
  if (!C) return;
  const int32_t CI = C->CI();
  if (CI == N_UDWordFragmCI || CI == N_UDActionCI) {
    GCont.ExecuteComp(C, 0);
    return;
  }
  C->GCont = &GCont;
  C->ExecInWordDoc(4, nullptr, nullptr, {});
}

void TN_WordDocBuilder::FinishDoc() {
  GCont.FinishExecution();
}

// ---------------------------------------------------------------- the atlas's document

namespace {

class TN_QzWordDoc : public TK_QzWordDoc {
public:
  bool FragmentReady(TN_UDBase* Fragm) override { return dynamic_cast<TN_UDWordFragm*>(Fragm) != nullptr; }
  // Also false when the word processor is there but the fragment opened no
  // main document (its file is missing or unreadable): a warning names the
  // file, and nothing is added or saved.
  bool Begin(TN_UDBase* Fragm, const std::string& FileName, uint8_t Mode) override {
    Doc_.RunWordFragm(Fragm, FileName, Mode);
    if (Doc_.GCont.GCSkipRun || Doc_.GCont.GCWordFailed) return false;
    if (Doc_.GCont.GCWordDoc) return true;
    const TN_RWordFragm* P = static_cast<TN_UDWordFragm*>(Fragm)->GetStaticParams();
    const std::string Name = P ? FragmFileName(P->CWordFragm.WFFileName) : std::string();
    N_ShowWarning(p3::Ru("Не открыт основной документ ") + (Name.empty() ? std::string("\"\"") : Name));
    return false;
  }
  void AddComp(TN_UDBase* Comp) override { Doc_.AddComp(Comp); }
  void SetParamValue(const std::string& Name, const std::string& Value) override {
    Doc_.GCont.SetParamValue(Name, Value);
  }
  void Finish() override { Doc_.FinishDoc(); }

private:
  TN_WordDocBuilder Doc_;
};

}  // namespace

std::unique_ptr<TK_QzWordDoc> N_NewQzWordDoc() {
  return std::make_unique<TN_QzWordDoc>();
}

void N_RegisterFragmentComps() {
  K_RegisterUDClass(N_UDTextFragmCI, TN_UDTextFragm::ClassRef, "TextFragm");
  K_RegisterUDClass(N_UDWordFragmCI, TN_UDWordFragm::ClassRef, "WordFragm");
  K_RegisterUDClass(N_UDExcelFragmCI, TN_UDExcelFragm::ClassRef, "ExcelFragm");
}
