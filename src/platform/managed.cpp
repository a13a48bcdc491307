// Raw string and array blocks behind HString and HArray.
#include "platform/managed.h"

#include <algorithm>

#include "platform/unzeroed_arrays.h"

namespace p3 {

namespace {
constexpr uint32_t kPrefix = 8;  // refs and length before the data
}

HRef hstr::New(const char* s, size_t n) {
  if (n == 0) return 0;
  if (n > INT32_MAX - 16) throw EOutOfMemory();
  auto* b = static_cast<uint8_t*>(HeapAlloc(kPrefix + n + 1));
  HeapSetKind(b, kHeapKindString);
  int32_t hdr[2] = {1, int32_t(n)};
  std::memcpy(b, hdr, 8);
  if (s) std::memcpy(b + kPrefix, s, n);
  else std::memset(b + kPrefix, 0, n);
  b[kPrefix + n] = 0;
  return HeapRef(b + kPrefix);
}

void hstr::Release(HRef r) {
  if (r && --Refs(r) == 0) HeapFree(HeapPtr(r - kPrefix));
}

char* HString::UniqueData() {
  if (r_ && hstr::Refs(r_) > 1) {
    HRef n = hstr::New(hstr::Chars(r_), size_t(hstr::Length(r_)));
    hstr::Release(r_);
    r_ = n;
  }
  return r_ ? reinterpret_cast<char*>(HeapPtr(r_)) : nullptr;
}

void HString::SetLength(size_t n) {
  size_t old = size();
  if (n == old) { UniqueData(); return; }
  if (n == 0) { hstr::Release(r_); r_ = 0; return; }
  if (n > size_t(INT32_MAX) - 16) throw EOutOfMemory();
  if (r_ && hstr::Refs(r_) == 1) {
    auto* b = static_cast<uint8_t*>(HeapRealloc(HeapPtr(r_ - kPrefix), kPrefix + n + 1));
    if (n > old) std::memset(b + kPrefix + old, 0, n - old);
    b[kPrefix + n] = 0;
    int32_t len = int32_t(n);
    std::memcpy(b + 4, &len, 4);
    r_ = HeapRef(b + kPrefix);
    return;
  }
  HRef nr = hstr::New(nullptr, n);
  std::memcpy(HeapPtr(nr), hstr::Chars(r_), old < n ? old : n);
  hstr::Release(r_);
  r_ = nr;
}

HString& HString::Append(std::string_view s) {
  if (s.empty()) return *this;
  if (!r_) { r_ = hstr::New(s.data(), s.size()); return *this; }
  size_t old = size();
  if (hstr::Refs(r_) > 1 || s.size() > size_t(INT32_MAX) - 16 - old) {
    std::string tmp(s);  // s may point into this string's block, which goes
    SetLength(old + tmp.size());
    std::memcpy(UniqueData() + old, tmp.data(), tmp.size());
    return *this;
  }
  // Unique: the block's size asked is the string's capacity; it grows by half
  // again when full, so appending piece by piece is amortised. s is taken by
  // offset when it lies in this string itself (the block may move).
  const char* chars = hstr::Chars(r_);
  const bool self = s.data() >= chars && s.data() < chars + old;
  const size_t from = self ? size_t(s.data() - chars) : 0;
  const size_t n = old + s.size();
  auto* b = static_cast<uint8_t*>(HeapPtr(r_ - kPrefix));
  size_t cap = HeapBlockSizeOfLive(b);
  if (kPrefix + n + 1 > cap) {
    // Doubles small strings, adds half to larger ones; the block then asks
    // for all its class holds, so that room is used before the next move.
    size_t want = std::max(kPrefix + n + 1, cap < 65536 ? cap * 2 : cap + cap / 2);
    if (want > size_t(INT32_MAX)) want = kPrefix + n + 1;
    b = static_cast<uint8_t*>(HeapRealloc(b, want));
    size_t room = std::min(HeapBlockCapacity(b), size_t(INT32_MAX));
    if (room > want) b = static_cast<uint8_t*>(HeapRealloc(b, room));
  }
  std::memcpy(b + kPrefix + old, self ? reinterpret_cast<const char*>(b + kPrefix + from) : s.data(), s.size());
  b[kPrefix + n] = 0;
  int32_t len = int32_t(n);
  std::memcpy(b + 4, &len, 4);
  r_ = HeapRef(b + kPrefix);
  return *this;
}

HRef hdyn::NewUnzeroed(size_t elemSize, int64_t count) {
  if (count <= 0) return 0;
  if (count > INT32_MAX || elemSize > (uint64_t(4) << 30) / uint64_t(count)) throw EOutOfMemory();
  auto* b = static_cast<uint8_t*>(HeapAlloc(kPrefix + elemSize * size_t(count)));
  HeapSetKind(b, kHeapKindDynArray);
  int32_t hdr[2] = {1, int32_t(count)};
  std::memcpy(b, hdr, 8);
  return HeapRef(b + kPrefix);
}

HRef hdyn::New(size_t elemSize, int64_t count) {
  const HRef r = NewUnzeroed(elemSize, count);
  if (r) std::memset(HeapPtr(r), 0, elemSize * size_t(count));
  return r;
}

void hdyn::FreeBlock(HRef r) {
  if (r) HeapFree(HeapPtr(r - kPrefix));
}

HRef hdyn::Resize(HRef r, size_t elemSize, int64_t newLength) {
  if (newLength <= 0) { FreeBlock(r); return 0; }
  if (!r) return New(elemSize, newLength);
  if (newLength > INT32_MAX || elemSize > (uint64_t(4) << 30) / uint64_t(newLength)) throw EOutOfMemory();
  int64_t old = Length(r);
  auto* b = static_cast<uint8_t*>(HeapRealloc(HeapPtr(r - kPrefix), kPrefix + elemSize * size_t(newLength)));
  if (newLength > old) std::memset(b + kPrefix + elemSize * size_t(old), 0, elemSize * size_t(newLength - old));
  int32_t len = int32_t(newLength);
  std::memcpy(b + 4, &len, 4);
  return HeapRef(b + kPrefix);
}

}  // namespace p3
