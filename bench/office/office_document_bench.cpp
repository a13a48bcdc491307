// The office backend's cost: a document of N sections (heading, paragraph,
// small table, picture; a bookmark filled, the contents updated with page
// numbers, saved as .docx) built through the document interface, against
// the same engine writing the same text driven by a Python program of its
// own that does each section in one call; and a document of one table of N
// rows filled from a template row, as a Word fragment fills it, against the
// engine's own conversion of the finished document (both whole processes,
// engine start-up included). Run as office_bench.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../smoke_mode.h"
#include "base/picture_files.h"
#include "draw/document_interface.h"
#include "draw/office_backend.h"
#include "draw/office_engine.h"
#include "platform/clipboard.h"
#include "platform/text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The peer: LibreOffice driven from Python, one message a section.
const char* const kPeerScript = R"PYPEER(
import os, sys, time, uuid, shutil, signal, tempfile, subprocess, threading
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.awt import Size
from com.sun.star.text.TextContentAnchorType import AT_PARAGRAPH
from com.sun.star.text.WrapTextMode import NONE
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK

def props(**kw):
    r = []
    for k, v in kw.items():
        p = PropertyValue()
        p.Name, p.Value = k, v
        r.append(p)
    return tuple(r)

def url(p):
    return uno.systemPathToFileUrl(os.path.abspath(p))

profile = tempfile.mkdtemp(prefix='p3peer')
pipe = 'p3peer' + uuid.uuid4().hex
proc = subprocess.Popen(['/usr/lib/libreoffice/program/soffice', '--headless', '--invisible', '--nologo',
                         '--norestore', '--nodefault', '--nolockcheck', '--nofirststartwizard',
                         '-env:UserInstallation=' + uno.systemPathToFileUrl(profile),
                         '--accept=pipe,name=' + pipe + ';urp;'],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
ctx = None
limit = time.time() + 600
while time.time() < limit and proc.poll() is None:
    try:
        ctx = resolver.resolve('uno:pipe,name=' + pipe + ';urp;StarOffice.ComponentContext')
        break
    except Exception:
        time.sleep(0.1)
parent = os.getppid()
def watch():
    while os.getppid() == parent:
        time.sleep(0.5)
    os.killpg(0, signal.SIGKILL)
threading.Thread(target=watch, daemon=True).start()
if ctx is None:
    print('ERR office did not start', flush=True)
    sys.exit(1)
desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
gp = ctx.ServiceManager.createInstanceWithContext('com.sun.star.graphic.GraphicProvider', ctx)
print('OK', flush=True)
doc = None
for line in sys.stdin:
    a = line.rstrip('\n').split('\t')
    if a[0] == 'quit':
        break
    try:
        if a[0] == 'doc':
            doc = desktop.loadComponentFromURL(url(a[1]), '_blank', 0,
                                               props(Hidden=True, AsTemplate=True, MacroExecutionMode=0))
        elif a[0] == 'section':
            frag, head, para, cells, pic = a[1], a[2], a[3], a[4:8], a[8]
            text = doc.Text
            c = text.createTextCursor()
            c.gotoEnd(False)
            c.insertDocumentFromURL(url(frag), ())
            for key, val in (('#H#', head), ('#P#', para)):
                sd = doc.createSearchDescriptor()
                sd.SearchString = key
                doc.findFirst(sd).setString(val)
            tabs = doc.getTextTables()
            t = tabs.getByIndex(tabs.getCount() - 1)
            for i, v in enumerate(cells):
                t.getCellByPosition(i % 2, i // 2).setString(v)
            g = doc.createInstance('com.sun.star.text.TextGraphicObject')
            g.Graphic = gp.queryGraphic(props(URL=url(pic)))
            g.Size = Size(int(a[9]), int(a[10]))
            g.AnchorType = AT_PARAGRAPH
            g.Surround = NONE
            c = text.createTextCursor()
            c.gotoEnd(False)
            # as the backend pastes a picture into an empty last paragraph:
            # the paragraph is the picture's, what follows goes into a new one
            if c.isStartOfParagraph() and c.isEndOfParagraph():
                text.insertControlCharacter(c, PARAGRAPH_BREAK, False)
                c.goLeft(1, False)
            text.insertTextContent(c, g, False)
        elif a[0] == 'finish':
            doc.getBookmarks().getByName('Title').getAnchor().setString(a[1])
            idx = doc.getDocumentIndexes()
            for i in range(idx.getCount()):
                x = idx.getByIndex(i)
                if x.supportsService('com.sun.star.text.ContentIndex'):
                    x.update()
                    doc.refresh()
                    x.update()
            doc.storeToURL(url(a[2]), props(FilterName='MS Word 2007 XML', Overwrite=True))
            doc.close(True)
            doc = None
        print('OK', flush=True)
    except Exception as e:
        print('ERR ' + type(e).__name__ + ' ' + str(getattr(e, 'Message', e)).replace('\n', ' '), flush=True)
try:
    desktop.terminate()
    proc.wait(10)
except Exception:
    proc.kill()
shutil.rmtree(profile, ignore_errors=True)
)PYPEER";

// CPU seconds of a process group's live members and their reaped children
// (/proc/<pid>/stat: utime, stime, cutime, cstime).
double GroupCpuSeconds(pid_t Group) {
  if (Group <= 0) return 0;
  const double Tick = double(sysconf(_SC_CLK_TCK));
  double S = 0;
  for (const auto& E : fs::directory_iterator("/proc")) {
    const std::string N = E.path().filename().string();
    if (N.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream In(E.path() / "stat");
    std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const size_t Close = Stat.rfind(')');
    if (Close == std::string::npos) continue;
    std::istringstream F(Stat.substr(Close + 2));
    std::string State;
    long long V[16] = {};
    F >> State;
    // ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime ...
    for (long long& X : V) F >> X;
    if (V[1] != Group) continue;
    S += double(V[10] + V[11] + V[12] + V[13]) / Tick;
  }
  return S;
}

double ThreadCpu() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The peer's Python process in a process group of its own, lines both ways.
class Peer {
public:
  bool Start(std::string& Error) {
    int In[2], Out[2];
    if (pipe(In) != 0 || pipe(Out) != 0) return Error = "pipe", false;
    posix_spawn_file_actions_t A;
    posix_spawn_file_actions_init(&A);
    posix_spawn_file_actions_adddup2(&A, In[0], 0);
    posix_spawn_file_actions_adddup2(&A, Out[1], 1);
    posix_spawn_file_actions_addclose(&A, In[1]);
    posix_spawn_file_actions_addclose(&A, Out[0]);
    posix_spawnattr_t At;
    posix_spawnattr_init(&At);
    posix_spawnattr_setflags(&At, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&At, 0);
    const char* Argv[] = {"/usr/bin/python3", "-c", kPeerScript, nullptr};
    const int Rc = posix_spawn(&Pid, Argv[0], &A, &At, const_cast<char**>(Argv), environ);
    posix_spawn_file_actions_destroy(&A);
    posix_spawnattr_destroy(&At);
    close(In[0]);
    close(Out[1]);
    if (Rc != 0) return Error = "spawn", false;
    To = fdopen(In[1], "w");
    From = fdopen(Out[0], "r");
    const std::string Hello = Answer();
    if (Hello != "OK") return Error = "peer: " + Hello, false;
    return true;
  }
  std::string Answer() {
    char Buf[4096];
    if (!fgets(Buf, sizeof Buf, From)) return "EOF";
    std::string S = Buf;
    while (!S.empty() && S.back() == '\n') S.pop_back();
    return S;
  }
  // One message; its answer ("OK" or the error).
  std::string Call(const std::vector<std::string>& F) {
    std::string L;
    for (const auto& X : F) L += (L.empty() ? "" : "\t") + X;
    fprintf(To, "%s\n", L.c_str());
    fflush(To);
    return Answer();
  }
  ~Peer() {
    if (To) {
      fprintf(To, "quit\n");
      fclose(To);
    }
    if (From) fclose(From);
    if (Pid > 0) {
      int St;
      for (int i = 0; i < 150 && waitpid(Pid, &St, WNOHANG) == 0; ++i) usleep(100000);
      kill(-Pid, SIGKILL);
      waitpid(Pid, &St, 0);
    }
  }
  pid_t Pid = 0;
  FILE* To = nullptr;
  FILE* From = nullptr;
};

struct Section {
  std::string Heading, Para, Cells[4];
};

// The text of section i in UTF-8 (the peer's) and CP1251 (the program's).
Section SectionText(int I) {
  Section S;
  S.Heading = "Раздел " + std::to_string(I) + " Карта показателя";
  S.Para = "Показатель " + std::to_string(I) + " по районам области: значения, карта и диаграмма.";
  S.Cells[0] = "Район";
  S.Cells[1] = "Значение";
  S.Cells[2] = "Kirov " + std::to_string(I);
  S.Cells[3] = std::to_string(I * 17 % 100) + ".5";
  return S;
}

// The template and the section fragment (made .odt once: the peer's UNO
// call inserts no flat XML file) in the benchmark's temporary folder.
struct Files {
  std::string Template, Fragment;
};

// The document through the interface, as the program builds one.
void BuildThroughInterface(TN_WordApp& W, int Sections, const Files& F, const std::string& Out) {
  TN_WordDocRef D = W.AddDocument(p3::Utf8ToCp1251(F.Template));
  const std::string Frag = p3::Utf8ToCp1251(F.Fragment);
  for (int I = 1; I <= Sections; ++I) {
    const Section S = SectionText(I);
    TN_WordRangeRef End = D->Content();
    End->Collapse(false);
    End->InsertFile(Frag);
    for (auto [Key, Val] : {std::pair{"#H#", &S.Heading}, std::pair{"#P#", &S.Para}}) {
      TN_WordRangeRef R = D->Content();
      if (!R->FindExecute(Key)) throw std::runtime_error("no " + std::string(Key));
      R->SetText(p3::Utf8ToCp1251(*Val));
    }
    TN_WordTableRef T = D->Table(D->TableCount());
    for (int C = 0; C < 4; ++C) T->CellRange(C / 2 + 1, C % 2 + 1)->SetText(p3::Utf8ToCp1251(S.Cells[C]));
    TN_WordRangeRef Pic = D->Content();
    Pic->Collapse(false);
    Pic->Paste();  // the picture on the clipboard
  }
  D->BookmarkRange("Title")->SetText(p3::Ru("Атлас области"));
  D->UpdateTOC(1);
  D->SaveAs(p3::Utf8ToCp1251(Out));
  D->Close(0);
}

void BuildByPeer(Peer& P, int Sections, const Files& F, const std::string& Pic, const std::string& Out) {
  auto Check = [](const std::string& A) {
    if (A != "OK") throw std::runtime_error(A);
  };
  Check(P.Call({"doc", F.Template}));
  for (int I = 1; I <= Sections; ++I) {
    const Section S = SectionText(I);
    Check(P.Call({"section", F.Fragment, S.Heading, S.Para, S.Cells[0], S.Cells[1], S.Cells[2], S.Cells[3], Pic,
                  std::to_string(120 * 2540 / 96), std::to_string(80 * 2540 / 96)}));
  }
  Check(P.Call({"finish", "Атлас области", Out}));
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

// A benchmark's own folder under /tmp, removed when the benchmark ends.
struct BenchFolder {
  fs::path D;
  ~BenchFolder() {
    if (!D.empty()) fs::remove_all(D);
  }
};

// False (the state skipped, its loop run empty) without LibreOffice or
// without a folder; else the folder made with that prefix.
bool StartOfficeBench(benchmark::State& St, const char* Prefix, BenchFolder& F) {
  if (!N_OfficeEngineInstalled()) {
    for (auto _ : St) {}
    St.SetLabel("skipped: LibreOffice and python3-uno are not installed");
    return false;
  }
  std::string Tmpl = std::string("/tmp/") + Prefix + "XXXXXX";
  if (!mkdtemp(Tmpl.data())) {
    St.SkipWithError("no temporary folder");
    for (auto _ : St) {}
    return false;
  }
  F.D = Tmpl;
  return true;
}

// Pairs of documents, ours then the peer's; counters: the CPU ratio (our
// thread + the engine's process group, against the peer's) and the wall
// ratio, min / median / max, and the first document's start-up.
void BM_OfficeSectionsDocument(benchmark::State& St) {
  const int Sections = int(St.range(0));
  BenchFolder Clean;
  if (!StartOfficeBench(St, "p3office_bench", Clean)) return;
  const fs::path Dir = Clean.D;
  // the picture: on the clipboard for ours, in a file for the peer
  p3::ClipboardPicture Pic;
  Pic.Width = 120, Pic.Height = 80;
  Pic.Pixels.assign(size_t(Pic.Width * Pic.Height), 0xFFCC2020u);
  p3::GetClipboard().SetPicture(Pic);
  TN_RawImage Img;
  Img.Width = Pic.Width, Img.Height = Pic.Height;
  Img.Pixels.assign(Pic.Pixels.size(), 0x002020CCu);
  {
    std::ofstream F(Dir / "pic.bmp", std::ios::binary);
    const std::string B = N_EncodeBMP(Img);
    F.write(B.data(), std::streamsize(B.size()));
  }
  N_SetOfficeCallTimeout(0);
  N_StopOfficeEngine();
  double T0 = Now();
  auto W = N_OfficeWordApp();
  if (!W) {
    St.SkipWithError(N_OfficeEngineError().c_str());
    for (auto _ : St) {}
    return;
  }
  Files F{(Dir / "section_template.fodt").string(), (Dir / "section.odt").string()};
  try {
    // the first document: the fragment made .odt
    const fs::path Src = P3_OFFICE_BENCH_DIR;
    fs::copy_file(Src / "section_template.fodt", F.Template);
    fs::copy_file(Src / "section_fragment.fodt", Dir / "section_fragment.fodt");
    auto D = W->OpenDocument(p3::Utf8ToCp1251((Dir / "section_fragment.fodt").string()), false, false);
    D->SaveAs(p3::Utf8ToCp1251(F.Fragment));
    D->Close(0);
  } catch (const std::exception& E) {
    St.SkipWithError(E.what());
    for (auto _ : St) {}
    return;
  }
  const double Startup = Now() - T0;
  T0 = Now();
  Peer P;
  std::string Error;
  if (!P.Start(Error)) {
    St.SkipWithError(Error.c_str());
    for (auto _ : St) {}
    return;
  }
  const double PeerStartup = Now() - T0;
  std::vector<double> CpuRatio, WallRatio, OursCpu, PeerCpu;
  try {
    int K = 0;
    for (auto _ : St) {
      const std::string A = (Dir / ("ours" + std::to_string(K) + ".docx")).string();
      const std::string B = (Dir / ("peer" + std::to_string(K) + ".docx")).string();
      ++K;
      const pid_t G = N_OfficeEnginePid();
      double C0 = ThreadCpu() + GroupCpuSeconds(G), W0 = Now();
      BuildThroughInterface(*W, Sections, F, A);
      const double Ca = ThreadCpu() + GroupCpuSeconds(G) - C0, Wa = Now() - W0;
      C0 = ThreadCpu() + GroupCpuSeconds(P.Pid), W0 = Now();
      BuildByPeer(P, Sections, F, (Dir / "pic.bmp").string(), B);
      const double Cb = ThreadCpu() + GroupCpuSeconds(P.Pid) - C0, Wb = Now() - W0;
      OursCpu.push_back(Ca), PeerCpu.push_back(Cb);
      CpuRatio.push_back(Cb > 0 ? Ca / Cb : 0);
      WallRatio.push_back(Wb > 0 ? Wa / Wb : 0);
      if (!fs::is_regular_file(A) || !fs::is_regular_file(B)) St.SkipWithError("a document was not written");
    }
  } catch (const std::exception& E) {
    St.SkipWithError(E.what());
    return;
  }
  // both documents hold the same text: every heading twice (in the
  // contents too) and a table a section
  try {
    std::string Texts[2];
    for (int I = 0; I < 2; ++I) {
      auto D = W->OpenDocument(p3::Utf8ToCp1251((Dir / (I ? "peer0.docx" : "ours0.docx")).string()), false, false);
      Texts[I] = p3::Cp1251ToUtf8(D->Content()->Text());
      const int32_t Tables = D->TableCount();
      D->Close(0);
      if (Tables != Sections) throw std::runtime_error("tables: " + std::to_string(Tables));
    }
    if (Texts[0] != Texts[1]) throw std::runtime_error("the documents differ:\n" + Texts[0] + "\n--\n" + Texts[1]);
    const std::string Last = SectionText(Sections).Heading;
    const size_t At = Texts[0].find(Last);
    if (At == std::string::npos || Texts[0].find(Last, At + 1) == std::string::npos)
      throw std::runtime_error("no contents line for the last section:\n" + Texts[0]);
  } catch (const std::exception& E) {
    St.SkipWithError(E.what());
    return;
  }
  auto Put = [&St](const std::string& Name, const std::vector<double>& V) {
    St.counters[Name + "_min"] = *std::min_element(V.begin(), V.end());
    St.counters[Name + "_med"] = Median(V);
    St.counters[Name + "_max"] = *std::max_element(V.begin(), V.end());
  };
  Put("cpu_ratio", CpuRatio);
  Put("wall_ratio", WallRatio);
  St.counters["ours_cpu_s"] = Median(OursCpu);
  St.counters["peer_cpu_s"] = Median(PeerCpu);
  St.counters["startup_s"] = Startup;
  St.counters["peer_startup_s"] = PeerStartup;
  W.reset();
  N_StopOfficeEngine();
}

BENCHMARK(BM_OfficeSectionsDocument)
    ->Arg(5)
    ->Arg(50)
    ->Iterations(p3bench::Iterations(5))
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A whole process run to its end, output dropped: its CPU seconds, its
// waited-for children included (-1: not started or failed).
double ProcessCpuSeconds(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t A;
  posix_spawn_file_actions_init(&A);
  posix_spawn_file_actions_addopen(&A, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&A, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&A, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  const int Rc = posix_spawn(&Pid, Argv[0], &A, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&A);
  if (Rc != 0) return -1;
  int St = 0;
  rusage Ru{};
  if (wait4(Pid, &St, 0, &Ru) != Pid || !WIFEXITED(St) || WEXITSTATUS(St) != 0) return -1;
  return double(Ru.ru_utime.tv_sec + Ru.ru_stime.tv_sec) + double(Ru.ru_utime.tv_usec + Ru.ru_stime.tv_usec) * 1e-6;
}

// The values of the table: a number, a territory, eight indicators a row
// (CP1251, TAB between cells, CR LF between rows).
std::string TableText(int Rows) {
  std::string T;
  for (int R = 1; R <= Rows; ++R) {
    if (R > 1) T += "\r\n";
    T += std::to_string(R) + "\t" + p3::Ru("Территория ") + std::to_string(R);
    for (int C = 1; C <= 8; ++C) T += "\t" + std::to_string((R * 37 + C * 11) % 1000) + "," + std::to_string(C % 10);
  }
  return T;
}

// The table document through the interface, as a Word fragment expands its
// template row: the row's font read, rows inserted below it, the values
// pasted over the rows, the font given to them; saved as .docx.
void BuildTableDocument(TN_WordApp& W, int Rows, const std::string& Template, const std::string& Out) {
  TN_WordDocRef D = W.AddDocument(p3::Utf8ToCp1251(Template));
  TN_WordTableRef T = D->Table(1);
  const TN_WordFont Font = T->RowsRange(2, 2)->Font();
  p3::GetClipboard().SetText8(TableText(Rows));
  if (Rows > 1) T->InsertRowsBelow(2, Rows - 1);
  TN_WordRangeRef R = T->RowsRange(2, Rows + 1);
  R->Select();
  R->Paste();
  R->SetFont(Font, true);
  D->SaveAs(p3::Utf8ToCp1251(Out));
  D->Close(0);
}

// The saved table holds every row, the last one's values in place.
void CheckSavedTable(TN_WordApp& W, const std::string& Saved, int Rows) {
  auto D = W.OpenDocument(p3::Utf8ToCp1251(Saved), false, false);
  TN_WordTableRef T = D->Table(1);
  const int32_t Count = T->RowCount();
  const std::string Last = T->RowsRange(Rows + 1, Rows + 1)->Text();
  D->Close(0);
  const std::string Text = TableText(Rows);
  const size_t Nl = Text.rfind("\r\n");
  const std::string Want = Nl == std::string::npos ? Text : Text.substr(Nl + 2);
  if (Count != Rows + 1 || Last != Want)
    throw std::runtime_error("the saved table: " + std::to_string(Count) + " rows, last " + p3::Cp1251ToUtf8(Last));
}

// Each iteration: the engine started, the table document built and saved,
// then (the engine stopped) LibreOffice converting that .docx to .docx as a
// process of its own with a profile of its own, as ours starts with one.
// Counters: the CPU ratio min / median / max, both sides' median CPU
// seconds (ours: this thread and the engine's processes up to the save).
void BM_OfficeTableDocument(benchmark::State& St) {
  const int Rows = int(St.range(0));
  BenchFolder Clean;
  if (!StartOfficeBench(St, "p3office_table", Clean)) return;
  const fs::path Dir = Clean.D;
  const std::string Template = (Dir / "table_template.fodt").string();
  fs::copy_file(fs::path(P3_OFFICE_BENCH_DIR) / "table_template.fodt", Template);
  fs::create_directories(Dir / "peer");
  N_SetOfficeCallTimeout(3600000);  // the fill of the largest tables takes minutes on a busy machine
  std::vector<double> CpuRatio, OursCpu, PeerCpu;
  try {
    int K = 0;
    for (auto _ : St) {
      const std::string Out = (Dir / ("ours" + std::to_string(K) + ".docx")).string();
      const std::string Profile = (Dir / ("profile" + std::to_string(K))).string();
      ++K;
      N_StopOfficeEngine();
      const double C0 = ThreadCpu();
      auto W = N_OfficeWordApp();
      if (!W) throw std::runtime_error(N_OfficeEngineError());
      const pid_t G = N_OfficeEnginePid();
      BuildTableDocument(*W, Rows, Template, Out);
      const double Ca = ThreadCpu() - C0 + GroupCpuSeconds(G);
      // the first saved table read back by the engine that saved it, outside
      // the times taken: no engine start of its own
      if (K == 1) {
        St.PauseTiming();
        CheckSavedTable(*W, Out, Rows);
        St.ResumeTiming();
      }
      W.reset();
      N_StopOfficeEngine();
      const double Cb = ProcessCpuSeconds({"/usr/lib/libreoffice/program/soffice", "--headless", "--norestore",
                                           "-env:UserInstallation=file://" + Profile, "--convert-to",
                                           "docx:MS Word 2007 XML", "--outdir", (Dir / "peer").string(), Out});
      if (Cb <= 0 || !fs::is_regular_file(Dir / "peer" / fs::path(Out).filename()))
        throw std::runtime_error("the engine's conversion failed");
      fs::remove_all(Profile);
      OursCpu.push_back(Ca), PeerCpu.push_back(Cb);
      CpuRatio.push_back(Ca / Cb);
    }
  } catch (const std::exception& E) {
    St.SkipWithError(E.what());
    N_StopOfficeEngine();
    return;
  }
  St.counters["cpu_ratio_min"] = *std::min_element(CpuRatio.begin(), CpuRatio.end());
  St.counters["cpu_ratio_med"] = Median(CpuRatio);
  St.counters["cpu_ratio_max"] = *std::max_element(CpuRatio.begin(), CpuRatio.end());
  St.counters["ours_cpu_s"] = Median(OursCpu);
  St.counters["peer_cpu_s"] = Median(PeerCpu);
  St.counters["rows"] = Rows;
  N_StopOfficeEngine();
}

BENCHMARK(BM_OfficeTableDocument)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Arg(3200)
    ->Iterations(p3bench::Iterations(5))
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
