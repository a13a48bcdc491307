// Packed item codes: packing and runs of code words, and their text form.
#include "geo/layer_codes.h"

#include "base/byte_blocks.h"
#include "platform/exceptions.h"
#include "platform/format.h"

int32_t N_PackCode(int32_t CDimInd, int32_t Code) {
  // The unsigned casts let one comparison reject negative values too.
  P3_ASSERT(uint32_t(CDimInd) <= uint32_t(N_MaxCDimInd), "Bad CDimInd!");
  P3_ASSERT(uint32_t(Code) <= uint32_t(N_MaxItemCode), "Bad Code!");
  // The dimension sits above the low 24 bits: dimension 1 with code 5 gives 0x01000005.
  return int32_t((uint32_t(CDimInd) << 24) | uint32_t(Code));
}

void N_UnpackCode(int32_t Word, int32_t& CDimInd, int32_t& Code) {
  CDimInd = N_CodeDim(Word);
  Code = N_CodeValue(Word);
}

// Pos moves past the run, so the run starts at Pos - Len and repeated calls walk the whole array.
int32_t N_NextCodesRun(const int32_t* Words, int32_t Count, int32_t& Pos, int32_t& Len) {
  if (Pos >= Count) {
    Len = 0;
    // At the end of the words, 256 also stops N_FindCodesRun for every Dim below it.
    return 256;
  }
  const int32_t dim = N_CodeDim(Words[Pos]);
  const int32_t start = Pos;
  while (Pos < Count && N_CodeDim(Words[Pos]) == dim) ++Pos;
  Len = Pos - start;
  return dim;
}

// Relies on runs in ascending dimension order: with runs of 0 and 2, a search for 1 stops at 2
// with Len 0. Pos ends after the last run read, found or not.
void N_FindCodesRun(const int32_t* Words, int32_t Count, int32_t Dim, int32_t& Pos, int32_t& Len) {
  Pos = 0;
  for (;;) {
    const int32_t dim = N_NextCodesRun(Words, Count, Pos, Len);
    if (dim == Dim) return;
    if (dim > Dim) {
      Len = 0;
      return;
    }
  }
}

void N_AppendCodesStr(std::string& Out, const int32_t* Words, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    p3::AppendInt(Out, N_CodeDim(Words[i]));
    Out += ' ';
    p3::AppendInt(Out, N_CodeValue(Words[i]));
    Out += ' ';
  }
}

std::string N_CodesToStr(const int32_t* Words, int32_t Count) {
  std::string s;
  // A negative Count is taken as 0, since the cast would turn it into a huge size.
  s.reserve(size_t(Count > 0 ? Count : 0) * 10);
  N_AppendCodesStr(s, Words, Count);
  return s;
}

namespace {
// Calls f with each integer of Text up to the first word that is not one;
// gives their number.
template <class F>
int32_t ForEachCodeInt(std::string_view Text, F&& f) {
  int32_t count = 0;
  size_t pos = 0;
  for (;;) {
    while (pos < Text.size() && static_cast<unsigned char>(Text[pos]) <= ' ') ++pos;
    if (pos >= Text.size()) break;
    size_t end = pos;
    while (end < Text.size() && static_cast<unsigned char>(Text[end]) > ' ') ++end;
    int32_t v;
    // Parsing ends at the first bad word without an error, so "1 5 x 7" counts as two integers.
    if (!p3::TryStrToInt(Text.substr(pos, end - pos), v)) break;
    f(count++, v);
    pos = end;
  }
  return count;
}
}  // namespace

// Returns the number of codes written. Codes is grown when needed but not cut back, so it can be
// longer than the result.
int32_t N_StrToCodes(std::string_view Text, TN_IArray& Codes) {
  // a first pass counts the integers, so that nothing is kept on the side
  int32_t first = 0;
  const int32_t ni = ForEachCodeInt(Text, [&](int32_t i, int32_t v) {
    if (i == 0) first = v;
  });
  int32_t n = 0;
  auto put = [&](int32_t word) {
    if (n >= Codes.Length()) Codes.SetLength(N_NewCapacity(Codes.Length(), n + 1));
    Codes[n++] = word;
  };
  if (ni == 1) {
    // A lone number is a code of dimension 0, and a lone -1 gives no codes.
    if (first != -1) put(N_PackCode(0, first));
    return n;
  }
  // Otherwise the integers are dimension and code pairs: "1 5 2 7" gives two words, and empty text
  // passes with none.
  P3_ASSERT(ni % 2 == 0, "Bad Code!");
  int32_t dim = 0;
  ForEachCodeInt(Text, [&](int32_t i, int32_t v) {
    if (i % 2 == 0) dim = v;
    else put(N_PackCode(dim, v));
  });
  return n;
}
