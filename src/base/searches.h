// Searches over strided arrays: strings (exact, ignoring case, contained,
// by mask or by condition line), integers, a binary search with a compare
// method, and the interval of a value among ascending doubles. Used by the
// atlas's special values and the script list routines.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/array_types.h"
#include "base/pointer_sort.h"

// Flags: 4 the string matches the text as a wildcard mask; else 2 the string
// contains the text (with 1 case-sensitive); else 1 the string equals the
// text; else (0) equal ignoring Latin case. Strings are 4-byte string slots
// AStep bytes apart (0: packed).
int32_t K_IndexOfStringInArray(std::string_view AText, const p3::HString* AFirst, int32_t ACount,
                               int32_t AFlags, int32_t AStep = 4);
// Index of the first condition line (name condition text) that AText
// satisfies; -1 when none.
int32_t K_IndexOfConditionForText(std::string_view AText, const p3::HString* AFirst, int32_t ACount);
// First string from AStart up to AHigh (-1: the last) equal to AText ignoring Latin case.
int32_t K_IndexOfStringInSArray(const TN_SArray& AArray, std::string_view AText, int32_t AStart = 0,
                                int32_t AHigh = -1);
int32_t K_IndexOfIntegerInArray(int32_t AValue, const int32_t* AFirst, int32_t ACount, int32_t AStep = 4);
int32_t K_IndexOfIntegerInIArray(const TN_IArray& AArray, int32_t AValue, int32_t AStart = 0, int32_t AHigh = -1);
int32_t* K_GetIArrayFirstPtr(TN_IArray& AArray);

// Number of leading elements not greater than the key (elements sorted
// ascending by ACompare(key, element)); step 0 means 8.
int32_t K_BinarySearch(const void* AKey, const void* AFirst, int32_t ACount, TN_CompMethod ACompare,
                       int32_t AStep = 8);
// Number of bounds among elements 0..AHigh that are <= AValue.
int32_t K_DVIndOfInterval(const double* AFirst, int32_t AHigh, int32_t AStep, double AValue);
// Index i with V[i] <= AX < V[i+1] among ACount ascending doubles read every
// AStep bytes; 0 below the first, ACount-2 at or above the last; 0 when
// ACount < 2.
int32_t N_FindDoubleInterval(const void* AValues, int32_t ACount, int32_t AStep, double AX);
