// The record-array grid window against a QTableView over a plain
// QAbstractTableModel holding the same 10^5 records as C++ values (Integer,
// Double, String, Color, TDate and a switch byte), offscreen at 1000 x 800,
// both sides measured in turn in one loop:
// - opening: prepare, build and first paint against the peer's opening with
//   resizeColumnsToContents measuring every row (resizeContentsPrecision -1);
// - a rebuild after a window resize against the peer's resize and repaint;
// - paging to the last record with a paint per page (ratio per page).
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "../qt_app.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/heap.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "tree/startup.h"
#include "tree/typed_values.h"

namespace {

constexpr int kWidth = 1000, kHeight = 800;

// The six fields and the form that shows the byte as a switch.
const char* const kUnit = R"(unit GridBench;
uses K_Routines, K_FrameTypes;
type TGBRec = record
  Num: Integer;
  Val: Double;
  Name: String;
  Col: Color;
  Day: TDate;
  Flag: Byte;
end;
type TGBRecForm = class
  Common: TK_RAFrDescr;
  Columns: arrayof TK_RAFColDescr;
  constructor Create();
end;
constructor TGBRecForm!Create();
begin
  self!Common.ColResizeMode := 0;
  SetLength(adr(self!Columns), 6);
  self!Columns[0]!FieldPath := 'Num';
  self!Columns[1]!FieldPath := 'Val';
  self!Columns[2]!FieldPath := 'Name';
  self!Columns[3]!FieldPath := 'Col';
  self!Columns[4]!FieldPath := 'Day';
  self!Columns[5]!FieldPath := 'Flag';
  self!Columns[5]!Flags := '[K_racSwitchBits]';
  self!Columns[5]!SwitchMask := 1;
end;
)";

// The C++ twin of TGBRec. The field widths matter: TheWorld copies num, val, col and day byte for
// byte into the records.
struct PlainRec {
  int32_t num;
  double val;
  QString name;
  // Red is in the lowest byte, then green, then blue, as the background colour in PlainModel::data
  // unpacks it.
  uint32_t col;
  // Days counted from 30 December 1899; 40000 is 6 July 2009.
  double day;
  uint8_t flag;
};

class PlainModel : public QAbstractTableModel {
public:
  // Keeps a reference, not a copy, so the vector must outlive the model. It is the static World's
  // plain vector, which does.
  explicit PlainModel(const std::vector<PlainRec>& recs) : recs_(recs) {}
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : int(recs_.size()); }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : 6; }
  QVariant data(const QModelIndex& i, int role) const override {
    const PlainRec& r = recs_[size_t(i.row())];
    // The switch column answers with a check state and falls to the empty default for its text, so
    // the view draws a box alone. This test and the background one must come before the line that
    // rejects all roles but display.
    if (role == Qt::CheckStateRole && i.column() == 5) return r.flag & 1 ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::BackgroundRole && i.column() == 3)
      return QColor(int(r.col & 0xFF), int((r.col >> 8) & 0xFF), int((r.col >> 16) & 0xFF));
    if (role != Qt::DisplayRole) return {};
    switch (i.column()) {
      case 0: return r.num;
      case 1: return r.val;
      case 2: return r.name;
      case 3: return QString::number(r.col);
      case 4: return QDate(1899, 12, 30).addDays(int64_t(r.day)).toString("dd.MM.yyyy");
      default: return {};
    }
  }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Num", "Val", "Name", "Col", "Day", "Flag"};
    // Row headers are the zero-based row padded to three digits: row 7 reads "007) ".
    return o == Qt::Horizontal ? QVariant(names[s]) : QVariant(QString::asprintf("%.3d) ", s));
  }

private:
  const std::vector<PlainRec>& recs_;
};

// The records in both forms, shared by all the benchmarks of the process; ok tells whether they
// were built completely.
struct World {
  TN_UDBase* root = nullptr;
  TK_SPLDataType type;
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  std::vector<PlainRec> plain;
  bool ok = false;
};

// Builds the data on the first call only, so n counts just then, and later calls get the same
// records. A failed build is not tried again: root is already set, and ok stays false.
World& TheWorld(int n) {
  static World w;
  if (w.root) return w;
  p3::HeapInit();
  K_AUDTreeInit();
  K_ASPLInit();
  w.root = p3bench::NewRootWithSPL();
  p3bench::CompileDataUnits({"K_SysTypes.spl", "K_Routines.spl", "K_FrameTypes.spl"});
  TK_UDUnit* unit = nullptr;
  if (!K_CompileSPLUnitText(std::string(kUnit), unit)) return w;
  w.type = K_GetExtSPLTypeCode("TGBRec");
  TK_UDFieldsDescr* d = K_GetTypeDescr(w.type.TypeCode);
  if (!d) return w;
  // Finds a field's byte offset by name, so the fill does not depend on how the record is laid
  // out. The name must exist in the type, as the index is used unchecked.
  auto off = [&](const char* f) { return d->FDFieldsArray[size_t(d->IndexOfField(f))].FieldPos; };
  w.records = K_RCreateByTypeCode(n, 0, w.type);
  w.plain.resize(size_t(n));
  std::string err;
  for (int i = 0; i < n; ++i) {
    PlainRec& r = w.plain[size_t(i)];
    // Record 1001 gets num 13013, day 40001 and flag 1; the days repeat after 1000 records. With
    // 100000 records i * 7919 peaks at 791892081, which still fits an int.
    r = {i * 13, i * 0.37, QString("name %1").arg(i), uint32_t(i * 7919) & 0xFFFFFF, 40000.0 + i % 1000,
         uint8_t(i & 1)};
    auto* p = static_cast<uint8_t*>(w.records->ElemPtr(i));
    std::memcpy(p + off("Num"), &r.num, 4);
    std::memcpy(p + off("Val"), &r.val, 8);
    // The String field is set through the value parser, unlike its neighbours, since its bytes in
    // the record are not those of a QString.
    K_SPLValueFromString(p + off("Name"), r.name.toStdString(), err, TK_SPLDataType(K_isString, 0));
    std::memcpy(p + off("Col"), &r.col, 4);
    std::memcpy(p + off("Day"), &r.day, 8);
    p[off("Flag")] = r.flag;
  }
  K_PutRArrayAt(w.slot, w.records);
  // Set last, so a world whose type failed to compile or resolve is never handed to a benchmark.
  w.ok = true;
  return w;
}

// Constructing one is the whole opening: size, prepare, then a grab that forces the paint without
// showing the window. The frame is declared before data, which takes its address and is destroyed
// first.
struct Ours {
  TK_FrameRAEdit frame;
  TK_FRAData data{&frame};
  explicit Ours(World& w) {
    frame.resize(kWidth, kHeight);
    data.PrepFrameByFDTypeName({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, 0, "",
                               "Records", TK_SPLDataType(w.type.TypeCode, K_ffArray), w.slot);
    (void)frame.grab();
  }
};

// Does the same steps for the Qt view. The model is declared first so that the view, which points
// to it, is destroyed before it.
struct Peer {
  PlainModel model;
  QTableView view;
  explicit Peer(World& w) : model(w.plain) {
    view.resize(kWidth, kHeight);
    view.verticalHeader()->setDefaultSectionSize(21);
    view.setModel(&model);
    // Has to be set before the columns are resized, since the resize reads it to decide how many
    // rows to measure.
    view.horizontalHeader()->setResizeContentsPrecision(-1);
    view.resizeColumnsToContents();
    (void)view.grab();
  }
};

// The application and the records; null (the benchmark skipped) when the
// record type did not compile.
World* Start(benchmark::State& st) {
  // The application must exist before any widget is created, and the benchmarks build theirs only
  // after this call.
  p3bench::EnsureQtApp("forms_bench");
  World& w = TheWorld(int(st.range(0)));
  if (w.ok) return &w;
  st.SkipWithError("the record type did not compile");
  return nullptr;
}

// All three benchmarks take their size from here, which matters because TheWorld keeps the size of
// its first call.
int Records() { return p3bench::SmokeMode() ? 2000 : 100000; }

void BM_GridOpening(benchmark::State& st) {
  World* started = Start(st);
  if (!started) return;
  World& w = *started;
  // The objects live only inside the lambdas, so each round builds, paints and also destroys a
  // window on either side.
  p3bench::AlternateRatio(
      st, "qtableview", [&] { Ours ours(w); }, [&] { Peer peer(w); });
}

void BM_GridResize(benchmark::State& st) {
  World* started = Start(st);
  if (!started) return;
  World& w = *started;
  Ours ours(w);
  Peer peer(w);
  // The width swaps between 1000 and 900, so every round is a real change of size. Each side keeps
  // its own flag and thus sees the same sequence.
  bool narrow = false, peerNarrow = false;
  p3bench::AlternateRatio(
      st, "qtableview",
      [&] {
        narrow = !narrow;
        ours.frame.resize(narrow ? kWidth - 100 : kWidth, kHeight);
        ours.frame.FrameResize();
        (void)ours.frame.grab();
      },
      [&] {
        peerNarrow = !peerNarrow;
        peer.view.resize(peerNarrow ? kWidth - 100 : kWidth, kHeight);
        (void)peer.view.grab();
      });
}

// Pages down from the first to the last record, painting each page on the
// shown window; the counters are per page.
int PageToEnd(QTableView& v) {
  QScrollBar* bar = v.verticalScrollBar();
  bar->setValue(0);
  int pages = 0;
  while (true) {
    // repaint paints at once, whereas update would only queue a request and let several pages
    // merge into one paint.
    v.viewport()->repaint();
    ++pages;
    if (bar->value() >= bar->maximum()) break;
    bar->setValue(bar->value() + bar->pageStep());
  }
  return pages;
}

void BM_GridPaging(benchmark::State& st) {
  World* started = Start(st);
  if (!started) return;
  World& w = *started;
  Ours ours(w);
  Peer peer(w);
  // Both windows must be visible, as repaint does nothing on a hidden widget.
  ours.frame.show();
  peer.view.show();
  QApplication::processEvents();
  int pages = 0, peerPages = 0;
  p3bench::AlternateRatio(
      st, "qtableview", [&] { pages = PageToEnd(*ours.frame.SGrid); }, [&] { peerPages = PageToEnd(peer.view); });
  st.counters["pages"] = pages;
  st.counters["peer_pages"] = peerPages;
  // The two sides may need different numbers of pages, so the ratio of the totals would mislead.
  // With 200 ms over 4 pages against 300 ms over 10, the times become 50 and 30 and the ratio
  // 1.67. The ratio must be worked out after both divisions.
  if (pages > 0 && peerPages > 0) {
    st.counters["ours_ms"] = st.counters["ours_ms"] / pages;
    st.counters["qtableview_ms"] = st.counters["qtableview_ms"] / peerPages;
    st.counters["ratio"] = st.counters["ours_ms"] / st.counters["qtableview_ms"];
  }
  ours.frame.hide();
  peer.view.hide();
}

BENCHMARK(BM_GridOpening)->Arg(Records())->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_GridResize)->Arg(Records())->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(10));
BENCHMARK(BM_GridPaging)->Arg(Records())->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(1));

}  // namespace
