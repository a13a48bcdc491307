// The component base class: parameters, user-parameter accessors, the
// recursive run of a subtree, export flags, images beside HTML output and
// the run pasted into Word (see component_base.h).
#include "comp/component_base.h"

#include <cstring>
#include <map>

#include "base/serial_io.h"
#include "base/timers.h"
#include "comp/user_params.h"
#include "draw/context.h"
#include "draw/document_interface.h"
#include "draw/word_export.h"
#include "forms/dialog_routines.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Holds a component's parameters and drives the recursive run of a component tree. Preparation
// copies the static array R into DynParams, ExecSubTree then calls each component's phases around
// its children, and ClearSubTreeRunTime resets the run flags and parent links afterwards. The
// walks share RunChainMarks and a depth count per thread, by which a component reached from inside
// itself or too deep a nesting is stopped. The context GCont passes from parent to child during
// the run. Values set in the static parameters reach a run only through the next copy.
const TN_UDClassRef TN_UDCompBase::ClassRef = {"TN_UDCompBase", &TN_UDCompBase::NewInstance};

// Names the component whose run began last. ExecSubTree does not restore it after a child, so
// during a parent's after-phase it can still name a descendant.
std::string N_CurCompName;

namespace {

// A static inside a function is built on first use, so registration works even during the start-up
// of other static objects.
std::map<std::string, TN_TestFunc>& TestFuncs() {
  static std::map<std::string, TN_TestFunc> m;
  return m;
}

// A copy of the record array whose data-tree references are not counted.
TK_RArray* RunTimeCopy(const TK_RArray* Src) {
  // A missing array stays missing, while an empty one becomes an empty copy. Because references
  // are not counted, the copy does not keep the objects it names alive; they must outlive it.
  if (!Src) return nullptr;
  TK_RArray* R = K_RCreateByTypeCode(0, 2, Src->ElemSType);
  R->ASetLength(Src->ALength());
  if (Src->ALength() > 0) R->SetElems(Src->ElemPtr(0), false, 0, Src->ALength(), true);
  return R;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TN_UDCompBase::TN_UDCompBase() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDCompBaseCI) | N_CompClassBit;
  ImgInd = 80;
}

TN_UDCompBase::~TN_UDCompBase() {
  FreeDynParams();
  // The member is emptied before the release, so code that runs during the release no longer finds
  // the unit. FreeDynParams follows the same order.
  TN_UDBase* U = SPLUnit;
  SPLUnit = nullptr;
  if (U) TN_UDBase::ReleaseRef(U);
}

void TN_UDCompBase::FreeDynParams() {
  TK_RArray* D = DynParams;
  DynParams = nullptr;
  TK_RArray::ARelease(D);
}

void TN_UDCompBase::SetDefParams() {
  TK_RArray* A = K_RCreateByTypeName(ParamsTypeName(), 1, 1);
  // Checked before R changes, so an unknown type name leaves the old parameters in place.
  P3_ASSERT(A, "Bad component params type!");
  TK_RArray* Old = R.get();
  // The new array is in R before the old one is released, so R at no moment names a released
  // array.
  R = A;
  TK_RArray::ARelease(Old);
}

TN_RCompBase* TN_UDCompBase::GetStaticParams() const {
  return static_cast<TN_RCompBase*>(TK_RArray::ElemPtr(R.get(), 0));
}

TN_RCompBase* TN_UDCompBase::GetCurParams() const {
  return static_cast<TN_RCompBase*>(TK_RArray::ElemPtr(CurParamsArray(), 0));
}

TN_ExpParams* TN_UDCompBase::GetExpParams(TN_ExpParams* P) const {
  // The order of choice is the caller's record, the component's own one in its current parameters,
  // then the shared defaults.
  if (P) return P;
  if (TN_RCompBase* Cur = GetCurParams())
    if (auto* E = static_cast<TN_ExpParams*>(TK_RArray::ElemPtr(Cur->CCompBase.CBExpParams.Get(), 0))) return E;
  // GetExportFlags recognises the default case by this very address, so returning a copy would
  // change its result. The record is shared by all components.
  return &N_DefExpParams;
}

void TN_UDCompBase::CopyFields(const TN_UDBase* src) {
  if (!N_IsComp(src)) return;
  const auto* S = static_cast<const TN_UDCompBase*>(src);
  // The picture index belongs to the class of the target, not to the source, so it is saved around
  // CopyBaseFields.
  const int32_t OwnImg = ImgInd;
  CopyBaseFields(src);
  ImgInd = OwnImg;
  TN_RCompBase* D = GetStaticParams();
  const TN_RCompBase* SP = S->GetStaticParams();
  // The base fields are already copied at this point; only the parameters are skipped when one
  // side has no record.
  if (!D || !SP) return;
  TK_MoveScope scope;
  // Here references are counted and data is copied deeply, unlike in RunTimeCopy, because the
  // target keeps these values. Only the two parts known to the base class are copied; records of
  // derived classes stay as they are.
  K_RFreeAndCopy(D->CSetParams.Raw, SP->CSetParams.Get(), K_mdfDeepCopy | K_mdfCountUDRef);
  K_MoveSPLData(&SP->CCompBase, &D->CCompBase, K_GetSPLTypeCode("TN_CCompBase"),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

int TN_UDCompBase::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const int r = TK_UDRArray::GetFieldsFromText(sbuf);
  // The check comes after loading because the array's type is known only then. GetStaticParams
  // casts element 0 without looking at the type, so a foreign array must be refused here.
  CheckParamsType();
  return r;
}

void TN_UDCompBase::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TK_UDRArray::GetFieldsFromSBuf(sbuf);
  CheckParamsType();
}

void TN_UDCompBase::CheckParamsType() const {
  const TK_RArray* A = R.get();
  // No array at all is accepted; the getters then return null.
  if (!A) return;
  if (A->ElemSType.TypeCode == K_FindSPLTypeCode(ParamsTypeName()).TypeCode && A->ElemSType.LowFlags() == 0) return;
  throw TK_LoadUDDataError("Component \"" + ObjName.str() + "\" has params of type \"" +
                           K_GetSPLTypeName(TK_RArray::ElemType(A)) + "\", not \"" + ParamsTypeName() + "\"");
}

// ---------------------------------------------------------------- user params

TK_RArray* TN_UDCompBase::GetCurUserParValue(const std::string& Name) const {
  TN_OneUserParam* UP = N_GetUserParPtr(CurParamsArray(), Name);
  return UP ? UP->UPValue.Get() : nullptr;
}

TK_RArray* TN_UDCompBase::GetCurUserParValueOfType(const std::string& Name, int32_t TypeCode) const {
  TK_RArray* V = GetCurUserParValue(Name);
  // A missing parameter and one of another type give the same null.
  return V && V->ElemSType.TypeCode == TypeCode ? V : nullptr;
}

TK_RArray* TN_UDCompBase::GetStaticUserParValue(const std::string& Name) const {
  TN_OneUserParam* UP = N_GetUserParPtr(R.get(), Name);
  return UP ? UP->UPValue.Get() : nullptr;
}

int32_t TN_UDCompBase::GetCurUserParInt(const std::string& Name) const {
  TK_RArray* V = GetCurUserParValue(Name);
  // A missing, empty or differently typed value gives N_NotAnInteger. Hex, colour and boolean
  // values count as other types here, although SetStaticUserParInt can write them.
  if (TK_RArray::ALength(V) < 1 || V->ElemSType.TypeCode != K_isInteger) return N_NotAnInteger;
  int32_t I;
  // Copying bytes makes no demand on the alignment of the element.
  std::memcpy(&I, V->ElemPtr(0), 4);
  return I;
}

double TN_UDCompBase::GetCurUserParDouble(const std::string& Name) const {
  return N_RArrayElemAsDouble(GetCurUserParValue(Name), 0);
}

TN_UDBase* TN_UDCompBase::GetCurUserParUDBase(const std::string& Name) const {
  TK_RArray* V = GetCurUserParValue(Name);
  // The type flags must be clear as well as the code right, because the element is read directly
  // as one reference.
  if (TK_RArray::ALength(V) < 1 || V->ElemSType.TypeCode != K_isUDRef || V->ElemSType.LowFlags()) return nullptr;
  return K_GetUDRefAt(V->ElemPtr(0));
}

void TN_UDCompBase::SetCurUserParUDBase(const std::string& Name, TN_UDBase* Obj) {
  TK_RArray* V = GetCurUserParValue(Name);
  if (TK_RArray::ALength(V) < 1 || V->ElemSType.TypeCode != K_isUDRef || V->ElemSType.LowFlags()) return;
  // The run-time copy does not count references: a plain store.
  K_PutUDRefAt(V->ElemPtr(0), Obj);
}

void TN_UDCompBase::SetStaticUserParStr(const std::string& Name, const std::string& Text) {
  TK_RArray* V = GetStaticUserParValue(Name);
  // The static setters ignore a wrong name or type silently, so success can only be seen by
  // reading the value back.
  if (TK_RArray::ALength(V) < 1 || V->ElemSType.TypeCode != K_isString || V->ElemSType.LowFlags()) return;
  static_cast<K_PackedString*>(V->ElemPtr(0))->Assign(Text);
}

void TN_UDCompBase::SetStaticUserParInt(const std::string& Name, int32_t Value) {
  TK_RArray* V = GetStaticUserParValue(Name);
  if (TK_RArray::ALength(V) < 1 || V->ElemSType.LowFlags()) return;
  const int32_t Code = V->ElemSType.TypeCode;
  // Four type codes are accepted, each written as the same four bytes. The boolean's code is asked
  // for by a call, so it cannot be a case label.
  if (Code == K_isInteger || Code == K_isHex || Code == K_isColor || Code == N_Boolean4Code())
    std::memcpy(V->ElemPtr(0), &Value, 4);
}

TN_OneUserParam* TN_UDCompBase::GetOrAddStaticUserPar(const std::string& Name, const std::string& Descr, int32_t Count,
                                                      TK_SPLDataType Type) {
  return N_GetOrAddUserPar(R.get(), Name, Descr, Count, Type);
}

void TN_UDCompBase::AddStaticUserParInt(const std::string& Name, const std::string& Descr, int32_t Value) {
  TN_OneUserParam* UP = GetOrAddStaticUserPar(Name, Descr, 1, TK_SPLDataType(K_isInteger, 0));
  // The value is stored whether the parameter was just added or was there before, so a second call
  // overwrites the first value.
  if (UP && TK_RArray::ALength(UP->UPValue.Get()) > 0) std::memcpy(UP->UPValue.Get()->ElemPtr(0), &Value, 4);
}

// ---------------------------------------------------------------- virtual operations

void TN_UDCompBase::ClearRunTimeFields(uint8_t Flags) {
  CRunFlags = 0;
  // Bit 1 of Flags keeps RunTimeStr; CRunFlags is reset in either case.
  if (!(Flags & 1)) RunTimeStr.clear();
}

void TN_UDCompBase::PrepRootComp() {
  // A running component's run-time copy is in use.
  RefuseIfRunning(this);
  // The old copy goes first, after the refusal above, so a refused call leaves a running
  // component's copy intact.
  FreeDynParams();
  DynParams = RunTimeCopy(R.get());
  ClearRunTimeFields(0);
  // Must follow ClearRunTimeFields, which sets CRunFlags to 0 and would wipe out the root mark.
  CRunFlags = 1;
  SetParams(0);
}

void TN_UDCompBase::CollectMacroTexts() {
  // The base version only empties the context's list and its counter, which have to agree.
  if (!GCont) return;
  GCont->GCMacroStrRefs.clear();
  GCont->GCNumMacroStrRefs = 0;
}

void TN_UDCompBase::ShowHelp(void* OwnerForm) {
  // The help window takes the file and the topic as two words of one text.
  N_ShowHelpTopic("HelpComponents.txt " + std::string(ClassType().Name), OwnerForm);
}

void TN_UDCompBase::FreeSPLUnit() {
  // After this the member is null, so a second call, or the destructor, does nothing more.
  TN_UDBase* U = SPLUnit;
  SPLUnit = nullptr;
  if (U) TN_UDBase::ReleaseRef(U);
}

// ---------------------------------------------------------------- the run

// ---------------------------------------------------------------- the run chain

namespace {

// The nesting of chain steps on this thread.
thread_local int32_t g_ChainDepth = 0;

std::string CompLabel(const TN_UDCompBase* C) { return "\"" + C->ObjName.str() + "\""; }

// One step of a walk inside C: C carries Mark and the depth counts one more
// while the step lasts. A component that carries one of the Refuse marks
// already, or a step past N_MaxCompRunDepth, is not entered: with Raise the
// step raises N_ECompRunRefused, else Entered() is false.
class ChainStep {
public:
  ChainStep(TN_UDCompBase* C, uint8_t Mark, uint8_t Refuse, bool Raise) {
    // Both refusals come before any change: a constructor that throws gets no destructor call, so
    // marks or depth altered earlier would stay altered.
    if (C->RunChainMarks & Refuse) {
      if (Raise)
        throw N_ECompRunRefused("Component " + CompLabel(C) +
                                " reaches itself (a cycle of components): the run is refused");
      return;
    }
    if (g_ChainDepth >= N_MaxCompRunDepth) {
      if (Raise)
        throw N_ECompRunRefused("Components nest deeper than " + std::to_string(N_MaxCompRunDepth) + " levels at " +
                                CompLabel(C) + ": the run is refused");
      return;
    }
    C_ = C;
    // Only bits not already present are remembered. If an outer step had set the mark, the end of
    // this one leaves it for the outer step to remove.
    Mark_ = uint8_t(Mark & ~C->RunChainMarks);
    C->RunChainMarks |= Mark;
    ++g_ChainDepth;
  }
  ~ChainStep() { Release(); }
  ChainStep(const ChainStep&) = delete;
  ChainStep& operator=(const ChainStep&) = delete;
  bool Entered() const { return C_ != nullptr; }
  // Ends the step before the scope does.
  void Release() {
    // Makes a second call harmless: ExecSubTree may release early, and the destructor then calls
    // this again.
    if (!C_) return;
    C_->RunChainMarks &= uint8_t(~Mark_);
    --g_ChainDepth;
    C_ = nullptr;
  }

private:
  TN_UDCompBase* C_ = nullptr;
  uint8_t Mark_ = 0;
};

}  // namespace

void TN_UDCompBase::RefuseIfRunning(const TN_UDCompBase* C) {
  // A null component passes, and so does one that is merely being cleared, since N_rcmClear is not
  // tested.
  if (C && (C->RunChainMarks & (N_rcmRun | N_rcmInit)))
    throw N_ECompRunRefused("Component " + CompLabel(C) + " reaches itself (a cycle of components): the run is refused");
}

void TN_UDCompBase::InitSubTreeRunTime(TN_UDCompBase* C, uint8_t Flags) {
  if (!C) return;
  // Also a component that runs now: its run-time copy is in use.
  const ChainStep Chain(C, N_rcmInit, N_rcmRun | N_rcmInit, true);
  // A root prepared by PrepRootComp already has its copy and its mark; clearing the fields here
  // would lose both the mark and any values put in the copy since.
  if (!(C->CRunFlags & 1)) {
    C->FreeDynParams();
    C->DynParams = RunTimeCopy(C->R.get());
    C->ClearRunTimeFields(Flags);
  }
  // The iterator prepares its children itself.
  if (C->CI() == N_UDIteratorCI) return;
  for (int i = 0; i < C->DirLength(); ++i)
    if (TN_UDCompBase* K = N_AsComp(C->DirChild(i))) InitSubTreeRunTime(K, Flags);
}

void TN_UDCompBase::ClearSubTreeRunTime(TN_UDCompBase* C) {
  if (!C) return;
  // Called on the way out of failed runs too, so it never raises: a
  // component the chain holds (met again below itself, or running now) is
  // passed by.
  const ChainStep Chain(C, N_rcmClear, N_rcmRun | N_rcmClear, false);
  if (!Chain.Entered()) return;
  // Emptied even for an iterator, whose other children are not walked here.
  if (TN_UDBase* Tmp = C->DirChildByObjName("TmpData")) Tmp->ClearChilds();
  if (C->CI() != N_UDIteratorCI)
    for (int i = 0; i < C->DirLength(); ++i)
      if (TN_UDCompBase* K = N_AsComp(C->DirChild(i))) ClearSubTreeRunTime(K);
  // Only the component with the root mark lifts the stop, and it has to do so before the next line
  // removes that mark. DynParams is not freed: it stays until the next preparation or the
  // destructor.
  if ((C->CRunFlags & 1) && C->GCont) C->GCont->GCStopExec = false;
  C->CRunFlags = 0;
  C->ParentComp = nullptr;
}

TN_UDCompBase* TN_UDCompBase::GetNextChildComp() {
  const int N = DirLength();
  // The index moves before it is read, so a walk starts from -1. At the end it rests on the child
  // count, from where GetPrevChildComp begins with the last child; that method rests on -1 in the
  // same way.
  while (++ChildInd < N)
    if (TN_UDCompBase* K = N_AsComp(DirChild(ChildInd))) return K;
  ChildInd = N;
  return nullptr;
}

TN_UDCompBase* TN_UDCompBase::GetPrevChildComp() {
  while (--ChildInd >= 0)
    if (TN_UDCompBase* K = N_AsComp(DirChild(ChildInd))) return K;
  ChildInd = -1;
  return nullptr;
}

void TN_UDCompBase::ExecSubTree(TN_UDCompBase* C) {
  // A component without parameters is passed over silently, and its children with it.
  if (!C || !C->GetCurParams()) return;
  // Marked while it runs (children, table cells, text blocks and exported
  // components reached from it included), unmarked however the run ends.
  ChainStep Chain(C, N_rcmRun, N_rcmRun, true);
  // The record is looked up at each use instead of being held by reference, so parameters replaced
  // during InitRun or a later phase do not leave a dangling reference.
  auto CB = [C]() -> TN_CCompBase& { return C->GetCurParams()->CCompBase; };
  if (CB().CBSkipSelf) return;
  TN_GlobCont* X = C->GCont;
  P3_ASSERT(X, "GCont=nil!");
  // Read once, so changes to the timer flags or the name during the run do not upset the pairing
  // of starts and reports.
  const uint8_t Timers = CB().CBTimerFlags;
  const std::string Name = C->ObjName.str();
  std::unique_ptr<TN_CPUTimer1> Whole, Step, Child;
  if (Timers & N_ctfWhole) {
    Whole = std::make_unique<TN_CPUTimer1>();
    Whole->Start();
  }
  N_CurCompName = Name;
  C->InitRun(1);
  // A root run is not handed over again; otherwise the run that ExecInWordDoc starts would come
  // back to this point without end.
  if ((CB().CBFlags1 & N_cbfWordDoc) && !(C->CRunFlags & 1)) {
    // The component's run is handed over to a root run of its own.
    Chain.Release();
    C->ExecInWordDoc(4, X->GCCallerForm, nullptr, X->GCNotifyProc);
    return;
  }
  // A stop raised elsewhere in the run ends this component before its macros. CBStopRun raises it
  // for the whole run, and the parent's loop sees it on return.
  if (X->GCStopExec) return;
  X->GCStopExec = CB().CBStopRun != 0;
  if (X->GCStopExec) return;
  C->ExpandMacros();
  C->SetParams(0);
  // Tested a second time because macros or SetParams may have set it. Layout has not begun yet, so
  // leaving here needs no restoring.
  if (CB().CBSkipSelf) return;
  // Decided once, so RunLayoutBegin and RunLayoutEnd match. Code added between them should not
  // return early; the stopped case leaves by break for this reason.
  const bool Draws = X->GCDrawOnCanvas && (C->CompKindFlags & N_ckfVisual);
  if (Draws) C->RunLayoutBegin();

  if (Timers & N_ctfBefore) {
    Step = std::make_unique<TN_CPUTimer1>();
    Step->Start();
  }
  C->BeforeAction();
  if (Step && (Timers & N_ctfBefore)) Step->StopAndShow(Name + " Before");
  C->SetParams(1);
  if (Draws) C->RunSetParentIntRect(0x800);

  bool Stopped = false;
  // For an iterator this whole block is skipped: children, marks and after-phases alike.
  if (C->CI() != N_UDIteratorCI) {
    if (Timers & N_ctfChildren) {
      if (!Step) Step = std::make_unique<TN_CPUTimer1>();
      Step->Start();
    }
    if (Timers & N_ctfEachChild) {
      Child = std::make_unique<TN_CPUTimer1>();
      Child->Start();
    }
    // The position is a member, not a local, so a component that moves ChildInd during the loop
    // changes which child comes next.
    C->ChildInd = -1;
    while (TN_UDCompBase* K = C->GetNextChildComp()) {
      K->ParentComp = C;
      // Set before the call, because ExecSubTree asserts that the child has a context.
      K->GCont = X;
      ExecSubTree(K);
      if (Child) {
        Child->StopAndShow(Name + "." + K->ObjName.str() + " Child");
        // Restarted after the report, so each child's time excludes that of the ones before.
        Child->Start();
      }
      // A stopped run skips the remaining children, the marks and the
      // after-phases; the canvas is still restored below.
      if (X->GCStopExec) {
        Stopped = true;
        break;
      }
    }
    if (!Stopped && Step && (Timers & N_ctfChildren)) Step->StopAndShow(Name + " Children");

    if (!Stopped) {
      if (Draws) C->RunDrawMarks();
      // Components without this flag end after their children and marks; SetParams stages 2 and 3
      // are then not reached.
      if (C->CompKindFlags & N_ckfAfterPhases) {
        C->SetParams(2);
        if (Draws) {
          C->RunSetParentIntRect(0x1000);
          C->RunSetGlobScales();
        }
        if (Timers & N_ctfAfter) {
          if (!Step) Step = std::make_unique<TN_CPUTimer1>();
          Step->Start();
        }
        C->AfterAction();
        if (Step && (Timers & N_ctfAfter)) Step->StopAndShow(Name + " After");
        if (Draws) C->RunSetParentIntRect(0x2000);
        C->SetParams(3);
      }
    }
  }
  if (Draws) C->RunLayoutEnd();
  // A stopped run frees its timers without their reports.
  if (Whole && !Stopped) Whole->StopAndShow(Name + " Whole");
}

uint8_t TN_UDCompBase::GetExportFlags(TN_ExpParams* P) {
  if (CI() == N_UDExpCompCI) return N_efExport;
  TN_ExpParams* EP = GetExpParams(P);
  uint8_t F = N_efExport;
  // Default parameters alone do not make a component exported: it needs parameters of its own, a
  // record from the caller or the N_ckfExported kind.
  if (EP == &N_DefExpParams && !(CompKindFlags & N_ckfExported)) F &= uint8_t(~N_efExport);
  const std::string FName = EP->EPFileName.Str();
  // The extension is put in capitals, so entries in the lists below must be in capitals too.
  const std::string Ext = p3::UpperCase(p3::ExtractFileExt(FName));
  auto In = [&Ext](std::initializer_list<const char*> L) {
    for (const char* e : L)
      if (Ext == e) return true;
    return false;
  };
  // Modes 3 to 5 count as text whatever the extension is, and they also rule out the picture flag
  // below. With "a.emf" in mode 4 the text flag is set and the picture flag is not.
  const bool TextMode = EP->EPMode >= 3 && EP->EPMode <= 5;
  if (In({".TXT", ".SDT", ".INI", ".SPL", ".SVG", ".HTM", ".HTML", ".CSV", ".RTF", ".XML"}) || TextMode) F |= N_efText;
  if (CompKindFlags & N_ckfVisual) {
    F |= N_efCanvas;
    // The whole name (with its extension) is compared: "clipboard.emf" is a
    // picture written, which the context puts on the clipboard.
    const std::string Name = p3::UpperCase(p3::ExtractFileName(FName));
    if (In({".BMP", ".BMZ", ".BMPZ", ".EMF", ".EMZ", ".JPG", ".JPE", ".GIF"}) && EP->EPMode != 6 &&
        Name != "CLIPBOARD" && Name != "PRINTER")
      F |= N_efWrite;
    if (!TextMode) F |= N_efPicture;
  }
  if (CI() == N_UDWordFragmCI) F |= N_efWord;
  if (CI() == N_UDExcelFragmCI) F |= N_efExcel;
  return F;
}

void TN_UDCompBase::AddImageToHTML(const std::string& Attrs, TN_GlobCont* G) {
  if (!G) G = GCont;
  P3_ASSERT(G, "GCont=nil!");
  // The image of a component that runs now would hold its own image: each
  // level a files folder deeper, without end.
  RefuseIfRunning(this);
  // The HTML file's name without its extension becomes the folder part of the image reference:
  // "report.htm" gives "report".
  const std::string Base = p3::ChangeFileExt(p3::ExtractFileName(G->GCExpFName), "");
  TN_ExpParams EP{};
  N_AssignExpParams(N_DefExpParams, EP);
  // The strings of this local record are emptied on every way out, an exception from the run
  // included, so their memory does not remain behind.
  auto freeStrings = p3::ScopeExit([&EP] {
    EP.EPFileName.Assign("");
    EP.EPImageExt.Assign("");
    EP.EPTextFile.TFPText1.Assign("");
    EP.EPTextFile.TFPText2.Assign("");
    EP.EPTextFile.TFPText3.Assign("");
  });
  std::string Name;
  if (TN_RCompBase* Own = GetStaticParams())
    if (auto* OE = static_cast<TN_ExpParams*>(TK_RArray::ElemPtr(Own->CCompBase.CBExpParams.Get(), 0)))
      Name = p3::ExtractFileName(OE->EPFileName.Str());
  if (Name.empty()) {
    std::string Ext = G->GCExpParams.EPImageExt.Str();
    if (Ext.empty()) Ext = ".emf";
    // The counter belongs to the context, so unnamed images of one output get different names: at
    // 3 with no extension set the name is "Image_3.emf", and the next is number 4.
    Name = "Image_" + std::to_string(G->GCImageCounter++) + Ext;
  }
  const std::string Folder = G->PrepFilesDir(true);
  EP.EPFileName.Assign(Folder + "\\" + Name);
  if (!(CRunFlags & 1)) EP.EPFlags = 1;
  {
    // The image gets a context of its own, leaving the HTML output's context and open text alone.
    // Its messages are passed on to the outer one.
    TN_GlobCont New;
    TN_GlobCont* Old = G;
    New.ExecuteRootComp(this, 0, &EP, Old->GCCallerForm, [Old](const std::string& T) { Old->ShowStatus(T); });
  }
  // The inner context no longer exists here, so the component must be pointed back at the outer
  // one before anything else uses GCont.
  GCont = G;
  // The reference is quoted, so that a name with a blank keeps its image.
  if (G->GCHTMLSL) G->GCHTMLSL->Add("<img src=\"" + Base + "/" + Name + "\" " + Attrs + ">");
}

void TN_UDCompBase::ExecInWordDoc(uint8_t Flags, void* Form, TN_ExpParams* P,
                                  std::function<void(const std::string&)> Notify) {
  TN_GlobCont* Main = GCont;
  {
    // Bit 4, or no current context, gives a fresh context. Otherwise the run works on a copy of
    // the current one, and the data is moved back at the end of the block.
    std::unique_ptr<TN_GlobCont> New =
        (Flags & 4) || !Main ? std::make_unique<TN_GlobCont>() : std::make_unique<TN_GlobCont>(*Main);
    New->ExecuteRootComp(this, Flags, P, Form, Notify);
    const std::string Out = p3::UpperCase(p3::ChangeFileExt(p3::ExtractFileName(New->GCExpFName), ""));
    const bool ToClipboard = Out == "CLIPBOARD" || New->GCExpParams.EPMode == 1;
    // The result is pasted only if it went to the clipboard and the outer context has an open Word
    // document; otherwise the run's own output stands.
    if (ToClipboard && Main && Main->GCWordDoc) {
      if (Main->GCWordFlags & N_wfVBA) {
        Main->RunWordMacro("N_AddClipboardToMainDoc");
      } else {
        TN_WordRangeRef Content = Main->GCWordDoc->Content();
        // This branch pastes at a selection: the added paragraph makes the earlier range out of
        // date, so the range is fetched again, collapsed and selected.
        if (Main->GCWordVersion == 8) {
          Main->GCWordDoc->SetViewType(3);
          Content->InsertAfter("\r");
          Content = Main->GCWordDoc->Content();
          Content->Collapse(false);
          Content->Select();
          Content->PasteSpecial(0, false);
        } else {
          // Collapsing to the end turns the range into an insertion point; pasting over the full
          // range would replace the document's text.
          Content->Collapse(false);
          Content->PasteSpecial(0, false);
        }
      }
    }
    if (!(Flags & 4) && Main) N_MoveGContData(*Main, *New);
  }
  GCont = Main;
}

TN_UDBase* TN_UDCompBase::GetRunTimeDataDir(bool Create) {
  // Only child 0 is examined, and a new directory is inserted there, so the two agree. One moved
  // to another place would not be found.
  if (TN_UDBase* First = DirChild(0); First && First->ObjName.str() == "RunTimeData") return First;
  if (!Create) return nullptr;
  auto* D = new TN_UDBase;
  D->ObjName = "RunTimeData";
  D->ClassFlags |= K_SkipSelfSaveBit;
  // The tree takes the new object; the pointer returned is borrowed.
  InsOneChild(0, D);
  return D;
}

void TN_UDCompBase::DrawMapLayersOfDir(TN_UDBase* Dir) {
  if (!Dir) return;
  for (int i = 0; i < Dir->DirLength(); ++i) {
    TN_UDCompBase* L = N_AsComp(Dir->DirChild(i));
    // Other kinds of children are skipped, and deeper levels are not searched.
    if (!L || L->CI() != 134) continue;
    L->GCont = GCont;
    L->FreeDynParams();
    // Each layer gets a fresh copy because this path bypasses ExecSubTree. BeforeAction alone is
    // called: no InitRun, no macros, no children and no chain mark.
    L->DynParams = RunTimeCopy(L->R.get());
    L->BeforeAction();
  }
}

// ---------------------------------------------------------------- helpers

bool N_IsComp(const TN_UDBase* Obj) {
  // The flag bit is tested first, so most foreign objects need no dynamic_cast; the cast then
  // confirms the type that CopyFields relies on for its static_cast.
  return Obj && (Obj->ClassFlags & N_CompClassBit) && dynamic_cast<const TN_UDCompBase*>(Obj);
}

TN_UDCompBase* N_AsComp(TN_UDBase* Obj) {
  return Obj && (Obj->ClassFlags & N_CompClassBit) ? dynamic_cast<TN_UDCompBase*>(Obj) : nullptr;
}

std::vector<std::string> N_TestFuncNames() {
  std::vector<std::string> names;
  // The map keeps its keys sorted, so the names come out in alphabetical order, not in that of
  // registration.
  for (const auto& item : TestFuncs()) names.push_back(item.first);
  return names;
}

void N_RegTestFunc(const std::string& Name, TN_TestFunc Func) {
  // Registering a name again replaces the earlier function.
  TestFuncs()[Name] = Func;
}

TN_TestFunc N_FindTestFunc(const std::string& Name) {
  auto it = TestFuncs().find(Name);
  // An unknown name gives null, which the caller must test before calling.
  return it == TestFuncs().end() ? nullptr : it->second;
}

void N_ClearTestFuncs() {
  TestFuncs().clear();
}
