// The text packer: a long text turned into printable characters with
// back-references (unpacked in the browser by data/site/pat/u.js), its two
// reference packers and the unpacker. Used by the web-site builder for the
// pages it packs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

class TK_PackJSTextError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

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
// Linear time in practice (a suffix array; working memory of about 20 bytes
// per character, in one region kept for the process and reused by every
// call). Raises TK_PackJSTextError (naming Name) for a character that the
// literal alphabet lacks.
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
