// The sample atlas's document as its user makes it: p3r runs
// data/sample/build.spl and then data/sample/document.spl in a folder of the
// test's own, with the real LibreOffice (label office). The .docx is turned
// into PDF by the engine and read with pdftotext and pdftoppm
// (its first pages are kept as PNG in the build's artifacts/); the faults
// (no office, a missing main document, the engine killed, an awkward file
// name) are runs of the same command.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "sample_data.h"
#include "program_folder.h"
#include "text_patterns.h"

namespace sampledocument {

namespace fs = std::filesystem;
const std::string kData = std::string(P3_DATA) + "/sample/";

std::string Slurp(const fs::path& p) {
  return p3test::ReadWholeFile(p);
}

// A word for the shell that stands for text as it is.
std::string ShellQuoted(const std::string& text) {
  std::string r = "'";
  for (char c : text) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}


// The parent process id of a process, -1 when it is gone (also when it
// goes while its file is read: the stream's copy takes the failed read as
// the end, where reading through stream iterators threw).
int ParentOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::ostringstream all;
  all << f.rdbuf();
  const std::string s = all.str();
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  char state = 0;
  int ppid = -1;
  rest >> state >> ppid;
  return state == 'Z' ? -1 : ppid;
}

std::string CommandOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string s;
  std::getline(f, s);
  return s;
}

// The live descendants of a process.
std::vector<int> Descendants(int root) {
  // processes come and go while /proc is read: no exceptions
  std::vector<int> all;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (!n.empty() && n.size() < 9 && n.find_first_not_of("0123456789") == std::string::npos)
      all.push_back(std::atoi(n.c_str()));
  }
  std::set<int> tree{root};
  for (bool grown = true; grown;) {
    grown = false;
    for (int p : all)
      if (!tree.count(p) && tree.count(ParentOf(p))) tree.insert(p), grown = true;
  }
  tree.erase(root);
  return {tree.begin(), tree.end()};
}

bool Alive(int pid) {
  return ParentOf(pid) != -1;
}


// The code space's element texts of one list ("DCSCodes", "DCSNames") in
// the sample's data/tiblo/world-cs.sdt, in UTF-8, by element index.
std::vector<std::string> SpaceTexts(const std::string& list) {
  const std::string all = p3::Cp1251ToUtf8(Slurp(std::string(P3_DATA) + "/tiblo/world-cs.sdt"));
  const size_t from = all.find("<" + list + " ");
  std::vector<std::string> r;
  if (from == std::string::npos) return r;
  const size_t to = all.find("</" + list + ">", from);
  const std::string part = all.substr(from, to == std::string::npos ? std::string::npos : to - from);
  // the value quoted (group 2) or bare (group 3): one of them takes part
  for (const auto& m : p3test::TextPattern(R"re(<\[([0-9]+)\] Value=(?:"([^"]*)"|([^ />]+)))re").FindAll(part)) {
    const size_t i = std::stoul(m[1]);
    if (r.size() <= i) r.resize(i + 1);
    r[i] = m[2] + m[3];
  }
  return r;
}

// A key of one section of the sample's settings.ini ("" when absent).
std::string SettingsKey(const std::string& section, const std::string& key) {
  std::istringstream in(p3::Cp1251ToUtf8(Slurp(kData + "settings.ini")));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[')
      inside = line == "[" + section + "]";
    else if (inside && line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return {};
}

// The texts of a part of a .docx's document XML run by run, in order: what
// each <w:t> or <w:t attributes...> holds up to its </w:t>. (A search by
// pattern, tried at every place of the megabytes of a table's XML, took
// seconds under the sanitizers; the runs are found by their tags.)
std::vector<std::string> RunTexts(const std::string& xml) {
  std::vector<std::string> r;
  for (size_t at = xml.find("<w:t"); at != std::string::npos; at = xml.find("<w:t", at + 1)) {
    const size_t after = at + 4;
    if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' ')) continue;  // <w:tbl>, <w:tc>, <w:tab/>...
    const size_t open = xml.find('>', after);
    if (open == std::string::npos) break;
    const size_t close = xml.find('<', open + 1);
    if (close == std::string::npos) break;
    if (xml.compare(close, 6, "</w:t>") == 0) r.push_back(xml.substr(open + 1, close - open - 1));
  }
  return r;
}

// A path of a page as pdftocairo's SVG of it draws it, in page points
// from the top left: its bounds, its fill and line colours ("" for none)
// and whether it is one axis-parallel rectangle.
struct PagePath {
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  std::string fill, stroke;
  bool rect = false;
};

std::string SvgAttr(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 3, to = tag.find('"', from);
  return tag.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::vector<PagePath> PagePaths(const std::string& svg) {
  std::vector<PagePath> r;
  for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
    const size_t end = svg.find("/>", at);
    if (end == std::string::npos) break;
    const std::string tag = svg.substr(at, end - at), style = SvgAttr(tag, "style"), d = SvgAttr(tag, "d"),
                      tr = SvgAttr(tag, "transform");
    PagePath p;
    for (auto [colour, key] : {std::pair{&p.fill, "fill:rgb("}, {&p.stroke, "stroke:rgb("}}) {
      const size_t f = style.find(key), n = std::strlen(key);
      if (f != std::string::npos) *colour = style.substr(f + n, style.find(')', f) - f - n);
    }
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (tr.rfind("matrix(", 0) == 0) {
      const char* c = tr.c_str() + 7;
      for (double& v : m) {
        char* e = nullptr;
        v = std::strtod(c, &e);
        for (c = e; *c == ',' || *c == ' ';) ++c;
      }
    }
    std::string ops;
    std::set<long> xs, ys;
    std::istringstream in(d);
    for (std::string w; in >> w;) {
      if (std::isalpha(static_cast<unsigned char>(w[0]))) {
        ops += w;
        continue;
      }
      std::string w2;
      in >> w2;
      const double x0 = std::atof(w.c_str()), y0 = std::atof(w2.c_str());
      const double x = m[0] * x0 + m[2] * y0 + m[4], y = m[1] * x0 + m[3] * y0 + m[5];
      p.l = std::min(p.l, x), p.r = std::max(p.r, x), p.t = std::min(p.t, y), p.b = std::max(p.b, y);
      xs.insert(std::lround(x * 100)), ys.insert(std::lround(y * 100));
    }
    if (p.l > p.r) continue;
    p.rect = (ops == "MLLLZM" || ops == "MLLLZ") && xs.size() == 2 && ys.size() == 2;
    r.push_back(p);
  }
  return r;
}

// The diagrams of the printed document, each under its caption ("...,
// по убыванию") in the order of the indicators (a line D of the table):
// its bars (the narrow rectangles on its white panel, filled or outlined
// in a colour) measured
// from their common base line stand for the data from zero, the three
// largest first at the data's ratios (2 %), no bar for a territory without
// a value, the names of the three largest written on its panel, and no
// other picture's shapes drawn over it.
void CheckDiagrams(const fs::path& pdf) {
  const auto lines = p3test::SampleTableLines("D");
  const auto header = p3test::SampleTableLines("#LevelType");
  ASSERT_EQ(header.size(), 1u);
  const std::vector<std::string> codes = SpaceTexts("DCSCodes"), names = SpaceTexts("DCSNames");
  const std::string boxes = p3test::ShellOutput("pdftotext -bbox '" + pdf.string() + "' -");
  size_t diagram = 0, page = 0;
  for (size_t at = boxes.find("<page "); at != std::string::npos; ++page) {
    const size_t next = boxes.find("<page ", at + 1);
    const std::string text = boxes.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next;
    std::vector<double> captions;  // the captions' bottoms
    for (size_t w = text.find(">убыванию</word>"); w != std::string::npos; w = text.find(">убыванию</word>", w + 1)) {
      const size_t tag = text.rfind("<word ", w);
      captions.push_back(std::atof(SvgAttr(text.substr(tag, w - tag), "yMax").c_str()));
    }
    if (captions.empty()) continue;
    const std::string n = std::to_string(page + 1);
    const std::vector<PagePath> paths =
        PagePaths(p3test::ShellOutput("pdftocairo -svg -f " + n + " -l " + n + " '" + pdf.string() + "' -"));
    std::sort(captions.begin(), captions.end());
    for (double cap : captions) {
      ASSERT_LT(diagram, lines.size()) << "more diagrams than indicators";
      const auto& line = lines[diagram++];
      SCOPED_TRACE("the diagram of " + line[2] + " on page " + n);
      const PagePath* panel = nullptr;
      for (const PagePath& p : paths)
        if (p.rect && p.fill == "100%,100%,100%" && p.t >= cap - 1 && p.t < cap + 20 && p.r - p.l > 200 &&
            (!panel || (p.r - p.l) * (p.b - p.t) > (panel->r - panel->l) * (panel->b - panel->t)))
          panel = &p;
      ASSERT_NE(panel, nullptr) << "no diagram under its caption";
      std::vector<const PagePath*> bars;
      std::map<long, int> edges;
      size_t over = 0;
      for (const PagePath& p : paths) {
        const bool inside = p.l < panel->r && p.r > panel->l && p.t < panel->b && p.b > panel->t;
        if (inside && !p.rect && !p.fill.empty()) ++over;
        // a bar: a narrow rectangle filled or outlined in a colour
        const std::string white = "100%,100%,100%";
        const bool seen = (!p.fill.empty() && p.fill != white) || (!p.stroke.empty() && p.stroke != white);
        if (!inside || !p.rect || !seen || p.r - p.l > 6) continue;
        bars.push_back(&p);
        ++edges[std::lround(p.t * 100)], ++edges[std::lround(p.b * 100)];
      }
      EXPECT_EQ(over, 0u) << "another picture's shapes over the diagram";
      ASSERT_GE(bars.size(), 3u);
      const double base =
          double(std::max_element(edges.begin(), edges.end(), [](auto& x, auto& y) { return x.second < y.second; })
                     ->first) /
          100;
      std::sort(bars.begin(), bars.end(), [](auto* x, auto* y) { return x->l < y->l; });
      std::vector<double> h;  // from the base line, up positive
      for (const PagePath* p : bars) h.push_back(std::fabs(p->b - base) < 0.02 ? base - p->t : -(p->b - base));
      std::vector<std::pair<double, std::string>> named;  // value, the first word of the name
      for (size_t c = 6; c < line.size() && c < header[0].size(); ++c) {
        char* end = nullptr;
        const double v = std::strtod(line[c].c_str(), &end);
        if (end == line[c].c_str() || *end) continue;
        const auto code = std::find(codes.begin(), codes.end(), header[0][c]);
        const std::string name = code == codes.end() ? "" : names[size_t(code - codes.begin())];
        named.emplace_back(v, name.substr(0, name.find(' ')));
      }
      std::stable_sort(named.begin(), named.end(), [](auto& x, auto& y) { return x.first > y.first; });
      std::vector<double> values;
      for (auto& [v, name] : named) values.push_back(v);
      // the words written on the panel
      std::set<std::string> words;
      for (size_t w = text.find("<word "); w != std::string::npos; w = text.find("<word ", w + 1)) {
        const size_t close = text.find('>', w), end = text.find("</word>", w);
        const std::string tag = text.substr(w, close - w);
        const double x = (std::atof(SvgAttr(tag, "xMin").c_str()) + std::atof(SvgAttr(tag, "xMax").c_str())) / 2,
                     y = (std::atof(SvgAttr(tag, "yMin").c_str()) + std::atof(SvgAttr(tag, "yMax").c_str())) / 2;
        if (x > panel->l && x < panel->r && y > panel->t && y < panel->b)
          words.insert(text.substr(close + 1, end - close - 1));
      }
      for (size_t i = 0; i < 3 && i < named.size(); ++i)
        if (named.size() == 3 || named[i].first != named[3].first) {  // a tie with the fourth may show either
          EXPECT_TRUE(words.count(named[i].second)) << named[i].second << " not on the diagram";
        }
      ASSERT_GE(values.size(), 3u);
      ASSERT_GT(values[0], 0);
      EXPECT_DOUBLE_EQ(h[0], *std::max_element(h.begin(), h.end()));
      for (size_t i = 1; i < 3; ++i) {
        EXPECT_LE(h[i], h[i - 1] + 0.01) << "bar " << i + 1;
        EXPECT_NEAR(h[i] / h[0], values[i] / values[0], 0.02 * values[i] / values[0]) << "bar " << i + 1;
      }
      // a bar for every value at least half a point high, none for a
      // territory without one (a value of 0 may show as a hairline on the
      // base line: the bar's box takes in its bottom row)
      const double scale = h[0] / values[0];
      const size_t visible =
          size_t(std::count_if(values.begin(), values.end(), [&](double v) { return std::fabs(v) * scale >= 0.5; }));
      EXPECT_GE(bars.size(), visible);
      EXPECT_LE(bars.size(), values.size()) << "bars for territories without data";
    }
  }
  EXPECT_EQ(diagram, lines.size());
}

struct SampleDocument : p3test::ProgramFolderTest {
  SampleDocument() : ProgramFolderTest("p3r_sampledoc_") {}
  // The program installed in a folder of its own: the program file and its
  // window module (hard links of the build's, copies where no link can be
  // made) with its ini and its data folder beside them, so that "(##Exe#)"
  // is this folder and the document's templates are its own. The engine's lock files of a run land
  // there, where the runs of another test process, each in its own folder,
  // never meet them. Lock files a run of the build's own program left in
  // its data folder are not copied.
  static fs::path OwnProgramFolder(const fs::path& folder) {
    const fs::path exe = p3test::MakeProgramFolder(folder), build = fs::path(P3R_EXE).parent_path();
    fs::remove(exe);
    for (const char* file : {"p3r", "p3r_windows.so"}) {
      std::error_code ec;
      fs::create_hard_link(build / file, folder / file, ec);
      if (ec) fs::copy_file(build / file, folder / file);
    }
    const fs::path data = build / "data";
    fs::create_directories(folder / "data");
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      const fs::path to = folder / "data" / fs::relative(e.path(), data);
      if (e.is_directory())
        fs::create_directories(to);
      else if (e.path().filename().string().rfind(".~lock.", 0) != 0)
        fs::copy_file(e.path(), to);
    }
    return exe;
  }
  void SetUp() override {
    ProgramFolderTest::SetUp();
    exe = OwnProgramFolder(dir / "prog");
  }
  fs::path Out() const { return dir / "out"; }
  std::string Command(const std::string& script, const std::string& params, const std::string& env) const {
    return "cd '" + dir.string() + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " '" +
           exe.string() + "' 'Run=" + kData + script + "' " + params + " 2>'" + (dir / "stderr.txt").string() +
           "' >/dev/null";
  }
  int Status(int w) {
    err = Slurp(dir / "stderr.txt");
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  int Run(const std::string& script, const std::string& params = "", const std::string& env = "") {
    return Status(std::system(Command(script, params, env).c_str()));
  }
  std::string Log() const { return p3::Cp1251ToUtf8(Slurp(exe.parent_path() / "p3r_log.txt")); }
  // The sample as data/sample/build.spl writes it, in Out(): the first case
  // of the process runs it, and every case gets its own copy of what that
  // run wrote (the same archive and atlas folder a run of its own writes).
  void BuildSample() {
    const fs::path built = Shared() / "built";
    if (!fs::exists(built / "sample.sdt")) {
      ASSERT_EQ(Run("build.spl"), 0) << err;
      ASSERT_TRUE(fs::exists(Out() / "sample.sdt"));
      fs::copy(Out(), built, fs::copy_options::recursive);
      return;
    }
    fs::copy(built, Out(), fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(Out() / "sample.sdt"));
  }
  // The documents a person makes of the sample, made once in the process
  // for the cases that read them (each run of the engine over the whole
  // atlas is the longest step of the stage): the run that writes the
  // publication's own document (sample-atlas.docx), then the run that
  // writes the same document as PDF under a name with blanks, quotes,
  // Cyrillic letters and "%" and "#" given as Out=. The case then works in
  // that folder (dir, exe), which it leaves for the next.
  struct Documents {
    bool made = false;
    int status[2] = {-1, -1};
    std::string err[2], log[2];
    std::set<std::string> names[2];  // in out/ after each run
  };
  static constexpr const char* kAwkwardName = "Мой \"атлас\" 'мира' 50% #1.pdf";
  const Documents& MadeDocuments() {
    static Documents d;
    fs::remove_all(dir);
    dir = Shared() / "documents";
    keep_ = true;
    if (d.made) {
      exe = dir / "prog" / "p3r";
      return d;
    }
    d.made = true;
    exe = OwnProgramFolder(dir / "prog");
    BuildSample();
    if (HasFatalFailure()) return d;
    // the parameter as a user types it (UTF-8), quoted for the shell
    const std::string params[2] = {"", ShellQuoted(std::string("Out=") + kAwkwardName)};
    for (int i = 0; i < 2; ++i) {
      d.status[i] = Run("document.spl", params[i]);
      d.err[i] = err;
      d.log[i] = Log();
      d.names[i] = Names(Out());
    }
    return d;
  }
  void TearDown() override {
    if (!keep_) ProgramFolderTest::TearDown();
  }
  // The process's own folder for what its cases share, removed at its end.
  static fs::path Shared() {
    struct Folder {
      fs::path path = fs::path(testing::TempDir()) / ("p3r_sampledoc_" + std::to_string(::getpid()) + "_shared");
      Folder() { fs::create_directories(path); }
      ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    };
    static Folder f;
    return f.path;
  }
  // The names in a folder.
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(folder)) r.insert(e.path().filename().string());
    return r;
  }

 private:
  bool keep_ = false;
};

// The document of the sample: the title, the contents listing every part of
// the atlas with its page, the parts' numbered headings on those pages, the
// window groups' headings, a map and a diagram for every indicator, every
// group's table with the territories' values, and first pages a person can
// look at.
TEST_F(SampleDocument, HasNumberedSectionsMapsAndContentsWithPages) {
  const Documents& made = MadeDocuments();
  ASSERT_EQ(made.status[0], 0) << made.err[0] << made.log[0];
  const fs::path docx = Out() / "sample-atlas.docx";
  ASSERT_TRUE(fs::exists(docx)) << made.err[0];
  // the run's last line names the file where it is
  EXPECT_NE(made.log[0].find("SampleDocument: out/sample-atlas.docx written"), std::string::npos) << made.log[0];
  // a reader that updates fields updates the contents when it opens the file
  EXPECT_NE(p3test::ShellOutput("unzip -p '" + docx.string() + "' word/settings.xml").find("<w:updateFields w:val=\"true\"/>"),
            std::string::npos);
  const std::string xml = p3test::ShellOutput("unzip -p '" + docx.string() + "' word/document.xml");
  {
    const size_t toc = xml.find("TOC \\");
    ASSERT_NE(toc, std::string::npos);
    const size_t begin = xml.rfind("w:fldCharType=\"begin\"", toc);
    ASSERT_NE(begin, std::string::npos);
    const std::string dirty = "w:fldCharType=\"begin\" w:dirty=\"true\"";
    EXPECT_EQ(xml.compare(begin, dirty.size(), dirty), 0) << xml.substr(begin, 60);
  }
  EXPECT_EQ(Slurp(docx).substr(0, 2), "PK");
  // nothing but the document, the archive and the atlas folder beside it
  EXPECT_EQ(made.names[0],
            (std::set<std::string>{".sample.sdt.lock", "sample-atlas", "sample-atlas.docx", "sample.sdt"}))
      << made.err[0];

  // the engine turns the document into PDF (a profile of the test's own)
  ASSERT_EQ(p3test::OfficeConvert(dir.string(), "pdf --outdir pdf out/sample-atlas.docx", 900), 0);
  const fs::path pdf = dir / "pdf" / "sample-atlas.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = p3test::ShellOutput("pdftotext -layout '" + pdf.string() + "' -");
  ASSERT_FALSE(text.empty());

  // pages are split at form feeds
  auto Pages = [](const std::string& all) {
    std::vector<std::string> r(1);
    for (char c : all)
      if (c == '\f')
        r.emplace_back();
      else
        r.back().push_back(c);
    return r;
  };
  const std::vector<std::string> pages = Pages(text);
  // the contents: the first page and those after it with dotted lines
  const p3test::TextPattern dotted(R"(\.\.\.+[ \t]*[0-9]+[ \t]*\n)");
  size_t contentsEnd = 1;
  while (contentsEnd < pages.size() && dotted.FoundIn(pages[contentsEnd])) ++contentsEnd;
  std::string contents;
  for (size_t p = 0; p < contentsEnd; ++p) contents += pages[p];
  // The contents' page numbers are those of the engine's own layout, which
  // another reading of the .docx may shift by a page (the pictures' and
  // tables' flow): they are checked in the PDF the program itself writes of
  // the same document.
  ASSERT_EQ(made.status[1], 0) << made.err[1] << made.log[1];
  ASSERT_TRUE(fs::exists(Out() / kAwkwardName));
  const std::vector<std::string> own =
      Pages(p3test::ShellOutput("pdftotext -layout " + ShellQuoted((Out() / kAwkwardName).string()) + " -"));
  std::string ownContents;
  for (size_t p = 0; p < own.size() && (p == 0 || dotted.FoundIn(own[p])); ++p) ownContents += own[p];

  const auto l0 = p3test::SampleTableLines("L0");
  ASSERT_EQ(l0.size(), 1u);
  EXPECT_NE(pages[0].find(l0[0][3]), std::string::npos) << "title on page 1\n" << pages[0];
  EXPECT_NE(pages[0].find("Содержание"), std::string::npos) << pages[0];

  // every part of the atlas (a line L1 of the table): "N. <long caption>"
  // listed in the contents with a page number, and the heading standing on
  // that page
  const auto parts = p3test::SampleTableLines("L1");
  ASSERT_GE(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string heading = std::to_string(i + 1) + ". " + parts[i][3];
    SCOPED_TRACE(heading);
    const p3test::TextPattern entry(p3test::ReplaceAll(heading, R"([.^$|()\[\]{}*+?\\])", R"(\$&)") +
                                    R"([ .\t]+([0-9]+)[ \t]*\n)");
    std::vector<std::string> m;
    ASSERT_TRUE(entry.FoundIn(contents, &m)) << contents;
    ASSERT_TRUE(entry.FoundIn(ownContents, &m)) << ownContents;
    const size_t page = std::stoul(m[1]);
    ASSERT_GE(page, 1u);
    ASSERT_LE(page, own.size());
    EXPECT_NE(own[page - 1].find(heading), std::string::npos) << own[page - 1];
    // the part's window group: a heading "N.1 ..." after it
    EXPECT_NE(text.find(std::to_string(i + 1) + ".1. "), std::string::npos);
  }

  // The saved .docx as another reader lays it out: every contents line's
  // page number is the page its heading stands on (the parts, their
  // groups, every indicator's map and every group's table), and every
  // part's heading is the first line of its page under the running head,
  // which names the atlas and the part on every page of the part.
  const auto indicators = p3test::SampleTableLines("D");
  {
    const p3test::TextPattern line(R"(^[ \t]*(\S.*?\S)[ .\t]*\.\.\.+[ \t]*([0-9]+)[ \t]*$)");
    std::istringstream cl(contents);
    size_t entries = 0;
    for (std::string l; std::getline(cl, l);) {
      std::vector<std::string> m;
      if (!line.MatchesWhole(l, &m)) continue;
      ++entries;
      const std::string heading = m[1];
      const size_t page = std::stoul(m[2]);
      ASSERT_GE(page, 2u) << l;
      ASSERT_LE(page, pages.size()) << l;
      EXPECT_NE(pages[page - 1].find(heading), std::string::npos) << heading << " not on page " << page;
    }
    EXPECT_EQ(entries, 3 * parts.size() + indicators.size()) << contents;
    std::vector<size_t> starts;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string heading = std::to_string(i + 1) + ". " + parts[i][3];
      size_t on = 0;
      for (size_t p = contentsEnd; p < pages.size() && !on; ++p)
        if (pages[p].find(heading) != std::string::npos) on = p;
      ASSERT_GT(on, 0u) << heading;
      starts.push_back(on);
      std::istringstream pl(pages[on]);
      std::vector<std::string> lines;
      for (std::string l; std::getline(pl, l) && lines.size() < 2;)
        if (l.find_first_not_of(" \t") != std::string::npos) lines.push_back(p3::Trim(l));
      ASSERT_EQ(lines.size(), 2u) << pages[on];
      EXPECT_EQ(lines[1].rfind(heading, 0), 0u) << heading << " does not start its page\n" << pages[on].substr(0, 300);
    }
    starts.push_back(pages.size());
    for (size_t p = 0; p < contentsEnd; ++p)
      EXPECT_EQ(pages[p].find(parts[0][2] + "\n"), std::string::npos) << "a running head on page " << p + 1;
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t p = starts[i]; p < starts[i + 1]; ++p) {
        std::istringstream pl(pages[p]);
        std::string first;
        while (std::getline(pl, first) && first.find_first_not_of(" \t") == std::string::npos) {
        }
        if (first.empty()) continue;  // the empty page after the last
        const p3test::TextPattern head("^\\s*" + p3test::ReplaceAll(l0[0][3], R"([.^$|()\[\]{}*+?\\])", R"(\$&)") +
                                       "\\s{2,}" + parts[i][2] + "\\s*$");
        EXPECT_TRUE(head.MatchesWhole(first)) << "page " << p + 1 << " of part " << i + 1 << ": " << first;
      }
  }

  // every indicator's map: its numbered heading (a contents line above),
  // and on its page the map's legend headed as the settings give it
  for (const auto& d : indicators) {
    SCOPED_TRACE(d[1]);
    auto Squeezed = [](std::string t) {
      t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }), t.end());
      return t;
    };
    const std::string legend = SettingsKey(d[1], "#LegendHeader");
    ASSERT_FALSE(legend.empty());
    const std::string heading = ". Карта: " + d[2];
    size_t on = 0;
    for (size_t p = contentsEnd; p < pages.size() && !on; ++p)
      if (pages[p].find(heading + "\n") != std::string::npos) on = p;
    ASSERT_GT(on, 0u) << heading;
    EXPECT_NE(Squeezed(pages[on]).find(Squeezed(legend.substr(0, legend.find(',') + 1))), std::string::npos)
        << legend << "\n" << pages[on];
  }

  // every group's table has a column for each of its indicators (the
  // columns of those it lacks left out), headed by the indicator's name and
  // units
  {
    std::vector<std::vector<std::string>> groups;  // the indicators by part
    {
      std::istringstream in(p3::Cp1251ToUtf8(Slurp(kData + "indicators.csv")));
      for (std::string line; std::getline(in, line);) {
        const std::string level = line.substr(0, line.find(';'));
        if (level == "L1") groups.emplace_back();
        const size_t id = line.find(';') + 1;
        if (level == "D" && !groups.empty()) groups.back().push_back(line.substr(id, line.find(';', id) - id));
      }
    }
    ASSERT_EQ(groups.size(), parts.size());
    std::vector<std::string> tables;
    for (size_t at = xml.find("<w:tbl>"); at != std::string::npos; at = xml.find("<w:tbl>", at + 1))
      tables.push_back(xml.substr(at, xml.find("</w:tbl>", at) - at));
    ASSERT_EQ(tables.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      size_t cols = 0;
      for (size_t at = tables[i].find("<w:gridCol "); at != std::string::npos;
           at = tables[i].find("<w:gridCol ", at + 1))
        ++cols;
      EXPECT_EQ(cols, 2 + groups[i].size()) << parts[i][3];
      std::string cells = "|";
      for (const std::string& t : RunTexts(tables[i])) cells += t + "|";
      for (const std::string& id : groups[i]) {
        const std::string head = SettingsKey(id, "#TCaption");
        ASSERT_FALSE(head.empty()) << id;
        EXPECT_NE(cells.find("|" + head + "|"), std::string::npos) << head;
      }
    }
  }

  // every page from the second shows its number as its last line, and
  // every page with rows of a table (a row number, a territory) has the
  // table's head row, repeated where the table goes on
  const p3test::TextPattern tableRow(R"(^\s*[0-9]+\s+\S.*(нет данных|[0-9]\.[0-9]))");
  for (size_t p = 1; p < pages.size(); ++p) {
    std::istringstream pl(pages[p]);
    std::string last;
    bool rows = false;
    for (std::string l; std::getline(pl, l);) {
      if (l.find_first_not_of(" \t") != std::string::npos) last = l;
      rows = rows || tableRow.FoundIn(l);
    }
    if (last.empty()) continue;  // the empty page after the last
    EXPECT_EQ(p3::Trim(last), std::to_string(p + 1)) << "page " << p + 1 << "\n" << pages[p];
    if (rows) {
      EXPECT_NE(pages[p].find("Страна"), std::string::npos) << "no head row on page " << p + 1;
    }
  }

  // a map picture (a metafile) for every indicator (a line D of the table)
  const std::string media = p3test::ShellOutput("unzip -l '" + docx.string() + "'");
  size_t pictures = 0;
  std::istringstream ml(media);
  for (std::string line; std::getline(ml, line);)
    if (p3test::FoundIn(line, R"(word/media/[^ ]+\.(wmf|emf|png|bmp)$)")) ++pictures;
  // and a diagram of it, after its map
  EXPECT_EQ(pictures, 2 * p3test::SampleTableLines("D").size()) << media;

  // every group's table: its heading once (besides the contents), and for
  // the second group the territory with the largest value of its first
  // indicator on one line with the values of the group's first two
  // indicators, formatted as the table builder formats them (the
  // indicator's precision)
  size_t tables = 0;  // after the contents' page
  for (size_t p = 1; p < pages.size(); ++p)
    for (size_t at = pages[p].find("Таблица: "); at != std::string::npos; at = pages[p].find("Таблица: ", at + 1))
      ++tables;
  EXPECT_EQ(tables, parts.size());
  std::vector<std::vector<std::string>> group;  // the D lines of the second part
  {
    std::istringstream in(p3::Cp1251ToUtf8(Slurp(kData + "indicators.csv")));
    int part = 0;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      std::stringstream ls(line);
      for (std::string c; std::getline(ls, c, ';');) cells.push_back(c);
      if (cells.empty()) continue;
      if (cells[0] == "L1")
        ++part;
      else if (cells[0] == "D" && part == 2)
        group.push_back(cells);
    }
  }
  ASSERT_GE(group.size(), 2u);
  const auto header = p3test::SampleTableLines("#LevelType");
  ASSERT_EQ(header.size(), 1u);
  const std::vector<std::string> codes = SpaceTexts("DCSCodes"), names = SpaceTexts("DCSNames");
  ASSERT_EQ(codes.size(), names.size());
  size_t top = 0;
  double best = 0;
  for (size_t c = 6; c < group[0].size() && c < header[0].size(); ++c) {
    char* end = nullptr;
    const double v = std::strtod(group[0][c].c_str(), &end);
    if (end == group[0][c].c_str() || *end) continue;  // "нет данных"
    if (!top || v > best) top = c, best = v;
  }
  ASSERT_GT(top, 0u);
  const auto code = std::find(codes.begin(), codes.end(), header[0][top]);
  ASSERT_NE(code, codes.end()) << header[0][top];
  const std::string name = names[size_t(code - codes.begin())];
  std::vector<std::string> want;
  for (size_t k = 0; k < 2; ++k) {
    const int prec = std::atoi(SettingsKey(group[k][1], "#ValuesPrecision").c_str());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", prec, std::strtod(group[k][top].c_str(), nullptr));
    want.push_back(buf);
  }
  // the first word of the name (a long one wraps in its cell)
  const std::string word = name.substr(0, name.find(' '));
  bool found = false;
  size_t tablePage = 0;
  for (size_t p = 0; p < pages.size() && !found; ++p) {
    std::istringstream pl(pages[p]);
    for (std::string line; std::getline(pl, line) && !found;) {
      const size_t at = line.find(word);
      if (at == std::string::npos) continue;
      const size_t v0 = line.find(" " + want[0] + " ", at), v1 = line.find(" " + want[1], v0 + 1);
      found = v0 != std::string::npos && v1 != std::string::npos;
      if (found) tablePage = p + 1;
    }
  }
  EXPECT_TRUE(found) << name << " " << want[0] << " " << want[1] << "\n" << text;

  CheckDiagrams(pdf);
  // the pictures are enhanced metafiles named and declared as such, drawn
  // at 300 pixels an inch (the header's device size in pixels over its
  // size in millimetres)
  EXPECT_EQ(media.find(".wmf"), std::string::npos) << media;
  const std::string types = p3test::ShellOutput("unzip -p '" + docx.string() + "' '\\[Content_Types\\].xml'");
  EXPECT_NE(types.find(".emf\" ContentType=\"image/x-emf\""), std::string::npos) << types;
  EXPECT_EQ(types.find("image/x-wmf"), std::string::npos) << types;
  const std::string emf = p3test::ShellOutput("unzip -p '" + docx.string() + "' word/media/image1.emf");
  ASSERT_GE(emf.size(), 88u);
  int32_t head[22];
  std::memcpy(head, emf.data(), sizeof head);
  EXPECT_EQ(emf.substr(40, 4), " EMF");
  EXPECT_NEAR(head[18] * 25.4 / head[20], 300, 3) << head[18] << " pixels over " << head[20] << " mm";

  // every page of the saved .docx and that table's page for a person to
  // look at
  fs::create_directories(P3_ARTIFACTS_DIR);
  const std::string png = "pdftoppm -png -r 40 '" + pdf.string() + "' '" + P3_ARTIFACTS_DIR + "/sample-document'";
  EXPECT_EQ(std::system(png.c_str()), 0);
  if (tablePage) {
    const std::string page = std::to_string(tablePage);
    const std::string tpng = "pdftoppm -png -r 60 -singlefile -f " + page + " -l " + page + " '" + pdf.string() +
                             "' '" + P3_ARTIFACTS_DIR + "/sample-document-table'";
    EXPECT_EQ(std::system(tpng.c_str()), 0);
  }
}

// Runs that cannot make the document: exit status 1, the reason on stderr
// or in the log, the old document byte for byte.
TEST_F(SampleDocument, FailedRunsKeepTheOldDocument) {
  BuildSample();
  const fs::path docx = Out() / "sample-atlas.docx";
  const std::string old = "an older document";
  std::ofstream(docx, std::ios::binary) << old;
  const std::string arch = Slurp(Out() / "sample.sdt");
  struct Case {
    const char* name;
    std::string env, archive, errHas, logHas;
  };
  std::string missing = arch;
  const size_t at = missing.find("document_main.fodt");
  ASSERT_NE(at, std::string::npos);
  missing.replace(at, 8, "missing");
  const std::string noWord = "Отсутствует нужная версия MS Word. Создание документа прервано.";
  const std::vector<Case> cases = {
      {"without the office backend", "P3_NO_OFFICE=1", arch, noWord, ""},
      {"the main document is missing", "", missing, noWord, "Не открыт основной документ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Out() / "sample.sdt", std::ios::binary) << c.archive;
    EXPECT_EQ(Run("document.spl", "", c.env), 1) << err;
    EXPECT_NE(err.find(noWord), std::string::npos) << err;
    EXPECT_NE(err.find("SampleDocument: the document"), std::string::npos) << err;
    if (!c.logHas.empty()) {
      EXPECT_NE(err.find(c.logHas), std::string::npos) << err;
      EXPECT_NE(err.find("missing_main.fodt"), std::string::npos) << err;
      EXPECT_NE(Log().find(c.logHas), std::string::npos) << Log();
    }
    EXPECT_EQ(Slurp(docx), old);
    EXPECT_EQ(Names(Out()),
              (std::set<std::string>{".sample.sdt.lock", "sample-atlas", "sample-atlas.docx", "sample.sdt"}));
  }
}

// The names in the run's own temporary folder (TMPDIR of the run) that
// begin with Prefix.
std::vector<fs::path> NamesFrom(const fs::path& tmp, const std::string& prefix) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) r.push_back(it->path());
  return r;
}

// Waits (at most 300 s) until the run's own temporary folder (a name from
// prefix in tmp) appears and a file is made in it, calling each about
// every 50 ms meanwhile. The files the engine's calls make there live for
// a call only: a watch on the folder sees them where a look might not.
bool FirstFileInRunFolder(const fs::path& tmp, const std::string& prefix, const std::function<void()>& each) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  std::vector<fs::path> found;
  while ((found = NamesFrom(tmp, prefix)).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    each();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  const bool watched = inotify_add_watch(fd, found[0].c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
  bool seen = watched && !fs::is_empty(found[0]);
  while (watched && !seen && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    seen = poll(&p, 1, 50) > 0;
    each();
  }
  close(fd);
  return seen;
}

// The engine killed while the document is made: status 1 soon after the
// kill (well inside the 120 s a hung engine is given: a run that waited for
// that limit would take twice the 60 s allowed here, which a busy machine's
// end of an instrumented run keeps clear of), a clear message, the old document unchanged, no process of the
// run left, nor its folders.
TEST_F(SampleDocument, EngineKilledDuringTheRun) {
  BuildSample();
  const fs::path docx = Out() / "sample-atlas.docx", tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string old = "an older document";
  std::ofstream(docx, std::ios::binary) << old;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", Command("document.spl", "", "TMPDIR='" + tmp.string() + "'").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // the engine makes the document when the first picture pasted into it
  // goes through the run's own temporary folder (the program is the child:
  // the shell execs it)
  const std::string runTmp = "p3tmp" + std::to_string(child) + ".";
  std::vector<int> seen;
  auto look = [&] {
    for (int p : Descendants(child))
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  };
  ASSERT_TRUE(FirstFileInRunFolder(tmp, runTmp, look)) << "the document run did not start";
  look();
  int killed = 0;
  for (int p : Descendants(child))
    if (CommandOf(p) == "soffice.bin") ::kill(p, SIGKILL), ++killed;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_GT(killed, 0) << "no engine below the program";
  int w = 0;
  ASSERT_EQ(::waitpid(child, &w, 0), child);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("the run failed %.2f s after the engine was killed\n", seconds);
  EXPECT_LT(seconds, 60.0);
  EXPECT_EQ(Status(w), 1) << err;
  // the run ends with the backend's error (a run-time error of the script)
  EXPECT_NE(err.find("Офисная программа (LibreOffice) завершилась во время работы с документом"), std::string::npos)
      << err;
  EXPECT_EQ(Slurp(docx), old);
  EXPECT_EQ(Names(Out()),
            (std::set<std::string>{".sample.sdt.lock", "sample-atlas", "sample-atlas.docx", "sample.sdt"}));
  // the run's temporary folder and the engine's profile went with it
  EXPECT_TRUE(NamesFrom(tmp, runTmp).empty());
  EXPECT_TRUE(NamesFrom(tmp, "p3office").empty());
  // every process the run started has gone (the bridge and the engine end
  // with the program; allow them a moment)
  for (int i = 0; i < 100; ++i) {
    bool any = false;
    for (int p : seen) any = any || Alive(p);
    if (!any) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int p : seen) EXPECT_FALSE(Alive(p)) << p << " " << CommandOf(p);
}

// The program itself killed while the engine makes its document: the
// bridge and the engine end with it, the engine's profile is removed before
// them, and the next run of the same user sweeps the killed run's
// temporary folder.
TEST_F(SampleDocument, KilledProgramLeavesNothingAfterTheNextRun) {
  BuildSample();
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string env = "TMPDIR='" + tmp.string() + "'";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", Command("document.spl", "", env).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string runTmp = "p3tmp" + std::to_string(child) + ".";
  std::vector<int> seen;
  // the engine makes the document once a pasted picture goes through the
  // run's own folder
  auto look = [&] {
    for (int p : Descendants(child))
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  };
  ASSERT_TRUE(FirstFileInRunFolder(tmp, runTmp, look)) << "the document run did not start";
  look();
  ASSERT_FALSE(NamesFrom(tmp, "p3office").empty()) << "the engine has no profile of its own";
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  for (int i = 0; i < 100; ++i) {
    bool any = false;
    // the processes they start meanwhile count too (an office that cannot
    // tell its new profile was made for it ends and starts itself again)
    for (size_t k = 0; k < seen.size(); ++k)
      if (Alive(seen[k]))
        for (int p : Descendants(seen[k]))
          if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    for (int p : seen) any = any || Alive(p);
    if (!any) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int p : seen) EXPECT_FALSE(Alive(p)) << p << " " << CommandOf(p);
  EXPECT_TRUE(NamesFrom(tmp, "p3office").empty()) << "the engine's profile stayed";
  EXPECT_EQ(NamesFrom(tmp, runTmp).size(), 1u) << "nothing removes a killed program's own folder";
  // the next run, one that fails at once, sweeps it
  EXPECT_EQ(Run("no_such_script.spl", "", env), 1) << err;
  EXPECT_TRUE(NamesFrom(tmp, runTmp).empty());
}

// A document name with blanks, quotes and Cyrillic letters is written as it
// stands, beside the archive, and nothing else is left there (the
// publication's own document of the run before it besides).
TEST_F(SampleDocument, AwkwardNameIsWrittenAsItStands) {
  const Documents& made = MadeDocuments();
  const std::string name = kAwkwardName;
  ASSERT_EQ(made.status[1], 0) << made.err[1] << made.log[1];
  const fs::path doc = Out() / name;
  ASSERT_TRUE(fs::exists(doc)) << made.err[1];
  EXPECT_EQ(Slurp(doc).substr(0, 5), "%PDF-");
  EXPECT_NE(made.log[1].find("SampleDocument: out/" + name + " written"), std::string::npos) << made.log[1];
  EXPECT_EQ(made.names[1],
            (std::set<std::string>{".sample.sdt.lock", "sample-atlas", "sample-atlas.docx", name, "sample.sdt"}));
}

// The sample's indicators through the program's Excel fragments, as a run
// of components makes a workbook: a workbook of the indicator lines (with a
// placeholder command below them) is opened by the engine, its placeholder
// processed (erased) and saved as .xlsx and as .ods; each file, read back
// by the engine, holds every cell of indicators.csv's lines (numbers by
// value) and nothing else.
TEST_F(SampleDocument, ExcelFragmentWorkbookReadsBackCellByCell) {
  const auto want = p3test::SampleTableLines("D");
  ASSERT_GE(want.size(), 10u);
  auto Xml = [](const std::string& t) {
    std::string r;
    for (char c : t) r += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return r;
  };
  auto Number = [](const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && end && !*end;
  };
  std::string book =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"Indicators\">\n";
  for (const auto& line : want) {
    book += "<table:table-row>";
    for (const std::string& c : line) {
      double v = 0;
      book += Number(c, v) ? "<table:table-cell office:value-type=\"float\" office:value=\"" + c + "\">"
                           : std::string("<table:table-cell office:value-type=\"string\">");
      book += "<text:p>" + Xml(c) + "</text:p></table:table-cell>";
    }
    book += "</table:table-row>\n";
  }
  book += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ME</text:p></table:table-cell>"
          "</table:table-row></table:table><table:named-expressions><table:named-range table:name=\"MACRO1\" "
          "table:base-cell-address=\"$Indicators.$A$1\" table:cell-range-address=\"$Indicators.$A$" +
          std::to_string(want.size() + 1) + "\"/></table:named-expressions></office:spreadsheet></office:body></office:document>\n";
  std::ofstream(dir / "sample-indicators.fods", std::ios::binary) << book;
  fs::copy_file(std::string(P3_FIXTURES) + "/office/sample_workbook.sdt", dir / "sample_workbook.sdt");
  const std::string run = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + P3_FIXTURES + "/office/sample_workbook.spl' 'Arch=" +
                          (dir / "sample_workbook.sdt").string() + "' 2>'" + (dir / "stderr.txt").string() +
                          "' >/dev/null";
  ASSERT_EQ(Status(std::system(run.c_str())), 0) << err << Log();
  // the engine reads both workbooks back in one start: their cells as UTF-8
  // text, each under a name of its own (a second name of the file, as both
  // would be read back into one sample-indicators.csv)
  std::string files;
  for (const char* ext : {"xlsx", "ods"}) {
    const std::string file = std::string("sample-indicators.") + ext;
    ASSERT_TRUE(fs::exists(dir / file)) << ext << err << Log();
    fs::create_hard_link(dir / file, dir / (std::string("read-") + ext + "." + ext));
    files += std::string(" read-") + ext + "." + ext;
  }
  ASSERT_EQ(
      p3test::OfficeConvert(dir.string(), "'csv:Text - txt - csv (StarCalc):59,34,76' --outdir back" + files, 300),
      0);
  for (const char* ext : {"xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    ASSERT_TRUE(fs::exists(dir / "back" / (std::string("read-") + ext + ".csv")));
    std::istringstream in(Slurp(dir / "back" / (std::string("read-") + ext + ".csv")));
    size_t row = 0, cells = 0;
    for (std::string line; std::getline(in, line); ++row) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ASSERT_LT(row, want.size()) << "a line more: " << line;
      std::vector<std::string> got;
      std::stringstream ls(line);
      for (std::string c; std::getline(ls, c, ';');) got.push_back(c);
      ASSERT_EQ(got.size(), want[row].size()) << line;
      for (size_t c = 0; c < got.size(); ++c, ++cells) {
        double v = 0, g = 0;
        if (Number(want[row][c], v))
          EXPECT_TRUE(Number(got[c], g) && g == v) << row + 1 << "," << c + 1 << " " << got[c];
        else
          EXPECT_EQ(got[c], want[row][c]) << row + 1 << "," << c + 1;
      }
    }
    EXPECT_EQ(row, want.size());
    EXPECT_GT(cells, 2000u);
  }
}

}  // namespace sampledocument
