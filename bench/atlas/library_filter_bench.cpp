// The line filter of the web-site builder over 10 MB of script lines, with
// the builder's lists, against a plain loop that only trims and copies the
// same lines into a string list.
#include <benchmark/benchmark.h>

#include <string>

#include "atlas/library_filter.h"
#include "platform/text.h"

namespace {

// Makes one list of script lines on the first call and shares it, read-only, between the two
// benchmarks. Both fetch it before their timed loop, so building it is not measured. Each pass
// fills a fresh destination list, so its growth and release count towards the time on both sides.
const p3::TStringList& Source() {
  static p3::TStringList src = [] {
    const char* const kLines[] = {
        "    var total = items.length + offset;   ",
        "\tfunction draw(ctx, x, y) {",
        "// a comment line that the filter drops",
        "        ctx.fillRect(x, y, width, height);  // inline comment stays",
        "",
        "/* a one-line comment opening a block */",
        "    hidden = true;",
        "*/",
        "    N_AMP2(\"trace\", total);",
        "    return { x: x + 1, y: y - 1, label: 'point' };",
        "//##Begin debug",
        "    console.log(total);",
        "//##End",
        "\t}",
    };
    p3::TStringList l;
    size_t bytes = 0;
    for (size_t i = 0; bytes < 10u * 1024 * 1024; ++i) {
      const std::string s = kLines[i % (sizeof(kLines) / sizeof(kLines[0]))];
      // The two extra bytes stand for a line break, so the total matches the text as a file with
      // CR LF would hold it.
      bytes += s.size() + 2;
      l.Add(s);
    }
    return l;
  }();
  return src;
}

void BM_FilterStringsByMasks(benchmark::State& st) {
  const p3::TStringList& src = Source();
  p3::TStringList exact, prefixes, blocks;
  exact.Add("");
  exact.Add("//");
  prefixes.Add("// ");
  prefixes.Add("N_AMP2(");
  // The block masks stand in pairs, each opening mask directly before its closing one.
  for (const char* s : {"/*", "*/", "//##Begin", "//##End"}) blocks.Add(s);
  for (auto _ : st) {
    p3::TStringList dest;
    K_FilterStringsByMasks(dest, src, &exact, &prefixes, &blocks);
    benchmark::DoNotOptimize(dest.Count());
  }
  // A nominal size: the source stops at the first line that reaches 10 MiB, so it exceeds this by
  // less than one line.
  st.SetBytesProcessed(int64_t(st.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_FilterStringsByMasks)->Unit(benchmark::kMillisecond);

void BM_PlainTrimAndCopy(benchmark::State& st) {
  const p3::TStringList& src = Source();
  for (auto _ : st) {
    p3::TStringList dest;
    for (int i = 0; i < src.Count(); ++i) dest.Add(p3::Trim(src[i]));
    benchmark::DoNotOptimize(dest.Count());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_PlainTrimAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace
