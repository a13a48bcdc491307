// Record arrays against std::vector: element access and single appends of
// integers, and copying 10^6 records that hold strings (counted copies
// through the type descriptor) against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"

namespace {
constexpr int32_t kN = 1'000'000;

void BM_AppendRArray(benchmark::State& st) {
  for (auto _ : st) {
    // Creating and releasing the array are inside the timed loop, as the vector's construction and
    // destruction are in the peer below.
    TK_RArray* a = new TK_RArray(0, TK_SPLDataType(K_isInteger, 0));
    for (int32_t i = 0; i < kN; ++i) {
      // Grows by one element at a time with no size given ahead, like push_back without reserve.
      // The element's address is taken after the growth, since resizing may move the storage.
      a->ASetLength(a->ElemCount + 1);
      *static_cast<int32_t*>(a->ElemPtr(i)) = i;
    }
    benchmark::DoNotOptimize(a->FirstElemPtr());
    TK_RArray::ARelease(a);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_AppendRArray)->Unit(benchmark::kMillisecond);

void BM_AppendVector(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < kN; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_AppendVector)->Unit(benchmark::kMillisecond);

void BM_AccessRArray(benchmark::State& st) {
  TK_RArray* a = new TK_RArray(kN, TK_SPLDataType(K_isInteger, 0));
  // The mask repeats 0 to 1023, so the total is 976 full cycles of 523,776 plus 0 to 575, which
  // makes 511,370,976. Both access benchmarks use the same values.
  for (int32_t i = 0; i < kN; ++i) *static_cast<int32_t*>(a->ElemPtr(i)) = i & 1023;
  for (auto _ : st) {
    int64_t s = 0;
    // Length and address are asked for again at each element, so the cost of these calls is part
    // of the measurement.
    for (int32_t i = 0; i < a->ALength(); ++i) s += *static_cast<const int32_t*>(a->ElemPtr(i));
    benchmark::DoNotOptimize(s);
  }
  TK_RArray::ARelease(a);
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_AccessRArray)->Unit(benchmark::kMillisecond);

void BM_AccessVector(benchmark::State& st) {
  std::vector<int32_t> v(kN);
  for (int32_t i = 0; i < kN; ++i) v[size_t(i)] = i & 1023;
  for (auto _ : st) {
    int64_t s = 0;
    for (size_t i = 0; i < v.size(); ++i) s += v[i];
    benchmark::DoNotOptimize(s);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_AccessVector)->Unit(benchmark::kMillisecond);

// Records of (Name: String; Id: Integer; Value: Double), 16 bytes.
struct Records {
  TK_UDFieldsDescr* type;
  TK_RArray* src;
  Records() {
    K_RegisterFieldsDescrClass();
    type = new TK_UDFieldsDescr;
    // Holds a reference for the life of the process, because the array's element type refers to
    // this descriptor.
    type->RefCounter = 1;
    type->AddField("Name", K_isString, 0);
    type->AddField("Id", K_isInteger, 0);
    type->AddField("Value", K_isDouble, 0);
    // The fields are closed before the type code is used to create the array, whose record size
    // depends on them.
    type->EndFields();
    src = new TK_RArray(kN, TK_SPLDataType(type->TypeCode(), 0));
    // Name is a 4-byte reference at offset 0 and Id follows at offset 4; Value is not filled in.
    // Record 1234 gets "name234" and Id 1234. The texts repeat every 1000 records, but each record
    // gets a string newly made for it.
    for (int32_t i = 0; i < kN; ++i) {
      uint8_t* p = static_cast<uint8_t*>(src->ElemPtr(i));
      std::string name = "name" + std::to_string(i % 1000);
      K_StoreRef(p, p3::hstr::New(name.data(), name.size()));
      std::memcpy(p + 4, &i, 4);
    }
  }
};
// Built by the first caller and then shared, so the benchmarks must leave src unchanged. Each
// fetches it before its loop, which keeps the building out of the timing.
Records& Data() {
  static Records r;
  return r;
}

// Into an array that exists: each record's old string is released and the
// new one counted (the steady state of a script copying records around).
void BM_CopyRecordsWithStringsInto(benchmark::State& st) {
  Records& r = Data();
  // Taking the element type from the source makes the copy go through the same descriptor, which
  // is what gets the strings counted.
  TK_RArray* dst = new TK_RArray(kN, r.src->ElemSType);
  for (auto _ : st) {
    dst->SetElems(r.src->FirstElemPtr(), false, 0, kN);
    benchmark::DoNotOptimize(dst->FirstElemPtr());
  }
  TK_RArray::ARelease(dst);
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_CopyRecordsWithStringsInto)->Unit(benchmark::kMillisecond);

void BM_CopyRecordBytesInto(benchmark::State& st) {
  Records& r = Data();
  size_t bytes = size_t(kN) * size_t(r.src->ElemSize);
  // Plain bytes, 16,000,000 of them: the string references copied here are not counted, so the
  // buffer must never be treated as records or have its strings released.
  std::vector<uint8_t> c(bytes);
  for (auto _ : st) {
    std::memcpy(c.data(), r.src->FirstElemPtr(), bytes);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_CopyRecordBytesInto)->Unit(benchmark::kMillisecond);

// A new array each time: allocation, copy, and release of every string.
void BM_CopyRecordsWithStringsNew(benchmark::State& st) {
  Records& r = Data();
  for (auto _ : st) {
    // The source keeps its own references, so releasing the copy lowers the string counts without
    // destroying the strings.
    TK_RArray* c = K_RCreateCopy(r.src);
    benchmark::DoNotOptimize(c->FirstElemPtr());
    TK_RArray::ARelease(c);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_CopyRecordsWithStringsNew)->Unit(benchmark::kMillisecond);

void BM_CopyRecordBytesNew(benchmark::State& st) {
  Records& r = Data();
  size_t bytes = size_t(kN) * size_t(r.src->ElemSize);
  for (auto _ : st) {
    // The constructor zeroes the buffer before memcpy fills it, so this peer writes the block
    // twice, and freeing it at the end of the pass is timed too.
    std::vector<uint8_t> c(bytes);
    std::memcpy(c.data(), r.src->FirstElemPtr(), bytes);
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kN);
}
BENCHMARK(BM_CopyRecordBytesNew)->Unit(benchmark::kMillisecond);

}  // namespace
