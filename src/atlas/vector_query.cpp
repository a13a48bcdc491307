// The vectors of a query and their answers for one code (see
// vector_query.h).
#include "atlas/vector_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "base/searches.h"
#include "codes/data_spaces.h"
#include "platform/datetime.h"
#include "tree/record_array.h"

namespace {

// Both bounds are exclusive. A NaN fails both comparisons and so counts as not valid, which
// CalcRanks relies on when it fills places that have no value with NaN.
bool IsValid(double V) {
  return K_SVLowerBound < V && V < K_SVUpperBound;
}

// Months are counted from zero across the years, so one division gives the new year and month. The
// day is cut to the length of the target month and the time of day is kept. For 31 January 2023
// plus 1 month, Total is 2023 * 12 + 0 + 1 = 24277, which gives year 2023, month 2 and day min(31,
// 28) = 28.
TDateTime IncMonths(TDateTime T, int64_t Months) {
  int y, m, d, h, mi, s, ms;
  p3::DecodeDate(T, y, m, d);
  p3::DecodeTime(T, h, mi, s, ms);
  const int64_t Total = int64_t(y) * 12 + (m - 1) + Months;
  const int Y = int(Total / 12), M = int(Total % 12) + 1;
  return p3::EncodeDateTime(Y, M, std::min(d, p3::DaysInAMonth(Y, M)), h, mi, s, ms);
}

// The period of an atlas vector's record (start 20, count 28, kind 32).
bool ReadPeriod(TK_UDQzVector* V, TK_QzPeriod& P) {
  // False for a null vector, an empty array or a record shorter than 36 bytes, the end of the last
  // field read. P is untouched then, and AddTableVectors skips the vector.
  TK_RArray* R = V ? V->R.get() : nullptr;
  if (!R || R->ALength() < 1 || R->ElemSize < 36) return false;
  const auto* B = static_cast<const uint8_t*>(R->ElemPtr(0));
  std::memcpy(&P.Start, B + 20, 8);
  std::memcpy(&P.Count, B + 28, 4);
  std::memcpy(&P.Kind, B + 32, 4);
  return true;
}

}  // namespace

TK_QzQRVectors::TK_QzQRVectors() = default;
TK_QzQRVectors::~TK_QzQRVectors() = default;

// Empties the collection and all that was derived from it. SpecValsMode is a setting, not a
// result, and is kept.
void TK_QzQRVectors::Clear() {
  Vecs.clear();
  CodesElemInds.clear();
  ChosenCodes.clear();
  Order.clear();
  ChosenCode = -1;
  CodeSpace = nullptr;
  RanksDone = false;
  CodeLookups = 0;
}

TDateTime TK_QzQRVectors::GetPeriodEnd(const TK_QzPeriod& P) {
  const double C = P.Count;
  // Kinds 0 to 3 go through the calendar because months differ in length; the others are fixed
  // numbers of days or fractions of a day. The end is the moment the next period starts: kind 2,
  // count 1 from 1 January 2020 ends on 1 April 2020. The count is widened to 64 bits before the
  // multiplication so that it can't overflow there.
  switch (P.Kind) {
    case 0:
      return IncMonths(P.Start, int64_t(P.Count) * 12);
    case 1:
      return IncMonths(P.Start, int64_t(P.Count) * 6);
    case 2:
      return IncMonths(P.Start, int64_t(P.Count) * 3);
    case 3:
      return IncMonths(P.Start, P.Count);
    case 4:
      return P.Start + 10 * C;
    case 5:
      return P.Start + 7 * C;
    case 6:
      return P.Start + C;
    case 7:
      return P.Start + C / 24;
    case 8:
      return P.Start + C / 1440;
    case 9:
      return P.Start + C / 86400;
    case 10:
      return P.Start + C / 86400000;
    default:
      return 0;
  }
}

bool TK_QzQRVectors::PeriodFits(int32_t Mode, TDateTime From, TDateTime To, TDateTime End, TDateTime Start) {
  // Both limits are inclusive, and To == 0 means no upper limit. Mode 0 asks that at least one
  // edge of the period lies in the range, other modes that both do.
  auto Fits = [&](TDateTime T) { return T >= From && (To == 0 || T <= To); };
  return Mode == 0 ? Fits(Start) || Fits(End) : Fits(Start) && Fits(End);
}

double TK_QzQRVectors::FractionalYear(TDateTime Time) {
  int y, m, d;
  p3::DecodeDate(Time, y, m, d);
  if (y < 1) return 0;
  const TDateTime B = p3::EncodeDate(y, 1, 1);
  const TDateTime E = p3::EncodeDateTime(y, 12, 31, 23, 59, 59, 999);
  // The divisor is the real length of that year, so leap years scale correctly. Noon on 2 July
  // 2023 is 182.5 days after B, half of 365, and gives about 2023.5.
  return y + (Time - B) / (E - B);
}

const double* TK_QzQRVectors::ValuesOf(int32_t V) const {
  TK_RArray* A = Vecs[size_t(V)].Vector ? Vecs[size_t(V)].Vector->Values() : nullptr;
  // Null unless the values are 8 bytes wide and there is at least one. The other methods take null
  // as "no values", so a vector with another element type is collected but gives no answers.
  return A && A->ElemSize == 8 && A->ALength() > 0 ? static_cast<const double*>(A->ElemPtr(0)) : nullptr;
}

int32_t TK_QzQRVectors::ValuesCount(int32_t V) const {
  return ValuesOf(V) ? Vecs[size_t(V)].Vector->VLength() : 0;
}

int32_t TK_QzQRVectors::AddTableVectors(bool KeepDups, TN_UDBase* Table, int32_t PeriodMode, TDateTime From,
                                        TDateTime To, const std::string&) {
  auto* T = dynamic_cast<TK_UDQzTable*>(Table);
  if (!T) return -1;
  // Vectors from index Old on are the new ones. The steps after the loop bring only these up to
  // the current space, codes and ranks, so earlier results needn't be computed again.
  const int32_t Old = Count();
  const int32_t N = T->GetSubTreeHigh() + 1;
  Vecs.reserve(Vecs.size() + size_t(std::max(N, 0)));
  for (int32_t i = 0; i < N; ++i) {
    TK_UDQzVector* V = K_GetTableVector(T, i);
    TK_QzPeriod P;
    if (!ReadPeriod(V, P)) continue;
    // Compared by pointer with everything collected so far, including vectors added earlier in
    // this same call.
    if (!KeepDups && std::any_of(Vecs.begin(), Vecs.end(), [V](const Vec& e) { return e.Vector == V; })) continue;
    if (!PeriodFits(PeriodMode, From, To, GetPeriodEnd(P), P.Start)) continue;
    Vec& e = Vecs.emplace_back();
    e.Table = T;
    e.Vector = V;
    e.CSS = V->GetDCSSpace();
    e.Period = P;
    TK_QzVAttrs* A = K_VAttrsRecord(K_GetTableVAttrs(T, i));
    auto* SV = A ? dynamic_cast<TK_UDRArray*>(static_cast<TN_UDBase*>(p3::HeapPtr(A->SpecVals))) : nullptr;
    // The table's own list of special values is used when its attributes refer to one, otherwise
    // the common K_DataSpecValues.
    e.Assistant = std::make_unique<TK_SpecValsAssistant>(SV ? SV->R.get() : K_DataSpecValues);
  }
  Order.clear();
  // The new vectors' projections; the chosen code stays (even when these
  // are the first vectors).
  if (CodeSpace) FillProjections(Old);
  int32_t Res = 0;
  if (ChosenCode >= 0) {
    std::vector<int32_t> Inds;
    Res = FindCodeInds(ChosenCode, Inds, Old);
    for (int32_t v = Old; v < Count(); ++v) Vecs[size_t(v)].ElemInd = Inds[size_t(v)];
  }
  // This must come before CalcRanks, which reads CodesElemInds for every vector it ranks. When Old
  // is 0, SelectCodes also resets RanksDone, so the ranks are then left for GetRanks to compute on
  // demand.
  if (!ChosenCodes.empty()) SelectCodes(ChosenCodes, Old);
  if (RanksDone) CalcRanks(Old);
  return Res;
}

void TK_QzQRVectors::SetCodeSpace(TK_UDDCSpace* Space, int32_t First) {
  CodeSpace = Space;
  // Codes are indexes into the code space, so the chosen ones and the element indexes found for
  // them mean nothing in another space. With First above 0 they stay.
  if (First <= 0) {
    ChosenCode = -1;
    ChosenCodes.clear();
    CodesElemInds.clear();
    for (Vec& e : Vecs) e.ElemInd = K_qrNoElem;
  }
  FillProjections(First);
}

void TK_QzQRVectors::FillProjections(int32_t First) {
  TK_UDDCSpace* Space = CodeSpace;
  for (int32_t v = std::max(First, 0); v < Count(); ++v) {
    Vec& e = Vecs[size_t(v)];
    TK_UDDCSpace* S = e.CSS ? e.CSS->GetDCSpace() : nullptr;
    e.SameSpace = S && S == Space;
    // No projection is looked up when the spaces are equal or the vector has none. In the second
    // case SameSpace is false too, so FindCodeInds finds no element.
    e.ProjTo = e.SameSpace || !S ? nullptr : K_FindDCSProjection(S, Space, {});
    e.ProjFrom = e.SameSpace || !S ? nullptr : K_FindDCSProjection(Space, S, {});
  }
}

int32_t TK_QzQRVectors::FindCodeInds(int32_t CodeInd, std::vector<int32_t>& Inds, int32_t First) {
  First = std::max(First, 0);
  // Resizing keeps the entries before First, so a caller can extend an earlier result after adding
  // vectors.
  Inds.resize(size_t(Count()), K_qrNoElem);
  int32_t N = 0, Pos = -1;
  const TK_UDDCSSpace* Prev = nullptr;
  bool Known = false;
  for (int32_t v = First; v < Count(); ++v) {
    const Vec& e = Vecs[size_t(v)];
    // Known covers the first pass, where a null CSS would equal the initial Prev. Only
    // neighbouring vectors share a lookup; a subspace that comes back later is looked up again.
    if (!Known || e.CSS != Prev) {
      // The code's element in the vector's space, then its place in the
      // vector's subspace; the next vectors on the same subspace share it.
      ++CodeLookups;
      Known = true;
      Prev = e.CSS;
      int32_t Elem = -1;
      if (e.SameSpace) {
        Elem = CodeInd;
      } else if (e.ProjTo) {
        TK_UDDCSSpace* PS = e.ProjTo->GetDCSSpace();
        // A projection pairs its subspace's codes with its values. With code 7, projection codes
        // 3, 7, 9 and values 0, 4, 2, P is 1 and Elem is 4; if the vector's subspace lists 4, 5,
        // Pos is 0.
        const int32_t P = PS && PS->Inds() ? K_IndexOfIntegerInArray(CodeInd, PS->Inds(), PS->Count()) : -1;
        TK_RArray* PV = e.ProjTo->Values();
        if (P >= 0 && P < TK_RArray::ALength(PV) && PV->ElemSize == 4) Elem = PV->At<int32_t>(P);
      }
      Pos = Elem >= 0 && e.CSS && e.CSS->Inds() ? K_IndexOfIntegerInArray(Elem, e.CSS->Inds(), e.CSS->Count()) : -1;
    }
    const double* Vals = ValuesOf(v);
    if (Pos >= 0 && Vals && Pos < ValuesCount(v)) {
      const bool Ok = IsValid(Vals[Pos]);
      // The complement keeps the place of a special value while marking it: place 3 becomes -4,
      // and place 0 becomes -1, which stays distinct from an ordinary 0.
      Inds[size_t(v)] = Ok ? Pos : ~Pos;
      if (Ok) ++N;
    } else {
      Inds[size_t(v)] = K_qrNoElem;
    }
  }
  return N;
}

int32_t TK_QzQRVectors::SelectCode(int32_t CodeInd) {
  ChosenCode = CodeInd;
  std::vector<int32_t> Inds;
  const int32_t N = FindCodeInds(CodeInd, Inds, 0);
  for (int32_t v = 0; v < Count(); ++v) Vecs[size_t(v)].ElemInd = Inds[size_t(v)];
  return N;
}

void TK_QzQRVectors::SelectCodes(const std::vector<int32_t>& CodeInds, int32_t First) {
  First = std::max(First, 0);
  // Ranks are taken among the chosen codes, so a new selection makes the old ones useless.
  if (First == 0) {
    RanksDone = false;
    for (Vec& e : Vecs) e.Ranks.clear();
  }
  // AddTableVectors passes ChosenCodes itself, so the argument is copied before that member is
  // assigned.
  const std::vector<int32_t> Codes = CodeInds;
  ChosenCodes = Codes;
  CodesElemInds.resize(Codes.size());
  for (size_t k = 0; k < Codes.size(); ++k) FindCodeInds(Codes[k], CodesElemInds[k], First);
}

void TK_QzQRVectors::CalcRanks(int32_t First) {
  // The ordinary values with their places, sorted by value; values sit
  // beside their places so the sort reads memory in order. Equal values
  // take their ranks in the order the sort leaves them.
  std::vector<std::pair<double, int32_t>> Ord;
  std::vector<double> Sel;
  for (int32_t v = std::max(First, 0); v < Count(); ++v) {
    Vec& e = Vecs[size_t(v)];
    const double* Vals = ValuesOf(v);
    const int32_t N = ValuesCount(v);
    const double* Src = Vals;
    int32_t M = N;
    if (!ChosenCodes.empty()) {
      // Only the chosen codes' elements, in their order.
      M = int32_t(ChosenCodes.size());
      // NaN stays where a code has no element or a special value; such places are left out of the
      // sort and keep rank -1.
      Sel.assign(size_t(M), std::nan(""));
      for (int32_t k = 0; k < M; ++k) {
        const int32_t El = CodesElemInds[size_t(k)][size_t(v)];
        if (El >= 0 && El < N) Sel[size_t(k)] = Vals[El];
      }
      Src = Sel.data();
    }
    e.Ranks.assign(size_t(M), -1);
    Ord.clear();
    Ord.reserve(size_t(M));
    for (int32_t i = 0; i < M; ++i)
      if (IsValid(Src[i])) Ord.emplace_back(Src[i], i);
    std::sort(Ord.begin(), Ord.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The place in the sorted list is the rank. Values 5, special, 2, 9 give ranks 1, -1, 0, 2.
    for (size_t r = 0; r < Ord.size(); ++r) e.Ranks[size_t(Ord[r].second)] = int32_t(r);
  }
  RanksDone = true;
}

void TK_QzQRVectors::EnsureOrder() {
  // An order of the right length is kept as it is; any other is replaced by collection order.
  if (Order.size() == Vecs.size()) return;
  Order.resize(Vecs.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = int32_t(i);
}

bool TK_QzQRVectors::Answered(int32_t V, int32_t& Elem) const {
  const int32_t E = Vecs[size_t(V)].ElemInd;
  if (E >= 0) {
    Elem = E;
    return true;
  }
  // K_qrNoElem must be ruled out before the complement is taken, as it would turn into element
  // 999999.
  if (E == K_qrNoElem || SpecValsMode != 1) return false;
  Elem = ~E;
  return true;
}

int32_t TK_QzQRVectors::GetValues(void* Dest, int32_t Step) const {
  auto* D = static_cast<uint8_t*>(Dest);
  int32_t N = 0;
  // The order is built on first use, even from this const method. GetValues, GetRanks and
  // GetTimeValues walk the same order and skip by the same test, so their outputs match entry by
  // entry.
  const_cast<TK_QzQRVectors*>(this)->EnsureOrder();
  for (int32_t v : Order) {
    int32_t El;
    if (!Answered(v, El)) continue;
    const double X = ValuesOf(v)[El];
    // Copied as bytes, so Dest needn't be aligned for a double. With Step 16, values and times can
    // be interleaved as pairs. Dest needs room for up to Count() entries.
    std::memcpy(D, &X, 8);
    D += Step;
    ++N;
  }
  return N;
}

int32_t TK_QzQRVectors::GetRanks(void* Dest, int32_t Step) {
  if (Step == 0) Step = 8;
  if (!RanksDone) CalcRanks(0);
  EnsureOrder();
  int32_t K = 0;
  if (!ChosenCodes.empty()) {
    auto it = std::find(ChosenCodes.begin(), ChosenCodes.end(), ChosenCode);
    K = it == ChosenCodes.end() ? -1 : int32_t(it - ChosenCodes.begin());
  }
  auto* D = static_cast<uint8_t*>(Dest);
  int32_t N = 0;
  for (int32_t v : Order) {
    int32_t El;
    if (!Answered(v, El)) continue;
    const std::vector<int32_t>& R = Vecs[size_t(v)].Ranks;
    // Without chosen codes Ranks is indexed by element, otherwise by position in ChosenCodes. A
    // chosen code outside that list has K = -1 and is answered with -1.
    const int32_t At = ChosenCodes.empty() ? El : K;
    const double X = At >= 0 && At < int32_t(R.size()) ? R[size_t(At)] : -1;
    std::memcpy(D, &X, 8);
    D += Step;
    ++N;
  }
  return N;
}

int32_t TK_QzQRVectors::GetTimeValues(void* Dest, int32_t Kind, int32_t Step) const {
  auto* D = static_cast<uint8_t*>(Dest);
  int32_t N = 0;
  const_cast<TK_QzQRVectors*>(this)->EnsureOrder();
  for (int32_t v : Order) {
    int32_t El;
    if (!Answered(v, El)) continue;
    const TK_QzPeriod& P = Vecs[size_t(v)].Period;
    double X = 0;
    if (Kind == 0)
      X = FractionalYear(P.Start);
    else if (Kind == 1)
      X = FractionalYear((P.Start + GetPeriodEnd(P)) / 2);
    else if (Kind == 2)
      X = FractionalYear(GetPeriodEnd(P));
    std::memcpy(D, &X, 8);
    D += Step;
    ++N;
  }
  return N;
}

std::string TK_QzQRVectors::GetTableCaption(int32_t Ind) const {
  if (Ind < 0 || Ind >= Count()) return {};
  TK_UDQzTable* T = Vecs[size_t(Ind)].Table;
  TK_RArray* R = T ? T->R.get() : nullptr;
  // The caption reference occupies bytes 4 to 7 of the table's record, hence the minimum size of
  // 8.
  if (!R || R->ALength() < 1 || R->ElemSize < 8) return {};
  const p3::HRef H = K_LoadRef(static_cast<uint8_t*>(R->ElemPtr(0)) + 4);
  return std::string(p3::hstr::Chars(H), size_t(p3::hstr::Length(H)));
}
