// Fuzz target for the binary and text forms of the contours layer. The first
// byte picks the form (even binary, odd text), the rest is the form as its
// reader takes it. A load raises nothing but load errors (and assertions of
// the text form), a failed load leaves no contours and no rings; a form that
// loads saves, its save loads again, and from there a load and a save give
// the same form.
#include <cstdint>
#include <string>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "geo/contours_layer.h"

namespace {
using p3fuzz::Require;

bool Empty(TN_UDBase* obj) {
  auto* c = dynamic_cast<TN_UContours*>(obj);
  return c->WrkNumItems == 0 && c->WrkNumRings() == 0 && c->NumLineInds() == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  p3fuzz::SetupMapLayers();
  const bool text = data[0] & 1;
  const auto load = text ? p3fuzz::LoadTextForm : p3fuzz::LoadBinForm;
  const auto save = text ? p3fuzz::SaveTextForm : p3fuzz::SaveBinForm;
  p3fuzz::OwnedObj first(N_UContoursCI);
  if (!load(first.p, std::string(reinterpret_cast<const char*>(data + 1), size - 1))) {
    Require(Empty(first.p), "a failed load leaves no contours");
    return 0;
  }
  const std::string saved = save(first.p);
  p3fuzz::OwnedObj second(N_UContoursCI);
  Require(load(second.p, saved), "a saved form loads");
  if (!text) Require(second.p->SameFields(first.p, 0), "what a save loads is the same");
  const std::string again = save(second.p);
  p3fuzz::OwnedObj third(N_UContoursCI);
  Require(load(third.p, again), "a form saved again loads");
  Require(save(third.p) == again, "a reloaded layer saves the same form");
  if (text) Require(third.p->SameFields(second.p, 0), "two loads of one text are the same");
  return 0;
}
