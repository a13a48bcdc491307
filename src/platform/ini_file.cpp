// The memory ini file (see ini_file.h).
#include "platform/ini_file.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

namespace p3 {

namespace {
// Keeps ini text in memory as a list of section names, each with a pointer to its own list of
// lines. Reads and writes first look up the section, then the key in its lines; the typed forms
// convert to and from the string forms. Text comes in through SetStrings and goes out through
// GetStrings, and edits reach the file only when UpdateFile runs. Section pointers are borrowed
// from owned_, so sections_ and owned_ must change together.
bool IsComment(const std::string& line) { return !line.empty() && line[0] == ';'; }
}  // namespace

TMemIniFile::TMemIniFile(std::string_view fileName) : fileName_(fileName) { Load(); }

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Load() {
  Clear();
  if (fileName_.empty() || !FileExists(fileName_)) return;
  TStringList list;
  list.LoadFromFile(fileName_);
  SetStrings(list);
}

void TMemIniFile::Clear() {
  // The names go first, so sections_ holds no pointer to a list already destroyed. Case
  // sensitivity and the file name stay.
  sections_.Clear();
  owned_.clear();
  preamble_.Clear();
}

THashedStringList* TMemIniFile::Section(std::string_view name) const {
  int i = sections_.IndexOf(name);
  return i < 0 ? nullptr : static_cast<THashedStringList*>(sections_.Objects(i));
}

// Adds without looking for the same name: WriteString checks first, while SetStrings calls this
// for each header, so a repeated header makes a second entry.
THashedStringList* TMemIniFile::AddSection(std::string_view name) {
  owned_.push_back(std::make_unique<THashedStringList>());
  THashedStringList* s = owned_.back().get();
  // SetCaseSensitive reaches just the lists that exist when it runs, so a new one takes the flag
  // here.
  s->SetCaseSensitive(caseSensitive_);
  sections_.AddObject(std::string(name), s);
  return s;
}

void TMemIniFile::SetCaseSensitive(bool v) {
  caseSensitive_ = v;
  sections_.SetCaseSensitive(v);
  for (auto& s : owned_) s->SetCaseSensitive(v);
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  if (THashedStringList* s = Section(section)) {
    int i = s->IndexOfName(key);
    if (i >= 0) return s->ValueFromIndex(i);
  }
  return std::string(def);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  THashedStringList* s = Section(section);
  if (!s) s = AddSection(section);
  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).push_back('=');
  line.append(value);
  int i = s->IndexOfName(key);
  // An existing key is replaced in place and keeps its position; a new one goes to the end of the
  // section.
  if (i >= 0)
    s->Put(i, std::move(line));
  else
    s->Add(std::move(line));
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  std::string v = ReadString(section, key, "");
  // StrToIntDef gets the "$" form: "0x1F" becomes "$1F". A bare "0x" is too short and passes
  // unchanged.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v = "$" + v.substr(2);
  return StrToIntDef(v, def);
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The default travels as 1 or 0, so a missing key or text that is no integer gives it back.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string v = ReadString(section, key, "");
  double r;
  return !v.empty() && TryStrToFloat(v, r) ? r : def;
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

bool TMemIniFile::SectionExists(std::string_view section) const { return Section(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  THashedStringList* s = Section(section);
  return s && s->IndexOfName(key) >= 0;
}

void TMemIniFile::ReadSection(std::string_view section, TStringList& keys) const {
  keys.BeginUpdate();
  keys.Clear();
  if (THashedStringList* s = Section(section)) {
    for (int i = 0; i < s->Count(); ++i) {
      const std::string& line = (*s)[i];
      // Skipped before the name is taken, since ";a=1" would otherwise yield the key ";a".
      if (IsComment(line)) continue;
      std::string name = s->Names(i);
      if (!name.empty()) keys.Add(std::move(name));
    }
  }
  keys.EndUpdate();
}

void TMemIniFile::ReadSections(TStringList& sections) const {
  sections.BeginUpdate();
  sections.Clear();
  for (int i = 0; i < sections_.Count(); ++i) sections.Add(sections_[i]);
  sections.EndUpdate();
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
  lines.BeginUpdate();
  lines.Clear();
  if (THashedStringList* s = Section(section)) {
    for (int i = 0; i < s->Count(); ++i)
      if (!IsComment((*s)[i])) lines.Add((*s)[i]);
  }
  lines.EndUpdate();
}

void TMemIniFile::EraseSection(std::string_view section) {
  int i = sections_.IndexOf(section);
  if (i < 0) return;
  // Taken before Delete drops the entry; owned_ is then searched by this address, which is there
  // because AddSection fills both.
  auto* s = static_cast<THashedStringList*>(sections_.Objects(i));
  sections_.Delete(i);
  owned_.erase(std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == s; }));
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (THashedStringList* s = Section(section)) {
    int i = s->IndexOfName(key);
    if (i >= 0) s->Delete(i);
  }
}

void TMemIniFile::GetStrings(TStringList& list) const {
  list.BeginUpdate();
  // Ends the update even when adding a line throws.
  const p3::ScopeExit endUpdate([&list] { list.EndUpdate(); });
  list.AddStrings(preamble_);
  for (int i = 0; i < sections_.Count(); ++i) {
    list.Add("[" + sections_[i] + "]");
    list.AddStrings(*static_cast<THashedStringList*>(sections_.Objects(i)));
    list.Add(std::string());
  }
}

void TMemIniFile::SetStrings(const TStringList& list) {
  Clear();
  THashedStringList* section = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    std::string s = Trim(list[i]);
    if (s.empty()) continue;
    // Tested before the split at "=", so a comment keeps its inner spacing.
    if (IsComment(s)) {
      (section ? static_cast<TStringList*>(section) : &preamble_)->Add(std::move(s));
    } else if (s.front() == '[' && s.back() == ']' && s.size() >= 2) {
      section = AddSection(Trim(std::string_view(s).substr(1, s.size() - 2)));
    } else if (section) {
      // Only the first "=" splits: "a = b=c" is stored as "a=b=c".
      size_t eq = s.find('=');
      if (eq == std::string::npos)
        section->Add(std::move(s));
      else
        section->Add(Trim(std::string_view(s).substr(0, eq)) + "=" + Trim(std::string_view(s).substr(eq + 1)));
    }
  }
}

void TMemIniFile::UpdateFile() const {
  TStringList list;
  GetStrings(list);
  list.SaveToFile(fileName_);
}

// Without reload the contents stay, and the next UpdateFile writes them to the new name.
void TMemIniFile::Rename(std::string_view newName, bool reload) {
  fileName_ = std::string(newName);
  if (reload) Load();
}

}  // namespace p3
