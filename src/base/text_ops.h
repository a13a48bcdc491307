// Small text operations shared by the drawing side, the document and page
// export and the importers: named sections in lists of lines, word wrap,
// text clean-up before export, same-length replacements, macro names of a
// template, and whole text files. 8-bit texts; line ends are CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/managed.h"
#include "platform/strings.h"

// One macro "(#Name#)" found in a text; positions are 1-based.
struct TN_BracketInfo {
  std::string Name;
  int32_t Start = 0;  // position of "(#"
  int32_t End = 0;    // position of the ")" of "#)"
};
using TN_BracketsInfo = std::vector<TN_BracketInfo>;

// ---- lines and sections ----
// First line at or after StartIndex equal to Text (case-sensitive), or -1.
int32_t N_FindLineIndex(const p3::TStringList& Lines, std::string_view Text, int32_t StartIndex);
// Copies the lines between "[[Name]]" and "[[/Name]]" (found from StartIndex
// on) into DstLines; returns the index after the closing line, or -1 when the
// section is absent (DstLines empty) or not closed (all lines after the
// opening one copied).
int32_t N_GetTextSection(const p3::TStringList& SrcLines, p3::TStringList& DstLines, std::string_view Name,
                         int32_t StartIndex);
std::string N_JoinStrings(const p3::TStringList& Lines, std::string_view Separator);
// Dst[i] := Src[i mod SrcCount], or "Not Given!" without a source.
void N_FillStrings(p3::HString* Dst, int32_t N, const p3::HString* Src, int32_t SrcCount);
// Dst[i] := Src[i * Step] for i < N (Step counted in strings).
void N_CopyStrsWithStep(const p3::HString* Src, p3::HString* Dst, int32_t Step, int32_t N);

// ---- replacing and counting ----
// Replaces, left to right, every Old by New when both have the same length.
void N_ReplaceSameLengthStr(std::string& Text, std::string_view Old, std::string_view New);
// Overwrites every "<br>" (any case of b and r) by FourChars.
void N_ReplaceBRTags(std::string& Text, std::string_view FourChars);
// The same for any text; asserts "Bad A4Chars!" unless FourChars holds 4
// characters.
void N_ReplaceHTMLBreaks(std::string& Text, std::string_view FourChars);
// Count of Char at 0-based positions From..To (To -1: to the end).
int32_t N_CountChar(std::string_view Text, int32_t From, int32_t To, char Char);
std::string N_RemoveCR(std::string_view Text);
// Text without the run of #0, LF and CR characters at its end.
std::string N_TrimLineEnds(std::string_view Text);

// ---- clean-up ----
// Line ends to CR LF (the last line too); Cyrillic letters that look like
// Latin capitals become those capitals in the first word; typographic quotes
// become plain ones.
std::string N_CorrectText(std::string_view Text);
// True when the name without folder and extension is "CLIPBOARD" (any case).
bool N_IsClipboardName(std::string_view FileName);

// ---- word wrap ----
// Appends Text to Lines wrapped to MaxLen characters a line; a short last
// line of Lines is continued. MaxLen <= 0 adds the text as one line.
void N_WrapTextToLines(std::string_view Text, int32_t MaxLen, p3::TStringList& Lines);
// The wrapped lines, each followed by CR LF.
std::string N_WrapText(std::string_view Text, int32_t MaxLen);
// Word wrap that keeps the text's own blanks: every line (the text's own
// line breaks CR, LF or CR LF end lines too) longer than MaxWidth is broken
// after the last blank that leaves at most MaxWidth characters, the blanks at
// the break dropped; a word longer than MaxWidth is cut. Lines joined by
// CR LF, none after the last. MaxWidth <= 0 gives the text unchanged.
void N_WrapTextLines(std::string_view Text, int32_t MaxWidth, std::string& Result);

// ---- macro names ----
// Every "(#name#)" in Text, in order; names beginning with "!" (escaped
// macros, longer than one character) are left out.
void N_GetBracketsInfo(std::string_view Text, TN_BracketsInfo& Infos);

// ---- whole files ----
// Creates or replaces the file (through a temporary file) with Text's bytes.
void N_WriteStrToFile(std::string_view FileName, std::string_view Text);
// The whole file without its trailing line ends; a missing file raises
// p3::EFOpenError.
std::string N_ReadStrFromFile(std::string_view FileName);
// The file's text (trailing line ends removed) followed by Text, or Text
// alone when the file does not exist.
void N_AppendStrToFile(std::string_view FileName, std::string_view Text);
