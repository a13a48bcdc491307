// Writes the unpacker check's input and runs it under Node.js:
//   ujs_check <node> <u.js template> <u_js_test.js> <work folder>
// For each alphabet pair u.js is filled in as the site builder does
// (u_basic.js, u_ext.js, UTF-8); cases.json holds packed texts with the texts
// they must restore to: random texts over several character sets, texts that
// end inside a repeat, and a multi-megabyte page escaped as the builder
// escapes it. Exit code 77 (skipped) when Node.js is missing.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/macro_processor.h"
#include "base/text_encodings.h"
#include "base/text_packer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "sample_page.h"

namespace {
// Escaping runs on the UTF-8 bytes. Bytes of a multi-byte character are 0x80 or above, so they
// cannot match a quote, a backslash or the control range. The casts to uint8_t matter where char
// is signed: without them such bytes would be negative and pass the test for control characters.
std::string Json(std::string_view cp1251) {
  std::string u = p3::Cp1251ToUtf8(cp1251), r = "\"";
  r.reserve(u.size() + 16);
  for (char c : u) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += c;
    } else if (uint8_t(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uint8_t(c)));
      r += buf;
    } else {
      r += c;
    }
  }
  return r + "\"";
}

// Grows the text by one character of chars or by a copy of 1 to 60 bytes already in it, which
// gives the packer repeats to find. The last copy may overshoot len, so the result is cut to size.
// chars must not be empty, since its size is a divisor.
std::string RandomText(std::mt19937& rng, const std::string& chars, size_t len) {
  std::string s;
  while (s.size() < len) {
    if (s.size() > 4 && rng() % 3 == 0) {
      // from is at most size - 1, so at least one byte remains and the second modulus is not zero.
      size_t from = rng() % s.size(), n = 1 + rng() % std::min<size_t>(60, s.size() - from);
      s += s.substr(from, n);
    } else {
      s += chars[rng() % chars.size()];
    }
  }
  s.resize(len);
  return s;
}

// Takes args by value because argv points into these strings until the child has started. A
// program that cannot be started gives 77, the skip code; a child ended by a signal gives 1.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 77;
  int status = 0;
  // A wait interrupted by a signal returns -1 and is tried again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ujs_check <node> <u.js> <u_js_test.js> <work folder>\n");
    return 2;
  }
  const std::string node = argv[1], work = argv[4];
  if (node.empty() || node.find("NOTFOUND") != std::string::npos || ::access(node.c_str(), X_OK) != 0) {
    std::printf("SKIPPED: Node.js (node) not found; the browser unpacker u.js is not checked\n");
    return 77;
  }
  ::mkdir(work.c_str(), 0755);
  K_AInit0();
  const std::string tmpl = p3::ReadFileBytes(p3::SysPath(argv[2]));
  std::string cases = "[\n";
  size_t count = 0;
  // Packs with the alphabet selected at the time of the call, so u must name that alphabet. A text
  // the library itself cannot restore ends the run here with code 1, before Node.js is started.
  auto add = [&](const char* u, const std::string& name, const std::string& text) {
    std::string packed;
    K_PackText(text, name, packed);
    if (K_UnpackText(packed) != text) {
      std::fprintf(stderr, "the library's own unpacker fails on %s\n", name.c_str());
      std::exit(1);
    }
    // The old value of count decides: 0 for the first case, so no comma precedes it.
    cases += count++ ? ",\n" : "";
    cases += "{\"u\":\"" + std::string(u) + "\",\"name\":" + Json(name) + ",\"packed\":" + Json(packed) +
             ",\"text\":" + Json(text) + "}";
  };

  std::mt19937 rng(2024);
  for (bool ext : {false, true}) {
    const char* u = ext ? "ext" : "basic";
    // Must come before the alphabet and literals are read below, and before add packs anything for
    // this pass.
    K_SelectPackAlphabet(ext);
    p3::TStringList names;
    names.Add("CharNumString=" + K_GetPackAlphabet());
    names.Add("ValidCharString=" + K_GetPackLiteralsJS());
    std::string js = K_MacroReplaceString(tmpl, &names, 1);
    p3::WriteFileAtomic(p3::SysPath(work + "/u_" + u + ".js"), p3::Cp1251ToUtf8(js));

    const std::string lit = K_GetPackLiterals();
    // The fourth set needs at least 70 literals: substr throws if the subtraction wraps round.
    const std::string sets[] = {lit, "ab", "a", lit.substr(lit.size() - 70), "'\"\\ <>/!", lit.substr(0, 30)};
    for (int i = 0; i < 300; ++i) {
      const std::string& chars = sets[size_t(i) % std::size(sets)];
      // The first 40 texts have lengths 0 to 39, which covers the empty text and the shortest
      // ones. After that each tenth may reach 19999 bytes and the rest 699.
      size_t len = i < 40 ? size_t(i) : size_t(rng() % (i % 10 == 0 ? 20000 : 700));
      add(u, std::string(u) + " random " + std::to_string(i), RandomText(rng, chars, len));
    }
    // Every literal alone and after itself.
    for (char c : lit) add(u, std::string(u) + " literal", std::string(5, c));
    for (const char* t : {"abcabc", "abcXabcab", "xyzzzzzzzzzzzz", "aaa", "abab"})
      add(u, std::string(u) + " ends inside a repeat: " + t, t);
  }
  K_SelectPackAlphabet(true);
  const std::string page = K_EscapeJSString(P3SamplePage(3u << 20), true, false, false);
  add("ext", "3 MB page", page);

  cases += "\n]\n";
  p3::WriteFileAtomic(p3::SysPath(work + "/cases.json"), cases);
  std::printf("%zu packed texts written to %s\n", count, work.c_str());
  // The child writes to the same stdout; without the flush this line could appear after its output
  // when stdout is a file or pipe.
  std::fflush(stdout);
  return Run({node, argv[3], work});
}
