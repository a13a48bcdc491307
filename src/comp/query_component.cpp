// The query component: its elements run over atlas tables and answered
// into result objects (see query_component.h).
#include "comp/query_component.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "atlas/vector_query.h"
#include "codes/data_spaces.h"
#include "draw/context.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

// Answers a list of table queries, one per element, each time the component is run. BeforeAction
// merges an element with the component-wide settings, loads the table vectors for its years,
// selects one code and writes times, values, ranks and names into the first record of the result
// object. The helpers above it turn years into dates, check the result's layout and replace its
// arrays. One query object serves the whole loop, so it is cleared for each element.
const TN_UDClassRef TN_UDQuery1::ClassRef = {"TN_UDQuery1", &TN_UDQuery1::NewInstance};

namespace {

// January 1 of the year (rounded to a whole one); 0 for year 0.
TDateTime YearStart(double Year) {
  const double Y = std::nearbyint(Year);
  // The negated test also rejects NaN, which fails both comparisons. Halves round to the even year
  // by default, so 2000.5 gives 2000.
  if (!(Y >= 0 && Y <= 65535)) throw p3::ERangeError();
  return Y == 0 ? 0 : p3::EncodeDate(int(Y), 1, 1);
}

// Whether the record type has a field of exactly this type at Pos.
bool HasField(const TK_UDFieldsDescr* D, int32_t Pos, TK_SPLDataType T) {
  // A nil descriptor ends the loop at once and counts as no match.
  for (int32_t i = 0; D && i < D->FieldCount(); ++i)
    if (D->FDFieldsArray[size_t(i)].FieldPos == Pos && (D->FieldTypePair(i).TypeCode == T.TypeCode) &&
        (D->FieldTypePair(i).LowFlags() == T.LowFlags()))
      return true;
  return false;
}

// The first record of the object's record array when its type has the
// answer's layout (grown to one record when empty), else nil.
TN_Query1Res* ResultRecord(TN_UDBase* Obj) {
  auto* RA = Obj && (Obj->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(Obj) : nullptr;
  TK_RArray* A = RA ? RA->R.get() : nullptr;
  // A longer record is accepted, since only the leading part is written through TN_Query1Res.
  if (!A || A->ElemSize < int32_t(sizeof(TN_Query1Res))) return nullptr;
  const TK_UDFieldsDescr* D = K_GetTypeDescr(A->ElemSType.TypeCode);
  const TK_SPLDataType Arr(K_isDouble, K_ffArray), Int(K_isInteger, 0), Str(K_isString, 0);
  // The cast below is valid only if these offsets hold these types; matching by position leaves
  // the field names free.
  if (!HasField(D, 0, Arr) || !HasField(D, 4, Arr) || !HasField(D, 8, Arr) || !HasField(D, 16, Int) ||
      !HasField(D, 20, Str) || !HasField(D, 24, Str))
    return nullptr;
  if (A->ALength() < 1) A->ASetLength(1);
  return static_cast<TN_Query1Res*>(A->ElemPtr(0));
}

// A new array of the doubles in the slot, the old one let go of.
void PutDoubles(K_PackedArray& Slot, const std::vector<double>& V) {
  TK_RArray* A = K_RCreateByTypeCode(int32_t(V.size()), 0, TK_SPLDataType(K_isDouble, 0));
  if (!V.empty()) std::memcpy(A->ElemPtr(0), V.data(), V.size() * 8);
  TK_RArray* Old = Slot.Get();
  // The slot gets the new array before the old one is released, so it never points to a released
  // array.
  K_PutRArrayAt(Slot.Raw, A);
  TK_RArray::ARelease(Old);
}

}  // namespace

TN_UDQuery1::TN_UDQuery1() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDQuery1CI) | N_CompClassBit;
  ImgInd = 82;
}

void TN_UDQuery1::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDQuery1*>(src);
  TN_RQuery1* D = GetStaticParams();
  const TN_RQuery1* SP = S ? S->GetStaticParams() : nullptr;
  if (!D || !SP) return;
  TK_MoveScope scope;
  // The own part holds strings, arrays and object references, so it is moved by its type
  // description with deep copying and reference counting; a plain byte copy would share them
  // between both components.
  K_MoveSPLData(&SP->CQuery1, &D->CQuery1, K_GetSPLTypeCode("TN_CQuery1"),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

void TN_UDQuery1::BeforeAction() {
  TN_RQuery1* P = GetCurParams();
  if (!P) return;
  const TN_CQuery1& Q = P->CQuery1;
  TK_RArray* Elems = Q.Q1Elems.Get();
  TK_QzQRVectors QR;
  for (int32_t i = 0; i < TK_RArray::ALength(Elems); ++i) {
    const auto& E = *static_cast<const TN_CQ1Elem*>(Elems->ElemPtr(i));
    // Zero, nil or empty in an element means "take the component's setting": with Q1FromYear 1990,
    // an element's 0 gives 1990 and 2005 gives 2005. An element therefore cannot ask for zero
    // itself.
    const double FromYear = E.QEFromYear != 0 ? double(E.QEFromYear) : double(Q.Q1FromYear);
    const double ToYear = E.QEToYear != 0 ? double(E.QEToYear) : double(Q.Q1ToYear);
    TN_UDBase* Space = E.QECode.CSIUDCSpace.Get() ? E.QECode.CSIUDCSpace.Get() : Q.Q1Code.CSIUDCSpace.Get();
    const std::string Code = !E.QECode.CSICode.Str().empty() ? E.QECode.CSICode.Str() : Q.Q1Code.CSICode.Str();
    TN_UDBase* Result = E.QEResult.Get() ? E.QEResult.Get() : Q.Q1Result.Get();
    const int32_t ModeA = E.QEModeA != 0 ? int32_t(E.QEModeA) : int32_t(Q.Q1ModeA);
    TN_UDBase* Table = E.QETable.Get() ? E.QETable.Get() : Q.Q1Table.Get();
    const int32_t ModeB = E.QEModeB != 0 ? int32_t(E.QEModeB) : int32_t(Q.Q1ModeB);
    // The flags are joined, so an element can add ranks but cannot switch off those asked for by
    // the component.
    const bool Ranks = ((E.QEFlags | Q.Q1Flags) & 1) != 0;

    QR.Clear();
    QR.SetSpecValsMode(0);
    P3_ASSERT(ModeA == 0, "Not yet!");
    P3_ASSERT(ModeB == 0, "Not yet!");
    // Both limits are January 1, so 2000 to 2005 ends on the first day of 2005.
    const TDateTime From = YearStart(FromYear), To = YearStart(ToYear);
    QR.AddTableVectors(false, Table, 0, From, To);
    TK_UDDCSpace* CS = K_AsDCSpace(Space);
    QR.SetCodeSpace(CS);
    // -1 stands for no code space; the name lookup below is skipped for a negative index.
    const int32_t CodeInd = CS ? CS->IndexOfCode(Code) : -1;
    QR.SelectCode(CodeInd);

    TN_Query1Res* R = ResultRecord(Result);
    // Elements with the same result object write the same record, so the last one's answer stays.
    // An unusable result skips just this element.
    if (!R) {
      if (GCont)
        GCont->ShowStatus(ObjName.str() + ": query " + std::to_string(i) +
                          (Result ? " has a result object of another type" : " has no result object"));
      continue;
    }
    // The buffer is sized for the full count, then cut to the number returned; it must grow again
    // before each later call.
    std::vector<double> Buf(size_t(QR.Count()));
    Buf.resize(size_t(QR.GetTimeValues(Buf.data(), 1)));
    PutDoubles(R->QRTimes, Buf);
    Buf.resize(size_t(QR.Count()));
    Buf.resize(size_t(QR.GetValues(Buf.data())));
    PutDoubles(R->QRValues, Buf);
    if (Ranks) {
      Buf.resize(size_t(QR.Count()));
      Buf.resize(size_t(QR.GetRanks(Buf.data())));
      PutDoubles(R->QRRanks, Buf);
    } else {
      // No ranks asked: none of an earlier query stay beside these values.
      TK_RArray* Old = R->QRRanks.Get();
      K_PutRArrayAt(R->QRRanks.Raw, nullptr);
      TK_RArray::ARelease(Old);
    }
    R->QRTag = int32_t(E.QEResTag);
    R->QRTableCapt.Assign(QR.GetTableCaption(0));
    std::string Name;
    if (CS && CodeInd >= 0) {
      K_PackedString S{};
      // Name takes its own copy of the text before S is emptied; without a found code it stays
      // empty and clears the earlier name.
      CS->GetItemsInfo(&S, 1, CodeInd, 1, 4);
      Name = S.Str();
      S.Assign("");
    }
    R->QRCodeName.Assign(Name);
  }
}

void N_InitQueryComp() {
  K_RegisterUDClass(N_UDQuery1CI, TN_UDQuery1::ClassRef, "Query1");
}
