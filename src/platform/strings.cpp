// The platform's string list and its hashed variant (see strings.h).
#include "platform/strings.h"

#include <algorithm>
#include <numeric>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/line_breaks.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

namespace p3 {

namespace {
[[noreturn]] void IndexError(int i) {
  throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}
[[noreturn]] void SortedError() { throw EStringListError("Operation not allowed on sorted list"); }
}  // namespace

void TStringList::CheckIndex(int i, int count) const {
  if (i < 0 || i >= count) IndexError(i);
}

// The version goes up even inside an update, while OnChange waits. An index in THashedStringList
// therefore sees each change at once, and a look-up between BeginUpdate and EndUpdate does not use
// outdated entries.
void TStringList::Changed() {
  ++version_;
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (OnChange) OnChange(*this);
}

// Updates nest: only the call that brings the count to zero reports, and once for however many
// changes were made. The flag is cleared before the handler runs, so a handler that edits the list
// under its own update starts with a clear flag.
void TStringList::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (OnChange) OnChange(*this);
  }
}

const std::string& TStringList::Get(int i) const {
  CheckIndex(i, Count());
  return items_[size_t(i)].s;
}

void TStringList::Put(int i, std::string s) {
  if (sorted_) SortedError();
  CheckIndex(i, Count());
  items_[size_t(i)].s = std::move(s);
  // Must come before Changed(): LineSet compares the index with the version as it stands before
  // this change, then marks it for the next one.
  LineSet(i, false);
  Changed();
}

void* TStringList::Objects(int i) const {
  CheckIndex(i, Count());
  return items_[size_t(i)].obj;
}

// Permitted on a sorted list too, since the order depends on the texts alone.
void TStringList::PutObject(int i, void* obj) {
  CheckIndex(i, Count());
  items_[size_t(i)].obj = obj;
  LinesKept();
  Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Callers have checked i or got it from Find; nothing is checked here.
void TStringList::InsertItem(int i, std::string s, void* obj) {
  items_.insert(items_.begin() + i, Item{std::move(s), obj});
  // Only an append leaves the indexes of the other lines as they were: inserting at 3 in a list of
  // 3 gives size 4, and 3 + 1 == 4. An insertion further up shifts the lines after it, so LineSet
  // is not called and a hashed index is rebuilt at its next look-up.
  if (size_t(i) + 1 == items_.size()) LineSet(i, true);
  Changed();
}

int TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

int TStringList::AddObject(std::string s, void* obj) {
  int i = Count();
  if (sorted_) {
    // Find sets i even when it returns false; i is then the place that keeps the order. With
    // dupIgnore the line already there keeps its own object and obj is not stored.
    if (Find(s, i)) {
      if (Duplicates == dupIgnore) return i;
      if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
      // dupAccept: after the equal lines already there, so equal lines keep
      // the order they were added in.
      while (i < Count() && CompareStrings(items_[size_t(i)].s, s) == 0) ++i;
    }
  }
  InsertItem(i, std::move(s), obj);
  return i;
}

void TStringList::Insert(int i, std::string s) { InsertObject(i, std::move(s), nullptr); }

void TStringList::InsertObject(int i, std::string s, void* obj) {
  if (sorted_) SortedError();
  // One more than Count() lets i == Count() through, which appends.
  CheckIndex(i, Count() + 1);
  InsertItem(i, std::move(s), obj);
}

void TStringList::Delete(int i) {
  CheckIndex(i, Count());
  items_.erase(items_.begin() + i);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::AddStrings(const TStringList& other) {
  // Adding to items_ while walking it would invalidate the loop's iterators, so a list added to
  // itself goes through a copy. The copy is another object, so the second call takes the normal
  // path.
  if (&other == this) {
    TStringList copy(other);
    AddStrings(copy);
    return;
  }
  BeginUpdate();
  // Closes the update also when AddObject raises on a duplicate under dupError; otherwise OnChange
  // would stay held back for good.
  const p3::ScopeExit endUpdate([this] { EndUpdate(); });
  for (const Item& it : other.items_) AddObject(it.s, it.obj);
}

void TStringList::AddLines(const TStringList& other) {
  if (&other == this) {
    TStringList copy(other);
    AddLines(copy);
    return;
  }
  BeginUpdate();
  const p3::ScopeExit endUpdate([this] { EndUpdate(); });
  if (sorted_) {
    for (const Item& it : other.items_) AddObject(it.s, nullptr);
  } else {
    // Appended in place: each line is copied once, straight into the list.
    items_.reserve(items_.size() + other.items_.size());
    for (const Item& it : other.items_) {
      items_.push_back(Item{it.s, nullptr});
      // Called for each line, not once after the loop, because each Changed() moves the version by
      // one and a current index has to follow step by step.
      LineSet(int(items_.size() - 1), true);
      Changed();
    }
  }
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  BeginUpdate();
  const p3::ScopeExit endUpdate([this] { EndUpdate(); });
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  NameValueSeparator = other.NameValueSeparator;
  StrictDelimiter = other.StrictDelimiter;
  Clear();
  AddStrings(other);
}

int TStringList::IndexOf(std::string_view s) const {
  // The binary search needs the order that SetSorted and AddObject keep; an unsorted list is
  // walked from the front, so the first match wins.
  if (sorted_) {
    int i;
    return Find(s, i) ? i : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (CompareStrings(items_[i].s, s) == 0) return int(i);
  return -1;
}

int TStringList::NameEnd(const std::string& s) const {
  size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? -1 : int(p);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string& s = items_[i].s;
    int p = NameEnd(s);
    if (p >= 0 && CompareStrings(std::string_view(s).substr(0, size_t(p)), name) == 0) return int(i);
  }
  return -1;
}

int TStringList::IndexOfObject(const void* obj) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].obj == obj) return int(i);
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& s = Get(i);
  int p = NameEnd(s);
  return p < 0 ? std::string() : s.substr(0, size_t(p));
}

// Only the first separator splits the line: "a=b=c" has the name "a" and the value "b=c".
std::string TStringList::ValueFromIndex(int i) const {
  const std::string& s = Get(i);
  int p = NameEnd(s);
  return p < 0 ? std::string() : s.substr(size_t(p) + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).push_back(NameValueSeparator);
  line.append(value);
  if (i < 0) {
    Add(std::move(line));
  } else if (sorted_) {
    // The new line may belong elsewhere in the order.
    void* obj = items_[size_t(i)].obj;
    // One update around both steps, so listeners hear of one change and do not see the list
    // without the line. The object was read before Delete, as the new line takes it over.
    BeginUpdate();
    Delete(i);
    AddObject(std::move(line), obj);
    EndUpdate();
  } else {
    Put(i, std::move(line));
  }
}

std::string TStringList::Text() const {
  size_t n = 0;
  for (const Item& it : items_) n += it.s.size() + 2;
  std::string r;
  r.reserve(n);
  for (const Item& it : items_) {
    r += it.s;
    r += "\r\n";
  }
  return r;
}

// The text must not be a view into this list's own lines, because Clear() runs before it is read.
void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  const p3::ScopeExit endUpdate([this] { EndUpdate(); });
  Clear();
  size_t p = 0;
  // room for every line first: at most one per CR and per LF, and the last
  if (!sorted_) {
    const size_t lines = 1 + CountLineBreaks(text);
    items_.reserve(items_.size() + lines);
  }
  while (p < text.size()) {
    const size_t e = LineBreakAt(text, p);
    if (sorted_)
      Add(std::string(text.substr(p, e - p)));
    else
      InsertItem(Count(), std::string(text.substr(p, e - p)), nullptr);  // what Add does on an unsorted list
    p = e;
    // CR LF counts as one break, and a lone CR or LF as one too. "a\r\nb\n\nc" gives "a", "b", ""
    // and "c"; a break at the very end leaves p at the size, so no empty line follows.
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

// With ',' and '"' and strict off, the lines a b and c"d come out as "a b","c""d". The cast to
// unsigned char keeps CP1251 letters above 127 from counting as blanks where char is signed.
std::string TStringList::FormDelimited(char delim, char quote, bool strict) const {
  if (items_.size() == 1 && items_[0].s.empty()) return std::string(2, quote);
  std::string r;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) r += delim;
    const std::string& s = items_[i].s;
    bool needQuotes = s.empty();
    for (char c : s)
      if (c == quote || c == delim || (!strict && (unsigned char)c <= ' ')) {
        needQuotes = true;
        break;
      }
    if (!needQuotes) {
      r += s;
      continue;
    }
    r += quote;
    for (char c : s) {
      if (c == quote) r += quote;
      r += c;
    }
    r += quote;
  }
  return r;
}

void TStringList::ParseDelimited(std::string_view v, char delim, char quote, bool strict) {
  // The delimiter is excluded, so a tab or space used as delimiter still separates items and is
  // not skipped as a blank.
  auto blank = [&](size_t i) {
    return i < v.size() && !strict && v[i] != delim && (unsigned char)v[i] <= ' ';
  };
  BeginUpdate();
  const p3::ScopeExit endUpdate([this] { EndUpdate(); });
  Clear();
  size_t p = 0;
  while (blank(p)) ++p;
  // Not strict, with ',' and '"', the text a,"b""c", d, gives four lines: a, then b"c, then d,
  // then an empty one.
  while (p < v.size()) {
    std::string s;
    if (v[p] == quote) {
      // Quoted: doubled quotes stand for one; an unclosed quote runs to the end.
      ++p;
      while (p < v.size()) {
        if (v[p] == quote) {
          if (p + 1 < v.size() && v[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += v[p++];
      }
    } else {
      size_t b = p;
      while (p < v.size() && v[p] != delim && (strict || (unsigned char)v[p] > ' ')) ++p;
      s.assign(v.substr(b, p - b));
    }
    Add(std::move(s));
    while (blank(p)) ++p;
    if (p < v.size() && v[p] == delim) {
      // A delimiter at the very end stands for one more, empty item; the loop would stop before
      // adding it.
      if (p + 1 == v.size()) Add(std::string());
      ++p;
      while (blank(p)) ++p;
    }
  }
}

std::string TStringList::DelimitedText() const { return FormDelimited(Delimiter, QuoteChar, StrictDelimiter); }
void TStringList::SetDelimitedText(std::string_view text) { ParseDelimited(text, Delimiter, QuoteChar, StrictDelimiter); }
std::string TStringList::CommaText() const { return FormDelimited(',', '"', false); }
void TStringList::SetCommaText(std::string_view text) { ParseDelimited(text, ',', '"', false); }

void TStringList::SetSorted(bool v) {
  if (v == sorted_) return;
  if (v) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  // No text changed, but which texts count as equal did, so caches must be renewed. A sorted list
  // is also sorted again, as Find needs the order to match the compare in force.
  ++version_;
  if (sorted_) Sort();
}

bool TStringList::Find(std::string_view s, int& index) const {
  // Binary search for the first line not less than s.
  int lo = 0, hi = Count();
  // Lines before lo are less than s, lines from hi on are not. Looking for c in a, b, c, c: mid 2
  // sets hi to 2, mid 0 + 1 sets lo to 2, and index 2 is the first of the equal lines.
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (CompareStrings(items_[size_t(mid)].s, s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && CompareStrings(items_[size_t(lo)].s, s) == 0;
}

void TStringList::Sort() {
  CustomSort([](TStringList& l, int a, int b) { return l.CompareStrings(l.items_[size_t(a)].s, l.items_[size_t(b)].s); });
}

void TStringList::CustomSort(const TStringListSortCompare& cmp) {
  if (items_.size() < 2) return;
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes, not lines, so cmp can read the list by index throughout; it must not change it.
  // For c, a, b the order becomes 1, 2, 0, and the lines are then moved out in that order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[size_t(i)]));
  items_.swap(sorted);
  Changed();
}

void TStringList::Exchange(int i, int j) {
  CheckIndex(i, Count());
  CheckIndex(j, Count());
  std::swap(items_[size_t(i)], items_[size_t(j)]);
  Changed();
}

// newIndex is the place in the finished list: moving 0 to 2 in a, b, c, d gives b, c, a, d.
void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (sorted_) SortedError();
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  Item it = std::move(items_[size_t(curIndex)]);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(it));
  Changed();
}

void TStringList::LoadFromFile(std::string_view path) { SetText(ReadFileBytes(path)); }

void TStringList::SaveToFile(std::string_view path) const { WriteFileAtomic(path, Text()); }

void TStringList::SetCapacity(int n) {
  if (n > 0) items_.reserve(size_t(n));
}

std::vector<std::string> TStringList::ToVector() const {
  std::vector<std::string> r;
  r.reserve(items_.size());
  for (const Item& it : items_) r.push_back(it.s);
  return r;
}

// ---- THashedStringList ----

size_t THashedStringList::Hash(std::string_view s) const {
  // Texts that CompareStrings finds equal must get equal hashes, or look-ups would miss them;
  // hence the choice by the same case setting.
  return CaseSensitive() ? std::hash<std::string_view>()(s) : AnsiTextHash(s);
}

// The line "key=1" at index 4 enters values_ under the whole text and names_ under "key", both
// pointing to 4.
void THashedStringList::AddHashes(int i) const {
  const std::string& s = items_[size_t(i)].s;
  values_.emplace(Hash(s), i);
  int p = NameEnd(s);
  if (p >= 0) names_.emplace(Hash(std::string_view(s).substr(0, size_t(p))), i);
}

void THashedStringList::LineSet(int i, bool appended) {
  // An index that is already outdated must stay so: marking it current here would hide the changes
  // it missed.
  if (builtVersion_ != version_ || builtCase_ != CaseSensitive() || builtSep_ != NameValueSeparator) return;
  // A replaced line leaves its old entries behind. In a list of 3 lines the fourth replacement
  // since the last rebuild returns here, so the built version falls behind and the tables are made
  // anew.
  if (!appended && ++stale_ > items_.size()) return;  // the next lookup rebuilds
  AddHashes(i);
  builtVersion_ = version_ + 1;  // Changed() follows
}

void THashedStringList::LinesKept() {
  // the hashes are of the texts: a current index stays current
  if (builtVersion_ == version_ && builtCase_ == CaseSensitive() && builtSep_ == NameValueSeparator)
    builtVersion_ = version_ + 1;  // Changed() follows
}

void THashedStringList::Rebuild() const {
  // The separator is compared as well because it is a public field, and setting it does not move
  // the version.
  if (builtVersion_ == version_ && builtCase_ == CaseSensitive() && builtSep_ == NameValueSeparator) return;
  values_.clear();
  names_.clear();
  values_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) AddHashes(int(i));
  stale_ = 0;
  builtVersion_ = version_;
  builtCase_ = CaseSensitive();
  builtSep_ = NameValueSeparator;
}

int THashedStringList::IndexOf(std::string_view s) const {
  Rebuild();
  int best = -1;
  // Equal hashes come in no set order, so the lowest matching index is kept: for x, y, x the
  // answer is 0. The text compare rejects both hash collisions and entries of replaced lines.
  // Stored indexes stay in range, since a deletion moves the version and forces a rebuild.
  auto [b, e] = values_.equal_range(Hash(s));
  for (auto it = b; it != e; ++it)
    if ((best < 0 || it->second < best) && CompareStrings(items_[size_t(it->second)].s, s) == 0) best = it->second;
  return best;
}

int THashedStringList::IndexOfName(std::string_view name) const {
  Rebuild();
  int best = -1;
  auto [b, e] = names_.equal_range(Hash(name));
  for (auto it = b; it != e; ++it) {
    if (best >= 0 && it->second > best) continue;
    const std::string& s = items_[size_t(it->second)].s;
    int p = NameEnd(s);
    if (p < 0) continue;  // an entry left by a replaced line
    if (CompareStrings(std::string_view(s).substr(0, size_t(p)), name) == 0) best = it->second;
  }
  return best;
}

}  // namespace p3
