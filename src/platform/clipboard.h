// The system clipboard: its text in two forms, 8-bit (CP1251) and Unicode
// (UTF-16), a picture, and bytes under a MIME type (a metafile as
// "image/x-emf"). The clipboard table (TClipboardHooks in platform/hooks.h)
// answers; until the program's ui layer fills it with the desktop's
// clipboard, a process-local store serves (batch mode and tests). Used by
// the text and picture copies of every layer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hooks.h"

namespace p3 {

// A picture on the clipboard: pixels 0xAARRGGBB, rows top-down.
struct ClipboardPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  bool operator==(const ClipboardPicture&) const = default;
};

// The clipboard the program's code talks to: each call goes to the member of
// the clipboard table, or to the process-local store when the member is
// empty (SetUnicodeTextFromCp1251 goes to the table's SetUnicodeText with
// the converted text when only that is filled).
class Clipboard {
public:
  // Each call replaces the clipboard's contents.
  void SetText8(std::string_view text);
  void SetUnicodeText(std::u16string_view text);
  // Unicode text given in CP1251: the same contents as SetUnicodeText of
  // its conversion; a store may keep the 8-bit text and convert on reading.
  void SetUnicodeTextFromCp1251(std::string_view text);
  bool HasUnicodeText();
  // "" when there is no such text.
  std::u16string GetUnicodeText();
  // The 8-bit text; Unicode contents come back converted to CP1251.
  std::string GetText8();
  void SetPicture(const ClipboardPicture& picture);
  // False when the clipboard holds no picture.
  bool GetPicture(ClipboardPicture& picture);
  void SetBytes(std::string_view mime, std::string_view bytes);
  // False when the clipboard holds nothing of that type.
  bool GetBytes(std::string_view mime, std::string& bytes);
  // The picture and the bytes together: both are read back until the next
  // setting call.
  void SetPictureAndBytes(const ClipboardPicture& picture, std::string_view mime, std::string_view bytes);
};

// Holds the contents in the process; the calls are those of Clipboard.
class LocalClipboard {
public:
  void SetText8(std::string_view text);
  void SetUnicodeText(std::u16string_view text);
  void SetUnicodeTextFromCp1251(std::string_view text);
  bool HasUnicodeText() const { return unicode_; }
  std::u16string GetUnicodeText();
  std::string GetText8();
  void SetPicture(const ClipboardPicture& picture);
  bool GetPicture(ClipboardPicture& picture);
  void SetBytes(std::string_view mime, std::string_view bytes);
  bool GetBytes(std::string_view mime, std::string& bytes);
  void SetPictureAndBytes(const ClipboardPicture& picture, std::string_view mime, std::string_view bytes);
  // A clipboard table answered by this store (which must outlive its use).
  TClipboardHooks Hooks();

private:
  void Clear();
  std::string text8_;
  std::u16string text16_;
  bool unicode_ = false;
  bool unicodeIn8_ = false;  // Unicode text kept as its CP1251 form in text8_
  bool hasPicture_ = false;
  ClipboardPicture picture_;
  std::string mime_, bytes_;
};

// The program's clipboard.
Clipboard& GetClipboard();

// Text another program put on the desktop's clipboard, with the line breaks
// the program reads: each bare LF becomes CR LF (Linux programs end lines
// with LF), except inside a cell in double quotes, where a spreadsheet keeps
// a line break of the cell as a bare LF. A cell is quoted when it starts
// (at the start of the text, after a tab or a line break) with '"' and a
// closing '"' follows ("" being a quote of its text); a cell whose quote is
// never closed is read as plain text.
std::u16string ClipboardLineBreaks(std::u16string_view text);

}  // namespace p3
