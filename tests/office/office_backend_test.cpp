// The office backend against a real headless LibreOffice: a report made
// from a template (bookmarks, a table, a table of contents, a picture),
// saved and converted to PDF and read back with poppler's tools; workbooks
// filled and read back in each format; and the faults (a killed or hung
// engine, missing files, unwritable targets, awkward names).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/info_watch.h"
#include "draw/context.h"
#include "draw/office_backend.h"
#include "draw/office_engine.h"
#include "platform/clipboard.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "draw/word_fixture.h"
#include "office/office_fixture.h"
#include "office/sample_data.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteAll(const fs::path& P, const std::string& Bytes) {
  std::ofstream Out(P, std::ios::binary);
  Out << Bytes;
}

// Output of a command run without a shell's help for its arguments: the
// arguments are quoted for sh one by one.
std::string RunTool(const std::vector<std::string>& Args) {
  std::string Cmd;
  for (const auto& A : Args) {
    std::string Q = "'";
    for (char c : A) Q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    Cmd += Q + "' ";
  }
  std::string Out;
  if (FILE* F = popen(Cmd.c_str(), "r")) {
    char Buf[4096];
    size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, F)) > 0) Out.append(Buf, N);
    pclose(F);
  }
  return Out;
}

// The processes of a process group (from /proc).
std::vector<pid_t> GroupMembers(pid_t Group) {
  std::vector<pid_t> R;
  if (Group <= 0) return R;
  for (const auto& E : fs::directory_iterator("/proc")) {
    const std::string N = E.path().filename().string();
    if (N.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string Stat = ReadAll(E.path() / "stat");
    const size_t Close = Stat.rfind(')');
    if (Close == std::string::npos) continue;
    std::istringstream In(Stat.substr(Close + 2));
    char State;
    pid_t PPid, PGrp;
    In >> State >> PPid >> PGrp;
    if (PGrp == Group && State != 'Z') R.push_back(pid_t(std::stoi(N)));
  }
  return R;
}

// Waits up to 30 s for the group to end.
bool GroupEnded(pid_t Group) {
  for (int i = 0; i < 300; ++i) {
    if (GroupMembers(Group).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

using p3test::OfficeTest;

TEST_F(OfficeTest, ReportFromTemplateSavedAsDocxAndPdf) {
  TN_WordDocRef D = Word->AddDocument(TemplateFile);
  ASSERT_EQ(Word->DocumentCount(), 1);
  // bookmarks of the template, by index and by name
  ASSERT_EQ(D->BookmarkCount(), 2);
  std::vector<std::string> Marks = {D->BookmarkName(1), D->BookmarkName(2)};
  std::sort(Marks.begin(), Marks.end());
  EXPECT_EQ(Marks, (std::vector<std::string>{"Pic", "Title"}));
  TN_WordRangeRef T = D->BookmarkRange("Title");
  EXPECT_EQ(T->Text(), "TITLE");
  T->SetText(p3::Ru("Атлас региона"));
  EXPECT_EQ(T->End() - T->Start(), int32_t(p3::Ru("Атлас региона").size()));
  EXPECT_EQ(D->Content()->Text().substr(size_t(T->Start()), size_t(T->End() - T->Start())), p3::Ru("Атлас региона"));
  // the section headings by find
  for (int i = 1; i <= 3; ++i) {
    TN_WordRangeRef R = D->Content();
    ASSERT_TRUE(R->FindExecute("#S" + std::to_string(i) + "#")) << i;
    R->SetText(p3::Ru("Раздел ") + std::to_string(i) + p3::Ru(" Карты"));
  }
  TN_WordRangeRef Miss = D->Content();
  EXPECT_FALSE(Miss->FindExecute("#S4#"));
  // the table
  ASSERT_EQ(D->TableCount(), 1);
  TN_WordTableRef Tab = D->Table(1);
  EXPECT_EQ(Tab->CellRange(2, 1)->Text(), "A2");
  const std::vector<std::vector<std::string>> Cells = {{p3::Ru("Район"), p3::Ru("Население")}, {"Kirov", "1234"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) Tab->CellRange(r + 1, c + 1)->SetText(Cells[r][c]);
  EXPECT_EQ(Tab->CellRange(2, 2)->Text(), "1234");
  // a picture from the clipboard at the picture bookmark
  p3::ClipboardPicture Pic;
  Pic.Width = 120, Pic.Height = 80;
  Pic.Pixels.assign(size_t(Pic.Width * Pic.Height), 0xFFFF0000u);
  p3::GetClipboard().SetPicture(Pic);
  D->BookmarkRange("Pic")->Paste();
  // a bookmark added and one deleted, a variable, the contents
  TN_WordRangeRef End = D->Content();
  End->Collapse(false);
  End->InsertAfter(p3::Ru("Конец."));
  D->AddBookmark("EndMark", End);
  D->DeleteBookmark("Title");
  EXPECT_EQ(D->BookmarkCount(), 2);
  EXPECT_EQ(D->BookmarkRange("EndMark")->Text(), p3::Ru("Конец."));
  D->SetVariable("Atlas", p3::Ru("Кировская область"));
  ASSERT_EQ(D->TOCCount(), 1);
  D->UpdateTOC(1);
  EXPECT_FALSE(D->Saved());

  const std::string Docx = Name("report.docx"), Pdf = Name("report.pdf");
  D->SaveAs(Docx);
  D->SaveAs(Pdf);
  D->Close(0);
  EXPECT_EQ(Word->DocumentCount(), 0);
  // the saved document keeps its variable and bookmarks
  TN_WordDocRef Again = Word->OpenDocument(Docx, false, false);
  EXPECT_EQ(Again->Variable("Atlas"), p3::Ru("Кировская область"));
  EXPECT_EQ(Again->BookmarkRange("EndMark")->Text(), p3::Ru("Конец."));
  EXPECT_EQ(Again->Table(1)->CellRange(1, 2)->Text(), p3::Ru("Население"));
  Again->Close(0);
  // the PDF: texts at their places, the contents with page numbers
  const std::string Text = RunTool({"pdftotext", "-layout", (Dir / "report.pdf").string(), "-"});
  EXPECT_NE(Text.find("Атлас региона"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Население"), std::string::npos);
  EXPECT_NE(Text.find("Конец."), std::string::npos);
  std::vector<std::string> Pages;
  {
    std::string P;
    for (char c : Text) {
      if (c == '\f')
        Pages.push_back(P), P.clear();
      else
        P += c;
    }
    if (!P.empty()) Pages.push_back(P);
  }
  ASSERT_GE(Pages.size(), 4u) << Text;
  for (int i = 1; i <= 3; ++i) {
    // section i begins page i + 1 and its contents line names that page
    const std::string Head = "Раздел " + std::to_string(i) + " Карты";
    EXPECT_NE(Pages[size_t(i)].find(Head), std::string::npos) << i;
    const size_t L = Pages[0].find(Head);
    ASSERT_NE(L, std::string::npos) << "contents line " << i << "\n" << Pages[0];
    const std::string Line = Pages[0].substr(L, Pages[0].find('\n', L) - L);
    EXPECT_EQ(Line.substr(Line.find_last_not_of(" 0123456789") + 1).find(std::to_string(i + 1)), 0u) << Line;
  }
  // the first page as a picture: the red picture is on it
  fs::create_directories(P3_ARTIFACTS_DIR);
  const fs::path Png = fs::path(P3_ARTIFACTS_DIR) / "office_report_page1";
  RunTool({"pdftoppm", "-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", (Dir / "report.pdf").string(),
           Png.string()});
  RunTool({"pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-singlefile", (Dir / "report.pdf").string(),
           (Dir / "p1").string()});
  const std::string Ppm = ReadAll(Dir / "p1.ppm");
  ASSERT_GT(Ppm.size(), 20u);
  std::istringstream In(Ppm);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  In >> Magic >> W >> H >> Max;
  In.get();
  const std::string Px = Ppm.substr(size_t(In.tellg()));
  int Red = 0;
  for (size_t i = 0; i + 2 < Px.size(); i += 3)
    if (uint8_t(Px[i]) > 200 && uint8_t(Px[i + 1]) < 60 && uint8_t(Px[i + 2]) < 60) ++Red;
  EXPECT_GT(Red, 100) << "no picture on the first page";
}

TEST_F(OfficeTest, WorkbookFilledAndReadBackInEachFormat) {
  auto Excel = N_OfficeExcelApp();
  ASSERT_NE(Excel, nullptr);
  for (const char* Ext : {".xlsx", ".ods", ".xls"}) {
    SCOPED_TRACE(Ext);
    WriteAll(Dir / "start.csv", "x\n");
    TN_WorkbookRef B = Excel->OpenWorkbook(Name("start.csv"));
    TN_ExcelSheetRef S = B->Sheet(1);
    EXPECT_EQ(S->Type(), N_xlWorksheet);
    S->Cells(1, 1)->SetValue(p3::Ru("Район"));
    S->Cells(1, 2)->SetValue(p3::Ru("Доля"));
    S->Cells(2, 1)->SetValue("Kirov");
    S->Cells(2, 2)->SetDouble(12.5);
    S->Cells(3, 2)->SetValue("7");
    const std::string File = Name(std::string("book") + Ext);
    B->SaveAs(File);
    B->Close();
    TN_WorkbookRef R = Excel->OpenWorkbook(File);
    TN_ExcelSheetRef RS = R->SheetByName(R->Sheet(1)->Name());
    EXPECT_EQ(Excel->ActiveSheet()->Name(), RS->Name());
    EXPECT_EQ(RS->Cells(1, 1)->Text(), p3::Ru("Район"));
    EXPECT_EQ(RS->Cells(2, 2)->Text(), "12.5");
    EXPECT_EQ(RS->Cells(3, 2)->Text(), "7");
    RS->CopyUsedRange();
    EXPECT_EQ(p3::GetClipboard().GetText8(), p3::Ru("Район\tДоля\nKirov\t12.5\n\t7\n"));
    // pasted back below: the cells come back as they were
    RS->Cells(5, 1)->Paste();
    EXPECT_EQ(RS->Cells(6, 2)->Text(), "12.5");
    R->Close();
  }
  EXPECT_EQ(Excel->WorkbookCount(), 0);
}

// The sample's indicators (data/sample/indicators.csv: every indicator's
// line, its ID and its values by territory) pasted into a workbook of the engine,
// saved as .xlsx and .ods and opened again: every cell reads back as the
// table has it (numbers as numbers, an empty cell empty).
TEST_F(OfficeTest, SampleIndicatorsWorkbookReadsBackCellByCell) {
  auto Excel = N_OfficeExcelApp();
  ASSERT_NE(Excel, nullptr);
  std::vector<std::vector<std::string>> Want = p3test::SampleTableLines("D");
  ASSERT_GE(Want.size(), 10u);
  std::string Text;  // the program's clipboard text: CP1251, TAB and CR LF
  for (auto& L : Want) {
    L.erase(L.begin() + 2, L.begin() + 6);  // type, ID, then the values by code
    for (size_t c = 0; c < L.size(); ++c) Text += (c ? "\t" : "") + p3::Utf8ToCp1251(L[c]);
    Text += "\r\n";
  }
  for (const char* Ext : {".xlsx", ".ods"}) {
    SCOPED_TRACE(Ext);
    TN_WorkbookRef B = Excel->AddWorkbook("");
    p3::GetClipboard().SetText8(Text);
    B->Sheet(1)->Cells(1, 1)->Paste();
    const std::string File = Name(std::string("indicators") + Ext);
    B->SaveAs(File);
    B->Close();
    TN_WorkbookRef R = Excel->OpenWorkbook(File);
    R->Sheet(1)->CopyUsedRange();
    R->Close();
    std::istringstream In(p3::Cp1251ToUtf8(p3::GetClipboard().GetText8()));
    size_t Row = 0, Cells = 0;
    for (std::string Line; std::getline(In, Line); ++Row) {
      ASSERT_LT(Row, Want.size()) << Line;
      std::vector<std::string> Got;
      std::stringstream Ls(Line);
      for (std::string C; std::getline(Ls, C, '\t');) Got.push_back(C);
      Got.resize(Want[Row].size());
      for (size_t c = 0; c < Want[Row].size(); ++c, ++Cells) {
        const std::string& W = Want[Row][c];
        char* End = nullptr;
        const double V = std::strtod(W.c_str(), &End);
        if (!W.empty() && End && !*End)  // a number: its value
          EXPECT_DOUBLE_EQ(std::strtod(Got[c].c_str(), nullptr), V) << Row + 1 << "," << c + 1 << " " << Got[c];
        else
          EXPECT_EQ(Got[c], W) << Row + 1 << "," << c + 1;
      }
    }
    EXPECT_EQ(Row, Want.size());
    EXPECT_GT(Cells, 2000u);
  }
  EXPECT_EQ(Excel->WorkbookCount(), 0);
}

// What the template rows of the Word fragments and the workbooks from a
// template ask of the engine: a table's size, rows inserted below a row,
// the font of a range read and given (Word's colour order), a new workbook
// with and without a template.
TEST_F(OfficeTest, TableRowsFontsAndNewWorkbooks) {
  TN_WordDocRef D = Word->AddDocument(TemplateFile);
  TN_WordTableRef Tab = D->Table(1);
  const int32_t Rows = Tab->RowCount(), Cols = Tab->ColumnCount();
  ASSERT_GE(Rows, 2);
  ASSERT_GE(Cols, 2);
  Tab->InsertRowsBelow(1, 3);
  EXPECT_EQ(Tab->RowCount(), Rows + 3);
  EXPECT_EQ(Tab->ColumnCount(), Cols);
  EXPECT_EQ(Tab->CellRange(2, 1)->Text(), "");
  EXPECT_EQ(Tab->CellRange(5, 1)->Text(), "A2");  // the old second row, moved down
  TN_WordRangeRef T = D->BookmarkRange("Title");
  TN_WordFont F;
  F.Name = "Liberation Serif";
  F.Size = 17;
  F.Bold = true;
  F.Italic = true;
  F.Color = 0x0000FF;  // red in Word's order
  T->SetFont(F, true);
  TN_WordFont Got = T->Font();
  EXPECT_EQ(Got.Name, F.Name);
  EXPECT_FLOAT_EQ(Got.Size, 17);
  EXPECT_TRUE(Got.Bold);
  EXPECT_TRUE(Got.Italic);
  EXPECT_EQ(Got.Color, 0x0000FF);
  F.Color = 0xFF0000;  // not given: the colour stays
  F.Bold = false;
  T->SetFont(F, false);
  Got = T->Font();
  EXPECT_FALSE(Got.Bold);
  EXPECT_EQ(Got.Color, 0x0000FF);
  D->Close(false);

  auto Excel = N_OfficeExcelApp();
  ASSERT_NE(Excel, nullptr);
  TN_WorkbookRef B = Excel->AddWorkbook("");
  B->Sheet(1)->Cells(1, 1)->SetValue("seed");
  const std::string File = Name("template.ods");
  B->SaveAs(File);
  B->Close();
  TN_WorkbookRef C = Excel->AddWorkbook(File);
  EXPECT_EQ(C->Sheet(1)->Cells(1, 1)->Text(), "seed");
  C->Close();
  EXPECT_EQ(Excel->WorkbookCount(), 0);
}

// Table rows as one range, as a Word fragment's template row uses them:
// its font read, rows inserted below it, the pasted text of TAB-separated
// cells and CR LF-separated rows filling the cells, the font given to all.
TEST_F(OfficeTest, RowsRangeFilledFromText) {
  TN_WordDocRef D = Word->AddDocument(TemplateFile);
  TN_WordTableRef Tab = D->Table(1);
  TN_WordFont Template;
  Template.Name = "Liberation Mono";
  Template.Size = 9;
  Template.Bold = true;
  Template.Color = 0x00FF00;
  Tab->RowsRange(2, 2)->SetFont(Template, true);
  const TN_WordFont Read = Tab->RowsRange(2, 2)->Font();
  EXPECT_EQ(Read.Name, Template.Name);
  EXPECT_FLOAT_EQ(Read.Size, 9);
  EXPECT_TRUE(Read.Bold);
  EXPECT_EQ(Read.Color, 0x00FF00);
  Tab->InsertRowsBelow(1, 3);  // rows: A1 B1 / 3 empty / A2 B2
  ASSERT_EQ(Tab->RowCount(), 5);
  struct Case {
    const char* What;
    std::string Text;
    int32_t First, Last;
    std::vector<std::vector<std::string>> Rows;  // all five rows after the paste
  };
  const std::string Rayon = p3::Ru("Район");
  const std::vector<Case> Cases = {
      {"two full rows", "x\ty\r\nz\tw", 2, 3, {{"A1", "B1"}, {"x", "y"}, {"z", "w"}, {"", ""}, {"A2", "B2"}}},
      {"a short line empties the rest of its row", "only", 3, 3,
       {{"A1", "B1"}, {"x", "y"}, {"only", ""}, {"", ""}, {"A2", "B2"}}},
      {"lines past the last row are left out", "a\tb\r\nc\td", 4, 4,
       {{"A1", "B1"}, {"x", "y"}, {"only", ""}, {"a", "b"}, {"A2", "B2"}}},
      {"rows past the last line keep their cells", "p\tq", 2, 4,
       {{"A1", "B1"}, {"p", "q"}, {"only", ""}, {"a", "b"}, {"A2", "B2"}}},
      {"cells past the last column are left out", Rayon + "\t12\textra\r\n\t7\r\n", 3, 5,
       {{"A1", "B1"}, {"p", "q"}, {Rayon, "12"}, {"", "7"}, {"", ""}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    p3::GetClipboard().SetText8(C.Text);
    TN_WordRangeRef Rows = Tab->RowsRange(C.First, C.Last);
    Rows->Select();
    Rows->Paste();
    for (int32_t r = 1; r <= 5; ++r)
      for (int32_t c = 1; c <= 2; ++c)
        EXPECT_EQ(Tab->CellRange(r, c)->Text(), C.Rows[size_t(r - 1)][size_t(c - 1)]) << r << "," << c;
  }
  EXPECT_EQ(Tab->RowsRange(2, 3)->Text(), "p\tq\r\n" + Rayon + "\t12");
  // the template row's font given to the filled rows, empty cells too;
  // without the colour the cells keep theirs
  TN_WordRangeRef Rows = Tab->RowsRange(2, 5);
  Rows->SetFont(Template, true);
  Template.Color = 0xFF0000;
  Template.Italic = true;
  Rows->SetFont(Template, false);
  for (int32_t r = 2; r <= 5; ++r) {
    const TN_WordFont F = Tab->RowsRange(r, r)->Font();
    EXPECT_EQ(F.Name, Template.Name) << r;
    EXPECT_TRUE(F.Bold && F.Italic) << r;
    EXPECT_EQ(F.Color, 0x00FF00) << r;
  }
  EXPECT_NE(Tab->RowsRange(1, 1)->Font().Name, Template.Name);
  // rows outside the table: a clear message, nothing changed
  for (auto [First, Last] : {std::pair{0, 1}, std::pair{3, 2}, std::pair{5, 6}}) {
    std::string Message;
    try {
      Tab->RowsRange(First, Last)->SetText("bad");
    } catch (const EOfficeError& E) {
      Message = E.Message();
    }
    EXPECT_NE(Message.find("no rows"), std::string::npos) << First << "-" << Last << ": " << Message;
  }
  EXPECT_EQ(Tab->CellRange(5, 2)->Text(), "");
  EXPECT_EQ(Tab->CellRange(1, 1)->Text(), "A1");
  // the filled rows are kept in the saved document
  D->SaveAs(Name("rows.docx"));
  D->Close(0);
  TN_WordDocRef Again = Word->OpenDocument(Name("rows.docx"), false, false);
  EXPECT_EQ(Again->Table(1)->RowsRange(3, 4)->Text(), Rayon + "\t12\r\n\t7");
  Again->Close(0);
}

// A file inserted at the end of a document, in each kind the program's
// fragments come in (the flat XML kind goes through the engine as .odt):
// its text, table and contents follow the document's own text.
TEST_F(OfficeTest, InsertFileOfEachKind) {
  TN_WordDocRef Src = Word->OpenDocument(TemplateFile, false, false);
  for (const char* Ext : {".odt", ".docx", ".doc"}) Src->SaveAs(Name(std::string("part") + Ext));
  Src->Close(0);
  ASSERT_TRUE(fs::exists(Dir / "part.doc"));
  const std::vector<std::string> Files = {TemplateFile, Name("part.odt"), Name("part.docx"), Name("part.doc")};
  for (const auto& F : Files) {
    SCOPED_TRACE(F);
    TN_WordDocRef D = Word->AddDocument("");
    D->Content()->SetText("Head.");
    TN_WordRangeRef End = D->Content();
    End->Collapse(false);
    End->InsertFile(F);
    const std::string Text = D->Content()->Text();
    EXPECT_EQ(Text.rfind("Head.", 0), 0u) << Text;
    EXPECT_NE(Text.find("Third section."), std::string::npos) << Text;
    EXPECT_LT(Text.find("Head."), Text.find("First section."));
    EXPECT_EQ(D->TableCount(), 1);
    D->Close(0);
  }
}

// A flat XML text document with a paragraph per picture, each a link to
// the address given (nothing of the picture is held in the file).
std::string LinkedPicturesDocument(const std::vector<std::string>& Hrefs) {
  std::string Body;
  for (size_t I = 0; I < Hrefs.size(); ++I)
    Body += "<text:p>Picture " + std::to_string(I + 1) + "<draw:frame draw:name=\"p" + std::to_string(I + 1) +
            "\" text:anchor-type=\"as-char\" svg:width=\"2cm\" svg:height=\"2cm\"><draw:image xlink:href=\"" +
            Hrefs[I] + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.3\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>" +
         Body + "</office:text></office:body></office:document>\n";
}

// A template and a fragment whose pictures are links: to a web address (a
// listening socket of the test on the loopback address), to a picture
// inside the file's own folder and to one outside it. The engine asks the
// address nothing; the local pictures inside their folders are taken into
// the document, the others dropped with a warning each in the info log;
// the saved .docx links to nothing outside itself, and opened again and
// printed it shows the two pictures taken in.
TEST_F(OfficeTest, LinkedPicturesNeverReachTheNetwork) {
  const int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(Listener, 0);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  ASSERT_EQ(listen(Listener, 8), 0);
  socklen_t Len = sizeof Addr;
  ASSERT_EQ(getsockname(Listener, reinterpret_cast<sockaddr*>(&Addr), &Len), 0);
  const std::string Web = "http://127.0.0.1:" + std::to_string(ntohs(Addr.sin_port));
  const std::string Png = ReadAll(fs::path(P3_FIXTURES) / "comp" / "legend-default.png");
  ASSERT_FALSE(Png.empty());
  fs::create_directories(Dir / "fragment");
  for (const char* P : {"template/inside.png", "fragment/inside.png", "outside.png"}) WriteAll(Dir / P, Png);
  WriteAll(Dir / "template" / "linked.fodt",
           LinkedPicturesDocument({Web + "/template.png", "inside.png", "../outside.png"}));
  WriteAll(Dir / "fragment" / "part.fodt", LinkedPicturesDocument({Web + "/fragment.png", "inside.png"}));

  const fs::path Log = Dir / "log.txt";
  TK_InfoWatch Watch(0, Log.string(), nullptr);
  TK_InfoWatch* const Before = K_InfoWatch;
  K_InfoWatch = &Watch;
  const p3::ScopeExit PutBack([Before] { K_InfoWatch = Before; });
  TN_WordDocRef D = Word->AddDocument(Name("template/linked.fodt"));
  TN_WordRangeRef End = D->Content();
  End->Collapse(false);
  End->InsertFile(Name("fragment/part.fodt"));
  D->SaveAs(Name("linked.docx"));
  D->Close(0);
  K_InfoWatch = Before;

  // no request came (any would have come while the files were loaded)
  pollfd P{Listener, POLLIN, 0};
  EXPECT_EQ(poll(&P, 1, 500), 0) << "the engine asked " << Web;
  close(Listener);
  const std::string Rels = RunTool({"unzip", "-p", (Dir / "linked.docx").string(), "word/_rels/document.xml.rels"});
  ASSERT_NE(Rels.find("Relationships"), std::string::npos) << Rels;
  EXPECT_EQ(Rels.find("TargetMode=\"External\""), std::string::npos) << Rels;
  const std::string Logged = p3::Cp1251ToUtf8(ReadAll(Log));
  for (const std::string& Dropped : {Web + "/template.png", Web + "/fragment.png", std::string("outside.png")})
    EXPECT_NE(Logged.find(Dropped), std::string::npos) << Dropped << "\n" << Logged;
  EXPECT_EQ(Logged.find("inside.png"), std::string::npos) << Logged;
  // the document as its reader gets it: the two pictures taken in
  TN_WordDocRef Again = Word->OpenDocument(Name("linked.docx"), false, false);
  Again->SaveAs(Name("linked.pdf"));
  Again->Close(0);
  const std::string Images = RunTool({"pdfimages", "-list", (Dir / "linked.pdf").string()});
  size_t Count = 0;
  std::istringstream Lines(Images);
  for (std::string L; std::getline(Lines, L);)
    if (L.find(" image ") != std::string::npos) ++Count;
  EXPECT_EQ(Count, 2u) << Images;
}

// A file another engine (another run of the program) has open for writing
// opens read-only here, as Word opens a file in use: it reads as the file,
// takes edits and saves them under another name, and the file stays as it
// was. A file the other engine only made a document from, or one open
// nowhere else, opens for writing (the engine's lock file beside it).
TEST_F(OfficeTest, FileOpenForWritingElsewhereOpensReadOnly) {
  struct Case {
    const char* What;
    const char* OtherCall;  // what the other engine did with the file first
    bool ReadOnly;
  };
  const Case Cases[] = {
      {"open for writing in another engine", "open", true},
      {"a new document made from it in another engine", "add", false},
      {"open nowhere else", nullptr, false},
  };
  TN_OfficeEngine Other;
  std::string Error;
  ASSERT_TRUE(Other.Start(Error)) << Error;
  const fs::path Lock = Dir / "template" / ".~lock.report_template.fodt#";
  const std::string Bytes = ReadAll(TemplateFile);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string OtherDoc;
    if (C.OtherCall) OtherDoc = Other.Call({C.OtherCall, TemplateFile}).at(0);
    ASSERT_EQ(fs::exists(Lock), C.ReadOnly);
    TN_WordDocRef D = Word->OpenDocument(TemplateFile, false, false);
    EXPECT_EQ(D->BookmarkCount(), 2);
    EXPECT_NE(D->Content()->Text().find("Third section."), std::string::npos);
    D->BookmarkRange("Title")->SetText("EDITED");
    D->SaveAs(Name("edited.odt"));
    if (C.OtherCall) Other.Call({"close", OtherDoc});
    // a document open read-only leaves no lock file; one open for writing does
    EXPECT_EQ(fs::exists(Lock), !C.ReadOnly);
    D->Close(0);
    EXPECT_FALSE(fs::exists(Lock));
    EXPECT_EQ(ReadAll(TemplateFile), Bytes);
    TN_WordDocRef Saved = Word->OpenDocument(Name("edited.odt"), false, false);
    EXPECT_EQ(Saved->BookmarkRange("Title")->Text(), "EDITED");
    Saved->Close(0);
    fs::remove(Dir / "edited.odt");
  }
  Other.Stop();
}

TEST_F(OfficeTest, AwkwardNamesAreData) {
  // blanks, quotes, Cyrillic letters, a percent sign and a hash
  const std::string Utf8 = "my \"doc\" 'q' Отчёт %20 #1.odt";
  TN_WordDocRef D = Word->AddDocument(TemplateFile);
  D->BookmarkRange("Title")->SetText("NAMED");
  D->SaveAs(Name(Utf8));
  D->Close(0);
  ASSERT_TRUE(fs::exists(Dir / Utf8));
  TN_WordDocRef R = Word->OpenDocument(Name(Utf8), false, false);
  EXPECT_EQ(R->Name(), p3::Utf8ToCp1251(Utf8));
  EXPECT_EQ(R->BookmarkRange("Title")->Text(), "NAMED");
  R->Close(0);
  // nothing else was written into the folder
  int Files = 0;
  for (auto& E : fs::directory_iterator(Dir)) Files += E.is_regular_file();
  EXPECT_EQ(Files, 1);
}

TEST_F(OfficeTest, FailedSavesLeaveTheOldFile) {
  struct Case {
    const char* What;
    std::string Target;                            // relative to the folder
    std::function<bool(const fs::path&)> Prepare;  // false: the case cannot be made here
  };
  const std::string Old = "old contents";
  const std::vector<Case> Cases = {
      {"read-only folder", "ro/old.docx",
       [&](const fs::path& D) {
         fs::create_directories(D / "ro");
         WriteAll(D / "ro/old.docx", Old);
         chmod((D / "ro").c_str(), 0555);
         return access((D / "ro").c_str(), W_OK) != 0;  // not for a superuser
       }},
      {"target is a folder", "dir.docx",
       [&](const fs::path& D) {
         fs::create_directories(D / "dir.docx");
         WriteAll(D / "dir.docx/keep", Old);
         return true;
       }},
      {"missing folder", "none/old.docx", [](const fs::path&) { return true; }},
      {"unknown type", "old.xyz",
       [&](const fs::path& D) {
         WriteAll(D / "old.xyz", Old);
         return true;
       }},
  };
  TN_WordDocRef D = Word->AddDocument(TemplateFile);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    if (!C.Prepare(Dir)) continue;
    std::string Message;
    try {
      D->SaveAs(Name(C.Target));
    } catch (const EOfficeError& E) {
      Message = E.Message();
      EXPECT_FALSE(E.Dead);
    }
    EXPECT_FALSE(Message.empty());
    const fs::path P = Dir / C.Target;
    if (fs::is_regular_file(P)) {
      EXPECT_EQ(ReadAll(P), Old);
    }
    if (fs::is_directory(P)) {
      EXPECT_EQ(ReadAll(P / "keep"), Old);
    }
    // no temporary file stays behind
    for (auto& E : fs::recursive_directory_iterator(Dir))
      EXPECT_EQ(E.path().filename().string().rfind(".~", 0), std::string::npos) << E.path();
  }
  // the engine goes on
  D->SaveAs(Name("fine.docx"));
  EXPECT_TRUE(fs::exists(Dir / "fine.docx"));
  D->Close(0);
}

// A user saving into a folder they may not write. A superuser may write
// anywhere, so run as one, the test saves in a child process that has given
// up its rights for those of "nobody"; the engine the child starts makes
// its profile in the child's own temporary folder. The child works in a
// folder its user may not enter (as one started from another user's home
// does), wherever the test program lies. It reports what it found on its
// standard error and by its exit status.
TEST(OfficeAsUser, ReadOnlyFolderKeepsTheOldFile) {
  if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed";
  const bool Root = geteuid() == 0;
  const passwd* Nobody = Root ? getpwnam("nobody") : nullptr;
  if (Root && !Nobody) GTEST_SKIP() << "running as root and there is no user \"nobody\" to give the rights up to";
  const uid_t Uid = Nobody ? Nobody->pw_uid : geteuid();
  const gid_t Gid = Nobody ? Nobody->pw_gid : getegid();
  // The child (a new run of this test program) finds the folder the parent made.
  const char* const kDirVar = "P3_OFFICE_USER_CASE_DIR";
  const char* Given = getenv(kDirVar);
  fs::path Dir;
  const std::string Old = "old contents\n";
  if (Given) {
    Dir = Given;
  } else {
    char Tmpl[] = "/tmp/p3office_userXXXXXX";
    ASSERT_NE(mkdtemp(Tmpl), nullptr);
    Dir = Tmpl;
    fs::create_directories(Dir / "ro");
    fs::create_directories(Dir / "home");
    fs::create_directories(Dir / "ok");
    fs::create_directories(Dir / "shut");
    WriteAll(Dir / "ro/old.docx", Old);
    chmod(Dir.c_str(), 0755);
    chmod((Dir / "ro/old.docx").c_str(), 0644);
    chmod((Dir / "ro").c_str(), 0555);
    ASSERT_EQ(chown((Dir / "home").c_str(), Uid, Gid), 0);
    ASSERT_EQ(chown((Dir / "ok").c_str(), Uid, Gid), 0);
    setenv(kDirVar, Dir.c_str(), 1);
  }
  const auto Child = [&]() -> int {
    int Faults = 0;
    const auto Fault = [&Faults](const std::string& What) {
      std::fprintf(stderr, "FAULT: %s\n", What.c_str());
      ++Faults;
    };
    if (chdir((Dir / "shut").c_str()) != 0 || chmod(".", 0) != 0) return 13;
    if (Root && (setgroups(0, nullptr) != 0 || setgid(Gid) != 0 || setuid(Uid) != 0)) return 10;
    if (access((Dir / "ro").c_str(), W_OK) == 0) return 11;  // the case cannot be made
    if (access((Dir / "shut").c_str(), X_OK) == 0) return 14;
    setenv("TMPDIR", (Dir / "home").c_str(), 1);
    setenv("HOME", (Dir / "home").c_str(), 1);
    N_SetOfficeCallTimeout(0);
    auto W = N_OfficeWordApp();
    if (!W) {
      std::fprintf(stderr, "no engine: %s\n", N_OfficeEngineError().c_str());
      return 12;
    }
    const pid_t Group = N_OfficeEnginePid();
    {
      TN_WordDocRef D = W->AddDocument("");
      D->Content()->SetText("new text");
      std::string Message;
      bool Dead = true;
      try {
        D->SaveAs((Dir / "ro/old.docx").string());
      } catch (const EOfficeError& E) {
        Message = E.Message();
        Dead = E.Dead;
      }
      std::fprintf(stderr, "read-only folder refused: %s\n", Message.c_str());
      if (Message.find("old.docx") == std::string::npos) Fault("the message does not name the file");
      if (Dead) Fault("the engine was taken for dead");
      if (ReadAll(Dir / "ro/old.docx") != Old) Fault("the old file changed");
      for (auto& E : fs::directory_iterator(Dir / "ro"))
        if (E.path().filename() != "old.docx") Fault("left behind: " + E.path().string());
      // the engine goes on where the user may write
      D->SaveAs((Dir / "ok/new.docx").string());
      if (!fs::is_regular_file(Dir / "ok/new.docx")) Fault("the engine did not go on");
      D->Close(0);
    }
    W.reset();
    N_StopOfficeEngine();
    if (!GroupEnded(Group)) Fault("the engine's processes are still running");
    for (auto& E : fs::directory_iterator(Dir / "home"))
      if (E.path().filename().string().rfind("p3office", 0) == 0) Fault("profile left: " + E.path().string());
    return Faults ? 1 : 0;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without this one's engine
  EXPECT_EXIT(std::_Exit(Child()), testing::ExitedWithCode(0), "read-only folder refused: [^\n]*old\\.docx");
  unsetenv(kDirVar);
  EXPECT_EQ(ReadAll(Dir / "ro/old.docx"), Old);
  EXPECT_TRUE(fs::is_regular_file(Dir / "ok/new.docx"));
  chmod((Dir / "ro").c_str(), 0700);
  chmod((Dir / "shut").c_str(), 0700);
  fs::remove_all(Dir);
}

TEST_F(OfficeTest, MissingFilesGiveClearMessages) {
  for (const char* F : {"no such template.dotx", "absent.docx"}) {
    SCOPED_TRACE(F);
    std::string Message;
    try {
      if (std::string(F).find("template") != std::string::npos)
        Word->AddDocument(Name(F));
      else
        Word->OpenDocument(Name(F), false, false);
    } catch (const EOfficeError& E) {
      Message = E.Message();
    }
    EXPECT_NE(Message.find(F), std::string::npos) << Message;
    EXPECT_EQ(Word->DocumentCount(), 0);
  }
}

// The engine killed, or stopped so that it hangs, in the middle of a run:
// the run ends with a clear message, the old file stays, the whole process
// group is gone, and the next run starts a new engine.
TEST_F(OfficeTest, DeadOrHungEngineEndsTheRun) {
  for (int Signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(Signal == SIGKILL ? "killed" : "hung");
    auto W = N_OfficeWordApp();
    ASSERT_NE(W, nullptr) << N_OfficeEngineError();
    WriteAll(Dir / "out.docx", "old file");
    TN_WordDocRef D = W->AddDocument(TemplateFile);
    const pid_t Group = N_OfficeEnginePid();
    ASSERT_GT(Group, 0);
    // the office itself (not the bridge, the group's leader)
    for (pid_t P : GroupMembers(Group))
      if (P != Group) kill(P, Signal);
    // a stopped office never answers: the shortest limit shows the hang
    if (Signal == SIGSTOP) N_SetOfficeCallTimeout(1000);
    std::string Message;
    bool Dead = false;
    try {
      D->BookmarkRange("Title")->SetText("X");
      D->SaveAs(Name("out.docx"));
    } catch (const EOfficeError& E) {
      Message = E.Message();
      Dead = E.Dead;
    }
    N_SetOfficeCallTimeout(0);
    EXPECT_TRUE(Dead);
    EXPECT_NE(Message.find("LibreOffice"), std::string::npos) << Message;
    EXPECT_EQ(ReadAll(Dir / "out.docx"), "old file");
    EXPECT_TRUE(GroupEnded(Group));
    EXPECT_EQ(N_OfficeEnginePid(), 0);
    // the next run, also through the application the run held
    TN_WordDocRef Again = W->AddDocument(TemplateFile);
    EXPECT_EQ(W->DocumentCount(), 1);
    Again->Close(0);
    Word = N_OfficeWordApp();
    ASSERT_NE(Word, nullptr) << N_OfficeEngineError();
    EXPECT_NE(N_OfficeEnginePid(), Group);
    TN_WordDocRef Next = Word->AddDocument(TemplateFile);
    Next->SaveAs(Name("out.docx"));
    Next->Close(0);
    EXPECT_NE(ReadAll(Dir / "out.docx"), "old file");
  }
}

// The drawing context's Word start through the backend the program's
// start-up installs: the settings ask for macros (flag 1) and name a macro
// template, the backend runs none, so the run goes on without them.
struct ContextOnBackend : p3test::WordTest {};

TEST_F(ContextOnBackend, WordStartsWithoutMacros) {
  if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed";
  Flags(N_wfVBA | N_wfWin32API, 3);
  ini.WriteString("WordTemplates", "1", sysDir + "Main.dot");
  p3test::HooksScope<TN_OfficeHooks> Real(N_SetOfficeHooks, TN_OfficeHooks{});
  ASSERT_TRUE(N_InstallOfficeBackend());
  TN_GlobCont G;
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed) << N_OfficeEngineError();
  EXPECT_EQ(G.GCWordFlags & N_wfVBA, 0);
  EXPECT_GE(G.GCWordVersion, 8);
  EXPECT_EQ(G.GCParamsStrMode, 0);
  EXPECT_EQ(G.GCWordServer->DocumentCount(), 0);
  EXPECT_EQ(G.GCWordServer->AddInCount(), 0);
}

// A suite of its own, registered after the others of this file: GoogleTest
// runs it after them in its process, where the next case that wants the
// engine is the one that starts its own (OfficeProfile.CountsCallsByKind),
// so that stopping the process's engine here costs no start of another.
using OfficeEngineEnd = OfficeTest;

TEST_F(OfficeEngineEnd, EngineEndsWithItsGroup) {
  const pid_t Group = N_OfficeEnginePid();
  ASSERT_GT(Group, 0);
  EXPECT_GE(GroupMembers(Group).size(), 2u);  // the bridge and the office
  Word.reset();
  N_StopOfficeEngine();
  EXPECT_TRUE(GroupEnded(Group));
  EXPECT_EQ(N_OfficeEnginePid(), 0);
}

}  // namespace
