// The action component: its procedure names, its three phases and what it
// keeps for the procedures (see action_component.h).
#include "comp/action_component.h"

#include "base/text_scan.h"
#include "draw/array_utils.h"
#include "geo/status_texts.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

// Turns the run hooks of an action component into calls of procedures looked up by name.
// PrepRootComp, BeforeAction and AfterAction pass CallProc a token position and a phase code; it
// reads the names from the current record and hands the procedure that record's action part. The
// static record serves copying and the reference released at destruction.
const TN_UDClassRef TN_UDAction::ClassRef = {"TN_UDAction", &TN_UDAction::NewInstance};

TN_UDAction::TN_UDAction() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDActionCI) | N_CompClassBit;
  ImgInd = 50;
  CompKindFlags = N_ckfVisual | N_ckfNonVisual | N_ckfAfterPhases | N_ckfExported;
}

// The record R belongs to the base part, which C++ destroys after this body, so it can still be
// read here.
TN_UDAction::~TN_UDAction() {
  UDActObj1.Free();
  UDActObj2.Free();
  // The slot is cleared before the record goes, so the object is let go of
  // once, whether or not the record counts its references.
  if (TN_CAction* A = GetStaticCAction()) K_SetUDRefField(A->CAOwnedUDBase.Raw, nullptr, R->CountsUDRefs());
}

TN_CAction* TN_UDAction::GetStaticCAction() const {
  TN_RAction* P = GetStaticParams();
  return P && R->ElemSize >= int32_t(sizeof(TN_RAction)) ? &P->CAction : nullptr;
}

TN_CAction* TN_UDAction::GetCurCAction(TN_UDBase* Comp) {
  TN_UDCompBase* C = N_AsComp(Comp);
  if (!C) return nullptr;
  TK_RArray* A = C->CurParamsArray();
  if (!A || A->ALength() < 1 || A->ElemSize < int32_t(sizeof(TN_RAction))) return nullptr;
  return &static_cast<TN_RAction*>(A->ElemPtr(0))->CAction;
}

// Both sides must have a record long enough for the action part; otherwise only the base copy
// takes place.
void TN_UDAction::CopyFields(const TN_UDBase* src) {
  TN_UDCompVis::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDAction*>(src);
  TN_CAction* D = GetStaticCAction();
  const TN_CAction* SP = S ? S->GetStaticCAction() : nullptr;
  if (!D || !SP) return;
  TK_MoveScope scope;
  K_MoveSPLData(SP, D, K_GetSPLTypeCode("TN_CAction"), K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

void TN_UDAction::CallProc(int32_t Ind, int32_t Phase, const char* Label) {
  TN_CAction* A = GetCurCAction(this);
  if (!A) return;
  std::string Names = A->CAProcNames.Str();
  std::string Name;
  // Names are read in turn into the same variable, so the last one read stays: with "A B C" and
  // Ind 2, Name ends as C.
  for (int32_t i = 0; i <= Ind; ++i) N_ScanToken(Names, Name);
  if (Name.empty() || Name[0] == '-') return;
  // Set before the lookup, so the procedure can read its phase; an empty or "-" name leaves the
  // old value.
  ActPhase = Phase;
  TN_ActionProc Proc = N_FindActionProc(Name);
  if (!Proc) {
    N_ShowStatusText(std::string("Action ") + Label + " Not Found: " + Name);
    return;
  }
  TN_UDBase* Comp = this;
  Proc(A, Comp, 0);
}

void TN_UDAction::PrepRootComp() {
  TN_UDCompVis::PrepRootComp();
  // Token positions and phase codes differ: PrepRoot is the third name but phase 0.
  CallProc(2, N_apPrepRoot, "PrepRoot");
}

void TN_UDAction::BeforeAction() {
  CallProc(0, N_apBefore, "Before");
}

void TN_UDAction::AfterAction() {
  CallProc(1, N_apAfter, "After");
}

void N_InitActionComp() {
  K_RegisterUDClass(N_UDActionCI, TN_UDAction::ClassRef, "Action");
}
