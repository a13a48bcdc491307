// Help topics without a window: help files read once into the map editor's
// cache, a topic's section split into its display name, see-also entries
// and text lines, the main file's content entries, and the topic a
// component's help asks for. The help window and the record-array editor's
// help action use them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/strings.h"

class TN_UDBase;

// The name a help file is read from: a name that begins with a macro ("(#")
// as it is, any other under "(#QzHelpFiles#)"; then expanded.
std::string N_HelpFileFullName(const std::string& AFileName);
// The lines of a help file, cached by the name passed in (HelpFilesCache of
// the map editor's globals); empty for a file that does not exist (not
// cached).
const p3::TStringList& N_GetHelpFileLines(const std::string& AFileName);

// One menu entry: a file, a topic and the caption the menu shows.
struct TN_HelpEntry {
  std::string FileName;
  std::string Topic;
  std::string Caption;
};

// A topic as the help window shows it.
struct TN_HelpTopicText {
  bool Found = false;
  std::string UserName;                // "#UserName:" (empty: none)
  std::vector<TN_HelpEntry> SeeAlso;   // "#SeeAlso:" lines in order
  std::vector<std::string> Lines;      // the text, leading and post-directive empty lines dropped
};
// The topic of a help file; a missing file or topic gives the single line
// "Topic <topic> not found in <file>".
TN_HelpTopicText N_ReadHelpTopic(const std::string& AFileName, const std::string& ATopic);
// A line's three parts: a file token, a topic token and the rest (quoted
// tokens may hold blanks). The caption is the topic when the rest is empty
// and ACaptionDefaultsToTopic is set.
TN_HelpEntry N_ParseHelpEntry(const std::string& ALine, bool ACaptionDefaultsToTopic);
// The content entries: every non-empty line of "HelpRoot" of "QzHelpMain.txt".
std::vector<TN_HelpEntry> N_GetHelpContent();

// The help file and topic of a component; both empty when it has none (not
// a component, or no topic for its kind).
void N_GetCompHelpTopic(TN_UDBase* AComp, std::string& AFileName, std::string& ATopic);
