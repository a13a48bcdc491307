// The generated script unit of a component (its user params, SPL globals,
// init procedure and the procedures of its kind-1 set-params entries and
// macros), and the three kinds of macros in the texts of its params:
// "_UP" user-param macros, "(#...#)" procedures of the unit and
// "(##...##)" statements of the macro processor.
#include <cstring>

#include "base/macro_processor.h"
#include "comp/component_base.h"
#include "comp/user_params.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "platform/strings.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Both values are process-wide and name the next procedure that AddSPLProcText adds. Because
// BuildSPLUnitText changes them, a caller that wants names of its own sets them after that call,
// as GetMSOProcResult and ExpandMacros do.
int32_t N_CompUnitProcCounter = 1;
std::string N_CompUnitProcPrefix = "SPProc";

p3::TStringList& N_CompUnitText() {
  static p3::TStringList L;
  return L;
}

namespace {

// Accepts nil for a missing ancestor or reference. A true result also guarantees the current
// params that AddUserParsDecls dereferences without a check.
bool HasUserParams(TN_UDCompBase* C) {
  TN_RCompBase* P = C ? C->GetCurParams() : nullptr;
  return P && P->CCompBase.CBUserParams.Get();
}

// The field of the unit's data named Name: its address and type; nil when
// the unit declares no such variable.
void* UnitVar(TN_UDBase* Unit, const std::string& Name, TK_SPLDataType& T) {
  TK_UDUnitData* D = Unit ? K_GetSPLUnitData(Unit) : nullptr;
  if (!D || !D->R) return nullptr;
  return N_CompFieldPtr(D->R, Name, T);
}

// Does nothing when the unit lacks the variable or it is not a plain object reference.
// SetSPLGlobals relies on this: it tries fixed names although the unit declares only those its
// build needed.
void SetUnitObjVar(TN_UDBase* Unit, const std::string& Name, TN_UDBase* Obj) {
  TK_SPLDataType T;
  if (void* P = UnitVar(Unit, Name, T); P && T.TypeCode == K_isUDRef && !T.LowFlags()) K_PutUDRefAt(P, Obj);
}

TK_UDProgramItem* UnitProc(TN_UDBase* Unit, const std::string& Name) {
  return Unit ? dynamic_cast<TK_UDProgramItem*>(Unit->DirChildByObjName(Name)) : nullptr;
}

// Without a run context _G is zeroed, so values of an earlier run do not linger in it.
void IterDataToG(TN_UDCompBase* C) {
  TK_SPLDataType T;
  void* G = UnitVar(C->SPLUnit, "_G", T);
  if (!G) return;
  int32_t Data[4] = {};
  if (C->GCont) std::memcpy(Data, C->GCont->GCIterData, sizeof Data);
  std::memcpy(G, Data, sizeof Data);
}

}  // namespace

// ---------------------------------------------------------------- the unit text

void TN_UDCompBase::AddUserParsDecls(TN_UDCompBase* C, const std::string& D, p3::TStringList& InitLines) {
  // Declarations go straight into the unit text, still inside its var block. The assignments are
  // collected in InitLines, because they may only appear later, in the body of SPLInitGVars.
  p3::TStringList& L = N_CompUnitText();
  L.Add(D + "UPComp: TN_UDBase;");
  TK_RArray* UPs = C->GetCurParams()->CCompBase.CBUserParams.Get();
  const std::string Q = "\"";
  for (int32_t k = 0; k < TK_RArray::ALength(UPs); ++k) {
    auto* UP = static_cast<TN_OneUserParam*>(UPs->ElemPtr(k));
    TK_RArray* V = UP->UPValue.Get();
    const std::string Name = UP->UPName.Str();
    // A skipped parameter still advances k, so the index written into Field stays the parameter's
    // real position in CBUserParams.
    if (Name.empty() || TK_RArray::ALength(V) < 1) continue;
    const std::string N = D + Name, P = "P" + N;
    const std::string ElemName = K_GetSPLTypeName(V->ElemSType);
    std::string T;
    std::string Field = "CCompBase.CBUserParams[" + std::to_string(k) + "].UPValue";
    std::string Func = "UDFPDyn(";
    // One value becomes a scalar variable, more become an array. With D "_1", a single-valued
    // parameter "Width" at index 2 gives the variables _1Width and P_1Width and the path
    // "CCompBase.CBUserParams[2].UPValue[0]"; with three values the path has no "[0]" and the type
    // is an "arrayof".
    if (V->ALength() == 1) {
      T = ElemName == "TN_TimeSeriesUP" ? "TN_TimeSeriesUPR" : ElemName == "TN_CodeSpaceItem" ? "String" : ElemName;
      Field += "[0]";
      if (ElemName == "TN_CodeSpaceItem") Func = "CSItemKeyPDyn(";
    } else {
      T = "arrayof " + ElemName;
    }
    L.Add(N + ": " + T + ";");
    L.Add(P + ": ^" + T + ";");
    // The pointer must be assigned before the next line reads the value through it.
    InitLines.Add(P + "=" + Func + D + "UPComp" + ", " + Q + Field + Q + " );");
    InitLines.Add(N + "=Value(" + P + ");");
  }
  L.Add("");
  InitLines.Add("");
}

// With the prefix "SPProc" and the counter at 3 this adds SPProc3, sets Macro to "(#SPProc3#)" and
// leaves the counter at 4. The text must go into a unit whose var block and SPLInitGVars are
// already written.
bool TN_UDCompBase::AddSPLProcText(const std::string& Text, std::string& Macro) {
  const std::string Name = N_CompUnitProcPrefix + std::to_string(N_CompUnitProcCounter);
  Macro = "(#" + Name + "#)";
  ++N_CompUnitProcCounter;
  p3::TStringList& L = N_CompUnitText();
  L.Add("procedure " + Name + "();");
  const size_t First = Text.find_first_not_of(" \n\r");
  // A blank text still assigns _ResStr: the variable is shared by the procedures of the unit and
  // would otherwise keep the result of the one run before.
  if (First == std::string::npos) {
    L.Add("begin _ResStr=\"\"; end;");
  } else {
    // The first three letters, in any case, tell a procedure body from an expression. A body is
    // taken as written and its last "end" is supplied here; an expression becomes the value of
    // _ResStr.
    std::string Head = Text.substr(First, 3);
    for (char& c : Head) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (Head == "VAR" || Head == "BEG")
      L.Add(Text + "; end;");
    else
      L.Add("begin _ResStr=" + Text + "; end;");
  }
  L.Add("");
  return true;
}

// Leaves the text open at its end, so that further procedures can be appended before
// CompileSPLUnit. On return the prefix is "SPProc" and the counter may have moved.
void TN_UDCompBase::BuildSPLUnitText(TN_UDCompBase* C5, TN_UDCompBase* C6) {
  p3::TStringList& L = N_CompUnitText();
  L.Clear();
  TN_CCompBase& CB = GetCurParams()->CCompBase;
  L.Add("unit #CompUnit;");
  L.Add("uses @:\\SPL\\syslib, @:\\SPL\\N_Types, @:\\SPL\\N_Comps, @:\\SPL\\N_Macros1;");
  L.Add("");
  L.Add("var");
  L.Add("_ResStr: string;");
  L.Add("_ResInt: integer;");
  L.Add("_SP: TN_OneSetParam;");
  L.Add("_G:  TN_SPLMacroContext;");
  if (CB.CBUDBase1.Get()) L.Add("_1UDBase: TN_UDBase;");
  L.Add("");
  // The included components with their prefixes.
  std::vector<std::pair<TN_UDCompBase*, std::string>> Inc;
  Inc.emplace_back(this, "_1");
  TN_UDCompBase* A = ParentComp;
  // Up to three ancestors are included: the parent as "_2", its parent as "_3" and the next as
  // "_4". The walk ends early at the root of the run.
  for (int d = 2; d <= 4 && A; ++d, A = A->ParentComp) Inc.emplace_back(A, "_" + std::to_string(d));
  if (C5) Inc.emplace_back(C5, "_5");
  if (C6) Inc.emplace_back(C6, "_6");
  if (TN_UDCompBase* C8 = N_AsComp(CB.CBUPComp8.Get())) Inc.emplace_back(C8, "_8");
  if (TN_UDCompBase* C9 = N_AsComp(CB.CBUPComp9.Get())) Inc.emplace_back(C9, "_9");
  p3::TStringList Init;
  for (auto& [C, D] : Inc)
    if (HasUserParams(C)) AddUserParsDecls(C, D, Init);
  // The component's own globals follow directly after the generated variables, so they can
  // continue the var block and come before the procedures that use them.
  if (const std::string G = CB.CBSPLGlobals.Str(); !G.empty()) {
    p3::TStringList GL;
    GL.SetText(G);
    L.AddLines(GL);
    L.Add("");
  }
  L.Add("Procedure SPLInitGVars();");
  L.Add("begin");
  L.AddLines(Init);
  L.Add("end;");
  L.Add("");
  TK_RArray* Entries = GetCurParams()->CSetParams.Get();
  N_CompUnitProcPrefix = "SPProc";
  for (int32_t i = 0; i < TK_RArray::ALength(Entries); ++i) {
    auto* E = static_cast<TN_OneSetParam*>(Entries->ElemPtr(i));
    if (E->SPType != 1) continue;
    // The name comes from the entry's position, not from a count of procedures: if only entries 0
    // and 3 are of kind 1, they become SPProc1 and SPProc4. RunSetParamProc builds the same name
    // from its index.
    N_CompUnitProcCounter = i + 1;
    std::string Macro;
    AddSPLProcText(E->SPProcText.Str(), Macro);
  }
}

bool TN_UDCompBase::CompileSPLUnit() {
  // The previous unit goes first, so a failed compilation leaves the component with no unit rather
  // than an outdated one.
  FreeSPLUnit();
  TK_UDUnit* U = nullptr;
  const std::string Text = N_CompUnitText().Text();
  if (!K_CompileSPLUnitText(Text, U)) {
    // The compiler can hand back a unit even when it fails; it is released here because nothing
    // else would hold it.
    if (U) TN_UDBase::ReleaseRef(U);
    return false;
  }
  SPLUnit = U;
  // Makes sure the component's own hold on the unit is counted.
  if (SPLUnit && SPLUnit->RefCounter < 1) SPLUnit->RefCounter = 1;
  return SPLUnit != nullptr;
}

// The object variables must be set before SPLInitGVars runs, since its lines find the user params
// through them. An ancestor that does not exist is written as nil.
void TN_UDCompBase::SetSPLGlobals() {
  if (!SPLUnit) return;
  IterDataToG(this);
  SetUnitObjVar(SPLUnit, "_1UPComp", this);
  TN_UDCompBase* A = ParentComp;
  for (int d = 2; d <= 4; ++d) {
    SetUnitObjVar(SPLUnit, "_" + std::to_string(d) + "UPComp", A);
    if (A) A = A->ParentComp;
  }
  TN_CCompBase& CB = GetCurParams()->CCompBase;
  SetUnitObjVar(SPLUnit, "_8UPComp", CB.CBUPComp8.Get());
  SetUnitObjVar(SPLUnit, "_9UPComp", CB.CBUPComp9.Get());
  SetUnitObjVar(SPLUnit, "_1UDBase", CB.CBUDBase1.Get());
  if (TK_UDProgramItem* P = UnitProc(SPLUnit, "SPLInitGVars")) K_ExecSPLRoutine(P, {}, nullptr);
}

// Refreshes _G alone. The user-param variables keep the values SPLInitGVars gave them.
void TN_UDCompBase::UpdateSPLMacroContext() {
  if (SPLUnit) IterDataToG(this);
}

bool TN_UDCompBase::RunSPLProcStr(const std::string& ProcName, std::string& Out) {
  Out.clear();
  if (!SPLUnit) return false;
  TK_UDProgramItem* P = UnitProc(SPLUnit, ProcName);
  // A procedure the unit does not have counts as success with an empty result; false means there
  // is no unit or no string _ResStr.
  if (!P) return true;
  TK_CSPLCont* Cont = GCont ? GCont->GCSPLCont : nullptr;
  if (Cont) Cont->CurComponent = this;
  K_ExecSPLRoutine(P, {}, Cont);
  TK_SPLDataType T;
  void* R = UnitVar(SPLUnit, "_ResStr", T);
  if (!R || T.TypeCode != K_isString) return false;
  Out = static_cast<K_PackedString*>(R)->Str();
  return true;
}

bool TN_UDCompBase::RunSetParamProc(int32_t Ind, const TN_OneSetParam& E, std::string& Res) {
  if (!SPLUnit) return false;
  TK_SPLDataType T;
  // The script reads the entry it serves through _SP, so the copy has to precede the call.
  if (void* SP = UnitVar(SPLUnit, "_SP", T)) K_MoveSPLData(&E, SP, T, K_mdfFreeDest | K_mdfDeepCopy);
  return RunSPLProcStr("SPProc" + std::to_string(Ind + 1), Res);
}

// Replaces the unit the component held. When compilation fails, Out keeps what the caller passed
// in.
void TN_UDCompBase::GetMSOProcResult(const std::string& Text, std::string& Out) {
  BuildSPLUnitText();
  N_CompUnitProcCounter = 1;
  N_CompUnitProcPrefix = "MSOProc";
  std::string Macro;
  AddSPLProcText(Text, Macro);
  if (!CompileSPLUnit()) return;
  SetSPLGlobals();
  RunSPLProcStr("MSOProc1", Out);
}

// ---------------------------------------------------------------- macros

bool TN_UDCompBase::ExpandUPMacros(std::string& Text) {
  TN_RCompBase* Cur = GetCurParams();
  if (!Cur || !(Cur->CCompBase.CBFlags1 & N_cbfUPMacros) || Text.empty()) return false;
  std::string Out;
  bool Changed = false;
  size_t Pos = 0;
  while (true) {
    const size_t M = Text.find("_UP", Pos);
    // "_UP", a digit, "_", a name and "_" closing within 30 characters.
    if (M == std::string::npos || M + 5 > Text.size() || Text[M + 4] != '_') {
      Out.append(Text, Pos, std::string::npos);
      break;
    }
    const size_t Close = Text.find('_', M + 5);
    // The closing "_" may stand at most 29 characters after the start, which limits the name to 24
    // characters. Otherwise only "_UP" is copied and the search goes on right behind it.
    if (Close == std::string::npos || Close >= M + 30) {
      Out.append(Text, Pos, M + 3 - Pos);
      Pos = M + 3;
      continue;
    }
    const char Digit = Text[M + 3];
    // In "a_UP1_Name_b" M is 1 and Close is 10, so the name is the 4 characters from position 6,
    // and scanning resumes at "b".
    const std::string Name = Text.substr(M + 5, Close - M - 5);
    TK_RArray* Params = nullptr;
    if (Digit == '1')
      Params = CurParamsArray();
    else if (Digit == '2' && ParentComp)
      Params = ParentComp->CurParamsArray();
    else if (Digit == '8' || Digit == '9') {
      TN_UDBase* O = Digit == '8' ? Cur->CCompBase.CBUPComp8.Get() : Cur->CCompBase.CBUPComp9.Get();
      if (TN_UDCompBase* K = N_AsComp(O)) Params = K->CurParamsArray();
    }
    TN_OneUserParam* UP = Params ? N_GetUserParPtr(Params, Name) : nullptr;
    TK_RArray* V = UP ? UP->UPValue.Get() : nullptr;
    Out.append(Text, Pos, M - Pos);
    // Only the first value of a plain string parameter is inserted, and an empty string removes
    // the macro. Anything else, including an unknown digit or name, leaves the macro as written.
    // Inserted text is not scanned again.
    if (TK_RArray::ALength(V) > 0 && V->ElemSType.TypeCode == K_isString && !V->ElemSType.LowFlags()) {
      Out += static_cast<K_PackedString*>(V->ElemPtr(0))->Str();
      Changed = true;
    } else {
      Out.append(Text, M, Close + 1 - M);
    }
    Pos = Close + 1;
  }
  if (Changed) Text = Out;
  return Changed;
}

// The three kinds run in a fixed order, each on the output of the one before, so a "_UP" value may
// itself bring in a "(#...#)" or "(##...##)" macro.
void TN_UDCompBase::ExpandMacros() {
  TN_RCompBase* Cur = GetCurParams();
  if (!Cur || !GCont) return;
  const uint8_t F = Cur->CCompBase.CBFlags1;
  if (!(F & (N_cbfUPMacros | N_cbfSPLMacros | N_cbfMRMacros))) return;
  CollectMacroTexts();
  std::vector<K_PackedString*>& Texts = GCont->GCMacroStrRefs;
  if (Texts.empty()) return;
  if (F & N_cbfUPMacros)
    for (K_PackedString* S : Texts) {
      std::string T = S->Str();
      if (ExpandUPMacros(T)) S->Assign(T);
    }
  // Two passes allow a single compilation for all the texts. The first turns "(#_1Name#)" into
  // "(#MProc1#)" and adds the expression as procedure MProc1; after compiling, the second runs
  // MProc1 and puts its result in place of the macro.
  if (F & N_cbfSPLMacros) {
    BuildSPLUnitText();
    N_CompUnitProcCounter = 1;
    N_CompUnitProcPrefix = "MProc";
    // "(##" ... "##)" macros are the macro processor's: they stay as written.
    TK_MRProcess Proc("(#", "#)", [this](TK_MRProcess&, const std::string& Name, std::string& Value) {
      if (!Name.empty() && Name[0] == '#') return uint8_t(K_mrUnresolved);
      AddSPLProcText(Name, Value);
      return uint8_t(K_mrResolved);
    });
    Proc.Mode = 2;
    std::string Work;
    for (K_PackedString* S : Texts) {
      const std::string T = S->Str();
      const int32_t N = Proc.ReplaceMacros(T, Work);
      // N is used as the length of the result, so only that much of Work is taken; zero or less
      // leaves the text alone.
      if (N > 0) S->Assign(Work.substr(0, size_t(N)));
    }
    // The second pass runs even if compilation fails. RunSPLProcStr then returns an empty string,
    // so the macros vanish from the texts instead of showing procedure names.
    if (CompileSPLUnit()) SetSPLGlobals();
    N_CompUnitProcCounter = 1;
    TK_MRProcess Run("(#", "#)", [this](TK_MRProcess&, const std::string& Name, std::string& Value) {
      if (!Name.empty() && Name[0] == '#') return uint8_t(K_mrUnresolved);
      RunSPLProcStr(Name, Value);
      return uint8_t(K_mrResolved);
    });
    Run.Mode = 2;
    for (K_PackedString* S : Texts) {
      const std::string T = S->Str();
      const int32_t N = Run.ReplaceMacros(T, Work);
      if (N > 0) S->Assign(Work.substr(0, size_t(N)));
    }
  }
  if (F & N_cbfMRMacros)
    for (K_PackedString* S : Texts) {
      // The statement language with fresh variables for every text.
      const std::string T = S->Str();
      const std::string R = K_MacroExecStatements(T, "(##", "##)", nullptr);
      if (R != T) S->Assign(R);
    }
}

// Builds no unit: each "(#...#)" must already name a procedure of the compiled SPLUnit, and an
// unknown name expands to nothing. Without a unit these macros stay in the text.
void TN_UDCompBase::ExpandMacroText(const std::string& Text, const std::string& Prefix, bool UseSPL, std::string& Out) {
  Out = Text;
  if (UseSPL && SPLUnit) {
    TK_MRProcess Run("(#", "#)", [this](TK_MRProcess&, const std::string& Name, std::string& Value) {
      if (!Name.empty() && Name[0] == '#') return uint8_t(K_mrUnresolved);
      RunSPLProcStr(Name, Value);
      return uint8_t(K_mrResolved);
    });
    Run.Flags = 0;
    Run.Mode = 2;
    std::string Work;
    const int32_t N = Run.ReplaceMacros(Out, Work);
    if (N > 0) Out = Work.substr(0, size_t(N));
  }
  TN_RCompBase* Cur = GetCurParams();
  // This step depends on the component's flag alone, not on UseSPL, and works on the text the
  // procedures have already filled in.
  if (Cur && (Cur->CCompBase.CBFlags1 & N_cbfMRMacros)) Out = K_MacroExecStatements(Out, "(##", "##)", nullptr);
  (void)Prefix;
}
