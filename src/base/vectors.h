// Strided vectors and index arrays: gathers and scatters of raw elements by
// index arrays (an index below 0 means "no element"), strided copies of 8-
// and 4-byte elements, the exchange of two references, inverse, split and
// complement of index arrays, double sort indexes, rounding, and element-wise
// expressions over double vectors. Used by record arrays, typed values, class
// breaks and the SPL vector routines.
//
// Step conventions of the move routines: a step of -1 means the element
// size; a destination step of 0 means the source step. Index arrays are
// 32-bit integers read every index step bytes (0 or -1: packed, 4 bytes).
#pragma once
#include <cstdint>
#include <utility>

#include "base/array_types.h"

void K_MoveVector(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                  int32_t ACount);
// Gather: destination j := source Inds[j] (Inds[j] >= 0). Returns the number copied.
int32_t K_MoveVectorBySIndex(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                             int32_t ACount, const int32_t* AInds, int32_t AIndStep = 4);
// Scatter: destination Inds[j] := source j (Inds[j] >= 0). Returns the number copied.
int32_t K_MoveVectorByDIndex(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                             int32_t ACount, const int32_t* AInds, int32_t AIndStep = 4);
// Destination row k := source row RowInds[k] (or k without row indexes),
// whole or gathered by the column indexes. Returns the number of elements copied.
int32_t K_MoveMatrixByIndexes(void* ADst, int32_t ADColStep, int32_t ADRowStep, const void* ASrc,
                              int32_t ASColStep, int32_t ASRowStep, int32_t AElemSize, int32_t AColCount,
                              int32_t ARowCount, const int32_t* AColInds, const int32_t* ARowInds,
                              int32_t AColIndStep = 4, int32_t ARowIndStep = 4);
// String assignment (reference counted) of ACount 4-byte string slots.
void K_MoveStrings(p3::HString* ADst, int32_t ADStep, const p3::HString* ASrc, int32_t ASStep, int32_t ACount);
// Reverses ACount elements in place (step 0: the element size).
void K_ReverseElements(void* AStart, int32_t AElemSize, int32_t ACount, int32_t AStep);
// Exchanges two object references.
template <class T>
void N_SwapObjRefs(T& A, T& B) {
  std::swap(A, B);
}

// Copy ACount elements of 8 (4) bytes taken every AStep elements from ASrc
// into consecutive elements of ADst.
void N_Copy8BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount);
void N_Copy4BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount);

// Element i := AFirst + i * AInc, every AStep bytes (0: packed).
void K_FillIntsBySequence(int32_t* AStart, int32_t ACount, int32_t AStep, int32_t AFirst, int32_t AInc);
// ABack (ABackLength entries) := -1, then ABack[Inds[j]] := j (or Inds[j]).
// Returns the number of indexes >= 0; an index >= ABackLength raises
// ERangeError before anything is written.
int32_t K_BuildBackIndex0(const int32_t* AInds, int32_t ACount, int32_t* ABack, int32_t ABackLength,
                          bool AStorePositions);
int32_t K_BuildBackIndex(const int32_t* AInds, int32_t ACount, int32_t* ABack, int32_t ABackLength);
// Writes the positions of negative indexes, the positions and the values of
// the others, each from the start of its buffer (a null buffer is skipped).
int32_t K_SplitIndexes(int32_t* ANegPositions, int32_t* APosPositions, int32_t* APosValues,
                       const int32_t* AInds, int32_t ACount);
// The indexes of 0 .. AN-1 missing from the list: AN entries (i or -1 at the
// listed ones), or with ACompress only the missing ones ascending.
void K_BuildComplementInds(TN_IArray& AResult, const int32_t* AInds, int32_t AIndCount, int32_t AN,
                           bool ACompress);
// For each string, the index of the first key equal to it (case-sensitive),
// -1 for an empty or unknown string. Returns the number found.
int32_t K_BuildIndsByStrings(int32_t* AResInds, const p3::HString* AStrings, int32_t ACount,
                             const p3::HString* AKeys, int32_t AKeyCount);
// Sorts element addresses by the double at AOffset (through N_CompFuncsObj).
void K_SortPtrsByDouble(TN_PArray& APtrs, bool ADescending, int32_t AOffset);
// AResInds (ACount entries) := element indexes in the order of the double at
// AOffset of elements AStep bytes apart.
void K_BuildDoubleSortIndex(int32_t* AResInds, const void* AElems, int32_t ACount, bool ADescending,
                            int32_t AStep, int32_t AOffset);
// Each double := nearest multiple of 10^-ADigits (halves to even); nothing
// for ADigits >= 100; step 0 means 8.
void K_RoundDoubles(void* AStart, int32_t ACount, int32_t AStep, int32_t ADigits);

// Double vectors (AR may be one of the inputs).
void K_DVAddExpr(double* AR, int32_t ACount, const double* AV, const double* AC, double AB, double AA);
void K_DVMultExpr(double* AR, int32_t ACount, const double* AV1, const double* AV2, double AX);
void K_DVDivExpr(double* AR, int32_t ACount, const double* AV1, const double* AV2, double AX);
void K_DVCUSumExpr(double* AR, int32_t ACount, const double* AV, double AX);
void K_DVAbsExpr(double* AR, int32_t ACount, const double* AV, double AX);
double K_DVSum(const void* AStart, int32_t ACount, int32_t AStep);
int32_t K_DVIndOfMax(const void* AStart, int32_t ACount, int32_t AStep);
