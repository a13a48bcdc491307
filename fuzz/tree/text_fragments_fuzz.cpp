// Fuzz target for named text fragments: any text loads (in either form);
// the canonical save then loads back to the same fragments and saves to the
// same lines, unless a name cannot be written back in that form (an empty
// name, or in the section form one starting with "[", which would read as a
// block header).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fuzz_common.h"
#include "platform/strings.h"
#include "tree/text_fragments.h"

namespace text_fragments_fuzz {

namespace {
using p3fuzz::Require;
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  TN_MemTextFragms f;
  f.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  for (int i = 0; i < f.Count(); ++i) {
    const std::string& n = f.Name(i);
    if (n.empty() || (f.MTFIniMode && n[0] == '[')) return 0;
  }
  p3::TStringList first;
  f.SaveToStrings(first);
  TN_MemTextFragms g;
  g.MTFIniMode = f.MTFIniMode;
  g.LoadFromStrings(first);
  Require(g.MTFIniMode == f.MTFIniMode || f.Count() == 0, "form kept");
  Require(g.Count() == f.Count(), "fragment count");
  p3::TStringList second;
  g.SaveToStrings(second);
  Require(first.Text() == second.Text(), "canonical save is stable");
  return 0;
}

}  // namespace text_fragments_fuzz
