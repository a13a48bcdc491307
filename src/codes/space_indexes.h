// The code-space record types as the code reads them, and the index helpers
// every part of the code-space subsystem calls: cached type look-ups, data-
// block type tests, sub-dimension and relation arrays (index conversion,
// columns and their dimensions), time-stamp dates, object markers, default
// names and the code-dimension root of an archive.
//
// Fixed places inside the records (data/spl/K_CSTypes.spl; records packed):
//   TK_CSDim / TK_CDRel attributes   0 CDim / CDims (4)   4 CDRType (1)
//                                    5 CUDCSDim (4, only in blocks > 20 bytes)
//   TK_CSDBAttrs / TK_ERDBAttrs      the K_dba constants below
//   TK_TimeStamps attributes         0 TSStartDate (8)  13 TSPeriodKind (1)
//   TK_CDIRef                        0 CDim  4 element index (8 bytes)
//
// Arrays come from archives: every routine checks that an array has the
// layout it reads (attributes of the right shape, Integer elements) and
// treats a stored element index outside its table as -1. Objects read from
// fields are used as a class only when they are of that class.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "tree/record_array.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"

// ---- globals of the code-space subsystem ----
// The code-dimension root ("CDims") of the current atlas archive and the
// remembered user root; K_InitCDimsRoot (and the data code-space root
// set-up) clear both before they look again.
extern TN_UDBase* K_CDimsRoot;
extern TN_UDBase* K_CurUserRoot;

// A relation whose dimension list does not match its column count.
class TK_CDRelCDimsError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// ---- record types ----
enum : int32_t { K_cdrSet = 0, K_cdrList = 1, K_cdrSSet = 2, K_cdrAny = 3 };  // TK_CDRType

// Places of the fields of the data-block attributes: TK_CSDBAttrs holds the
// first three, TK_ERDBAttrs all of them in K_dbaERSize bytes at least. Each
// field is a 4-byte reference but ComTimeStamp, a TK_OneTimeStamp held whole.
constexpr int32_t K_dbaColsCSDim = 0;
constexpr int32_t K_dbaRowsCSDim = 4;
constexpr int32_t K_dbaFixCDRel = 8;
constexpr int32_t K_dbaColsTimeStamps = 12;
constexpr int32_t K_dbaRowsTimeStamps = 16;
constexpr int32_t K_dbaComTimeStamp = 20;  // 13 bytes
constexpr int32_t K_dbaColsAttrs = 33;
constexpr int32_t K_dbaRowsAttrs = 37;
constexpr int32_t K_dbaComAttrs = 41;
constexpr int32_t K_dbaERSize = 45;

// One element of one dimension, 8 bytes, as in TK_CDIRef records.
struct TK_CDIRef {
  p3::HRef CDim;
  int32_t CDInd;
};
static_assert(sizeof(TK_CDIRef) == 8);

// Cached type pairs by SPL type name, each with its own cache; a name that
// does not resolve gives (0, 0) and is looked up again on the next call.
TK_SPLDataType K_GetTimeStampsType();
TK_SPLDataType K_GetCSDimType();
TK_SPLDataType K_GetCDRelType();
TK_SPLDataType K_GetCSDBAttrsType();
TK_SPLDataType K_GetERDBAttrsType();
TK_SPLDataType K_GetCSDBVBlockType();
TK_SPLDataType K_GetCSDBBlockType();
TK_SPLDataType K_GetERDBVBlockType();
TK_SPLDataType K_GetERDBBlockType();
// The same cache for any name ("arrayof " and "varrayof " prefixes allowed).
TK_SPLDataType K_GetCachedSPLType(std::string_view name);

// ---- data-block types ----
// 1: a complex array whose "#" is TK_CSDBAttrs, 2: TK_ERDBAttrs, else 0.
int32_t K_GetDBlockKind(const TK_UDFieldsDescr* descr);
// Captions of the cell types of every block type of kind 1 (er false) or 2,
// each line with its block descriptor as object.
void K_GetDBlockElemTypesList(p3::TStringList& strings, bool er);
// Asks for a block type among those items (the form framework's string
// selection dialog); a block type's code preselects its item, a base code
// none. True whenever an item was chosen, typeCode then the chosen block
// type's code; false on Cancel with typeCode unchanged.
bool K_SelectDBlockElemType(int32_t& typeCode, const std::string& caption, bool er);
// ra has an attributes block of type TK_CSDBAttrs or TK_ERDBAttrs.
bool K_IsDBlockRArray(const TK_RArray* ra);
bool K_IsNestedDBlockType(TK_SPLDataType type);

// ---- sub-dimension arrays ----
// Whether ra is laid out as a sub-dimension or relation: attributes whose
// first field is the 4-byte dimension slot and whose second is the kind
// byte at 4, and Integer elements.
bool K_IsCDRelLayout(const TK_RArray* ra);
// Element count of a code dimension (length of its codes); 0 for anything
// that is no code dimension.
int32_t K_CDimElemCount(TN_UDBase* cdim);

TK_RArray* K_CreateCSDimRArray(TN_UDBase* cdim, int32_t cdrType, bool counted);
void K_SetCSDimCDim(TK_RArray* ra, TN_UDBase* cdim);
TN_UDBase* K_GetCSDimCDim(const TK_RArray* ra);
int32_t K_GetCSDimCDRType(const TK_RArray* ra);  // -1 for no sub-dimension array
int32_t K_IndexOfCSDimItem(const TK_RArray* ra, int32_t ind);
// A TK_UDCSDim named "@FullCSDim" owned by its own dimension.
bool K_IsFullCSDim(TN_UDBase* obj);
// Maps every element index E >= 0 of ra to convInds[E] (E outside
// 0..convCount-1 becomes -1); with deleteFlag the -1 entries go and, when
// given, keptPos and freePos receive the kept and the freed positions.
// False, with nothing changed, when ra's dimension is not cdim.
bool K_CSDimIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount, bool deleteFlag,
                     std::vector<int32_t>* keptPos = nullptr, std::vector<int32_t>* freePos = nullptr);
// dest[J] = the position in oldInds of element newInds[J] (a later duplicate
// wins), -1 for -1 and for elements not in oldInds; work holds workCount
// (the element count) scratch integers. Indexes outside 0..workCount-1
// count as -1.
void K_MapIndsToOldPos(int32_t* dest, const int32_t* newInds, int32_t newCount, const int32_t* oldInds,
                       int32_t oldCount, int32_t* work, int32_t workCount);
// How data laid along a list follows its change from oldInds to newInds.
void K_BuildCSDimChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds, int32_t oldCount,
                            std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                            std::vector<int32_t>& freePos, int32_t* work, int32_t workCount);

// ---- relation arrays ----
// cdims: count references (p3::HRef) each step bytes apart.
TK_RArray* K_CreateCDRelRArray(const void* cdims, int32_t count, int32_t cdrType, bool counted);
int32_t K_CDRelAddCDims(TK_RArray* ra, const void* cdims, int32_t count, int32_t step = 4);
void K_CDRelClearCDims(TK_RArray* ra);
void K_SetCDRelByCDIRefs(TK_RArray* ra, const TK_CDIRef* refs, int32_t count);
void K_GetCDRelCDIRefs(const TK_RArray* ra, TK_CDIRef* refs);
// Number of dimensions and the place of the first reference (the attribute
// itself for one, the list's first element for more); 0 and null for none.
// A list whose length differs from the column count raises
// TK_CDRelCDimsError "TK_CDRelAttrs CDims Wrong Type".
int32_t K_GetCDRelCDims(const TK_RArray* ra, void*& pcdims);
// Dimension of column col; null outside the list (never raises).
TN_UDBase* K_GetCDRelCDim(const TK_RArray* ra, int32_t col);
int32_t K_GetCDRelCDimsCount(const TK_RArray* ra);
// CUDCSDim; null for attributes of 20 bytes or less.
TN_UDBase* K_GetCDRelCUDCSDim(const TK_RArray* ra);
// Offset from start of the first column at or after start on cdim; -1 none.
int32_t K_IndexOfCDRelCDim(const TK_RArray* ra, TN_UDBase* cdim, int32_t start = 0);
void K_CountCDRelValidInds(const TK_RArray* ra, int32_t* rowCounts, int32_t* colCounts);
bool K_CDRelIndsConvByCol(TK_RArray* ra, int32_t col, const int32_t* convInds, int32_t convCount,
                          std::vector<int32_t>* freeRows, std::vector<int32_t>* keptRows, bool deleteFlag);
bool K_CDRelIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount,
                     std::vector<int32_t>* freeRows, std::vector<int32_t>* keptRows, bool deleteFlag);

// ---- data-block arrays ----
// Fills one axis field (ColsCSDim or RowsCSDim) from axis (a reference that
// names an object or a record array) and gives the axis length: a
// sub-dimension or relation object is referenced (its row count); a code
// dimension gets a new private empty TK_CSDim array over it (0); a TK_CSDim
// or TK_CDRel array is copied whole when it or the block counts references,
// else shared (its row count). Anything else leaves the field: 0.
int32_t K_SetDBlockAxis(void* field, p3::HRef axis, bool counted);
// Block arrays only: both axes set, the matrix sized to the columns length
// (at least 1) by the rows length, or defRowCount rows when that is 0.
void K_InitDBlockAxes(TK_RArray* ra, p3::HRef cols, p3::HRef rows, int32_t defRowCount);
// A new empty array of a block type (creation mode as K_RCreateByTypeCode)
// with its axes; null for a type that makes no array.
TK_RArray* K_CreateDBlockRArray(TK_SPLDataType type, p3::HRef cols, p3::HRef rows, int32_t createMode,
                                int32_t defRowCount);
// The axis arrays of a block array (an axis object resolved to its records);
// null when there is none or it is no sub-dimension or relation array.
TK_RArray* K_GetDBlockColsCSDim(const TK_RArray* ra);
TK_RArray* K_GetDBlockRowsCSDim(const TK_RArray* ra);
TK_RArray* K_GetDBlockFixCDRel(const TK_RArray* ra);

// ---- time stamps ----
enum : int32_t {
  K_tspYear = 0, K_tspHalfYear, K_tspQuarter, K_tspMonth, K_tspDecade, K_tspWeek, K_tspDay
};
// date advanced by n periods of the kind; n = 0 or an unknown kind gives date.
// A month step keeps the day where the month has it (31 January + 1 month
// is the last day of February). A result outside years 1..9999 raises
// EConvertError.
TDateTime K_IncTimeStampDate(int32_t n, int32_t kind, TDateTime date);
// Whether ra is a time-stamp array (attributes of 14 bytes or more,
// Integer elements).
bool K_IsTimeStampsRArray(const TK_RArray* ra);
std::vector<TDateTime> K_GetTimeStampsDates(const TK_RArray* ra);
std::vector<std::string> K_GetTimeStampsTexts(const TK_RArray* ra, std::string_view format = {});

// ---- object markers ----
void K_MarkUDObjects(TN_UDBase* const* objs, int32_t n, const int32_t* inds = nullptr);
void K_UnMarkUDObjects(TN_UDBase* const* objs, int32_t n);
int32_t K_GetUDObjectsMarks(int32_t* dest, TN_UDBase* const* objs, int32_t n);

// ---- names and roots ----
std::string K_BuildCDCorName(TN_UDBase* a, TN_UDBase* b);
std::string K_BuildCDCorCaption(TN_UDBase* a, TN_UDBase* b);
// Finds or creates the archive's "CDims" folder (alias "Измерения") and
// keeps it in K_CDimsRoot; nil archive: the current one.
void K_InitCDimsRoot(TN_UDBase* archive = nullptr);
