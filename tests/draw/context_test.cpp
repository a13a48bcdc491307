// The drawing context without a run: destination sizes (millimetres from
// pixels at 72 dpi, roots with and without their own size), InitDst of the
// canvas kinds, Destroy leaving a foreign canvas, the parameter list and
// numbered names, the script context's link, direct drawing of a root and
// ExecuteComp, and the nested-run moves of
// CreateByGCont and N_MoveGContData.
#include "draw/context.h"

#include <gtest/gtest.h>

#include "draw/fake_root.h"
#include "heap_leak_check.h"

namespace {

// Runs a TN_GlobCont on the stack against fake components that record how they were called. The
// usual order is InitDst for the canvas and output lists, SetVCTreeRoot for the root,
// SetDstPixRect for the sizes, then DrawVCTreeRoot; the size step needs the root, since a root may
// bring its own size. DstOCanv is the state that passes between contexts: it may belong to the
// caller, to the context, or move into a nested context and back. The fixture adds the heap check
// around each test.
struct ContextTest : HeapLeakCheck {};

TEST_F(ContextTest, DestinationSizes) {
  p3test::FakeComps Comps;
  TN_UDBase* Free = Comps.Add({});
  TN_UDBase* Sized = Comps.Add({.SizeKind = 1, .SizeMm = {40, 20}, .SizePix = {400, 200}});
  struct Case {
    const char* Name;
    TN_UDBase* Root;
    TRect R;
    TFPoint Mm;
    TFPoint WantMm;
    TPoint WantCompPix;
    TFPoint WantCompMm;
  };
  // Right and bottom edges are inclusive, so 0..719 is 720 pixels. At 72 dpi that is 10 inches, or
  // 254 mm, and 360 pixels give 127 mm. Given millimetres replace this calculation.
  const std::vector<Case> Cases = {
      {"no millimetres: 72 dpi", Free, {0, 0, 719, 359}, {0, 0}, {254, 127}, {720, 360}, {254, 127}},
      {"given millimetres", Free, {10, 10, 109, 59}, {30, 15}, {30, 15}, {100, 50}, {30, 15}},
      {"a root with its own size keeps it", Sized, {0, 0, 719, 359}, {0, 0}, {254, 127}, {400, 200}, {40, 20}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_GlobCont G;
    EXPECT_EQ(G.SetVCTreeRoot(C.Root), Comps.Of(C.Root).SizeKind);
    G.SetDstPixRect(C.R, C.Mm);
    EXPECT_EQ(G.DstPixRect, C.R);
    EXPECT_EQ(G.DstPixSize, (TPoint{C.R.Right - C.R.Left + 1, C.R.Bottom - C.R.Top + 1}));
    EXPECT_FLOAT_EQ(G.DstmmSize.X, C.WantMm.X);
    EXPECT_FLOAT_EQ(G.DstmmSize.Y, C.WantMm.Y);
    EXPECT_EQ(G.CompPixSize, C.WantCompPix);
    EXPECT_FLOAT_EQ(G.CompmmSize.X, C.WantCompMm.X);
    EXPECT_FLOAT_EQ(G.CompmmSize.Y, C.WantCompMm.Y);
  }
  TN_GlobCont G;
  TN_UDBase* NotVisual = Comps.Add({.Visual = false});
  EXPECT_THROW(G.SetVCTreeRoot(NotVisual), p3::Exception);
  // The rejected root stays stored after the exception, so a caller that catches it must not
  // assume that the previous root is back.
  EXPECT_EQ(G.VCTreeRoot, NotVisual) << "stored before the check";
}

TEST_F(ContextTest, InitDstByCanvasKind) {
  TN_OCanvas Foreign;
  Foreign.OCanvType = N_ctForeign;
  for (uint8_t Kind : {0, 2}) {
    SCOPED_TRACE(int(Kind));
    TN_GlobCont G;
    // For kinds 0 and 2 the canvas has to be in DstOCanv before InitDst, which keeps it. The
    // values set below are deliberately stale, to show that InitDst resets the run state.
    G.DstOCanv = &Foreign;
    G.GCStopExec = true;
    G.GCBufInd = 5;
    G.GCImageCounter = 9;
    G.InitDst(N_omHTML, Kind);
    EXPECT_EQ(G.DstOCanv, &Foreign);
    EXPECT_FALSE(G.GCStopExec);
    EXPECT_EQ(G.GCBufInd, 0);
    EXPECT_EQ(G.GCImageCounter, 1);
    EXPECT_EQ(G.GCOutMode, N_omHTML);
    ASSERT_TRUE(G.GCHTMLSL && G.GCStylesSL && G.GCOutSLBuf);
    // The output buffer writes into the HTML list that the context holds, so it has no list of its
    // own here.
    EXPECT_EQ(G.GCOutSLBuf->SL, G.GCHTMLSL.get());
    EXPECT_EQ(G.GCOutSLBuf->MaxWidth, 60);
  }  // Destroy leaves the foreign canvas alive.
  // Uses the foreign canvas once more after both contexts are gone; a context that had destroyed
  // it would show up here.
  Foreign.SetCurCRectSize(4, 4);
  for (uint8_t Kind : {1, 3, 4}) {
    SCOPED_TRACE(int(Kind));
    TN_GlobCont G;
    G.InitDst(N_omCanvas, Kind);
    ASSERT_NE(G.DstOCanv, nullptr);
    EXPECT_EQ(G.DstOCanv->OCanvType, Kind);
    G.GCHTMLSL->Add("old");
    G.InitDst(N_omCanvas, Kind);  // lists cleared, a new canvas
    EXPECT_EQ(G.GCHTMLSL->Count(), 0);
  }
}

TEST_F(ContextTest, DrawVCTreeRootRunsTheRootDirectly) {
  p3test::FakeComps Comps;
  TRect SeenClip{};
  float SeenPen = 0;
  bool SeenFlags = false;
  // The canvas state is captured inside the callback because it has to be right while the
  // component draws, not just after DrawVCTreeRoot returns.
  TN_UDBase* Root = Comps.Add({.Draw = [&](TN_GlobCont& G, const TRect&) {
    SeenClip = G.DstOCanv->CurCRect;
    SeenPen = G.DstOCanv->CurPenLSUWidth;
    SeenFlags = G.GCDrawOnCanvas && !G.GCHTMLOut;
  }});
  TN_GlobCont G;
  G.InitDst(N_omCanvas, N_ctRaster);
  G.DstOCanv->SetCurCRectSize(100, 80);
  // Set to the opposite of what direct drawing needs, so SeenFlags proves that DrawVCTreeRoot
  // switches HTML output off before it runs the root.
  G.GCHTMLOut = true;
  G.SetVCTreeRoot(Root);
  G.SetDstPixRect({5, 6, 84, 65}, {0, 0});
  EXPECT_EQ(G.DrawVCTreeRoot({10, 10, 49, 29}), Root);
  const p3test::FakeComp& F = Comps.Of(Root);
  EXPECT_EQ(F.Link, &G);
  // The component gets the whole destination rectangle; the argument of DrawVCTreeRoot limits the
  // clip rectangle alone.
  EXPECT_EQ(F.PixRect, (TRect{5, 6, 84, 65}));
  EXPECT_EQ(SeenClip, (TRect{10, 10, 49, 29}));
  EXPECT_EQ(SeenPen, -1.0f) << "the next pen setting makes a new pen";
  EXPECT_TRUE(SeenFlags);
  EXPECT_EQ(F.Inits, 1);
  EXPECT_EQ(F.RootMarks, 1);
  EXPECT_EQ(F.Runs, 1);
  EXPECT_EQ(F.Clears, 1);

  TN_UDBase* NotVisual = Comps.Add({.Visual = false});
  EXPECT_THROW(G.SetVCTreeRoot(NotVisual), p3::Exception);
  // The throwing call above has left the non-visual root in place, so drawing returns null and
  // runs nothing.
  EXPECT_EQ(G.DrawVCTreeRoot({0, 0, 9, 9}), nullptr);
  EXPECT_EQ(Comps.Of(NotVisual).Runs, 0);
  // ExecuteComp runs components only, and puts their link back.
  EXPECT_EQ(G.ExecuteComp(nullptr, 0), nullptr);
  TN_GlobCont Other;
  // A link to another context is set beforehand, so that restoring it can be told from leaving G
  // in it.
  Comps.Of(NotVisual).Link = &Other;
  EXPECT_EQ(G.ExecuteComp(NotVisual, 0), NotVisual);
  EXPECT_EQ(Comps.Of(NotVisual).Runs, 1);
  EXPECT_EQ(Comps.Of(NotVisual).RootMarks, 0);
  EXPECT_EQ(Comps.Of(NotVisual).Link, &Other);
}

TEST_F(ContextTest, ParamsNamesAndScriptContext) {
  TN_GlobCont G;
  EXPECT_EQ(G.GetParamValue("Absent"), "");
  G.SetParamValue("Year", "2026");
  G.SetParamValue("Map", "Regions");
  // Names are matched without regard to case.
  EXPECT_EQ(G.GetParamValue("year"), "2026");
  // Setting an empty value removes the parameter: of the two entries one is left.
  G.SetParamValue("Year", "");
  EXPECT_EQ(G.GCParams->Count(), 1);
  G.GCFragmCounter = 12;
  EXPECT_EQ(G.GetNumberedName("Fragm_"), "Fragm_12");
  ASSERT_NE(G.GCSPLCont, nullptr);
  EXPECT_EQ(G.GCSPLCont->GlobCont, &G);
  EXPECT_EQ(G.GCOutFilesDir, "C:\\");
  std::vector<std::string> Status;
  G.ShowStatus("not shown");
  G.GCNotifyProc = [&](const std::string& T) { Status.push_back(T); };
  G.ShowStatus("shown");
  EXPECT_EQ(Status, std::vector<std::string>{"shown"});
  K_PackedString S{}, E{};
  S.Assign("text");
  // An empty string is not registered, so two calls leave a count of one.
  G.AddStrForMacros(&E);
  G.AddStrForMacros(&S);
  EXPECT_EQ(G.GCNumMacroStrRefs, 1);
  S.Assign({});
}

TEST_F(ContextTest, NestedRunsMoveCanvasCountersAndLists) {
  TN_GlobCont Outer;
  Outer.InitDst(N_omCanvas, N_ctRaster);
  TN_OCanvas* Canvas = Outer.DstOCanv;
  Outer.GCImageCounter = 4;
  Outer.GCFragmCounter = 7;
  Outer.SetParamValue("A", "1");
  Outer.GCOpenedDocs->Add("doc");
  int Calls = 0;
  Outer.GCNotifyProc = [&](const std::string&) { ++Calls; };
  int Form = 0;
  Outer.GCCallerForm = &Form;
  {
    // The inner block ends the nested context before the last checks. Its constructor takes the
    // canvas and lists out of Outer, which has no canvas until they are moved back.
    TN_GlobCont Inner(Outer);
    EXPECT_EQ(Inner.DstOCanv, Canvas);
    EXPECT_EQ(Outer.DstOCanv, nullptr);
    EXPECT_EQ(Inner.GCImageCounter, 4);
    EXPECT_EQ(Inner.GCFragmCounter, 7);
    EXPECT_EQ(Inner.GetParamValue("A"), "1");
    EXPECT_EQ(Inner.GCOpenedDocs->Count(), 1);
    EXPECT_EQ(Outer.GCParams->Count(), 0) << "the other keeps the new, empty lists";
    EXPECT_EQ(Outer.GCOpenedDocs->Count(), 0);
    EXPECT_EQ(Inner.GCCallerForm, &Form);
    Inner.ShowStatus("x");
    EXPECT_EQ(Calls, 1);

    Inner.GCImageCounter = 6;
    Inner.GCFragmCounter = 8;
    Inner.SetParamValue("B", "2");
    // The destination comes first. This must run before Inner is destroyed, and it carries back
    // the changed counters (4 became 6, 7 became 8) along with the canvas and lists.
    N_MoveGContData(Outer, Inner);
  }
  EXPECT_EQ(Outer.DstOCanv, Canvas) << "back, and alive after the inner context went";
  Outer.DstOCanv->SetCurCRectSize(2, 2);
  EXPECT_EQ(Outer.GCImageCounter, 6);
  EXPECT_EQ(Outer.GCFragmCounter, 8);
  EXPECT_EQ(Outer.GetParamValue("B"), "2");
  EXPECT_EQ(Outer.GCOpenedDocs->Count(), 1);
}

}  // namespace
