// The iterator, the coordinate conversion and the user-parameter
// calculator (see job_components.h).
#include "comp/job_components.h"

#include <cstring>
#include <vector>

#include "comp/component_vis.h"
#include "comp/user_params.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "geo/coded_layer.h"
#include "geom/affine.h"
#include "platform/format.h"
#include "platform/strings.h"
#include "spl/code_items.h"
#include "spl/context.h"
#include "base/name_lists.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

// Three components that do their work in BeforeAction, followed by a registry of procedures by
// name and one such procedure that copies a subtree. The iterator runs its children repeatedly and
// shares its index and last-pass flag with them through N_GlobUserParams, so a child can change
// when the loop ends. The converter refills named layers from their sources through one affine
// transform, and the calculator compiles and runs the SPL texts of its elements. Each BeforeAction
// checks the element size of the current record before reading its own part, which lies after the
// base part.
const TN_UDClassRef TN_UDIterator::ClassRef = {"TN_UDIterator", &TN_UDIterator::NewInstance};
const TN_UDClassRef TN_UDNonLinConv::ClassRef = {"TN_UDNonLinConv", &TN_UDNonLinConv::NewInstance};
const TN_UDClassRef TN_UDCalcUParams::ClassRef = {"TN_UDCalcUParams", &TN_UDCalcUParams::NewInstance};

namespace {

// The parameter is created as a one-element integer array on first use and overwritten in place
// later, so repeated passes do not pile up entries. An empty value array is left alone, since
// there is no element to write to.
void SetIntPar(TK_RArray* Params, const std::string& Name, const std::string& Descr, int32_t Value) {
  TN_OneUserParam* UP = N_GetOrAddUserPar(Params, Name, Descr, 1, TK_SPLDataType(K_isInteger, 0));
  if (UP && TK_RArray::ALength(UP->UPValue.Get()) > 0) std::memcpy(UP->UPValue.Get()->ElemPtr(0), &Value, 4);
}

// The own part of another component of the same class into this one's
// static record, deep, counting references.
template <class R>
void CopyOwnPart(TN_UDCompBase* Dst, const TN_UDBase* Src, const char* TypeName) {
  const auto* S = dynamic_cast<const TN_UDCompBase*>(Src);
  // The class must match exactly: the bytes after the base part are read by the layout TypeName
  // describes, and another component class would hold different fields there.
  if (!S || &S->ClassType() != &Dst->ClassType()) return;
  auto* D = reinterpret_cast<uint8_t*>(Dst->GetStaticParams());
  const auto* SP = reinterpret_cast<const uint8_t*>(S->GetStaticParams());
  if (!D || !SP || Dst->R->ElemSize < int32_t(sizeof(R))) return;
  TK_MoveScope scope;
  // Only the bytes after TN_RCompBase move here; the callers have already let
  // TN_UDCompBase::CopyFields handle the rest. The flags release what the destination held and
  // count the copied references, so both records can later be freed independently.
  K_MoveSPLData(SP + sizeof(TN_RCompBase), D + sizeof(TN_RCompBase), K_GetSPLTypeCode(TypeName),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

// Whether the record type has a field of exactly this type at Pos.
bool JobFieldIs(const TK_UDFieldsDescr* D, int32_t Pos, TK_SPLDataType T) {
  // Low flags are compared as well as the type code, so a field with the same base type but
  // different low flags does not match. A nil descriptor yields false.
  for (int32_t i = 0; D && i < D->FieldCount(); ++i)
    if (D->FDFieldsArray[size_t(i)].FieldPos == Pos && D->FieldTypePair(i).TypeCode == T.TypeCode &&
        D->FieldTypePair(i).LowFlags() == T.LowFlags())
      return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- iterator params

void N_SetIteratorUPs(const std::string& Name, int32_t Index, int32_t Last) {
  // N_NotAnInteger is what N_GetIteratorUPs takes as "no such parameter", so it must not be stored
  // as an index.
  if (Index == N_NotAnInteger) return;
  TN_UDCompBase* G = N_AsComp(N_GlobUserParams);
  if (!G) return;
  // Both records: a child reads the current one, the next run starts from
  // the static one.
  for (TK_RArray* P : {G->R.get(), G->DynParams}) {
    if (!P) continue;
    SetIntPar(P, "_ii_" + Name, "Iterator Index", Index);
    SetIntPar(P, "_li_" + Name, "LastIteration Flag", Last);
  }
}

// Returns the last-pass flag, false when it is absent; Index receives -1 when there is no index.
// It reads the current parameters, so it sees a change a child made during the pass.
bool N_GetIteratorUPs(const std::string& Name, int32_t* Index) {
  TN_UDCompBase* G = N_AsComp(N_GlobUserParams);
  const int32_t I = G ? G->GetCurUserParInt("_ii_" + Name) : N_NotAnInteger;
  if (Index) *Index = I == N_NotAnInteger ? -1 : I;
  const int32_t L = G ? G->GetCurUserParInt("_li_" + Name) : N_NotAnInteger;
  return L != N_NotAnInteger && L != 0;
}

// ---------------------------------------------------------------- iterator

TN_UDIterator::TN_UDIterator() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDIteratorCI) | N_CompClassBit;
  ImgInd = 84;
}

void TN_UDIterator::SetDefParams() {
  TN_UDCompBase::SetDefParams();
  if (TN_CIterator* I = GetStaticCIterator()) {
    I->ITCount = 1;
    I->ITName.Assign("???");
  }
}

TN_CIterator* TN_UDIterator::GetStaticCIterator() const {
  auto* P = reinterpret_cast<TN_RIterator*>(TN_UDCompBase::GetStaticParams());
  // Nil when the record is too short to contain the iterator part, so callers test the pointer
  // instead of the size.
  return P && R->ElemSize >= int32_t(sizeof(TN_RIterator)) ? &P->CIterator : nullptr;
}

void TN_UDIterator::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart<TN_RIterator>(this, src, "TN_CIterator");
}

// Every pass publishes the index and flag first, then prepares the children, runs them and clears
// them. Count 0 runs nothing, and a negative count has no planned end.
void TN_UDIterator::BeforeAction() {
  TN_RIterator* P = GetCurParams();
  if (!P || !GCont || CurParamsArray()->ElemSize < int32_t(sizeof(TN_RIterator))) return;
  const int32_t Count = P->CIterator.ITCount;
  const std::string Name = P->CIterator.ITName.Str();
  if (Count == 0) return;
  const bool Published = N_AsComp(N_GlobUserParams) != nullptr;
  for (int32_t i = 0;; ++i) {
    // With Count 3 the passes are i = 0, 1, 2 and the flag is set at i = 2. Using >= keeps it set
    // for later passes if a child cleared it to prolong the loop. With Count -1 it is never set
    // here, so a child has to set it.
    const bool Last = Count > 0 && i >= Count - 1;
    N_SetIteratorUPs(Name, i, Last ? 1 : 0);
    for (int32_t k = 0; k < DirLength(); ++k)
      if (TN_UDCompBase* K = N_AsComp(DirChild(k))) InitSubTreeRunTime(K, 0);
    bool Stopped = false;
    // GetNextChildComp continues from ChildInd, so without this reset the second pass would find
    // no children left.
    ChildInd = -1;
    while (TN_UDCompBase* K = GetNextChildComp()) {
      K->ParentComp = this;
      K->GCont = GCont;
      ExecSubTree(K);
      // A stop request leaves only the inner loop, so the run-time state of all children is still
      // cleared before the method returns.
      if (GCont->GCStopExec) {
        Stopped = true;
        break;
      }
    }
    for (int32_t k = 0; k < DirLength(); ++k)
      if (TN_UDCompBase* K = N_AsComp(DirChild(k))) ClearSubTreeRunTime(K);
    if (Stopped) return;
    // Without the global parameters nothing can end a loop with no planned
    // end: its first pass is its last.
    if (Published ? N_GetIteratorUPs(Name) : (Last || Count < 0)) return;
  }
}

// ---------------------------------------------------------------- coordinate conversion

TN_UDNonLinConv::TN_UDNonLinConv() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDNonLinConvCI) | N_CompClassBit;
  ImgInd = 81;
}

void TN_UDNonLinConv::SetDefParams() {
  TN_UDCompBase::SetDefParams();
  TN_RNonLinConv* P = GetStaticParams();
  if (!P || R->ElemSize < int32_t(sizeof(TN_RNonLinConv))) return;
  // The default is one step with a zero shift, which leaves coordinates unchanged; the other
  // fields only hold starting values until their flags are set.
  TK_RArray* A = K_RCreateByTypeName("TN_OneNonLinConv", 1, 1);
  if (!A) return;
  auto& S = *static_cast<TN_OneNonLinConv*>(A->ElemPtr(0));
  S.NCFlags = N_nlcShift;
  S.NCPoint = TFPoint{50, 50};
  S.NCShift = TFPoint{0, 0};
  S.NCAngle = 0;
  S.NCScale = TFPoint{1, 1};
  S.NCPoint1 = TFPoint{30, 30};
  S.NCPoint2 = TFPoint{70, 70};
  S.NCCoef = 1;
  // The old array is fetched before the field is overwritten, because afterwards nothing here
  // would lead to it for the release.
  TK_RArray* Old = P->CNonLinConv.NLCSteps.Get();
  K_PutRArrayAt(P->CNonLinConv.NLCSteps.Raw, A);
  TK_RArray::ARelease(Old);
}

void TN_UDNonLinConv::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart<TN_RNonLinConv>(this, src, "TN_CNonLinConv");
}

// Steps work in a space where R spans 0 to 100 on both axes, so they do not depend on its size. If
// R runs from 10 to 210 in X, a step point of 50 means X = 110 and a shift of 10 moves by 20. With
// no active steps the two outer conversions cancel out.
TN_AffCoefs6 TN_UDNonLinConv::StepsCoefs(const TFRect& R, const TK_RArray* Steps) {
  TN_AffCoefs6 C = N_DefAffCoefs6;
  const double L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  N_CalcAffCoefs6ByFlags(4, C, std::vector<double>{L, T, Rt, B, 0, 0, 100, 100});
  for (int32_t i = 0; i < TK_RArray::ALength(Steps); ++i) {
    const auto& S = *static_cast<const TN_OneNonLinConv*>(const_cast<TK_RArray*>(Steps)->ElemPtr(i));
    const uint8_t F = S.NCFlags;
    if (F & N_nlcOff) continue;
    const TFPoint Pt = S.NCPoint, Sh = S.NCShift, Sc = S.NCScale;
    const double X = Pt.X, Y = Pt.Y;
    // Within one step the order is rotate, scale, shift, and the order matters: a shift placed
    // before the scaling would itself be scaled. Rotation and scaling share NCPoint as their fixed
    // point.
    if (F & N_nlcRotate) N_CalcAffCoefs6ByFlags(0x13, C, std::vector<double>{double(float(S.NCAngle)), X, Y});
    if (F & (N_nlcScale | N_nlcScaleXY)) {
      const double SX = Sc.X, SY = (F & N_nlcScaleXY) ? double(Sc.Y) : SX;
      // Scaling is given as a rectangle pair whose common corner is the fixed point. With X = 50
      // and SX = 2, the span 50..150 maps to 50..250, so 60 becomes 70.
      N_CalcAffCoefs6ByFlags(0x14, C, std::vector<double>{X, Y, X + 100, Y + 100, X, Y, X + 100 * SX, Y + 100 * SY});
    }
    if (F & N_nlcShift) N_CalcAffCoefs6ByFlags(0x11, C, std::vector<double>{Sh.X, Sh.Y});
  }
  N_CalcAffCoefs6ByFlags(0x14, C, std::vector<double>{0, 0, 100, 100, L, T, Rt, B});
  return C;
}

void TN_UDNonLinConv::BeforeAction() {
  TN_RNonLinConv* P = GetCurParams();
  if (!P || CurParamsArray()->ElemSize < int32_t(sizeof(TN_RNonLinConv))) return;
  const TN_CNonLinConv& NL = P->CNonLinConv;
  TN_UDBase *Src = NL.NLCSrcDir.Get(), *Dst = NL.NLCDstDir.Get();
  auto* Ref = dynamic_cast<TN_UDCompVis*>(N_AsComp(NL.NLCRefComp.Get()));
  // The reference component supplies the rectangle, its pixel rectangle taken back to user
  // coordinates by CompP2U, so it must have been laid out before this runs.
  if (!Src || !Dst || !Ref) return;
  const TFRect R = N_AffConvIRectToFRect(Ref->CompP2U, Ref->CompIntPixRect);
  const TN_AffCoefs6 C = StepsCoefs(R, NL.NLCSteps.Get());
  for (int32_t i = 0; i < Src->DirLength(); ++i) {
    auto* S = dynamic_cast<TN_UCObjLayer*>(Src->DirChild(i));
    if (!S) continue;
    auto* D = dynamic_cast<TN_UCObjLayer*>(N_GetUObjByName(Dst, S->ObjName.view()));
    // Layers pair up by name and unmatched sources are skipped. A layer is never its own target,
    // otherwise each run would transform it again; copying afresh from the source keeps repeated
    // runs from accumulating.
    if (!D || D == S) continue;
    D->CopyContent(S);
    D->AffConvCoords6(C);
  }
}

// ---------------------------------------------------------------- user-parameter calculator

TN_UDCalcUParams::TN_UDCalcUParams() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDCalcUParamsCI) | N_CompClassBit;
  ImgInd = 92;
}

void TN_UDCalcUParams::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  CopyOwnPart<TN_RCalcUParams>(this, src, "TN_CCalcUParams");
}

// All procedures are appended to the shared unit text and compiled once, then run in element
// order. A failed compilation runs none of them.
void TN_UDCalcUParams::BeforeAction() {
  TN_RCalcUParams* P = GetCurCUParams();
  if (!P || CurParamsArray()->ElemSize < int32_t(sizeof(TN_RCalcUParams))) return;
  TK_RArray* Elems = P->CVElems.Get();
  BuildSPLUnitText();
  p3::TStringList& L = N_CompUnitText();
  std::vector<std::string> Names;
  for (int32_t i = 0; i < TK_RArray::ALength(Elems); ++i) {
    const auto& E = *static_cast<const TN_CalcUParamsElem*>(Elems->ElemPtr(i));
    const std::string Text = E.CUText.Str();
    if ((E.CUFlags & 1) || Text.empty()) continue;
    // The number is the element's index, so skipped elements leave gaps: with element 1 switched
    // off, the names are CalcUP_00 and CalcUP_02. The element text follows the header unchanged
    // and must supply the rest of the procedure.
    const std::string Name = p3::Format("CalcUP_%.2d", i);
    L.Add("procedure " + Name + "();");
    L.Add(Text);
    L.Add("");
    Names.push_back(Name);
  }
  if (!CompileSPLUnit()) return;
  SetSPLGlobals();
  TK_CSPLCont* Cont = GCont ? GCont->GCSPLCont : nullptr;
  for (const std::string& Name : Names) {
    // SPLUnit is read again before each routine, so the loop ends if running one left it nil.
    if (!SPLUnit) return;
    auto* R = dynamic_cast<TK_UDProgramItem*>(SPLUnit->DirChildByObjName(Name));
    if (!R) continue;
    if (Cont) Cont->CurComponent = this;
    K_ExecSPLRoutine(R, {}, Cont);
  }
}

// ---------------------------------------------------------------- dynamic-picture procedures

p3::THashedStringList* N_DynPictProcs = nullptr;

int32_t N_RegDynPictProc(std::string_view Name, TN_ActionProc Proc) {
  return K_RegisterNamedObject(N_DynPictProcs, Name, reinterpret_cast<void*>(Proc));
}

// Gives nil both for an unknown name and when no list exists. The cast undoes the one made at
// registration, so entries must be TN_ActionProc pointers.
TN_ActionProc N_FindDynPictProc(std::string_view Name) {
  if (!N_DynPictProcs) return nullptr;
  const int i = N_DynPictProcs->IndexOfName(Name);
  return i < 0 ? nullptr : reinterpret_cast<TN_ActionProc>(N_DynPictProcs->Objects(i));
}

void N_FreeDynPictProcs() {
  delete N_DynPictProcs;
  // Resetting the pointer makes later lookups return nil instead of reading the freed list.
  N_DynPictProcs = nullptr;
}

// Replaces the children of one directory with a fresh copy of a source subtree, then hands that
// copy to a component through the user parameter named in the record.
void N_DynPictJustCreate(void*, TN_UDBase*& Comp, int32_t) {
  TN_UDCompBase* C = N_AsComp(Comp);
  TK_RArray* A = C ? C->CurParamsArray() : nullptr;
  if (!A || A->ALength() < 1) return;
  const TK_UDFieldsDescr* D = K_GetTypeDescr(A->ElemSType.TypeCode);
  const TK_SPLDataType Obj(K_isUDRef, 0), Str(K_isString, 0);
  // The record is read by raw byte offsets below, so the position and type of all four fields are
  // verified first; a record of another shape is ignored.
  if (!JobFieldIs(D, 52, Obj) || !JobFieldIs(D, 56, Obj) || !JobFieldIs(D, 64, Obj) || !JobFieldIs(D, 68, Str)) return;
  const auto* B = static_cast<const uint8_t*>(A->ElemPtr(0));
  TN_UDBase* Src = K_GetUDRefAt(B + 52);
  TN_UDBase* Dst = K_GetUDRefAt(B + 56);
  TN_UDCompBase* K = N_AsComp(K_GetUDRefAt(B + 64));
  const std::string UPName = reinterpret_cast<const K_PackedString*>(B + 68)->Str();
  if (!Src || !Dst) return;
  // The old children go before the copy is made, so a failed copy leaves the directory empty.
  Dst->ClearChilds();
  TN_UDBase* Copy = N_CreateSubTreeCopy(Src);
  if (!Copy) return;
  // The copy is rebuilt on each call, and the flag marks it to be skipped when saving.
  Copy->ClassFlags |= K_SkipSelfSaveBit;
  Dst->AddOneChild(Copy);
  if (K) K->SetCurUserParUDBase(UPName, Copy);
}

// ---------------------------------------------------------------- registration

void N_InitJobComps() {
  // Each code must equal the one the class constructor puts into ClassFlags, or an object would
  // carry a code that leads to a different class.
  K_RegisterUDClass(N_UDIteratorCI, TN_UDIterator::ClassRef, "Iterator");
  K_RegisterUDClass(N_UDNonLinConvCI, TN_UDNonLinConv::ClassRef, "NonLinConv");
  K_RegisterUDClass(N_UDCalcUParamsCI, TN_UDCalcUParams::ClassRef, "CalcUParams");
}
