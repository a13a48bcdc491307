// The platform's root object class and pointer list. Object slots of string
// lists, pointer lists and object arrays hold TObject pointers (or a small
// number of 1000 or less stored in place of an object), so that utilities can
// destroy what such a list owns without knowing its classes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace p3 {

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// A slot value of 1000 or less is a number stored in place of an object.
inline bool IsObjectSlot(const void* p) { return reinterpret_cast<uintptr_t>(p) > 1000; }

// The platform's pointer list: owns nothing; index errors raise EListError.
class TList : public TObject {
public:
  int Count() const { return int(items_.size()); }
  void* Get(int i) const { Check(i); return items_[size_t(i)]; }
  void* operator[](int i) const { return Get(i); }
  void Put(int i, void* p) { Check(i); items_[size_t(i)] = p; }
  int Add(void* p) { items_.push_back(p); return Count() - 1; }
  void Insert(int i, void* p) {
    if (i < 0 || i > Count()) RaiseIndex(i);
    items_.insert(items_.begin() + i, p);
  }
  void Delete(int i) { Check(i); items_.erase(items_.begin() + i); }
  int IndexOf(const void* p) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == p) return int(i);
    return -1;
  }
  virtual void Clear() { items_.clear(); }
  void** List() { return items_.data(); }

private:
  void Check(int i) const { if (i < 0 || i >= Count()) RaiseIndex(i); }
  [[noreturn]] static void RaiseIndex(int i) {
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  }
  std::vector<void*> items_;
};

}  // namespace p3
