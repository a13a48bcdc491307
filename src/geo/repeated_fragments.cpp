// N_RemoveSameFragments: every segment of the source lines is matched with
// its copies through one sort of the segment table, then the lines are walked
// again and cut into fragments of one code set each, a repeated segment being
// copied only where its first copy is met.
#include "geo/repeated_fragments.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/array_helpers.h"
#include "base/element_sort.h"
#include "base/timers.h"
#include "geo/status_texts.h"
#include "geom/point_arrays.h"

namespace {

// Orders table records as the segment references of their precision.
template <class Point, class Ref, TN_CompFunc Compare>
int32_t CompareSegmInfos(int32_t, const void* e1, const void* e2) {
  // The line index goes into the reference together with both end points. TakeRun relies on the
  // resulting order to find all copies of a segment side by side.
  const auto* a = static_cast<const TN_SegmInfo*>(e1);
  const auto* b = static_cast<const TN_SegmInfo*>(e2);
  const Ref ra{static_cast<const Point*>(a->P1), static_cast<const Point*>(a->P2), a->LineInd};
  const Ref rb{static_cast<const Point*>(b->P1), static_cast<const Point*>(b->P2), b->LineInd};
  return Compare(0, &ra, &rb);
}

// The segment's end point as doubles, whatever the source's precision.
TDPoint SegmPoint(const void* p, bool single) {
  if (single) {
    const auto* f = static_cast<const TFPoint*>(p);
    return {f->X, f->Y};
  }
  return *static_cast<const TDPoint*>(p);
}

template <class Point>
bool Less(const Point& a, const Point& b) {
  // Ordering by X and then Y gives a segment the same P1 and P2 whichever way its line runs, so
  // neighbouring outlines that pass it in opposite directions still match.
  return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}

template <class Point>
bool SameSegm(const TN_SegmInfo& a, const TN_SegmInfo& b) {
  // The comparison is exact, without a tolerance: copies whose coordinates differ in the last bit
  // stay separate segments. It needs the end points already ordered by AddRecord.
  const auto& a1 = *static_cast<const Point*>(a.P1);
  const auto& a2 = *static_cast<const Point*>(a.P2);
  const auto& b1 = *static_cast<const Point*>(b.P1);
  const auto& b2 = *static_cast<const Point*>(b.P2);
  return a1.X == b1.X && a1.Y == b1.Y && a2.X == b2.X && a2.Y == b2.Y;
}

// A code set: sorted packed code words and their count.
struct CodeSet {
  // Words can be longer than the set, because Assign grows it but does not shrink it. Entries from
  // Count on are leftovers and must not be read.
  TN_IArray Words;
  int32_t Count = 0;
  bool operator==(const CodeSet& o) const {
    if (Count != o.Count) return false;
    for (int32_t i = 0; i < Count; ++i)
      if (Words[i] != o.Words[i]) return false;
    return true;
  }
  void Assign(const CodeSet& o) {
    if (Words.Length() < o.Count) Words.SetLength(o.Count);
    for (int32_t i = 0; i < o.Count; ++i) Words[i] = o.Words[i];
    Count = o.Count;
  }
};

// The work state of one call.
class FragmentsPass {
public:
  FragmentsPass(TN_ULines& src, TN_ULines& dst) : Src(src), Dst(dst), Single(src.WLCType == 0) {
    Table.reserve(1000);
    Frag.SetLength(250);
  }

  // Records are added by item, part and segment, and MainPass counts through the table in exactly
  // that order. A change to one walk must be made in the other.
  void BuildTable() {
    for (int32_t i = 0; i < Src.WrkNumItems; ++i) {
      for (int32_t p = 0, np = Src.GetNumParts(i); p < np; ++p) {
        int32_t count, first;
        Src.GetItemPartInds(i, p, count, first);
        // A part of n points gives n - 1 segments; parts of one point or none add no record.
        for (int32_t k = 0; k + 1 < count; ++k) {
          if (Single) AddRecord(Src.FCoords.data() + first + k, i, k);
          else AddRecord(Src.DCoords.data() + first + k, i, k);
        }
      }
    }
    Sorted.resize(Table.size());
    // Pointers into Table are taken only once it is complete, since a later push_back could move
    // the records and leave Sorted dangling.
    for (size_t i = 0; i < Table.size(); ++i) Sorted[i] = &Table[i];
    N_SortNativeElemPtrs(Sorted.data(), int64_t(Sorted.size()), 0,
                         Single ? CompareSegmInfos<TFPoint, TN_FSegmRef, N_CompareFSegmRefs>
                                : CompareSegmInfos<TDPoint, TN_DSegmRef, N_CompareDSegmRefs>);
    // Each record learns its place in the sorted order, which lets MainPass go from a segment to
    // its copies without a search.
    for (size_t i = 0; i < Sorted.size(); ++i) At(i).SortedInd = int32_t(i);
  }

  // Has to run between BuildTable and MainPass, because MainPass overwrites the sorted positions
  // printed here with -1.
  void AddListing(p3::TStringList& strings) {
    static const char* header = " i    Li  Si Ptri   P1.X    P1.Y      P2.X    P2.Y";
    strings.Add("Not ordered segments");
    strings.Add(header);
    for (size_t i = 0; i < Table.size(); ++i) strings.Add(ListLine(i, Table[i]));
    strings.Add("End of not ordered segments");
    strings.Add("");
    strings.Add("Ordered segments");
    strings.Add(header);
    for (size_t i = 0; i < Sorted.size(); ++i) strings.Add(ListLine(i, At(i)));
    strings.Add("End of ordered segments");
  }

  // Example: squares with codes 1 and 2 share one side. The first square gives a line with code 1
  // up to the side, the side with codes 1 and 2, then the rest with code 1. In the second square
  // the side is already settled, so only its other three sides are copied, with code 2.
  void MainPass() {
    size_t s = 0;
    for (int32_t i = 0; i < Src.WrkNumItems; ++i) {
      for (int32_t p = 0, np = Src.GetNumParts(i); p < np; ++p) {
        Src.GetPartDCoords(i, p, P);
        const int32_t n = P.Length();
        for (int32_t k = 0; k + 1 < n; ++k) {
          TN_SegmInfo& rec = Table[s++];
          if (rec.SortedInd == -1) {
            // This segment was written with its first copy, so the open fragment ends at the
            // segment's start and nothing is added for it.
            Flush(k);
            continue;
          }
          TakeRun(rec.SortedInd);
          // The code set changes at point k, which becomes both the last point of the old fragment
          // and the first of the new one.
          if (Open && !(Current == Saved)) {
            Flush(k);
            Saved.Assign(Current);
          }
          Append(k);
        }
        // No fragment runs on into the next part, because P is about to be reloaded.
        if (n > 0) Flush(n - 1);
      }
    }
  }

  int32_t Removed = 0;

private:
  TN_SegmInfo& At(size_t pos) { return *static_cast<TN_SegmInfo*>(const_cast<void*>(Sorted[pos])); }

  template <class Point>
  void AddRecord(const Point* first, int32_t line, int32_t k) {
    const Point* a = first;
    const Point* b = first + 1;
    if (!Less(*a, *b)) std::swap(a, b);
    Table.push_back({a, b, line, k, 0});
  }

  bool Same(size_t a, size_t b) {
    return Single ? SameSegm<TFPoint>(At(a), At(b)) : SameSegm<TDPoint>(At(a), At(b));
  }

  // Settles every copy of the segment at the sorted position: their lines'
  // codes become the current set.
  void TakeRun(int32_t pos) {
    // The run is widened both ways, as the first copy met in the layer need not be the first in
    // the sorted order.
    size_t lo = size_t(pos), hi = size_t(pos);
    while (lo > 0 && Same(lo - 1, lo)) --lo;
    while (hi + 1 < Sorted.size() && Same(hi + 1, lo)) ++hi;
    Current.Count = 0;
    for (size_t r = lo; r <= hi; ++r) {
      TN_SegmInfo& rec = At(r);
      int32_t count = 0;
      const int32_t* codes = Src.GetPItemCodes(rec.LineInd, count);
      if (count > 0) N_MergeSortedInts(Current.Words, Current.Count, codes, count, false);
      // Marks the whole run, this segment included, so later copies are skipped in MainPass.
      rec.SortedInd = -1;
    }
    // One copy of the run is kept: three equal segments add 2, a segment without copies adds 0.
    Removed += int32_t(hi - lo);
  }

  void Append(int32_t k) {
    // Only the start point of a segment is stored; its end comes with the next Append or with
    // Flush. Repeated points are dropped.
    if (!Open) {
      Open = true;
      Saved.Assign(Current);
      NumFrag = 0;
      Push(P[k]);
    } else if (!(Frag[NumFrag - 1] == P[k])) {
      Push(P[k]);
    }
  }

  void Push(const TDPoint& p) {
    if (NumFrag >= Frag.Length()) Frag.SetLength(N_NewLength(NumFrag + 1));
    Frag[NumFrag++] = p;
  }

  void Flush(int32_t j) {
    if (!Open) return;
    if (!(Frag[NumFrag - 1] == P[j])) Push(P[j]);
    // A fragment reduced to one point, as a lone zero-length segment gives, makes no item.
    if (NumFrag >= 2) {
      Item.Init();
      Item.AddPartDCoords(Frag, 0, NumFrag);
      const int32_t ind = Dst.PutItem(Item, -1);
      if (Saved.Count > 0) Dst.SetItemCodes(ind, Saved.Words.data(), Saved.Count);
    }
    Open = false;
    NumFrag = 0;
  }

  std::string ListLine(size_t index, const TN_SegmInfo& r) const {
    const TDPoint a = SegmPoint(r.P1, Single), b = SegmPoint(r.P2, Single);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.3d  %.3d %.3d %.4d (%7.5g,%7.5g) (%7.5g,%7.5g)", int(index), r.LineInd,
                  r.SegmInd, r.SortedInd, a.X, a.Y, b.X, b.Y);
    return buf;
  }

  TN_ULines& Src;
  TN_ULines& Dst;
  const bool Single;
  // P1 and P2 of the records point into the coordinate arrays of Src, which must not be changed or
  // resized during the pass.
  std::vector<TN_SegmInfo> Table;
  std::vector<const void*> Sorted;
  TN_DPArray P;     // the current part's points
  TN_DPArray Frag;  // the open fragment's points
  int32_t NumFrag = 0;
  bool Open = false;
  CodeSet Current, Saved;
  TN_ULinesItem Item{1};
};

}  // namespace

void N_RemoveSameFragments(TN_ULines& src, TN_ULines& dst, p3::TStringList* strings, int32_t mode) {
  TN_CPUTimer1 timer;
  timer.Start();
  const int32_t slots = src.WLCType == 0 ? src.FCoords.Length() : src.DCoords.Length();
  // These are starting sizes taken from the source; cutting can produce more lines than it has,
  // and TrimArrays drops the unused room at the end.
  dst.InitItems(2 * src.WrkNumItems, slots);
  dst.WAccuracy = src.WAccuracy;
  dst.WFlags = src.WFlags;
  dst.WComment = p3::HString("From " + src.ObjName.str());

  FragmentsPass pass(src, dst);
  pass.BuildTable();
  if (mode >= 2 && strings) pass.AddListing(*strings);
  pass.MainPass();
  dst.CalcEnvRect();
  dst.TrimArrays();

  std::string text;
  timer.StopToStr("Remove Same Fragments Time", text);
  if (mode >= 1 && strings) {
    strings->Add(text);
    char buf[64];
    std::snprintf(buf, sizeof buf, "  %d  Segments Removed", pass.Removed);
    text = buf;
    strings->Add(text);
  }
  // With mode 0 or without strings this shows the time; otherwise text already holds the removed
  // count.
  N_ShowStateString(text);
}
