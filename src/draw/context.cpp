// The drawing context: creation and destruction, the destination without a
// run, direct drawing of a root, the parameter list and the small services,
// and the copies of export parameters.
#include "draw/context.h"

#include <utility>

#include "base/layout_sizes.h"
#include "draw/map_editor_state.h"
#include "geom/points.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"

// Creates, moves and tears down the drawing context, draws a root component directly, and clears,
// copies and overlays export parameter records. For a direct drawing InitDst prepares the output
// state and canvas, SetVCTreeRoot records the root and its own size, SetDstPixRect sets the target
// area, and DrawVCTreeRoot runs the tree through the component hooks. SetVCTreeRoot has to come
// before SetDstPixRect, which reads GCRootSizeKind. Canvas ownership hangs on OCanvType: a canvas
// of kind N_ctForeign is not deleted here.
std::vector<uint8_t> N_ParamsStrBuf;

// ---------------------------------------------------------------- life cycle

TN_GlobCont::TN_GlobCont()
    : GCParams(std::make_unique<p3::TStringList>()), GCOpenedDocs(std::make_unique<p3::TStringList>()) {
  GCSPLCont = new TN_NKGlobCont;
  GCSPLCont->GlobCont = this;
}

// Delegating first gives this context its own script context and empty lists, so after the swaps
// Other still holds valid lists and its SetParamValue keeps working.
TN_GlobCont::TN_GlobCont(TN_GlobCont& Other) : TN_GlobCont() {
  // Other must lose the pointer, or both destructors would delete the same canvas.
  DstOCanv = std::exchange(Other.DstOCanv, nullptr);
  GCNotifyProc = Other.GCNotifyProc;
  GCCallerForm = Other.GCCallerForm;
  GCImageCounter = Other.GCImageCounter;
  GCFragmCounter = Other.GCFragmCounter;
  std::swap(GCParams, Other.GCParams);
  std::swap(GCHeadParams, Other.GCHeadParams);
  std::swap(GCOpenedDocs, Other.GCOpenedDocs);
}

void N_MoveGContData(TN_GlobCont& Dst, TN_GlobCont& Src) {
  // Without this check a move onto itself would delete the canvas it is meant to keep.
  if (&Dst == &Src) return;
  // Dst's own canvas goes before the pointer is overwritten. Unlike the constructor above, this
  // function leaves Dst's notify procedure and caller form as they are.
  if (Dst.DstOCanv && Dst.DstOCanv->OCanvType != N_ctForeign) delete Dst.DstOCanv;
  Dst.DstOCanv = std::exchange(Src.DstOCanv, nullptr);
  Dst.GCImageCounter = Src.GCImageCounter;
  Dst.GCFragmCounter = Src.GCFragmCounter;
  std::swap(Dst.GCParams, Src.GCParams);
  std::swap(Dst.GCHeadParams, Src.GCHeadParams);
  std::swap(Dst.GCOpenedDocs, Src.GCOpenedDocs);
}

TN_GlobCont::~TN_GlobCont() {
  TK_CSPLCont* s = GCSPLCont;
  GCSPLCont = nullptr;
  K_ReleaseSPLCont(s);
  // The line buffer was given a bare pointer to GCHTMLSL's list, so it goes while that list still
  // exists.
  GCOutSLBuf.reset();
  if (DstOCanv && DstOCanv->OCanvType != N_ctForeign) delete DstOCanv;
  DstOCanv = nullptr;
  N_ClearExpParams(GCExpParams);
  // A hidden Word this context started does not outlive it.
  try {
    // Quits Word only when this context created it and it is not visible. The catch is needed
    // because an exception leaving a destructor would end the program.
    if (GCWordServer && GCWordWasCreated && !GCWordServer->Visible()) GCWordServer->Quit();
  } catch (...) {
  }
}

// ---------------------------------------------------------------- destination

void TN_GlobCont::ResetTextLists(int32_t LineWidth) {
  if (GCStylesSL) GCStylesSL->Clear();
  else GCStylesSL = std::make_unique<p3::TStringList>();
  if (GCHTMLSL) GCHTMLSL->Clear();
  else GCHTMLSL = std::make_unique<p3::TStringList>();
  // Built after GCHTMLSL is sure to exist, since it takes the list's address. A width of 0 or less
  // becomes 60.
  GCOutSLBuf = std::make_unique<TN_SLBuf>(GCHTMLSL.get(), LineWidth > 0 ? LineWidth : 60);
}

void TN_GlobCont::InitDst(uint8_t OutMode, uint8_t CanvKind) {
  GCStopExec = false;
  GCBufInd = 0;
  GCImageCounter = 1;
  GCOutMode = OutMode;
  ResetTextLists(60);
  // For these two kinds the counters and text lists are reset but DstOCanv stays as it is, so a
  // canvas set by the caller survives.
  if (CanvKind == 0 || CanvKind == N_ctForeign) return;
  if (DstOCanv && DstOCanv->OCanvType != N_ctForeign) delete DstOCanv;
  DstOCanv = nullptr;
  if (CanvKind == N_ctMetafile) {
    // A canvas cannot change its device: the factory's stands in until an
    // EMF run puts a canvas on a metafile device in its place.
    auto* C = new TN_OCanvas(N_NewCanvasDevice());
    C->OCanvType = CanvKind;
    DstOCanv = C;
    GCMetafile.clear();
    return;
  }
  DstOCanv = new TN_OCanvas;
  DstOCanv->OCanvType = CanvKind;
}

uint8_t TN_GlobCont::SetVCTreeRoot(TN_UDBase* Root) {
  VCTreeRoot = Root;
  const TN_CompHooks& H = N_CompHooks();
  // VCTreeRoot is already assigned when this check raises, so a rejected root stays stored.
  P3_ASSERT(H.IsVisual && H.IsVisual(Root), "Bad VCTreeRoot!");
  GCRootSizeKind = H.GetCompSize ? H.GetCompSize(Root, CompmmSize, CompPixSize, 0) : 0;
  return GCRootSizeKind;
}

void TN_GlobCont::SetDstPixRect(const TRect& R, TFPoint SizeMm) {
  DstPixRect = R;
  DstPixSize = N_IRectSize(R);
  DstmmSize = SizeMm;
  // Only X decides: with X 0 both sizes are derived from the pixels and a given Y is dropped. A
  // 720 by 360 pixel area becomes 254 by 127 mm.
  if (DstmmSize.X == 0) {
    DstmmSize.X = float(DstPixSize.X * 0.3527777777777778);
    DstmmSize.Y = float(DstPixSize.Y * 0.3527777777777778);
  }
  // A root without a size of its own takes the size of the destination.
  if (GCRootSizeKind == 0) {
    CompPixSize = DstPixSize;
    CompmmSize = DstmmSize;
  }
}

TN_UDBase* TN_GlobCont::DrawVCTreeRoot(const TRect& ClipRect) {
  const TN_CompHooks& H = N_CompHooks();
  // Answers nullptr, with nothing drawn or changed, when there is no root or it is not visual.
  if (!H.IsVisual || !VCTreeRoot || !H.IsVisual(VCTreeRoot)) return nullptr;
  TN_UDBase* C = VCTreeRoot;
  if (H.SetGCont) H.SetGCont(C, this);
  GCDrawOnCanvas = true;
  GCHTMLOut = false;
  // Uses DstPixRect as it stands, so SetDstPixRect has to be called before the drawing.
  if (H.SetPixRect) H.SetPixRect(C, DstPixRect);
  if (DstOCanv) {
    DstOCanv->CurCRect = ClipRect;
    DstOCanv->CurPenLSUWidth = -1.0f;
  }
  if (H.InitSubTreeRunTime) H.InitSubTreeRunTime(C, 0);
  // also when the drawing raises: no component stays marked as prepared
  auto clear = p3::ScopeExit([&] {
    if (H.ClearSubTreeRunTime) H.ClearSubTreeRunTime(C);
  });
  if (H.MarkRunRoot) H.MarkRunRoot(C);
  if (H.ExecSubTree) H.ExecSubTree(C);
  return C;
}

// ---------------------------------------------------------------- small services

void TN_GlobCont::ShowStatus(const std::string& Text) {
  if (GCNotifyProc) GCNotifyProc(Text);
}

void TN_GlobCont::ShowStateStr(const std::string& Text) {
  if (N_StateString) N_StateString->ShowString(Text);
}

void TN_GlobCont::SetParamValue(std::string_view Name, std::string_view Value) { GCParams->SetValue(Name, Value); }

std::string TN_GlobCont::GetParamValue(std::string_view Name) const { return GCParams->Values(Name); }

// Reads the counter without advancing it: prefix "Doc" at count 7 gives "Doc7" until the counter
// is changed elsewhere.
std::string TN_GlobCont::GetNumberedName(std::string_view Prefix) const {
  return std::string(Prefix) + p3::Format("%d", GCFragmCounter);
}

void TN_GlobCont::AddStrForMacros(K_PackedString* S) {
  if (!S || S->Empty()) return;
  // The vector grows by one slot only when the count has reached its size, so slots are reused
  // once the count is set back. Only the first GCNumMacroStrRefs entries are valid.
  if (size_t(GCNumMacroStrRefs) >= GCMacroStrRefs.size()) GCMacroStrRefs.resize(size_t(GCNumMacroStrRefs) + 1);
  GCMacroStrRefs[size_t(GCNumMacroStrRefs++)] = S;
}

// Stores addresses inside the array's elements, so the array must not be freed or moved while
// these references are in use.
void TN_GlobCont::AddTextBlocksForMacros(TK_RArray* Blocks) {
  for (int32_t i = 0; i < TK_RArray::ALength(Blocks); ++i)
    AddStrForMacros(&static_cast<TN_OneTextBlock*>(Blocks->ElemPtr(i))->OTBText);
}

// ---------------------------------------------------------------- export parameters

void N_ClearExpParams(TN_ExpParams& P) {
  // The strings are released one by one first; zeroing the record alone would lose the references
  // to them.
  P.EPFileName.Assign({});
  P.EPImageExt.Assign({});
  P.EPTextFile.TFPText1.Assign({});
  P.EPTextFile.TFPText2.Assign({});
  P.EPTextFile.TFPText3.Assign({});
  std::memset(&P, 0, sizeof(P));
}

void N_AssignExpParams(const TN_ExpParams& Src, TN_ExpParams& Dst) {
  if (&Src == &Dst) return;
  // Strings first as texts: Src may share them with Dst.
  const std::string s1 = Src.EPFileName.Str(), s2 = Src.EPImageExt.Str(), t1 = Src.EPTextFile.TFPText1.Str(),
                    t2 = Src.EPTextFile.TFPText2.Str(), t3 = Src.EPTextFile.TFPText3.Str();
  // Releases Dst's old strings before the raw copy overwrites their references.
  N_ClearExpParams(Dst);
  std::memcpy(&Dst, &Src, sizeof(Dst));
  // The raw copy also brought over Src's string references, which Dst does not hold. They are
  // zeroed so that the Assign calls below cannot release Src's strings.
  for (K_PackedString* s : {&Dst.EPFileName, &Dst.EPImageExt, &Dst.EPTextFile.TFPText1, &Dst.EPTextFile.TFPText2,
                            &Dst.EPTextFile.TFPText3})
    std::memset(s->Raw, 0, 4);
  if (!s1.empty()) Dst.EPFileName.Assign(s1);
  if (!s2.empty()) Dst.EPImageExt.Assign(s2);
  if (!t1.empty()) Dst.EPTextFile.TFPText1.Assign(t1);
  if (!t2.empty()) Dst.EPTextFile.TFPText2.Assign(t2);
  if (!t3.empty()) Dst.EPTextFile.TFPText3.Assign(t3);
}

void N_CopyExpParams(const TN_ExpParams* Src, TN_ExpParams& Dst) {
  if (!Src || Src == &Dst) return;
  Dst.EPMode = Src->EPMode;
  Dst.EPFlags3 = Src->EPFlags3;
  // Zero counts as not given, so an overlay can replace the run flags but not clear them; EPMode
  // and EPFlags3 are taken over even when 0.
  if (Src->EPFlags != 0) Dst.EPFlags = Src->EPFlags;
  if (!Src->EPFileName.Empty()) Dst.EPFileName.Assign(Src->EPFileName.Str());
  if (!Src->EPImageExt.Empty()) Dst.EPImageExt.Assign(Src->EPImageExt.Str());
  TN_ImageFilePar SI, DI;
  N_ImageParFromRec(Src->EPImage, SI);
  // DI starts from Dst's present values, so fields that the overlay leaves alone return unchanged
  // when the record is written back. The text part below works the same way.
  N_ImageParFromRec(Dst.EPImage, DI);
  // The reserved bytes 1..3 of the record: byte 1 is the pixel format.
  N_CopyImageFileParFields(SI, DI);
  N_ImageParToRec(DI, Dst.EPImage);
  TN_TextFilePar ST, DT;
  N_TextParFromRec(Src->EPTextFile, ST);
  N_TextParFromRec(Dst.EPTextFile, DT);
  N_CopyTextFileParFields(ST, DT);
  N_TextParToRec(DT, Dst.EPTextFile);
}
