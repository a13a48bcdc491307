// Searches over strided string, integer and double arrays, and the binary
// search by a compare method (see searches.h).
#include "base/searches.h"

#include <cstring>
#include <string>

#include "base/conditions.h"
#include "platform/text.h"

// Linear scans return the first matching index or -1. The binary searches instead return a
// position: K_BinarySearch and K_DVIndOfInterval count the leading elements not above the key, and
// N_FindDoubleInterval turns such a count into an interval index. Steps are byte distances, so one
// field can be searched across an array of records. Nothing here checks the sort order that the
// binary searches rely on.
int32_t K_IndexOfStringInArray(std::string_view AText, const p3::HString* AFirst, int32_t ACount,
                               int32_t AFlags, int32_t AStep) {
  if (AStep == 0) AStep = 4;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(AFirst);
  std::string upText;
  // Only the contained-ignoring-case test uses upText, so the text is upper-cased once here rather
  // than for each element.
  if ((AFlags & 2) && !(AFlags & 1)) upText = p3::UpperCase(AText);
  for (int32_t i = 0; i < ACount; ++i) {
    std::string_view s = reinterpret_cast<const p3::HString*>(b + int64_t(i) * AStep)->view();
    bool hit;
    if (AFlags & 4) {
      hit = K_MatchMask(s, AText, false);
    } else if (AFlags & 2) {
      hit = (AFlags & 1) ? s.find(AText) != std::string_view::npos
                         : p3::UpperCase(s).find(upText) != std::string::npos;
    } else if (AFlags & 1) {
      hit = s == AText;
    } else {
      hit = p3::SameText(s, AText);
    }
    if (hit) return i;
  }
  return -1;
}

// The roles are reversed here: the array holds the conditions and AText is the value tested, so
// the order of the lines decides which one wins.
int32_t K_IndexOfConditionForText(std::string_view AText, const p3::HString* AFirst, int32_t ACount) {
  for (int32_t i = 0; i < ACount; ++i)
    if (K_CheckTextByCondition(AText, AFirst[i].view())) return i;
  return -1;
}

int32_t K_IndexOfStringInSArray(const TN_SArray& AArray, std::string_view AText, int32_t AStart, int32_t AHigh) {
  // A negative or too large AHigh becomes the last index; an AStart beyond it skips the loop and
  // gives -1.
  int32_t high = AHigh < 0 || AHigh > AArray.High() ? AArray.High() : AHigh;
  for (int32_t i = AStart < 0 ? 0 : AStart; i <= high; ++i)
    if (p3::SameText(AArray.data()[i].view(), AText)) return i;
  return -1;
}

int32_t K_IndexOfIntegerInArray(int32_t AValue, const int32_t* AFirst, int32_t ACount, int32_t AStep) {
  if (AStep == 0) AStep = 4;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(AFirst);
  for (int32_t i = 0; i < ACount; ++i) {
    int32_t v;
    // Copying the bytes lets a step place the integer at an unaligned address.
    std::memcpy(&v, b + int64_t(i) * AStep, 4);
    if (v == AValue) return i;
  }
  return -1;
}

int32_t K_IndexOfIntegerInIArray(const TN_IArray& AArray, int32_t AValue, int32_t AStart, int32_t AHigh) {
  int32_t high = AHigh < 0 || AHigh > AArray.High() ? AArray.High() : AHigh;
  for (int32_t i = AStart < 0 ? 0 : AStart; i <= high; ++i)
    if (AArray.data()[i] == AValue) return i;
  return -1;
}

int32_t* K_GetIArrayFirstPtr(TN_IArray& AArray) { return AArray.Length() > 0 ? AArray.data() : nullptr; }

// Equal elements send the search right, so the result lies just past the last equal one: key 20 in
// 10, 20, 20, 30 gives 3. To test for presence, compare the element before the result. An ACount
// of 0 gives 0.
int32_t K_BinarySearch(const void* AKey, const void* AFirst, int32_t ACount, TN_CompMethod ACompare,
                       int32_t AStep) {
  if (AStep == 0) AStep = 8;
  const uint8_t* b = static_cast<const uint8_t*>(AFirst);
  int32_t lo = 0, hi = ACount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (ACompare(AKey, b + int64_t(mid) * AStep) < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return lo;
}

// AHigh is the last index, not a count; -1 means no elements and gives 0.
int32_t K_DVIndOfInterval(const double* AFirst, int32_t AHigh, int32_t AStep, double AValue) {
  if (AStep == 0) AStep = 8;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(AFirst);
  int32_t lo = 0, hi = AHigh;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    double v;
    std::memcpy(&v, b + int64_t(mid) * AStep, 8);
    if (AValue - v < 0)  // the ascending double comparison of key and element
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return lo;
}

int32_t N_FindDoubleInterval(const void* AValues, int32_t ACount, int32_t AStep, double AX) {
  // One value bounds no interval, and ACount - 2 would be negative below.
  if (ACount < 2) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(AValues);
  auto at = [&](int32_t i) {
    double v;
    std::memcpy(&v, b + int64_t(i) * AStep, 8);
    return v;
  };
  // Number of values <= AX, minus one, kept within 0 .. ACount-2.
  int32_t lo = 0, hi = ACount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (AX < at(mid))
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // For 0, 10, 20: AX 10 leaves lo 2, giving 1; AX 25 leaves lo 3, and the 2 is cut to 1; AX -5
  // gives -1, raised to 0.
  int32_t r = lo - 1;
  if (r < 0) r = 0;
  if (r > ACount - 2) r = ACount - 2;
  return r;
}
