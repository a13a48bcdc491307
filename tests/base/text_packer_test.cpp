// Packed text: the alphabets, number digits, the packer against its scanning
// reference on random and repetitive texts (both alphabets), round trips and
// damaged packed texts; escapes; the four file encodings byte for byte
// (KOI8-R against the C library's converter); shell execution without a
// shell (arguments, folders, error codes, the opener).
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/text_packer.h"
#include "base/ujs/sample_page.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resource_bound.h"

namespace {
std::string Digit(int k) { return std::string(1, K_GetPackAlphabet()[size_t(k)]); }

int LiteralIndex(char c) { return int(K_GetPackLiterals().find(c)) + 1; }

std::string Pack(std::string_view t) {
  std::string r;
  K_PackText(t, "t", r);
  return r;
}

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/p3packXXXXXX";
    os_ = ::mkdtemp(tmpl);
    sys_ = p3::IncludeTrailingPathDelimiter(p3::SysPath(os_));
  }
  ~TempDir() { std::system(("rm -rf '" + os_ + "'").c_str()); }
  const std::string& Sys() const { return sys_; }
  const std::string& Os() const { return os_; }

private:
  std::string os_, sys_;
};

std::string RandomText(std::mt19937& rng, const std::string& chars, size_t len) {
  std::string s;
  while (s.size() < len) {
    if (s.size() > 4 && rng() % 3 == 0) {  // repeat an earlier piece
      size_t from = rng() % s.size(), n = 1 + rng() % std::min<size_t>(40, s.size() - from);
      s += s.substr(from, n);
    } else {
      s += chars[rng() % chars.size()];
    }
  }
  s.resize(len);
  return s;
}
}  // namespace

TEST(PackAlphabet, Contents) {
  struct {
    bool ext;
    size_t digits, literals;
  } cases[] = {{false, 155, 159}, {true, 218, 222}};
  for (auto& c : cases) {
    K_SelectPackAlphabet(c.ext);
    const std::string& d = K_GetPackAlphabet();
    const std::string& l = K_GetPackLiterals();
    EXPECT_EQ(d.size(), c.digits);
    EXPECT_EQ(l.size(), c.literals);
    for (char bad : std::string("\"$'\\")) EXPECT_EQ(d.find(bad), std::string::npos);
    EXPECT_EQ(d.find('\x98'), std::string::npos);
    EXPECT_EQ(l.find('\x98'), std::string::npos);
    EXPECT_EQ(d[0], ' ');
    EXPECT_EQ(l.substr(0, 3), " \"!");
    for (size_t i = 1; i < d.size(); ++i) EXPECT_LT(uint8_t(d[i - 1]), uint8_t(d[i]));  // byte order, distinct
    for (size_t i = 4; i < l.size(); ++i) EXPECT_LT(uint8_t(l[i - 1]), uint8_t(l[i]));
    EXPECT_EQ(uint8_t(d.back()), 0xFF);
    EXPECT_EQ(d.find('~') + 1, d.find(c.ext ? '\x80' : '\xC0'));
  }
  K_SelectPackAlphabet(true);
  // The script form reads back as the literals: a backslash escapes the next character.
  const std::string js = K_GetPackLiteralsJS();
  std::string back;
  for (size_t i = 0; i < js.size(); ++i) {
    if (js[i] == '\\') {
      ASSERT_LT(i + 1, js.size());
      ASSERT_TRUE(js[i + 1] == '\\' || js[i + 1] == '\'');
      ++i;
    } else {
      ASSERT_NE(js[i], '\'');
    }
    back += js[i];
  }
  EXPECT_EQ(back, K_GetPackLiterals());
}

TEST(PackText, PinnedForms) {
  K_SelectPackAlphabet(false);
  EXPECT_EQ(Pack(""), " ");
  const int a = LiteralIndex('a');
  ASSERT_EQ(a, 66);
  // aa: the second a cannot copy the first (it ends right before it).
  EXPECT_EQ(Pack("aa"), Digit(2) + Digit(0) + Digit(a) + Digit(0) + Digit(a));
  // aaa: the third copies one character from position 1; the text ends
  // inside that repeat and the count is the full 1.
  EXPECT_EQ(Pack("aaa"), Digit(3) + Digit(0) + Digit(a) + Digit(0) + Digit(a) + Digit(1) + Digit(1));
  // 77 is "digit 0, more follow" and "digit 1".
  std::string t(77, 'a');
  EXPECT_EQ(Pack(t).substr(0, 2), Digit(77) + Digit(1));
  // abcXabc: "abc" copied from position 1.
  const int b = LiteralIndex('b'), c = LiteralIndex('c'), x = LiteralIndex('X');
  EXPECT_EQ(Pack("abcXabcY").substr(0, 1 + 4 * 2 + 2),
            Digit(8) + Digit(0) + Digit(a) + Digit(0) + Digit(b) + Digit(0) + Digit(c) + Digit(0) + Digit(x) +
                Digit(1) + Digit(3));
}

TEST(PackText, InvalidCharacter) {
  K_SelectPackAlphabet(false);
  std::string r;
  try {
    K_PackText("ab\x93", "file x.htm", r);
    FAIL() << "no error";
  } catch (const TK_PackJSTextError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid char in packed text -> \"\x93\" code $93 position 3 file x.htm");
  }
  EXPECT_THROW(K_PackText("line\r\nbreak", "", r), TK_PackJSTextError);
  K_SelectPackAlphabet(true);
  K_PackText("ab\x93", "", r);
  EXPECT_EQ(K_UnpackText(r), "ab\x93");
}

// The packer, the automaton packer and the rescanning packer give the same
// bytes, and the result unpacks to the text.
void ExpectSamePacking(const std::string& t, const std::string& what) {
  std::string fast, automaton, scan;
  K_PackText(t, "r", fast);
  K_PackTextByAutomaton(t, "r", automaton);
  ASSERT_EQ(fast, automaton) << what;
  if (t.size() <= 20000) {
    K_PackTextByScan(t, "r", scan);
    ASSERT_EQ(fast, scan) << what;
  }
  ASSERT_EQ(K_UnpackText(fast), t) << what;
}

TEST(PackText, PackersAgreeOnRandomTexts) {
  std::mt19937 rng(12345);
  for (bool ext : {false, true}) {
    K_SelectPackAlphabet(ext);
    const std::string lit = K_GetPackLiterals();
    const std::string alphabets[] = {"ab", "abc", "a", lit, lit.substr(0, 20), "xyz \"'\\", "abcd"};
    for (int i = 0; i < 600; ++i) {
      const std::string& chars = alphabets[size_t(i) % std::size(alphabets)];
      size_t len = i < 50 ? size_t(i) : size_t(rng() % (i < 500 ? 300 : 5000));
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(RandomText(rng, chars, len), "case " + std::to_string(i)));
    }
    // Plain random texts of two to four letters (no copied pieces).
    for (int i = 0; i < 150; ++i) {
      std::string t(size_t(rng() % 1500), ' ');
      const uint32_t k = 2 + uint32_t(i % 3);
      for (char& c : t) c = char('a' + rng() % k);
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(t, "plain " + std::to_string(i)));
    }
    // Texts that end inside a repeat, long runs, periods, and a run at the
    // end of unique text.
    std::string fib = "a", prev = "b";
    while (fib.size() < 3000) {
      std::string next = fib + prev;
      prev = fib;
      fib = next;
    }
    for (std::string t : {std::string("abcabc"), std::string("abcXabcab"), std::string(1000, 'q'),
                          std::string("xy") + std::string(300, 'z'), std::string("abababababab"), fib,
                          std::string("abcdefgh") + std::string(100, 'a') + "abcdefg",
                          std::string("ab"), std::string("aab"), std::string("aaab")}) {
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(t, t.substr(0, 40)));
    }
  }
}

// Pages as the site builder packs them, and a text past the size at which
// the working arrays are given back after the call.
TEST(PackText, PackersAgreeOnPages) {
  K_SelectPackAlphabet(true);
  for (size_t size : {size_t(1) << 16, size_t(1600000)}) {
    const std::string page = K_EscapeJSString(P3SamplePage(size), true, false, false);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(page, "page " + std::to_string(size)));
  }
  // Twice in a row: the kept arrays serve the next text.
  const std::string a = K_EscapeJSString(P3SamplePage(100000), true, false, false);
  std::string first, again;
  K_PackText(a, "", first);
  K_PackText(a.substr(0, 50000), "", again);
  K_PackText(a, "", again);
  EXPECT_EQ(first, again);
}

TEST(PackText, DamagedPackedTexts) {
  K_SelectPackAlphabet(false);
  const std::string good = Pack("abcabcabc");
  ASSERT_EQ(K_UnpackText(good), "abcabcabc");
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 1)},
      {"extra characters", good + Digit(0)},
      {"not a digit", "$"},
      {"literal 0", Digit(1) + Digit(0) + Digit(0)},
      {"literal too large", Digit(1) + Digit(0) + Digit(77 + 10) + Digit(2)},  // 10 + 2 * 77 = 164
      {"copy before text", Digit(2) + Digit(0) + Digit(66) + Digit(2) + Digit(1)},
      {"copy beyond length", Digit(2) + Digit(0) + Digit(66) + Digit(1) + Digit(2)},
      {"copy of 0", Digit(2) + Digit(0) + Digit(66) + Digit(1) + Digit(0)},
      {"endless number", std::string(20, Digit(80)[0])},
  };
  for (auto& c : cases) EXPECT_THROW(K_UnpackText(c.second), TK_PackJSTextError) << c.first;
}

// A few digits state any length; unpacking once reserved from it. The
// stated length is held to the caller's cap (or the default) before anything
// is allocated, and the text grows only by what the steps produce.
TEST(PackText, UnpackingIsCappedByTheStatedLength) {
  K_SelectPackAlphabet(false);
  const std::string good = Pack("abcabcabc");
  EXPECT_EQ(K_UnpackText(good, 9), "abcabcabc");
  EXPECT_THROW(K_UnpackText(good, 8), TK_PackJSTextError);
  EXPECT_THROW(K_UnpackText(good, -1), TK_PackJSTextError);
  const int base = int(K_GetPackAlphabet().size() / 2);
  // Length 1 + (base - 1) * (base + base^2 + ... + base^7), far past the
  // default cap, then one literal step.
  std::string huge = Digit(1 + base);
  for (int k = 0; k < 6; ++k) huge += Digit(2 * base - 1);
  huge += Digit(base - 1) + Digit(0) + Digit(1);
  p3test::ResourceBound rb;
  try {
    K_UnpackText(huge);
    ADD_FAILURE();
  } catch (const TK_PackJSTextError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 134217728"), std::string::npos) << e.what();
  }
  // Under a cap large enough the same text is merely damaged (its steps end
  // long before its length): still no reservation of the stated length.
  EXPECT_THROW(K_UnpackText(huge, INT64_MAX), TK_PackJSTextError);
  EXPECT_WITHIN_BOUNDS(rb);
}

TEST(Escapes, JSString) {
  struct {
    const char* in;
    bool cr, quote, bs;
    const char* out;
  } cases[] = {
      {"a\\b\tc\r\nd'e", true, true, true, "a\\\\b c\\rd\\'e"},
      {"\\\\", true, true, true, "\\\\\\\\"},
      {"a\\b\tc\r\nd'e", false, false, false, "a\\b c\r\nd'e"},
      {"a\rb", true, false, false, "a\\rb"},
      {"a\nb", true, false, false, "a\\nb"},
      {"a\r", true, false, false, "a\\r"},
      {"\r\n\n\r\r", true, false, false, "\\r\\n\\r\\r"},
      {"it's", false, true, false, "it\\'s"},
  };
  for (auto& c : cases) EXPECT_EQ(K_EscapeJSString(c.in, c.cr, c.quote, c.bs), c.out) << c.in;
  EXPECT_EQ(K_EscapeScriptElementText("a</script><!--b"), "a\\x3C/script>\\x3C!--b");
  EXPECT_EQ(K_EscapeHTMLText("<a href=\"x\">Tom & 'Jerry'</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  struct {
    int from, count;
    const char* out;
  } copies[] = {{1, 3, "abc"}, {4, 10, "def"}, {2, 0, ""}, {0, 2, ""}, {7, 1, ""}, {6, 1, "f"}, {3, -1, ""}};
  for (auto& c : copies) EXPECT_EQ(K_SafeCopy("abcdef", c.from, c.count), c.out) << c.from << " " << c.count;
}

TEST(TextFiles, FourEncodings) {
  TempDir dir;
  const std::string f = dir.Sys() + "out.txt";
  p3::TStringList l;
  l.Add("ab");
  l.Add("c");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, l, 2));
  EXPECT_EQ(p3::ReadFileBytes(f), std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12));
  ASSERT_TRUE(K_SaveStringsToTextFile(f, l, 0));
  EXPECT_EQ(p3::ReadFileBytes(f), "ab\r\nc");

  p3::TStringList ru;
  ru.Add("\xDF\xC0 \x88\xB9");  // Я А, euro sign, numero sign
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 1));
  EXPECT_EQ(p3::ReadFileBytes(f), "\xEF\xBB\xBF\xD0\xAF\xD0\x90 \xE2\x82\xAC\xE2\x84\x96");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 3));
  EXPECT_EQ(p3::ReadFileBytes(f), "\xF1\xE1 ??");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 2));
  EXPECT_EQ(p3::ReadFileBytes(f), std::string("\xFF\xFE\x2F\x04\x10\x04 \0\xAC\x20\x16\x21", 12));

  p3::TStringList empty;
  struct {
    uint8_t mode;
    std::string bytes;
  } emptyCases[] = {{0, ""}, {1, "\xEF\xBB\xBF"}, {2, "\xFF\xFE"}, {3, ""}};
  for (auto& c : emptyCases) {
    ASSERT_TRUE(K_SaveStringsToTextFile(f, empty, c.mode));
    EXPECT_EQ(p3::ReadFileBytes(f), c.bytes) << int(c.mode);
  }
  const std::string g = dir.Sys() + "none.txt";
  EXPECT_FALSE(K_SaveStringsToTextFile(g, l, 4));
  EXPECT_FALSE(p3::FileExists(g));
  EXPECT_THROW(K_SaveStringsToTextFile(dir.Sys() + "no\\such\\dir\\x.txt", l, 0), p3::EInOutError);
}

TEST(TextFiles, KOI8RTable) {
  // Bytes KOI8-R holds: as the C library converts them.
  iconv_t cd = iconv_open("KOI8-R", "CP1251");
  ASSERT_NE(cd, iconv_t(-1));
  int mapped = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b), out[4] = {};
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || op - out != 1) continue;
    ++mapped;
    EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(b)), uint8_t(out[0])) << std::hex << b;
  }
  iconv_close(cd);
  EXPECT_EQ(mapped, 70);
  // The replacements of the others.
  struct {
    uint8_t to;
    const char* from;
  } subst[] = {{0x27, "\x82\x84\x8B\x91\x92\x93\x94\x9B\xAB\xBB"},
               {0x2D, "\x96\x97\xAD"},
               {0x3F, "\x80\x81\x83\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xA1\xA2\xA3\xA4\xA5\xAA\xAF"
                      "\xB2\xB3\xB4\xB9\xBA\xBC\xBD\xBE\xBF"},
               {0x3A, "\x85"}, {0x25, "\x89"}, {0x54, "\x99"}, {0x52, "\xAE"}, {0x2B, "\xB1"}, {0x8A, "\x86"},
               {0xBC, "\x87"}, {0x07, "\x95"}, {0x81, "\xA6"}, {0x15, "\xA7"}, {0x83, "\xAC"}, {0xDE, "\xB5"},
               {0x14, "\xB6"}};
  int n = 0;
  for (auto& s : subst)
    for (const char* p = s.from; *p; ++p, ++n) EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(*p)), s.to) << std::hex << int(uint8_t(*p));
  EXPECT_EQ(n, 58);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(b)), b);
}

namespace {
bool WaitForFile(const std::string& sysPath) {
  for (int i = 0; i < 500; ++i) {
    if (p3::FileExists(sysPath) && p3::FileSize(sysPath) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void WriteScript(const std::string& osPath, const std::string& body, mode_t mode) {
  FILE* f = std::fopen(osPath.c_str(), "w");
  std::fputs(body.c_str(), f);
  std::fclose(f);
  ::chmod(osPath.c_str(), mode);
}
}  // namespace

TEST(ShellExecute, RunsProgramsWithoutShell) {
  TempDir dir;
  // The script writes its working folder and each argument on a line.
  WriteScript(dir.Os() + "/args.sh",
              "#!/bin/sh\nout=\"$PWD/out.txt\"\n: > \"$out.tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
              "\"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n",
              0755);
  ::mkdir((dir.Os() + "/work").c_str(), 0755);
  std::string err = "unchanged";
  int32_t r = K_ShellExecute("run", dir.Sys() + "args.sh", -1, &err, "a \"b c\" $HOME ;echo `x` \"q\"\"q\"",
                             dir.Sys() + "work");
  EXPECT_GT(r, 32);
  EXPECT_EQ(err, "unchanged");
  ASSERT_TRUE(WaitForFile(dir.Sys() + "work\\out.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "work\\out.txt"), "a\nb c\n$HOME\n;echo\n`x`\nq\"q\n");

  struct {
    const char* verb;
    std::string file, dir;
    int32_t code;
    const char* text;
  } cases[] = {
      {"run", dir.Sys() + "missing.exe", "", 2, "The specified file was not found"},
      {"open", dir.Sys() + "missing.doc", "", 2, "The specified file was not found"},
      {"run", dir.Sys() + "nodir\\x.exe", "", 3, "The specified path was not found"},
      {"run", dir.Sys() + "args.sh", dir.Sys() + "nodir", 3, "The specified path was not found"},
      {"run", dir.Sys() + "plain.txt", "", 5, "The operating system denied access to the specified file"},
      {"run", dir.Sys() + "junk.bin", "", 11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)"},
      {"run", "", "", 2, "The specified file was not found"},
  };
  WriteScript(dir.Os() + "/plain.txt", "text", 0644);
  WriteScript(dir.Os() + "/junk.bin", "\x01\x02junk", 0755);
  for (auto& c : cases) {
    std::string text;
    EXPECT_EQ(K_ShellExecute(c.verb, c.file, -1, &text, "", c.dir), c.code) << c.file;
    EXPECT_EQ(text, c.text) << c.file;
    EXPECT_EQ(K_ShellExecute(c.verb, c.file, -1, nullptr, "", c.dir), c.code) << c.file;
  }
  std::string t = "keep";
  EXPECT_FALSE(K_ShellErrorText(4, t));
  EXPECT_EQ(t, "keep");
}

TEST(ShellExecute, OpenGoesToTheOpener) {
  TempDir dir;
  WriteScript(dir.Os() + "/opener.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.Os() + "/opened.tmp\"\nmv \"" + dir.Os() +
                  "/opened.tmp\" \"" + dir.Os() + "/opened.txt\"\n",
              0755);
  WriteScript(dir.Os() + "/doc file.htm", "<html/>", 0644);
  K_SetShellOpener(dir.Os() + "/opener.sh");
  EXPECT_GT(K_ShellExecute("Open", dir.Sys() + "doc file.htm", -1, nullptr, "ignored", ""), 32);
  ASSERT_TRUE(WaitForFile(dir.Sys() + "opened.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "opened.txt"), dir.Os() + "/doc file.htm\n");
  ::unlink((dir.Os() + "/opened.txt").c_str());
  EXPECT_GT(K_ShellExecute("", "http://example.org/a b", -1, nullptr, "", ""), 32);
  ASSERT_TRUE(WaitForFile(dir.Sys() + "opened.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "opened.txt"), "http://example.org/a b\n");

  K_SetShellOpener(dir.Os() + "/no-such-opener");
  std::string text;
  EXPECT_EQ(K_ShellExecute("open", dir.Sys() + "doc file.htm", -1, &text, "", ""), 31);
  EXPECT_EQ(text, "There is no application associated with the given filename extension");
  K_SetShellOpener("");
}

TEST(ShellExecute, SplitParameters) {
  struct {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\tb", {"a", "b"}},
  };
  for (auto& c : cases) EXPECT_EQ(K_SplitParameters(c.in), c.out) << c.in;
}
