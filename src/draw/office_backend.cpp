// The office backend: Word-like and Excel-like servers over the office
// engine process (draw/office_engine.h). Texts cross in UTF-8 (the program
// holds CP1251), positions are characters of a document's body text, names
// reach the engine as absolute paths that it turns into file URLs.
#include "draw/office_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/picture_files.h"
#include "draw/hooks.h"
#include "draw/office_engine.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

namespace {

using EngineRef = std::shared_ptr<TN_OfficeEngine>;

// The engine of the program run; its end with the program's statics ends
// the engine (the bridge also ends it when the program has gone).
EngineRef& CurrentEngine() {
  static EngineRef E;
  return E;
}

// CP1251 with "\r" paragraph marks <-> the engine's UTF-8 with "\n".
std::string ToEngine(std::string_view S) {
  // The swap is one character for one, so positions and lengths stay equal on both sides. A CR LF
  // pair would come out as two line breaks, which is why row text is cut at CR LF (FillRows)
  // before its cells are converted.
  std::string R = p3::Cp1251ToUtf8(S);
  std::replace(R.begin(), R.end(), '\r', '\n');
  return R;
}
std::string FromEngine(std::string_view S) {
  std::string R = p3::Utf8ToCp1251(S);
  std::replace(R.begin(), R.end(), '\n', '\r');
  return R;
}
// A file name of the program (a system path, CP1251) as an absolute OS path.
std::string EnginePath(std::string_view Name) {
  std::error_code Ec;
  // A relative name is taken from the current directory, and "." and ".." are folded textually:
  // /a/b/../c.doc becomes /a/c.doc. If the absolute path can't be formed, the converted name goes
  // out as it is.
  auto P = std::filesystem::absolute(std::filesystem::path(p3::OsPath(Name)), Ec);
  return Ec ? p3::OsPath(Name) : P.lexically_normal().string();
}
int32_t Int(const std::vector<std::string>& F, size_t I) {
  // A missing field and one that is no number both read as 0, so callers can't tell them from a
  // real 0; where that matters the answer is tested first, as FindExecute does.
  return I < F.size() ? p3::StrToIntDef(F[I], 0) : 0;
}
std::string S(int32_t N) {
  return std::to_string(N);
}

// The linked pictures the engine dropped from a document (answer fields
// From on: a web address, a file outside the loaded file's folder), one
// warning line each in the info log.
void LogDropped(const std::vector<std::string>& F, size_t From, std::string_view File) {
  // From is 1 for answers that start with the new document's id (open, add) and 0 where the whole
  // answer is the list. An answer with nothing past From logs nothing.
  for (size_t I = From; I < F.size(); ++I)
    TK_InfoWatch::AddTypedLine(K_InfoWatch,
                               p3::Ru("Рисунок по ссылке убран из документа (взят не из папки файла): ") +
                                   FromEngine(F[I]) + " (" + std::string(File) + ")",
                               1);
}

EOfficeError Unserved(const char* What) {
  return EOfficeError(p3::Ru("Офисная программа не выполняет: ") + What, false);
}

EngineRef Engine();

// The engine an application opens its next document in: after the last
// one has died, a new one (the dead one's documents are gone with it).
template <class Docs>
EngineRef& LiveEngine(EngineRef& E, Docs& Open) {
  // E is the application's own member, taken by reference, so the replacement stays with the
  // application for its later calls. Open is emptied only once a new engine has started; on
  // failure the exception leaves both E and the list as they were.
  if (!E->Alive()) {
    EngineRef N = Engine();
    if (!N) throw EOfficeError(p3::Ru("Офисная программа (LibreOffice) не запущена"), true);
    E = N;
    Open.clear();
  }
  return E;
}

// Whether the backend and the bridge keep what they read of a document
// until a call may change it (N_SetOfficeKeepsReads).
bool& KeepsReads() {
  // Read both by DocState here and by Engine(), which passes a switched-off setting on to each
  // engine it starts.
  static bool K = true;
  return K;
}

// The engine's calls that change no document.
bool ReadOnlyCall(std::string_view Cmd) {
  // A command absent from this list counts as one that changes the document, which costs at most a
  // repeated question. A changing command put in by mistake would leave DocState with a stale
  // length and table count, so add a name only when it surely alters nothing.
  static const std::string_view kReadOnly[] = {"url",     "len",      "text",     "find",     "copy",       "footnotes",
                                               "bmnames", "bmrange",  "toccount", "getvar",   "tablecount", "tablesize",
                                               "font",    "rowstext", "rowsfont", "celltext", "headertext", "modified"};
  return std::find(std::begin(kReadOnly), std::end(kReadOnly), Cmd) != std::end(kReadOnly);
}

// One document of the engine. Its body length and table count are asked
// once and kept until a call that may change the document.
struct DocState {
  // The ranges, tables and sheets made from a document share its one DocState, so an edit through
  // one of them drops the kept counts for the others too. Holding E also keeps the engine object
  // in existence while a range is still in use.
  EngineRef E;
  std::string Id;
  // -1 means not known; 0 is a real answer (an empty body, no tables) and is kept like the rest.
  int32_t Len = -1, Tables = -1;
  std::vector<std::string> Call(std::vector<std::string> F) {
    // The kept counts are dropped before the call, so they are gone even if the engine throws
    // halfway through a change.
    if (!ReadOnlyCall(F.at(0)) || !KeepsReads()) Len = Tables = -1;
    // The document id goes in right after the command, so callers leave it out: {"text", "0", "5"}
    // is sent as text, Id, 0, 5.
    F.insert(F.begin() + 1, Id);
    return E->Call(F);
  }
  int32_t Length() {
    if (Len < 0) {
      // "len" is itself a read-only call, so asking for it leaves a kept table count in place; the
      // same holds the other way round in TableCount.
      const int32_t N = Int(Call({"len"}), 0);
      if (KeepsReads()) Len = N;
      return N;
    }
    return Len;
  }
  int32_t TableCount() {
    if (Tables < 0) {
      const int32_t N = Int(Call({"tablecount"}), 0);
      if (KeepsReads()) Tables = N;
      return N;
    }
    return Tables;
  }
};
using DocStateRef = std::shared_ptr<DocState>;

// A range is plain numbers held on this side, with no counterpart in the engine. A body range is
// addressed by S_ and E_, a cell by T_, R_ and C_, rows by T_ and the span R_ to C_. Edits made
// through one range don't shift the positions held by another, so a range kept across other edits
// may point at different text.
class LOWordRange : public TN_WordRange {
public:
  // kRows: rows R_ to C_ of table T_ (cells TAB-separated, rows CR LF-separated)
  enum Kind { kBody, kHeader, kCell, kRows };
  LOWordRange(DocStateRef D, Kind K, int32_t S, int32_t E) : D_(std::move(D)), K_(K), S_(S), E_(E) {}
  static std::shared_ptr<LOWordRange> Cell(DocStateRef D, int32_t T, int32_t R, int32_t C) {
    auto X = std::make_shared<LOWordRange>(std::move(D), kCell, 0, 0);
    X->T_ = T, X->R_ = R, X->C_ = C;
    return X;
  }
  static std::shared_ptr<LOWordRange> Rows(DocStateRef D, int32_t T, int32_t First, int32_t Last) {
    auto X = std::make_shared<LOWordRange>(std::move(D), kRows, 0, 0);
    X->T_ = T, X->R_ = First, X->C_ = Last;
    return X;
  }
  std::string Text() override {
    if (K_ == kHeader) return FromEngine(D_->Call({"headertext"}).at(0));
    if (K_ == kCell) return FromEngine(D_->Call({"celltext", S(T_), S(R_), S(C_)}).at(0));
    if (K_ == kRows) return RowsText();
    return FromEngine(D_->Call({"text", S(S_), S(E_)}).at(0));
  }
  void SetText(std::string_view T) override {
    if (K_ == kHeader)
      D_->Call({"headerset", ToEngine(T)});
    else if (K_ == kCell)
      D_->Call({"cellset", S(T_), S(R_), S(C_), ToEngine(T)});
    else if (K_ == kRows)
      FillRows(T);
    else {
      D_->Call({"settext", S(S_), S(E_), ToEngine(T)});
      E_ = S_ + int32_t(T.size());  // one byte a character in CP1251
    }
  }
  int32_t Start() override { return S_; }
  int32_t End() override { return E_; }
  // Negative positions become 0 and an end before the start is pulled up to it: (10, 4) gives the
  // empty range 10..10. The upper side isn't checked against the document's length here.
  void SetRange(int32_t S, int32_t E) override { S_ = std::max(0, S), E_ = std::max(S_, E); }
  void EndOf(int32_t Unit, bool Extend) override {
    if (Unit != N_wdStory) throw Unserved("EndOf");
    // Without Extend the range collapses to an insertion point after the last character; with it
    // the start stays and the range reaches to the end.
    E_ = D_->Length();
    if (!Extend) S_ = E_;
  }
  void Collapse(bool ToStart) override {
    if (ToStart)
      E_ = S_;
    else
      S_ = E_;
  }
  void Move(int32_t Unit, int32_t Count) override {
    if (Unit != N_wdCharacter) throw Unserved("Move");
    // A negative count moves from the start, any other from the end, and the result is an empty
    // range kept within the body. From 4..9, -1 gives 3 and 1 gives 10; 0 just collapses to 9.
    const int32_t P = std::clamp((Count < 0 ? S_ : E_) + Count, 0, D_->Length());
    S_ = E_ = P;
  }
  // Word keeps colours as red | green << 8 | blue << 16, the engine as
  // 0xRRGGBB (-1 automatic, read as black).
  TN_WordFont Font() override {
    if (K_ != kBody && K_ != kRows) throw Unserved("Font");
    // For rows only the first row, R_, is asked, and its font stands for the whole span; SetFont,
    // in contrast, addresses all rows from R_ to C_.
    auto F = K_ == kRows ? D_->Call({"rowsfont", S(T_), S(R_)}) : D_->Call({"font", S(S_), S(E_)});
    TN_WordFont R;
    R.Name = FromEngine(F.at(0));
    R.Size = float(std::strtod(F.at(1).c_str(), nullptr));
    R.Bold = F.at(2) == "1";
    R.Italic = F.at(3) == "1";
    const int32_t C = Int(F, 4);
    // Red and blue change places and green stays: the engine's 0xFF8000 becomes 0x0080FF. SetFont
    // makes the same swap the other way.
    R.Color = C < 0 ? 0 : ((C >> 16) & 0xFF) | (C & 0xFF00) | ((C & 0xFF) << 16);
    return R;
  }
  void SetFont(const TN_WordFont& F, bool WithColor) override {
    if (K_ != kBody && K_ != kRows) throw Unserved("Font");
    const int32_t C = ((F.Color & 0xFF) << 16) | (F.Color & 0xFF00) | ((F.Color >> 16) & 0xFF);
    char Size[32];
    std::snprintf(Size, sizeof Size, "%g", double(F.Size));
    std::vector<std::string> Call = {"setfont", S(S_), S(E_)};
    // Rows are addressed by table, first and last row in place of the two body positions; the five
    // font fields that follow are the same for both forms.
    if (K_ == kRows) Call = {"rowssetfont", S(T_), S(R_), S(C_)};
    // The order name, size, bold, italic, colour is the one Font() reads back. "-" takes the
    // colour's place when the caller gave none to set, so the field count stays the same.
    for (std::string X : {ToEngine(F.Name), std::string(Size), std::string(F.Bold ? "1" : "0"),
                          std::string(F.Italic ? "1" : "0"), WithColor ? S(C) : std::string("-")})
      Call.push_back(std::move(X));
    D_->Call(Call);
  }
  // The rows' cells: TAB between cells, CR LF between rows.
  std::string RowsText() {
    auto F = D_->Call({"rowstext", S(T_), S(R_), S(C_)});
    // The answer's first field is the number of columns and the cells follow row by row. At least
    // 1 is used, since a missing or zero count would make the remainder below divide by zero.
    const size_t N = size_t(std::max(1, Int(F, 0)));
    std::string T;
    for (size_t i = 1; i < F.size(); ++i) {
      // With two columns and cells a, b, c, d, the separator before c (i = 3) is CR LF because 2 %
      // 2 is 0, giving "a TAB b CR LF c TAB d".
      if (i > 1) T += (i - 1) % N == 0 ? "\r\n" : "\t";
      T += FromEngine(F[i]);
    }
    return T;
  }
  // Text of TAB-separated cells and CR LF-separated rows fills the rows'
  // cells from the first on; cells past a line's end are emptied, rows past
  // the text's last line keep theirs, lines past the last row and cells past
  // the last column are left out.
  void FillRows(std::string_view T) {
    // The column count is needed first because the cells go out as one flat list: each line taken
    // must add exactly Cols strings, or the cells after it would land in the wrong columns.
    const int32_t Cols = Int(D_->Call({"tablesize", S(T_)}), 1);
    std::vector<std::string> Call = {"rowsfill", S(T_), S(R_), S(C_)};
    // The test is P <= T.size(), not <, so an empty text still counts as one empty line and
    // empties the first row. Likewise a text that ends in CR LF has a last empty line, which
    // empties one more row if the span has it.
    for (size_t P = 0, R = size_t(R_); R <= size_t(C_) && P <= T.size(); ++R) {
      const size_t E = std::min(T.find("\r\n", P), T.size());
      const std::string_view Line = T.substr(P, E - P);
      P = E + 2;
      size_t Q = 0;
      for (int32_t Col = 1; Col <= Cols; ++Col) {
        const size_t Tab = std::min(Line.find('\t', Q), Line.size());
        // Q beyond the line's size means the line has run out of cells. For "a" and three columns
        // Q goes from 0 to 2, past the size 1, so columns 2 and 3 get empty strings.
        Call.push_back(Q <= Line.size() ? ToEngine(Line.substr(Q, Tab - Q)) : std::string());
        Q = Tab + 1;
      }
    }
    D_->Call(Call);
  }
  bool FindExecute(std::string_view Text) override {
    auto F = D_->Call({"find", S(S_), ToEngine(Text)});
    // With no match the range keeps its old position, so a caller can go on using it after a false
    // answer.
    if (F.empty() || F[0] == "-") return false;
    S_ = Int(F, 0);
    E_ = S_ + int32_t(Text.size());
    return true;
  }
  void Select() override;
  // The program's clipboard gets the text; a body range is also copied by
  // the engine itself, so that a paste of that same text into a document
  // of the engine keeps its paragraphs' styles and outline levels (the
  // headings a table of contents lists).
  void Copy() override;
  void Paste() override;
  void PasteSpecial(int32_t, bool) override { Paste(); }
  void InsertFile(std::string_view FileName) override {
    // The whole answer is the list of dropped pictures. S_ and E_ aren't moved, so afterwards the
    // range doesn't span the inserted contents.
    LogDropped(D_->Call({"insertfile", S(S_), S(E_), EnginePath(FileName)}), 0, FileName);
  }
  void InsertAfter(std::string_view T) override {
    if (K_ != kBody) {
      // A header, cell or rows range has no end position to insert at, so its text is read,
      // extended and written back whole.
      SetText(Text() + std::string(T));
      return;
    }
    D_->Call({"insertafter", S(E_), ToEngine(T)});
    // The start stays and the end grows, so the range now takes in the added text and a second
    // InsertAfter continues behind it.
    E_ += int32_t(T.size());
  }
  // The engine answers one field per footnote of the range; FootnoteText picks from the same list.
  int32_t FootnoteCount() override { return int32_t(D_->Call({"footnotes", S(S_), S(E_)}).size()); }
  std::string FootnoteText(int32_t Index) override {
    auto F = D_->Call({"footnotes", S(S_), S(E_)});
    // Footnotes count from 0 here, while bookmarks, tables and documents in this backend count
    // from 1.
    if (Index < 0 || size_t(Index) >= F.size()) throw EOfficeError("footnote index out of range", false);
    return FromEngine(F[size_t(Index)]);
  }
  DocStateRef D_;
  Kind K_;
  int32_t S_, E_, T_ = 0, R_ = 0, C_ = 0;
};

// The selection of the word processor: one range of one document.
std::shared_ptr<LOWordRange>& Selection() {
  static std::shared_ptr<LOWordRange> Sel;
  return Sel;
}
void LOWordRange::Select() {
  // The selection gets a copy, so moving this range later doesn't move the selection. Both still
  // share the DocState.
  Selection() = std::make_shared<LOWordRange>(*this);
}

// The text of the engine's last copy of a body range and the engine that
// holds it.
struct EngineCopy {
  // Held weakly, so remembering a copy doesn't keep a replaced engine in existence; once it is
  // gone the comparison in Paste fails and the plain text is used.
  std::weak_ptr<TN_OfficeEngine> E;
  std::string Text;
};
EngineCopy& LastEngineCopy() {
  static EngineCopy C;
  return C;
}

void LOWordRange::Copy() {
  const std::string T = Text();
  auto& Last = LastEngineCopy();
  // The old record is cleared before the engine is asked, so if the copy fails Paste won't take an
  // earlier copy for the current one.
  Last = EngineCopy();
  if (K_ == kBody && !T.empty()) {
    D_->Call({"copy", S(S_), S(E_)});
    Last.E = D_->E;
    Last.Text = T;
  }
  // Set for every kind of range, including an empty one. This text is also what Paste compares
  // with the remembered copy to see whether something else has been put on the clipboard since.
  p3::GetClipboard().SetText8(T);
}

// Pictures and metafiles are pasted from a file of the temporary folder.
void LOWordRange::Paste() {
  auto& Clip = p3::GetClipboard();
  if (K_ == kRows) {  // table rows take text only
    SetText(Clip.GetText8());
    return;
  }
  const auto& Last = LastEngineCopy();
  // The engine's own copy is used only while it is still the latest one: same engine, still alive,
  // and the clipboard's text equal to what was copied. Otherwise the clipboard's contents are
  // pasted from this side.
  if (K_ == kBody && !Last.Text.empty() && Last.E.lock() == D_->E && D_->E->Alive() && Clip.GetText8() == Last.Text) {
    const int32_t Before = D_->Length();
    const int32_t After = Int(D_->Call({"pasterich", S(S_), S(E_)}), 0);
    // The pasted length is the growth of the body plus the length replaced. With 100 characters
    // before, the range 10..15 and 108 after, that is 8 + 5 = 13, so the range becomes 10..23.
    // Length() must therefore be read before the paste.
    E_ = S_ + std::max(0, After - Before + (E_ - S_));
    return;
  }
  std::string Bytes, Ext;
  p3::ClipboardPicture Pic;
  int32_t W = 0, H = 0;
  // The metafile is tried before the bitmap, so a clipboard that offers both gives the scalable
  // picture; text is the last choice.
  if (Clip.GetBytes("image/x-emf", Bytes)) {
    Ext = ".emf";
    // the size is the header's frame (1/100 mm), else 5 by 5 cm
    W = H = 5000;
    // The frame is the four 32-bit numbers (left, top, right, bottom) at byte 24, after the
    // record's type and size (8 bytes) and the bounds (16); 24 + 16 makes the 40 bytes needed. An
    // empty or reversed frame, or one over 100000 (a metre) either way, keeps the default size.
    if (Bytes.size() >= 40) {
      int32_t F[4];
      std::memcpy(F, Bytes.data() + 24, sizeof F);
      if (F[2] > F[0] && F[3] > F[1] && F[2] - F[0] <= 100000 && F[3] - F[1] <= 100000)
        W = F[2] - F[0], H = F[3] - F[1];
    }
  } else if (Clip.GetPicture(Pic)) {
    TN_RawImage Img;
    Img.Width = Pic.Width;
    Img.Height = Pic.Height;
    Img.Pixels.reserve(Pic.Pixels.size());
    for (uint32_t P : Pic.Pixels)  // 0xAARRGGBB -> 0x00BBGGRR
      Img.Pixels.push_back(((P >> 16) & 0xFF) | (P & 0xFF00) | ((P & 0xFF) << 16));
    Bytes = N_EncodeBMP(Img);
    Ext = ".bmp";
    // The multiplication comes first so that the whole-number division loses little: 96 pixels
    // give 2540, which is 25.4 mm or one inch, and 1 pixel gives 26.
    W = Pic.Width * 2540 / 96, H = Pic.Height * 2540 / 96;  // 1/100 mm at 96 dpi
  } else {
    SetText(Clip.GetText8());
    return;
  }
  // in the run's own folder (the user's alone), not in the shared one
  const std::string Tmp =
      K_RunTmpFilesDir() + "p3paste" + std::to_string(getpid()) + "_" + std::to_string(uintptr_t(this)) + Ext;
  {
    // The inner block closes the stream, and so flushes the file, before the engine is told to
    // read it.
    std::ofstream Out(Tmp, std::ios::binary);
    Out.write(Bytes.data(), std::streamsize(Bytes.size()));
  }
  // Runs on leaving the method, whether the image call returns or throws, so the file exists for
  // the whole call and not after it.
  p3::ScopeExit Remove([&Tmp] { std::remove(Tmp.c_str()); });
  // anchored to the paragraph, the picture takes no place in the text
  const bool AtEnd = K_ == kBody && S_ == E_ && S_ == D_->Length();
  const auto R = D_->Call({"image", S(S_), S(E_), Tmp, S(W), S(H), AtEnd ? "1" : "0"});
  // The answer is the number of characters the picture takes in the text; no answer counts as 0
  // and leaves an empty range at S_.
  E_ = S_ + (R.empty() ? 0 : Int(R, 0));
}

class LOWordTable : public TN_WordTable {
public:
  LOWordTable(DocStateRef D, int32_t I) : D_(std::move(D)), I_(I) {}
  TN_WordRangeRef CellRange(int32_t Row, int32_t Col) override { return LOWordRange::Cell(D_, I_, Row, Col); }
  void SelectCell(int32_t Row, int32_t Col) override { Selection() = LOWordRange::Cell(D_, I_, Row, Col); }
  // One "tablesize" answer carries both numbers, rows in field 0 and columns in field 1.
  int32_t RowCount() override { return Int(D_->Call({"tablesize", S(I_)}), 0); }
  int32_t ColumnCount() override { return Int(D_->Call({"tablesize", S(I_)}), 1); }
  TN_WordRangeRef RowsRange(int32_t First, int32_t Last) override { return LOWordRange::Rows(D_, I_, First, Last); }
  void DeleteColumns(const std::vector<int32_t>& Cols) override {
    std::vector<std::string> Call = {"coldel", S(I_)};
    for (int32_t C : Cols) Call.push_back(S(C));
    D_->Call(std::move(Call));
  }
  void InsertRowsBelow(int32_t Row, int32_t Count) override {
    D_->Call({"rowsbelow", S(I_), S(Row), S(Count)});
  }
  DocStateRef D_;
  int32_t I_;
};

class LOWordApp;

class LOWordDoc : public TN_WordDoc, public std::enable_shared_from_this<LOWordDoc> {
public:
  LOWordDoc(DocStateRef D, LOWordApp* A, std::string Template)
      : D_(std::move(D)), A_(A), Template_(std::move(Template)) {}
  std::string FullName() override {
    const std::string P = D_->Call({"url"}).at(0);
    // An empty path means the document has no file yet; the made-up name of Name() then stands in,
    // so the result isn't always a path.
    return P.empty() ? Name() : p3::SysPath(P);
  }
  std::string Name() override {
    const std::string P = D_->Call({"url"}).at(0);
    if (P.empty()) return p3::Ru("Документ") + D_->Id;
    return p3::ExtractFileName(p3::SysPath(P));
  }
  // The end is the body's length at this moment; a range taken before an insertion doesn't grow
  // with the document.
  TN_WordRangeRef Content() override { return std::make_shared<LOWordRange>(D_, LOWordRange::kBody, 0, D_->Length()); }
  TN_WordRangeRef Range() override { return Content(); }
  int32_t BookmarkCount() override { return int32_t(D_->Call({"bmnames"}).size()); }
  std::string BookmarkName(int32_t Index) override {
    auto F = D_->Call({"bmnames"});
    if (Index < 1 || size_t(Index) > F.size()) throw EOfficeError("bookmark index out of range", false);
    return FromEngine(F[size_t(Index) - 1]);
  }
  TN_WordRangeRef BookmarkRange(std::string_view Name) override {
    auto F = D_->Call({"bmrange", ToEngine(Name)});
    return std::make_shared<LOWordRange>(D_, LOWordRange::kBody, Int(F, 0), Int(F, 1));
  }
  void AddBookmark(std::string_view Name, const TN_WordRangeRef& R) override {
    D_->Call({"bmadd", ToEngine(Name), S(R->Start()), S(R->End())});
  }
  void DeleteBookmark(std::string_view Name) override { D_->Call({"bmdel", ToEngine(Name)}); }
  int32_t TOCCount() override { return Int(D_->Call({"toccount"}), 0); }
  void UpdateTOC(int32_t Index) override { D_->Call({"tocupdate", S(Index)}); }
  void UpdateTOCPageNumbers(int32_t Index) override { UpdateTOC(Index); }
  std::string Variable(std::string_view Name) override {
    return FromEngine(D_->Call({"getvar", ToEngine(Name)}).at(0));
  }
  void SetVariable(std::string_view Name, std::string_view Value) override {
    D_->Call({"setvar", ToEngine(Name), ToEngine(Value)});
  }
  void AddSubdocumentFromFile(std::string_view FileName) override {
    // The same position is given as start and end, an empty range at the body's end, so the file
    // is appended and nothing is replaced.
    const std::string L = S(D_->Length());
    LogDropped(D_->Call({"insertfile", L, L, EnginePath(FileName)}), 0, FileName);
  }
  // The view type and the hidden-text switch are only remembered here for callers that set and
  // read them back; the engine isn't told.
  int32_t ViewType() override { return View_; }
  void SetViewType(int32_t Type) override { View_ = Type; }
  bool ShowHiddenText() override { return Hidden_; }
  void SetShowHiddenText(bool Show) override { Hidden_ = Show; }
  int32_t TableCount() override { return D_->TableCount(); }
  TN_WordTableRef Table(int32_t Index) override {
    if (Index < 1 || Index > TableCount()) throw EOfficeError("table index out of range", false);
    return std::make_shared<LOWordTable>(D_, Index);
  }
  TN_WordRangeRef HeaderRange() override { return std::make_shared<LOWordRange>(D_, LOWordRange::kHeader, 0, 0); }
  void SetFirstPageNumber(int32_t N) override { D_->Call({"firstpage", S(N)}); }
  void StartRunningHead(int32_t Position, const std::vector<std::string>& Values) override {
    std::vector<std::string> Call = {"runhead", S(Position)};
    for (const std::string& V : Values) Call.push_back(ToEngine(V));
    D_->Call(std::move(Call));
  }
  bool Saved() override { return Int(D_->Call({"modified"}), 0) == 0; }
  // The engine keeps the opposite flag, "modified", so the value is turned round here as it is in
  // Saved().
  void SetSaved(bool Saved) override { D_->Call({"setmodified", Saved ? "0" : "1"}); }
  void SaveAs(std::string_view FileName) override {
    LogDropped(D_->Call({"saveas", EnginePath(FileName)}), 0, FileName);
  }
  void Close(int32_t SaveChanges) override;
  void Activate() override;
  DocStateRef D_;
  LOWordApp* A_;
  std::string Template_;
  int32_t View_ = 1;
  bool Hidden_ = false;
};

class LOWordApp : public TN_WordApp {
public:
  explicit LOWordApp(EngineRef E) : E_(std::move(E)) {}
  ~LOWordApp() override {
    // A caller may hold a document longer than the application. Clearing the back pointer lets
    // Close and Activate see that there is no list left to update.
    for (auto& D : Docs_) D->A_ = nullptr;
  }
  bool Visible() override { return Visible_; }
  void SetVisible(bool V) override { Visible_ = V; }
  // Word's numbering of the interface served (the engine's own follows).
  std::string Build() override { return "16.0 LibreOffice " + E_->Version(); }
  int32_t DocumentCount() override { return int32_t(Docs_.size()); }
  TN_WordDocRef Document(int32_t Index) override {
    if (Index < 1 || size_t(Index) > Docs_.size()) throw EOfficeError("document index out of range", false);
    return Docs_[size_t(Index) - 1];
  }
  TN_WordDocRef OpenDocument(std::string_view FileName, bool, bool) override {
    const auto F = LiveEngine(E_, Docs_)->Call({"open", EnginePath(FileName)});
    LogDropped(F, 1, FileName);
    return Add(F.at(0), std::string());
  }
  TN_WordDocRef AddDocument(std::string_view Template) override {
    const std::string T = Template.empty() ? std::string() : EnginePath(Template);
    const auto F = LiveEngine(E_, Docs_)->Call({"add", T});
    LogDropped(F, 1, Template);
    return Add(F.at(0), T);
  }
  int32_t AddInCount() override { return 0; }
  std::string AddInName(int32_t) override { throw Unserved("AddIns"); }
  void AddAddIn(std::string_view) override { throw Unserved("AddIns"); }
  TN_WordDocRef ActiveDocument() override {
    if (!Active_) throw EOfficeError(p3::Ru("Нет открытых документов"), false);
    return Active_;
  }
  // The caller gets the selection object itself, not a copy, so collapsing or moving it moves the
  // selection. With no selection, or one in another document than the active one, a new empty
  // range at the body's start takes its place.
  TN_WordRangeRef SelectionRange() override {
    auto& Sel = Selection();
    if (!Sel || !Active_ || Sel->D_ != Active_->D_)
      Sel = std::make_shared<LOWordRange>(ActiveDoc()->D_, LOWordRange::kBody, 0, 0);
    return Sel;
  }
  void SelectionCollapse(bool ToStart) override { SelectionRange()->Collapse(ToStart); }
  void SelectionDelete(int32_t Count) override {
    auto R = std::static_pointer_cast<LOWordRange>(SelectionRange());
    // In a cell, header or rows the count has no meaning, and the whole text is emptied.
    if (R->K_ != LOWordRange::kBody) {
      R->SetText("");
      return;
    }
    // Count only matters for an empty selection, which is first widened within the body: at 5, a
    // count of -2 deletes 3..5 and 1 deletes 5..6. A selection that already holds text is deleted
    // as it is.
    if (R->S_ == R->E_) {
      if (Count < 0)
        R->S_ = std::max(0, R->S_ + Count);
      else
        R->E_ = std::min(R->D_->Length(), R->E_ + Count);
    }
    R->SetText("");
  }
  void SelectionInsertRows(int32_t) override { throw Unserved("InsertRows"); }
  // No macro is run by this backend.
  void Run(std::string_view Macro) override { throw Unserved(("Run " + std::string(Macro)).c_str()); }
  // Each Close takes its document out of Docs_ through the back pointer, and that is what ends the
  // loop. Nothing is saved, as 0 is passed.
  void Quit() override {
    while (!Docs_.empty()) Docs_.back()->Close(0);
  }
  std::shared_ptr<LOWordDoc> ActiveDoc() {
    if (!Active_) throw EOfficeError(p3::Ru("Нет открытых документов"), false);
    return Active_;
  }
  std::shared_ptr<LOWordDoc> Add(const std::string& Id, std::string Template) {
    // After an engine change LiveEngine has emptied the list, but Active_ still holds a document
    // of the dead engine; it is let go here.
    if (Active_ && !Active_->D_->E->Alive()) Active_.reset();
    auto D = std::make_shared<DocState>();
    // Add must run after LiveEngine: E_ is then the engine that gave out Id, and an id means
    // nothing to another engine.
    D->E = E_;
    D->Id = Id;
    auto Doc = std::make_shared<LOWordDoc>(D, this, std::move(Template));
    Docs_.push_back(Doc);
    Active_ = Doc;
    return Doc;
  }
  void Remove(LOWordDoc* Doc) {
    // This may drop the list's last reference, yet Doc is still used below, so the caller must
    // hold one of its own, as Close does.
    std::erase_if(Docs_, [Doc](const auto& D) { return D.get() == Doc; });
    // Closing the active document makes the most recently added one of the rest active; closing
    // another leaves the active one alone.
    if (Active_.get() == Doc) Active_ = Docs_.empty() ? nullptr : Docs_.back();
    if (Selection() && Selection()->D_ == Doc->D_) Selection().reset();
  }
  EngineRef E_;
  bool Visible_ = false;
  std::vector<std::shared_ptr<LOWordDoc>> Docs_;
  std::shared_ptr<LOWordDoc> Active_;
};

void LOWordDoc::Close(int32_t SaveChanges) {
  if (SaveChanges != 0 && !Saved()) {
    const std::string P = D_->Call({"url"}).at(0);
    // Saving goes back to the document's own file. With no file yet there is no name to save
    // under, and the document is closed without a save.
    if (!P.empty()) LogDropped(D_->Call({"saveas", P}), 0, FromEngine(P));
  }
  // Removing the document from the application may release the last other reference to it; this
  // one keeps D_ valid for the close call.
  auto Keep = shared_from_this();
  if (A_) A_->Remove(this);
  // The call goes straight to the engine, so the id is given by hand. With the engine dead its
  // documents are gone already and only the lists needed updating.
  if (D_->E->Alive()) D_->E->Call({"close", D_->Id});
}
void LOWordDoc::Activate() {
  if (A_) A_->Active_ = shared_from_this();
}

// ---- spreadsheet

class LOExcelRange : public TN_ExcelRange {
public:
  LOExcelRange(DocStateRef D, int32_t Sh, int32_t R, int32_t C) : D_(std::move(D)), Sh_(Sh), R_(R), C_(C) {}
  // Cell text skips the "\n" to "\r" swap made for document text, so line breaks inside a cell
  // stay as they are.
  std::string Text() override { return p3::Utf8ToCp1251(D_->Call({"xget", S(Sh_), S(R_), S(C_)}).at(0)); }
  void SetValue(std::string_view V) override { D_->Call({"xset", S(Sh_), S(R_), S(C_), p3::Cp1251ToUtf8(V)}); }
  // Seventeen significant digits are enough to get exactly the same double back; 0.1 travels as
  // 0.10000000000000001.
  void SetDouble(double V) override { D_->Call({"xnum", S(Sh_), S(R_), S(C_), p3::Format("%.17g", V)}); }
  // The clipboard's text, tab-separated cells in lines, from this cell on,
  // in one call: every line as its cell count and its cells.
  void Paste() override {
    const std::string T = p3::GetClipboard().GetText8();
    std::vector<std::string> Call = {"xfill", S(Sh_), S(R_), S(C_)};
    std::vector<std::string> Line;
    std::string Cell;
    // The loop runs one step past the end and treats that step as a line end, so the last line
    // needs no code of its own. "a TAB b LF c" becomes 2, a, b, 1, c.
    for (size_t i = 0; i <= T.size(); ++i) {
      const char Ch = i < T.size() ? T[i] : '\n';
      if (Ch == '\t' || Ch == '\n') {
        // A text that ends in a line break gives a last line of no cells (count 0) instead of one
        // empty cell. A blank line in the middle does give one empty cell.
        if (!(Ch == '\n' && i == T.size() && Cell.empty() && Line.empty())) Line.push_back(p3::Cp1251ToUtf8(Cell));
        Cell.clear();
        if (Ch == '\n') {
          Call.push_back(S(int32_t(Line.size())));
          Call.insert(Call.end(), Line.begin(), Line.end());
          Line.clear();
        }
      } else if (Ch != '\r')
        Cell += Ch;
    }
    D_->Call(Call);
  }
  DocStateRef D_;
  int32_t Sh_, R_, C_;
};

class LOExcelSheet : public TN_ExcelSheet {
public:
  LOExcelSheet(DocStateRef D, int32_t I) : D_(std::move(D)), I_(I) {}
  std::string Name() override { return p3::Utf8ToCp1251(D_->Call({"sheetname", S(I_)}).at(0)); }
  int32_t Type() override { return N_xlWorksheet; }
  TN_ExcelRangeRef Cells(int32_t Row, int32_t Col) override { return std::make_shared<LOExcelRange>(D_, I_, Row, Col); }
  void CopyUsedRange() override {
    std::string T = p3::Utf8ToCp1251(D_->Call({"used", S(I_)}).at(0));
    p3::GetClipboard().SetText8(T);
  }
  void CopyPicture() override { throw Unserved("CopyPicture"); }
  void Paste(const TN_ExcelRangeRef& Dest) override { Dest->Paste(); }
  std::string ChartName(int32_t) override { throw Unserved("ChartObjects"); }
  DocStateRef D_;
  int32_t I_;
};

class LOExcelApp;

class LOWorkbook : public TN_Workbook, public std::enable_shared_from_this<LOWorkbook> {
public:
  LOWorkbook(DocStateRef D, LOExcelApp* A) : D_(std::move(D)), A_(A) {}
  std::string Name() override {
    const std::string P = D_->Call({"url"}).at(0);
    return P.empty() ? p3::Ru("Книга") + D_->Id : p3::ExtractFileName(p3::SysPath(P));
  }
  // The names come as one flat list, five fields each: the name, what it refers to, then the
  // sheet, row and column of its cell.
  int32_t NameCount() override { return int32_t(D_->Call({"names"}).size() / 5); }
  std::vector<std::string> NameFields(int32_t Index) {
    auto F = D_->Call({"names"});
    if (Index < 1 || size_t(Index) * 5 > F.size()) throw EOfficeError("name index out of range", false);
    // Names count from 1, so name 2 takes fields 5 to 9; the check above makes sure that all five
    // are there.
    return {F.begin() + (Index - 1) * 5, F.begin() + Index * 5};
  }
  std::string NameName(int32_t Index) override { return p3::Utf8ToCp1251(NameFields(Index)[0]); }
  std::string NameRefersTo(int32_t Index) override { return "=" + p3::Utf8ToCp1251(NameFields(Index)[1]); }
  TN_ExcelRangeRef NameRange(int32_t Index) override {
    auto F = NameFields(Index);
    // Sheets are numbered from 1, so 0 marks a name that stands for something other than cells.
    if (Int(F, 2) == 0) throw EOfficeError("the name refers to no cells", false);
    return std::make_shared<LOExcelRange>(D_, Int(F, 2), Int(F, 3), Int(F, 4));
  }
  TN_ExcelSheetRef Sheet(int32_t Index) override {
    if (Index < 1 || Index > Int(D_->Call({"sheetcount"}), 0)) throw EOfficeError("sheet index out of range", false);
    return std::make_shared<LOExcelSheet>(D_, Index);
  }
  TN_ExcelSheetRef SheetByName(std::string_view Name) override {
    const int32_t I = Int(D_->Call({"sheetbyname", p3::Cp1251ToUtf8(Name)}), 0);
    if (I == 0) throw EOfficeError(p3::Ru("Нет листа ") + std::string(Name), false);
    return std::make_shared<LOExcelSheet>(D_, I);
  }
  TN_ExcelSheetRef ActiveSheet() override {
    // An answer without a number would read as 0, which is no sheet; the first sheet is used then.
    return std::make_shared<LOExcelSheet>(D_, std::max(1, Int(D_->Call({"activesheet"}), 0)));
  }
  void SetSaved(bool Saved) override { D_->Call({"setmodified", Saved ? "0" : "1"}); }
  void SaveAs(std::string_view FileName) override { D_->Call({"wbsave", EnginePath(FileName)}); }
  void Close() override;
  DocStateRef D_;
  LOExcelApp* A_;
};

class LOExcelApp : public TN_ExcelApp {
public:
  explicit LOExcelApp(EngineRef E) : E_(std::move(E)) {}
  ~LOExcelApp() override {
    for (auto& W : Books_) W->A_ = nullptr;
  }
  bool Visible() override { return Visible_; }
  void SetVisible(bool V) override { Visible_ = V; }
  int32_t WorkbookCount() override { return int32_t(Books_.size()); }
  TN_WorkbookRef Workbook(int32_t Index) override {
    if (Index < 1 || size_t(Index) > Books_.size()) throw EOfficeError("workbook index out of range", false);
    return Books_[size_t(Index) - 1];
  }
  TN_WorkbookRef OpenWorkbook(std::string_view FileName) override {
    auto D = std::make_shared<DocState>();
    D->E = E_;
    D->Id = LiveEngine(E_, Books_)->Call({"open", EnginePath(FileName)}).at(0);
    auto W = std::make_shared<LOWorkbook>(D, this);
    Books_.push_back(W);
    return W;
  }
  TN_WorkbookRef AddWorkbook(std::string_view Template) override {
    auto D = std::make_shared<DocState>();
    D->E = E_;
    const std::string T = Template.empty() ? std::string() : EnginePath(Template);
    D->Id = LiveEngine(E_, Books_)->Call({"addbook", T}).at(0);
    auto W = std::make_shared<LOWorkbook>(D, this);
    Books_.push_back(W);
    return W;
  }
  TN_ExcelSheetRef ActiveSheet() override {
    if (Books_.empty()) throw EOfficeError(p3::Ru("Нет открытых книг"), false);
    // No active workbook is tracked; the one opened or added last among those still open counts as
    // active.
    return Books_.back()->ActiveSheet();
  }
  EngineRef E_;
  bool Visible_ = false;
  std::vector<std::shared_ptr<LOWorkbook>> Books_;
};

void LOWorkbook::Close() {
  // The application's list may hold the last reference, so the workbook keeps itself in existence
  // until the close call is done.
  auto Keep = shared_from_this();
  if (A_) std::erase_if(A_->Books_, [this](const auto& W) { return W.get() == this; });
  if (D_->E->Alive()) D_->E->Call({"close", D_->Id});
}

std::string& LastError() {
  static std::string E;
  return E;
}

// Weak, so the callers own the applications: when the last one lets go the object ends, and the
// next request makes a new one on the same engine.
std::weak_ptr<LOWordApp> gWord;
std::weak_ptr<LOExcelApp> gExcel;

// The running engine, or a new one when none runs; nullptr when it cannot
// start (N_OfficeEngineError tells why).
EngineRef Engine() {
  // E refers to the shared slot itself, so whatever is assigned below is at once the program's
  // current engine.
  EngineRef& E = CurrentEngine();
  if (E && E->Alive()) return E;
  // An engine that has died is still stopped before its object is replaced.
  if (E) E->Stop();
  E = std::make_shared<TN_OfficeEngine>();
  std::string Error;
  if (!E->Start(Error)) {
    LastError() = p3::Ru("Офисная программа (LibreOffice) не запущена: ") + p3::Utf8ToCp1251(Error);
    // The slot is emptied after a failed start, so the next request tries again instead of finding
    // an engine that never ran.
    E.reset();
  } else if (!KeepsReads()) {
    // A new engine hasn't heard a setting made before it started, so it is told here, before any
    // document is opened.
    E->Call({"keep", "0"});
  }
  return E;
}

}  // namespace

std::shared_ptr<TN_WordApp> N_OfficeWordApp() {
  auto W = gWord.lock();
  // The engine comparison matters because either application may have caused a new engine to be
  // started. A Word application still tied to the former one is passed over and a new one made.
  if (W && W->E_->Alive() && W->E_ == CurrentEngine()) return W;
  EngineRef E = Engine();
  if (!E) return nullptr;
  W = std::make_shared<LOWordApp>(E);
  gWord = W;
  return W;
}

std::shared_ptr<TN_ExcelApp> N_OfficeExcelApp() {
  auto X = gExcel.lock();
  if (X && X->E_->Alive() && X->E_ == CurrentEngine()) return X;
  EngineRef E = Engine();
  if (!E) return nullptr;
  X = std::make_shared<LOExcelApp>(E);
  gExcel = X;
  return X;
}

std::string N_OfficeEngineError() {
  return LastError();
}

void N_StopOfficeEngine() {
  // Applications and documents share ownership of the engine, so emptying the slot alone wouldn't
  // end it; it has to be stopped explicitly.
  if (CurrentEngine()) CurrentEngine()->Stop();
  CurrentEngine().reset();
}

void N_SetOfficeKeepsReads(bool Keep) {
  KeepsReads() = Keep;
  // A running engine is told at once, but none is started just for this; Engine() passes the
  // setting on later.
  if (CurrentEngine() && CurrentEngine()->Alive()) CurrentEngine()->Call({"keep", Keep ? "1" : "0"});
}

int N_OfficeEnginePid() {
  return CurrentEngine() && CurrentEngine()->Alive() ? int(CurrentEngine()->Pid()) : 0;
}

bool N_InstallOfficeBackend() {
  // Answering false leaves the hooks as they were.
  if (!N_OfficeEngineInstalled()) return false;
  TN_OfficeHooks H;
  H.GetWord = [](std::string_view, bool& Created) {
    // Looked up before the call below, which may itself start the engine and make the application;
    // asked afterwards, Created would come out false every time.
    const bool Was = CurrentEngine() && CurrentEngine()->Alive() && !gWord.expired();
    auto W = N_OfficeWordApp();
    Created = W && !Was;
    return W;
  };
  H.GetExcel = [](std::string_view, bool& Created) {
    const bool Was = CurrentEngine() && CurrentEngine()->Alive() && !gExcel.expired();
    auto X = N_OfficeExcelApp();
    Created = X && !Was;
    return X;
  };
  H.RunsMacros = [] { return false; };
  N_SetOfficeHooks(H);
  return true;
}
