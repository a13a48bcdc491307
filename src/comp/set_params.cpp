// The set-params engine of TN_UDCompBase: the entries of the current
// params' CSetParams of one phase move values between components (copy,
// script procedure, set from text, set and clear bits, convert) before and
// after the phases of a run.
#include <cstring>

#include "base/text_scan.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "comp/component_base.h"
#include "comp/user_params.h"
#include "draw/array_utils.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Runs the set-params entries of one phase in array order, so a later entry sees what an earlier
// one wrote. Each entry's two object paths lead to parameter arrays, and the source and
// destination fields in them become a Value, a raw pointer with its type. The entry's type then
// decides how the bytes behind the destination pointer change. A null pointer means that nothing
// was found, and the write is then skipped.
struct Value {
  void* P = nullptr;
  TK_SPLDataType T;
};

// The object at Path below Root (the component itself without a root).
TN_UDBase* PathObject(TN_UDCompBase* C, TN_UDBase* Root, const std::string& Path) {
  if (!Root) Root = C;
  if (Path.empty()) return Root;
  return N_GetUObjByPath(Root, Path);
}

// The record array of the object: the run-time copy of a component unless
// Static, else the object's own array.
TK_RArray* ParamsArrayOf(TN_UDBase* Obj, bool Static) {
  // An object that holds no record array gives null, and the field lookups that follow then end in
  // an empty Value.
  auto* U = dynamic_cast<TK_UDRArray*>(Obj);
  if (!U) return nullptr;
  if (!Static)
    if (TN_UDCompBase* K = N_AsComp(Obj)) return K->CurParamsArray();
  return U->R.get();
}

// "True" for set-from-text and bit entries: a non-zero Byte, Integer or Hex.
bool SourceTrue(const Value& S) {
  if (!S.P || S.T.LowFlags()) return false;
  if (S.T.TypeCode == K_isByte) return *static_cast<uint8_t*>(S.P) != 0;
  if (S.T.TypeCode == K_isInteger || S.T.TypeCode == K_isHex) {
    int32_t I;
    std::memcpy(&I, S.P, 4);
    return I != 0;
  }
  return false;
}

Value SourceValue(const TN_OneSetParam& E, TN_UDBase* SrcObj, TK_RArray* SrcArr) {
  Value V;
  const std::string Field = E.SPSrcField.Str();
  if (Field.empty()) return V;
  // "#" and a code pick one element of a vector: "#AB" looks up "AB" in the vector's code space.
  // No code space or an unknown code gives an empty Value.
  if (Field[0] == '#') {
    auto* Vec = dynamic_cast<TK_UDVector*>(SrcObj);
    if (!Vec) return V;
    TK_UDDCSSpace* CSS = Vec->GetDCSSpace();
    const int32_t Ind = CSS ? CSS->IndexOfCode(Field.substr(1)) : -1;
    if (Ind < 0) return V;
    V.P = Vec->ElemPtr(Ind);
    if (TK_RArray* Values = Vec->RArrayFieldPtr() ? Vec->RArrayFieldPtr()->get() : nullptr) V.T = Values->ElemSType;
    // The pointer leads to one element, so the array flags must not stay in its type.
    V.T.TypeFlags &= ~uint32_t(K_ffArray | K_ffVArray);
    if (!V.P) V = Value{};
    return V;
  }
  if (!SrcArr) return V;
  if (E.SPSrcFlags & 2) {
    TN_OneUserParam* UP = N_GetUserParPtr(SrcArr, Field);
    if (!UP) return V;
    TK_RArray* A = UP->UPValue.Get();
    const int32_t N = TK_RArray::ALength(A);
    // A whole array is passed as its slot, a single value as a pointer to the element. Three
    // elements go as an array, one element goes as a value unless flag 4 is set, and an empty
    // array without flag 4 gives nothing.
    if (A && (N > 1 || (E.SPSrcFlags & 4))) {
      V.P = UP->UPValue.Raw;
      V.T = A->ArrayType();
    } else if (N == 1) {
      V.P = A->ElemPtr(0);
      V.T = A->ElemSType;
    }
    return V;
  }
  V.P = N_CompFieldPtr(SrcArr, Field, V.T);
  if (!V.P) V = Value{};
  return V;
}

Value DestValue(const TN_OneSetParam& E, TK_RArray* DstArr, const Value& Src) {
  Value V;
  if (!DstArr) return V;
  const std::string Field = E.SPDstField.Str();
  // "#UP" writes to a user parameter that is added when absent; the first two tokens of SPText are
  // its name and description. Its type comes from the source, so without a source nothing is
  // added.
  if (Field == "#UP") {
    if (!Src.P) return V;
    std::string Text = E.SPText.Str(), Name, Descr;
    N_ScanToken(Text, Name);
    N_ScanToken(Text, Descr);
    // This is a global that must be set before the parameter is fetched or added below.
    N_UPCountRefs = (E.SPDstFlags & 1) != 0;
    TK_SPLDataType ElemT = Src.T;
    const bool WholeArray = ElemT.TypeFlags & K_ffArray;
    if (WholeArray) {
      TK_RArray* SA = K_GetRArrayAt(Src.P);
      // The parameter is made with the type of one element, even when the source is a whole array.
      ElemT = TK_RArray::ElemType(SA);
    }
    TN_OneUserParam* UP = N_GetOrAddUserPar(DstArr, Name, Descr, 1, ElemT);
    if (!UP) return V;
    // An array source lands in the value array itself, one value in its
    // first element.
    if (WholeArray) {
      V.P = UP->UPValue.Raw;
      V.T = Src.T;
    } else if (TK_RArray* A = UP->UPValue.Get(); TK_RArray::ALength(A) > 0) {
      V.P = A->ElemPtr(0);
      V.T = A->ElemSType;
    }
    return V;
  }
  V.P = N_CompFieldPtr(DstArr, Field, V.T);
  if (!V.P) V = Value{};
  return V;
}

// Kinds 5 and 6: the destination's bytes ORed with, or cleared by, the
// bytes of SPText parsed into a buffer of the destination's type.
void ChangeBits(const TN_OneSetParam& E, const Value& D, bool Set) {
  const int32_t Size = K_GetSPLTypeSize(D.T);
  // The parsed value must fit the fixed buffer below.
  P3_ASSERT(Size <= 32, "> 32 bytes");
  uint8_t Buf[32] = {};
  std::string Err;
  K_SPLValueFromString(Buf, E.SPText.Str(), Err, D.T);
  // Text that does not parse leaves the destination as it was.
  if (!Err.empty()) return;
  auto* P = static_cast<uint8_t*>(D.P);
  // With a buffer byte of 2, setting turns 5 into 7 and clearing turns 7 into 5; bits that are 0
  // in the buffer keep their state.
  for (int32_t i = 0; i < Size; ++i) P[i] = Set ? uint8_t(P[i] | Buf[i]) : uint8_t(P[i] & ~Buf[i]);
}

// SPText holds a command and a format: "ConvInt %d" turns the Integer 7 into the String "7". The
// command's case does not matter, and another command does nothing. Wrong field types add an error
// line and leave the destination alone.
void Convert(const TN_OneSetParam& E, const Value& S, const Value& D) {
  std::string Text = E.SPText.Str(), Cmd, Fmt;
  N_ScanToken(Text, Cmd);
  N_ScanToken(Text, Fmt);
  if (p3::UpperCase(Cmd) != "CONVINT") return;
  if (!S.P || S.T.TypeCode != K_isInteger || S.T.LowFlags()) {
    N_AddErrLine("ASrcFTCode is not nptInt");
    return;
  }
  if (!D.P || D.T.TypeCode != K_isString || D.T.LowFlags()) {
    N_AddErrLine("ADstFTCode is not nptString");
    return;
  }
  int32_t I;
  std::memcpy(&I, S.P, 4);
  static_cast<K_PackedString*>(D.P)->Assign(p3::Format(Fmt, I));
}

}  // namespace

void TN_UDCompBase::SetParams(uint8_t Phase) {
  TN_RCompBase* Cur = GetCurParams();
  TK_RArray* Entries = Cur ? Cur->CSetParams.Get() : nullptr;
  for (int32_t i = 0; i < TK_RArray::ALength(Entries); ++i) {
    const auto& E = *static_cast<TN_OneSetParam*>(Entries->ElemPtr(i));
    // Type 3 entries are not run here in any phase.
    if (E.SPPhase != Phase || E.SPType == 3) continue;
    if (E.SPType == 2) {
      SetSPLGlobals();
      continue;
    }
    TN_UDBase* SrcObj = PathObject(this, E.SPSrcUObj.Get(), E.SPSrcPath.Str());
    TK_RArray* SrcArr = ParamsArrayOf(SrcObj, E.SPSrcFlags & 1);
    TN_UDBase* DstObj = PathObject(this, E.SPDstUObj.Get(), E.SPDstPath.Str());
    TK_RArray* DstArr = ParamsArrayOf(DstObj, E.SPDstFlags & 1);
    // The condition is a user parameter of the source, named by the same SPText that other entry
    // types use as their value.
    if ((E.SPCondFlags & 1) && !N_GetUserParBool(SrcArr, E.SPText.Str())) continue;
    const Value S = SourceValue(E, SrcObj, SrcArr);
    // The destination comes second because "#UP" takes its type from the source. It is resolved
    // for each remaining type, so the parameter can be added even if the step below then writes
    // nothing.
    const Value D = DestValue(E, DstArr, S);
    switch (E.SPType) {
      case 0:
        // The types must agree because the bytes are moved without conversion. A field copied onto
        // itself is left out, since the move is asked to free the destination.
        if (S.P && D.P && S.P != D.P && S.T.TypeCode == D.T.TypeCode) {
          TK_MoveScope scope;
          // References are counted when the destination is the static params, not for the run-time
          // copy.
          K_MoveSPLData(S.P, D.P, D.T, K_mdfFreeDest | K_mdfDeepCopy | ((E.SPDstFlags & 1) ? K_mdfCountUDRef : 0));
        }
        break;
      case 1: {
        if (!SPLUnit) break;
        std::string Res;
        // The procedure runs even without a destination; its text result is then dropped.
        if (RunSetParamProc(i, E, Res) && D.P) {
          std::string Err;
          K_SPLValueFromString(D.P, Res, Err, D.T);
        }
        break;
      }
      case 4:
        if (SourceTrue(S) && D.P) {
          std::string Err;
          K_SPLValueFromString(D.P, E.SPText.Str(), Err, D.T);
        }
        break;
      case 5:
      case 6:
        if (SourceTrue(S) && D.P) ChangeBits(E, D, E.SPType == 5);
        break;
      case 7:
        Convert(E, S, D);
        break;
      default:
        break;
    }
  }
}
