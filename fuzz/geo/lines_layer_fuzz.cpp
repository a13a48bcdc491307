// Fuzz target for the binary and text forms of the lines layer. Bit 0 of
// the first byte picks the form (0 binary, 1 text), its next bits the text
// layout to write; the rest is the form as the layer's reader takes it. A
// load raises nothing but load errors, a failed load leaves no items, every
// part of a loaded layer can be read and compacted, and a form that loads
// saves to a form that loads again and from there saves the same; a layer
// loaded from either form also writes a text that reads (any coordinate
// the loaders accept can be written).
#include <cstdint>
#include <string>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "base/serial_io.h"
#include "geo/lines_layer.h"
#include "platform/scope_exit.h"
#include "tree/text_archive.h"

namespace lines_layer_fuzz {

namespace {
using p3fuzz::LoadBinForm;
using p3fuzz::ReadTextForm;
using p3fuzz::Require;
using p3fuzz::SaveBinForm;

std::string WriteText(TN_UDBase* obj, uint16_t layoutFlags) {
  p3::ValueRestorer keep(K_TextModeFlags, uint16_t(K_TextModeFlags | layoutFlags));
  return p3fuzz::WriteTextForm(obj);
}

// Every part of every item is read; the slots it names lie in the array.
void WalkParts(TN_ULines& l) {
  TN_DPArray a;
  const int64_t coordSlots = l.WLCType == 0 ? l.FCoords.Length() : l.DCoords.Length();
  for (int32_t i = 0; i < l.WrkNumItems; ++i) {
    const int32_t n = l.GetNumParts(i);
    for (int32_t k = 0; k < n; ++k) {
      l.GetPartDCoords(i, k, a);
      Require(l.CurPartFirstInd >= 0 && int64_t(l.CurPartFirstInd) + l.CurPartNumInds <= coordSlots,
              "a part lies in the slots");
    }
  }
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 18)) return 0;
  p3fuzz::SetupMapLayers();
  const bool text = data[0] & 1;
  const uint16_t layouts[3] = {0, N_txmLinesLayout1, N_txmLinesLayout2};
  const uint16_t layout = layouts[(data[0] >> 1) % 3];
  const std::string form(reinterpret_cast<const char*>(data + 1), size - 1);
  p3fuzz::OwnedObj first(N_ULinesCI);
  auto& l = *static_cast<TN_ULines*>(first.p);
  if (!(text ? ReadTextForm(first.p, form) : LoadBinForm(first.p, form))) {
    Require(l.WrkNumItems == 0, "a failed load leaves no items");
    return 0;
  }
  WalkParts(l);
  if (text) {
    const std::string written = WriteText(first.p, layout);
    p3fuzz::OwnedObj second(N_ULinesCI);
    Require(ReadTextForm(second.p, written), "a written text reads");
    const std::string again = WriteText(second.p, layout);
    p3fuzz::OwnedObj third(N_ULinesCI);
    Require(ReadTextForm(third.p, again), "a text written again reads");
    Require(WriteText(third.p, layout) == again, "a reread layer writes the same text");
    Require(third.p->SameFields(second.p, 0), "a reread layer is the same");
  } else {
    const std::string saved = SaveBinForm(first.p);
    p3fuzz::OwnedObj second(N_ULinesCI);
    Require(LoadBinForm(second.p, saved), "a saved form loads");
    Require(second.p->SameFields(first.p, 0), "what a save loads is the same");
    Require(SaveBinForm(second.p) == saved, "save, load and save give the same bytes");
    // a layer loaded from its binary form is also saved as text: every
    // layout writes, and what it writes reads back
    const std::string written = WriteText(first.p, layout);
    p3fuzz::OwnedObj third(N_ULinesCI);
    Require(ReadTextForm(third.p, written), "a text written from a binary form reads");
  }
  l.CompactSelf();
  WalkParts(l);
  const std::string compacted = SaveBinForm(first.p);
  p3fuzz::OwnedObj fourth(N_ULinesCI);
  Require(LoadBinForm(fourth.p, compacted), "a compacted layer loads");
  return 0;
}

}  // namespace lines_layer_fuzz
