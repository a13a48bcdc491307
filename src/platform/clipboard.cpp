// The clipboard's calls through the clipboard table, and the process-local
// store that answers without it.
#include "platform/clipboard.h"

#include "platform/text.h"

namespace p3 {

// Keeps clipboard contents in the process and routes the program's clipboard calls. Each setter of
// the store starts by emptying it, so one kind of contents replaces another, and two flags tell
// the readers whether the text is Unicode and which string holds it. Clipboard has no contents of
// its own: a call goes to the matching hook when that is filled, else to the single store behind
// Local(). ClipboardLineBreaks stands apart and works only on the text it is given.
void LocalClipboard::Clear() {
  text8_.clear();
  text16_.clear();
  unicode_ = false;
  unicodeIn8_ = false;
  hasPicture_ = false;
  picture_ = {};
  mime_.clear();
  bytes_.clear();
}

void LocalClipboard::SetText8(std::string_view text) {
  Clear();
  text8_.assign(text);
  text16_.clear();
  // Marks the text as 8-bit: GetText8 returns it untouched and GetUnicodeText returns nothing.
  unicode_ = false;
}

void LocalClipboard::SetUnicodeText(std::u16string_view text) {
  Clear();
  text16_.assign(text);
  text8_.clear();
  unicode_ = true;
}

void LocalClipboard::SetUnicodeTextFromCp1251(std::string_view text) {
  Clear();
  text8_.assign(text);
  // Both flags are needed: unicode_ makes the text count as Unicode, unicodeIn8_ sends the readers
  // to text8_, since text16_ stays empty.
  unicode_ = unicodeIn8_ = true;
}

std::u16string LocalClipboard::GetUnicodeText() {
  if (!unicode_) return {};
  return unicodeIn8_ ? Cp1251ToUtf16(text8_) : text16_;
}

std::string LocalClipboard::GetText8() {
  if (!unicode_) return text8_;
  // The round trip gives what the UTF-16 form would have given, even for a byte the two
  // conversions do not map back to itself, so readers cannot tell which form was stored.
  return unicodeIn8_ ? Utf16ToCp1251(Cp1251ToUtf16(text8_)) : Utf16ToCp1251(text16_);
}

void LocalClipboard::SetPicture(const ClipboardPicture& picture) {
  Clear();
  picture_ = picture;
  // A flag rather than a size test, so a picture of 0 by 0 still counts as present.
  hasPicture_ = true;
}

bool LocalClipboard::GetPicture(ClipboardPicture& picture) {
  // The caller's picture is left as it was when there is none.
  if (hasPicture_) picture = picture_;
  return hasPicture_;
}

void LocalClipboard::SetBytes(std::string_view mime, std::string_view bytes) {
  Clear();
  mime_.assign(mime);
  bytes_.assign(bytes);
}

bool LocalClipboard::GetBytes(std::string_view mime, std::string& bytes) {
  // An empty mime_ means that no bytes are held; without this test a request for an empty type
  // would match a cleared store. Types are compared exactly, including case.
  if (mime_.empty() || mime != mime_) return false;
  bytes = bytes_;
  return true;
}

void LocalClipboard::SetPictureAndBytes(const ClipboardPicture& picture, std::string_view mime,
                                        std::string_view bytes) {
  // Cleared once for both parts; SetPicture followed by SetBytes would lose the picture.
  Clear();
  picture_ = picture;
  hasPicture_ = true;
  mime_.assign(mime);
  bytes_.assign(bytes);
}

// The lambdas hold this object's address, so a table taken from one store does not follow a copy
// of it.
TClipboardHooks LocalClipboard::Hooks() {
  TClipboardHooks h;
  h.SetText8 = [this](std::string_view text) { SetText8(text); };
  h.SetUnicodeText = [this](std::u16string_view text) { SetUnicodeText(text); };
  h.SetUnicodeTextFromCp1251 = [this](std::string_view text) { SetUnicodeTextFromCp1251(text); };
  h.HasUnicodeText = [this] { return HasUnicodeText(); };
  h.GetUnicodeText = [this] { return GetUnicodeText(); };
  h.GetText8 = [this] { return GetText8(); };
  h.SetPicture = [this](const ClipboardPicture& picture) { SetPicture(picture); };
  h.GetPicture = [this](ClipboardPicture& picture) { return GetPicture(picture); };
  h.SetBytes = [this](std::string_view mime, std::string_view bytes) { SetBytes(mime, bytes); };
  h.GetBytes = [this](std::string_view mime, std::string& bytes) { return GetBytes(mime, bytes); };
  h.SetPictureAndBytes = [this](const ClipboardPicture& picture, std::string_view mime, std::string_view bytes) {
    SetPictureAndBytes(picture, mime, bytes);
  };
  return h;
}

namespace {
LocalClipboard& Local() {
  // Created on first use and shared by every Clipboard object.
  static LocalClipboard c;
  return c;
}
}  // namespace

void Clipboard::SetText8(std::string_view text) {
  // Each hook is tested by itself, at every call. Setters and getters of one kind should therefore
  // be filled together: with SetText8 filled and GetText8 empty, text would go to the hook but be
  // read from the local store.
  if (const auto& f = ClipboardHooks().SetText8) return f(text);
  Local().SetText8(text);
}

void Clipboard::SetUnicodeText(std::u16string_view text) {
  if (const auto& f = ClipboardHooks().SetUnicodeText) return f(text);
  Local().SetUnicodeText(text);
}

void Clipboard::SetUnicodeTextFromCp1251(std::string_view text) {
  const TClipboardHooks& h = ClipboardHooks();
  if (h.SetUnicodeTextFromCp1251) return h.SetUnicodeTextFromCp1251(text);
  // Converts only when the table takes nothing but UTF-16; the local store below keeps the 8-bit
  // form and converts on reading.
  if (h.SetUnicodeText) return h.SetUnicodeText(Cp1251ToUtf16(text));
  Local().SetUnicodeTextFromCp1251(text);
}

bool Clipboard::HasUnicodeText() {
  if (const auto& f = ClipboardHooks().HasUnicodeText) return f();
  return Local().HasUnicodeText();
}

std::u16string Clipboard::GetUnicodeText() {
  if (const auto& f = ClipboardHooks().GetUnicodeText) return f();
  return Local().GetUnicodeText();
}

std::string Clipboard::GetText8() {
  if (const auto& f = ClipboardHooks().GetText8) return f();
  return Local().GetText8();
}

void Clipboard::SetPicture(const ClipboardPicture& picture) {
  if (const auto& f = ClipboardHooks().SetPicture) return f(picture);
  Local().SetPicture(picture);
}

bool Clipboard::GetPicture(ClipboardPicture& picture) {
  if (const auto& f = ClipboardHooks().GetPicture) return f(picture);
  return Local().GetPicture(picture);
}

void Clipboard::SetBytes(std::string_view mime, std::string_view bytes) {
  if (const auto& f = ClipboardHooks().SetBytes) return f(mime, bytes);
  Local().SetBytes(mime, bytes);
}

bool Clipboard::GetBytes(std::string_view mime, std::string& bytes) {
  if (const auto& f = ClipboardHooks().GetBytes) return f(mime, bytes);
  return Local().GetBytes(mime, bytes);
}

void Clipboard::SetPictureAndBytes(const ClipboardPicture& picture, std::string_view mime, std::string_view bytes) {
  // There is no fallback to the separate SetPicture and SetBytes hooks, as each of those replaces
  // the contents and the second call would drop the first part.
  if (const auto& f = ClipboardHooks().SetPictureAndBytes) return f(picture, mime, bytes);
  Local().SetPictureAndBytes(picture, mime, bytes);
}

namespace {
// The position of the quote that closes the quoted cell opened at `open`
// (npos when none does).
size_t ClosingQuote(std::u16string_view text, size_t open) {
  for (size_t k = open + 1; k < text.size(); ++k) {
    if (text[k] != u'"') continue;
    // A doubled quote belongs to the cell's text, so both are skipped: in "a""b" opened at 0, the
    // pair at 2 and 3 is passed and 5 is returned.
    if (k + 1 < text.size() && text[k + 1] == u'"') {
      ++k;
      continue;
    }
    return k;
  }
  return std::u16string_view::npos;
}
}  // namespace

std::u16string ClipboardLineBreaks(std::u16string_view text) {
  std::u16string out;
  // Room for some added CRs; only a hint, the string grows if more are needed.
  out.reserve(text.size() + text.size() / 16);
  bool cellStart = true;
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t ch = text[k];
    if (cellStart && ch == u'"') {
      // Without a closing quote the character falls through as plain text, and the line breaks
      // after it are converted as usual.
      if (const size_t close = ClosingQuote(text, k); close != std::u16string_view::npos) {
        out.append(text.substr(k, close + 1 - k));  // the cell's line breaks stay as they are
        // The loop's own step then moves past the closing quote.
        k = close;
        cellStart = false;
        continue;
      }
    }
    // Looks at the input, not at out, so an existing CR LF passes unchanged and a lone CR gets no
    // LF.
    if (ch == u'\n' && (k == 0 || text[k - 1] != u'\r')) out += u'\r';
    out += ch;
    // A quote in mid-cell, as in 5" pipe, therefore never opens a quoted cell.
    cellStart = ch == u'\t' || ch == u'\n' || ch == u'\r';
  }
  return out;
}

Clipboard& GetClipboard() {
  // Holds no contents, so any other Clipboard object would reach the same hooks and store.
  static Clipboard c;
  return c;
}

}  // namespace p3
