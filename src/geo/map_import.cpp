// The MIF/MID import: the header (delimiter, "DATA"), the objects NONE,
// POINT, PLINE (one section) and REGION (one section), one MID row per
// object for codes and labels, the target layers found or made under
// "CObjects", and the map layer component step through its hook.
#include "geo/map_import.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "base/byte_blocks.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/text_scan.h"
#include "geo/coded_layer.h"
#include "geo/layer_codes.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/hooks.h"
#include "geo/status_texts.h"
#include "geom/envelopes.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/record_object.h"

namespace {

// The lines of a text read whole; a CR before a LF is dropped.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The returned views point into the caller's text, which must stay alive and unchanged while
  // they are used. Empty lines are kept so that an index still matches a line of the file, and a
  // final LF adds no extra line: "a\nb\n" gives two entries.
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = next;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A run of blanks at the end of the line leaves i equal to b, so no empty word is stored.
    const size_t b = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > b) words.push_back(line.substr(b, i - b));
  }
  return words;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 may have.
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The fields of a MID row split at the delimiter; the quote character
// encloses a field (its quotes dropped), a doubled quote inside stands for one.
std::vector<std::string> SplitRow(std::string_view row, char delim, char quote) {
  // Starting with one field means that an empty row still gives one empty field. With a comma and
  // the double quote, the row "a,b",c gives a,b and c; a quote of 0 turns quoting off.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quote && c == quote) {
      if (quoted && i + 1 < row.size() && row[i + 1] == quote) {
        fields.back() += c;
        // Steps over the second quote of the pair, which would otherwise end the quoted stretch.
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == delim && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Reads the file whole; a missing file is reported as a load error.
std::string ReadWhole(const std::string& name) {
  std::string bytes;
  if (!p3::TryReadFileBytes(name, bytes)) N_RaiseLayerLoad("Cannot read " + name);
  return bytes;
}

// The child named name of folder, or a new object from make() added under
// that name made unique among the folder's children.
template <class T, class Make>
T* FindOrAdd(TN_UDBase* folder, const std::string& name, Make&& make, bool& found) {
  // A child of that name but of another type is left alone. The new object is then added beside
  // it, and SetUniqChildName has to settle the clash of names.
  if (TN_UDBase* child = folder->DirChildByObjName(name)) {
    if (auto* t = dynamic_cast<T*>(child)) {
      found = true;
      return t;
    }
  }
  found = false;
  T* obj = make();
  obj->ObjName = name;
  folder->AddOneChildV(obj);
  folder->SetUniqChildName(obj);
  return obj;
}

// State of one import run. Mif and Mid are views into MifText and MidText, so those strings must
// not change once split. The parameters are held by reference and must outlive the object. At most
// one of Points and Lines is set, and Labels goes with Points; Store chooses its work by these
// pointers.
class TN_MIFImport {
public:
  explicit TN_MIFImport(const TN_MIFImportParams& p) : P(p) {}
  int32_t Run();

private:
  const TN_MIFImportParams& P;
  std::string MifName, MidName;
  std::vector<std::string_view> Mif, Mid;
  std::string MifText, MidText;
  int32_t Channel = 0, CodeCol = 0, LabelCol = 0, CodeDim = 0;
  bool Reporting = false;
  // These defaults hold when the header has no DELIMITER line: tab-separated fields, with quote
  // characters taken as ordinary text.
  char Delim = '\t', Quote = 0;
  std::string Kind;
  TN_UDPoints* Points = nullptr;
  TN_ULines* Lines = nullptr;
  TK_UDRArray* Labels = nullptr;
  int32_t NumLabels = 0;
  TN_DPArray Buf;  // the points of the current object

  // Takes a zero-based index and reports it one-based. Being noreturn, it lets callers use a
  // parsed value right after a failed test has been ruled out.
  [[noreturn]] void Fail(const std::string& file, size_t line, const std::string& text) const {
    N_RaiseLayerLoad(p3::Format("%s, line %d: %s", file.c_str(), int(line + 1), text.c_str()));
  }
  void Report(const std::string& text, bool status) const {
    if (!Reporting) return;
    N_DumpStr(Channel, text);
    if (status) N_ShowStatusText(text);
  }
  void ReadParams();
  void Prepare(TN_UDBase* cobjects);
  size_t ReadHeader();
  double Number(std::string_view word, size_t line) const;
  int32_t Count(std::string_view word, size_t line) const;
  size_t ReadPoints(size_t line, int32_t n);
  const std::vector<std::string>& MidRow(int32_t row);
  int32_t Code(int32_t row);
  void Store(int32_t row, bool isPoint, TDPoint p);

  std::vector<std::string> Row;
  // Row number held in Row; -1 matches no object, so the first request parses.
  int32_t RowInd = -1;
};

void TN_MIFImport::ReadParams() {
  // Scanning works on a copy because the parameters are const; the order of outs is the order of
  // the numbers in the string.
  std::string s = P.Params;
  int32_t* const outs[4] = {&Channel, &CodeCol, &LabelCol, &CodeDim};
  for (int32_t* out : outs) {
    const int32_t v = N_ScanInteger(s);
    *out = v == N_NotAnInteger ? 0 : v;
  }
  CodeDim &= 0xF;
  Kind = Upper(P.Kind);
  Reporting = (P.Flags & 0xF) != 0;
}

// Finds or makes the target objects for Kind, fills the map layer request and passes it to the
// hook. This happens before any object is read, so the hook must not count on the new items being
// there.
void TN_MIFImport::Prepare(TN_UDBase* cobjects) {
  TN_MapLayerSetup ml;
  ml.MapRoot = P.MapRoot;
  ml.Name = "ML" + P.Suffix;
  bool found;
  if (Kind == "POINTS" || Kind == "LABELS") {
    Points = FindOrAdd<TN_UDPoints>(cobjects, "P" + P.Suffix, [] { return new TN_UDPoints; }, found);
    if (found) Points->InitItems(100, 100);
    Points->WComment = p3::HString("Created from " + MifName);
    ml.CObj = Points;
    if (Kind == "POINTS") {
      ml.LayerType = 1;
      ml.PenColor = P.Color1;
      ml.BrushColor = P.Color2;
      // The four bits arrive multiplied by four: flags 0x1000 give 4 and 0x2000 give 8. With none
      // set, the shape becomes 1.
      ml.SignShape = (P.Flags & 0xF000) >> 10;
      if (ml.SignShape == 0) ml.SignShape = 1;
      // Gives sizes 3 to 18: flags 0x20000 give 2 + 3 = 5.
      ml.SignSize = float(((P.Flags >> 16) & 0xF) + 3);
    } else {
      Labels = FindOrAdd<TK_UDRArray>(
          cobjects, "DS" + P.Suffix,
          [] {
            TK_UDRArray* a = K_CreateUDByTypeName("String", 3000);
            P3_ASSERT(a, "No String arrays!");
            return a;
          },
          found);
      if (found) Labels->ASetLength(3000);
      ml.LayerType = 5;
      ml.LabelColor = P.Color1;
      ml.LabelTexts = Labels;
    }
  } else if (Kind == "LINES") {
    Lines = FindOrAdd<TN_ULines>(
        cobjects, "L" + P.Suffix,
        [] {
          auto* l = new TN_ULines;
          l->WLCType = 1;
          l->ObjName = "New";
          l->WAccuracy = 4;
          return l;
        },
        found);
    // A layer that was found is set up afresh unless bit 9 asks for appending. It keeps its own
    // coordinate type, which may differ from the double type given to a new one.
    if (found && !(P.Flags & 0x200)) Lines->InitItems(100, 10000);
    if (Lines->WComment.empty())
      Lines->WComment = p3::HString("Created from " + MifName);
    else
      Lines->WComment = p3::HString(Lines->WComment.str() + " + " + p3::ExtractFileName(MifName));
    ml.CObj = Lines;
    ml.LayerType = 3;
    ml.PenColor = P.Color1;
    ml.BrushColor = P.Color2;
    ml.FlagsOr = uint32_t(P.Flags) & 0x30;
  } else {
    return;  // objects are read and counted, nothing is stored
  }
  // Other kinds have returned by now, so ml.CObj is set here and can be used for the path below.
  if (const auto& setup = N_MapLayerSetupHooks().SetupMapLayer; P.MapRoot && setup) setup(ml);
  if (Reporting) {
    // the path from the top of the data root's tree
    TN_UDBase* top = P.DataRoot;
    // The depth limit ends the climb even if the owner chain were to loop.
    for (int depth = 0; top->Owner && depth < 1000; ++depth) top = top->Owner;
    Report("CObjName: " + ml.CObj->GetPathFromRoot(top), false);
  }
}

// Returns the index of the line after DATA, which may equal the number of lines; the loop in Run
// then reads no objects.
size_t TN_MIFImport::ReadHeader() {
  for (size_t i = 0; i < Mif.size(); ++i) {
    const auto w = Words(Mif[i]);
    if (w.empty()) continue;
    const std::string key = Upper(w[0]);
    if (key == "DATA") return i + 1;
    if (key == "DELIMITER") {
      std::string_view d = w.size() > 1 ? w[1] : std::string_view();
      // Strips the enclosing quotes, so the word "," (quotes included) leaves a comma.
      if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
      if (!d.empty()) Delim = d[0];
      Quote = '"';
    }
  }
  Fail(MifName, Mif.size(), "No DATA line");
}

double TN_MIFImport::Number(std::string_view word, size_t line) const {
  double v;
  if (!p3::TryStrToFloat(word, v)) Fail(MifName, line, "Bad number " + std::string(word));
  return v;
}

int32_t TN_MIFImport::Count(std::string_view word, size_t line) const {
  int32_t v;
  if (!p3::TryStrToInt(word, v)) Fail(MifName, line, "Bad count " + std::string(word));
  return v;
}

// Reads n point lines after line into Buf; the index of the last one read.
size_t TN_MIFImport::ReadPoints(size_t line, int32_t n) {
  // The count is checked before the buffer is sized. With 10 lines and line = 6, three lines
  // remain, so n = 4 fails. The test for n < 1 comes first because a negative n would turn into a
  // huge size_t.
  if (n < 1 || size_t(n) > Mif.size() - line - 1) Fail(MifName, line, p3::Format("Bad point count %d", n));
  Buf.SetLength(n);
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = line + 1 + size_t(k);
    const auto w = Words(Mif[at]);
    if (w.size() < 2) Fail(MifName, at, "Point line expected");
    // Y changes sign here as it does for POINT, so both kinds of object share one orientation: 10
    // 20 is stored as (10, -20).
    Buf[k] = {Number(w[0], at), -Number(w[1], at)};
  }
  return line + size_t(n);
}

// Keeps the last row parsed, so that the code and the label of one object split it once. The
// reference is good until another row is asked for. Without a MID file Mid is empty, and the first
// request fails.
const std::vector<std::string>& TN_MIFImport::MidRow(int32_t row) {
  if (row != RowInd) {
    if (size_t(row) >= Mid.size()) Fail(MidName, size_t(row), "Short MID file");
    Row = SplitRow(Mid[size_t(row)], Delim, Quote);
    RowInd = row;
  }
  return Row;
}

int32_t TN_MIFImport::Code(int32_t row) {
  if (CodeCol < 1) return -1;
  const auto& fields = MidRow(row);
  int32_t code;
  // The order of the tests matters: the column must exist before it is read, and code has a value
  // only after a successful parse. The unsigned comparison also rejects negatives, since -1
  // becomes 4294967295.
  if (size_t(CodeCol) > fields.size() || !p3::TryStrToInt(p3::Trim(fields[size_t(CodeCol - 1)]), code) ||
      uint32_t(code) > uint32_t(N_MaxItemCode))
    Fail(MidName, size_t(row), "Bad Code!");
  return code;
}

// Stores object row at p (POINT) or with the points of Buf.
void TN_MIFImport::Store(int32_t row, bool isPoint, TDPoint p) {
  // A points layer takes lines and regions too, at the position worked out in Run.
  if (Points) {
    const int32_t code = Code(row);  // a bad code stops before the item is added
    std::string label;
    if (Labels) {
      if (LabelCol >= 1) {
        const auto& fields = MidRow(row);
        // Checked before the item is added, so a missing field leaves no point without its label.
        if (size_t(LabelCol) > fields.size()) Fail(MidName, size_t(row), "No label field");
        label = fields[size_t(LabelCol - 1)];
      } else {
        // The number is the index the new item will get, so the first label is Label0.
        label = "Label" + std::to_string(Points->WrkNumItems);
      }
    }
    Points->AddOnePointItem(p, -1);
    const int32_t item = Points->WrkNumItems - 1;
    Points->SetItemDimCodes(item, CodeDim, code, -1);
    if (Labels) {
      // Label and point share one index, so the array must reach item before the write; at length
      // 3000, item 3000 is the first to make it grow.
      if (item >= Labels->ALength()) Labels->ASetLength(N_NewCapacity(Labels->ALength(), item + 1));
      *static_cast<p3::HString*>(Labels->ElemPtr(item)) = p3::HString(label);
      NumLabels = item + 1;
    }
  } else if (Lines && !isPoint) {
    const int32_t code = Code(row);
    // Built in the layer's own coordinate type, as a found layer may be single while Buf is
    // double.
    TN_ULinesItem item(Lines->WLCType);
    item.AddPartDCoords(Buf, 0, Buf.Length());
    const int32_t ind = Lines->PutItem(item, -1);
    Lines->SetItemDimCodes(ind, CodeDim, code, -1);
  }
}

int32_t TN_MIFImport::Run() {
  ReadParams();
  MifName = K_ExpandFileName(P.FileName);
  MidName = p3::ChangeFileExt(MifName, ".mid");
  if (Reporting) {
    N_DumpStr(Channel, "");
    Report("Begin Import from " + MifName, true);
  }
  MifText = ReadWhole(MifName);
  Mif = SplitLines(MifText);
  // The MID file is optional; its absence matters only once a code or label column is used.
  if (p3::FileExists(MidName)) {
    MidText = ReadWhole(MidName);
    Mid = SplitLines(MidText);
  }
  // Clearing comes after both files have been read, so an unreadable file leaves the trees as they
  // were. It must come before CObjects is looked up, or the folder just found would be removed.
  if (P.Flags & 0x100) {
    if (P.DataRoot) P.DataRoot->ClearChilds();
    if (P.MapRoot) P.MapRoot->ClearChilds();
    Report("DataRoot and MapRoot Cleared", false);
  }
  P3_ASSERT(P.DataRoot, "No DataRoot!");
  bool found;
  TN_UDBase* cobjects = FindOrAdd<TN_UDBase>(P.DataRoot, "CObjects", [] { return new TN_UDBase; }, found);
  Prepare(cobjects);

  // Serves as both the object count and the MID row index, so it must advance for objects that
  // store nothing.
  int32_t obj = 0;
  for (size_t i = ReadHeader(); i < Mif.size(); ++i) {
    const auto w = Words(Mif[i]);
    if (w.empty()) continue;
    const std::string key = Upper(w[0]);
    TDPoint p;
    bool isPoint = false;
    if (key == "NONE") {
      ++obj;  // it takes its MID row and adds nothing
      continue;
    } else if (key == "POINT") {
      if (w.size() < 3) Fail(MifName, i, "POINT needs X and Y");
      p = {Number(w[1], i), -Number(w[2], i)};
      isPoint = true;
    } else if (key == "PLINE" || key == "REGION") {
      int32_t n;
      if (key == "PLINE" && !(w.size() > 1 && Upper(w[1]) == "MULTIPLE")) {
        if (w.size() < 2) Fail(MifName, i, "PLINE needs its point count");
        n = Count(w[1], i);
      } else {
        // The section count is word 1 in "REGION 1" and word 2 in "PLINE MULTIPLE 1". The point
        // count then stands on the next line, whereas "PLINE 5" has it on the same one.
        const size_t kAt = key == "PLINE" ? 2 : 1;
        if (w.size() <= kAt) Fail(MifName, i, key + " needs its section count");
        if (Count(w[kAt], i) != 1) Fail(MifName, i, "Not Implemented!");
        if (i + 1 >= Mif.size()) Fail(MifName, i, "Point count expected");
        const auto cw = Words(Mif[++i]);
        if (cw.empty()) Fail(MifName, i, "Point count expected");
        n = Count(cw[0], i);
      }
      // Leaves i on the last point line; the loop's increment then moves to the line after it.
      i = ReadPoints(i, n);
      // The average of the points stands for the whole object in a points or labels import; a
      // lines import ignores it.
      p = N_DPointsAverage(Buf.data(), Buf.Length());
    } else {
      continue;  // attribute lines and other objects
    }
    Store(obj, isPoint, p);
    ++obj;
  }
  // Cuts the spare room off the array, leaving one string for each point stored.
  if (Labels) Labels->ASetLength(NumLabels);
  if (Points) Points->CalcEnvRect();
  if (Lines) Lines->CalcEnvRect();
  Report("End Import from " + MifName, true);
  return obj;
}

}  // namespace

int32_t N_ImportMIF(const TN_MIFImportParams& params) { return TN_MIFImport(params).Run(); }
