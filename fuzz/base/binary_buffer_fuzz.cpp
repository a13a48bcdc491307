// Fuzz target for the binary buffer's readers. The input is loaded as a
// buffer (behind a header) and read with a sequence of getters chosen by its
// first bytes: damaged data may only raise TK_LoadUDDataError, and the read
// offset never passes the data's end. Then the input is taken as a program of
// values (a kind byte, then its data), written, saved as a file image,
// loaded back and read: every value must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/binary_buffer.h"

namespace binary_buffer_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadAny(TN_SerialBuf& b, uint8_t kind) {
  switch (kind % 11) {
    case 0: { int32_t t; b.GetTag(t); Check(t >= 0 && t <= 255); break; }
    case 1: { int32_t v; b.GetInteger(v); break; }
    case 2: { std::string s; b.GetString(s); break; }
    case 3: { p3::TStringList l; b.GetStringList(l); break; }
    case 4: { TN_BArray a; b.GetBArray(a); break; }
    case 5: { TN_IArray a; b.GetIArray(a); break; }
    case 6: { TN_SArray a; b.GetSArray(a); break; }
    case 7: { TN_FPArray a; b.GetFPArray(a); break; }
    case 8: { TN_DPArray a; b.GetDPArray(a); break; }
    case 9: { char x[7]; b.GetBytes(7, x); break; }
    default: { int32_t x[6]; b.GetIntsWithStep(3, 8, x); break; }
  }
}

// A value of the program: kind and bytes.
struct Value {
  uint8_t kind;
  std::string bytes;
};

void WriteValue(TN_SerialBuf& b, const Value& v) {
  const int32_t n = int32_t(v.bytes.size());
  switch (v.kind % 6) {
    case 0: b.AddTag(n ? uint8_t(v.bytes[0]) : 0); break;
    case 1: b.AddString(v.bytes); break;
    case 2: b.AddBytes(n, v.bytes.data()); break;
    case 3: {
      TN_IArray a(n / 4);
      if (n >= 4) std::memcpy(a.data(), v.bytes.data(), size_t(n / 4 * 4));
      b.AddIArray(a);
      break;
    }
    case 4: {
      TN_SArray a(n);
      for (int32_t i = 0; i < n; ++i) a[i] = p3::HString(v.bytes.substr(size_t(i)));
      b.AddSArray(a);
      break;
    }
    default: {
      TN_DPArray a(n / 16);
      if (n >= 16) std::memcpy(a.data(), v.bytes.data(), size_t(n / 16 * 16));
      b.AddDPArray(a);
      break;
    }
  }
}

void ReadValue(TN_SerialBuf& b, const Value& v) {
  const int32_t n = int32_t(v.bytes.size());
  switch (v.kind % 6) {
    case 0: { int32_t t; b.GetTag(t); Check(t == (n ? uint8_t(v.bytes[0]) : 0)); break; }
    case 1: { std::string s; b.GetString(s); Check(s == v.bytes); break; }
    case 2: { std::string s(size_t(n), '\0'); b.GetBytes(n, s.data()); Check(s == v.bytes); break; }
    case 3: {
      TN_IArray a;
      b.GetIArray(a);
      Check(a.Length() == n / 4 && (n < 4 || std::memcmp(a.data(), v.bytes.data(), size_t(n / 4 * 4)) == 0));
      break;
    }
    case 4: {
      TN_SArray a;
      b.GetSArray(a);
      Check(a.Length() == n);
      for (int32_t i = 0; i < n; ++i) Check(a[i].view() == v.bytes.substr(size_t(i)));
      break;
    }
    default: {
      TN_DPArray a;
      b.GetDPArray(a);
      Check(a.Length() == n / 16 && (n < 16 || std::memcmp(a.data(), v.bytes.data(), size_t(n / 16 * 16)) == 0));
      break;
    }
  }
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static bool init = (K_InitSerialBufs(), true);
  (void)init;

  // Damaged data: only load errors, never a read past the end.
  std::string image("Data_Tree\0\0\0\0", 13);
  image.append(reinterpret_cast<const char*>(data), size);
  TN_SerialBuf b;
  b.LoadFromMem(image.data(), int32_t(image.size()));
  for (size_t i = 0; i < 64; ++i) {
    const int32_t before = b.ReadOfs;
    try {
      ReadAny(b, size ? uint8_t(data[i % size] + i) : uint8_t(i));
    } catch (const TK_LoadUDDataError&) {
      Check(b.ReadOfs == before || b.ReadOfs <= b.WriteOfs);
      break;
    }
    Check(b.ReadOfs >= before && b.ReadOfs <= b.WriteOfs);
  }

  // The input as a program of values: written, then read back.
  std::vector<Value> prog;
  for (size_t i = 0; i < size;) {
    const uint8_t kind = data[i++];
    size_t len = 0;
    if (i < size) {
      len = data[i++];
      len = std::min(len, size - i);
    }
    prog.push_back(Value{kind, std::string(reinterpret_cast<const char*>(data) + i, len)});
    i += len;
  }
  TN_SerialBuf w;
  for (const Value& v : prog) WriteValue(w, v);
  w.SetHeader();
  const std::string bytes(w.Data());
  TN_SerialBuf r;
  r.LoadFromMem(bytes.data(), int32_t(bytes.size()));
  for (const Value& v : prog) ReadValue(r, v);
  Check(r.ReadOfs == r.WriteOfs);
  return 0;
}

}  // namespace binary_buffer_fuzz
