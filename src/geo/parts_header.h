// The parts header a multi-part line keeps in its first coordinate slots
// (width byte, part count, part offsets; little-endian) and the assembly of
// a ring's closed point sequence from the lines that bound it. Used by the
// lines layer, the contours layer and the contour builder.
#pragma once
#include <cstdint>

#include "base/array_types.h"

class TN_ULines;

// The header's size in slots and integer width for N parts of T points in
// slots of E bytes.
struct TN_PartsHeaderSize {
  int32_t Width;  // 1, 2 or 4
  int32_t Slots;  // header size in slots
};
TN_PartsHeaderSize N_PartsHeaderSize(int32_t N, int32_t T, int32_t E);

// Writes the header of N parts with offsets O[0..N] (O[0] = 0) at Dst,
// little-endian, and returns its size in slots of E bytes; N <= 0 writes
// nothing and returns 0. The bytes written are (N + 2) * W + 1.
int32_t N_PutPartsHeader(void* Dst, const int32_t* O, int32_t N, int32_t E);

// Reads entry Ind (0 = the part count, k + 1 = offset k) of a header of
// width W; a width other than 1, 2 or 4 raises "Bad IntType".
int32_t N_GetPartsHeaderInt(const uint8_t* Header, int32_t Ind);
void N_SetPartsHeaderInt(uint8_t* Header, int32_t Ind, int32_t Value);

// The closed point sequence of the ring bounded by the lines L[F..F+K-1] of
// a single (F) or double (D) lines layer, each line oriented to continue
// where the previous one ended. "Bad Ring" for K < 1, "Bad Coords Type" for
// a layer of the other precision.
void N_GetRingFCoords(TN_ULines& Lines, const TN_IArray& L, int32_t F, int32_t K, TN_FPArray& Res);
void N_GetRingDCoords(TN_ULines& Lines, const TN_IArray& L, int32_t F, int32_t K, TN_DPArray& Res);
