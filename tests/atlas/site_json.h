// A small JSON reader and writer for the site tests and the expectations
// tool: the case table's scale rows and the expectations file the browser
// tests read. Reads objects, arrays, strings (with \uXXXX, UTF-8 out),
// numbers (as doubles), true, false, null; anything else throws.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sitejson {

// One value of any kind: kind tells which field holds the data, and the others keep their defaults
// of 0, false or empty. Nums and Strs read the fields without testing kind, so an element of the
// wrong kind reads as 0 or an empty text and raises no error.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double num = 0;
  bool b = false;
  std::string str;
  std::vector<Value> arr;
  std::map<std::string, Value> obj;

  // A key that is absent, or a look-up in a value that is no object, gives one shared Null value.
  // Look-ups can therefore be chained: a["formats"].arr is an empty array when a row has no
  // "formats".
  const Value& operator[](const std::string& k) const {
    static const Value none;
    auto it = obj.find(k);
    return it == obj.end() ? none : it->second;
  }
  std::vector<double> Nums() const {
    std::vector<double> r;
    for (const Value& v : arr) r.push_back(v.num);
    return r;
  }
  std::vector<std::string> Strs() const {
    std::vector<std::string> r;
    for (const Value& v : arr) r.push_back(v.str);
    return r;
  }
};

// A recursive descent over the text. i_ is the next unread character, and each step leaves it just
// past what it took. The text is held by reference, so it must outlive the reader.
class Reader {
public:
  explicit Reader(const std::string& text) : s_(text) {}
  Value Read() {
    Value v = Any();
    Blanks();
    if (i_ != s_.size()) Fail("text after the value");
    return v;
  }

private:
  const std::string& s_;
  size_t i_ = 0;

  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(i_));
  }
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }
  // Moves i_ only on a match, so Any can try one word after another from the same place. Near the
  // end of the text compare sees a shorter piece, which is simply no match.
  bool Word(const char* w) {
    const std::string t(w);
    if (s_.compare(i_, t.size(), t) != 0) return false;
    i_ += t.size();
    return true;
  }
  // Four hex digits reach 0xFFFF at most, so three bytes are enough. Example: 0x416 gives 0xC0 |
  // 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
  static void Utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 63));
      out += char(0x80 | (c & 63));
    }
  }
  // Expects i_ on the opening quote and leaves it past the closing one. Bytes outside escapes are
  // copied unchanged, so UTF-8 text passes through.
  std::string Str() {
    ++i_;  // the opening quote
    std::string r;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        r += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unfinished escape");
      c = s_[i_++];
      switch (c) {
        case 'n': r += '\n'; break;
        case 'r': r += '\r'; break;
        case 't': r += '\t'; break;
        case 'b': r += '\b'; break;
        case 'f': r += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) Fail("short \\u");
          Utf8(r, uint32_t(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16)));
          i_ += 4;
          break;
        }
        // Covers the quote, the backslash and the slash, which stand for themselves after a
        // backslash.
        default: r += c;
      }
    }
    if (i_ >= s_.size()) Fail("unfinished string");
    ++i_;
    return r;
  }
  Value Any() {
    Blanks();
    if (i_ >= s_.size()) Fail("no value");
    Value v;
    const char c = s_[i_];
    if (c == '{') {
      v.kind = Value::Object;
      ++i_;
      Blanks();
      // The empty object is taken here because the loop below demands a key first.
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, v;
      for (;;) {
        Blanks();
        if (i_ >= s_.size() || s_[i_] != '"') Fail("key expected");
        std::string k = Str();
        Blanks();
        if (i_ >= s_.size() || s_[i_++] != ':') Fail("':' expected");
        // A repeated key keeps its last value.
        v.obj[k] = Any();
        Blanks();
        if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
        if (i_ < s_.size() && s_[i_] == '}') { ++i_; return v; }
        Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v.kind = Value::Array;
      ++i_;
      Blanks();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, v;
      for (;;) {
        v.arr.push_back(Any());
        Blanks();
        if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
        if (i_ < s_.size() && s_[i_] == ']') { ++i_; return v; }
        Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      v.kind = Value::String;
      v.str = Str();
      return v;
    }
    if (Word("true")) { v.kind = Value::Bool; v.b = true; return v; }
    if (Word("false")) { v.kind = Value::Bool; return v; }
    if (Word("null")) return v;
    // strtod stops at the terminating zero of c_str at the latest; e == p means that it converted
    // nothing.
    const char* p = s_.c_str() + i_;
    char* e = nullptr;
    v.num = std::strtod(p, &e);
    if (e == p) Fail("unexpected character");
    i_ += size_t(e - p);
    v.kind = Value::Number;
    return v;
  }
};

inline Value Parse(const std::string& text) { return Reader(text).Read(); }

// A JSON string literal of UTF-8 text: quote, backslash and control
// characters escaped.
inline std::string Quote(const std::string& s) {
  std::string r = "\"";
  // The unsigned type keeps bytes from 0x80 up out of the control-character test, where a signed
  // char would be negative.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += char(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      r += b;
    } else {
      r += char(c);
    }
  }
  return r + "\"";
}

}  // namespace sitejson
