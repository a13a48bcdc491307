// The Word and Excel action procedures (see office_actions.h).
#include "raster/office_actions.h"

#include <algorithm>

#include "base/clipboard_text.h"
#include "base/file_environment.h"
#include "base/show_info.h"
#include "comp/component_base.h"
#include "draw/context.h"
#include "draw/document_interface.h"
#include "draw/map_editor_state.h"
#include "draw/word_export.h"
#include "forms/dialog_routines.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

namespace {

// Word allows at most 63 columns in a table. The limit includes the name column, which leaves 62
// for data.
constexpr int32_t kMaxTableCols = 63;

// The run context of the calling component; a procedure run outside a run
// has none.
TN_GlobCont& OfficeContext(TN_ActArgs& A) {
  TN_GlobCont* G = A.Comp ? A.Comp->GCont : nullptr;
  if (!G) throw p3::Exception("No drawing context for the Word and Excel actions");
  return *G;
}

// The context's Word, started or attached; its absence ends the procedure.
TN_WordApp& WordOf(TN_GlobCont& G) {
  G.StartWordServer();
  if (!G.GCWordServer) throw p3::Exception("Word is not available");
  return *G.GCWordServer;
}

TN_ExcelApp& ExcelOf(TN_GlobCont& G) {
  G.StartExcelServer();
  if (!G.GCExcelServer) throw p3::Exception("Excel is not available");
  return *G.GCExcelServer;
}

// StringsOf casts the elements to K_PackedString without a test of its own, so an array has to
// pass this check first.
bool IsStringArray(const TK_RArray* A) {
  return A && A->ElemType().TypeCode == K_isString && A->ElemSize == 4;
}

std::vector<std::string> StringsOf(const TK_RArray* A) {
  std::vector<std::string> R;
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i)
    R.push_back(static_cast<const K_PackedString*>(A->ElemPtr(i))->Str());
  return R;
}

// An index outside the list gives an empty text. Name or value lists shorter than the table
// therefore leave blank cells instead of being read past their end.
std::string TextAt(const std::vector<std::string>& V, int64_t I) {
  return I >= 0 && I < int64_t(V.size()) ? V[size_t(I)] : std::string();
}

}  // namespace

TN_WordTableText N_WordTableText(const std::vector<std::string>& ValTexts, int32_t NC, int32_t NR,
                                 const std::vector<std::string>& RowNames, const std::vector<std::string>& ColNames,
                                 bool Transpose) {
  TN_WordTableText T;
  // One more column and row for the names. With NC = 3 and NR = 2 the table has 4 columns and 3
  // rows, transposed 3 columns and 4 rows.
  T.Cols = (Transpose ? NR : NC) + 1;
  T.Rows = (Transpose ? NC : NR) + 1;
  T.Cols = std::min(T.Cols, kMaxTableCols);
  const int32_t DataCols = T.Cols - 1;
  const std::vector<std::string>& Heads = Transpose ? RowNames : ColNames;
  const std::vector<std::string>& Names = Transpose ? ColNames : RowNames;
  std::string Text;
  // The line starts with a tab, which leaves the top left corner cell empty.
  for (int32_t c = 0; c < DataCols; ++c) Text += "\t" + TextAt(Heads, c);
  // The values lie row after row, NC to a row. With NC = 3 the value at row 1, column 2 has index
  // 2 + 3 * 1 = 5; transposed, the cell r = 2, c = 1 gives the same 2 + 3 * 1 = 5. CR LF stands
  // before each row, so no empty row follows the last one.
  for (int32_t r = 0; r < T.Rows - 1; ++r) {
    Text += "\r\n" + TextAt(Names, r);
    for (int32_t c = 0; c < DataCols; ++c)
      Text += "\t" + TextAt(ValTexts, Transpose ? int64_t(r) + int64_t(NC) * c : int64_t(c) + int64_t(NC) * r);
  }
  T.Text = std::move(Text);
  return T;
}

// Builds the table text from three user parameters of the component and hands it over through the
// clipboard, either to a macro or to a table made here. Whatever the clipboard held before is
// replaced.
void N_WordCreateTable1(TN_ActArgs& A) {
  TN_UDCompBase* U = N_AsComp(A.CAUDBase1);
  if (!U) return;
  const TK_RArray* VT = U->GetCurUserParValue("ValTexts");
  const TK_RArray* RN = U->GetCurUserParValue("LHRowNames");
  const TK_RArray* CN = U->GetCurUserParValue("LHColNames");
  // A missing or differently typed parameter ends the procedure silently, before Word is started.
  if (!IsStringArray(VT) || !IsStringArray(RN) || !IsStringArray(CN)) return;
  const TN_WordTableText T =
      N_WordTableText(StringsOf(VT), VT->AColCount(), VT->ARowCount(), StringsOf(RN), StringsOf(CN), A.CAFlags & 0x100);
  TN_GlobCont& G = OfficeContext(A);
  TN_WordApp& W = WordOf(G);
  // With VBA the macro gets the table size as a parameter string, set before it runs: 4 columns
  // and 3 rows give "4%%3%%10.0".
  const bool VBA = G.GCWordFlags & N_wfVBA;
  // The number formatter writes a point whatever the locale.
  if (VBA) G.SetWordParamsStr(p3::Format("%d%%%%%d%%%%%.1f", T.Cols, T.Rows, 10.0));
  K_PutTextToClipboard(T.Text, false);
  if (VBA) {
    G.RunWordMacro(A.CAStr1);
    return;
  }
  // A document is needed just for the direct way; the macro way has returned by now.
  if (!G.GCWordDoc) throw p3::Exception("No Word document in the context");
  TN_WordRangeRef R = G.GCWordDoc->Content();
  // The range spans the whole document. A new paragraph is added and the range collapsed to its
  // end, so the table goes behind the existing text.
  R->InsertParagraphAfter();
  R->Collapse(false);
  R->MoveStart(N_wdCharacter, 1);
  TN_WordTableRef Table = G.GCWordDoc->AddTable(R, T.Rows, T.Cols);
  // The new table is selected so that the paste fills its cells; its row and column counts match
  // the lines and tabs of the text.
  Table->Select();
  W.SelectionRange()->Paste();
  Table->SetLook(TN_WordTableLook{});
}

void N_WordActions(TN_ActArgs& A) {
  // Bits 8 to 11 of the flags choose the operation: 0x300 runs case 3. Codes without a case do
  // nothing.
  switch ((A.CAFlags >> 8) & 0xF) {
    case 1: {
      TN_GlobCont& G = OfficeContext(A);
      // Called for its effect: it starts Word or ends the procedure with an exception. The
      // returned reference is not needed.
      WordOf(G);
      if (!G.GCWordInsRange) throw p3::Exception("No current Word range");
      G.GCWordInsRange->Paste();
      // Collapsing to the end puts the page break behind the pasted content; a break inserted into
      // an uncollapsed range would replace it.
      G.GCWordInsRange->Collapse(false);
      G.GCWordInsRange->InsertBreak(N_wdPageBreak);
      break;
    }
    case 2: {
      TN_WordApp& W = WordOf(OfficeContext(A));
      W.SetActivePrinter(A.CAStr1);
      W.PrintOut(A.CAInt3);
      break;
    }
    case 3: {
      TN_GlobCont& G = OfficeContext(A);
      WordOf(G);
      G.RunWordMacro(A.CAStr1);
      break;
    }
    case 4: {
      // Tested before the context is asked for, so without this debug bit the operation is silent
      // even outside a run.
      if (!N_MEGlobObj || !(N_MEGlobObj->MEDebFlags & 2)) break;
      TN_GlobCont& G = OfficeContext(A);
      // Bit 1 counts only together with bit 0: the value 2 still gives "Do NOT Use VBA", 3 gives
      // "Use VBA and Win32API".
      const uint8_t Flags = N_MEGlobObj->WordFlags;
      const char* Mode = !(Flags & 1)  ? "Do NOT Use VBA"
                         : (Flags & 2) ? "Use VBA and Win32API"
                                       : "Use VBA without Win32API";
      N_ShowInfoStr("");
      const p3::TStringList& Info = G.GetWordServerInfo(1, "Info about MS Word Server:");
      for (int32_t i = 0; i < Info.Count(); ++i) N_ShowInfoStr(Info[i]);
      N_ShowInfoStr(std::string("Prefered mode: ") + Mode + ", PSM: " + N_ParamsStrModeName(N_MEGlobObj->WordPSMode));
      N_ShowInfoStr("");
      break;
    }
    default:
      break;
  }
}

void N_WordIcons(TN_ActArgs& A) {
  TN_WordApp& W = WordOf(OfficeContext(A));
  // Word stays hidden while the bar with the 100 buttons is built and is shown when it is
  // complete.
  W.SetVisible(false);
  W.AddFaceIdBar(p3::Format("Word Icons from %d  to %d (%s)", 1, 100, A.CAStr1), 1, 100);
  W.SetVisible(true);
}

void N_ExcelIcons(TN_ActArgs& A) {
  TN_ExcelApp& E = ExcelOf(OfficeContext(A));
  E.SetVisible(false);
  E.AddFaceIdBar(p3::Format("Excel Icons from %d  to %d (%s)", 1, 100, A.CAStr1), 1, 100);
  E.SetVisible(true);
}

// A command loop on the active document: each text entered runs one step, unknown commands do
// nothing, and leaving the dialog ends the session.
void N_WordDebActive1(TN_ActArgs& A) {
  TN_GlobCont& G = OfficeContext(A);
  TN_WordApp& W = WordOf(G);
  W.SetVisible(true);
  // There may be no active document; the notification then gets an empty name and the "t1" command
  // is passed over.
  G.GCWordDoc = W.ActiveDocument();
  if (G.GCNotifyProc) G.GCNotifyProc(G.GCWordDoc ? G.GCWordDoc->Name() : std::string());
  const std::string F4 = K_ExpandFileName(A.CAStr4), F5 = K_ExpandFileName(A.CAStr5);
  std::string Cmd = "t1";
  while (N_EditStringDlg(Cmd, "Enter Command:", 0, "")) {
    // "ml" only moves the range one character back, "1" moves it back and pastes, "t-1" moves it
    // one character forward and pastes.
    if (Cmd == "ml" || Cmd == "1" || Cmd == "t-1") {
      G.GCWordInsRange = W.SelectionRange();
      G.GCWordInsRange->Move(N_wdCharacter, Cmd == "t-1" ? 1 : -1);
      if (Cmd != "ml") G.GCWordInsRange->Paste();
      G.GCWordInsRange->Select();
    } else if (Cmd == "m") {
      G.GCWordDoc = W.AddDocument("");
      G.GCWordDoc->Activate();
      G.RunWordMacro("Normal.Module1.TestMacro2");
      G.RunWordMacro("Normal.Module1.TestMacro3");
    } else if (Cmd == "t1" && G.GCWordDoc) {
      TN_WordRangeRef Out;
      G.InsertAtWordBookmark(5, 3, Out, F4, "a1");
      G.InsertAtWordBookmark(5, 3, Out, F5, "a1");
    }
  }
  // The context lets go of the document and then of the server, so a later action has to get Word
  // again through WordOf.
  G.GCWordDoc.reset();
  G.GCWordServer.reset();
  if (G.GCNotifyProc) G.GCNotifyProc("Finished OK");
}

void N_ExcelDeb1(TN_ActArgs&) {}
void N_ExcelDeb2(TN_ActArgs&) {}

namespace {
// These lines produce the procedures without the N_ prefix whose addresses the table below takes.
// A new action needs both a line here and an entry there.
P3_ACTION_PROC(WordIcons)
P3_ACTION_PROC(WordDebActive1)
P3_ACTION_PROC(WordCreateTable1)
P3_ACTION_PROC(WordActions)
P3_ACTION_PROC(ExcelIcons)
P3_ACTION_PROC(ExcelDeb1)
P3_ACTION_PROC(ExcelDeb2)
}  // namespace

const std::vector<TN_ActProcName> N_OfficeActionProcs = {
    {"WordIcons", &WordIcons},     {"WordDebActive1", &WordDebActive1}, {"WordCreateTable1", &WordCreateTable1},
    {"WordActions", &WordActions}, {"ExcelIcons", &ExcelIcons},         {"ExcelDeb1", &ExcelDeb1},
    {"ExcelDeb2", &ExcelDeb2}};
