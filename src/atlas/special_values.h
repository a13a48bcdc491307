// Special values and vector scales of the atlas: the range bounds and the
// special-values list read from the program ini, the vector attribute record
// TK_QzVAttrs, the scale of a vector (class bounds, legend texts, class
// colours) and the classification and captions of its elements. Used by the
// importers, the cartogram and diagram preparation and the publishers.
//
// A value v is ordinary when LowerBound <= v <= UpperBound, special
// otherwise. Special values are TK_QzDataSpecVal records (SPL type, packed:
// code 0, value 4, caption 12, colour 16, legend flags 28) in ascending order
// of their values; the last one means "no data".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/managed.h"
#include "platform/strings.h"

class TK_RArray;
class TN_UDBase;

// ---- the vector attribute record (also the SPL type TK_QzVAttrs) ----
// Refs are 4-byte slots: record arrays (RA), data-tree objects (UD, counted
// in attribute objects). Bytes named Rsrv are free.
struct TK_QzVAttrs {
  p3::HRef DispCSS;         // UD: subspace the values are re-indexed onto for maps
  uint8_t AutoRangeVals;    // the scale values are given, not recomputed
  uint8_t Rsrv5;
  uint16_t Rsrv6;
  uint8_t ValueType;        // fixed scale: the scale is the list of distinct values
  uint8_t Rsrv9;
  uint16_t Rsrv10;
  p3::HRef RangeValues;     // RA of Double: inner class bounds, ascending
  p3::HRef RangeCaptions;   // RA of String: one legend text per class
  int32_t AutoRangeType;    // 0 equal counts, 1 natural breaks, 2 equal intervals
  int32_t RangeCount;       // number of classes to build
  int32_t RangePrec;        // decimals of the bounds
  p3::HString RangeFormat;  // number format of the bounds in the legend texts
  uint8_t AutoRangeCapts;   // the legend texts are given, not rewritten
  uint8_t Rsrv37;
  uint16_t Rsrv38;
  p3::HRef AutoCaptsFormat; // RA of 3 Strings: first, middle, last legend text
  int32_t UseColorsType;    // 2 repeats the path's colours, others interpolate
  p3::HRef ColorPath;       // UD: current colour path
  p3::HRef ColorPaths;      // RA of TN_UDBase: further colour paths
  uint8_t ColorsOrder;      // reverse the class colours
  uint8_t Rsrv57;
  uint16_t Rsrv58;
  p3::HRef RangeColors;     // RA of Color: one colour per class
  p3::HRef ElemCapts;       // UD: vector of element names
  int32_t ValuePrec;        // decimals of a value without ValueFormat
  p3::HString ValueFormat;  // format of one value
  uint8_t PureValPatType;   // template of PureValToTextPat (K_GetDefCaptionPattern)
  uint8_t Rsrv77;
  uint16_t Rsrv78;
  p3::HString PureValToTextPat;
  uint8_t NamedValPatType;  // template of NamedValToTextPat
  uint8_t Rsrv85;
  uint16_t Rsrv86;
  p3::HString NamedValToTextPat;
  uint8_t AutoMinMax;       // VMin and VMax are given
  uint8_t Rsrv93;
  uint16_t Rsrv94;
  double VMin;
  double VMax;
  double VBase;             // base line of bar diagrams
  p3::HRef DiagCoefs;       // RA of Double: pairs x1, y1, x2, y2 ...
  int32_t AbsDataInd;       // special value used for absent data
  p3::HRef SpecVals;        // UD: the special-value set (records TK_QzDataSpecVal)
  uint8_t FixFormat;        // keep VStep and VFormat once set
  uint8_t Rsrv133;
  uint16_t Rsrv134;
  double VStep;             // rounding step of values
  p3::HString UnitsText;    // units shown apart from the numbers
  p3::HString VFormat;      // derived values format
  int32_t StepCount;        // divisions of the range for VStep; 0 means 40
  p3::HString Units;
};
static_assert(sizeof(TK_QzVAttrs) == 160);

// ---- special-value records ----
int32_t K_SpecValCode(const void* rec);
double K_SpecValValue(const void* rec);
void K_SetSpecValValue(void* rec, double value);
std::string K_SpecValCaption(const void* rec);
int32_t K_SpecValColor(const void* rec);
uint8_t K_SpecValLegendFlags(const void* rec);

// ---- process-wide state ----
// The range bounds: the widest doubles until K_InitDataSpecValues read them.
extern double K_SVLowerBound;
extern double K_SVUpperBound;
// The special-values list (records TK_QzDataSpecVal), null until read.
extern TK_RArray* K_DataSpecValues;
// The current atlas archive's default special-value set ("~SVS", a
// record-array object of TK_QzDataSpecVal) and default colour path
// ("Default", a record-array object of Color); set by the archive hook,
// not counted here.
extern TN_UDBase* K_DefSpecValsSet;
extern TN_UDBase* K_DefColorPath;

inline bool K_IsOrdinaryValue(double v) { return K_SVLowerBound <= v && v <= K_SVUpperBound; }

// Reads section "DataSpecValues" of the program ini (N_CurMemIni): the first
// two lines' values are the bounds (unreadable or missing: NaN), the others
// special-value records in their text form. A missing section shows the
// warning "В INI-файле отсутствует секция DataSpecValues" and changes
// nothing; fewer than two lines give no special values (an empty list).
// The automatic values are filled in (TK_SpecValsAssistant).
void K_InitDataSpecValues();
// Drops the list and puts the widest bounds back (shutdown, tests).
void K_FreeDataSpecValues();
// The last special value (the "no data" mark); NaN without special values.
double K_NoDataValue();

// Index of the special value equal to Value in Array (values ascending,
// binary search); -1 for an ordinary value, a null array or no match.
int32_t K_IndexOfSpecValue(const TK_RArray* Array, double Value);
// The caption a person reads for Value when it is a special value of Array
// (a null Array: the program's list, K_DataSpecValues); false for an
// ordinary value or no match.
bool K_SpecValueCaptionOf(const TK_RArray* Array, double Value, std::string& Caption);
// Appends every caption with its code as the object.
void K_SpecValsToStrings(const TK_RArray* Array, p3::TStringList& Strings);
// Replaces the list by the captions.
void K_SpecValCaptionsToList(p3::TStringList& List, const TK_RArray* Array);
// The values with LowerBound < v < UpperBound (strict), in order.
void K_OrdinaryValues(const double* Values, int32_t Count, TN_DArray& Out);
// Their indices; returns how many.
int32_t K_OrdinaryValueInds(const double* Values, int32_t* Inds, int32_t Count);

// Holds a special-values list (one reference) and fills in its automatic
// values: a record whose value is 0 gets sign(code) x (|code| + 1) x
// UpperBound.
class TK_SpecValsAssistant {
public:
  explicit TK_SpecValsAssistant(TK_RArray* Array);
  ~TK_SpecValsAssistant();
  TK_SpecValsAssistant(const TK_SpecValsAssistant&) = delete;
  TK_SpecValsAssistant& operator=(const TK_SpecValsAssistant&) = delete;

  int32_t High() const { return high_; }
  // The record at Index; outside 0..High the last one; null when empty.
  void* GetSpecVal(int32_t Index) const;
  // -1 for an ordinary value; else the last record whose value equals it, or -1.
  int32_t IndexOfValue(double Value) const;

private:
  TK_RArray* array_;
  int32_t high_;
};

// The template of a caption pattern type (1..6); "" for other types, which
// keep the pattern the user wrote.
std::string K_GetDefCaptionPattern(int32_t PatType);

// Value step, values format and units text of a value range (see
// special_values.cpp). StepCount 0 becomes 40.
void K_BuildValuesFormat(double& Step, int32_t& StepCount, std::string& Format, std::string& UnitsText,
                         double Lower, double Upper, std::string_view Units);

// Colours for NClasses classes from the colour path (ColorPathInd among
// ColorPaths, cyclically, when not -1 and the list is not empty; else the
// current one).
void K_SetScaleColors(TK_QzVAttrs& Attrs, int32_t NClasses, int32_t ColorPathInd);
// Decimals of the legend texts of a scale without its own number format:
// the scale precision, or for bounds the quantile or natural-breaks step
// built, the decimals those bounds have (more when the values are finer
// than the precision), as the published page writes them.
int32_t K_LegendDecimals(const TK_QzVAttrs& Attrs);

// The scale of Attrs from the values (a record array of doubles): all of
// them, or the IndCount ones Inds names when Inds is given.
void K_BuildVectorScale(TK_QzVAttrs& Attrs, const TK_RArray* Values, int32_t ColorPathInd = -1,
                        int32_t IndCount = 0, const int32_t* Inds = nullptr);

// True when K_BuildVectorScale over Values finds no value to scale (they
// are not doubles, or every one of them is a special value): the build is
// then the one over no values.
bool K_ScaleTakesNoValue(const TK_RArray* Values);
// The first scale of a record as K_CreateVAttrsObj makes it, for a vector
// without ordinary values, when the caller builds the scale again before
// anything reads it: every field K_BuildVectorScale(Attrs, nullptr) sets,
// apart from the arrays of the bounds, the legend texts and the class
// colours, which the next build finds missing (the record is new to it)
// and writes in full. False, with nothing done, for a record not in that
// state (the caller builds the scale in full).
bool K_StartFirstScale(TK_QzVAttrs& Attrs);

// Class of every value: k >= 0 a scale class, -(m + 1) special value m.
// Optional outputs: used special values (one flag per special value),
// colours, captions by the values pattern and by the named-values pattern.
// Assistant: in/out; when it points to null a new assistant on the record's
// set is handed back there, when Assistant itself is null one is made and
// freed. Without special values a special value gets colour -1, an empty
// caption and marks nothing used.
struct TK_ClassifyResult {
  std::vector<int32_t> Classes;
  std::vector<uint8_t> UsedSpecVals;
  std::vector<int32_t> Colors;
  std::vector<std::string> Captions1, Captions2;
};
void K_ClassifyVectorValues(const double* Values, int32_t Count, const TK_QzVAttrs& Attrs, std::string_view Units,
                            TK_SpecValsAssistant** Assistant, TK_ClassifyResult& Result, bool WantColors,
                            bool WantCaptions, const int32_t* NameInds = nullptr);
