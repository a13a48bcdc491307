// The shared dynamic array types of the library and the float and double
// points and rectangles they hold. Arrays live on the system heap (4-byte
// references); arrays of arrays own their inner arrays.
#pragma once
#include <cstdint>

#include "platform/managed.h"
#include "platform/win_types.h"

struct TFPoint {
  float X = 0, Y = 0;
  bool operator==(const TFPoint&) const = default;
};
struct TDPoint {
  double X = 0, Y = 0;
  bool operator==(const TDPoint&) const = default;
};
struct TFRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TFRect&) const = default;
};
struct TDRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TDRect&) const = default;
};
static_assert(sizeof(TFPoint) == 8 && sizeof(TDPoint) == 16 && sizeof(TFRect) == 16 && sizeof(TDRect) == 32);

using TN_BArray = p3::HArray<uint8_t>;
using TN_APBArray = p3::HArray<p3::HPtr<uint8_t>>;
using TN_IArray = p3::HArray<int32_t>;
using TN_AIArray = p3::HArray<TN_IArray>;
using TN_I8Array = p3::HArray<int64_t>;
using TN_I64Array = p3::HArray<int64_t>;
using TN_FArray = p3::HArray<float>;
using TN_AFArray = p3::HArray<TN_FArray>;
using TN_DArray = p3::HArray<double>;
using TN_PDArray = p3::HArray<p3::HPtr<double>>;
using TN_PArray = p3::HArray<p3::HPtr<void>>;
using TN_SArray = p3::HArray<p3::HString>;
using TN_ASArray = p3::HArray<TN_SArray>;
using TN_PSArray = p3::HArray<p3::HPtr<p3::HString>>;
using TN_IPArray = p3::HArray<TPoint>;
using TN_FPArray = p3::HArray<TFPoint>;
using TN_AFPArray = p3::HArray<TN_FPArray>;
using TN_DPArray = p3::HArray<TDPoint>;
using TN_ADPArray = p3::HArray<TN_DPArray>;
using TN_IRArray = p3::HArray<TRect>;
using TN_FRArray = p3::HArray<TFRect>;
using TN_DRArray = p3::HArray<TDRect>;
