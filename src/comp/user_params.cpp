// User parameters of a component's record array and its own export
// parameters (see user_params.h).
#include "comp/user_params.h"

#include <cstring>

#include "base/not_set.h"
#include "comp/component_base.h"
#include "draw/array_utils.h"
#include "platform/exceptions.h"
#include "tree/type_codes.h"

// Finds, adds and classifies the named parameters stored in element 0 of a component's params
// array, and resolves field paths in that array. Lookup and adding both reach the element through
// CompBaseOf, and N_GetOrAddUserPar appends only after a lookup has failed. Values sit in arrays
// typed at run time, so the readers check the type code before they touch the bytes. The flag
// below is read at each N_AddUserPar call and must be set before it.
bool N_UPCountRefs = false;

int32_t N_Boolean4Code() {
  const TK_SPLDataType T = K_FindSPLTypeCode("TN_Boolean4");
  // The type is looked up on each call, so one defined later is still found.
  return T.TypeCode > 0 ? T.TypeCode : -1;
}

void* N_CompFieldPtr(TK_RArray* Params, const std::string& Path, TK_SPLDataType& Type) {
  TN_UDBase* UDObj = nullptr;
  void* P = N_GetRAFieldPtr(Params, Path, Type, UDObj);
  // A plain path gets a second try under element 0: "CCompBase.CBAuxText" becomes
  // "[0].CCompBase.CBAuxText". A path that already starts with an index is not retried.
  if (!P && !Path.empty() && Path[0] != '[') P = N_GetRAFieldPtr(Params, "[0]." + Path, Type, UDObj);
  if (!P || Type.TypeCode == K_UnknownTypeCode) {
    Type = TK_SPLDataType(K_UnknownTypeCode, 0);
    return nullptr;
  }
  return P;
}

namespace {

// Element 0 is taken to begin with a TN_RCompBase; its type is not checked here.
TN_CCompBase* CompBaseOf(TK_RArray* Params) {
  auto* P = static_cast<TN_RCompBase*>(TK_RArray::ElemPtr(Params, 0));
  return P ? &P->CCompBase : nullptr;
}

}  // namespace

TN_OneUserParam* N_GetUserParPtr(TK_RArray* Params, const std::string& Name) {
  TN_CCompBase* CB = CompBaseOf(Params);
  if (!CB) return nullptr;
  TK_RArray* UPs = CB->CBUserParams.Get();
  for (int32_t i = 0; i < TK_RArray::ALength(UPs); ++i) {
    auto* UP = static_cast<TN_OneUserParam*>(UPs->ElemPtr(i));
    // The result points into the parameter array itself, so don't hold it across N_AddUserPar,
    // which resizes that array.
    if (UP->UPName.Str() == Name) return UP;
  }
  return nullptr;
}

bool N_GetUserParBool(TK_RArray* Params, const std::string& Name) {
  TN_OneUserParam* UP = N_GetUserParPtr(Params, Name);
  if (!UP) return false;
  TK_RArray* V = UP->UPValue.Get();
  if (TK_RArray::ALength(V) < 1) return false;
  const int32_t Code = V->ElemSType.TypeCode;
  if (Code == K_isByte) return *static_cast<uint8_t*>(V->ElemPtr(0)) != 0;
  if (Code == K_isInteger || Code == N_Boolean4Code()) {
    int32_t I;
    // memcpy reads the value without relying on the element's alignment.
    std::memcpy(&I, V->ElemPtr(0), 4);
    return I != 0;
  }
  return false;
}

// Does not look for an existing name. A second parameter with the same name would stay hidden, as
// lookup returns the first.
TN_OneUserParam* N_AddUserPar(TK_RArray* Params, const std::string& Name, const std::string& Descr, int32_t Count,
                              TK_SPLDataType Type) {
  TN_CCompBase* CB = CompBaseOf(Params);
  if (!CB) return nullptr;
  const int32_t Mode = N_UPCountRefs ? 1 : 0;
  TK_RArray* UPs = CB->CBUserParams.Get();
  if (!UPs) {
    UPs = K_RCreateByTypeName("TN_OneUserParam", 0, Mode);
    K_PutRArrayAt(CB->CBUserParams.Raw, UPs);
  }
  const int32_t Ind = UPs->ALength();
  UPs->ASetLength(Ind + 1);
  auto* UP = static_cast<TN_OneUserParam*>(UPs->ElemPtr(Ind));
  UP->UPName.Assign(Name);
  UP->UPDescr.Assign(Descr);
  TK_SPLDataType ElemType = Type;
  // Type may describe an array field; the value array needs the type of its elements, so the array
  // flags are cleared.
  ElemType.TypeFlags &= ~uint32_t(K_ffArray | K_ffVArray);
  TK_RArray* V = K_RCreateByTypeCode(Count, Mode, ElemType);
  if (V) V->InitElems(0, Count);
  K_PutRArrayAt(UP->UPValue.Raw, V);
  return UP;
}

TN_OneUserParam* N_GetOrAddUserPar(TK_RArray* Params, const std::string& Name, const std::string& Descr, int32_t Count,
                                   TK_SPLDataType Type) {
  if (TN_OneUserParam* UP = N_GetUserParPtr(Params, Name)) {
    // Only type codes are compared. For an existing parameter Descr and Count are ignored, so its
    // value array may have another length.
    P3_ASSERT(TK_RArray::ElemType(UP->UPValue.Get()).TypeCode == Type.TypeCode, "Bad UP Type!");
    return UP;
  }
  return N_AddUserPar(Params, Name, Descr, Count, Type);
}

void N_GetUPValueKind(const TK_RArray* Value, int32_t& Kind, int32_t& Count) {
  Kind = 0;
  Count = -1;
  if (!Value) return;
  Count = Value->ALength();
  // An attributes type decides the kind by itself; the element type is then not looked at.
  if (Value->AttrsSCode != 0) {
    const std::string AName = K_GetSPLTypeName(Value->AttrsType());
    if (AName == "TK_CSDBAttrs")
      Kind = 3;
    else if (AName == "TK_CSDimAttrs")
      Kind = 4;
    return;
  }
  const std::string EName = K_GetSPLTypeName(Value->ElemSType);
  if (EName == "TN_TimeSeriesUP")
    Kind = 2;
  else if (Value->ElemSType.TypeCode == N_Boolean4Code())
    Kind = 5;
  else
    Kind = 1;
}

void N_CreateExpParams(TN_UDCompBase* C) {
  TN_RCompBase* P = C ? C->GetStaticParams() : nullptr;
  if (!P) return;
  TK_RArray* A = K_RCreateByTypeName("TN_ExpParams", 1, 1);
  A->InitElems(0, 1);
  K_RFreeAndCopy(P->CCompBase.CBExpParams.Raw, A, 0);
  TK_RArray::ARelease(A);
  // Fetched again from the record, because the local reference A has just been released.
  auto* EP = static_cast<TN_ExpParams*>(TK_RArray::ElemPtr(P->CCompBase.CBExpParams.Get(), 0));
  if (!EP) return;
  // The visual flag is tested first and wins; a component of neither kind keeps the initialised
  // file name.
  if (C->CompKindFlags & N_ckfVisual)
    EP->EPFileName.Assign("(#OutFiles#)Result.emf");
  else if (C->CI() == N_UDWordFragmCI)
    EP->EPFileName.Assign("(#OutFiles#)Result.doc");
}

double N_RArrayElemAsDouble(const TK_RArray* A, int32_t I) {
  // The index is checked before ElemPtr is called, so a bad one never reaches the array.
  if (!A || I < 0 || I >= A->ALength()) return N_NotADouble;
  const void* P = A->ElemPtr(I);
  switch (A->ElemSType.TypeCode) {
    case K_isDouble: {
      double D;
      std::memcpy(&D, P, 8);
      return D;
    }
    case K_isFloat: {
      float F;
      std::memcpy(&F, P, 4);
      return F;
    }
    case K_isInteger: {
      int32_t V;
      std::memcpy(&V, P, 4);
      return V;
    }
    default:
      return N_NotADouble;
  }
}
