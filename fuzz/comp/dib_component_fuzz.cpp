// Fuzz target for the DIB part of the DIB component's archive forms: the
// first byte picks the binary form (even) or the text form (odd), the rest
// is what the loader reads. Any input loads or is a load error without
// reading past it; what loads, saved in the same form and loaded again,
// gives the same packed DIB, and saving that gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "comp/gui/picture_components.h"
#include "platform/exceptions.h"

namespace dib_component_fuzz {

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

std::string Saved(const std::unique_ptr<TN_DIBObj>& D, bool Text) {
  if (Text) {
    TK_SerialTextBuf t;
    if (D) N_AddDIBToText(t, *D);
    t.SaveToFile("");
    return t.Lines.Text();
  }
  TN_SerialBuf b;
  N_AddDIBToSBuf(b, D.get());
  const std::string_view all = b.Data();
  return std::string(all.substr(N_SBufHeaderSize));
}

std::unique_ptr<TN_DIBObj> Loaded(const std::string& Bytes, bool Text) {
  if (Text) {
    TK_SerialTextBuf t;
    t.PrepareForLoading(Bytes);
    return N_GetDIBFromText(t);
  }
  TN_SerialBuf b;
  b.SetCapacity(N_SBufHeaderSize + int32_t(Bytes.size()));
  b.WriteOfs = N_SBufHeaderSize;
  if (!Bytes.empty()) b.AddBytes(int32_t(Bytes.size()), Bytes.data());
  b.ReadOfs = N_SBufHeaderSize;
  return N_GetDIBFromSBuf(b);
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool text = data[0] & 1;
  const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<TN_DIBObj> a;
  try {
    a = Loaded(in, text);
  } catch (const p3::Exception&) {
    return 0;  // a load error
  }
  if (!text) Require(!a || a->HasDIB(), "a loaded DIB has pixels");
  if (text) Require(a && a->HasDIB(), "a text block gives a DIB");
  const std::string first = Saved(a, text);
  std::unique_ptr<TN_DIBObj> b;
  try {
    b = Loaded(first, text);
  } catch (const p3::Exception&) {
    Require(false, "a saved DIB loads again");
  }
  Require(!a == !b, "a DIB, or none, loads back as such");
  if (a) Require(a->PackedDIB() == b->PackedDIB(), "the same packed DIB after a round trip");
  Require(Saved(b, text) == first, "save, load, save gives the same bytes");
  return 0;
}

}  // namespace dib_component_fuzz
