// Regular expressions for the tests (ECMAScript grammar, as std::regex
// reads it): whole-text matches, searches, every match's groups and
// replace-all. The standard library's regex is compiled in
// text_patterns.cpp alone (the library p3_text_patterns, which every test
// program links), not again in every test unit that checks a text by a
// pattern.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace p3test {

// A pattern compiled once, for use on many texts. `^` and `$` stand for
// the start and end of the whole text, not of its lines.
class TextPattern {
 public:
  explicit TextPattern(const std::string& pattern, bool ignoreCase = false);
  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;
  ~TextPattern();

  // Whether the pattern matches the whole of text; groups, when given, gets
  // the match's groups: [0] the whole match, then each group in order ("" for
  // a group that took no part).
  bool MatchesWhole(const std::string& text, std::vector<std::string>* groups = nullptr) const;
  // Whether the pattern matches somewhere in text; groups, when given, gets
  // those of the first match.
  bool FoundIn(const std::string& text, std::vector<std::string>* groups = nullptr) const;
  // The groups of every match in text, left to right.
  std::vector<std::vector<std::string>> FindAll(const std::string& text) const;
  // text with every match replaced by format ($& the match, $1.. a group).
  std::string ReplaceAll(const std::string& text, const std::string& format) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

// One-off forms of the above.
bool MatchesWhole(const std::string& text, const std::string& pattern);
bool FoundIn(const std::string& text, const std::string& pattern);
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& format);

}  // namespace p3test
