// Fuzz target for the binary forms of the map layers and resources. The
// first byte picks the class (reference layer, points layer, library, font),
// the rest is the object's binary form as its reader takes it. A load raises
// nothing but TK_LoadUDDataError, a failed load leaves a layer without items;
// a form that loads saves, its save loads again, and from there a load and a
// save give the same bytes; but for the reference layer (which has no text
// reader) it also writes a text that reads, and from there a write and a
// read give the same text and the same object.
#include <cstdint>
#include <cstring>
#include <string>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "geo/layer_init.h"
#include "geo/map_resources.h"
#include "geo/points_layer.h"
#include "geo/reference_layer.h"
#include "tree/startup.h"

namespace layer_storage_fuzz {

namespace {
using p3fuzz::Require;

constexpr int kClasses[4] = {N_UCObjRefsCI, N_UDPointsCI, N_UDBaseLibCI, N_UDOwnFontCI};


using p3fuzz::LoadBinForm;
using p3fuzz::SaveBinForm;
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  p3fuzz::SetupMapLayers();
  const int ci = kClasses[data[0] % 4];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  p3fuzz::OwnedObj first(ci);
  if (!LoadBinForm(first.p, bytes)) {
    if (auto* l = dynamic_cast<TN_UCObjLayer*>(first.p)) Require(l->WrkNumItems == 0, "a failed load leaves no items");
    return 0;
  }
  // a reference layer's envelopes need its referenced layer; the others
  // must survive their statistics
  if (auto* l = dynamic_cast<TN_UCObjLayer*>(first.p); l && ci != N_UCObjRefsCI) {
    p3::TStringList lines;
    l->AddStatInfoToStrings(lines);
  }
  const std::string saved = SaveBinForm(first.p);
  p3fuzz::OwnedObj second(ci);
  Require(LoadBinForm(second.p, saved), "a saved form loads");
  Require(second.p->SameFields(first.p, 0), "what a save loads is the same");
  const std::string again = SaveBinForm(second.p);
  Require(again == saved, "save, load and save give the same bytes");
  p3fuzz::OwnedObj third(ci);
  Require(LoadBinForm(third.p, again), "a saved copy loads");
  Require(SaveBinForm(third.p) == again, "a reloaded object saves to the same bytes");
  // what loads from the binary form is also saved as text that reads; from
  // there a write and a read give the same text and the same object
  if (ci != N_UCObjRefsCI) {
    const std::string written = p3fuzz::WriteTextForm(first.p);
    p3fuzz::OwnedObj fourth(ci);
    Require(p3fuzz::ReadTextForm(fourth.p, written), "a text written from a binary form reads");
    const std::string rewritten = p3fuzz::WriteTextForm(fourth.p);
    p3fuzz::OwnedObj fifth(ci);
    Require(p3fuzz::ReadTextForm(fifth.p, rewritten), "a text written from a text reads");
    Require(fifth.p->SameFields(fourth.p, 0), "a text read twice gives the same object");
    Require(p3fuzz::WriteTextForm(fifth.p) == rewritten, "a text read and written again is the same text");
  }
  return 0;
}

}  // namespace layer_storage_fuzz
