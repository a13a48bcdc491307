// The library's general sort of fixed-size elements (a merge sort of element
// addresses by a compare function), its ready compare functions, and the
// colour and numeric helpers shared by geometry, map layers, charts and the
// drawing library. Colours are 0x00BBGGRR (red in the low byte).
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Compare function: AParam is the caller's parameter without bit 16 (the
// ready functions take it as the byte offset of the compared field).
using TN_CompFunc = int32_t (*)(int32_t AParam, const void* APtr1, const void* APtr2);

// Bit 16 of a sort parameter asks for descending order.
constexpr int32_t N_SortDescending = 0x10000;

// Sorts element addresses in place; equal elements leave in the reverse of
// their input order (ascending and descending alike).
void N_SortElemPtrs(TN_PArray& APtrs, int32_t AParam, TN_CompFunc ACompare);
// The same over native addresses (elements need not live in the system heap).
void N_SortNativeElemPtrs(const void** APtrs, int64_t ACount, int32_t AParam, TN_CompFunc ACompare);
// APtrs becomes ANum addresses APElems + I * AElemSize (elements in the system heap).
void N_BuildElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, TN_PArray& APtrs);
void N_GetSortedElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_PArray& APtrs);
// AInds (length ANum) gets the element index found at each sorted position.
void N_GetSortedElemInds(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_IArray& AInds);
// Sorts ANum elements of AElemSize bytes in place; ANum <= 0 does nothing.
void N_SortElements(void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam, TN_CompFunc ACompare);

int32_t N_CompareDoubles(int32_t AParam, const void* APtr1, const void* APtr2);  // NaN: -1
int32_t N_Compare3Ints(int32_t AParam, const void* APtr1, const void* APtr2);
int32_t N_Compare4Ints(int32_t AParam, const void* APtr1, const void* APtr2);

// ---- colours ----
// 5-6-5 word: red bits 0..4, green 5..10, blue 11..15.
uint16_t N_ColorTo16Bit(int32_t AColor);
int32_t N_16BitToColor(uint16_t AWord);
int32_t N_RoundColorTo16Bit(int32_t AColor);
// Every component Round((1 - ACoef) * c1 + ACoef * c2), halves to even,
// limited to 0..255.
int32_t N_MixColors(int32_t AColor1, int32_t AColor2, double ACoef);
// Writes ANum colours drawn or enumerated from the box spanned by the two
// colours (modes 0..4); draws come from the process-wide generator.
void N_GenRandomColors(int32_t AMode, int32_t AColor1, int32_t AColor2, int32_t* APColors, int32_t ANum);
// The standard colour tables, filled by the drawing library at start-up:
// table 0 the 125-colour cube, table 1 the eight basic colours, table 2
// random colours.
extern TN_AIArray N_StdColors;
// Colour AIndex mod length of table 1 (AFlags bit 4) or table 0.
int32_t N_GetStdColor(int32_t AIndex, int32_t AFlags);

// ---- numbers ----
double N_NormAngle360(double AAngle);  // into [0, 360)
// AShares[I] := |value I| scaled so that they sum to ATotal (ATotal / ANum
// each when all are 0); AShares is lengthened to ANum when shorter.
void N_AbsValuesToShares(TN_DArray& AShares, const double* APValues, int32_t ANum, double ATotal);
