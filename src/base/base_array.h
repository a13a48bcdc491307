// TK_BaseArray: a growable array of fixed-size raw elements with an optional
// compare function, kept in order by Add (the data tree's map of replaced
// object references uses it), and TK_PrepCompContext, the interface of the
// contexts that prepare a component for the component view window.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Negative when the element sorts before the key, 0 when equal, positive after.
using TK_BACompareFunc = int32_t (*)(const void* AElem, const void* AKey);

// Elements are raw bytes: the class neither initialises nor finalises them;
// a descendant whose elements own something releases it in FreeItems (and
// must call Clear in its own destructor, where its FreeItems is still live).
// Operations given an index or a count outside their valid range do nothing.
// Byte counts are checked: a count whose bytes overflow raises EIntOverflow
// and leaves the array as it was.
class TK_BaseArray {
public:
  bool Sorted = false;       // IndexOf uses the binary search
  uint8_t Options = 3;       // bit 1 enables Insert and Add; bit 0 is read by no one
  uint8_t Duplicates = 0;    // 0: Add skips equal keys; 1: Find reports the first of equals
  TK_BACompareFunc Compare = nullptr;

  TK_BaseArray(int32_t ACapacity, int32_t AElemSize);
  virtual ~TK_BaseArray();
  TK_BaseArray(const TK_BaseArray&) = delete;
  TK_BaseArray& operator=(const TK_BaseArray&) = delete;

  int32_t Capacity() const { return capacity_; }
  int32_t ElemSize() const { return elemSize_; }
  int32_t Count() const { return count_; }
  // Address of the buffer (null when the capacity is 0); valid until the
  // next change of the capacity.
  uint8_t* Buffer() const { return buf_; }

  // Called before ACount elements from AInd are removed or overwritten.
  virtual void FreeItems(int32_t AInd, int32_t ACount) {}
  // Reallocates to exactly ACapacity slots; new slots are zero. A capacity
  // below Count (or negative) raises ERangeError.
  virtual void SetCapacity(int32_t ACapacity);
  // Capacity plus 4 up to 8, plus 16 up to 64, plus a quarter above.
  virtual void Grow();
  virtual void Add(const void* AKey);
  virtual void Delete(int32_t AInd);
  virtual int32_t IndexOf(const void* AKey);

  void SetCount(int32_t ACount);
  void Clear();
  // True for the insertion positions 0..Count.
  bool CheckIndex(int32_t AInd) const { return AInd >= 0 && AInd <= count_; }
  // Address of element AInd for 0..Count (Count: just past the last), else null.
  void* GetItemPtr(int32_t AInd) const;
  void GetItem(int32_t AInd, void* ADest) const;
  void PutItems(int32_t AInd, int32_t ACount, const void* ASrc);
  void Insert(int32_t AInd, const void* ASrc);
  // Binary search with Compare. APos is the first of equal elements when
  // Duplicates is 1, else the equal element met first; when absent, the
  // position that keeps the order.
  bool Find(const void* AKey, int32_t& APos) const;
  bool TestOption(int32_t ABit) const { return ABit >= 0 && ABit <= 7 && (Options >> ABit) & 1; }

private:
  int32_t ByteCount(int32_t n) const;  // n * element size, checked

  uint8_t* buf_ = nullptr;  // on the system heap, capacity * element size bytes
  int32_t capacity_ = 0;
  int32_t elemSize_ = 0;    // 0 after destruction
  int32_t count_ = 0;
};

// Prepares the component that a component view window is about to show.
// The window calls PrepareComp, then BuildUserInfo with its per-item
// information array; PrepareComp again on each later activation; FreezeParams
// and then sets Frozen for the command that keeps the current state.
class TK_PrepCompContext {
public:
  bool Frozen = false;
  int32_t UserInt = 0;  // never touched here; descendants use it as they like

  virtual ~TK_PrepCompContext() = default;
  virtual void PrepareComp() = 0;
  // Replaces shared data arrays by private deep copies.
  virtual void FreezeParams() {}
  // One information text per item of the shown component.
  virtual void BuildUserInfo(TN_SArray& AInfo) {}
};
