// Lines for the user's terminal: the character set the locale names, text
// converted to it, and whole lines written to stderr. Used by the batch
// answers of the message interface, the program's echo of the info log in
// batch runs and its own notices.
#pragma once
#include <string>
#include <string_view>

namespace p3 {

// The locale's character set: the part of LC_ALL (else LC_CTYPE, else LANG)
// between "." and "@". "UTF-8" when that part says UTF-8 and also when the
// locale names none (unset, "C", "POSIX"): terminals today are UTF-8.
std::string TerminalCodeset();
// UTF-8 text in the terminal's character set; a character it lacks becomes
// '?' (an arrow "→" becomes "->").
std::string Utf8ToTerminal(std::string_view utf8);
// CP1251 text likewise.
std::string Cp1251ToTerminal(std::string_view cp1251);
// Writes the text (already in the terminal's set) and a line end to stderr
// in one write, flushed.
void WriteStderrLine(std::string_view terminalText);

}  // namespace p3
