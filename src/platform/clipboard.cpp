// The clipboard interface's process-local store and the installed instance.
#include "platform/clipboard.h"

#include "platform/text.h"

namespace p3 {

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
  unicode_ = false;
}

void LocalClipboard::SetUnicodeText(std::u16string_view text) {
  Clear();
  text16_.assign(text);
  text8_.clear();
  unicode_ = true;
}

void Clipboard::SetUnicodeTextFromCp1251(std::string_view text) { SetUnicodeText(Cp1251ToUtf16(text)); }

void LocalClipboard::SetUnicodeTextFromCp1251(std::string_view text) {
  Clear();
  text8_.assign(text);
  unicode_ = unicodeIn8_ = true;
}

std::u16string LocalClipboard::GetUnicodeText() {
  if (!unicode_) return {};
  return unicodeIn8_ ? Cp1251ToUtf16(text8_) : text16_;
}

std::string LocalClipboard::GetText8() {
  if (!unicode_) return text8_;
  return unicodeIn8_ ? Utf16ToCp1251(Cp1251ToUtf16(text8_)) : Utf16ToCp1251(text16_);
}

void LocalClipboard::SetPicture(const ClipboardPicture& picture) {
  Clear();
  picture_ = picture;
  hasPicture_ = true;
}

bool LocalClipboard::GetPicture(ClipboardPicture& picture) {
  if (hasPicture_) picture = picture_;
  return hasPicture_;
}

void LocalClipboard::SetBytes(std::string_view mime, std::string_view bytes) {
  Clear();
  mime_.assign(mime);
  bytes_.assign(bytes);
}

bool LocalClipboard::GetBytes(std::string_view mime, std::string& bytes) {
  if (mime_.empty() || mime != mime_) return false;
  bytes = bytes_;
  return true;
}

namespace {
Clipboard*& Installed() {
  static Clipboard* c = nullptr;
  return c;
}
LocalClipboard& Local() {
  static LocalClipboard c;
  return c;
}
}  // namespace

Clipboard* SetClipboard(Clipboard* clipboard) {
  Clipboard* prev = Installed();
  Installed() = clipboard;
  return prev;
}

Clipboard& GetClipboard() { return Installed() ? *Installed() : Local(); }

}  // namespace p3
