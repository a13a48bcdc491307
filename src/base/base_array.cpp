// The growable array of fixed-size raw elements. Buffers live on the system
// heap so that element addresses are heap addresses like any other data.
#include "base/base_array.h"

#include <cstring>

#include "platform/exceptions.h"
#include "platform/heap.h"

// Keeps equal-sized raw elements in one heap block, where an element lies at its index times the
// element size. Growth goes through SetCapacity, which zeroes the new slots. Add asks Find for a
// position and hands it to Insert, so the order holds only while elements arrive through Add under
// the same Compare. PutItems, Delete and Clear call FreeItems while the old bytes are still in
// place, so a descendant can release what they own.
TK_BaseArray::TK_BaseArray(int32_t ACapacity, int32_t AElemSize) {
  if (AElemSize < 0) throw p3::ERangeError();
  elemSize_ = AElemSize;
  SetCapacity(ACapacity);
}

TK_BaseArray::~TK_BaseArray() {
  Clear();
  if (buf_) p3::HeapFree(buf_);  // a zero-size element leaves nothing, but be safe
  buf_ = nullptr;
  elemSize_ = 0;
}

int32_t TK_BaseArray::ByteCount(int32_t n) const { return p3::CheckedMul32(n, elemSize_); }

void TK_BaseArray::SetCapacity(int32_t ACapacity) {
  if (ACapacity == capacity_) return;
  if (ACapacity < count_ || ACapacity < 0) throw p3::ERangeError();
  // Both byte counts are computed before the block is touched, so an overflow raises with buffer
  // and capacity unchanged.
  int32_t newBytes = ByteCount(ACapacity);
  int32_t oldBytes = ByteCount(capacity_);
  if (newBytes == 0) {
    if (buf_) p3::HeapFree(buf_);
    buf_ = nullptr;
  } else {
    auto* p = static_cast<uint8_t*>(buf_ ? p3::HeapRealloc(buf_, size_t(newBytes)) : p3::HeapAlloc(size_t(newBytes)));
    if (newBytes > oldBytes) std::memset(p + oldBytes, 0, size_t(newBytes - oldBytes));
    buf_ = p;
  }
  capacity_ = ACapacity;
}

void TK_BaseArray::Grow() {
  // From an empty array the capacities run 4, 8, 12, 28, 44, 60, 76, 95.
  int32_t delta = capacity_ <= 8 ? 4 : capacity_ <= 64 ? 16 : capacity_ / 4;
  SetCapacity(p3::CheckedAdd32(capacity_, delta));
}

void TK_BaseArray::SetCount(int32_t ACount) {
  if (ACount < 0) return;
  if (ACount > capacity_) SetCapacity(ACount);
  // Slots past the count can still hold bytes of deleted elements, so they are cleared here even
  // when no new capacity was needed.
  if (ACount > count_)
    std::memset(buf_ + ByteCount(count_), 0, size_t(ByteCount(ACount - count_)));
  count_ = ACount;
}

void TK_BaseArray::Clear() {
  if (count_ > 0) FreeItems(0, count_);
  count_ = 0;
  SetCapacity(0);
}

void* TK_BaseArray::GetItemPtr(int32_t AInd) const {
  if (!CheckIndex(AInd) || !buf_) return nullptr;
  return buf_ + ByteCount(AInd);
}

void TK_BaseArray::GetItem(int32_t AInd, void* ADest) const {
  if (AInd < 0 || AInd >= count_) return;
  std::memcpy(ADest, buf_ + ByteCount(AInd), size_t(elemSize_));
}

void TK_BaseArray::PutItems(int32_t AInd, int32_t ACount, const void* ASrc) {
  if (AInd < 0 || AInd >= count_ || ACount <= 0) return;
  // Clipping by subtraction cannot overflow: with 10 elements, 5 items put at index 8 become 2.
  if (ACount > count_ - AInd) ACount = count_ - AInd;
  int32_t at = ByteCount(AInd), n = ByteCount(ACount);
  FreeItems(AInd, ACount);
  std::memmove(buf_ + at, ASrc, size_t(n));
}

void TK_BaseArray::Insert(int32_t AInd, const void* ASrc) {
  if (!CheckIndex(AInd) || !TestOption(1)) return;
  int32_t newCount = p3::CheckedAdd32(count_, 1);
  int32_t at = ByteCount(AInd);
  int32_t tail = ByteCount(count_ - AInd);
  int32_t es = elemSize_;
  // ASrc may point into the buffer, which the reallocation can move.
  uint8_t one[64];
  uint8_t* tmp = es <= int32_t(sizeof one) ? one : static_cast<uint8_t*>(p3::HeapAlloc(size_t(es)));
  if (es) std::memcpy(tmp, ASrc, size_t(es));
  // If the growth raises, the heap copy is freed and the array still has its old count and
  // contents.
  try {
    if (newCount > capacity_) SetCapacity(newCount);
  } catch (...) {
    if (tmp != one) p3::HeapFree(tmp);
    throw;
  }
  if (tail) std::memmove(buf_ + at + es, buf_ + at, size_t(tail));
  if (es) std::memcpy(buf_ + at, tmp, size_t(es));
  if (tmp != one) p3::HeapFree(tmp);
  count_ = newCount;
}

void TK_BaseArray::Delete(int32_t AInd) {
  if (AInd < 0 || AInd >= count_) return;
  FreeItems(AInd, 1);
  int32_t at = ByteCount(AInd);
  int32_t tail = ByteCount(count_ - AInd - 1);
  if (tail) std::memmove(buf_ + at, buf_ + at + elemSize_, size_t(tail));
  --count_;
}

bool TK_BaseArray::Find(const void* AKey, int32_t& APos) const {
  P3_ASSERT(Compare, "TK_BaseArray: no compare function");
  int32_t lo = 0, hi = count_ - 1;
  bool found = false;
  // With Duplicates 1 an equal element only lowers hi, so the search goes on to the left: key 5 in
  // 3 5 5 5 9 is met at index 2, then at 1, and APos becomes 1. With another setting the loop ends
  // at 2.
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t c = Compare(buf_ + ByteCount(mid), AKey);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != 1) lo = mid;  // ends the loop
      }
    }
  }
  APos = lo;
  return found;
}

void TK_BaseArray::Add(const void* AKey) {
  int32_t pos;
  // Where equal elements are kept, the new one goes in front of the equal element that Find
  // reports.
  if (Find(AKey, pos) && Duplicates == 0) return;
  Insert(pos, AKey);
}

int32_t TK_BaseArray::IndexOf(const void* AKey) {
  if (Sorted) {
    int32_t pos;
    return Find(AKey, pos) ? pos : -1;
  }
  P3_ASSERT(Compare, "TK_BaseArray: no compare function");
  for (int32_t i = 0; i < count_; ++i)
    if (Compare(buf_ + ByteCount(i), AKey) == 0) return i;
  return -1;
}
