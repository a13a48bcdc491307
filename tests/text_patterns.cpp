/*
 * Runs the std::regex algorithms over a stored expression and copies their results out as strings,
 * so callers never handle a match object. The free functions build a TextPattern for one call,
 * compiling the pattern anew each time.
 */
#include "text_patterns.h"

#include <regex>

namespace p3test {

namespace {

// An smatch holds only iterators into the searched text, so the groups are copied. A group that
// took no part keeps its place: (a)|(b) on "b" gives "b", "", "b".
std::vector<std::string> Groups(const std::smatch& m) {
  std::vector<std::string> r;
  r.reserve(m.size());
  for (const auto& g : m) r.push_back(g.str());
  return r;
}

}  // namespace

struct TextPattern::Compiled {
  std::regex re;
};

// A malformed pattern throws std::regex_error from here.
TextPattern::TextPattern(const std::string& pattern, bool ignoreCase)
    : compiled_(std::make_unique<Compiled>(
          Compiled{std::regex(pattern, ignoreCase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript)})) {}

// Defaulted here, where Compiled is complete, as unique_ptr needs to delete it. A moved-from
// pattern holds null and must be assigned before it matches again.
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

bool TextPattern::MatchesWhole(const std::string& text, std::vector<std::string>* groups) const {
  std::smatch m;
  // Without a match, groups keeps its old contents.
  if (!std::regex_match(text, m, compiled_->re)) return false;
  if (groups) *groups = Groups(m);
  return true;
}

bool TextPattern::FoundIn(const std::string& text, std::vector<std::string>* groups) const {
  std::smatch m;
  if (!std::regex_search(text, m, compiled_->re)) return false;
  if (groups) *groups = Groups(m);
  return true;
}

std::vector<std::vector<std::string>> TextPattern::FindAll(const std::string& text) const {
  std::vector<std::vector<std::string>> r;
  // Empty matches count too; the iterator steps past them, so the loop ends.
  for (std::sregex_iterator it(text.begin(), text.end(), compiled_->re), end; it != end; ++it) r.push_back(Groups(*it));
  return r;
}

std::string TextPattern::ReplaceAll(const std::string& text, const std::string& format) const {
  return std::regex_replace(text, compiled_->re, format);
}

bool MatchesWhole(const std::string& text, const std::string& pattern) {
  return TextPattern(pattern).MatchesWhole(text);
}

bool FoundIn(const std::string& text, const std::string& pattern) { return TextPattern(pattern).FoundIn(text); }

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& format) {
  return TextPattern(pattern).ReplaceAll(text, format);
}

}  // namespace p3test
