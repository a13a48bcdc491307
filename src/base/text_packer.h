// Text written for other programs: string lists saved in one of four
// encodings, the packer that turns a long text into printable characters with
// back-references (unpacked in the browser by data/site/pat/u.js), escapes for texts
// placed in script strings and HTML, and shell execution. Used by the site
// builder, the command executor and the script library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/strings.h"

class TK_PackJSTextError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// ---- encoded text files ----
enum : uint8_t {
  K_tfmANSI = 0,   // the 8-bit text as it is (Windows-1251)
  K_tfmUTF8 = 1,   // EF BB BF, UTF-8
  K_tfmUTF16 = 2,  // FF FE, UTF-16 little-endian
  K_tfmKOI8R = 3,  // recoded byte by byte, no mark
};
// Writes the lines joined by CR LF, without a final line break, in the
// encoding of Mode (through a temporary file renamed into place). False for
// a mode above 3 (nothing is written); write failures raise EInOutError.
bool K_SaveStringsToTextFile(std::string_view FileName, const p3::TStringList& Strings, uint8_t Mode);
// The encoded bytes K_SaveStringsToTextFile writes for Text.
std::string K_EncodeText(std::string_view Text, uint8_t Mode);
// Windows-1251 byte to KOI8-R: Cyrillic letters and the signs KOI8-R holds
// take their codes, the others a near look-alike.
uint8_t K_CP1251ToKOI8R(uint8_t C);

// ---- packed text ----
// Selects the extended (Windows-1251 0x80..0xBF too) or the basic pair of
// digit and literal alphabets. Until the first selection the digits are the
// extended ones and no literal is allowed.
void K_SelectPackAlphabet(bool Extended);
const std::string& K_GetPackAlphabet();     // digits
const std::string& K_GetPackLiterals();     // literals
std::string K_GetPackLiteralsJS();          // literals escaped for a single-quoted script string
// The packed form: the length, then per step either a back-reference
// (1-based position of the first earlier occurrence, and the count) or 0 and
// the 1-based index of a literal. Each step takes the longest fragment whose
// first occurrence ends at least one character before the fragment starts.
// Linear time in practice (a suffix array; working memory of about 22 bytes
// per character, kept for the next call up to 32 MB). Raises
// TK_PackJSTextError (naming Name) for a character that the literal alphabet
// lacks.
void K_PackText(std::string_view Text, std::string_view Name, std::string& Result);
// Gives back the working memory K_PackText keeps for the next call.
void K_ReleasePackMemory();
// The same output from a suffix automaton; a reference for tests.
void K_PackTextByAutomaton(std::string_view Text, std::string_view Name, std::string& Result);
// The same output by rescanning the text for every fragment (quadratic); the
// reference the fast packer is checked against.
void K_PackTextByScan(std::string_view Text, std::string_view Name, std::string& Result);
// Reads a packed text back (the C++ twin of u.js); raises TK_PackJSTextError
// on a damaged text and on one whose stated length exceeds MaxLength (a few
// bytes can state any length, so nothing is reserved beyond what the packed
// steps produce).
constexpr int64_t K_UnpackTextDefaultMax = int64_t(1) << 27;
std::string K_UnpackText(std::string_view Packed, int64_t MaxLength = K_UnpackTextDefaultMax);

// ---- escapes ----
// In this order: backslashes doubled; CR LF and a lone CR become \r, a lone
// LF \n; TABs become blanks (always); apostrophes get a backslash.
std::string K_EscapeJSString(std::string_view Text, bool EscapeCR, bool EscapeQuote, bool EscapeBackslash);
// For a script string literal placed inside a <script> element (apply after
// K_EscapeJSString): every "<" becomes \x3C, so "</script>" or "<!--" in the
// text cannot end or upset the element.
std::string K_EscapeScriptElementText(std::string_view Text);
// For text inside HTML elements and attribute values: & < > " ' as entities.
std::string K_EscapeHTMLText(std::string_view Text);
// Count characters from the 1-based position From; "" when Count <= 0 or
// From lies outside the text.
std::string K_SafeCopy(std::string_view Text, int32_t From, int32_t Count);

// ---- shell execution ----
// "open" (any case, or an empty verb) hands FileName (a file, folder or URL)
// to the desktop's opener; any other verb runs FileName as a program with
// Parameters split into arguments (blanks separate, double quotes group, ""
// inside quotes is a quote), never through a shell. Directory: the working
// folder ("" the current one). Returns a value above 32 on success, else the
// platform's code (2 file not found, 3 path not found, 5 access denied,
// 8 no memory, 11 not a program, 31 no opener); ErrorText receives its text.
int32_t K_ShellExecute(std::string_view Operation, std::string_view FileName, int32_t ShowCommand,
                       std::string* ErrorText, std::string_view Parameters, std::string_view Directory);
// The text of a shell result code; false (Text unchanged) for codes without one.
bool K_ShellErrorText(int32_t Code, std::string& Text);
std::vector<std::string> K_SplitParameters(std::string_view Parameters);
// The desktop's opener program ("xdg-open" unless set; tests set their own).
void K_SetShellOpener(std::string_view Program);
