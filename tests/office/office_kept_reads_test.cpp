// The office backend keeps what it read of a document between calls (its
// length, its tables, the engine's cursor and body text): checked against
// the same calls answered afresh, with a real headless LibreOffice, and the
// bridge's count of calls by kind (P3_OFFICE_PROFILE), and the office
// started once by an engine's start in its new profile. Part of office_tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "draw/office_backend.h"
#include "draw/office_engine.h"
#include "office/office_fixture.h"
#include "platform/clipboard.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct OfficeReadsTest : p3test::OfficeTest {};

// What the backend keeps of a document between calls (its length, its
// tables, the engine's cursor and body text) must answer as reads made
// afresh: the same steps on two documents from the template, first with
// every read fresh (the reference), then kept; after each step the same
// probes, which must see every step's change.
TEST_F(OfficeReadsTest, KeptReadsAnswerAsFreshOnes) {
  const std::string Part = Name("part.odt");
  {
    TN_WordDocRef Src = Word->OpenDocument(TemplateFile, false, false);
    Src->SaveAs(Part);
    Src->Close(0);
  }
  p3::ClipboardPicture Pic;
  Pic.Width = 40, Pic.Height = 30;
  Pic.Pixels.assign(size_t(Pic.Width * Pic.Height), 0xFF20A020u);
  struct Step {
    const char* What;
    std::function<void(TN_WordDoc&)> Do;
  };
  const std::vector<Step> Steps = {
      {"the title bookmark filled", [](TN_WordDoc& D) { D.BookmarkRange("Title")->SetText(p3::Ru("Атлас региона")); }},
      {"a heading found and replaced",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         if (R->FindExecute("#S2#")) R->SetText(p3::Ru("Второй раздел, заголовок длиннее"));
       }},
      {"a file inserted at the start, its table before the first",
       [&](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->Collapse(true);
         R->InsertFile(Part);
       }},
      {"a cell of the second table set", [](TN_WordDoc& D) { D.Table(2)->CellRange(2, 2)->SetText("cell 2,2"); }},
      {"rows inserted into the first table, one filled",
       [](TN_WordDoc& D) {
         TN_WordTableRef T = D.Table(1);
         T->InsertRowsBelow(1, 2);
         T->CellRange(2, 1)->SetText(p3::Ru("новая строка"));
       }},
      {"an empty paragraph added at the end and a picture pasted into it",
       [&](TN_WordDoc& D) {
         TN_WordRangeRef P = D.Content();
         P->Collapse(false);
         P->InsertAfter("\r");
         p3::GetClipboard().SetPicture(Pic);
         TN_WordRangeRef R = D.Content();
         R->Collapse(false);
         R->Paste();
       }},
      {"text added after the end",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->Collapse(false);
         R->InsertAfter("Tail.");
       }},
      {"a heading copied and pasted at the end",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         if (!R->FindExecute("#S3#")) return;
         R->Copy();
         TN_WordRangeRef E = D.Content();
         E->Collapse(false);
         E->Paste();
       }},
      {"a bookmark added at the end, the title's deleted",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->SetRange(R->End() - 5, R->End());
         D.AddBookmark("Last", R);
         D.DeleteBookmark("Title");
       }},
      {"a character moved to and a word put there",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->Collapse(true);
         R->Move(N_wdCharacter, 7);
         R->InsertAfter("[x]");
       }},
      {"the end of the story reached and text added",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->SetRange(0, 0);
         R->EndOf(N_wdStory, false);
         R->InsertAfter(" End.");
       }},
      {"a range kept while text goes in before it, then text after the range",
       [](TN_WordDoc& D) {
         TN_WordRangeRef Back = D.Content();
         Back->Collapse(false);
         TN_WordRangeRef Front = D.Content();
         Front->SetRange(0, 0);
         Front->InsertAfter("Front. ");
         Back->InsertAfter(" Back.");
       }},
      {"the second half replaced, the template's table with it",
       [](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->SetRange(R->End() / 2, R->End());
         R->SetText(p3::Ru("Заново."));
       }},
      {"the file inserted at the end",
       [&](TN_WordDoc& D) {
         TN_WordRangeRef R = D.Content();
         R->Collapse(false);
         R->InsertFile(Part);
       }},
  };
  // What a caller reads of the document, in an order that asks a kept
  // answer before a fresh one would differ.
  const auto Probe = [](TN_WordDoc& D) {
    std::vector<std::string> A;
    TN_WordRangeRef All = D.Content();
    const int32_t Len = All->End();
    A.push_back("length " + std::to_string(Len));
    A.push_back("text " + All->Text());
    TN_WordRangeRef Tail = D.Content();
    Tail->SetRange(std::max(0, Len - 12), Len);
    A.push_back("tail " + Tail->Text());
    TN_WordRangeRef F = D.Content();
    A.push_back("found at " + (F->FindExecute("section") ? std::to_string(F->Start()) : std::string("-")));
    const int32_t Tables = D.TableCount();
    A.push_back("tables " + std::to_string(Tables));
    for (int32_t t = 1; t <= Tables; ++t) {
      TN_WordTableRef T = D.Table(t);
      const int32_t Rows = T->RowCount();
      A.push_back("table " + std::to_string(t) + ": " + std::to_string(Rows) + " rows, " + T->CellRange(1, 1)->Text() +
                  " / " + T->CellRange(Rows, 2)->Text());
    }
    for (int32_t b = 1, N = D.BookmarkCount(); b <= N; ++b) {
      const std::string Mark = D.BookmarkName(b);
      TN_WordRangeRef R = D.BookmarkRange(Mark);
      A.push_back("bookmark " + Mark + " " + std::to_string(R->Start()) + ".." + std::to_string(R->End()));
    }
    return A;
  };
  p3::ScopeExit Keep([] { N_SetOfficeKeepsReads(true); });
  std::vector<std::vector<std::string>> Seen[2];
  for (int Kept = 0; Kept < 2; ++Kept) {
    N_SetOfficeKeepsReads(Kept == 1);
    TN_WordDocRef D = Word->AddDocument(TemplateFile);
    Seen[Kept].push_back(Probe(*D));
    for (const auto& S : Steps) {
      S.Do(*D);
      Seen[Kept].push_back(Probe(*D));
    }
    D->SaveAs(Name(Kept ? "kept.odt" : "fresh.odt"));
    D->Close(0);
  }
  ASSERT_EQ(Seen[0].size(), Steps.size() + 1);
  ASSERT_EQ(Seen[1].size(), Seen[0].size());
  for (size_t i = 0; i < Seen[0].size(); ++i) {
    SCOPED_TRACE(i ? Steps[i - 1].What : "the template as it came");
    EXPECT_EQ(Seen[1][i], Seen[0][i]);
    // every step changed something the probes see
    if (i > 0) {
      EXPECT_NE(Seen[0][i], Seen[0][i - 1]);
    }
  }
  // the documents saved are the same too
  std::string Texts[2];
  int32_t Tables[2] = {};
  for (int Kept = 0; Kept < 2; ++Kept) {
    TN_WordDocRef D = Word->OpenDocument(Name(Kept ? "kept.odt" : "fresh.odt"), false, false);
    Texts[Kept] = D->Content()->Text();
    Tables[Kept] = D->TableCount();
    D->Close(0);
  }
  EXPECT_EQ(Texts[1], Texts[0]);
  EXPECT_EQ(Tables[1], Tables[0]);
  EXPECT_GT(Tables[0], 0);
}

// With P3_OFFICE_PROFILE naming a file when the engine starts, the bridge
// counts its calls by kind and writes them there when it ends: a read the
// backend keeps is asked of the engine once until the document changes.
TEST(OfficeProfile, CountsCallsByKind) {
  if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed";
  char Tmpl[] = "/tmp/p3office_profileXXXXXX";
  ASSERT_NE(mkdtemp(Tmpl), nullptr);
  const fs::path Dir = Tmpl;
  p3::ScopeExit Clean([&Dir] {
    unsetenv("P3_OFFICE_PROFILE");
    N_StopOfficeEngine();
    fs::remove_all(Dir);
  });
  N_StopOfficeEngine();
  setenv("P3_OFFICE_PROFILE", (Dir / "calls.txt").c_str(), 1);
  N_SetOfficeCallTimeout(0);
  {
    auto W = N_OfficeWordApp();
    ASSERT_NE(W, nullptr) << N_OfficeEngineError();
    // made from as a template: the engine keeps no lock file beside it
    TN_WordDocRef D = W->AddDocument(std::string(P3_FIXTURES) + "/office/report_template.fodt");
    for (int i = 0; i < 3; ++i) EXPECT_NE(D->Content()->Text().find("Third section."), std::string::npos);
    EXPECT_EQ(D->TableCount(), 1);
    EXPECT_EQ(D->TableCount(), 1);
    D->Table(1)->CellRange(1, 1)->SetText("changed");
    EXPECT_EQ(D->TableCount(), 1);
    EXPECT_NE(D->Content()->Text().find("changed"), std::string::npos);
    D->Close(0);
  }
  N_StopOfficeEngine();
  std::map<std::string, int> Calls;
  std::ifstream In(Dir / "calls.txt");
  ASSERT_TRUE(In.good()) << "no profile written";
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream L(Line);
    std::string Kind, WallKey, BridgeKey, OfficeKey;
    int Count = -1;
    double Wall = -1, Bridge = -1, Office = -1;
    L >> Kind >> Count >> WallKey >> Wall >> BridgeKey >> Bridge >> OfficeKey >> Office;
    EXPECT_TRUE(WallKey == "wall" && BridgeKey == "bridge" && OfficeKey == "office") << Line;
    EXPECT_TRUE(Wall >= 0 && Bridge >= 0 && Office >= 0) << Line;
    Calls[Kind] = Count;
  }
  const std::map<std::string, int> Expected = {
      {"add", 1},         // the document
      {"len", 2},         // its length: asked again only after the cell changed
      {"text", 4},        // every text read is the engine's
      {"tablecount", 2},  // likewise the table count
      {"cellset", 1},     // the change
      {"close", 1},       // and the end
  };
  EXPECT_EQ(Calls, Expected);
}

// The office programs (soffice.bin) below this process that ran while Step
// ran, each once, those that already ran before it left out (the engine
// of the process's other cases): /proc looked at every 25 ms (an office
// that ends to start again runs for 0.2 s at least), a process counted when
// this one is among its first four ancestors (the bridge, the office's
// launcher).
std::set<std::pair<pid_t, std::string>> OfficesRunDuring(const std::function<void()>& Step) {
  const auto Stat = [](pid_t P, std::string& Comm, pid_t& Parent, std::string& Start) {
    std::ifstream In("/proc/" + std::to_string(P) + "/stat");
    std::string S((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const size_t Open = S.find('('), Close = S.rfind(')');
    if (Open == std::string::npos || Close == std::string::npos) return false;
    Comm = S.substr(Open + 1, Close - Open - 1);
    std::istringstream Rest(S.substr(Close + 2));
    std::string Field;
    std::vector<std::string> F;
    while (Rest >> Field) F.push_back(Field);
    if (F.size() < 20 || F[0] == "Z") return false;
    Parent = pid_t(std::stol(F[1]));
    Start = F[19];
    return true;
  };
  // the offices below this process now: pid and start time
  const auto Offices = [&Stat] {
    std::set<std::pair<pid_t, std::string>> R;
    const pid_t Me = getpid();
    std::error_code Ec;
    for (fs::directory_iterator It("/proc", Ec), End; !Ec && It != End; It.increment(Ec)) {
      const std::string N = It->path().filename().string();
      if (N.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string Comm, Start, C, S;
      pid_t Parent = 0;
      const pid_t P = pid_t(std::stol(N));
      std::ifstream Name(It->path() / "comm");
      if (!std::getline(Name, Comm) || Comm != "soffice.bin") continue;  // the name alone first: cheap
      if (!Stat(P, Comm, Parent, Start) || Comm != "soffice.bin") continue;
      for (int Up = 0; Up < 4 && Parent > 1; ++Up) {
        if (Parent == Me) {
          R.emplace(P, Start);
          break;
        }
        if (!Stat(Parent, C, Parent, S)) break;
      }
    }
    return R;
  };
  const auto Before = Offices();
  std::set<std::pair<pid_t, std::string>> Seen;
  std::atomic<bool> Done{false};
  std::thread Watch([&] {
    while (!Done) {
      for (const auto& O : Offices())
        if (!Before.count(O)) Seen.insert(O);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  });
  const p3::ScopeExit Stop([&] {
    Done = true;
    Watch.join();
  });
  Step();
  return Seen;
}

// An engine starts its office once in the new profile it makes: the
// office does not end and start itself again to set the profile up. The
// engine answers and ends.
TEST(OfficeEngineStart, OfficeRunsOnceInItsNewProfile) {
  if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed";
  N_SetOfficeCallTimeout(0);
  TN_OfficeEngine E;
  std::string Error;
  const auto Offices = OfficesRunDuring([&] {
    ASSERT_TRUE(E.Start(Error)) << Error;
    // a call that loads a document: the office is past its start
    const std::string Doc = E.Call({"add", ""}).at(0);
    E.Call({"close", Doc});
  });
  EXPECT_EQ(Offices.size(), 1u) << "the office started " << Offices.size() << " times";
  EXPECT_FALSE(E.Version().empty());
  E.Stop();
  EXPECT_FALSE(E.Alive());
}

}  // namespace
