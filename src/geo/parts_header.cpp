// Parts headers (writing, reading and rewriting their little-endian
// entries) and ring assembly from the bounding lines of a lines layer.
#include "geo/parts_header.h"

#include <type_traits>

#include "geo/line_edits.h"
#include "geo/lines_layer.h"
#include "platform/exceptions.h"

// Packs part offsets into the front of a line's own coordinate slots and joins lines into rings.
// The header is a width byte and N + 2 integers, rounded up to whole slots with at least one byte
// spare. The width is chosen so that T plus the header's slots still fits: N 2, T 100, E 8 gives
// width 1 and one slot. The writer and the accessors share this layout, while ring assembly asks
// the layer for each line's points and so skips any header.
TN_PartsHeaderSize N_PartsHeaderSize(int32_t N, int32_t T, int32_t E) {
  if (T < 252 - (N + 2) / E) return {1, (N + 3) / E + 1};
  if (T < 65532 - (2 * (N + 2)) / E) return {2, (2 * N + 5) / E + 1};
  return {4, (4 * N + 9) / E + 1};
}

namespace {
void PutLE(uint8_t* p, int32_t w, uint32_t v) {
  for (int32_t b = 0; b < w; ++b) p[b] = uint8_t(v >> (8 * b));
}
int32_t CheckedWidth(const uint8_t* header) {
  const int32_t w = header[0];
  P3_ASSERT(w == 1 || w == 2 || w == 4, "Bad IntType");
  return w;
}
}  // namespace

int32_t N_PutPartsHeader(void* Dst, const int32_t* O, int32_t N, int32_t E) {
  if (N <= 0) return 0;
  const TN_PartsHeaderSize s = N_PartsHeaderSize(N, O[N], E);
  auto* p = static_cast<uint8_t*>(Dst);
  p[0] = uint8_t(s.Width);
  PutLE(p + 1, s.Width, uint32_t(N));
  // Offsets are stored counted from the header's start: with one header slot, 0, 60, 100 become 1,
  // 61, 101.
  for (int32_t k = 0; k <= N; ++k) PutLE(p + 1 + (k + 1) * s.Width, s.Width, uint32_t(O[k] + s.Slots));
  return s.Slots;
}

int32_t N_GetPartsHeaderInt(const uint8_t* Header, int32_t Ind) {
  const int32_t w = CheckedWidth(Header);
  const uint8_t* p = Header + 1 + Ind * w;
  switch (w) {
    case 1:
      return p[0];
    case 2:
      return int32_t(p[0] | (p[1] << 8));
    default:
      return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
  }
}

void N_SetPartsHeaderInt(uint8_t* Header, int32_t Ind, int32_t Value) {
  const int32_t w = CheckedWidth(Header);
  // The width is fixed when the header is written; Value must fit it, as higher bytes are dropped.
  PutLE(Header + 1 + Ind * w, w, uint32_t(Value));
}

namespace {
// The ring assembly of both precisions: Slots is the layer's array of the
// result's point type, Append the appending rule of that type.
template <class TArr, class Append>
void AssembleRing(TN_ULines& Lines, const TArr& Slots, const TN_IArray& L, int32_t F, int32_t K, TArr& Res,
                  Append append) {
  // the line's points (a one-part line may carry a header)
  auto get = [&](int32_t item, TArr& a) {
    int32_t first, count;
    Lines.GetItemPartInds(item, 0, count, first);
    a.SetLength(count);
    for (int32_t i = 0; i < count; ++i) a[i] = Slots[int64_t(first) + i];
  };
  Res.SetLength(0);
  TArr A, B;
  typename std::remove_reference_t<decltype(A[0])> last{};
  for (int32_t j = F; j < F + K; ++j) {
    get(L[j], A);
    bool reverse = false;
    const int32_t n = A.Length();
    if (j == F) {
      // The first line has no predecessor, so it is turned when its start touches either end of
      // the second. With two lines both ends touch, which decides nothing, so the stored direction
      // stays.
      if (K > 2 && n > 0) {
        get(L[F + 1], B);
        if (B.Length() > 0) reverse = B[0] == A[0] || B[B.Length() - 1] == A[0];
      }
    } else if (n > 0) {
      // The comparison is exact, and a line whose start differs from last is reversed without
      // testing its other end.
      reverse = !(A[0] == last);
    }
    // An empty line leaves last as it was, so the next one still joins the previous points.
    if (n > 0) last = reverse ? A[0] : A[n - 1];
    append(Res, A, reverse);
  }
}
}  // namespace

void N_GetRingFCoords(TN_ULines& Lines, const TN_IArray& L, int32_t F, int32_t K, TN_FPArray& Res) {
  P3_ASSERT(K >= 1, "Bad Ring");
  P3_ASSERT(Lines.WLCType == 0, "Bad Coords Type");
  AssembleRing(Lines, Lines.FCoords, L, F, K, Res, N_AppendFPoints);
}

void N_GetRingDCoords(TN_ULines& Lines, const TN_IArray& L, int32_t F, int32_t K, TN_DPArray& Res) {
  P3_ASSERT(K >= 1, "Bad Ring");
  P3_ASSERT(Lines.WLCType == 1, "Bad Coords Type");
  AssembleRing(Lines, Lines.DCoords, L, F, K, Res, N_AppendDPoints);
}
