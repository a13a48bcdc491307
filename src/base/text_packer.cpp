// The packing alphabets, the packer (suffix array) and its two references
// (suffix automaton, rescanning), and the unpacker.
#include "base/text_packer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "base/suffix_sort.h"
#include "base/text_encodings.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

// ---- packing alphabets ----

namespace {
struct Alphabets {
  std::string basicDigits, basicLiterals, extDigits, extLiterals;
  Alphabets() {
    auto high = [] {
      std::string s;
      for (int c = 0x80; c < 0xC0; ++c)
        if (c != 0x98) s += char(c);
      return s;
    }();
    std::string cyr;
    for (int c = 0xC0; c < 0x100; ++c) cyr += char(c);
    basicDigits = " ";
    for (int c = 0x21; c < 0x7F; ++c)
      if (c != '"' && c != '$' && c != '\'' && c != '\\') basicDigits += char(c);
    extDigits = basicDigits + high + cyr;
    basicDigits += cyr;
    basicLiterals = " \"!";
    for (int c = 0x23; c < 0x7F; ++c) basicLiterals += char(c);
    extLiterals = basicLiterals + high + cyr;
    basicLiterals += cyr;
  }
};
const Alphabets& Alpha() {
  static const Alphabets a;
  return a;
}

struct PackState {
  const std::string* digits = nullptr;    // nullptr: the extended digits
  const std::string* literals = nullptr;  // nullptr: none
};
PackState& Current() {
  static PackState s;
  return s;
}
const std::string& EmptyText() {
  static const std::string e;
  return e;
}

// Digit and literal look-ups for one packing run.
struct Coder {
  std::string_view digits;
  uint32_t base;
  std::array<uint16_t, 256> litIndex{};  // 1-based, 0 absent
  std::string& out;
  std::string_view name;
  explicit Coder(std::string& o, std::string_view nm) : out(o), name(nm) {
    digits = K_GetPackAlphabet();
    base = uint32_t(digits.size() / 2);
    const std::string& lit = K_GetPackLiterals();
    for (size_t i = lit.size(); i-- > 0;) litIndex[uint8_t(lit[i])] = uint16_t(i + 1);
    P3_ASSERT(base >= 2, "Packing digits are not selected");
  }
  // Lowest digit first; every digit but the last from the upper half of the
  // alphabet. The digits go out in one append (32-bit division while the
  // value fits, which is every position and length of a packable text).
  void Number(uint64_t v) {
    char buf[72];
    size_t k = 0;
    if (v <= UINT32_MAX) {
      const uint32_t b = base;
      uint32_t x = uint32_t(v);
      while (x >= b) {
        buf[k++] = digits[b + x % b];
        x /= b;
      }
      buf[k++] = digits[x];
    } else {
      while (v >= base) {
        buf[k++] = digits[base + v % base];
        v /= base;
      }
      buf[k++] = digits[v];
    }
    out.append(buf, k);
  }
  // pos is 0-based.
  void Literal(char c, size_t pos) {
    uint16_t k = litIndex[uint8_t(c)];
    if (k == 0)
      throw TK_PackJSTextError(p3::Format("Invalid char in packed text -> \"%s\" code $%s position %d %s",
                                          std::string(1, c), p3::IntToHex(uint8_t(c), 2), int64_t(pos + 1),
                                          std::string(name)));
    Number(0);
    Number(k);
  }
};

// Suffix automaton of a growing prefix of the text. A state's First is the
// end index of the first occurrence of its strings, so the first occurrence
// of a string of length L reached in state s starts at First(s) - L + 1.
// Transitions: up to three inside the state (most states have one), more in
// a short overflow list, and states with many in a direct 256-entry table,
// so that a look-up mostly touches one cache line.
class SuffixAutomaton {
public:
  explicit SuffixAutomaton(size_t n) {
    st_.reserve(n + n / 2 + 2);
    NewState(0, -1);
  }

  int32_t Next(int32_t s, uint8_t c) const {
    const State& x = st_[size_t(s)];
    for (int k = 0; k < x.n; ++k)
      if (x.c[k] == c) return x.to[k];
    if (x.more <= -2) return dense_[size_t(-(x.more + 2)) * 256 + c];
    for (int32_t e = x.more; e >= 0; e = edges_[size_t(e)].next)
      if (edges_[size_t(e)].c == c) return edges_[size_t(e)].to;
    return -1;
  }
  int32_t First(int32_t s) const { return st_[size_t(s)].first; }

  void Extend(uint8_t c, int32_t pos) {
    int32_t cur = NewState(st_[size_t(last_)].len + 1, pos);
    int32_t p = last_;
    while (p != -1 && Next(p, c) < 0) {
      Set(p, c, cur);
      p = st_[size_t(p)].link;
    }
    if (p == -1) {
      st_[size_t(cur)].link = 0;
    } else {
      int32_t q = Next(p, c);
      if (st_[size_t(p)].len + 1 == st_[size_t(q)].len) {
        st_[size_t(cur)].link = q;
      } else {
        int32_t cl = NewState(st_[size_t(p)].len + 1, st_[size_t(q)].first);
        CopyEdges(q, cl);
        st_[size_t(cl)].link = st_[size_t(q)].link;
        while (p != -1 && Next(p, c) == q) {
          Set(p, c, cl);
          p = st_[size_t(p)].link;
        }
        st_[size_t(q)].link = cl;
        st_[size_t(cur)].link = cl;
      }
    }
    last_ = cur;
  }

private:
  static constexpr int kInline = 3;
  static constexpr int kDenseAt = 10;  // transitions that make a state dense
  struct State {
    int32_t len, link, first;
    int32_t more;  // -1 none, >= 0 first overflow edge, <= -2 dense table -(more + 2)
    int32_t to[kInline];
    uint8_t c[kInline];
    uint8_t n;      // inline transitions used
  };
  static_assert(sizeof(State) == 32);
  struct Edge {
    int32_t to, next;
    uint8_t c;
  };

  int32_t NewState(int32_t len, int32_t first) {
    if (st_.size() >= size_t(INT32_MAX)) throw p3::EIntOverflow();
    State x{};
    x.len = len, x.link = -1, x.first = first, x.more = -1;
    st_.push_back(x);
    return int32_t(st_.size() - 1);
  }
  void Set(int32_t s, uint8_t c, int32_t to) {
    State& x = st_[size_t(s)];
    for (int k = 0; k < x.n; ++k)
      if (x.c[k] == c) {
        x.to[k] = to;
        return;
      }
    if (x.more <= -2) {
      dense_[size_t(-(x.more + 2)) * 256 + c] = to;
      return;
    }
    int count = x.n;
    for (int32_t e = x.more; e >= 0; e = edges_[size_t(e)].next, ++count)
      if (edges_[size_t(e)].c == c) {
        edges_[size_t(e)].to = to;
        return;
      }
    if (x.n < kInline) {
      x.c[x.n] = c, x.to[x.n] = to, ++x.n;
      return;
    }
    if (count + 1 >= kDenseAt) {  // move the overflow list into a table
      size_t idx = dense_.size() / 256;
      dense_.resize(dense_.size() + 256, -1);
      for (int32_t e = x.more; e >= 0; e = edges_[size_t(e)].next) dense_[idx * 256 + edges_[size_t(e)].c] = edges_[size_t(e)].to;
      dense_[idx * 256 + c] = to;
      x.more = -int32_t(idx) - 2;
      return;
    }
    if (edges_.size() >= size_t(INT32_MAX)) throw p3::EIntOverflow();
    edges_.push_back({to, x.more, c});
    x.more = int32_t(edges_.size() - 1);
  }
  void CopyEdges(int32_t from, int32_t to) {
    State& d = st_[size_t(to)];
    const State& f = st_[size_t(from)];
    std::memcpy(d.to, f.to, sizeof d.to);
    std::memcpy(d.c, f.c, sizeof d.c);
    d.n = f.n;
    if (f.more <= -2) {
      size_t idx = dense_.size() / 256, src = size_t(-(f.more + 2)) * 256;
      dense_.resize(dense_.size() + 256);
      std::memcpy(&dense_[idx * 256], &dense_[src], 256 * sizeof(int32_t));
      st_[size_t(to)].more = -int32_t(idx) - 2;
      return;
    }
    for (int32_t e = st_[size_t(from)].more; e >= 0; e = edges_[size_t(e)].next) {
      Edge ed = edges_[size_t(e)];
      edges_.push_back({ed.to, st_[size_t(to)].more, ed.c});
      st_[size_t(to)].more = int32_t(edges_.size() - 1);
    }
  }

  std::vector<State> st_;
  std::vector<Edge> edges_;
  std::vector<int32_t> dense_;
  int32_t last_ = 0;
};
}  // namespace

void K_SelectPackAlphabet(bool Extended) {
  const Alphabets& a = Alpha();
  Current().digits = Extended ? &a.extDigits : &a.basicDigits;
  Current().literals = Extended ? &a.extLiterals : &a.basicLiterals;
}

const std::string& K_GetPackAlphabet() { return Current().digits ? *Current().digits : Alpha().extDigits; }

const std::string& K_GetPackLiterals() { return Current().literals ? *Current().literals : EmptyText(); }

std::string K_GetPackLiteralsJS() { return K_EscapeJSString(K_GetPackLiterals(), true, true, true); }

namespace {
// The packer's working region: anonymous pages mapped once and reused by
// every call, so that a large page does not take its whole working set as
// fresh pages each time. It grows by half again when a call needs more, is
// unmapped above kKeepLimit (far beyond the pages a site holds) or on
// K_ReleasePackMemory, and above kLazyBytes is marked free after each call:
// the kernel may take those pages when memory runs short, and until it does
// the next call writes over them without a page fault.
class TPackRegion {
public:
  static constexpr size_t kLazyBytes = size_t(32) << 20;
  static constexpr size_t kKeepLimit = size_t(1) << 30;

  ~TPackRegion() { Release(); }
  // At least Count int32 values; the contents are undefined.
  int32_t* Get(size_t Count) {
    const size_t need = Count * sizeof(int32_t);
    if (need > bytes_) {
      Release();
      size_t want = std::max(need + need / 2, size_t(1) << 20);
      want = (want + kHuge - 1) / kHuge * kHuge;
      void* p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) throw p3::EOutOfMemory();
#ifdef MADV_HUGEPAGE
      madvise(p, want, MADV_HUGEPAGE);  // fewer faults on first touch
#endif
      mem_ = p;
      bytes_ = want;
    }
    used_ = need;
    return static_cast<int32_t*>(mem_);
  }
  // After a call: unmapped above the limit, else offered to the kernel when large.
  void Done() {
    if (bytes_ > kKeepLimit) {
      Release();
      return;
    }
#ifdef MADV_FREE
    if (used_ > kLazyBytes) madvise(mem_, bytes_, MADV_FREE);
#endif
  }
  void Release() {
    if (mem_) munmap(mem_, bytes_);
    mem_ = nullptr;
    bytes_ = used_ = 0;
  }
  size_t Bytes() const { return bytes_; }

private:
  static constexpr size_t kHuge = size_t(2) << 20;
  void* mem_ = nullptr;
  size_t bytes_ = 0, used_ = 0;
};

// Working arrays of the packer over a text of n characters, in the region:
//   H    H[i] = common prefix length of the suffixes sorted at i-1 and i,
//        1 <= i < n, and -1 at 0 and n;
//   Rank the rank of each suffix;
//   T    triples by rank: Psv[i], the largest j < i with H[j] < H[i];
//        Nsv[i], the smallest j > i with H[j] < H[i]; C[i], the smallest
//        start sorted in Psv[i] .. Nsv[i]-1.
// A match search widens an interval of ranks to the next shorter common
// prefix, which is the interval Psv[x] .. Nsv[x]-1 of the end x whose H is
// that length: one triple gives the new ends and the smallest start in it.
// The suffix array lies in the last third of T until the pass that fills
// Psv from the left has read it (its writes stay behind its reads), and the
// suffix sort works in the room before it: 20 bytes per character in all.
class TPackIndex {
public:
  void Build(std::string_view Text);
  void Release() { region_.Release(); }
  void Done() { region_.Done(); }
  // The longest fragment at s whose first occurrence ends at least one
  // character before s: its length (0: none) and that occurrence's start.
  int32_t Longest(int32_t s, int32_t& At) const;

private:
  TPackRegion region_;
  int32_t n_ = 0;
  int32_t *t_ = nullptr, *h_ = nullptr, *rank_ = nullptr;
};

void TPackIndex::Build(std::string_view Text) {
  const int32_t n = int32_t(Text.size());
  n_ = n;
  // H, Rank, the first two thirds of T, then the suffix array to T's end.
  const size_t saAt = (size_t(n) + 1) + size_t(n) + 2 * (size_t(n) + 1) + 1;
  const size_t work = K_SuffixSortWork(size_t(n));
  const bool workFirst = work <= saAt;  // all but the smallest texts
  h_ = region_.Get(saAt + size_t(n) + (workFirst ? 0 : work));
  rank_ = h_ + n + 1;
  t_ = rank_ + n;
  int32_t* const sa = h_ + saAt;
  K_SuffixSort(Text, sa, workFirst ? h_ : sa + n);
  // The passes below read or write one random place per entry; each fetches
  // the line it needs a few entries ahead, so that the misses overlap.
  constexpr int32_t kAhead = 16;
  // Common prefixes with the preceding suffix in sorted order, computed in
  // text order (each at least the last one less one), so the text is read
  // along. In the room of T, pairs by text position: the rank of suffix i
  // and Phi[i], the suffix sorted before it (-1 for the first), so that one
  // random place per rank takes both. The lengths then overwrite Phi in
  // place, the ranks go to their own array, and the lengths go to sorted
  // order.
  int32_t* pair = t_;
  for (int32_t r = 0; r < n; ++r) {
    if (r + kAhead < n) __builtin_prefetch(pair + 2 * size_t(sa[r + kAhead]), 1);
    int32_t* e = pair + 2 * size_t(sa[r]);
    e[0] = r;
    e[1] = r > 0 ? sa[r - 1] : -1;
  }
  const char* t = Text.data();
  for (int32_t i = 0, k = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const int32_t ja = pair[2 * size_t(i + kAhead) + 1];
      if (ja >= 0) __builtin_prefetch(t + std::min(ja + k, n - 1));
    }
    int32_t* e = pair + 2 * size_t(i);
    rank_[i] = e[0];
    const int32_t j = e[1];
    if (j < 0) {
      k = 0;
      e[1] = 0;
      continue;
    }
    while (i + k < n && j + k < n && t[i + k] == t[j + k]) ++k;
    e[1] = k;
    if (k > 0) --k;
  }
  h_[0] = h_[n] = -1;
  for (int32_t r = 1; r < n; ++r) {
    if (r + kAhead < n) __builtin_prefetch(pair + 2 * size_t(sa[r + kAhead]) + 1);
    h_[r] = pair[2 * size_t(sa[r]) + 1];
  }
  // Smaller-value links, following earlier links instead of a stack. From
  // the left, C first holds the smallest start in Psv[i] .. i, gathered
  // along the links passed over; the suffix array is not read after this
  // pass. From the right, the intervals of the links passed over lie within
  // i's own and cover i+1 .. Nsv[i]-1, so their C completes it.
  int32_t* const tr = t_;
  int32_t prev = sa[0];
  tr[0] = tr[1] = 0;
  tr[2] = prev;
  for (int32_t i = 1; i < n; ++i) {
    const int32_t hi = h_[i], cur = sa[i];
    int32_t j = i - 1, m = std::min(prev, cur);
    while (h_[j] >= hi) {
      m = std::min(m, tr[3 * size_t(j) + 2]);
      j = tr[3 * size_t(j)];
    }
    tr[3 * size_t(i)] = j;
    tr[3 * size_t(i) + 2] = m;
    prev = cur;
  }
  tr[3 * size_t(n)] = tr[3 * size_t(n) + 1] = n;
  tr[3 * size_t(n) + 2] = 0;
  for (int32_t i = n - 1; i >= 1; --i) {
    const int32_t hi = h_[i];
    int32_t j = i + 1, m = tr[3 * size_t(i) + 2];
    while (h_[j] >= hi) {
      m = std::min(m, tr[3 * size_t(j) + 2]);
      j = tr[3 * size_t(j) + 1];
    }
    tr[3 * size_t(i) + 1] = j;
    tr[3 * size_t(i) + 2] = m;
  }
}

// Walks up the intervals of suffixes that share ever shorter prefixes with
// the suffix at s. In an interval of common length L whose leftmost start is
// f, a fragment of min(L, s - 1 - f) characters has its first occurrence
// within the text before s - 1. The widest interval still at least as long as
// the best length gives that length's first occurrence; the walk stops below
// it.
int32_t TPackIndex::Longest(int32_t s, int32_t& At) const {
  int32_t lo = rank_[s], hi = lo, best = 0;
  At = -1;
  while (true) {
    const int32_t left = h_[lo], right = h_[hi + 1];
    const int32_t len = std::max(left, right);
    if (len <= 0 || len < best) break;
    // Most searches end with a fragment of this length: the next one starts
    // at s + len, so its first lines are fetched while this one goes on.
    if (best == 0 && s + len < n_) {
      const int32_t r = rank_[s + len];
      __builtin_prefetch(h_ + r);
      __builtin_prefetch(t_ + 3 * size_t(r));
      __builtin_prefetch(t_ + 3 * size_t(r) + 5);
    }
    // Every H inside the interval exceeds len, so the end whose H is len
    // gives the wider interval.
    const int32_t* e = t_ + 3 * size_t(left == len ? lo : hi + 1);
    lo = e[0];
    hi = e[1] - 1;
    const int32_t f = e[2];
    const int32_t cand = std::min(len, s - 1 - f);
    if (cand >= 1 && cand >= best) {
      best = cand;
      At = f;
      // Every wider interval shares a shorter prefix than len: none can
      // reach best again.
      if (cand == len) break;
    }
  }
  return best;
}

TPackIndex& PackIndex() {
  static TPackIndex x;
  return x;
}
}  // namespace

void K_ReleasePackMemory() { PackIndex().Release(); }

void K_PackText(std::string_view Text, std::string_view Name, std::string& Result) {
  if (Text.size() > size_t(INT32_MAX) / 2) throw p3::EIntOverflow();
  Result.clear();
  Result.reserve(Text.size() / 2 + 16);
  Coder w(Result, Name);
  const int32_t n = int32_t(Text.size());
  w.Number(uint64_t(n));
  if (n == 0) return;
  TPackIndex& ix = PackIndex();
  const p3::ScopeExit after([&ix] { ix.Done(); });
  ix.Build(Text);
  int32_t p = 0;
  while (p < n) {
    int32_t at = -1;
    const int32_t len = p >= 2 ? ix.Longest(p, at) : 0;
    if (len > 0) {
      w.Number(uint64_t(at) + 1);
      w.Number(uint64_t(len));
      p += len;
    } else {
      w.Literal(Text[size_t(p)], size_t(p));
      ++p;
    }
  }
}

// The same output from a suffix automaton of the text before s - 1, built as
// s moves on (near-linear, about 50 bytes per character); a second reference
// for the packer.
void K_PackTextByAutomaton(std::string_view Text, std::string_view Name, std::string& Result) {
  if (Text.size() > size_t(INT32_MAX) / 2) throw p3::EIntOverflow();
  Result.clear();
  Result.reserve(Text.size() / 2 + 16);
  Coder w(Result, Name);
  const size_t n = Text.size();
  w.Number(n);
  SuffixAutomaton sam(n);
  size_t built = 0, p = 0;
  while (p < n) {
    const size_t s = p;
    while (built + 1 < s) {
      sam.Extend(uint8_t(Text[built]), int32_t(built));
      ++built;
    }
    int32_t st = 0;
    size_t len = 0;
    if (s >= 2) {
      while (p < n) {
        int32_t nx = sam.Next(st, uint8_t(Text[p]));
        if (nx < 0) break;
        st = nx, ++len, ++p;
      }
    }
    if (len > 0) {
      w.Number(uint64_t(sam.First(st)) - len + 2);
      w.Number(len);
    } else {
      w.Literal(Text[p], p);
      ++p;
    }
  }
}

// Each fragment grows while its first occurrence in the text ends before
// s - 1; the occurrence search goes on from the previous one.
void K_PackTextByScan(std::string_view Text, std::string_view Name, std::string& Result) {
  Result.clear();
  Coder w(Result, Name);
  const size_t n = Text.size();
  w.Number(n);
  size_t p = 0;
  while (p < n) {
    const size_t s = p;
    size_t m = 0, a = 0, len = 0;  // a: 1-based accepted position
    while (p < n) {
      std::string_view f = Text.substr(s, len + 1);
      m = Text.find(f, m);
      if (m + f.size() >= s) break;  // reaches s - 1 or later: f is not taken
      a = m + 1, ++len, ++p;
    }
    if (a > 0) {
      w.Number(a);
      w.Number(len);
    } else {
      w.Literal(Text[p], p);
      ++p;
    }
  }
}

std::string K_UnpackText(std::string_view Packed, int64_t MaxLength) {
  const std::string& digits = K_GetPackAlphabet();
  const std::string& lit = K_GetPackLiterals();
  const uint64_t base = digits.size() / 2;
  std::array<int16_t, 256> dv;
  dv.fill(-1);
  for (size_t i = 0; i < 2 * base; ++i) dv[uint8_t(digits[i])] = int16_t(i);
  size_t pos = 0;
  auto damaged = [] { return TK_PackJSTextError("Damaged packed text"); };
  auto number = [&]() -> uint64_t {
    uint64_t v = 0, m = 1;
    for (int k = 0; k < 8; ++k) {  // 8 digits hold any text length
      if (pos >= Packed.size()) throw damaged();
      int d = dv[uint8_t(Packed[pos++])];
      if (d < 0) throw damaged();
      if (uint64_t(d) < base) return v + uint64_t(d) * m;
      v += (uint64_t(d) - base) * m;
      m *= base;
    }
    throw damaged();
  };
  const uint64_t n = number();
  if (n > uint64_t(std::max<int64_t>(MaxLength, 0)))
    throw TK_PackJSTextError("Packed text too long: " + std::to_string(n) + " characters, at most " +
                             std::to_string(MaxLength) + " accepted");
  std::string out;
  // Each step takes at least two digits; a literal step gives one character,
  // so reserve for that and let copies grow the text.
  out.reserve(size_t(std::min<uint64_t>(n, Packed.size())));
  while (out.size() < n) {
    uint64_t a = number();
    uint64_t k = number();
    if (a == 0) {
      if (k < 1 || k > lit.size()) throw damaged();
      out += lit[size_t(k - 1)];
    } else {
      if (k < 1 || a - 1 + k > out.size() || out.size() + k > n) throw damaged();
      for (uint64_t i = 0; i < k; ++i) out += out[size_t(a - 1 + i)];
    }
  }
  if (pos != Packed.size()) throw damaged();
  return out;
}
