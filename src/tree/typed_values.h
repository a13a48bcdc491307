// Values by type: copying, freeing and comparing one typed value (or a vector
// or matrix of them) with the reference handling its type needs, variable
// arrays, and the text form of every type. Used by record arrays, the script
// interpreter, the record-array editors and the archives.
//
// A value that owns something outside its bytes is a string (12), an array
// reference (low flag byte 1 or 3), or a data-tree reference (23, a class
// instance 0x08, a variable array holding an object). Everything else is
// plain bytes of K_GetSPLTypeSize length.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/tokenizer.h"
#include "platform/strings.h"
#include "tree/record_array.h"

// Copy modes of K_MoveSPLData.
enum : int32_t {
  K_mdfCountUDRef = 1,  // the destination takes a reference on the object it gets and drops the old one
  K_mdfCopyElems = 2,   // arrays: copy into the array the destination holds
  K_mdfDeepCopy = 4,    // arrays: the destination gets a new deep copy
  K_mdfFreeDest = 8,    // the destination holds a valid value to release first
  K_mdfSafeCopy = 0x10, // 1 + 4 + 8
};

// CompareSPLData flags.
enum : int32_t { K_cmpUDSubTrees = 1, K_cmpReport = 2 };

void K_MoveSPLData(const void* src, void* dst, TK_SPLDataType type, int32_t mode = 0);
void K_FreeSPLData(void* value, bool counted, TK_SPLDataType type);
bool K_CompareSPLData(const void* v1, const void* v2, TK_SPLDataType type, const std::string& path = {},
                      int32_t flags = 0);
bool K_IsZeroData(const void* address, int32_t count);
// Stores obj in a data-tree reference slot; whether the slot changed.
bool K_SetUDRefField(void* place, TN_UDBase* obj, bool counting);
// True when values of the type are plain bytes: nothing to release or count.
bool K_SPLTypeIsPlain(TK_SPLDataType type);
// A base-type value that owns nothing, told from its pair alone: numbers,
// points, rectangles, dates, type codes (no string, no data-tree reference,
// no array, no pointer).
inline bool K_IsPlainBaseType(TK_SPLDataType type) {
  const int32_t code = type.TypeCode;
  return type.LowFlags() == 0 && code > K_isUndef && code < K_isUDRef && code != K_isString;
}

// Differences reported with K_cmpReport go to the tree comparison's log
// (K_CompareLog of compare.h), whose limit ends further reporting.

// ---- variable arrays ----
TK_SPLDataType K_GetVArrayExecType(const void* value, TK_SPLDataType declared);
// Flags bit 1: counts data-tree objects; bit 2: a new record array gets a reference.
bool K_SetVArrayField(void* place, p3::HRef newValue, int32_t flags);
// The slot of the record array behind a variable; null when there is none.
void* K_GetRArrayVarPtr(void* place);
void K_SetRArrayVar(void* place, TK_RArray* array);
TK_RArray* K_MakeVArrayUnique(void* place);
// The record-array objects of the data tree: the slot of their array
// (TK_UDRArraySlotHooks); null when there is none.
void* K_UDRArraySlot(TN_UDBase* obj);

// ---- text ----
// The process-wide value tokenizer (blank, LF, CR, tab, ")" and "," as
// delimiters; "" '' () as bracket pairs, () nesting).
TK_Tokenizer& K_SPLValueTokenizer();
// A new tokenizer with the value tokenizer's sets.
TK_Tokenizer K_NewValueTokenizer(std::string_view text = {});
// Mode bit 1: records labelled name:value;.
void K_SPLValueToString(const void* value, TK_SPLDataType type, int32_t mode, std::string_view format,
                        TK_Tokenizer* tok, int32_t maxLen, uint32_t filterValue, uint32_t filterMask,
                        std::string& text);
std::string K_SPLValueToString(const void* value, TK_SPLDataType type, int32_t mode = 0,
                               std::string_view format = {});
void K_SPLValueFromString(void* value, std::string_view text, std::string& errText, TK_SPLDataType type);
// For copying many values of one type: the base code of a number or string
// type (aliases resolved) whose text K_AppendBaseValueText writes, or -1
// when only K_SPLValueToString knows the text. A caller resolves it once
// per field and then appends each value's text without temporaries.
int32_t K_SPLPlainTextCode(TK_SPLDataType type);
// Appends the text K_SPLValueToString gives a value of that base code.
void K_AppendBaseValueText(std::string& out, const void* value, int32_t code, std::string_view format);
// Writes the text of a field or element as one token: records, sets and
// arrays in parentheses; an empty text (a null or empty array) as "".
void K_PutValueToken(TK_Tokenizer& tok, const void* value, TK_SPLDataType type, const std::string& text);
// The text of two double-quote characters: a null date, array or reference.
inline constexpr std::string_view K_EmptyValueText = "\"\"";
// Texts of data-tree references (type 23): by default the path from the
// global root ("@:" cursor) and the object a path names; a program may install
// other forms (TK_UDRefTextHooks).

// ---- vectors; a step of -1 is the value size, a destination step of 0 the source step ----
void K_MoveSPLVector(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                     TK_SPLDataType type, int32_t mode = 0);
int32_t K_MoveSPLVectorBySIndex(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                                TK_SPLDataType type, int32_t mode, const int32_t* inds, int32_t iStep = 4);
int32_t K_MoveSPLVectorByDIndex(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                                TK_SPLDataType type, int32_t mode, const int32_t* inds, int32_t iStep = 4);
int32_t K_MoveSPLMatrixByIndexes(void* dst, int32_t dColStep, int32_t dRowStep, const void* src, int32_t sColStep,
                                 int32_t sRowStep, int32_t colCount, int32_t rowCount, TK_SPLDataType type,
                                 int32_t mode, const int32_t* colInds, const int32_t* rowInds,
                                 int32_t colIStep = 4, int32_t rowIStep = 4);
void K_BuildReorderInds(int32_t oldCount, const int32_t* newToOld, int32_t newCount, TN_IArray& srcInds,
                        TN_IArray& freeInds, TN_IArray& initInds);
bool K_CompareSPLVectors(const void* v1, int32_t step1, const void* v2, int32_t step2, int32_t count,
                         TK_SPLDataType type);
int32_t K_IndexOfSPLData(const void* value, const void* data, int32_t step, int32_t count, TK_SPLDataType type);
