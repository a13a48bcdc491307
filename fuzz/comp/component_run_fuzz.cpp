// Fuzz target for the run of a component archive: the input is the text of
// an archive (read as the children of a root node, the component classes
// registered and the component record units compiled), and each of its first
// drawing components is drawn on a small raster canvas and then written as
// HTML into a scratch folder, as the program runs a component to a picture
// or a page. Any run ends or raises the program's own error (a component
// that reaches itself, a chain too deep, a size out of range, bad input):
// never a crash or a run without end. However it ends, no component is left
// marked as on the run chain, and a second run of the same component ends
// the same way.
//
// Components that act outside the drawing (files, Word and Excel documents,
// other exports, scripts) are not run: an input holding one, or a component
// without params, is passed by; the script macros and Word flags of the rest
// are switched off. A component whose params are not of its class's record
// type is refused by the load.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../fuzz_common.h"
#include "codes/data_spaces.h"
#include "comp/comp_init.h"
#include "comp/component_vis.h"
#include "comp/text_blocks.h"
#include "draw/array_utils.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/draw_globals.h"
#include "draw/font_objects.h"
#include "draw/gui/raster_device.h"
#include "draw/script_routines.h"
#include "platform/exceptions.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "tree/record_array.h"
#include "tree/startup.h"

namespace component_run_fuzz {

namespace {
using p3fuzz::Require;

TN_UDBase* g_root = nullptr;
std::unique_ptr<QTemporaryDir> g_scratch;

// The drawing classes the target runs: base and visual components, panel,
// iterator, legends, map layer, text box, paragraph box, table, the charts,
// isolines and the histogram diagram.
const std::set<int32_t> kDrawingClasses = {16,  17,  115, 129, 131, 132, 133, 134, 137, 141,
                                           142, 143, 144, 145, 147, 148, 149, 150, 151};

void Setup() {
  if (g_root) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "component_run_fuzz";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // the fonts need it; lives as long as the process
  g_scratch = std::make_unique<QTemporaryDir>();
  K_AUDTreeInit();
  K_ASPLInit();
  p3fuzz::NewGlobalRoot(g_root, "SPL");
  for (const char* unit : {"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl",
                           "N_Macros1.spl", "syslib.spl"}) {
    TK_UDUnit* u = nullptr;
    Require(K_CompileSPLUnitFile(p3fuzz::DataUnitFile(unit), u, true, false) == K_splfCompiled,
            "an installed unit compiles");
  }
  K_RegRAInitFunc("TN_ExpParams", &N_InitExpParamsElems);
  K_RegRAInitFunc("TN_OneTextBlock", &N_InitOneTextBlockElems);
  K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
  K_RegisterDCSpaceClasses();
  N_InitCompLayer();
  N_FillDrawSPLSlots();
  N_UseRasterCanvasDevice();
  N_SPLTCPanel = K_GetSPLTypeCode("TN_CPanel").TypeCode;
  N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
  p3fuzz::ReleaseGlobalRootAtExit();
}

std::vector<TN_UDCompBase*> Components(const std::vector<TN_UDBase*>& all) {
  std::vector<TN_UDCompBase*> r;
  for (TN_UDBase* o : all)
    if (TN_UDCompBase* C = N_AsComp(o)) r.push_back(C);
  return r;
}

// Whether every component of the tree is a drawing one with params; the
// script macros and the Word flag of each are switched off. (Params of
// another record type than the class's are refused by the load.)
bool OnlyDrawing(const std::vector<TN_UDCompBase*>& comps) {
  for (TN_UDCompBase* C : comps) {
    if (!kDrawingClasses.count(C->CI())) return false;
    if (TK_RArray::ALength(C->R.get()) < 1) return false;
    if (TN_RCompBase* P = C->GetStaticParams())
      P->CCompBase.CBFlags1 &= uint8_t(~(N_cbfWordDoc | N_cbfSPLMacros | N_cbfMRMacros));
  }
  return true;
}

// One run of C, drawn (Html false) on a 64 x 48 raster or written as HTML;
// the message of the error it ended with, "" when it ended well.
std::string RunOnce(TN_UDCompBase* C, bool Html) {
  std::string Outcome;
  TN_GlobCont G;
  try {
    if (Html) {
      G.InitDst(N_omHTML, 0);
      G.GCHTMLOut = true;
      G.GCExpFName = g_scratch->filePath("page.htm").toStdString();
      G.ExecuteComp(C, N_rfRoot);
    } else {
      G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
      G.DstOCanv->OCanvType = N_ctRaster;
      G.DstOCanv->SetCurCRectSize(64, 48, pf24bit);
      G.DstOCanv->ClearSelf(0xFFFFFF);
      G.SetVCTreeRoot(C);
      G.SetDstPixRect({0, 0, 63, 47}, {});
      G.DrawVCTreeRoot({0, 0, 63, 47});
    }
  } catch (const p3::Exception& E) {
    Outcome = "error: " + E.Message();
  }
  G.VCTreeRoot = nullptr;
  return Outcome;
}

}  // namespace

// What the system's font library keeps for good when a font is first looked
// up is no leak of the input's (as tests/lsan.supp says for the tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool ok = false;
  TN_UDBase* tree = p3fuzz::LoadTextTree(text, &ok);
  const auto held = [](TN_UDBase* o, const std::vector<TN_UDBase*>&) { return o == g_root; };
  std::vector<TN_UDBase*> all = p3fuzz::TreeObjects(tree, held);
  const std::vector<TN_UDCompBase*> comps = Components(all);
  if (ok && OnlyDrawing(comps)) {
    for (TN_UDBase* o : all) ++o->RefCounter;  // kept whatever a run does to the links
    int runs = 0;
    for (TN_UDCompBase* C : comps) {
      if (!(C->CompKindFlags & N_ckfVisual) || ++runs > 3) continue;
      for (bool Html : {false, true}) {
        const std::string First = RunOnce(C, Html);
        for (TN_UDCompBase* K : comps) Require(K->RunChainMarks == 0, "no component stays on the run chain");
        const std::string Second = RunOnce(C, Html);
        for (TN_UDCompBase* K : comps) Require(K->RunChainMarks == 0, "no component stays on the run chain");
        if (First.find("reaches itself") != std::string::npos || Second.find("reaches itself") != std::string::npos)
          Require(First == Second, "a second run of a component that reaches itself is refused the same way");
      }
    }
    QDir(g_scratch->path()).removeRecursively();
    QDir().mkpath(g_scratch->path());
    for (TN_UDBase* o : all) TN_UDBase::ReleaseRef(o, nullptr);
  }
  p3fuzz::FreeTreeBelow(tree, held);
  return 0;
}

}  // namespace component_run_fuzz
