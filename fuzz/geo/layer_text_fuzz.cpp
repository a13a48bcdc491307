// Fuzz target for the text forms of the points layer, the library and the
// font. The first byte picks the class, the rest is the object's element
// (its tag, attributes and content). A read raises nothing but load errors
// and assertions of the form; a text that reads writes a text that reads
// again, and from there a read and a write give the same text.
#include <cstdint>
#include <string>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_init.h"
#include "geo/map_resources.h"
#include "geo/points_layer.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace {
using p3fuzz::Require;

constexpr int kClasses[3] = {N_UDPointsCI, N_UDBaseLibCI, N_UDOwnFontCI};


// Reads the element into obj; false on an error of the form.
bool Read(TN_UDBase* obj, const std::string& text) {
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(text);
  try {
    sbuf.PrepareForLoading();
    std::string tag;
    int32_t type;
    sbuf.GetTag(tag, type);
    if (type != K_ttOpen) return false;
    const bool empty = sbuf.IsEmptyElement(tag);
    K_SetTextElemEmpty(empty);
    obj->GetFieldsFromText(sbuf);
  } catch (const TK_LoadUDDataError&) {
    return false;
  } catch (const p3::EAssertionFailed&) {
    return false;
  }
  return true;
}

std::string Write(TN_UDBase* obj) {
  TK_SerialTextBuf sbuf;
  K_SaveFieldsToText(obj, sbuf);
  std::string s;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) s += sbuf.Lines[i] + "\n";
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  p3fuzz::SetupMapLayers();
  const int ci = kClasses[data[0] % 3];
  p3fuzz::OwnedObj first(ci);
  if (!Read(first.p, std::string(reinterpret_cast<const char*>(data + 1), size - 1))) return 0;
  const std::string written = Write(first.p);
  p3fuzz::OwnedObj second(ci);
  Require(Read(second.p, written), "a written text reads");
  const std::string again = Write(second.p);
  p3fuzz::OwnedObj third(ci);
  Require(Read(third.p, again), "a text written again reads");
  Require(Write(third.p) == again, "a reread object writes the same text");
  return 0;
}
