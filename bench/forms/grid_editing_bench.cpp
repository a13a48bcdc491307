// Editing in the record-array grid over 10^5 records of six numeric fields,
// each against a plain peer measured in turn in the same loop:
// - 1000 edits through the inline editor's commit (text to value, change
//   protocol, repaint) against setData on a bare Qt table model and repaint;
// - 100 single-record insertions and 100 deletions in the middle, each
//   repainted, against beginInsertRows / beginRemoveRows and repaint;
// - copying all 6 x 10^5 cells (clipboard text and typed buffer) and pasting
//   them back as text, against a loop that writes the same tab-separated
//   text with std::to_chars and parses it with std::from_chars.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/clipboard.h"
#include "platform/heap.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "../bench_ratio.h"
#include "../qt_app.h"
#include "../bench_units.h"
#include "../smoke_mode.h"

namespace {

// The peer's model: six doubles per row in one vector.
class PeerModel : public QAbstractTableModel {
public:
  // Row-major storage: cell (row, column) sits at row * 6 + column, so row 2, column 3 is v[15].
  // Its length must stay rows * 6.
  std::vector<double> v;
  int rows = 0;
  // A valid parent means a cell, which has no children here; answering 0 for it keeps the model a
  // flat table.
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : rows; }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : 6; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QString::number(v[size_t(i.row()) * 6 + size_t(i.column())]);
  }
  // Takes the new value as text, so the peer also pays for a parse. Text that is not a number
  // returns false and leaves v untouched; the role is ignored.
  bool setData(const QModelIndex& i, const QVariant& value, int) override {
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    if (!ok) return false;
    v[size_t(i.row()) * 6 + size_t(i.column())] = d;
    emit dataChanged(i, i);
    return true;
  }
  // The vector and the row count may change only between the begin and end calls, since an
  // attached view updates its own row bookkeeping from them. Inserting at row 50000 puts six zeros
  // at v[300000] and shifts the whole tail.
  void InsertRow(int at) {
    beginInsertRows({}, at, at);
    v.insert(v.begin() + at * 6, 6, 0.0);
    ++rows;
    endInsertRows();
  }
  void RemoveRow(int at) {
    beginRemoveRows({}, at, at);
    v.erase(v.begin() + at * 6, v.begin() + at * 6 + 6);
    --rows;
    endRemoveRows();
  }
};

// Owns the tree root, the compiled record type, the filled record array and the in-process
// clipboard for one benchmark run. The benchmarks declare it before their grid, so it is destroyed
// after the grid and the records outlive the frame that shows them.
struct Setup {
  TN_UDBase* root = nullptr;
  TK_SPLDataType rec;
  // Holds the reference to the record array: filled by K_PutRArrayAt, handed to the grid in
  // Prepare, and read back in the destructor for the release.
  uint8_t slot[4] = {0, 0, 0, 0};
  p3::LocalClipboard clipboard;
  p3::TClipboardHooks prevClipboard;
  explicit Setup(int32_t n) {
    p3bench::EnsureQtApp("forms_bench");
    p3::HeapInit();
    K_AUDTreeInit();
    K_ASPLInit();
    root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_SysTypes.spl", "K_Routines.spl", "K_FrameTypes.spl"});
    TK_UDUnit* unit = nullptr;
    // Integer and Double fields alternate, so the fill loop can address field 2 * f as an Integer
    // and 2 * f + 1 as a Double.
    K_CompileSPLUnitText(std::string("unit BenchGrid;\ntype TBenchRec = record\n  A: Integer;\n  B: Double;\n"
                                     "  C: Integer;\n  D: Double;\n  E: Integer;\n  F: Double;\nend;\n"),
                         unit);
    rec = K_GetExtSPLTypeCode("TBenchRec");
    TK_RArray* a = K_RCreateByTypeCode(n, 0, rec);
    const TK_UDFieldsDescr* d = K_GetTypeDescr(rec.TypeCode);
    if (!d || d->FieldCount() != 6) return;
    // Record 10 gets 10, 5.0, 11, 6.0, 12, 7.0. FillPeer and the copy benchmark use the same
    // formula, so both sides hold equal data.
    for (int32_t i = 0; i < n; ++i) {
      auto* p = static_cast<uint8_t*>(a->ElemPtr(i));
      for (int f = 0; f < 3; ++f) {
        const int32_t iv = i + f;
        const double dv = i * 0.5 + f;
        // The offset comes from the type descriptor, not from a C++ struct, so the layout is
        // whatever the compiler of the record type chose. The byte counts 4 and 8 must match
        // Integer and Double.
        std::memcpy(p + d->FDFieldsArray[size_t(2 * f)].FieldPos, &iv, 4);
        std::memcpy(p + d->FDFieldsArray[size_t(2 * f + 1)].FieldPos, &dv, 8);
      }
    }
    K_PutRArrayAt(slot, a);
    prevClipboard = p3::SetClipboardHooks(clipboard.Hooks());
  }
  // The earlier hooks go back in the destructor body, while the clipboard member still exists;
  // members are destroyed only after the body ends. The records are released before the root.
  ~Setup() {
    K_FreeRAFClipBuffer();
    p3::SetClipboardHooks(prevClipboard);
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    TN_UDBase::ReleaseRef(root);
    K_MainRootObj = nullptr;
  }
  // The type code is that of one record; K_ffArray turns it into an array of them, which is what
  // the slot refers to. The caller's mode flags decide whether rows may be added or inserted.
  void Prepare(TK_FRAData& data, const TK_RAFrModeFlags& add) {
    data.PrepFrameByFields({}, add, 0x7000, 0, {}, nullptr, "Bench", "", TK_SPLDataType(rec.TypeCode, K_ffArray),
                           slot);
  }
};

// Sets the count and the values without any model signals, so it has to run before a view is
// attached, as ShowPeer does.
void FillPeer(PeerModel& m, int32_t n) {
  m.rows = n;
  m.v.resize(size_t(n) * 6);
  for (int32_t i = 0; i < n; ++i)
    for (int f = 0; f < 3; ++f) {
      m.v[size_t(i) * 6 + size_t(2 * f)] = i + f;
      m.v[size_t(i) * 6 + size_t(2 * f + 1)] = i * 0.5 + f;
    }
}

// The peer's model filled like the records, shown in a bare table view.
void ShowPeer(PeerModel& m, QTableView& view, int32_t n) {
  FillPeer(m, n);
  view.setModel(&m);
  view.resize(800, 400);
  view.show();
  // Delivers the pending show and paint events now, so that they do not fall into the first
  // measured round.
  QCoreApplication::processEvents();
}

void BM_InlineEdits(benchmark::State& st) {
  const int32_t n = int32_t(st.range(0)), edits = p3bench::SmokeMode() ? 20 : 1000;
  Setup s(n);
  TK_FrameRAEdit frame;
  frame.resize(800, 400);
  TK_FRAData data(&frame);
  s.Prepare(data, {K_ramFieldsInCols});
  frame.show();
  PeerModel model;
  QTableView view;
  ShowPeer(model, view, n);
  // Both counters run on across rounds, so each edit writes a number not used before on its side
  // and cannot be a repeat of the cell's last edit.
  int32_t k = 0, j = 0;
  p3bench::AlternateRatio(
      st, "setData_qt",
      [&] {
        for (int32_t e = 0; e < edits; ++e, ++k) {
          // The grid counts cells from 1 here, the peer's index from 0: edit 7 goes to grid column
          // 2, row 8, and to model row 7, column 1. Edits stay within the first 20 records.
          frame.SetCurCell(1 + k % 6, 1 + k % 20);
          // The text is a whole number, which is valid input for the Integer and the Double
          // columns alike.
          frame.StartInlineEdit(std::to_string(k));
          frame.InlineEditExit();
          // Running the event loop after every edit gives each one its own repaint; otherwise Qt
          // would merge the pending updates into one.
          QCoreApplication::processEvents();
        }
      },
      [&] {
        for (int32_t e = 0; e < edits; ++e, ++j) {
          model.setData(model.index(j % 20, j % 6), QString::number(j), Qt::EditRole);
          view.viewport()->update();
          QCoreApplication::processEvents();
        }
      });
  // k has already moved past the last edit, hence k - 1. CellText counts from 0: if k ends at
  // 3000, cell (5, 19) must read "2999".
  if (frame.CellText((k - 1) % 6, (k - 1) % 20) != std::to_string(k - 1)) st.SkipWithError("edit lost");
}
BENCHMARK(BM_InlineEdits)
    ->Arg(p3bench::SmokeMode() ? 1000 : 100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(3));

void BM_InsertDeleteRecords(benchmark::State& st) {
  const int32_t n = int32_t(st.range(0)), ops = p3bench::SmokeMode() ? 5 : 100;
  Setup s(n);
  TK_FrameRAEdit frame;
  frame.resize(800, 400);
  TK_FRAData data(&frame);
  // Insertion needs the two row flags besides the column layout that the other benchmarks use.
  s.Prepare(data, {K_ramFieldsInCols, K_ramAddRows, K_ramInsRows});
  frame.show();
  PeerModel model;
  QTableView view;
  ShowPeer(model, view, n);
  p3bench::AlternateRatio(
      st, "beginInsertRows_qt",
      [&] {
        for (int32_t e = 0; e < ops; ++e) {
          // The middle is worked out anew for each operation, because the row count has just
          // changed.
          frame.InsRows(int32_t(frame.RowInds.size()) / 2, 1);
          QCoreApplication::processEvents();
        }
        // As many deletions as insertions, so every round starts again from n records.
        for (int32_t e = 0; e < ops; ++e) {
          frame.DelRows(int32_t(frame.RowInds.size()) / 2, 1);
          QCoreApplication::processEvents();
        }
      },
      [&] {
        for (int32_t e = 0; e < ops; ++e) {
          model.InsertRow(model.rows / 2);
          view.viewport()->update();
          QCoreApplication::processEvents();
        }
        for (int32_t e = 0; e < ops; ++e) {
          model.RemoveRow(model.rows / 2);
          view.viewport()->update();
          QCoreApplication::processEvents();
        }
      });
  // RowInds has one entry more than there are records, hence the - 1.
  if (int32_t(frame.RowInds.size()) - 1 != n) st.SkipWithError("record count changed");
}
BENCHMARK(BM_InsertDeleteRecords)
    ->Arg(p3bench::SmokeMode() ? 1000 : 100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(2));

void BM_CopyPasteAll(benchmark::State& st) {
  const int32_t n = int32_t(st.range(0));
  Setup s(n);
  TK_FrameRAEdit frame;
  frame.resize(800, 400);
  TK_FRAData data(&frame);
  s.Prepare(data, {K_ramFieldsInCols});
  std::vector<double> peer(size_t(n) * 6), back(size_t(n) * 6);
  for (int32_t i = 0; i < n; ++i)
    for (int f = 0; f < 3; ++f) {
      peer[size_t(i) * 6 + size_t(2 * f)] = i + f;
      peer[size_t(i) * 6 + size_t(2 * f + 1)] = i * 0.5 + f;
    }
  size_t ourLen = 0, peerLen = 0;
  p3bench::AlternateRatio(
      st, "to_chars_from_chars",
      [&] {
        frame.SetGridSelection(1, 1, 0, 0);
        // The pasted text is the very text the copy returned, so the two calls form one round
        // trip.
        const std::string text = frame.CopyToClipboard(false);
        ourLen = text.size();
        frame.PasteFromText(0, text);
      },
      [&] {
        std::string text;
        // Twelve bytes a cell is ample: with 100000 records the longest values, such as 100001 and
        // 50001.5, take 6 and 7 characters plus a separator, so the string does not grow while
        // being filled.
        text.reserve(size_t(n) * 6 * 12);
        char buf[32];
        for (int32_t i = 0; i < n; ++i) {
          for (int f = 0; f < 6; ++f) {
            if (f) text += '\t';
            const double d = peer[size_t(i) * 6 + size_t(f)];
            // Even columns are written as integers, like the record's Integer fields. For doubles
            // to_chars writes the shortest text that reads back to the same value. Record 3
            // becomes 3, 1.5, 4, 2.5, 5, 3.5.
            auto r = (f % 2 == 0) ? std::to_chars(buf, buf + sizeof buf, int32_t(d)) : std::to_chars(buf, buf + sizeof buf, d);
            text.append(buf, r.ptr);
          }
          text += "\r\n";
        }
        peerLen = text.size();
        const char* p = text.data();
        const char* end = p + text.size();
        size_t cell = 0;
        // The bound on cell keeps the writes inside back. Each parse stops at the separator after
        // the number, and the inner loop then skips tabs and line ends alike, so rows need no
        // special handling.
        while (p < end && cell < back.size()) {
          double d;
          auto r = std::from_chars(p, end, d);
          back[cell++] = d;
          p = r.ptr;
          while (p < end && (*p == '\t' || *p == '\r' || *p == '\n')) ++p;
        }
      });
  st.counters["text_bytes"] = double(ourLen);
  st.counters["peer_text_bytes"] = double(peerLen);
  // Exact comparison of doubles is right here, because the text form loses nothing.
  if (back != peer) st.SkipWithError("peer round trip differs");
}
BENCHMARK(BM_CopyPasteAll)
    ->Arg(p3bench::SmokeMode() ? 1000 : 100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(2));

}  // namespace
