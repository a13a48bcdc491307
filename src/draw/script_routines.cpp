// The bodies of the drawing side's script routines of slots 204 to 261:
// general helpers, the component routines, the Word table and variable
// routines and the Excel sheet routines. Outside a component's script the
// procedures that need one take their arguments and do nothing and the
// functions give the empty text.
#include "draw/script_routines.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/clipboard_text.h"
#include "base/text_scan.h"
#include "codes/data_spaces.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"
#include "spl/context.h"
#include "spl/routine_args.h"
#include "spl/routine_table.h"
#include "tree/data_paths.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

std::array<std::string, 3> N_DebugTexts;
int32_t N_DebugNumber = 0;
std::string N_DefDateTimeFormat = "dd.mm.yyyy hh\":\"nn\":\"ss.zzz";

void* N_EmptyTextSlot() {
  static void* Slot = p3::HeapAllocZero(4);
  // a script may have stored a text through the last answer
  if (const p3::HRef Old = K_LoadRef(Slot)) {
    K_StoreRef(Slot, 0);
    p3::hstr::Release(Old);
  }
  return Slot;
}

TN_GlobCont* N_ComponentGCont(TK_CSPLCont& C) {
  auto* NK = dynamic_cast<TN_NKGlobCont*>(&C);
  return NK && NK->CurComponent ? NK->GlobCont : nullptr;
}

namespace {

// The routine's arguments, taken off the stack at once (deepest first);
// the strings and arrays among them are released when the body ends.
class Args {
public:
  Args(TK_CSPLCont& C, int N) : v_(size_t(N)) {
    for (int i = N - 1; i >= 0; --i) {
      Val& a = v_[size_t(i)];
      int32_t Size = 0;
      const uint8_t* p = C.PopExprValue(a.t, Size);
      a.bytes.assign(p, p + Size);
    }
  }
  ~Args() {
    for (Val& a : v_) {
      if (a.bytes.size() != 4) continue;
      if (IsStr(a)) {
        if (p3::HRef r = K_LoadRef(a.bytes.data())) p3::hstr::Release(r);
      } else if (K_IsArrayType(a.t.LowFlags())) {
        TK_RArray::ARelease(K_GetRArrayAt(a.bytes.data()));
      }
    }
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  std::string Str(int i) const {
    const Val& a = v_[size_t(i)];
    if (!IsStr(a) || a.bytes.size() != 4) return std::string();
    const p3::HRef r = K_LoadRef(a.bytes.data());
    return r ? std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string();
  }
  int32_t Int(int i) const {
    const Val& a = v_[size_t(i)];
    if (a.bytes.size() == 1) return a.bytes[0];
    if (a.bytes.size() == 2) {
      int16_t s;
      std::memcpy(&s, a.bytes.data(), 2);
      return s;
    }
    if (a.bytes.size() < 4) K_RaiseBadRef();
    return splargs::IntAt(a.bytes.data());
  }
  double Dbl(int i) const {
    const Val& a = v_[size_t(i)];
    if (a.bytes.size() == 8) {
      double d;
      std::memcpy(&d, a.bytes.data(), 8);
      return d;
    }
    if (a.bytes.size() == 4 && a.t.TypeCode == K_isFloat) {
      float f;
      std::memcpy(&f, a.bytes.data(), 4);
      return f;
    }
    return Int(i);
  }
  TK_RArray* Arr(int i) const {
    const Val& a = v_[size_t(i)];
    if (!K_IsArrayType(a.t.LowFlags()) || a.bytes.size() != 4) return nullptr;
    return K_GetRArrayAt(a.bytes.data());
  }
  TN_UDBase* Obj(int i) const {
    const Val& a = v_[size_t(i)];
    return a.bytes.size() == 4 ? K_GetUDRefAt(a.bytes.data()) : nullptr;
  }

private:
  struct Val {
    TK_SPLDataType t;
    std::vector<uint8_t> bytes;
  };
  static bool IsStr(const Val& a) { return a.t.TypeCode == K_isString && a.t.LowFlags() == 0; }
  std::vector<Val> v_;
};

void PushStr(TK_CSPLCont& C, const std::string& S) { C.PushStringRef(p3::hstr::New(S.data(), S.size())); }

// An automation object the routine needs; without one the call fails as
// the automation layer would.
template <class T>
T& Need(const std::shared_ptr<T>& P, const char* What) {
  if (!P) throw TK_SPLRunTimeError(std::string("No ") + What);
  return *P;
}

std::string NowText() { return p3::FormatDateTime(N_DefDateTimeFormat, p3::Now()); }

// The element type code of an array, through aliases.
int32_t ElemCode(const TK_RArray* A) { return K_GetExecType(TK_RArray::ElemType(A)).TypeCode; }

// ---------------------------------------------------------------- general

// SampleText (Start; Number; MinLength): String.
void SPL_SampleText(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 3);
    R = N_MakeFragmText(A.Str(0), A.Int(1), A.Int(2));
  }
  PushStr(C, R);
}

// DateTimeToStr (T; Fmt): String; 0 is now, an empty format the default.
void SPL_DateTimeToStr(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 2);
    const double T = A.Dbl(0);
    const std::string Fmt = A.Str(1);
    R = p3::FormatDateTime(Fmt.empty() ? N_DefDateTimeFormat : Fmt, T == 0 ? p3::Now() : T);
  }
  PushStr(C, R);
}

// Склон (Word; CaseCode): String, the word's form in the declension table.
void SPL_WordForm(TK_CSPLCont& C) {
  std::string R = "Not Found";
  {
    Args A(C, 2);
    static const char* const Codes[] = {"Род", "ИП", "РП", "ДП", "ВП", "ТП", "ПП"};
    const std::string Code = A.Str(1);
    for (int32_t i = 0; i < 7; ++i)
      if (Code == p3::Ru(Codes[i]) && N_MEGlobObj) R = N_MEGlobObj->GetWordForm(A.Str(0), i);
  }
  PushStr(C, R);
}

// ECN (Column): Integer, the number of a spreadsheet column name.
void SPL_ECN(TK_CSPLCont& C) {
  int32_t R = 1;
  {
    Args A(C, 1);
    const std::string S = A.Str(0);
    if (S.size() == 1) R = uint8_t(S[0]) - 64;
    if (S.size() == 2) R = (uint8_t(S[0]) - 64) * 26 + (uint8_t(S[1]) - 64);
  }
  C.PushInt(R);
}

// GetDblRow (M; Row): arrayof Double, row Row of the matrix M.
void SPL_GetDblRow(TK_CSPLCont& C) {
  TK_RArray* R = nullptr;
  {
    Args A(C, 2);
    TK_RArray* M = A.Arr(0);
    const int32_t Row = A.Int(1);
    const int32_t Cols = TK_RArray::AColCount(M);
    if (!M || Row < 0 || Row >= M->ARowCount()) throw p3::ERangeError();
    const int32_t Code = ElemCode(M);
    R = K_RCreateByTypeCode(Cols, 0, TK_SPLDataType(K_isDouble, 0));
    for (int32_t j = 0; j < Cols; ++j) {
      const void* E = M->ElemPtr(Row * Cols + j);
      double V = 0;
      if (Code == K_isInteger) {
        int32_t I;
        std::memcpy(&I, E, 4);
        V = I;
      } else if (Code == K_isFloat) {
        float F;
        std::memcpy(&F, E, 4);
        V = F;
      } else if (Code == K_isDouble) {
        std::memcpy(&V, E, 8);
      }
      std::memcpy(R->ElemPtr(j), &V, 8);
    }
  }
  p3::HRef Ref = p3::HeapRef(R);
  C.PushPlain(&Ref, 4, R->ArrayType());
}

// ---------------------------------------------------------------- component

// AddPDCounter (Prefix): String.
void SPL_AddPDCounter(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 1);
    if (TN_GlobCont* G = N_ComponentGCont(C)) R = G->GetNumberedName(A.Str(0));
  }
  PushStr(C, R);
}

// GetGCVar (Name): String.
void SPL_GetGCVar(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 1);
    if (TN_GlobCont* G = N_ComponentGCont(C)) R = G->GetParamValue(A.Str(0));
  }
  PushStr(C, R);
}

// SetGCVar (Name; Value).
void SPL_SetGCVar(TK_CSPLCont& C) {
  Args A(C, 2);
  if (TN_GlobCont* G = N_ComponentGCont(C)) G->SetParamValue(A.Str(0), A.Str(1));
}

// WSInfoToStr (X): String, now and the first line of the Word description.
void SPL_WSInfoToStr(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 1);
    if (TN_GlobCont* G = N_ComponentGCont(C)) R = NowText() + " " + G->GetWordServerInfo(0, "").Get(0);
  }
  PushStr(C, R);
}

// SetGCMDBm (X): takes its argument.
void SPL_SetGCMDBm(TK_CSPLCont& C) { Args A(C, 1); }

// ExecComp (Comp): Integer 0; Comp runs in a new drawing context.
void RunComp(TK_CSPLCont& C, TN_UDBase* Comp) {
  if (TN_GlobCont* G = N_ComponentGCont(C)) {
    (void)G;
    N_DebugTexts[0] = C.CurComponent->ObjName.str();
  }
  const TN_CompHooks& H = N_CompHooks();
  if (!Comp || !H.IsComp || !H.IsComp(Comp))
    throw TK_SPLRunTimeError("ExecComp error: " + (Comp ? Comp->ObjName.str() : std::string()) +
                             " is not a Component!");
  N_DebugTexts[0] = Comp->ObjName.str();
  if (H.SetStarterComp) H.SetStarterComp(Comp, C.CurComponent);
  TN_GlobCont New;
  New.ExecuteRootComp(Comp, 0, nullptr, nullptr, {});
}

void SPL_ExecComp(TK_CSPLCont& C) {
  {
    Args A(C, 1);
    RunComp(C, A.Obj(0));
  }
  C.PushInt(0);
}

// The field Path names in the parameter record of Comp (a component, else
// Who + " error: ... is not a Component!"): the run-time record when Dyn and
// Comp has one, else the static one. A path naming no field raises the path
// error with Who + " Path error: ".
void* CompField(TN_UDBase* Comp, const std::string& Path, bool Dyn, const std::string& Who, TK_SPLDataType& Type) {
  const TN_CompHooks& H = N_CompHooks();
  if (!Comp || !H.IsComp || !H.IsComp(Comp))
    throw TK_SPLRunTimeError(Who + " error: " + (Comp ? Comp->ObjName.str() : std::string()) +
                             " is not a Component!");
  TK_RArray* R = Dyn && H.CompParams ? H.CompParams(Comp, true) : nullptr;
  if (!R && H.CompParams) R = H.CompParams(Comp, false);
  TN_UDBase* UDObj = nullptr;
  int32_t Pos = 1;
  void* P = N_GetRAFieldPtr(R, Path, Type, UDObj, &Pos);
  // A component's fields are named from its one record ("CCompBase...").
  if ((!P || Type.TypeCode == K_UnknownTypeCode) && !Path.empty() && Path[0] != '[') {
    int32_t Pos0 = 1;
    P = N_GetRAFieldPtr(R, "[0]." + Path, Type, UDObj, &Pos0);
  }
  if (!P || Type.TypeCode == K_UnknownTypeCode) K_RaiseSPLPathError(Who + " Path error: ", Path, Pos);
  return P;
}

void PushPtr(TK_CSPLCont& C, const void* P, TK_SPLDataType T) {
  p3::HRef Ref = p3::HeapRef(P);
  C.PushPlain(&Ref, 4, T);
}

// UDFPStat, UDFPDyn (Comp; FieldPath): ^field of the component's static or
// (when it has one) run-time parameter record.
template <bool Dyn>
void SPL_UDFP(TK_CSPLCont& C) {
  void* P;
  TK_SPLDataType T;
  {
    Args A(C, 2);
    P = CompField(A.Obj(0), A.Str(1), Dyn, Dyn ? "UDFPDyn" : "UDFPStat", T);
  }
  PushPtr(C, P, splargs::AddPtr(T));
}

// CSItemKeyPDyn (Comp; FieldPath): ^String, the name in its code space of
// the element a TN_CodeSpaceItem field names (an empty text when the code
// is not there).
void SPL_CSItemKeyPDyn(TK_CSPLCont& C) {
  const void* P;
  {
    Args A(C, 2);
    const std::string Path = A.Str(1);
    TK_SPLDataType T;
    auto* Item = static_cast<const uint8_t*>(CompField(A.Obj(0), Path, true, "CSItemKeyPDyn", T));
    const TK_SPLDataType Exec = K_GetExecType(T);
    const int32_t ItemCode = K_FindSPLTypeCode("TN_CodeSpaceItem").TypeCode;
    if (ItemCode == K_UnknownTypeCode || Exec.TypeCode != ItemCode || T.LowFlags() != 0 ||
        (T.TypeFlags & K_ffPointerMask))
      K_RaiseSPLPathError("CSItemKeyPDyn error: Not a CSItem!", Path, int32_t(Path.size()) + 1);
    // the record: the code space reference, then the element's code
    auto* Space = dynamic_cast<TK_UDDCSpace*>(K_GetUDRefAt(Item));
    const p3::HRef CodeRef = K_LoadRef(Item + 4);
    const std::string_view Code =
        CodeRef ? std::string_view(p3::hstr::Chars(CodeRef), size_t(p3::hstr::Length(CodeRef))) : std::string_view();
    const int32_t Ind = Space ? Space->IndexOfCode(Code) : -1;
    P = Ind >= 0 ? static_cast<const void*>(Space->PItemInfo(1, Ind)) : N_EmptyTextSlot();
  }
  PushPtr(C, P, TK_SPLDataType(K_isString, K_ffPointer));
}

// ---------------------------------------------------------------- Word

// The drawing context's Word part for a routine: nullptr outside a
// component's script.
TN_GlobCont* WordG(TK_CSPLCont& C) { return N_ComponentGCont(C); }

// GetWordVar (Name): String.
void SPL_GetWordVar(TK_CSPLCont& C) {
  std::string R;
  {
    Args A(C, 1);
    if (TN_GlobCont* G = WordG(C)) R = Need(G->GCWordDoc, "Word document").Variable(A.Str(0));
  }
  PushStr(C, R);
}

// CreateWordVar, SetWordVar (Name; Value).
void SPL_SetWordVar(TK_CSPLCont& C) {
  Args A(C, 2);
  if (TN_GlobCont* G = WordG(C)) Need(G->GCWordDoc, "Word document").SetVariable(A.Str(0), A.Str(1));
}

// RunWMacro (MacroName).
void SPL_RunWMacro(TK_CSPLCont& C) {
  Args A(C, 1);
  if (TN_GlobCont* G = WordG(C)) Need(G->GCWordServer, "Word application").Run(A.Str(0));
}

// SetWMainDocIP (Bookmark; Mode): the insertion point at the bookmark.
void SPL_SetWMainDocIP(TK_CSPLCont& C) {
  Args A(C, 2);
  TN_GlobCont* G = WordG(C);
  if (!G) return;
  TN_WordRangeRef R = Need(G->GCWordDoc, "Word document").BookmarkRange(A.Str(0));
  switch (A.Int(1)) {
    case 0: R->Move(N_wdCharacter, -1); G->GCWordInsRange = R; break;
    case 1: G->GCWordInsRange = R; break;
    case 2: R->Move(N_wdCharacter, 1); G->GCWordInsRange = R; break;
    default: break;
  }
}

// SetCurWTable (Ref): "M" and a number for a table of the main document,
// another letter for the second document.
void SPL_SetCurWTable(TK_CSPLCont& C) {
  Args A(C, 1);
  TN_GlobCont* G = WordG(C);
  if (!G) return;
  const std::string Ref = p3::UpperCase(p3::Trim(A.Str(0)));
  if (Ref.size() < 2) throw p3::ERangeError();
  const std::string Rest = Ref.substr(1);
  if (!std::isdigit(uint8_t(Rest[0]))) return;
  const int32_t N = p3::StrToIntDef(Rest, 0);
  if (N <= 0) return;
  TN_WordDoc& D = Need(Ref[0] == 'M' ? G->GCWordDoc : G->GCWordDoc2, "Word document");
  G->GCWordTable = D.Table(N);
}

// InsWTableRows (Row; Count).
void SPL_InsWTableRows(TK_CSPLCont& C) {
  Args A(C, 2);
  TN_GlobCont* G = WordG(C);
  if (!G || !G->GCWordTable) return;
  G->GCWordTable->SelectCell(A.Int(0), 1);
  Need(G->GCWordServer, "Word application").SelectionInsertRows(A.Int(1));
}

// SetWTableStrCell (Row; Col; S).
void SPL_SetWTableStrCell(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_GlobCont* G = WordG(C);
  if (G && G->GCWordTable) G->GCWordTable->CellRange(A.Int(0), A.Int(1))->SetText(A.Str(2));
}

// SetWTableValCell (Row; Col; V; Fmt).
void SPL_SetWTableValCell(TK_CSPLCont& C) {
  Args A(C, 4);
  TN_GlobCont* G = WordG(C);
  if (G && G->GCWordTable)
    G->GCWordTable->CellRange(A.Int(0), A.Int(1))->SetText(p3::Format(A.Str(3), A.Dbl(2)));
}

// SetWTableCompCell (Row; Col; Comp): the component runs, its result is
// pasted into the cell.
void SPL_SetWTableCompCell(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_GlobCont* G = WordG(C);
  if (!G || !G->GCWordTable) return;
  RunComp(C, A.Obj(2));
  G->GCWordTable->CellRange(A.Int(0), A.Int(1))->Paste();
}

// The texts of a String array, or none when it holds other elements.
std::vector<std::string> Texts(const TK_RArray* T) {
  std::vector<std::string> R;
  if (!T || ElemCode(T) != K_isString) return R;
  for (int32_t i = 0; i < T->ALength(); ++i) {
    const p3::HRef r = K_LoadRef(T->ElemPtr(i));
    R.emplace_back(r ? std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string());
  }
  return R;
}

std::vector<double> Doubles(const TK_RArray* V) {
  std::vector<double> R;
  if (!V || ElemCode(V) != K_isDouble) return R;
  R.resize(size_t(V->ALength()));
  for (int32_t i = 0; i < V->ALength(); ++i) std::memcpy(&R[size_t(i)], V->ElemPtr(i), 8);
  return R;
}

// SetWTableStrRow (Row; Col; Texts).
void SPL_SetWTableStrRow(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_GlobCont* G = WordG(C);
  if (!G || !G->GCWordTable) return;
  const std::vector<std::string> T = Texts(A.Arr(2));
  for (size_t i = 0; i < T.size(); ++i) G->GCWordTable->CellRange(A.Int(0), A.Int(1) + int32_t(i))->SetText(T[i]);
}

// SetFirstPageNum (N).
void SPL_SetFirstPageNum(TK_CSPLCont& C) {
  Args A(C, 1);
  if (TN_GlobCont* G = WordG(C)) Need(G->GCWordDoc, "Word document").SetFirstPageNumber(A.Int(0));
}

// Deb1 (X; S): String, empty; the header's text before and after pasting
// bookmark "P1" into it.
void SPL_Deb1(TK_CSPLCont& C) {
  {
    Args A(C, 2);
    if (TN_GlobCont* G = WordG(C)) {
      TN_WordDoc& D = Need(G->GCWordDoc, "Word document");
      TN_WordRangeRef H = D.HeaderRange();
      N_DebugTexts[0] = H->Text();
      D.BookmarkRange("P1")->Copy();
      H->Paste();
      N_DebugTexts[0] = H->Text();
    }
  }
  PushStr(C, "");
}

// ---------------------------------------------------------------- Excel

// SetCurESheet (Ref): "M" (Latin or Cyrillic) for the main workbook, another
// letter for the second; the rest names the sheet by number or name.
void SPL_SetCurESheet(TK_CSPLCont& C) {
  Args A(C, 1);
  TN_GlobCont* G = WordG(C);
  if (!G) return;
  const std::string Ref = p3::UpperCase(p3::Trim(A.Str(0)));
  if (Ref.empty()) throw p3::ERangeError();
  const bool Main = Ref[0] == 'M' || Ref[0] == p3::Ru("М")[0];
  TN_Workbook& W = Need(Main ? G->GCExcelWorkbook : G->GCExcelWorkbook2, "Excel workbook");
  N_DebugTexts[0] = W.Name();
  const std::string Rest = Ref.substr(1);
  if (Rest.empty()) {
    G->GCExcelSheet = W.ActiveSheet();
  } else if (std::isdigit(uint8_t(Rest[0]))) {
    const int32_t N = p3::StrToIntDef(Rest, 0);
    if (N > 0) G->GCExcelSheet = W.Sheet(N);
  } else {
    G->GCExcelSheet = W.SheetByName(Rest);
  }
}

TN_ExcelSheet* Sheet(TK_CSPLCont& C) {
  TN_GlobCont* G = WordG(C);
  return G ? G->GCExcelSheet.get() : nullptr;
}

// SetESheetStrCell (Row; Col; S).
void SPL_SetESheetStrCell(TK_CSPLCont& C) {
  Args A(C, 3);
  if (TN_ExcelSheet* S = Sheet(C)) {
    N_DebugTexts[0] = S->Name();
    S->Cells(A.Int(0), A.Int(1))->SetValue(A.Str(2));
  }
}

// SetESheetDblCell (Row; Col; V).
void SPL_SetESheetDblCell(TK_CSPLCont& C) {
  Args A(C, 3);
  if (TN_ExcelSheet* S = Sheet(C)) {
    N_DebugTexts[0] = S->Name();
    S->Cells(A.Int(0), A.Int(1))->SetDouble(A.Dbl(2));
  }
}

// SetESheetStrRow, SetESheetStrCol (Row; Col; Texts).
template <bool Down>
void SPL_SetESheetStrs(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_ExcelSheet* S = Sheet(C);
  if (!S) return;
  const std::vector<std::string> T = Texts(A.Arr(2));
  for (int32_t i = 0; i < int32_t(T.size()); ++i)
    S->Cells(A.Int(0) + (Down ? i : 0), A.Int(1) + (Down ? 0 : i))->SetValue(T[size_t(i)]);
}

// SetESheetDblRow, SetESheetDblCol (Row; Col; V).
template <bool Down>
void SPL_SetESheetDbls(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_ExcelSheet* S = Sheet(C);
  if (!S) return;
  const std::vector<double> V = Doubles(A.Arr(2));
  for (int32_t i = 0; i < int32_t(V.size()); ++i)
    S->Cells(A.Int(0) + (Down ? i : 0), A.Int(1) + (Down ? 0 : i))->SetDouble(V[size_t(i)]);
}

// SetESheetDblMatr (Row; Col; M): the matrix as TAB and CR LF text through
// the clipboard, pasted at (Row, Col).
void SPL_SetESheetDblMatr(TK_CSPLCont& C) {
  Args A(C, 3);
  TN_ExcelSheet* S = Sheet(C);
  if (!S) return;
  const TK_RArray* M = A.Arr(2);
  const std::vector<double> V = Doubles(M);
  if (V.empty()) return;
  const int32_t Cols = TK_RArray::AColCount(M);
  std::string Text;
  for (size_t i = 0; i < V.size(); ++i) {
    Text += p3::Format("%.17e", V[i]);  // 17 significant digits read back as the same Double
    Text += (int32_t(i % size_t(Cols)) == Cols - 1) ? "\r\n" : "\t";
  }
  K_PutTextToClipboard(Text, false);
  S->Paste(S->Cells(A.Int(0), A.Int(1)));
}

// InsESheetRows (N; X): only the debug number.
void SPL_InsESheetRows(TK_CSPLCont& C) {
  Args A(C, 2);
  if (WordG(C)) N_DebugNumber = A.Int(0);
}

// SetESheetCompCell (Row; Col; Comp): only the debug values.
void SPL_SetESheetCompCell(TK_CSPLCont& C) {
  Args A(C, 3);
  if (TN_ExcelSheet* S = Sheet(C)) {
    N_DebugNumber = A.Int(0);
    N_DebugTexts[0] = S->Name();
  }
}

// Deb2 (X; S): String, empty; the names of the current sheet's first two
// charts into the debug texts 1 and 2.
void SPL_Deb2(TK_CSPLCont& C) {
  {
    Args A(C, 2);
    if (TN_ExcelSheet* S = Sheet(C)) {
      N_DebugTexts[1] = S->ChartName(1);
      N_DebugTexts[2] = S->ChartName(2);
    }
  }
  PushStr(C, "");
}

}  // namespace

void N_FillDrawSPLSlots() {
  K_SetSPLRoutine(204, "Deb1", &SPL_Deb1);
  K_SetSPLRoutine(205, "Deb2", &SPL_Deb2);
  K_SetSPLRoutine(207, "AddPDCounter", &SPL_AddPDCounter);
  K_SetSPLRoutine(211, p3::Ru("Склон"), &SPL_WordForm);
  K_SetSPLRoutine(212, "UDFPStat", &SPL_UDFP<false>);
  K_SetSPLRoutine(213, "UDFPDyn", &SPL_UDFP<true>);
  K_SetSPLRoutine(214, "CSItemKeyPDyn", &SPL_CSItemKeyPDyn);
  K_SetSPLRoutine(215, "ExecComp", &SPL_ExecComp);
  K_SetSPLRoutine(216, "SampleText", &SPL_SampleText);
  K_SetSPLRoutine(217, "DateTimeToStr", &SPL_DateTimeToStr);
  K_SetSPLRoutine(218, "WSInfoToStr", &SPL_WSInfoToStr);
  K_SetSPLRoutine(219, "GetGCVar", &SPL_GetGCVar);
  K_SetSPLRoutine(220, "SetGCVar", &SPL_SetGCVar);
  K_SetSPLRoutine(221, "GetDblRow", &SPL_GetDblRow);
  K_SetSPLRoutine(225, "SetGCMDBm", &SPL_SetGCMDBm);
  K_SetSPLRoutine(226, "GetWordVar", &SPL_GetWordVar);
  K_SetSPLRoutine(227, "CreateWordVar", &SPL_SetWordVar);
  K_SetSPLRoutine(228, "SetWordVar", &SPL_SetWordVar);
  K_SetSPLRoutine(229, "RunWMacro", &SPL_RunWMacro);
  K_SetSPLRoutine(230, "SetWMainDocIP", &SPL_SetWMainDocIP);
  K_SetSPLRoutine(231, "SetCurWTable", &SPL_SetCurWTable);
  K_SetSPLRoutine(232, "InsWTableRows", &SPL_InsWTableRows);
  K_SetSPLRoutine(235, "SetWTableStrCell", &SPL_SetWTableStrCell);
  K_SetSPLRoutine(236, "SetWTableValCell", &SPL_SetWTableValCell);
  K_SetSPLRoutine(237, "SetWTableCompCell", &SPL_SetWTableCompCell);
  K_SetSPLRoutine(238, "SetWTableStrRow", &SPL_SetWTableStrRow);
  K_SetSPLRoutine(247, "SetFirstPageNum", &SPL_SetFirstPageNum);
  K_SetSPLRoutine(249, "ECN", &SPL_ECN);
  K_SetSPLRoutine(250, "SetCurESheet", &SPL_SetCurESheet);
  K_SetSPLRoutine(251, "InsESheetRows", &SPL_InsESheetRows);
  K_SetSPLRoutine(253, "SetESheetStrCell", &SPL_SetESheetStrCell);
  K_SetSPLRoutine(254, "SetESheetDblCell", &SPL_SetESheetDblCell);
  K_SetSPLRoutine(255, "SetESheetCompCell", &SPL_SetESheetCompCell);
  K_SetSPLRoutine(257, "SetESheetStrRow", &SPL_SetESheetStrs<false>);
  K_SetSPLRoutine(258, "SetESheetStrCol", &SPL_SetESheetStrs<true>);
  K_SetSPLRoutine(259, "SetESheetDblRow", &SPL_SetESheetDbls<false>);
  K_SetSPLRoutine(260, "SetESheetDblCol", &SPL_SetESheetDbls<true>);
  K_SetSPLRoutine(261, "SetESheetDblMatr", &SPL_SetESheetDblMatr);
}
