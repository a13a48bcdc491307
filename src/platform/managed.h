// Managed 4-byte values on the system heap: the reference-counted,
// copy-on-write 8-bit string HString, the reference-counted dynamic array
// HArray<T> and the 4-byte pointer HPtr<T>. Each is exactly one HRef wide, so
// records, arrays and stack entries hold them in 4 bytes; a zero value is the
// empty string, the empty array and nil.
//
// String block: [i32 refs][i32 length][chars][#0]; the HRef names the chars.
// Array block:  [i32 refs][i32 length][elements]; the HRef names element 0.
// Arrays share on copy and become unique on SetLength (the platform's dynamic
// array rules); strings are copied on the first change of a shared one.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/exceptions.h"
#include "platform/heap.h"

namespace p3 {

// ---- raw string and array blocks, for code that handles 4-byte slots by type ----
namespace hstr {
HRef New(const char* s, size_t n);     // refs 1; n == 0 gives nil
inline int32_t& Refs(HRef r) { return *reinterpret_cast<int32_t*>(HeapPtr(r - 8)); }
inline int32_t Length(HRef r) { return r ? *reinterpret_cast<int32_t*>(HeapPtr(r - 4)) : 0; }
inline const char* Chars(HRef r) { return r ? reinterpret_cast<const char*>(HeapPtr(r)) : ""; }
inline void AddRef(HRef r) { if (r) ++Refs(r); }
void Release(HRef r);                  // frees on the last reference
}  // namespace hstr

namespace hdyn {
// New array block of count zeroed elements, refs 1; count 0 gives nil.
HRef New(size_t elemSize, int64_t count);
inline int32_t& Refs(HRef r) { return *reinterpret_cast<int32_t*>(HeapPtr(r - 8)); }
inline int32_t Length(HRef r) { return r ? *reinterpret_cast<int32_t*>(HeapPtr(r - 4)) : 0; }
inline void AddRef(HRef r) { if (r) ++Refs(r); }
// Drops one reference; true when it was the last (the caller then finalises
// the elements and calls FreeBlock).
inline bool DecRef(HRef r) { return r && --Refs(r) == 0; }
void FreeBlock(HRef r);
// Resizes an unshared block in place or by moving it; new elements are zero.
// Length 0 frees it and gives nil.
HRef Resize(HRef r, size_t elemSize, int64_t newLength);
}  // namespace hdyn

// ---- HString ----
class HString {
public:
  HString() = default;
  HString(const char* s) : r_(s ? hstr::New(s, std::strlen(s)) : 0) {}
  HString(const char* s, size_t n) : r_(hstr::New(s, n)) {}
  HString(std::string_view s) : r_(hstr::New(s.data(), s.size())) {}
  HString(const std::string& s) : r_(hstr::New(s.data(), s.size())) {}
  HString(const HString& o) : r_(o.r_) { hstr::AddRef(r_); }
  HString(HString&& o) noexcept : r_(o.r_) { o.r_ = 0; }
  ~HString() { hstr::Release(r_); }
  HString& operator=(const HString& o) {
    hstr::AddRef(o.r_);
    hstr::Release(r_);
    r_ = o.r_;
    return *this;
  }
  HString& operator=(HString&& o) noexcept {
    if (this != &o) { hstr::Release(r_); r_ = o.r_; o.r_ = 0; }
    return *this;
  }
  HString& operator=(std::string_view s) { return *this = HString(s); }

  size_t size() const { return size_t(hstr::Length(r_)); }
  size_t length() const { return size(); }
  bool empty() const { return r_ == 0; }
  const char* c_str() const { return hstr::Chars(r_); }
  const char* data() const { return hstr::Chars(r_); }
  std::string_view view() const { return {hstr::Chars(r_), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  char operator[](size_t i) const { CheckIndex(int64_t(i), int64_t(size())); return data()[i]; }

  // Writable characters: copies a shared string first.
  char* UniqueData();
  // New characters are #0; copies a shared string first.
  void SetLength(size_t n);
  // Appends in place while the block has room (its size asked is the
  // capacity); a shared, nil or full string takes the slow path, which grows
  // the block by half again so appends are amortised.
  HString& operator+=(std::string_view s) {
    if (r_ && !s.empty()) {
      // refs and length are read one by one: the length was just stored alone.
      uint8_t* b = static_cast<uint8_t*>(HeapPtr(r_)) - 8;
      int32_t refs, len;
      std::memcpy(&refs, b, 4);
      std::memcpy(&len, b + 4, 4);
      size_t n = size_t(len) + s.size();
      if (refs == 1 && n + 9 <= HeapBlockSizeOfLive(b)) {
        std::memcpy(b + 8 + len, s.data(), s.size());  // s may lie in [0, length): no overlap
        b[8 + n] = 0;
        len = int32_t(n);
        std::memcpy(b + 4, &len, 4);
        return *this;
      }
    }
    return Append(s);
  }
  int32_t RefCount() const { return r_ ? hstr::Refs(r_) : 0; }

  // The 4-byte slot value. FromRef adds a reference; Detach hands the
  // reference over to the caller and leaves this string empty.
  HRef Ref() const { return r_; }
  static HString FromRef(HRef r) { HString s; s.r_ = r; hstr::AddRef(r); return s; }
  HRef Detach() { HRef r = r_; r_ = 0; return r; }

private:
  HString& Append(std::string_view s);
  HRef r_ = 0;
};
static_assert(sizeof(HString) == 4);

inline bool operator==(const HString& a, const HString& b) { return a.Ref() == b.Ref() || a.view() == b.view(); }
inline bool operator==(const HString& a, std::string_view b) { return a.view() == b; }
inline bool operator==(const HString& a, const char* b) { return a.view() == std::string_view(b); }
inline auto operator<=>(const HString& a, const HString& b) { return a.view() <=> b.view(); }
inline HString operator+(const HString& a, std::string_view b) { HString r(a); r += b; return r; }

// ---- HArray<T> ----
template <class T>
inline constexpr bool kIsManaged = !std::is_trivially_copyable_v<T>;

template <class T>
class HArray {
  static_assert(alignof(T) <= 8, "heap blocks are 8-aligned");
public:
  using value_type = T;
  HArray() = default;
  explicit HArray(int64_t n) { SetLength(n); }
  HArray(std::initializer_list<T> l) {
    SetLength(int64_t(l.size()));
    int32_t i = 0;
    for (const T& v : l) data()[i++] = v;
  }
  HArray(const HArray& o) : r_(o.r_) { hdyn::AddRef(r_); }
  HArray(HArray&& o) noexcept : r_(o.r_) { o.r_ = 0; }
  ~HArray() { Release(r_); }
  HArray& operator=(const HArray& o) {
    hdyn::AddRef(o.r_);
    Release(r_);
    r_ = o.r_;
    return *this;
  }
  HArray& operator=(HArray&& o) noexcept {
    if (this != &o) { Release(r_); r_ = o.r_; o.r_ = 0; }
    return *this;
  }

  int32_t Length() const { return hdyn::Length(r_); }
  int32_t High() const { return Length() - 1; }
  size_t size() const { return size_t(Length()); }
  bool empty() const { return r_ == 0; }
  T* data() { return static_cast<T*>(HeapPtr(r_)); }
  const T* data() const { return static_cast<const T*>(HeapPtr(r_)); }
  T& operator[](int64_t i) { CheckIndex(i, Length()); return data()[i]; }
  const T& operator[](int64_t i) const { CheckIndex(i, Length()); return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + Length(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + Length(); }

  // The platform's SetLength: the array becomes unique (a shared one is
  // copied), keeps min(old, new) elements; new elements are zero (empty).
  void SetLength(int64_t n) {
    if (n < 0) throw ERangeError();
    if (n > INT32_MAX) throw EOutOfMemory();
    if (r_ && hdyn::Refs(r_) > 1) {
      HRef nr = hdyn::New(sizeof(T), n);
      int64_t keep = n < Length() ? n : Length();
      CopyElems(static_cast<T*>(HeapPtr(nr)), data(), keep);
      Release(r_);
      r_ = nr;
      return;
    }
    if constexpr (kIsManaged<T>) {
      for (int64_t i = n; i < Length(); ++i) data()[i].~T();
    }
    r_ = hdyn::Resize(r_, sizeof(T), n);
  }
  // A unique copy of elements [from, from+count) (the platform's Copy).
  HArray Copy(int64_t from = 0, int64_t count = -1) const {
    int64_t len = Length();
    if (from < 0) from = 0;
    if (from > len) from = len;
    if (count < 0 || count > len - from) count = len - from;
    HArray r;
    r.r_ = hdyn::New(sizeof(T), count);
    CopyElems(r.data(), data() + from, count);
    return r;
  }
  void push_back(const T& v) {
    int32_t n = Length();
    T copy = v;  // v may live in this array
    SetLength(n + 1);
    data()[n] = std::move(copy);
  }
  int32_t RefCount() const { return r_ ? hdyn::Refs(r_) : 0; }

  HRef Ref() const { return r_; }
  static HArray FromRef(HRef r) { HArray a; a.r_ = r; hdyn::AddRef(r); return a; }
  HRef Detach() { HRef r = r_; r_ = 0; return r; }
  // Releases the reference held in a raw 4-byte slot of this array type.
  static void Release(HRef r) {
    if (!hdyn::DecRef(r)) return;
    if constexpr (kIsManaged<T>) {
      T* p = static_cast<T*>(HeapPtr(r));
      for (int32_t i = 0, n = hdyn::Length(r); i < n; ++i) p[i].~T();
    }
    hdyn::FreeBlock(r);
  }

private:
  static void CopyElems(T* dst, const T* src, int64_t n) {
    if (n <= 0) return;
    if constexpr (kIsManaged<T>) {
      for (int64_t i = 0; i < n; ++i) dst[i] = src[i];  // dst slots are zero = valid empty values
    } else {
      std::memcpy(static_cast<void*>(dst), src, size_t(n) * sizeof(T));
    }
  }
  HRef r_ = 0;
};

// ---- HPtr<T>: a 4-byte pointer into the heap; owns nothing ----
template <class T>
class HPtr {
public:
  HPtr() = default;
  HPtr(std::nullptr_t) {}
  HPtr(T* p) : r_(HeapRef(p)) {}
  static HPtr FromRef(HRef r) { HPtr p; p.r_ = r; return p; }
  T* get() const { return static_cast<T*>(HeapPtr(r_)); }
  T* operator->() const {
    if (!r_) throw EAccessViolation("Access violation: nil reference");
    return get();
  }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U& operator*() const { return *operator->(); }
  explicit operator bool() const { return r_ != 0; }
  HRef Ref() const { return r_; }
  bool operator==(const HPtr& o) const = default;

private:
  HRef r_ = 0;
};

// Object references of the system are 4-byte pointers to heap objects.
template <class T>
using HObj = HPtr<T>;

}  // namespace p3
