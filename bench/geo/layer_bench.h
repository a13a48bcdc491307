// What the map-layer benchmarks share: the start-up of the tree and the
// layer classes, the binary save and load of a layer against memcpy of the
// same bytes, and the text peers (numbers by std::to_chars, summed back by
// std::from_chars) with the layer's own text joined as the peer's is. Header
// only; used by the points and lines layer benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/coded_layer.h"
#include "geo/layer_init.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace p3bench {

inline void InitMapLayers() {
  static bool done = false;
  if (done) return;
  done = true;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_UDTextInit();
  N_InitMapLayerClasses();
}

// The layer's binary save against memcpy of the bytes it writes.
inline void BinarySaveVsMemcpy(benchmark::State& st, TN_UCObjLayer* l) {
  TN_SerialBuf buf;
  l->AddFieldsToSBuf(buf);
  const std::string_view bytes = buf.Data();
  std::vector<char> src(bytes.begin(), bytes.end()), dst(bytes.size());
  AlternateRatio(
      st, "memcpy",
      [&] {
        buf.Init(true);
        l->AddFieldsToSBuf(buf);
        benchmark::DoNotOptimize(buf.WriteOfs);
      },
      [&] {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
      });
  st.counters["bytes"] = double(bytes.size());
}

// The load of the binary form in buf (written by a layer of n items) into
// q, loaded once first (the layer holds its arrays as the peer holds its
// destination), against memcpy of the bytes; an error when q does not get
// all n items.
inline void BinaryLoadVsMemcpy(benchmark::State& st, TN_SerialBuf& buf, int32_t n, TN_UCObjLayer* q) {
  const std::string_view bytes = buf.Data();
  std::vector<char> src(bytes.begin(), bytes.end()), dst(bytes.size());
  buf.ReadOfs = N_SBufHeaderSize;
  q->GetFieldsFromSBuf(buf);
  AlternateRatio(
      st, "memcpy",
      [&] {
        buf.ReadOfs = N_SBufHeaderSize;
        q->GetFieldsFromSBuf(buf);
        benchmark::DoNotOptimize(q->WrkNumItems);
      },
      [&] {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
      });
  if (q->WrkNumItems != n) st.SkipWithError("the layer did not load whole");
}

// The points' numbers in fixed notation, two a line: the peer of a text form.
inline std::string FixedNumbers(const TDPoint* p, int32_t n, int decimals) {
  std::string s;
  s.reserve(size_t(n) * size_t(2 * decimals + 16));
  char b[64];
  for (int32_t i = 0; i < n; ++i) {
    for (double v : {p[i].X, p[i].Y}) {
      const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
      s.append(b, r.ptr);
      s += ' ';
    }
    s += '\n';
  }
  return s;
}

// The sum of the numbers of a FixedNumbers text.
inline double SumNumbers(const std::string& s) {
  double sum = 0;
  const char* c = s.data();
  const char* e = c + s.size();
  while (c < e) {
    while (c < e && (*c == ' ' || *c == '\n')) ++c;
    if (c >= e) break;
    double v;
    c = std::from_chars(c, e, v).ptr;
    sum += v;
  }
  return sum;
}

// The object's element as the archive writer gives it (lines ended with CR
// LF, as its file holds them), joined into room
// taken at once, as the peer's text is.
inline std::string ElementText(TN_UDBase* obj) {
  TK_SerialTextBuf sbuf;
  K_SaveFieldsToText(obj, sbuf);
  size_t size = 0;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) size += sbuf.Lines[i].size() + 2;
  std::string s;
  s.reserve(size);
  for (int i = 0; i < sbuf.Lines.Count(); ++i) (s += sbuf.Lines[i]) += "\r\n";
  return s;
}

// The bytes of an element text loaded into sbuf as a text archive's file
// gives them to its reader (taken over, not copied again).
inline void LoadElementText(TK_SerialTextBuf& sbuf, const std::string& text) {
  sbuf.TakeForLoading(std::string(text), text.find("\r\n") != std::string::npos);
}

// Reads the element loaded into sbuf into obj through its own reader.
inline void ReadLoadedElement(TN_UDBase* obj, TK_SerialTextBuf& sbuf) {
  std::string tag;
  int32_t type;
  sbuf.GetTag(tag, type);
  K_SetTextElemEmpty(false);
  obj->GetFieldsFromText(sbuf);
}

// Reads an element text into obj through its own reader, from the bytes
// as a text archive's file gives them (the copy of the bytes included).
inline void ReadElementText(TN_UDBase* obj, const std::string& text) {
  TK_SerialTextBuf sbuf;
  LoadElementText(sbuf, text);
  ReadLoadedElement(obj, sbuf);
}

// The read of an element text into obj against a peer reading its own text,
// in CPU time, both from bytes already in memory: the element's bytes are
// loaded into a fresh buffer before our timed part (the peer's string also
// exists before its part), and the buffer is freed after it. Counters as
// AlternateRatioCpu.
template <class Peer>
void LoadedReadVsPeerCpu(benchmark::State& st, const std::string& peer, TN_UDBase* obj, const std::string& text,
                         Peer theirs) {
  double a = 0, b = 0;
  std::vector<double> pairs;
  for (auto _ : st) {
    double t0, t1;
    {
      TK_SerialTextBuf sbuf;
      LoadElementText(sbuf, text);
      t0 = ThreadCpuSeconds();
      ReadLoadedElement(obj, sbuf);
      t1 = ThreadCpuSeconds();
    }
    const double t2 = ThreadCpuSeconds();
    theirs();
    const double t3 = ThreadCpuSeconds();
    a += t1 - t0;
    b += t3 - t2;
    if (t3 > t2) pairs.push_back((t1 - t0) / (t3 - t2));
  }
  st.counters["ours_ms"] = 1000 * a / double(st.iterations());
  st.counters[peer + "_ms"] = 1000 * b / double(st.iterations());
  st.counters["ratio"] = b > 0 ? a / b : 0;
  PairRatioSpread(st, "ratio", pairs);
}

}  // namespace p3bench
