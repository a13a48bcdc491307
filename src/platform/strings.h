// The platform's string list: an ordered list of 8-bit (CP1251) strings with
// an object pointer per line, name=value access, sorting, text and
// comma/delimited forms. Used by the ini file, file lists and all system code
// that handled lists of lines. THashedStringList adds hashed look-ups.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace p3 {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the lines at two indexes: <0, 0, >0.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList& other) { Assign(other); }
  TStringList& operator=(const TStringList& other) { if (this != &other) Assign(other); return *this; }
  virtual ~TStringList() = default;

  int Count() const { return int(items_.size()); }
  const std::string& Get(int i) const;
  const std::string& operator[](int i) const { return Get(i); }
  // Raises EStringListError on a sorted list.
  void Put(int i, std::string s);
  void* Objects(int i) const;
  void PutObject(int i, void* obj);

  // On a sorted list the line goes to its place; a duplicate is ignored
  // (returning the index of the line already there), accepted or raises,
  // as Duplicates says.
  int Add(std::string s);
  int AddObject(std::string s, void* obj);
  // Raise EStringListError on a sorted list.
  void Insert(int i, std::string s);
  void InsertObject(int i, std::string s, void* obj);
  void Delete(int i);
  void Clear();
  void AddStrings(const TStringList& other);
  // Appends copies of the lines of other, without their objects, as Add of
  // each line would (a sorted list places each one).
  void AddLines(const TStringList& other);
  // Copies the lines, objects and the separator settings; the sort settings of
  // this list stay (a sorted list receives the lines in its order).
  void Assign(const TStringList& other);

  virtual int IndexOf(std::string_view s) const;
  // Index of the first line whose name (text before NameValueSeparator) equals
  // name under the list's compare; lines without a separator have no name.
  virtual int IndexOfName(std::string_view name) const;
  int IndexOfObject(const void* obj) const;

  std::string Names(int i) const;           // "" when the line has no separator
  std::string ValueFromIndex(int i) const;  // "" when the line has no separator
  std::string Values(std::string_view name) const;
  // Replaces the value of the named line or adds "name=value"; an empty value
  // deletes the line.
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(std::string_view text);

  // Lines joined with Delimiter; a line holding a blank, a control character,
  // the quote or the delimiter (or an empty line) is quoted with QuoteChar,
  // quotes inside doubled.
  std::string DelimitedText() const;
  // Parses the form above. Unless StrictDelimiter, blanks separate lines too.
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ',' and '"', whatever Delimiter and QuoteChar are.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  bool StrictDelimiter = false;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TDuplicates Duplicates = dupIgnore;
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);

  // Binary search on a sorted list: true when found; index is the first
  // matching line or the place where s would go.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  // Stable sort with a comparison by indexes into the unchanged list.
  void CustomSort(const TStringListSortCompare& cmp);
  void Exchange(int i, int j);
  // Raises EStringListError on a sorted list.
  void Move(int curIndex, int newIndex);

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Called after a change while no update is open.
  std::function<void(TStringList&)> OnChange;

  // Reads the file's bytes as they are and splits them into lines.
  void LoadFromFile(std::string_view path);
  // Writes Text() through a temporary file renamed into place.
  void SaveToFile(std::string_view path) const;

  int Capacity() const { return int(items_.capacity()); }
  void SetCapacity(int n);

  // <0, 0, >0 under the list's case rule (Cyrillic aware).
  int CompareStrings(std::string_view a, std::string_view b) const;

  std::vector<std::string> ToVector() const;

protected:
  struct Item {
    std::string s;
    void* obj = nullptr;
  };
  std::vector<Item> items_;
  // Increases on every change of the lines; caches compare against it.
  uint64_t version_ = 0;

  void Changed();
  // Called just before Changed() when line i was replaced in place or
  // appended at the end (the other lines kept their indexes), so that caches
  // of the lines can follow instead of being rebuilt.
  virtual void LineSet(int i, bool appended) { (void)i, (void)appended; }
  // Called just before Changed() when only an object was set: every line
  // kept its text and index.
  virtual void LinesKept() {}
  void CheckIndex(int i, int count) const;
  void InsertItem(int i, std::string s, void* obj);
  int NameEnd(const std::string& s) const;  // position of the separator or -1

private:
  std::string FormDelimited(char delimiter, char quote, bool strict) const;
  void ParseDelimited(std::string_view text, char delimiter, char quote, bool strict);

  bool sorted_ = false;
  bool caseSensitive_ = false;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

// String list whose IndexOf and IndexOfName look up a hash table built on
// first use after a change.
class THashedStringList : public TStringList {
public:
  using TStringList::TStringList;
  THashedStringList() = default;
  THashedStringList(const THashedStringList& o) : TStringList(o) {}
  THashedStringList& operator=(const THashedStringList& o) { TStringList::operator=(o); return *this; }
  int IndexOf(std::string_view s) const override;
  int IndexOfName(std::string_view name) const override;

protected:
  void LineSet(int i, bool appended) override;
  void LinesKept() override;

private:
  size_t Hash(std::string_view s) const;
  void Rebuild() const;
  void AddHashes(int i) const;
  // Entries of replaced lines stay behind (lookups check the line); a full
  // rebuild drops them once they outnumber the lines.
  mutable size_t stale_ = 0;
  // hash of a line (or of its name) -> indexes in list order
  mutable std::unordered_multimap<size_t, int> values_, names_;
  mutable uint64_t builtVersion_ = ~uint64_t(0);
  mutable bool builtCase_ = false;
  mutable char builtSep_ = 0;
};

}  // namespace p3
