// The text components against their peers in one run, as ratios of CPU
// time: laying out HTML-subset text in two fonts (converted to text blocks
// beforehand) into 600-pixel rows through the raster device, against
// QTextLayout on the same text with the same two fonts; and the HTML of a
// square table against plain string appends of the same lines. Sizes grow
// past where growth shows. Counters: ours_ms, <peer>_ms, ratio.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QTextLayout>

#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "comp/comp_init.h"
#include "comp/table_component.h"
#include "comp/text_blocks.h"
#include "comp/text_layout.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/draw_globals.h"
#include "draw/font_objects.h"
#include "draw/gui/raster_device.h"
#include "platform/text.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"

namespace {

void StartUp() {
  static const bool done = [] {
    static int argc = 1;
    static char name[] = "comp_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    K_AUDTreeInit();
    K_ASPLInit();
    p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"});
    K_RegRAInitFunc("TN_OneTextBlock", &N_InitOneTextBlockElems);
    K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
    N_InitCompLayer();
    N_UseRasterCanvasDevice();
    return true;
  }();
  (void)done;
}

// About Bytes of text: sentences of words, every fourth sentence bold, a
// paragraph break every twelve.
std::string Source(int64_t Bytes) {
  static const char* words[] = {"atlas", "territory", "value", "indicator", "region", "of", "the", "map",
                                "table", "and", "population", "density", "river", "district"};
  std::string s;
  for (int64_t i = 0; int64_t(s.size()) < Bytes; ++i) {
    std::string sentence;
    for (int w = 0; w < 9; ++w) sentence += std::string(w ? " " : "") + words[(i * 7 + w * 3) % 14];
    sentence += ". ";
    if (i % 4 == 1)
      s += "<B>" + sentence + "</B>";
    else
      s += sentence;
    if (i % 12 == 11) s += "<br>";
  }
  return s;
}

void BM_TextLayout(benchmark::State& st) {
  StartUp();
  const std::string src = Source(st.range(0) * 1024);
  TN_OCanvas canvas;
  canvas.SetCurCRectSize(10, 10, pf32bit);
  // The blocks: block 0 in Arial 14, the bold ones inherit it.
  K_PackedArray slot{};
  TK_RArray* A = N_PrepTextBlocks(slot, 0, 1, false);
  TK_RArray* F = K_RCreateByTypeName("TN_NFont", 1);
  N_InitNFontElems(F, 0, 1);
  static_cast<TN_NFont*>(F->ElemPtr(0))->Size = 14;
  K_PutRArrayAt(static_cast<TN_OneTextBlock*>(A->ElemPtr(0))->OTBNFont.Raw, F);
  N_HTMLToTextBlocks(src, slot, &canvas, false);
  A = slot.Get();
  // The peer's text and formats: the same characters in the same fonts.
  QString text;
  QList<QTextLayout::FormatRange> formats;
  const QFont regular = [] {
    QFont f(N_BundledFontFamily);
    f.setPixelSize(14);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setKerning(false);
    return f;
  }();
  QFont bold = regular;
  bold.setWeight(QFont::Bold);
  for (int32_t i = 0; i < A->ALength(); ++i) {
    const auto* B = static_cast<const TN_OneTextBlock*>(A->ElemPtr(i));
    std::string t = B->OTBText.Str();
    for (size_t p; (p = t.find("<br>")) != std::string::npos;) t.replace(p, 4, QString(QChar::LineSeparator).toStdString());
    const QString q = QString::fromStdString(t);
    QTextLayout::FormatRange r;
    r.start = int(text.size());
    r.length = int(q.size());
    r.format.setFont(static_cast<const TN_NFont*>(B->OTBNFont.Get()->ElemPtr(0))->Bold ? bold : regular);
    formats.push_back(r);
    text += q;
  }
  TN_SRTextLayout L;
  int32_t rows = 0, lines = 0;
  p3bench::AlternateRatioCpu(
      st, "qtextlayout",
      [&] {
        L.Init(canvas);
        L.GivenWidth = 600;
        L.Flags = 4;
        L.LayoutTextBlocks(static_cast<const TN_OneTextBlock*>(A->ElemPtr(0)), A->ALength());
        L.PlaceRows();
        rows = L.CurRow;
      },
      [&] {
        QTextLayout q(text, regular);
        q.setFormats(formats);
        q.beginLayout();
        lines = 0;
        qreal y = 0;
        for (;;) {
          QTextLine line = q.createLine();
          if (!line.isValid()) break;
          line.setLineWidth(600);
          line.setPosition({0, y});
          y += line.height();
          ++lines;
        }
        q.endLayout();
      },
      true);
  st.counters["rows"] = rows;
  st.counters["qt_lines"] = lines;
  TK_RArray::ARelease(slot.Get());
}
BENCHMARK(BM_TextLayout)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

void BM_TableHTML(benchmark::State& st) {
  StartUp();
  const int32_t n = int32_t(st.range(0));
  auto* t = new TN_UDTable;
  t->SetDefParams();
  t->SetTableSize(false, n, n);
  t->SetDefCellTexts();
  TN_GlobCont G;
  G.InitDst(N_omHTML, 0);
  G.GCHTMLOut = true;
  std::vector<std::string> peer, cells;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) cells.push_back("Cell[" + std::to_string(r) + "," + std::to_string(c) + "]");
  size_t ourLines = 0;
  p3bench::AlternateRatioCpu(
      st, "appends",
      [&] {
        G.GCHTMLSL->Clear();
        t->GCont = &G;
        t->BeforeAction();
        ourLines = size_t(G.GCHTMLSL->Count());
      },
      [&] {
        // The same lines made by plain appends of the same pieces, into a
        // new list as ours are.
        std::vector<std::string>().swap(peer);
        peer.push_back("<table " + std::string() + ">");
        for (int32_t r = 0; r < n; ++r) {
          peer.push_back("<tr " + std::string() + ">");
          for (int32_t c = 0; c < n; ++c) {
            peer.push_back("<td " + std::string() + ">");
            peer.push_back(cells[size_t(r * n + c)]);
            peer.push_back("</td>");
          }
          peer.push_back("</tr>");
        }
        peer.push_back("</table>");
      },
      true);
  if (ourLines != peer.size()) st.SkipWithError("the table wrote other lines than the peer");
  st.counters["lines"] = double(ourLines);
  t->GCont = nullptr;
  TN_UDBase::ReleaseRef(t);
}
BENCHMARK(BM_TableHTML)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
