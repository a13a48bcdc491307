// The dynamic picture creator (see dynamic_picture.h).
#include "comp/gui/dynamic_picture.h"

#include <array>
#include <memory>
#include <vector>

#include "base/colors.h"
#include "base/file_environment.h"
#include "base/system_info.h"
#include "base/text_scan.h"
#include "codes/data_spaces.h"
#include "comp/comp_init.h"
#include "comp/hooks.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/raster_objects.h"
#include "draw/image_maps.h"
#include "draw/line_buffer.h"
#include "geo/convertor_host.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

// One run turns a picture into rectangles through a chain of shrinking forms: source raster, index
// raster, runs per row, merged rectangles. Element numbers tie the stages together, since an
// element's position in the data object becomes its pixel index, then the rectangle's Color, and
// at last picks its random colour. SetDefParams and CopyFields prepare the static params;
// BeforeAction works from the current ones and leaves its text in OutLines. The frame hooks supply
// the picture when no file is named and show the result.
const TN_UDClassRef TN_UDDynPictCreator::ClassRef = {"TN_UDDynPictCreator", &TN_UDDynPictCreator::NewInstance};

// The inherited code bits are cleared first, because or-ing 119 into them would mix two class
// codes; the base's other flags stay.
TN_UDDynPictCreator::TN_UDDynPictCreator() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDDynPictCreatorCI) | N_CompClassBit;
  ImgInd = 86;
}

void TN_UDDynPictCreator::SetDefParams() {
  TN_UDCompBase::SetDefParams();
  TN_RDynPictCreator* P = GetStaticParams();
  // A record shorter than the struct is left alone, as the writes below would run past its end.
  if (!P || R->ElemSize < int32_t(sizeof(TN_RDynPictCreator))) return;
  TN_CDynPictCreator& D = P->CDynPictCreator;
  D.DPReserved = 1;
  // The list ends at its first -1, so this one-element array means no extra region colours.
  if (TK_RArray* A = K_RCreateByTypeCode(1, 1, TK_SPLDataType(K_isColor, 0))) {
    A->At<int32_t>(0) = -1;
    K_PutRArrayAt(D.DPElemColors.Raw, A);
  }
  D.DPRandColor1 = 0xAAAAAA;
  D.DPRandColor2 = 0xFFFFFF;
  D.DPBackColor = 0x888888;
  D.DPValColor1 = 0xFE80FE;
  D.DPValColor2 = 0xFEFDFE;
  D.DPTranspColor = 0xFEFEFE;
  D.DPIndColor1 = 0xFFFFFF;
  D.DPIndColor2 = 0xBB00;
}

void TN_UDDynPictCreator::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDDynPictCreator*>(src);
  TN_RDynPictCreator* D = GetStaticParams();
  const TN_RDynPictCreator* SP = S ? S->GetStaticParams() : nullptr;
  // A source of another class, or a side without params, leaves the creator's own fields as the
  // base copy left them.
  if (!D || !SP) return;
  TK_MoveScope scope;
  K_MoveSPLData(&SP->CDynPictCreator, &D->CDynPictCreator, K_GetSPLTypeCode("TN_CDynPictCreator"),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

namespace {

// An empty name stays empty instead of being expanded, because callers take empty as "not wanted".
std::string Expanded(const K_PackedString& S) {
  const std::string T = S.Str();
  return T.empty() ? T : K_ExpandFileName(T);
}

// The listing of the rectangles (index, edges, height, the gap to the
// previous rectangle's bottom) and the counts of their heights.
void AddListing(p3::TStringList& L, const TN_CRectArray& Rects, int32_t NRects, int32_t NRuns) {
  L.Add(" Code   Left Top  Right Bottom");
  int32_t PrevInd = -1, PrevBottom = 0;
  std::array<int32_t, 5> N{};  // heights 1, 2, 3, 4 to 10, 11 and more
  for (int32_t i = 0; i < NRects; ++i) {
    const TN_CRect& C = Rects[size_t(i)];
    const TRect& R = C.Rect;
    const int32_t DY = R.Bottom - R.Top + 1;
    // Edges are inclusive, so a rectangle starting right below one that ends at row 4 has Top 5
    // and is listed with ddy=1. A blank line marks a larger gap, an overlap or a change of
    // element.
    if (C.Color != PrevInd || R.Top != PrevBottom + 1) L.Add("");
    L.Add(p3::Format("  %.3d    %.3d %.3d  %.3d %.3d  (dy=%.2d, ddy=%d)", C.Color, R.Left, R.Top, R.Right, R.Bottom, DY,
                     R.Top - PrevBottom));
    // Heights 1 to 3 go to slots 0 to 2, so 7 lands in slot 3 and 12 in slot 4. Bottom must not be
    // above Top, or the slot number would wrap.
    ++N[DY <= 3 ? size_t(DY - 1) : DY <= 10 ? 3 : 4];
    PrevInd = C.Color;
    PrevBottom = R.Bottom;
  }
  L.Add("");
  L.Add(p3::Format(" NumOPCRows=%d,  NumCRects=%d", NRuns, NRects));
  L.Add(p3::Format(" n(=1): %d,  n(=2): %d,  n(=3): %d,  n(4-10): %d,  n(>=11): %d", N[0], N[1], N[2], N[3], N[4]));
  L.Add("");
}

}  // namespace

void TN_UDDynPictCreator::BeforeAction() {
  TN_RDynPictCreator* P = GetCurParams();
  if (!P || CurParamsArray()->ElemSize < int32_t(sizeof(TN_RDynPictCreator))) return;
  const TN_CDynPictCreator& D = P->CDynPictCreator;
  const uint8_t Flags = D.DPFlags;
  auto Status = [this](const std::string& T) {
    if (GCont) GCont->ShowStatus(T);
  };
  // Cleared before the early returns, so a failed run does not leave the previous run's lines
  // behind.
  OutLines.Clear();

  // 1. The elements and their random colours; the data object's values
  // (the colours its regions are painted in) drawn at random too unless
  // kept.
  TN_UDBase* Data = D.DPDataObj.Get();
  TK_UDVector* Vec = K_AsUDVector(Data);
  int32_t N = 0;
  if (Vec)
    N = Vec->VLength();
  else if (TK_UDDCSpace* CS = K_AsDCSpace(Data))
    N = CS->ItemsCount();
  // The count is clamped because a negative one would become a huge size.
  std::vector<int32_t> RandColors(size_t(std::max(N, 0)));
  if (N > 0) N_GenRandomColors((Flags & N_dpfBoxColors) ? 1 : 3, D.DPRandColor1, D.DPRandColor2, RandColors.data(), N);
  // Only a vector with 4-byte elements can supply region colours; a code space gives just the
  // element count.
  TK_RArray* Vals = Vec ? Vec->Values() : nullptr;
  const bool IntVals = Vals && Vals->ElemSize == 4 && N > 0;
  // The values are overwritten in the data object itself, before a component is shown in step 2,
  // so the colours matched in step 3 are the ones present when it was drawn.
  if (IntVals && int32_t(D.DPValColor1) != -1)
    N_GenRandomColors(4, D.DPValColor1, D.DPValColor2, static_cast<int32_t*>(Vals->ElemPtr(0)), N);

  // 2. The source picture: a file, else the raster window's or the active
  // frame's buffer.
  const TN_DynPictFrameHooks& H = N_DynPictFrameHooks();
  std::unique_ptr<TN_DynPictFrame> Frame;
  std::unique_ptr<TN_RasterObj> Src;
  const std::string SrcName = Expanded(D.DPSrcFName);
  std::string SrcLine;
  if (!SrcName.empty()) {
    Src = std::make_unique<TN_RasterObj>(N_rtBArray);
    if (!Src->LoadFromFile(SrcName)) {
      Status("Cannot load " + SrcName);
      return;
    }
    SrcLine = "Source Picture file: " + SrcName;
    // With a source file the frame serves only for display, so its absence is no error here.
    if (H.ActiveRFrame) Frame = H.ActiveRFrame();
  } else {
    if (TN_UDBase* Show = D.DPShowComp.Get()) {
      if (TN_RastFrameHost* Host = N_ShowCompInRastWindow(Show, "DynColors Map", nullptr); Host && H.FrameOfHost)
        Frame = H.FrameOfHost(Host);
      if (Frame) Frame->InitFrame();
    } else if (H.ActiveRFrame) {
      Frame = H.ActiveRFrame();
    }
    // Here the frame's canvas is the source itself, so the run cannot go on without it.
    if (!Frame || !Frame->OCanv()) {
      Status("No ActveRFrame!");
      return;
    }
    Src = std::make_unique<TN_RasterObj>(*Frame->OCanv());
    SrcLine = "Source Component: " + Frame->CompName();
  }
  // Set before the code raster is made, whose failure is reported as a missing transparent colour.
  Src->RR.RTranspColor = D.DPTranspColor;
  Src->SetTranspIndex();

  // 3. The index raster: element k's colour gives k, the other colours
  // 254, the rest 255.
  P3_ASSERT(!(Flags & N_dpfSecondSource), "NOT IMPLEMENTED YET!");
  TK_RArray* EC = D.DPElemColors.Get();
  std::unique_ptr<TN_RasterObj> Ind(Src->CreateCodeRaster(
      N_rtBArray, IntVals ? static_cast<const int32_t*>(Vals->ElemPtr(0)) : nullptr, IntVals ? N : 0,
      TK_RArray::ALength(EC) > 0 && EC->ElemSize == 4 ? static_cast<const int32_t*>(EC->ElemPtr(0)) : nullptr,
      TK_RArray::ALength(EC), D.DPIndColor1, D.DPIndColor2, 0));
  if (!Ind) {
    Status("Source picture without its transparent colour: " + SrcLine);
    return;
  }
  if (const std::string Res = Expanded(D.DPResFName); !Res.empty()) Ind->SaveToFile(Res);

  // 4. The kept source (its regions repainted transparent).
  const std::string CopyName = Expanded(D.DPCopyFName);
  // This must follow step 3, which does the repainting, and precede the release of the raster.
  if (!CopyName.empty()) Src->SaveToFile(CopyName);
  Src.reset();

  // 5. Runs of one index per row, merged into rectangles.
  TN_OPCRowArray Runs;
  // The swap exchanges the outer colour bytes: 0x0000FF becomes 0xFF0000, while the default 0xBB00
  // stays the same.
  const int32_t NRuns = Ind->CollectOPCRows(N_SwapRedBlue(D.DPIndColor2), Runs);
  TN_CRectArray Rects;
  const int32_t NRects = N_OPCRowsToCRects(Runs, NRuns, Rects);
  Ind.reset();

  // 6, 7. The listing and the JavaScript array.
  if (Flags & N_dpfListing) {
    OutLines.Add(SrcLine);
    OutLines.Add("");
    AddListing(OutLines, Rects, NRects, NRuns);
  }
  {
    // The block ends the buffer's life before OutLines is saved.
    TN_SLBuf B(&OutLines, 60);
    N_CRectsToJSArray(B, Rects, NRects);
  }
  // The file receives all of OutLines, so a requested listing stands ahead of the array.
  if (const std::string JS = Expanded(D.DPJSFName); !JS.empty()) OutLines.SaveToFile(JS);

  // 8. The rectangles in their elements' random colours, in the frame.
  for (int32_t i = 0; i < NRects; ++i) {
    // Color changes meaning here from element index to paint colour, so the listing and the array
    // must be written earlier. With 10 elements, index 3 takes RandColors[3] and 254 takes the
    // background colour.
    const int32_t K = Rects[size_t(i)].Color;
    Rects[size_t(i)].Color = K >= 0 && K < N ? RandColors[size_t(K)] : int32_t(D.DPBackColor);
  }
  if (Frame && Frame->OCanv()) {
    TN_OCanvas& C = *Frame->OCanv();
    C.SetPenAttribs(-1, 0, 0);  // no border around the cleared buffer
    C.ClearSelf(D.DPBackColor);
    C.FillCRects(Rects.data(), NRects);
    Frame->ShowBufOnScreen();
    // The source raster is already released, so the copy is read back from its file after the
    // wait.
    if ((Flags & N_dpfShowCopy) && !CopyName.empty()) {
      N_WaitForKeys(2, 2);
      TN_RasterObj Kept(N_rtBArray);
      if (Kept.LoadFromFile(CopyName)) {
        // The rectangles include their last pixel, so a width of 200 gives a right edge of 199.
        Kept.Draw(C.Device(), TRect{0, 0, Kept.RR.RWidth - 1, Kept.RR.RHeight - 1}, 0, 1,
                  TRect{0, 0, Kept.RR.RWidth - 1, Kept.RR.RHeight - 1});
        Frame->ShowBufOnScreen();
      }
    }
  }
  // 9.
  Status("JavaScript Code Created");
}

void N_InstallDynPictClass() {
  // The current hooks are copied and one entry replaced, so hooks installed by others survive.
  TN_CompGuiClassHooks H = N_CompGuiClassHooks();
  H.RegisterDynPictClass = [] {
    K_RegisterUDClass(N_UDDynPictCreatorCI, TN_UDDynPictCreator::ClassRef, "DynPictCreator");
  };
  N_SetCompGuiClassHooks(H);
  if (N_CompLayerInitDone) H.RegisterDynPictClass();
}
