// Name helpers, name=value lines, the named-object registry and searches in
// string lists.
#include "base/name_lists.h"

#include <charconv>
#include <utility>

#include "platform/exceptions.h"
#include "platform/text.h"

namespace {

std::string DecStr(int64_t v) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so 24 are enough. to_chars
  // writes no terminating zero, so the string ends at r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void K_ReplaceChars(std::string& Text, std::string_view SrcChars, std::string_view DstChars) {
  if (DstChars.empty()) return;
  for (char& c : Text) {
    size_t p = SrcChars.find(c);
    // Source characters past the end of DstChars share its last one: with "abc" and "xy", both b
    // and c become y.
    if (p != std::string_view::npos) c = p < DstChars.size() ? DstChars[p] : DstChars.back();
  }
}

// Length of Name without a trailing "(...)": "Item(12)" gives 4. What stands between the brackets
// is not checked, and "(3)" gives 0.
int32_t K_GetUniqNameBaseLength(std::string_view Name) {
  if (!Name.empty() && Name.back() == ')') {
    size_t p = Name.rfind('(');
    if (p != std::string_view::npos) return int32_t(p);
  }
  return int32_t(Name.size());
}

std::string K_BuildUniqName(std::string_view Name, int32_t N, int32_t Number) {
  std::string r;
  // N of zero or less drops the name, leaving just "(5)"; substr cuts an N beyond the end down to
  // the whole name.
  if (N > 0) r = std::string(Name.substr(0, size_t(N)));
  return r + "(" + DecStr(Number) + ")";
}

// ---- name=value lines and registries ----

int32_t K_SetStringsValue(p3::TStringList& Strings, std::string_view Name, std::string_view Value) {
  std::string line = std::string(Name) + "=" + std::string(Value);
  int i = Strings.IndexOfName(Name);
  if (i >= 0) {
    Strings.Put(i, std::move(line));
    return i;
  }
  return Strings.Add(std::move(line));
}

int32_t K_IndexOfStringsName(const p3::TStringList& Strings, std::string_view Name) {
  // The "=" belongs to the prefix, so "Ab" does not find "Abc=1". Case counts here, whatever the
  // list's own setting.
  std::string prefix = std::string(Name) + "=";
  for (int i = 0; i < Strings.Count(); ++i)
    if (std::string_view(Strings[i]).starts_with(prefix)) return i;
  return -1;
}

std::string K_GetStringsValue(const p3::TStringList& Strings, std::string_view Name, std::string_view Default) {
  int i = K_IndexOfStringsName(Strings, Name);
  if (i < 0) return std::string(Default);
  // "Size=10" is cut at 5, giving "10". A line with nothing after "=" returns an empty string, not
  // Default.
  return Strings[i].substr(Name.size() + 1);
}

int32_t K_RegisterNamedObject(p3::THashedStringList*& List, std::string_view Name, void* Pointer) {
  if (!List) {
    List = new p3::THashedStringList;
    List->SetCaseSensitive(false);
  }
  // A name already in the list keeps its line, and its object pointer is replaced.
  int32_t i = K_SetStringsValue(*List, Name, "");
  List->PutObject(i, Pointer);
  return i;
}

// ---- searches in string lists ----

bool K_StrStartsWith(std::string_view Prefix, std::string_view Text, bool IgnoreCase, int32_t MaxLen) {
  size_t n = Prefix.size();
  // MaxLen shortens the prefix only; zero or less compares it whole.
  if (MaxLen > 0 && size_t(MaxLen) < n) n = size_t(MaxLen);
  if (Text.size() < n) return false;
  std::string_view a = Prefix.substr(0, n), b = Text.substr(0, n);
  return (IgnoreCase ? p3::AnsiCompareText(a, b) : p3::AnsiCompareStr(a, b)) == 0;
}

int32_t K_SearchInStrings(const p3::TStringList& Strings, std::string_view Text, int32_t Start, bool IgnoreCase,
                          bool WholeLine, int32_t Count) {
  // Start 2 with Count 3 ends at index 4.
  int32_t last = Count <= 0 ? Strings.Count() - 1 : p3::CheckedAdd32(Start, Count - 1);
  for (int32_t i = Start; i <= last; ++i) {
    const std::string& line = Strings[i];  // outside the list: the list's index error
    bool hit = WholeLine ? (IgnoreCase ? p3::SameText(line, Text) : line == Text)
                         : K_StrStartsWith(Text, line, IgnoreCase);
    if (hit) return i;
  }
  return -1;
}
