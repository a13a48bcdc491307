// String lists: order, sorting and duplicates, names and values, text and
// delimited forms, Cyrillic case rules, the hashed look-ups and file round trip;
// line breaks made uniform without a list.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/line_breaks.h"
#include "platform/strings.h"
#include "platform/text.h"

using namespace p3;

namespace {
// Lines go in through Add on a list with default settings, so they keep the order given here.
TStringList Of(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}
std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}
}  // namespace

TEST(StringList, UnsortedKeepsOrderAndIndexErrors) {
  TStringList l;
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.Add("a"), 1);
  EXPECT_EQ(l.Add("b"), 2);  // duplicates stay in an unsorted list
  l.Insert(0, "c");
  // An index equal to the count is allowed for Insert and appends: the list holds four lines at
  // this point.
  l.Insert(4, "end");
  EXPECT_EQ(l.ToVector(), Lines({"c", "b", "a", "b", "end"}));
  // Look-ups ignore case unless told otherwise and give the first match, so "B" finds the "b" at
  // 1, not the one at 3.
  EXPECT_EQ(l.IndexOf("B"), 1);
  EXPECT_EQ(l.IndexOf("x"), -1);
  l.Delete(1);
  EXPECT_EQ(l.ToVector(), Lines({"c", "a", "b", "end"}));
  l.Put(0, "z");
  l.Exchange(0, 3);
  EXPECT_EQ(l.ToVector(), Lines({"end", "a", "b", "z"}));
  // The second index is the place the line has after the move: "end" leaves 0, the others close
  // up, and it lands at 2.
  l.Move(0, 2);
  EXPECT_EQ(l.ToVector(), Lines({"a", "b", "end", "z"}));
  l.Move(3, 0);
  EXPECT_EQ(l.ToVector(), Lines({"z", "a", "b", "end"}));

  struct Bad { const char* what; std::function<void()> f; int index; };
  // The list holds four lines, so 4 is already out of range for Get and Delete, while Insert fails
  // only from 5. Exchange gets one good and one bad index and must name the bad one.
  Bad bad[] = {
      {"get -1", [&] { (void)l.Get(-1); }, -1},
      {"get count", [&] { (void)l[4]; }, 4},
      {"put", [&] { l.Put(7, "x"); }, 7},
      {"delete", [&] { l.Delete(4); }, 4},
      {"insert past end", [&] { l.Insert(5, "x"); }, 5},
      {"objects", [&] { (void)l.Objects(9); }, 9},
      {"exchange", [&] { l.Exchange(0, 4); }, 4},
      {"names", [&] { (void)l.Names(-2); }, -2},
  };
  for (const Bad& b : bad) {
    // The handler is written out because the message is checked too, and it must carry the index
    // that was passed.
    try {
      b.f();
      ADD_FAILURE() << b.what << " did not raise";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(b.index) + ")") << b.what;
    }
  }
  EXPECT_EQ(l.ToVector(), Lines({"z", "a", "b", "end"}));  // failed calls changed nothing
}

TEST(StringList, SortedAddAndDuplicates) {
  struct Case { TDuplicates dup; bool raises; std::vector<std::string> want; };
  Case cases[] = {
      {dupIgnore, false, Lines({"apple", "b", "C", "d"})},
      {dupAccept, false, Lines({"apple", "b", "B", "C", "d"})},
      {dupError, true, Lines({"apple", "b", "C", "d"})},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.Duplicates = c.dup;
    l.SetSorted(true);
    // The lines come in mixed order, so the expected result depends on Add finding the sorted
    // place for each.
    for (const char* s : {"d", "b", "apple", "C"}) l.Add(s);
    // "B" equals "b" here because case is ignored: it is dropped, put after the line already
    // there, or refused with an exception, according to the setting.
    if (c.raises)
      EXPECT_THROW(l.Add("B"), EStringListError);
    else
      l.Add("B");
    EXPECT_EQ(l.ToVector(), c.want) << c.dup;
    int i = -1;
    EXPECT_TRUE(l.Find("B", i));
    EXPECT_EQ(i, 1);
    // A miss still sets the index, to the place where the line would be inserted. With "apple",
    // "b", "C", "d" that is 2; the accepted second "B" moves it to 3.
    EXPECT_FALSE(l.Find("bb", i));
    EXPECT_EQ(i, c.dup == dupAccept ? 3 : 2);  // where "bb" would go
    EXPECT_EQ(l.IndexOf("c"), c.dup == dupAccept ? 3 : 2);
    // Insert, Put and Move name a position themselves, which could break the order that Find
    // relies on, so a sorted list refuses them even for an index in range.
    EXPECT_THROW(l.Insert(0, "a"), EStringListError);
    EXPECT_THROW(l.Put(0, "a"), EStringListError);
    EXPECT_THROW(l.Move(0, 1), EStringListError);
  }
  // dupIgnore returns the index of the line already there.
  TStringList l;
  l.SetSorted(true);
  l.Add("x");
  l.Add("m");
  // The list is "m", "x" by now, so the rejected "X" reports index 1 and the count stays at 2.
  EXPECT_EQ(l.Add("X"), 1);
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, SortingAgreesWithFindOnRandomLines) {
  std::mt19937 rng(7);
  // Ru gives one byte per letter, so picking single bytes below still yields whole letters. Pairs
  // of upper and lower case make lines that are equal under one setting and different under the
  // other.
  const std::string alphabet = "aAbB" + Ru("аАбБяЯёЁ") + "_1";
  TStringList unsorted;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    // k counts down to 0 inclusive, so a line gets one to four characters; lines this short repeat
    // often among 400.
    for (int k = int(rng() % 4); k >= 0; --k) s += alphabet[rng() % alphabet.size()];
    unsorted.Add(s);
  }
  for (bool cs : {false, true}) {
    TStringList l;
    l.SetCaseSensitive(cs);
    // Without this, sorting could not be compared line by line with the source, as equal lines
    // might be left out.
    l.Duplicates = dupAccept;
    l.Assign(unsorted);
    l.SetSorted(true);
    // Comparing neighbours is enough to show the order, and equal neighbours are allowed. Find
    // depends on this same comparison.
    for (int i = 1; i < l.Count(); ++i) ASSERT_LE(l.CompareStrings(l[i - 1], l[i]), 0) << i;
    for (int i = 0; i < unsorted.Count(); ++i) {
      int at = -1;
      ASSERT_TRUE(l.Find(unsorted[i], at));
      // Find gives the first of equal lines.
      ASSERT_TRUE(at == 0 || l.CompareStrings(l[at - 1], unsorted[i]) < 0);
      // The unsorted list finds the same lines by linear search.
      EXPECT_EQ(l.CompareStrings(l[l.IndexOf(unsorted[i])], unsorted[i]), 0);
    }
  }
}

TEST(StringList, CyrillicCaseRules) {
  TStringList l;
  l.Add(Ru("Москва"));
  l.Add(Ru("ёлка=1"));
  EXPECT_EQ(l.IndexOf(Ru("МОСКВА")), 0);
  EXPECT_EQ(l.IndexOfName(Ru("ЁЛКА")), 1);
  EXPECT_EQ(l.Values(Ru("ЁлкА")), "1");
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(Ru("МОСКВА")), -1);
  EXPECT_EQ(l.IndexOf(Ru("Москва")), 0);
  EXPECT_EQ(l.IndexOfName(Ru("ЁЛКА")), -1);

  // Latin sorts before Cyrillic; Cyrillic in alphabetic order, not byte order.
  TStringList s;
  // The letter ё has a byte value apart from the run of the other small letters, so byte order
  // would misplace it. It ranks as its own letter after е: "Ель" comes before "ёж", though "еж"
  // would come before "Ель".
  for (const char* w : {"яма", "Ель", "zoo", "ёж", "Абак", "еда", "Б"}) s.Add(Ru(w));
  s.Sort();
  std::vector<std::string> want;
  for (const char* w : {"zoo", "Абак", "Б", "еда", "Ель", "ёж", "яма"}) want.push_back(Ru(w));
  EXPECT_EQ(s.ToVector(), want);
}

TEST(StringList, NamesAndValues) {
  TStringList l = Of({"a=1", "B = 2", "noval", "c=x=y", "=empty", "d="});
  struct Row { int i; const char* name; const char* value; };
  // A line is split at its first separator, so "c=x=y" has the value "x=y". Blanks belong to the
  // name and value, and a line without a separator has neither.
  Row rows[] = {{0, "a", "1"}, {1, "B ", " 2"}, {2, "", ""}, {3, "c", "x=y"}, {4, "", "empty"}, {5, "d", ""}};
  for (const Row& r : rows) {
    EXPECT_EQ(l.Names(r.i), r.name) << r.i;
    EXPECT_EQ(l.ValueFromIndex(r.i), r.value) << r.i;
  }
  EXPECT_EQ(l.IndexOfName("A"), 0);
  EXPECT_EQ(l.IndexOfName("b"), -1);  // the name is "B " as it stands
  EXPECT_EQ(l.IndexOfName("noval"), -1);
  EXPECT_EQ(l.IndexOfName("C"), 3);
  EXPECT_EQ(l.Values("c"), "x=y");
  EXPECT_EQ(l.Values("missing"), "");

  l.SetValue("A", "10");           // replaces in place, with the caller's spelling
  l.SetValue("new", "v");          // appends
  l.SetValue("c", "");             // empty value deletes the line
  l.SetValue("missing", "");       // nothing to delete
  EXPECT_EQ(l.ToVector(), Lines({"A=10", "B = 2", "noval", "=empty", "d=", "new=v"}));

  // The separator is applied when a line is looked at, not when it is added: "A=10", stored
  // earlier, has no name any more.
  l.NameValueSeparator = ':';
  l.Add("k:v=w");
  EXPECT_EQ(l.Values("K"), "v=w");
  EXPECT_EQ(l.Names(0), "");

  // A sorted list keeps its order when a value changes the line's place.
  TStringList s;
  s.SetSorted(true);
  for (const char* x : {"b=2", "a=1", "c=3"}) s.Add(x);
  // The new line "b=0" must be put where the order wants it, and "aa=5", which is added, goes
  // between "a=1" and "b=0" instead of to the end.
  s.SetValue("b", "0");
  s.SetValue("aa", "5");
  EXPECT_EQ(s.ToVector(), Lines({"a=1", "aa=5", "b=0", "c=3"}));
}

TEST(StringList, TextSplitAndJoin) {
  struct Case { const char* text; std::vector<std::string> lines; const char* back; };
  // Every line is written back with CRLF after it, the last one included. That is why an empty
  // text means no lines while a lone break means one empty line. A CR followed by CRLF counts as
  // two breaks.
  Case cases[] = {
      {"", {}, ""},
      {"a", Lines({"a"}), "a\r\n"},
      {"a\r\n", Lines({"a"}), "a\r\n"},
      {"a\r\nb", Lines({"a", "b"}), "a\r\nb\r\n"},
      {"a\nb\rc\r\nd", Lines({"a", "b", "c", "d"}), "a\r\nb\r\nc\r\nd\r\n"},
      {"\r\n", Lines({""}), "\r\n"},
      {"a\r\n\r\nb\r\n\r\n", Lines({"a", "", "b", ""}), "a\r\n\r\nb\r\n\r\n"},
      {"a\n\rb", Lines({"a", "", "b"}), "a\r\n\r\nb\r\n"},  // LF then CR is two breaks
      {" x \t", Lines({" x \t"}), " x \t\r\n"},
      {"a\r", Lines({"a"}), "a\r\n"},
      {"\r", Lines({""}), "\r\n"},
      {"\n\n", Lines({"", ""}), "\r\n\r\n"},
      {"a\r\r\nb", Lines({"a", "", "b"}), "a\r\n\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    TStringList l;
    // An earlier line shows that SetText replaces the contents and does not append.
    l.Add("old");
    l.SetText(c.text);
    EXPECT_EQ(l.ToVector(), c.lines) << c.text;
    EXPECT_EQ(l.Text(), c.back) << c.text;
    // The function without a list must give the same text as the round through SetText and Text.
    EXPECT_EQ(LinesWithCRLF(c.text), c.back) << c.text;
    TStringList again;
    again.SetText(l.Text());
    EXPECT_EQ(again.ToVector(), c.lines) << c.text;
  }
}

TEST(StringList, LineBreaksFoundAtAnyOffsetOfLongLines) {
  // Lines of every length around the sixteen-byte steps of the search, each
  // kind of break, a NUL and a high byte inside a line.
  const char* breaks[] = {"\r", "\n", "\r\n"};
  // Lengths 0 to 40 put the break before, on and after the offsets 16 and 32, and also close to
  // the start of the text.
  for (size_t len = 0; len <= 40; ++len)
    for (const char* br : breaks) {
      std::string first(len, 'a');
      // A length above 3 keeps the two special bytes apart: at length 4 they sit at 2 and 1. The
      // NUL checks that the search goes by size and not by a terminator.
      if (len > 3) first[len / 2] = '\0', first[1] = '\xE9';
      const std::string second(len + 7, 'b');
      const std::string text = first + br + second + br + br;
      SCOPED_TRACE("length " + std::to_string(len) + ", break " + std::to_string(std::string(br).size()));
      EXPECT_EQ(LineBreakAt(text, 0), len);
      // The search starts behind the first break, but its result still counts from the start of
      // the text.
      EXPECT_EQ(LineBreakAt(text, len + std::string(br).size()), len + std::string(br).size() + second.size());
      // Without a break the size of the text comes back, so the caller can use it directly as the
      // end of the last line.
      EXPECT_EQ(LineBreakAt(first, 0), first.size());
      const std::string want = first + "\r\n" + second + "\r\n" + "\r\n";
      EXPECT_EQ(LinesWithCRLF(text), want);
      TStringList l;
      l.SetText(text);
      EXPECT_EQ(l.ToVector(), (std::vector<std::string>{first, second, ""}));
      EXPECT_EQ(l.Text(), want);
    }
}

TEST(StringList, CommaTextBothWays) {
  struct Case { std::vector<std::string> lines; const char* text; };
  // An item is quoted when it is empty or holds a blank, a tab, the delimiter or a quote, and
  // inner quotes are doubled. Quoting the empty line keeps a list with one empty line different
  // from an empty list.
  Case out[] = {
      {{}, ""},
      {Lines({""}), "\"\""},
      {Lines({"a", "b"}), "a,b"},
      {Lines({"a b", "c"}), "\"a b\",c"},
      {Lines({"x,y", "q\"t"}), "\"x,y\",\"q\"\"t\""},
      {Lines({"", "a", ""}), "\"\",a,\"\""},
      {Lines({"tab\there"}), "\"tab\there\""},
  };
  for (const Case& c : out) {
    TStringList l;
    for (const std::string& s : c.lines) l.Add(s);
    EXPECT_EQ(l.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.ToVector(), c.lines) << c.text;
  }
  // Parsing: blanks separate unquoted items; delimiters at the ends give empty
  // items; unclosed quotes run to the end; text after a closing quote starts a
  // new item.
  struct In { const char* text; std::vector<std::string> lines; };
  // These texts are only read, since many would not be written this way: "a b,c" comes back as
  // "a,b,c".
  In in[] = {
      {"a b,c", Lines({"a", "b", "c"})},
      {"  a ,  b  ", Lines({"a", "b"})},
      {"a,", Lines({"a", ""})},
      {",a", Lines({"", "a"})},
      {"a,,b", Lines({"a", "", "b"})},
      {"\"a,b\" c", Lines({"a,b", "c"})},
      {"\"open, end", Lines({"open, end"})},
      {"\"a\"b", Lines({"a", "b"})},
      {"\"say \"\"hi\"\"\"", Lines({"say \"hi\""})},
      {"", {}},
  };
  for (const In& c : in) {
    TStringList l;
    l.SetCommaText(c.text);
    EXPECT_EQ(l.ToVector(), c.lines) << c.text;
  }
}

TEST(StringList, DelimitedTextWithOwnCharacters) {
  TStringList l;
  l.Delimiter = ';';
  l.QuoteChar = '\'';
  // Outside strict mode a blank separates items as well as the semicolon does, so "a b" gives two
  // lines.
  l.SetDelimitedText("a b;'c;d';'it''s'");
  EXPECT_EQ(l.ToVector(), Lines({"a", "b", "c;d", "it's"}));
  EXPECT_EQ(l.DelimitedText(), "a;b;'c;d';'it''s'");
  EXPECT_EQ(l.CommaText(), "a,b,c;d,it's");  // the comma form ignores the settings
  // In strict mode only the delimiter splits. Blanks stay in the items, and items holding them are
  // written without quotes.
  l.StrictDelimiter = true;
  l.SetDelimitedText("a b; c ;d");
  EXPECT_EQ(l.ToVector(), Lines({"a b", " c ", "d"}));
  EXPECT_EQ(l.DelimitedText(), "a b; c ;d");
}

TEST(StringList, ObjectsAssignCustomSortAndChangeEvents) {
  int x = 1, y = 2, z = 3;
  TStringList l;
  l.AddObject("x", &x);
  l.AddObject("y", &y);
  l.InsertObject(0, "z", &z);
  EXPECT_EQ(l.Objects(0), &z);
  EXPECT_EQ(l.IndexOfObject(&y), 2);
  EXPECT_EQ(l.IndexOfObject(nullptr), -1);
  l.PutObject(1, nullptr);
  EXPECT_EQ(l.IndexOfObject(nullptr), 1);

  // Sort by the objects' values, descending; objects travel with their lines.
  l.PutObject(1, &x);
  // The callback gets two indexes, not lines, and reads the objects through the list. Subtracting
  // a's value from b's sorts downwards: 3, 2, 1.
  l.CustomSort([](TStringList& s, int a, int b) {
    return *static_cast<int*>(s.Objects(b)) - *static_cast<int*>(s.Objects(a));
  });
  EXPECT_EQ(l.ToVector(), Lines({"z", "y", "x"}));
  EXPECT_EQ(l.Objects(2), &x);

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("old");
  // Assign drops "old" but the target stays sorted: z, y, x arrive as x, y, z, each with its
  // object.
  sorted.Assign(l);
  EXPECT_EQ(sorted.ToVector(), Lines({"x", "y", "z"}));
  EXPECT_EQ(sorted.Objects(0), &x);
  sorted.AddStrings(sorted);  // duplicates ignored in a sorted list
  EXPECT_EQ(sorted.Count(), 3);
  TStringList copy = l;
  // Source and target are the same list, so the count must be fixed before appending; otherwise
  // the loop would chase its own new lines.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.ToVector(), Lines({"z", "y", "x", "z", "y", "x"}));

  int changes = 0;
  TStringList e;
  e.OnChange = [&](TStringList&) { ++changes; };
  e.Add("a");
  e.Add("b");
  EXPECT_EQ(changes, 2);
  // Updates nest: the inner EndUpdate stays silent, and the notice for Add, Delete and Clear comes
  // with the outer one.
  e.BeginUpdate();
  e.Add("c");
  e.Delete(0);
  e.BeginUpdate();
  e.Clear();
  e.EndUpdate();
  EXPECT_EQ(changes, 2);
  e.EndUpdate();
  EXPECT_EQ(changes, 3);  // one event for the whole update
  e.SetText("1\r\n2\r\n3");
  EXPECT_EQ(changes, 4);
  e.SetCapacity(100);
  EXPECT_GE(e.Capacity(), 100);
}

TEST(HashedStringList, LookupsFollowChanges) {
  THashedStringList h;
  // The plain list gets each change too and serves as the reference, as its look-ups need no index
  // that could go stale.
  TStringList plain;
  std::mt19937 rng(3);
  // Few letters, in both cases, make repeated lines and names likely, so the first of several
  // matches is tested as well.
  const std::string letters = "ab" + Ru("жЖ");
  for (int step = 0; step < 600; ++step) {
    std::string s;
    for (int k = int(rng() % 3); k >= 0; --k) s += letters[rng() % letters.size()];
    if (rng() % 2) s += "=" + std::to_string(step);
    // One draw in five deletes and one replaces; the other three add a line, so the lists grow
    // over the run. The count guards avoid a remainder by zero on an empty list.
    switch (rng() % 5) {
      case 0:
        if (h.Count() > 0) {
          int i = int(rng() % unsigned(h.Count()));
          h.Delete(i);
          plain.Delete(i);
        }
        break;
      case 1:
        if (h.Count() > 0) {
          int i = int(rng() % unsigned(h.Count()));
          h.Put(i, s);
          plain.Put(i, s);
        }
        break;
      case 2:
        // an object set keeps the lines (and the hashed list's index)
        if (h.Count() > 0) {
          int i = int(rng() % unsigned(h.Count()));
          h.PutObject(i, &h);
          plain.PutObject(i, &h);
        }
        h.Add(s);
        plain.Add(s);
        break;
      default:
        h.Add(s);
        plain.Add(s);
    }
    // The probe is the name in capitals. When s has no "=", find gives npos and substr takes the
    // whole line.
    std::string probe = AnsiUpperCase(s.substr(0, s.find('=')));
    // Looking up after every step builds the index before the next change, so a change that failed
    // to update or drop it would show at once.
    ASSERT_EQ(h.IndexOf(s), plain.IndexOf(s)) << step;
    ASSERT_EQ(h.IndexOfName(probe), plain.IndexOfName(probe)) << step;
    ASSERT_EQ(h.Values(probe), plain.Values(probe)) << step;
  }
  h.SetCaseSensitive(true);
  plain.SetCaseSensitive(true);
  // Switching the case rule must also reach an index built under the old rule; capitals now match
  // only lines already written so.
  for (int i = 0; i < plain.Count(); ++i) {
    std::string up = AnsiUpperCase(plain[i]);
    EXPECT_EQ(h.IndexOf(up), plain.IndexOf(up));
  }
  h.SetCaseSensitive(false);
  h.Clear();
  h.Add("k:v");
  h.Add("k=w");
  EXPECT_EQ(h.IndexOfName("K"), 1);
  // A new separator changes which lines have names, so name look-ups must follow it: "k" is first
  // found in "k=w" at 1, then in "k:v" at 0.
  h.NameValueSeparator = ':';
  EXPECT_EQ(h.IndexOfName("k"), 0);
}

TEST(StringList, FileRoundTripKeepsBytes) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  fs::path dir = fs::temp_directory_path() / ("p3_strings_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = SysPath(dir.string()) + "\\" + Ru("список.txt");
  TStringList l;
  l.Add(Ru("Строка один"));
  // These bytes include 0x98, which has no character in code page 1251, so a conversion through
  // Unicode on the way could not be relied on to keep them.
  l.Add("\xFF\x98\x01 raw");
  // An empty last line survives the file because every line is written with its own CRLF.
  l.Add("");
  l.SaveToFile(path);
  EXPECT_EQ(ReadFileBytes(path), l.Text());
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.ToVector(), l.ToVector());
  EXPECT_THROW(back.LoadFromFile(path + "-missing"), EFOpenError);
  EXPECT_EQ(back.Count(), 3);  // a failed load keeps the lines
  fs::remove_all(dir);
}

// AddLines appends as Add of each line would: in order on a plain list,
// in place on a sorted one, never the objects; a hashed list finds the lines
// appended after a look-up; one change notice per update.
TEST(StringList, AddLinesIsAddOfEachLine) {
  // The list holds a repeated line and, set below, one object, so both dropped duplicates and
  // copied objects would show.
  TStringList src = Of({"b", "a", "c=3", "a"});
  int obj = 0;
  src.PutObject(1, &obj);
  TStringList plain = Of({"x"});
  int changes = 0;
  plain.OnChange = [&](TStringList&) { ++changes; };
  plain.AddLines(src);
  EXPECT_EQ(plain.ToVector(), Lines({"x", "b", "a", "c=3", "a"}));
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < plain.Count(); ++i) EXPECT_EQ(plain.Objects(i), nullptr);
  // Adding a list to itself doubles it once, from 5 to 10 lines, and the copy starts with "x" at
  // index 5.
  plain.AddLines(plain);
  EXPECT_EQ(plain.Count(), 10);
  EXPECT_EQ(plain[5], "x");

  TStringList sorted;
  sorted.SetSorted(true);
  // Duplicates are ignored by default on a sorted list, so the two "a" lines leave one.
  sorted.AddLines(src);
  EXPECT_EQ(sorted.ToVector(), Lines({"a", "b", "c=3"}));

  THashedStringList h;
  h.Add("x");
  // This miss comes first on purpose: it makes the hashed list look up before the lines arrive, so
  // the hits below need an index that took in the new lines.
  EXPECT_EQ(h.IndexOf("c=3"), -1);
  h.AddLines(src);
  EXPECT_EQ(h.IndexOf("c=3"), 3);
  // The lines are "x", "b", "a", "c=3", "a"; the first match counts, so "A" is at 2 and not at 4.
  EXPECT_EQ(h.IndexOf("A"), 2);
  EXPECT_EQ(h.IndexOfName("c"), 3);
}
