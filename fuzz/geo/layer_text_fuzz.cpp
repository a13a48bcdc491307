// Fuzz target for the text forms of the points layer, the library and the
// font. The first byte picks the class, the rest is the object's element
// (its tag, attributes and content). A read raises nothing but load errors
// and assertions of the form; a text reads the same token by token (the
// number texts' general paths) as with the lines of the common shape read
// at once; a text that reads writes a text that reads again, and from there
// a read and a write give the same text and object. A points layer's
// envelopes, taken as its items are read, are those CalcEnvRect gives.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_common.h"
#include "layer_fuzz.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_init.h"
#include "geo/map_resources.h"
#include "geo/points_layer.h"
#include "platform/format.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace layer_text_fuzz {

namespace {
using p3fuzz::Require;

constexpr int kClasses[3] = {N_UDPointsCI, N_UDBaseLibCI, N_UDOwnFontCI};


using p3fuzz::ReadTextForm;
using p3fuzz::WriteTextForm;

// The envelopes a points layer was read with are CalcEnvRect's of its items
// (the layer's not set, with nothing else kept, when it has no points).
bool EnvelopesAsCalcEnvRect(TN_UDPoints& p) {
  const TFRect read = p.WEnvRect;
  std::vector<TFRect> items(size_t(p.WrkNumItems));
  for (int32_t i = 0; i < p.WrkNumItems; ++i) items[size_t(i)] = p.CItems[i].EnvRect;
  p.CalcEnvRect();
  if (p.WEnvRect.Left == N_NotAFloat) p.WEnvRect = TFRect{N_NotAFloat, 0, 0, 0};
  if (std::memcmp(&read, &p.WEnvRect, sizeof read) != 0) return false;
  for (int32_t i = 0; i < p.WrkNumItems; ++i)
    if (std::memcmp(&items[size_t(i)], &p.CItems[i].EnvRect, sizeof(TFRect)) != 0) return false;
  return true;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  p3fuzz::SetupMapLayers();
  const int ci = kClasses[data[0] % 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  p3fuzz::OwnedObj first(ci);
  const bool read = ReadTextForm(first.p, text);
  // the lines a reader takes at once read as they read token by token (as
  // when the number texts follow their general paths)
  p3::SetNumberTextReferencePaths(true);
  p3fuzz::OwnedObj general(ci);
  const bool readGeneral = ReadTextForm(general.p, text);
  p3::SetNumberTextReferencePaths(false);
  Require(read == readGeneral, "a text reads token by token as it reads at once");
  if (!read) return 0;
  Require(general.p->SameFields(first.p, 0), "the object read token by token is the one read at once");
  if (auto* points = dynamic_cast<TN_UDPoints*>(general.p))
    Require(EnvelopesAsCalcEnvRect(*points), "the envelopes read are those CalcEnvRect gives");
  const std::string written = WriteTextForm(first.p);
  p3fuzz::OwnedObj second(ci);
  Require(ReadTextForm(second.p, written), "a written text reads");
  const std::string again = WriteTextForm(second.p);
  p3fuzz::OwnedObj third(ci);
  Require(ReadTextForm(third.p, again), "a text written again reads");
  Require(WriteTextForm(third.p) == again, "a reread object writes the same text");
  Require(third.p->SameFields(second.p, 0), "two reads of one text are the same");
  return 0;
}

}  // namespace layer_text_fuzz
