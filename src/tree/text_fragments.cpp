// Named text fragments: the two text forms, loading and saving.
#include "tree/text_fragments.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "base/file_environment.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/virtual_files.h"

namespace {
// File-name macros expanded; a name of a memory file (holding "|") is not
// made a full disk path.
std::string FragmsFileName(std::string_view name) {
  return name.find('|') == std::string_view::npos ? K_ExpandFileName(name) : K_ExpandFileEnvMacros(name);
}
}  // namespace

TN_MemTextFragms::TN_MemTextFragms(std::string_view FileName) { LoadFromFile(FileName); }

TN_MemTextFragms* TN_MemTextFragms::CreateFromFile(std::string_view FileName) {
  return new TN_MemTextFragms(FileName);
}

TN_MemTextFragms::~TN_MemTextFragms() { Clear(); }

p3::TStringList& TN_MemTextFragms::Lines(int32_t Index) const {
  return *static_cast<p3::TStringList*>(MTFList.Objects(Index));
}

void TN_MemTextFragms::Clear() {
  for (int i = 0; i < MTFList.Count(); ++i) delete static_cast<p3::TStringList*>(MTFList.Objects(i));
  MTFList.Clear();
}

// A fragment of an existing name keeps its index and first spelling; its old
// lines go.
void TN_MemTextFragms::Store(std::string Name, p3::TStringList* Lines) {
  std::unique_ptr<p3::TStringList> lines(Lines);
  const int i = MTFList.IndexOf(Name);
  if (i >= 0) {
    delete static_cast<p3::TStringList*>(MTFList.Objects(i));
    MTFList.PutObject(i, lines.release());
  } else {
    MTFList.AddObject(std::move(Name), lines.get());
    lines.release();
  }
}

int32_t TN_MemTextFragms::SetFragm(std::string_view Name, std::string_view Text) {
  auto lines = std::make_unique<p3::TStringList>();
  lines->SetText(Text);
  Store(std::string(Name), lines.release());
  return MTFList.IndexOf(Name);
}

void TN_MemTextFragms::SaveToStrings(p3::TStringList& Strings) const {
  int64_t total = Strings.Count();
  for (int i = 0; i < MTFList.Count(); ++i) total += Lines(i).Count() + (MTFIniMode ? 2 : 3);
  if (total > Strings.Capacity() && total < INT32_MAX) Strings.SetCapacity(int(total));
  Strings.BeginUpdate();
  const p3::ScopeExit endUpdate([&Strings] { Strings.EndUpdate(); });
  // Each line is copied once, straight into Strings; the tag lines are
  // built in place.
  auto tag = [](std::string_view open, const std::string& name, std::string_view close) {
    std::string t;
    t.reserve(open.size() + name.size() + close.size());
    t.append(open).append(name).append(close);
    return t;
  };
  for (int i = 0; i < MTFList.Count(); ++i) {
    const std::string& name = MTFList[i];
    Strings.Add(MTFIniMode ? tag("[", name, "]") : tag("[[", name, "]]"));
    Strings.AddLines(Lines(i));
    if (!MTFIniMode) Strings.Add(tag("[[/", name, "]]"));
    Strings.Add(std::string());
  }
}

void TN_MemTextFragms::LoadFromStrings(const p3::TStringList& Strings) {
  int first = 0;
  size_t pos = std::string::npos;
  for (; first < Strings.Count(); ++first)
    if ((pos = Strings[first].find('[')) != std::string::npos) break;
  if (first >= Strings.Count()) return;
  const std::string& decider = Strings[first];
  MTFIniMode = !(pos + 1 < decider.size() && decider[pos + 1] == '[');
  MTFList.BeginUpdate();
  const p3::ScopeExit endUpdate([this] { MTFList.EndUpdate(); });
  if (MTFIniMode)
    LoadSections(Strings);
  else
    LoadBlocks(Strings);
}

// Lines as they stand. A header is longer than 4 characters, starts with
// "[[" and holds "]]"; the block ends at the first line starting with its
// closing tag, compared with case. An unclosed block and all after it go.
void TN_MemTextFragms::LoadBlocks(const p3::TStringList& Strings) {
  const int n = Strings.Count();
  int i = 0;
  while (true) {
    size_t close = std::string::npos;
    for (; i < n; ++i) {
      const std::string& l = Strings[i];
      if (l.size() > 4 && l[0] == '[' && l[1] == '[' && (close = l.find("]]", 2)) != std::string::npos) break;
    }
    if (i >= n - 1) return;  // none left, or a header on the last line
    std::string name = Strings[i].substr(2, close - 2);
    const std::string tag = "[[/" + name + "]]";
    int j = i + 1;
    while (j < n && Strings[j].compare(0, tag.size(), tag) != 0) ++j;
    if (j >= n) return;
    auto lines = std::make_unique<p3::TStringList>();
    lines->SetCapacity(j - i - 1);
    for (int k = i + 1; k < j; ++k) lines->Add(Strings[k]);
    Store(std::move(name), lines.release());
    i = j + 1;
  }
}

namespace {
// The line without blanks and control characters at both ends.
std::string_view TrimmedLine(const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && (unsigned char)line[b] <= ' ') ++b;
  while (e > b && (unsigned char)line[e - 1] <= ' ') --e;
  return std::string_view(line).substr(b, e - b);
}

// Lines from First up to the next one starting with "[" after blanks: room
// for a section's lines at once.
int SectionLength(const p3::TStringList& strings, int first) {
  int i = first;
  for (; i < strings.Count(); ++i) {
    const std::string& l = strings[i];
    size_t b = 0;
    while (b < l.size() && (unsigned char)l[b] <= ' ') ++b;
    if (b < l.size() && l[b] == '[') break;
  }
  return i - first;
}
}  // namespace

// Lines trimmed. A header is longer than 2 characters, starts with "[" and
// holds "]"; blank and ";" lines are skipped; a line starting with "[" ends
// the section and, when it holds "]", opens the next one whatever its length.
void TN_MemTextFragms::LoadSections(const p3::TStringList& Strings) {
  const int n = Strings.Count();
  int i = 0;
  while (i < n) {
    std::string_view t = TrimmedLine(Strings[i++]);
    size_t close;
    if (t.size() <= 2 || t[0] != '[' || (close = t.find(']')) == std::string_view::npos) continue;
    std::string name(t.substr(1, close - 1));
    auto lines = std::make_unique<p3::TStringList>();
    lines->SetCapacity(SectionLength(Strings, i));
    bool open = true;
    while (open && i < n) {
      t = TrimmedLine(Strings[i++]);
      if (t.empty() || t[0] == ';') continue;
      if (t[0] != '[') {
        lines->Add(std::string(t));
        continue;
      }
      Store(std::move(name), lines.release());
      close = t.find(']');
      if (close == std::string_view::npos) {
        open = false;
      } else {
        name = std::string(t.substr(1, close - 1));
        lines = std::make_unique<p3::TStringList>();
        lines->SetCapacity(SectionLength(Strings, i));
      }
    }
    if (open) Store(std::move(name), lines.release());
  }
}

void TN_MemTextFragms::LoadFromText(std::string_view Text) {
  const size_t nul = Text.find('\0');
  if (nul != std::string_view::npos) Text = Text.substr(0, nul);
  p3::TStringList lines;
  lines.SetText(Text);
  LoadFromStrings(lines);
}

void TN_MemTextFragms::SaveToFile(std::string_view FileName, const TK_DFCreateParams& CreateParams) const {
  p3::TStringList lines;
  SaveToStrings(lines);
  K_VFSaveStrings(lines, FragmsFileName(FileName), CreateParams);
}

bool TN_MemTextFragms::LoadFromFile(std::string_view FileName, std::string_view Key) {
  MTFFileName = FragmsFileName(FileName);
  std::string text;
  TK_DFCreateParams found;
  if (!K_VFLoadText(text, MTFFileName, &found, Key)) return false;
  MTFCreateParams = found;
  LoadFromText(text);
  return true;
}

// ---------------------------------------------------------------- in place

namespace {

// One line of a text as it stands: its bytes and its own line end ("" only
// on the last line). Lines end as in TStringList::SetText.
struct FragmTextLine {
  std::string_view Text;
  std::string_view Eol;
};

std::vector<FragmTextLine> SplitKeepingEnds(std::string_view t) {
  std::vector<FragmTextLine> r;
  size_t i = 0;
  while (i < t.size()) {
    const size_t k = t.find_first_of("\r\n", i);
    if (k == std::string_view::npos) {
      r.push_back({t.substr(i), {}});
      break;
    }
    size_t e = k + 1;
    if (t[k] == '\r' && e < t.size() && t[e] == '\n') ++e;
    r.push_back({t.substr(i, k - i), t.substr(k, e - k)});
    i = e;
  }
  return r;
}

// A fragment as a load stores it: its header line and the line that ends
// its body (the closing line, the next header or the line count).
struct FragmSpan {
  std::string Name;
  int Header;
  int End;
};

// The same walk as LoadSections, keeping where each fragment lies.
std::vector<FragmSpan> SectionSpans(const std::vector<FragmTextLine>& lines) {
  std::vector<FragmSpan> r;
  const int n = int(lines.size());
  auto trimmed = [&lines](int k) {
    std::string_view t = lines[size_t(k)].Text;
    while (!t.empty() && (unsigned char)t.front() <= ' ') t.remove_prefix(1);
    while (!t.empty() && (unsigned char)t.back() <= ' ') t.remove_suffix(1);
    return t;
  };
  int i = 0;
  while (i < n) {
    std::string_view t = trimmed(i++);
    size_t close;
    if (t.size() <= 2 || t[0] != '[' || (close = t.find(']')) == std::string_view::npos) continue;
    FragmSpan span{std::string(t.substr(1, close - 1)), i - 1, n};
    bool open = true;
    while (open && i < n) {
      t = trimmed(i++);
      if (t.empty() || t[0] != '[') continue;
      span.End = i - 1;
      r.push_back(span);
      close = t.find(']');
      if (close == std::string_view::npos)
        open = false;
      else
        span = FragmSpan{std::string(t.substr(1, close - 1)), i - 1, n};
    }
    if (open) {
      span.End = n;
      r.push_back(std::move(span));
    }
  }
  return r;
}

// The same walk as LoadBlocks.
std::vector<FragmSpan> BlockSpans(const std::vector<FragmTextLine>& lines) {
  std::vector<FragmSpan> r;
  const int n = int(lines.size());
  int i = 0;
  while (true) {
    size_t close = std::string_view::npos;
    for (; i < n; ++i) {
      const std::string_view l = lines[size_t(i)].Text;
      if (l.size() > 4 && l[0] == '[' && l[1] == '[' && (close = l.find("]]", 2)) != std::string_view::npos) break;
    }
    if (i >= n - 1) break;
    std::string name(lines[size_t(i)].Text.substr(2, close - 2));
    const std::string tag = "[[/" + name + "]]";
    int j = i + 1;
    while (j < n && lines[size_t(j)].Text.compare(0, tag.size(), tag) != 0) ++j;
    if (j >= n) break;
    r.push_back({std::move(name), i, j});
    i = j + 1;
  }
  return r;
}

std::string_view TrimmedView(std::string_view t) {
  while (!t.empty() && (unsigned char)t.front() <= ' ') t.remove_prefix(1);
  while (!t.empty() && (unsigned char)t.back() <= ' ') t.remove_suffix(1);
  return t;
}

// Above this many cells of the line matching table a body is replaced
// without looking for the lines it keeps.
constexpr size_t kMaxMatchCells = size_t(4) << 20;

}  // namespace

std::string K_ReplaceFragmInText(std::string_view Text, bool IniMode, std::string_view Name,
                                 const p3::TStringList& Lines) {
  // A NUL ends what a load reads; what follows it is kept as it stands.
  const size_t nul = Text.find('\0');
  const std::string_view body = nul == std::string_view::npos ? Text : Text.substr(0, nul);
  const std::string_view tail = Text.substr(body.size());
  const std::vector<FragmTextLine> lines = SplitKeepingEnds(body);
  const int n = int(lines.size());
  for (const FragmTextLine& l : lines) {
    const size_t b = l.Text.find('[');
    if (b == std::string_view::npos) continue;
    IniMode = !(b + 1 < l.Text.size() && l.Text[b + 1] == '[');
    break;
  }
  // New lines end as the file's lines do.
  std::string_view eol = "\r\n";
  for (const FragmTextLine& l : lines)
    if (!l.Eol.empty()) {
      eol = l.Eol;
      break;
    }
  auto offset = [&](int k) { return k < n ? size_t(lines[size_t(k)].Text.data() - body.data()) : body.size(); };

  std::string out;
  out.reserve(Text.size() + 64);
  bool lineOpen = false;  // the last line written has no line end yet
  auto put = [&](std::string_view text, std::string_view end) {
    if (lineOpen) out.append(eol);
    out.append(text).append(end);
    lineOpen = end.empty();
  };

  const std::vector<FragmSpan> spans = IniMode ? SectionSpans(lines) : BlockSpans(lines);
  const FragmSpan* span = nullptr;
  for (const FragmSpan& s : spans)
    if (p3::AnsiSameText(s.Name, Name)) span = &s;
  if (!span) {
    out.append(body);
    lineOpen = n > 0 && lines.back().Eol.empty();
    const std::string name(Name);
    put(IniMode ? "[" + name + "]" : "[[" + name + "]]", eol);
    for (int k = 0; k < Lines.Count(); ++k) put(Lines[k], eol);
    if (!IniMode) put("[[/" + name + "]]", eol);
    out.append(tail);
    return out;
  }

  // The old body: every line up to the fragment's end. In the section form
  // only the lines a load takes are compared and replaced; comments and
  // blank lines stay, and new lines that follow the last line kept go
  // before the blank and comment lines that lead to the next header.
  auto isContent = [IniMode](std::string_view l) {
    if (!IniMode) return true;
    const std::string_view t = TrimmedView(l);
    return !t.empty() && t[0] != ';';
  };
  const int first = span->Header + 1;
  const int last = span->End;
  auto oldKey = [&](int k) {
    const std::string_view l = lines[size_t(first + k)].Text;
    return IniMode ? TrimmedView(l) : l;
  };
  auto newKey = [&](int k) {
    const std::string_view l = Lines[k];
    return IniMode ? TrimmedView(l) : l;
  };
  const int m = last - first;
  // blank lines at the end of the new lines carry nothing in the section
  // form (the file's own separators stay)
  int q = Lines.Count();
  if (IniMode)
    while (q > 0 && TrimmedView(Lines[q - 1]).empty()) --q;
  // the old lines from oldTail on are comments and blank lines only
  int oldTail = m;
  while (oldTail > 0 && !isContent(lines[size_t(first + oldTail - 1)].Text)) --oldTail;
  // Longest common run of lines, table of suffixes: L[a][b] for old[a..] and
  // new[b..].
  std::vector<int32_t> table;
  const bool match = size_t(m + 1) * size_t(q + 1) <= kMaxMatchCells;
  if (match) {
    table.assign(size_t(m + 1) * size_t(q + 1), 0);
    for (int a = m - 1; a >= 0; --a)
      for (int b = q - 1; b >= 0; --b) {
        int32_t& c = table[size_t(a) * size_t(q + 1) + size_t(b)];
        if (oldKey(a) == newKey(b))
          c = table[size_t(a + 1) * size_t(q + 1) + size_t(b + 1)] + 1;
        else
          c = std::max(table[size_t(a + 1) * size_t(q + 1) + size_t(b)],
                       table[size_t(a) * size_t(q + 1) + size_t(b + 1)]);
      }
  }
  auto at = [&](int a, int b) { return match ? table[size_t(a) * size_t(q + 1) + size_t(b)] : 0; };

  out.append(body.substr(0, offset(first)));
  lineOpen = first > 0 && lines[size_t(first - 1)].Eol.empty();
  int a = 0, b = 0;
  while (a < m || b < q) {
    if (a < m && b < q && match && oldKey(a) == newKey(b) && at(a, b) == at(a + 1, b + 1) + 1) {
      put(lines[size_t(first + a)].Text, lines[size_t(first + a)].Eol);
      ++a, ++b;
    } else if (a < m && (b == q || (!(a >= oldTail && at(a, b) == 0) && at(a + 1, b) >= at(a, b + 1)))) {
      // an old line left out: kept when a load skips it anyway (a comment
      // or a blank line of the user's)
      const FragmTextLine& l = lines[size_t(first + a)];
      if (!isContent(l.Text)) put(l.Text, l.Eol);
      ++a;
    } else {
      put(Lines[b], eol);
      ++b;
    }
  }
  if (last < n) {
    // what follows starts on a line of its own
    if (lineOpen) out.append(eol);
    out.append(body.substr(offset(last)));
  }
  out.append(tail);
  return out;
}

void TN_MemTextFragms::SaveFragmToFile(int32_t Index, std::string_view FileName) const {
  const std::string name = FragmsFileName(FileName);
  std::string text;
  TK_DFCreateParams found;
  if (!K_VFLoadText(text, name, &found, MTFCreateParams.DFKey)) {
    SaveToFile(FileName, MTFCreateParams);
    return;
  }
  const std::string changed = K_ReplaceFragmInText(text, MTFIniMode, MTFList[Index], Lines(Index));
  if (changed == text) return;
  TK_VFile vf;
  K_VFAssign(vf, name, &found);
  K_VFWriteText(changed, vf);
}

TN_MemTextFragms* K_CurLangTexts = nullptr;

void K_LoadLangTexts(const std::string& FileName) {
  K_FreeLangTexts();
  std::unique_ptr<TN_MemTextFragms> texts(TN_MemTextFragms::CreateFromFile(FileName));
  if (texts->Count() == 0) return;
  texts->MTFList.SetSorted(true);
  for (int32_t i = 0; i < texts->Count(); ++i) texts->Lines(i).SetSorted(true);
  K_CurLangTexts = texts.release();
}

void K_FreeLangTexts() {
  delete K_CurLangTexts;
  K_CurLangTexts = nullptr;
}
