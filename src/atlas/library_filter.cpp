// Line filter of script libraries.
#include "atlas/library_filter.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Copies script lines from one list to another, leaving out those the masks exclude. The three
// optional lists are first gathered into FilterMasks; then a single pass tests each trimmed line
// in a fixed order: open block, exact text, prefix, block start. The first test that matches
// decides, so a line equal to an exact text never opens a block. The open block is the one state
// carried from line to line.
bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }

// Trim as the platform does (characters up to ' ' at both ends), as a view.
std::string_view TrimView(std::string_view s) {
  // Stopping at b == e makes a blank line an empty view, which is still filtered and copied like
  // other lines.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

struct FilterMasks {
  const p3::TStringList* exact = nullptr;
  std::vector<size_t> exactLengths;  // lengths present among the exact lines
  std::vector<std::string> prefixes;
  std::vector<std::pair<std::string, std::string>> blocks;

  bool IsExact(std::string_view line) const {
    if (!exact) return false;
    bool lengthSeen = false;  // equal texts have equal lengths under either compare
    // This cheap pass over the lengths spares the list search for lines that cannot match.
    for (size_t n : exactLengths)
      if (n == line.size()) { lengthSeen = true; break; }
    return lengthSeen && exact->IndexOf(line) >= 0;
  }
};

}  // namespace

void K_FilterStringsByMasks(p3::TStringList& ADest, const p3::TStringList& ASrc,
                            const p3::TStringList* AExactLines, const p3::TStringList* APrefixes,
                            const p3::TStringList* ABlockPairs) {
  FilterMasks m;
  if (AExactLines && AExactLines->Count() > 0) {
    m.exact = AExactLines;
    for (int i = 0; i < AExactLines->Count(); ++i) m.exactLengths.push_back((*AExactLines)[i].size());
  }
  if (APrefixes)
    for (int i = 0; i < APrefixes->Count(); ++i) m.prefixes.push_back((*APrefixes)[i]);
  // Entries are read two at a time, so a start text left without a partner at the end is ignored.
  if (ABlockPairs)
    for (int i = 0; i + 1 < ABlockPairs->Count(); i += 2)
      m.blocks.emplace_back((*ABlockPairs)[i], (*ABlockPairs)[i + 1]);

  // Points into m.blocks, which must not change during the loop.
  const std::string* blockEnd = nullptr;  // end text of the open block
  for (int i = 0; i < ASrc.Count(); ++i) {
    const std::string_view line = TrimView(ASrc[i]);
    if (blockEnd) {
      // The end line is dropped too; without one, the block runs to the end of ASrc.
      if (line == *blockEnd) blockEnd = nullptr;
      continue;
    }
    if (m.IsExact(line)) continue;
    bool drop = false;
    for (const std::string& p : m.prefixes)
      if (StartsWith(line, p)) { drop = true; break; }
    if (drop) continue;
    for (const auto& b : m.blocks)
      if (StartsWith(line, b.first)) { blockEnd = &b.second; drop = true; break; }
    if (drop) continue;
    ADest.Add(std::string(line));
  }
}
