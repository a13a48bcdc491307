// The run of a root component with export: destination set-up from the
// export parameters and flags, the run, and the finishing step that writes
// the picture, the metafile, the clipboard or the HTML page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/file_environment.h"
#include "base/file_lists.h"
#include "base/layout_sizes.h"
#include "base/picture_files.h"
#include "base/show_info.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/metafile_clipboard.h"
#include "draw/metafile_device.h"
#include "geom/points.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

namespace {

// "CLIPBOARD" as the name part, any case, any folder and extension.
bool IsClipboardName(const std::string& FileName) {
  return p3::UpperCase(p3::ChangeFileExt(p3::ExtractFileName(FileName), "")) == "CLIPBOARD";
}

// The picture format of the run: 0 by the extension, 5 to 7 as 1.
uint8_t SettleFormat(uint8_t Format, const std::string& FileName) {
  if (Format >= 5) return 1;
  if (Format != 0) return Format;
  const std::string Ext = p3::UpperCase(p3::ExtractFileExt(FileName));
  if (Ext == ".GIF") return 2;
  if (Ext == ".JPG" || Ext == ".JPEG") return 3;
  if (Ext == ".EMF" || Ext == ".EMZ") return 4;
  return 1;
}

// A pixel coordinate worked out in 64 bits: one outside the 32-bit range
// (a hostile size in the archive) raises the range error.
int32_t PictPixFit(int64_t V) {
  if (V < INT32_MIN || V > INT32_MAX) throw p3::ERangeError("Picture size out of range");
  return int32_t(V);
}

// The mark a files folder gets when the export creates it. Only a marked
// folder is emptied before the next text export of the same name: a folder
// the export did not make (an export named "Documents.htm" beside the
// user's "Documents") is the user's and is never touched.
constexpr char kFilesDirMark[] = "~p3export.mark";

void MarkFilesDir(const std::string& Dir) {
  p3::WriteFileAtomic(Dir + "\\" + kFilesDirMark, {});
}

}  // namespace

std::string TN_GlobCont::PrepFilesDir(bool Create) {
  const std::string Name = p3::ExtractFileName(GCExpFName);
  if (GCFilesDir.empty() && !Name.empty())
    GCFilesDir = p3::IncludeTrailingPathDelimiter(p3::ExtractFilePath(GCExpFName)) + p3::ChangeFileExt(Name, "");
  if (Create && !GCFilesDir.empty() && !p3::DirectoryExists(GCFilesDir)) {
    p3::ForceDirectories(GCFilesDir);
    MarkFilesDir(GCFilesDir);
  }
  return GCFilesDir;
}

void TN_GlobCont::RestoreCursor() {
  if (!GCCursorSaved) return;
  GCCursorSaved = false;
  if (const auto& restore = N_GContOutputHooks().RestoreCursor) restore();
}

void TN_GlobCont::ExecuteRootComp(TN_UDBase* C, uint8_t Flags, TN_ExpParams* P, void* Form,
                                  std::function<void(const std::string&)> Notify) {
  if (Notify) {
    GCNotifyProc = std::move(Notify);
    GCNotifyProc("");
  }
  GCCallerForm = Form;
  try {
    PrepareExecution(C, P);
    if (VCTreeRoot) {
      ExecuteComp(C, Flags | N_rfRoot);
      FinishExecution();
    }
  } catch (...) {
    // The hourglass, the caller form and the root's preparation do not
    // outlive a failed run.
    if (const auto& clear = N_CompHooks().ClearSubTreeRunTime; clear && C) clear(C);
    RestoreCursor();
    GCCallerForm = nullptr;
    throw;
  }
  GCCallerForm = nullptr;
}

TN_UDBase* TN_GlobCont::ExecuteComp(TN_UDBase* C, uint8_t Flags) {
  const TN_CompHooks& H = N_CompHooks();
  if (!H.IsComp || !C || !H.IsComp(C)) return nullptr;
  TN_GlobCont* Saved = H.GetGCont ? H.GetGCont(C) : nullptr;
  if (H.SetGCont) H.SetGCont(C, this);
  auto restore = p3::ScopeExit([&] {
    if (H.SetGCont) H.SetGCont(C, Saved);
  });
  const bool Prep = !(GCExpParams.EPFlags & 1) || (H.DemandsPrep && H.DemandsPrep(C));
  if (Prep && H.InitSubTreeRunTime) H.InitSubTreeRunTime(C, Flags);
  // also when the run raises: no component stays marked as prepared
  auto clear = p3::ScopeExit([&] {
    if (Prep && H.ClearSubTreeRunTime) H.ClearSubTreeRunTime(C);
  });
  if ((Flags & N_rfRoot) && H.MarkRunRoot) H.MarkRunRoot(C);
  if (H.ExecSubTree) H.ExecSubTree(C);
  return C;
}

void TN_GlobCont::PrepareExecution(TN_UDBase* C, TN_ExpParams* P) {
  GCSkipRun = false;
  VCTreeRoot = nullptr;
  const TN_CompHooks& H = N_CompHooks();
  if (!H.IsComp || !C || !H.IsComp(C)) return;
  if (const auto& wait = N_GContOutputHooks().SetWaitCursor; !GCCursorSaved && wait) wait();
  GCCursorSaved = true;
  VCTreeRoot = C;
  if (H.PrepRootComp) H.PrepRootComp(C);

  TN_ExpParams* Own = H.GetExpParams ? H.GetExpParams(C, nullptr) : &N_DefExpParams;
  N_AssignExpParams(*Own, GCExpParams);
  if (H.CopyExpParams) H.CopyExpParams(P, GCExpParams);
  else N_CopyExpParams(P, GCExpParams);
  if (GCExpParams.EPFlags & 2) GCCreationTimer.Start();
  // Without own or given params the run only draws or computes.
  TN_ExpParams* Asked = !P && Own == &N_DefExpParams ? &N_DefExpParams : &GCExpParams;
  ExpFlags = H.GetExportFlags ? H.GetExportFlags(C, Asked) : 0;
  if (!(ExpFlags & N_efExport)) return;
  GCDrawOnCanvas = GCHTMLOut = GCWordOut = GCExcelOut = false;
  if (int32_t(C->ClassFlags & K_UDClassCodeMask) == N_ExportCompCI) return;

  const std::string FName = GCExpParams.EPFileName.Str();
  GCExpFName = FName.empty() ? std::string() : K_ExpandFileName(FName);
  ShowStatus("Exporting " + p3::ExtractFileName(GCExpFName) + " ...");
  GCFilesDir.clear();
  PrepFilesDir(false);
  // Only text output writes into the files folder, and only a folder an
  // earlier export created (marked) holds its files: that one is emptied
  // of them. Any other folder of the same name is the user's and stays.
  if ((ExpFlags & N_efText) && !GCFilesDir.empty() && p3::DirectoryExists(GCFilesDir) &&
      p3::FileExists(GCFilesDir + "\\" + kFilesDirMark)) {
    N_DeleteFiles(GCFilesDir + "\\*.*", 0);
    MarkFilesDir(GCFilesDir);
  }
  GCStopExec = false;
  GCBufInd = 0;
  GCImageCounter = 1;

  if (ExpFlags & N_efWord) {
    StartWordServer();
    if (GCWordFailed) {
      // Without Word the run goes on without Word output.
      N_ShowInfoStr("Word is not available: the run writes nothing into Word");
      GCSkipRun = true;
      RestoreCursor();
      return;
    }
    GCWordOut = true;
    GCOutMode = N_omWord;
    return;
  }
  if (ExpFlags & N_efExcel) {
    GCExcelOut = true;
    GCOutMode = N_omNone;
    StartExcelServer();
    return;
  }

  TN_ImageFileParRec& Img = GCExpParams.EPImage;
  if (ExpFlags & N_efCanvas) {
    P3_ASSERT(H.IsVisual && H.IsVisual(C), "Bad ExpFlags!");
    GCDrawOnCanvas = true;
    if (DstOCanv) {
      DstOCanv->InitMDCAttribs();
    } else {
      DstOCanv = new TN_OCanvas;
      DstOCanv->OCanvType = N_ctRaster;  // the context's own
    }
    if (!(ExpFlags & N_efPicture)) {
      GCOutMode = N_omNone;
      DstOCanv->OCanvType = N_ctMeasure;
    }
    GCRootSizeKind = H.GetCompSize ? H.GetCompSize(C, CompmmSize, CompPixSize, Img.IFPResDPI[0]) : 0;
    DstmmSize = {Img.IFPSizeMm[0], Img.IFPSizeMm[1]};
    DstPixSize = {Img.IFPSizePix[0], Img.IFPSizePix[1]};
    if (DstmmSize.X == 0 && DstPixSize.X == 0) {
      DstmmSize = CompmmSize;
      DstPixSize = CompPixSize;
    }
    TFPoint Res{Img.IFPResDPI[0], Img.IFPResDPI[1]};
    N_CompleteSizeByRes(DstPixSize, DstmmSize, Res);
    const TRect Vis{Img.IFPPixRect[0], Img.IFPPixRect[1], Img.IFPPixRect[2], Img.IFPPixRect[3]};
    const int64_t W = DstPixSize.X, Ht = DstPixSize.Y;
    GCImageRect = Vis.Left == Vis.Right ? TRect{0, 0, PictPixFit(W - 1), PictPixFit(Ht - 1)} : Vis;
    GCImageSize = {PictPixFit(int64_t(GCImageRect.Right) - GCImageRect.Left + 1),
                   PictPixFit(int64_t(GCImageRect.Bottom) - GCImageRect.Top + 1)};
    const int64_t DX = GCImageRect.Left, DY = GCImageRect.Top;
    DstPixRect = {PictPixFit(-DX), PictPixFit(-DY), PictPixFit(W - 1 - DX), PictPixFit(Ht - 1 - DY)};
    GCImageRect = {0, 0, PictPixFit(int64_t(GCImageSize.X) - 1), PictPixFit(int64_t(GCImageSize.Y) - 1)};
    if (H.SetPixRect) H.SetPixRect(C, DstPixRect);
    DstOCanv->CurCRect = GCImageRect;
  }

  if (ExpFlags & N_efPicture) {
    Img.IFPFormat = SettleFormat(Img.IFPFormat, GCExpFName);
    if (Img.IFPPixFmt == 0) Img.IFPPixFmt = pf24bit;
    if (Img.IFPFormat == 2) Img.IFPPixFmt = std::min<uint8_t>(Img.IFPPixFmt, pf8bit);
    if (!DstOCanv) {
      DstOCanv = new TN_OCanvas;
      DstOCanv->OCanvType = N_ctRaster;
    }
    GCOutMode = N_omCanvas;
    if (Img.IFPFormat == 4) {
      StartMetafile();
    } else {
      DstOCanv->OCanvType = N_ctRaster;
      DstOCanv->SetCurCRectSize(GCImageSize.X, GCImageSize.Y, pf24bit);
    }
  }

  if (ExpFlags & N_efText) {
    GCHTMLOut = true;
    GCOutMode = N_omHTML;
    if (DstOCanv) DstOCanv->OCanvType = N_ctMeasure;
    ResetTextLists(GCExpParams.EPTextFile.TFPLineWidth);
    const std::string First = GCExpParams.EPTextFile.TFPText2.Str();
    if (!First.empty()) GCHTMLSL->Add(First);
    GCTemplateLabelInd = -1;
    const std::string Templ = GCExpParams.EPTextFile.TFPText3.Str();
    if (!Templ.empty()) {
      if (GCTemplateSL) GCTemplateSL->Clear();
      else GCTemplateSL = std::make_unique<p3::TStringList>();
      GCTemplateSL->LoadFromFile(K_ExpandFileName(Templ));
      GCTemplateLabelInd = GCTemplateSL->IndexOf("<!--OutSL_Label-->");
      for (int32_t i = 0; i < GCTemplateLabelInd; ++i) GCHTMLSL->Add(GCTemplateSL->Get(i));
    }
  }
}

void TN_GlobCont::FinishExecution() {
  const bool Timers = GCExpParams.EPFlags & 2;
  if (Timers) GCFinishTimer.Start();
  const bool ToClipboard = IsClipboardName(GCExpFName) || GCExpParams.EPMode == 1;
  bool Nothing = false;  // a text output of no lines
  if (GCWordOut || GCExcelOut) {
    // The fragment components made the document or workbook.
    if (GCWordOut && GCWordServer && GCWordDoc) FinishWordRun(ToClipboard);
    if (GCExcelOut && GCExcelServer && GCExcelWorkbook) FinishExcelRun();
  } else if (ExpFlags & N_efWrite) {
    if (DstOCanv && DstOCanv->OCanvType == N_ctMetafile) {
      FinishMetafile(ToClipboard);
    } else if (DstOCanv && (DstOCanv->OCanvType == N_ctRaster || DstOCanv->OCanvType == N_ctForeign) &&
               GCExpParams.EPMode != 6) {
      TN_ImageFilePar Par;
      N_ImageParFromRec(GCExpParams.EPImage, Par);
      // The JPEG encoder takes 1..100 only.
      if (Par.IFPJPEGQuality < 1 || Par.IFPJPEGQuality > 100) Par.IFPJPEGQuality = 80;
      const auto& write = N_GContOutputHooks().WritePicture;
      P3_ASSERT(write, "No picture writer");
      write(*DstOCanv, GCImageRect, Par.IFPPixFmt, ToClipboard ? std::string() : GCExpFName, Par);
    }
  } else if (ExpFlags & N_efText) {
    if (GCTemplateSL && GCTemplateLabelInd >= 0)
      for (int32_t i = GCTemplateLabelInd + 1; i < GCTemplateSL->Count(); ++i) GCHTMLSL->Add(GCTemplateSL->Get(i));
    const int32_t Ind = GCHTMLSL->IndexOf("<<PlaceForStyle>>");
    if (Ind >= 0) {
      std::string Styles = GCStylesSL->Text();
      if (Styles.size() >= 2) Styles.resize(Styles.size() - 2);  // no line break after the last line
      GCHTMLSL->Put(Ind, Styles);
    }
    if (!GCExpParams.EPFileName.Empty()) {
      GCHTMLSL->SaveToFile(GCExpFName);
      // A picture component to an HTML name writes lines only as an image
      // map (EPMode 3): else the file is left empty, which the user is told.
      Nothing = GCHTMLSL->Count() == 0;
    }
  }
  GCCallerForm = nullptr;
  RestoreCursor();
  const std::string Name = p3::ExtractFileName(GCExpFName);
  if (Nothing) {
    const std::string Why = (ExpFlags & N_efCanvas) && GCExpParams.EPMode != 3
                                ? " (a picture writes text only as an image map: export mode EPMode=3)"
                                : "";
    p3::MessageLog("Warning: exporting " + Name + " wrote nothing" + Why);
    ShowStatus("Exporting " + Name + ": nothing written" + Why);
  } else {
    ShowStatus("Exporting " + Name + " finished");
  }
  if (Timers) {
    GCCreationTimer.Stop();
    GCFinishTimer.Stop();
    GCFinishTimer.Show(Name + " finishing");
    GCCreationTimer.Show(Name + " creation");
    N_ShowInfoStr("");
  }
}

TPoint TN_GlobCont::ImageMillimetres() const {
  auto Mm = [](int32_t Image, float DstMm, int32_t DstPix) {
    return DstPix > 0 ? int32_t(std::lround(double(Image) * DstMm / DstPix)) : 0;
  };
  return {Mm(GCImageSize.X, DstmmSize.X, DstPixSize.X), Mm(GCImageSize.Y, DstmmSize.Y, DstPixSize.Y)};
}

void TN_GlobCont::StartMetafile() {
  // The canvas cannot change its device: a canvas on a new metafile device
  // takes the place of the one prepared (a caller's canvas stays the
  // caller's).
  const TPoint Mm = ImageMillimetres();
  auto Dev = N_NewMetafileDevice(GCImageSize, {Mm.X * 100, Mm.Y * 100});
  if (const auto& measure = N_GContOutputHooks().MetafileTextMeasure) Dev->SetTextMeasure(measure);
  auto* C = new TN_OCanvas(std::move(Dev));
  if (DstOCanv) {
    C->ShiftLSUPix = DstOCanv->ShiftLSUPix;
    C->LineLSUPix = DstOCanv->LineLSUPix;
    C->FontLSUPix = DstOCanv->FontLSUPix;
    if (DstOCanv->OCanvType != N_ctForeign) delete DstOCanv;
  }
  DstOCanv = C;
  C->OCanvType = N_ctMetafile;
  C->AttachRaster(GCImageSize.X, GCImageSize.Y, pf24bit);
  C->InitMDCAttribs();
  C->CurCRect = GCImageRect;
  GCMetafile.clear();
}

void TN_GlobCont::FinishMetafile(bool ToClipboard) {
  auto* Dev = dynamic_cast<TN_MetafileDevice*>(&DstOCanv->Device());
  P3_ASSERT(Dev, "Bad DstOCanv.HMDC");
  GCMetafile = Dev->Finish();
  delete DstOCanv;
  DstOCanv = nullptr;
  P3_ASSERT(N_SetEMFHeaderSizes(GCMetafile, GCImageSize, ImageMillimetres()), "BadHEMF!");
  const std::string_view Bytes(reinterpret_cast<const char*>(GCMetafile.data()), GCMetafile.size());
  if (ToClipboard) N_CopyMetafileToClipboard(Bytes);
  else p3::WriteFileAtomic(GCExpFName, Bytes);
}

void TN_GlobCont::StartMetafileDst() {
  GCImageRect = {0, 0, DstPixSize.X - 1, DstPixSize.Y - 1};
  GCImageSize = DstPixSize;
  StartMetafile();
}

std::vector<uint8_t> TN_GlobCont::FinishMetafileDst() {
  auto* Dev = DstOCanv ? dynamic_cast<TN_MetafileDevice*>(&DstOCanv->Device()) : nullptr;
  P3_ASSERT(Dev, "Bad DstOCanv.HMDC");
  std::vector<uint8_t> Bytes = Dev->Finish();
  delete DstOCanv;
  DstOCanv = nullptr;
  P3_ASSERT(N_SetEMFHeaderSizes(Bytes, GCImageSize, ImageMillimetres()), "BadHEMF!");
  return Bytes;
}
