// TK_QzQRVectors: the vectors of atlas tables whose time periods fall into
// a date range, and the answers about one territory code across them: its
// value in every vector, its rank within every vector and every vector's
// time as a fractional year. Used by the query component
// (comp/query_component) for the time series of one code.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

class TN_UDBase;
class TK_RArray;
class TK_UDQzTable;
class TK_UDQzVector;
class TK_UDDCSpace;
class TK_UDDCSSpace;
class TK_UDVector;
class TK_SpecValsAssistant;

// The element index of a vector without an element for the chosen code.
inline constexpr int32_t K_qrNoElem = -1000000;

// A time period: start, kind (0 years, 1 half-years, 2 quarters, 3 months,
// 4 ten-day periods, 5 weeks, 6 days, 7 hours, 8 minutes, 9 seconds, 10
// milliseconds) and count.
struct TK_QzPeriod {
  TDateTime Start = 0;
  int32_t Kind = 0;
  int32_t Count = 1;
};

class TK_QzQRVectors {
public:
  TK_QzQRVectors();  // Create: empty, no code chosen
  ~TK_QzQRVectors();
  TK_QzQRVectors(const TK_QzQRVectors&) = delete;
  TK_QzQRVectors& operator=(const TK_QzQRVectors&) = delete;

  // 1: elements holding a special value are answered too; 0: left out.
  uint8_t SpecValsMode = 0;
  // How often an element position was looked up for a code (vectors on one
  // subspace share one lookup).
  int32_t CodeLookups = 0;

  void Clear();
  void SetSpecValsMode(uint8_t Mode) { SpecValsMode = Mode; }
  int32_t Count() const { return int32_t(Vecs.size()); }

  // Adds the table's vectors whose periods pass the date filter (a vector
  // collected already is skipped unless KeepDups); the name is not read.
  // -1 when Table is no atlas table, else how many of the added vectors
  // have an ordinary value for the chosen code (0 without one).
  int32_t AddTableVectors(bool KeepDups, TN_UDBase* Table, int32_t PeriodMode, TDateTime From, TDateTime To,
                          const std::string& Name = {});
  // The projections between every vector's space and Space, from vector
  // First on; from 0 also forgets the chosen code and codes.
  void SetCodeSpace(TK_UDDCSpace* Space, int32_t First = 0);
  // Element indexes of code CodeInd of the chosen space, kept as the chosen
  // code; how many vectors have an ordinary value for it.
  int32_t SelectCode(int32_t CodeInd);
  // Element indexes of several codes; from vector 0 also forgets the ranks.
  void SelectCodes(const std::vector<int32_t>& CodeInds, int32_t First = 0);
  // The element indexes of a code from vector First on (K_qrNoElem: none;
  // another negative value v: element -v - 1 holds a special value); how
  // many are ordinary values.
  int32_t FindCodeInds(int32_t CodeInd, std::vector<int32_t>& Inds, int32_t First = 0);

  // The answers for the chosen code, vector by vector in the answer order,
  // for every vector that has a value (special values only in mode 1);
  // Dest advances by Step bytes after each. Each gives how many it wrote.
  int32_t GetValues(void* Dest, int32_t Step = 8) const;
  // Ranks as doubles (computed first when there are none; -1 for an
  // element without an ordinary value); Step 0 means 8.
  int32_t GetRanks(void* Dest, int32_t Step = 8);
  // Kind 0 the period start, 1 its middle, 2 its end (other kinds 0), as
  // fractional years.
  int32_t GetTimeValues(void* Dest, int32_t Kind, int32_t Step = 8) const;
  // The second caption of vector Ind's table; empty out of range.
  std::string GetTableCaption(int32_t Ind) const;
  // Ranks of every element among the ordinary values (0 the smallest),
  // vector by vector from First.
  void CalcRanks(int32_t First = 0);

  static TDateTime GetPeriodEnd(const TK_QzPeriod& P);
  static bool PeriodFits(int32_t Mode, TDateTime From, TDateTime To, TDateTime End, TDateTime Start);
  // Year plus the part of it gone at Time.
  static double FractionalYear(TDateTime Time);

  // The chosen code space and code (-1 none), the vectors as collected.
  TK_UDDCSpace* CodeSpace = nullptr;
  int32_t ChosenCode = -1;
  std::vector<int32_t> ChosenCodes;
  struct Vec {
    TK_UDQzTable* Table = nullptr;
    TK_UDQzVector* Vector = nullptr;
    TK_UDDCSSpace* CSS = nullptr;  // its code subspace
    TK_QzPeriod Period;
    std::unique_ptr<TK_SpecValsAssistant> Assistant;
    TK_UDVector* ProjTo = nullptr;    // from the vector's space to CodeSpace; nil: the same space or none
    TK_UDVector* ProjFrom = nullptr;  // back
    bool SameSpace = false;
    int32_t ElemInd = K_qrNoElem;
    std::vector<int32_t> Ranks;  // empty until computed
  };
  std::vector<Vec> Vecs;
  std::vector<std::vector<int32_t>> CodesElemInds;  // per chosen code
  std::vector<int32_t> Order;                       // the answer order, 0, 1, ... on first use

private:
  const double* ValuesOf(int32_t V) const;
  int32_t ValuesCount(int32_t V) const;
  bool Answered(int32_t V, int32_t& Elem) const;
  void EnsureOrder();
  void FillProjections(int32_t First);
  bool RanksDone = false;
};
