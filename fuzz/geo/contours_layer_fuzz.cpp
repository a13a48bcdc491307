// Fuzz target for the binary and text forms of the contours layer. The first
// byte picks the form (even binary, odd text), the rest is the form as its
// reader takes it. A load raises nothing but load errors (and assertions of
// the text form), a failed load leaves no contours and no rings; a form that
// loads saves, its save loads again, and from there a load and a save give
// the same form; a binary form that loads also writes a text that reads.
// A loaded layer whose rings name lines 0..31 only gets a
// lines layer of 32 squares: its statistics and point location then run
// without touching memory they do not own (assertions are allowed).
#include <cstdint>
#include <string>
#include <utility>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"

namespace contours_layer_fuzz {

namespace {
using p3fuzz::Require;

// The statistics and point location over 32 nested squares (line k is the
// square of half side k + 1 around the origin, every other one reversed).
void UseRings(TN_UContours& c) {
  for (int32_t j = 0; j < c.NumLineInds(); ++j)
    if (c.RingLineInds[j] > 31) return;
  TN_ULines* lines = TN_ULines::CreateOfType(1, "Lines");
  TN_ULinesItem buf(1);
  for (int32_t k = 0; k < 32; ++k) {
    const double h = k + 1;
    TDPoint sq[5] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    if (k % 2) std::swap(sq[1], sq[3]);
    buf.Init();
    buf.AddPartDPoints(sq, 5);
    lines->PutItem(buf, -1);
  }
  c.SetLinesLayer(lines);
  try {
    p3::TStringList stats;
    c.AddStatInfoToStrings(stats);
    c.BuildRingsCoords();
    for (int32_t i = 0; i < c.WrkNumItems; ++i)
      for (const TDPoint p : {TDPoint{0, 0}, TDPoint{3, 0.5}, TDPoint{40, 40}}) {
        TN_ContourHit hit;
        const int32_t r = N_DPointInContour(c, i, p, hit);
        Require(r >= 0 && r <= 2, "a location is 0, 1 or 2");
        if (r < 2) Require(hit.RingInd >= -1 && hit.RingInd < c.WrkNumRings(), "the hit names a ring");
      }
  } catch (const p3::Exception&) {
  }
}

bool Empty(TN_UDBase* obj) {
  auto* c = dynamic_cast<TN_UContours*>(obj);
  return c->WrkNumItems == 0 && c->WrkNumRings() == 0 && c->NumLineInds() == 0;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  p3fuzz::SetupMapLayers();
  const bool text = data[0] & 1;
  const auto load = text ? p3fuzz::ReadTextForm : p3fuzz::LoadBinForm;
  const auto save = text ? p3fuzz::WriteTextForm : p3fuzz::SaveBinForm;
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
  if (!text) {
    // a layer loaded from its binary form is also saved as text
    const std::string written = p3fuzz::WriteTextForm(first.p);
    p3fuzz::OwnedObj fourth(N_UContoursCI);
    Require(p3fuzz::ReadTextForm(fourth.p, written), "a text written from a binary form reads");
  }
  UseRings(*dynamic_cast<TN_UContours*>(third.p));
  return 0;
}

}  // namespace contours_layer_fuzz
