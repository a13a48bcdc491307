// The drawing context TN_GlobCont in which one tree of drawing components
// runs: the destination canvas and its sizes, the export parameters and
// flags, the HTML/VML text lists with their line buffer, the parameter
// list, the script context of the components' procedures and the run's
// timers. Made by whoever runs or shows a component (raster frame, export
// form, script routines, components running a sub-tree of their own).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/timers.h"
#include "draw/canvas.h"
#include "draw/document_interface.h"
#include "draw/hooks.h"
#include "platform/strings.h"
#include "draw/line_buffer.h"
#include "draw/metafile_device.h"
#include "draw/output_params.h"
#include "draw/panels.h"
#include "draw/shape_drawing.h"
#include "draw/size_units.h"
#include "spl/context.h"

class TK_RArray;
class TN_GlobCont;

// The script context of a drawing context: the context it belongs to, and
// (TK_CSPLCont::CurComponent) the component whose script runs in it.
class TN_NKGlobCont : public TK_CSPLCont {
public:
  TN_GlobCont* GlobCont = nullptr;
};

#pragma pack(push, 1)
// One text block (48 bytes, SPL type "TN_OneTextBlock"); the HTML output
// reads its kind, text, component and file name.
struct TN_OneTextBlock {
  uint8_t OTBType;        // kind (HTML output: 0 line, 1 none, 2 run, 3 image, 4 <img> of a file, 5 file lines)
  uint8_t OTBFlags;
  uint8_t OTBReserved[2];
  K_PackedString OTBText;
  uint8_t OTBUDFont[4];   // TN_UDLogFont reference
  K_PackedArray OTBNFont; // TN_NFont record array
  int32_t OTBTextColor;
  int32_t OTBBackColor;
  uint8_t OTBComp[4];     // TN_UDCompBase reference
  K_PackedString OTBFName;
  uint8_t OTBRest[16];
};
#pragma pack(pop)
static_assert(sizeof(TN_OneTextBlock) == 48 && offsetof(TN_OneTextBlock, OTBComp) == 24 &&
              offsetof(TN_OneTextBlock, OTBFName) == 28);

// Output modes (GCOutMode).
enum : uint8_t { N_omWord = 0, N_omCanvas = 1, N_omNone = 2, N_omVML = 3, N_omHTML = 6 };
// Canvas kinds the context sets (TN_OCanvas::OCanvType).
enum : uint8_t { N_ctRaster = 1, N_ctForeign = 2, N_ctMeasure = 3, N_ctMetafile = 4, N_ctPrinter = 5 };

// Class code of the export component (only its own export runs).
constexpr int32_t N_ExportCompCI = 162;
// Export flags of a component for given export parameters (ExpFlags).
enum : uint8_t {
  N_efExport = 0x01,   // the run exports
  N_efPicture = 0x02,  // a picture is produced from the canvas
  N_efCanvas = 0x04,   // visual components draw into the destination canvas
  N_efWrite = 0x08,    // the picture is written (file or clipboard)
  N_efText = 0x10,     // text/HTML output
  N_efWord = 0x20,
  N_efExcel = 0x40,
};
// Run flags of ExecuteComp: the component is the root of the run.
constexpr uint8_t N_rfRoot = 0x04;

// The process-wide buffer of the Word parameter passing: grown to 64008
// bytes by the first connection to Word, before its address is sent to the
// macros (a run that never starts Word neither allocates nor clears it).
extern std::vector<uint8_t> N_ParamsStrBuf;

class TN_GlobCont {
public:
  TN_GlobCont();  // Create
  // CreateByGCont: takes over Other's canvas, status method, caller form and
  // counters, and exchanges the parameter and document lists with it.
  explicit TN_GlobCont(TN_GlobCont& Other);
  ~TN_GlobCont();
  TN_GlobCont(const TN_GlobCont&) = delete;
  TN_GlobCont& operator=(const TN_GlobCont&) = delete;

  uint8_t GCOutMode = N_omCanvas;
  TN_UDBase* VCTreeRoot = nullptr;  // not owned
  uint8_t GCRootSizeKind = 0;
  // The metafile's bytes after an EMF export (header sizes written).
  std::vector<uint8_t> GCMetafile;
  TN_OCanvas* DstOCanv = nullptr;  // owned unless its OCanvType is 2
  TRect GCImageRect{0, 0, -1, -1};
  TPoint GCImageSize{0, 0};
  TRect DstPixRect{0, 0, -1, -1};
  TPoint DstPixSize{0, 0};
  TFPoint DstmmSize{0, 0};
  TPoint CompPixSize{0, 0};
  TFPoint CompmmSize{0, 0};
  double mmPixCoefX = 1, mmPixCoefY = 1;
  double ScaleCoefX = 1, ScaleCoefY = 1;
  // Marks of the visual components: bit 0 a frame around each, bit 1 the
  // marked ones highlighted.
  uint8_t GCMarkFlags = 0;
  // The iteration data of the run (the iterator's four values), copied into
  // a component script's "_G".
  int32_t GCIterData[4] = {};
  float PercentBase = 0, PercentBaseX = 0, PercentBaseY = 0;
  std::unique_ptr<p3::TStringList> GCHTMLSL;
  std::unique_ptr<p3::TStringList> GCStylesSL;
  std::unique_ptr<TN_SLBuf> GCOutSLBuf;
  std::unique_ptr<p3::TStringList> GCTemplateSL;
  int32_t GCTemplateLabelInd = -1;
  std::vector<K_PackedString*> GCMacroStrRefs;
  int32_t GCNumMacroStrRefs = 0;
  bool GCStopExec = false;
  bool GCDrawOnCanvas = false;
  bool GCHTMLOut = false;
  bool GCWordOut = false;
  bool GCExcelOut = false;
  bool GCWordFailed = false;
  bool GCWordWasCreated = false;
  int32_t GCFragmCounter = 0;
  std::unique_ptr<p3::TStringList> GCParams;
  // The context parameters the main document's running heads last started
  // with (a Word fragment inserted after they change starts new ones).
  std::string GCHeadParams;
  std::unique_ptr<p3::TStringList> GCOpenedDocs;
  std::string GCOutFilesDir = "C:\\";
  std::string GCTmpFilesDir;
  void* GCCallerForm = nullptr;  // the form that started the run, nullptr outside a run
  int32_t GCBufInd = 0;
  TN_ExpParams GCExpParams{};   // its strings are held by the context
  uint8_t ExpFlags = 0;
  TN_NKGlobCont* GCSPLCont = nullptr;  // owned
  std::string GCExpFName;
  std::string GCFilesDir;
  int32_t GCImageCounter = 1;
  std::function<void(const std::string&)> GCNotifyProc;
  bool GCSkipRun = false;
  bool GCCursorSaved = false;  // the hourglass is on (GCSavedCursor)
  TN_CPUTimer1 GCCreationTimer, GCFinishTimer;
  // The Word and Excel connections (word_export.cpp).
  std::shared_ptr<TN_WordApp> GCWordServer;
  bool GCWordWasVisible = false;
  int32_t GCWordVersion = 0;
  uint8_t GCWordFlags = 0;
  uint8_t GCParamsStrMode = 0;
  p3::TStringList GCWordMacros;
  TN_WordDocRef GCPSDoc, GCWordDoc, GCCurWordDoc;
  TN_WordDocRef GCWordDoc2;  // the second document of the script routines
  TN_WordRangeRef GCWordInsRange;
  std::shared_ptr<TN_ExcelApp> GCExcelServer;
  bool GCExcelWasCreated = false;
  TN_WorkbookRef GCExcelWorkbook, GCCurWorkbook;
  TN_WorkbookRef GCExcelWorkbook2;  // the second workbook of the script routines
  TN_WordTableRef GCWordTable;
  TN_ExcelSheetRef GCExcelSheet;
  std::string GCExcelRefersTo;
  // The value of a macro name in documents; without it "(??name??)".
  std::function<std::string(const std::string& Name)> GCMacroValueFunc;

  // ---- output without a run, direct drawing ----
  void InitDst(uint8_t OutMode, uint8_t CanvKind);
  uint8_t SetVCTreeRoot(TN_UDBase* Root);
  void SetDstPixRect(const TRect& R, TFPoint SizeMm);
  TN_UDBase* DrawVCTreeRoot(const TRect& ClipRect);
  // A direct drawing into a metafile: after SetDstPixRect, a canvas on a
  // metafile device of the destination's pixel and millimetre size takes
  // the destination's place; Finish answers the closed metafile's bytes
  // (header sizes written) and leaves the context without a canvas.
  void StartMetafileDst();
  std::vector<uint8_t> FinishMetafileDst();

  // ---- small services ----
  void ShowStatus(const std::string& Text);
  void ShowStateStr(const std::string& Text);
  void SetParamValue(std::string_view Name, std::string_view Value);
  std::string GetParamValue(std::string_view Name) const;
  std::string GetNumberedName(std::string_view Prefix) const;
  void AddStrForMacros(K_PackedString* S);
  void AddTextBlocksForMacros(TK_RArray* Blocks);

  // ---- run with export ----
  void ExecuteRootComp(TN_UDBase* C, uint8_t Flags, TN_ExpParams* P, void* Form,
                       std::function<void(const std::string&)> Notify);
  void PrepareExecution(TN_UDBase* C, TN_ExpParams* P);
  TN_UDBase* ExecuteComp(TN_UDBase* C, uint8_t Flags);
  void FinishExecution();
  std::string PrepFilesDir(bool Create);

  // ---- Word and Excel ----
  void StartWordServer();
  // The connection's description in N_WordServerInfo (cleared first).
  p3::TStringList& GetWordServerInfo(int32_t Detail, const std::string& FirstLine);
  void OpenWordDoc(const std::string& FileName);
  void RunWordMacro(const std::string& MacroName);
  void SetWordParamsStr(const std::string& Text);
  void SetParamsStrMode(uint8_t AMode);
  void StartExcelServer();
  void CloseExcelWorkbook(const std::string& FileName);
  // (word_documents.cpp)
  void ProcessWordDocMacros(TN_UDBase* Comp, const TN_WordDocRef& D);
  void ProcessExcelMacros(TN_UDBase* Comp, const TN_WorkbookRef& W);
  void AddTextBlocksToWord(TK_RArray* Blocks);
  void AddTextBlocksToExcel(TK_RArray* Blocks);
  void InsertAtWordBookmark(uint8_t Where, uint8_t What, TN_WordRangeRef& Out, const std::string& Text,
                            const std::string& BookmarkName);
  // The ends of a Word run and of an Excel run (FinishExecution).
  void FinishWordRun(bool ToClipboard);
  void FinishExcelRun();

  // ---- HTML, VML and array text ----
  void AddTextBlocksToHTML(TK_RArray* Blocks);
  void DrawRoundRect(const TRect& R, TPoint Radius, float BorderWidth, int32_t BorderColor, int32_t FillColor);
  void AddVMLHeader();
  void AddVMLGroup();
  static std::string VMLRectStyle(const TFRect& R);
  static std::string VMLFillStroke(int32_t FillColor, int32_t StrokeColor, float StrokeWeight);
  void FinishVMLPage();

  // ---- sizes with units, cells (size_units.cpp) ----
  // Pixels of Value in Unit; with Rem the remainder is added before the
  // rounding and what the rounding left is stored back (no drift along a
  // row of sizes). Units 4 to 6 give 0 and leave Rem as it is.
  int32_t SizeToPix(uint8_t Unit, float* Rem, float Value);
  // X with PercentBaseX, Y with PercentBaseY as the percent base (each when
  // not 0); Rem two remainders or nullptr.
  TPoint SizeToPixPoint(const TN_MPointSize& S, float* Rem = nullptr);
  // Left, top, right, bottom with PercentBase; Rem four remainders or nullptr.
  TRect SizeToPixRect(const TN_MRectSize& S, float* Rem = nullptr);
  // Unrounded, with the given percent base(s).
  float SizeToFPix(uint8_t Unit, float Base, float Value) const;
  TFPoint SizeToFPixPoint(const TN_MPointSize& S, TFPoint Bases) const;
  // Unrounded, per cent of PercentBase.
  double SizeToDPix(uint8_t Unit, float Value) const;
  // N cells along L pixels: Cells[i] = (first pixel, last pixel); nothing
  // for N <= 0. Sets PercentBase to L.
  void DistributeCells(int32_t N, int32_t L, TN_IPArray& Cells, const TN_CellsDistrParams& P);

  // ---- panels (panels.cpp) ----
  // Rects of panel P inside the outer rect O: the content rect, and the
  // border rect with the border and side widths when R is not nullptr.
  void CalcOneCPanelRects(const TN_CPanel& P, const TRect& O, TRect& Content, TN_CPanelRects* R = nullptr);
  // The first element of a TN_CPanel array; without one (or for an array of
  // another type) the content rect is O.
  void CalcCPanelRects(TK_RArray* Panels, const TRect& O, TRect& Content, TN_CPanelRects* R = nullptr);
  // Draws the elements from the last to the first, each in O; the content
  // rect is the first element's. Corner sizes in per cent are of half the
  // element's content rect (PercentBaseX, PercentBaseY keep these values).
  void DrawCPanel(TK_RArray* Panels, const TRect& O, TRect& Content);
  // One panel; fill and border colours -2 take DefColor unless it is -2
  // too (then they draw nothing).
  void DrawOneCPanel(const TN_CPanel& P, const TRect& O, TRect& Content, int32_t DefColor);
  // A solid fill of the inclusive pixel rect (output mode 1; -1 nothing).
  void FillPixRect(const TRect& R, int32_t Color);

  // ---- figures, markers, pixel paths, arrows (shape_drawing.cpp) ----
  // The per-depth buffers of DrawShape (index GCBufInd).
  std::vector<std::unique_ptr<TN_GContBuf>> GCBufs;
  // Draws figure F shifted by S (pixels) with the contour elements A (a
  // TN_ContAttr array; nullptr the default one): fills, dashed borders and
  // marker symbols; only in output mode 1 (other modes prepare the buffers).
  void DrawShape(TN_ShapeCoords* F, TK_RArray* A, TFPoint S = {0, 0});
  // Symbols and positions of the markers of A into buffer K (its flat lines
  // and dashes prepared).
  void PrepMarkers(int32_t K, TK_RArray* A);
  // A path through the points with PolyDraw types, filled and stroked;
  // nothing when both colours are -1 or with fewer than 2 points.
  void DrawPixPolyDraw(const TPoint* P, const uint8_t* Types, int32_t N, int32_t FillColor, int32_t BorderColor,
                       int32_t NDashes, const float* Dashes, int32_t PenFlags, float Width);
  // Entries of three ints (type, X, Y); NInts values in all.
  void DrawPixTypedPoints(const int32_t* T, int32_t NInts, int32_t FillColor, int32_t BorderColor, int32_t NDashes,
                          const float* Dashes, int32_t PenFlags, float Width);
  // Move-to, then line-to; closed when the last point equals the first.
  void DrawPixPolyPath(const TPoint* P, int32_t N, int32_t FillColor, int32_t BorderColor, int32_t NDashes,
                       const float* Dashes, int32_t PenFlags, float Width);
  void DrawPixPolyline(const TPoint* P, int32_t N, int32_t BorderColor, int32_t NDashes, const float* Dashes,
                       int32_t PenFlags, float Width);
  // The arrow's outline (or with flag 1 its segment) by DrawShape.
  void DrawSArrow(const TN_SArrowParams& R);
  // The symbol of a point: the N shapes (their -2 colours and width taken
  // from the base) or, without shapes, the base's standard shapes.
  void DrawPixPointAttr2(TPoint P, const TN_PointAttr1* Base, int32_t N, const TN_PointAttr2* Shapes);
  void DrawUserPointAttr2(TDPoint U, const TN_PointAttr1* Base, int32_t N, const TN_PointAttr2* Shapes);
  // One shape at pixel point P.
  void DrawPixPointShape(const TN_PointAttr2& W, TPoint P);
  // The first half-segment, the vertex signs, the first vertex's sign,
  // then the line, each when its colour is not -1.
  void DrawUserLineAttr(const TDPoint* Q, int32_t N, const TN_LineAttr& L);
  // The text at the rounded point plus the offset the canvas computes for
  // the position record (output mode 1).
  void DrawString(std::string_view S, TFPoint P, const TN_StrPosParams* R);
  // The N laid-out items with their blocks' fonts and colours, each on its
  // baseline at Origin plus its place (output mode 1); sets their rects.
  // Leaves the alignment as it was, text colour 0 and no text background.
  void DrawTextLine(TN_TextItem* Items, int32_t N, TPoint Origin, const TN_OneTextBlock* Blocks);

private:
  void ResetTextLists(int32_t LineWidth);
  void RestoreCursor();
  // The EMF destination of a picture export, and its bytes at the end (to
  // the clipboard or the export file).
  void StartMetafile();
  void FinishMetafile(bool ToClipboard);
  // The image's size in whole millimetres (the metafile header's).
  TPoint ImageMillimetres() const;
};

// Moves the canvas and the counters from Src to Dst and exchanges their
// parameter and document lists.
void N_MoveGContData(TN_GlobCont& Dst, TN_GlobCont& Src);
// Overlays the fields Src gives onto Dst: mode and EPFlags3 always, run
// flags when not 0, the strings when not empty, the picture and text parts
// field by field. Nothing when Src is nullptr.
void N_CopyExpParams(const TN_ExpParams* Src, TN_ExpParams& Dst);
// A whole copy of export parameters (strings counted); Dst's old strings
// are released.
void N_AssignExpParams(const TN_ExpParams& Src, TN_ExpParams& Dst);
// Releases the strings of the record and zeroes it.
void N_ClearExpParams(TN_ExpParams& P);
