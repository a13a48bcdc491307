// Help topics without a window: help files read once into the map editor's
// cache, topic sections split into name, see-also entries and text, the
// content entries of the main file and the help topic of a component.
#include "editors/help_topics.h"

#include <map>
#include <memory>

#include "base/file_environment.h"
#include "base/text_ops.h"
#include "base/text_scan.h"
#include "comp/action_component.h"
#include "comp/component_base.h"
#include "comp/map_layer.h"
#include "draw/map_editor_state.h"
#include "platform/files.h"
#include "tree/text_archive.h"

namespace {

// Lines of files read while the map editor's globals do not exist yet.
std::map<std::string, std::unique_ptr<p3::TStringList>>& SpareCache() {
  // The lists are held by pointer, so references handed out earlier stay valid when more files are
  // added.
  static std::map<std::string, std::unique_ptr<p3::TStringList>> cache;
  return cache;
}

// The first token of S (taken off its front), as the scanner reads it.
std::string TakeToken(std::string& S) {
  std::string tok;
  N_ScanToken(S, tok);
  return tok;
}

std::string TrimmedLeft(const std::string& S) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  return S.substr(i);
}

std::string TrimmedRight(std::string S) {
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.pop_back();
  return S;
}

}  // namespace

std::string N_HelpFileFullName(const std::string& AFileName) {
  // A name that already starts with a "(#" macro is expanded as it is; a plain name is looked for
  // in the help folder.
  if (AFileName.rfind("(#", 0) == 0) return K_ExpandFileName(AFileName);
  return K_ExpandFileName("(#QzHelpFiles#)" + AFileName);
}

// Reads a file on first use and then serves it from the cache, keyed by the name as given rather
// than the full path. The result is a reference into the cache, or to a shared empty list when the
// name is empty or the file is missing.
const p3::TStringList& N_GetHelpFileLines(const std::string& AFileName) {
  static const p3::TStringList empty;
  if (AFileName.empty()) return empty;
  if (N_MEGlobObj) {
    p3::TStringList& cache = N_MEGlobObj->HelpFilesCache;
    int ind = -1;
    if (cache.Find(AFileName, ind)) return *static_cast<p3::TStringList*>(cache.Objects(ind));
  } else {
    auto it = SpareCache().find(AFileName);
    if (it != SpareCache().end()) return *it->second;
  }
  const std::string full = N_HelpFileFullName(AFileName);
  // A missing file is not remembered, so it is found once it appears.
  if (!p3::FileExists(full)) return empty;
  auto lines = std::make_unique<p3::TStringList>();
  lines->LoadFromFile(full);
  if (N_MEGlobObj) {
    // The editor's cache holds plain object pointers, so ownership leaves the unique_ptr here.
    p3::TStringList* kept = lines.release();
    N_MEGlobObj->HelpFilesCache.AddObject(AFileName, kept);
    return *kept;
  }
  auto& slot = SpareCache()[AFileName];
  slot = std::move(lines);
  return *slot;
}

TN_HelpEntry N_ParseHelpEntry(const std::string& ALine, bool ACaptionDefaultsToTopic) {
  TN_HelpEntry e;
  std::string rest = ALine;
  // Each call removes its token from rest, so the order of these two calls decides which is the
  // file and which the topic; what remains is the caption. With two tokens and nothing after them,
  // the caption is the topic or stays empty, as the flag says.
  e.FileName = TakeToken(rest);
  e.Topic = TakeToken(rest);
  e.Caption = TrimmedRight(TrimmedLeft(rest));
  if (e.Caption.empty() && ACaptionDefaultsToTopic) e.Caption = e.Topic;
  return e;
}

TN_HelpTopicText N_ReadHelpTopic(const std::string& AFileName, const std::string& ATopic) {
  TN_HelpTopicText t;
  p3::TStringList section;
  const p3::TStringList& lines = N_GetHelpFileLines(AFileName);
  // An empty topic is refused without a search.
  t.Found = !ATopic.empty() && N_GetTextSection(lines, section, ATopic, 0) >= 0;
  if (!t.Found) {
    // The message goes into the text lines, so a caller that just shows Lines still tells the user
    // what is missing.
    t.Lines.push_back("Topic " + ATopic + " not found in " + AFileName);
    return t;
  }
  // Blank lines are dropped at the start and after a tag line, but kept once text has begun:
  // "#UserName: X", blank, "a", blank, "b" gives the lines "a", blank, "b".
  bool skip = true;
  for (int i = 0; i < section.Count(); ++i) {
    const std::string line = TrimmedRight(section[i]);
    if (skip && line.empty()) continue;
    // Tokens are taken from a copy, so a text line is stored whole with its indentation.
    std::string rest = line;
    const std::string first = TakeToken(rest);
    if (first == "#UserName:") {
      skip = true;
      t.UserName = TrimmedRight(TrimmedLeft(rest));
    } else if (first == "#SeeAlso:") {
      skip = true;
      t.SeeAlso.push_back(N_ParseHelpEntry(rest, true));
    } else {
      skip = false;
      t.Lines.push_back(line);
    }
  }
  return t;
}

std::vector<TN_HelpEntry> N_GetHelpContent() {
  std::vector<TN_HelpEntry> entries;
  p3::TStringList section;
  // A missing main file gives an empty list of lines, so it ends here too, with no entries.
  if (N_GetTextSection(N_GetHelpFileLines("QzHelpMain.txt"), section, "HelpRoot", 0) < 0) return entries;
  for (int i = 0; i < section.Count(); ++i) {
    // A line of blanks would otherwise become an entry without file or topic.
    if (TrimmedLeft(TrimmedRight(section[i])).empty()) continue;
    entries.push_back(N_ParseHelpEntry(section[i], true));
  }
  return entries;
}

void N_GetCompHelpTopic(TN_UDBase* AComp, std::string& AFileName, std::string& ATopic) {
  // Both results end up filled or both empty: they are cleared here, and the last line drops the
  // file name when no topic was found.
  AFileName.clear();
  ATopic.clear();
  if (!N_IsComp(AComp)) return;
  if (auto* layer = dynamic_cast<TN_UDMapLayer*>(AComp)) {
    AFileName = "QzHelpComps1.txt";
    const TN_CMapLayer* p = layer->GetCurCMapLayer();
    // A layer without current data counts as type 0; a type not listed leaves the topic empty.
    switch (p ? p->MLType : 0) {
      case N_mltPoints: ATopic = "mltPoints1"; break;
      case N_mltLines: ATopic = "mltLines1"; break;
      case N_mltContours: ATopic = "mltConts1"; break;
      case N_mltLabels: ATopic = "mltHorLabels"; break;
      default: break;
    }
  } else if (dynamic_cast<TN_UDAction*>(AComp)) {
    AFileName = "QzHelpUDActions.txt";
    const TN_CAction* a = TN_UDAction::GetCurCAction(AComp);
    std::string names = a ? a->CAProcNames.Str() : std::string();
    ATopic = TakeToken(names);
    // A leading "-" is passed over once, so "-" followed by a name gives that name. With no usable
    // name the topic is the general list of actions.
    if (ATopic == "-") ATopic = TakeToken(names);
    if (ATopic.empty() || ATopic == "-") ATopic = "UDActionsList";
  } else {
    AFileName = "QzHelpComps2.txt";
    ATopic = K_GetUDTagName(AComp);
  }
  if (ATopic.empty()) AFileName.clear();
}
