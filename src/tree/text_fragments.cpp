// Named text fragments: the two text forms, loading and saving.
#include "tree/text_fragments.h"

#include <climits>
#include <memory>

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
