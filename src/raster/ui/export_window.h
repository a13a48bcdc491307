// The export window: renders a pattern component at a chosen size and
// resolution into BMP, GIF, JPEG, EMF or HTML files, onto the clipboard or
// onto the printer, one page per data object of its list, with page
// margins from the page set-up window, emulated printing into numbered
// files, previews in raster windows and a protocol of the printing. The
// cartogram window editor's print command opens it (N_InstallExportUi).
#pragma once
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "base/picture_files.h"
#include "forms/ui/base_form.h"
#include "raster/export_settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTableWidget;
class TK_RArray;
class TN_FileNameFrame;
class TN_GlobCont;
class TN_OCanvas;
class TN_RastVCTForm;
class TN_UDBase;
class TN_UDCompVis;

class TN_ExpComponentForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_ExpComponentForm();
  ~TN_ExpComponentForm() override;

  // ---- controls ----
  TN_FileNameFrame* frFName;
  QComboBox *mbVPatternName, *mbSize, *mbRes, *mbFileFormat, *mbQuality;
  QLabel* lbSize;
  QCheckBox *cbSizeInPix, *cbMantainAspect;
  QTableWidget* RAEditFrame;  // the data list: "  N  ", "Данные"
  QLabel *lbPrinterName, *lbPaperSize, *lbResolution;
  QLineEdit *edFirstPageNum, *edNumCopies;
  QStatusBar* StatusBar;
  QTimer Timer;  // the printer set-up delay, 100 ms, stopped at rest
  QAction *aCreateFile, *aCopyToClipboard, *aPageSetup, *aPrinterSetup, *aPrint, *aAbortPrinting, *aPreviewSmall,
      *aPrinterPreview, *aViewProtocol, *aSetSizeByComp, *aSetDataObjects, *aSetVPatterns, *aDelRow;
  QAction *miRasterPrinting, *miCopyRasterToClipboard, *miCopyEMFToClipboard, *miEmulatePrinting;

  // ---- state ----
  TN_RastVCTForm* PreviewForm = nullptr;
  TN_ExpSizes Sizes;  // SizeMM, SizePix, the resolution, SizeInPix, MantainAspect
  TN_ImageFilePar ImageFilePar;
  int32_t FileFmt = 0;
  std::vector<TN_ExpFormatItem> FileFmts;
  int32_t JPEGQuality = 100;
  bool UpdatingControls = false;
  bool DataShown = false;
  std::function<void(int32_t)> OnPatternChange;
  std::string FileExt;
  bool PrintAborted = false;
  int32_t PageNum = 1;
  std::string FileNamePrefix = "Pict_";
  TN_UDCompVis* CurPattern = nullptr;
  TK_RArray* Patterns = nullptr;       // one reference held
  TK_RArray* DataObjects = nullptr;    // one reference held
  std::vector<TN_UDBase*> RowObjects;  // the grid's rows (held by DataObjects)
  TDRect Margins{10, 10, 10, 10};

  // ---- interface ----
  // Patterns: a record array of references, a visual component, or an
  // object whose direct children that are visual components are offered.
  bool SetVisualPatterns(void* APatterns, int32_t AIndex, std::function<void(int32_t)> AOnChange);
  bool SetDataRArray(TK_RArray* AData);

  // ---- algorithms ----
  bool ReadControls();
  void ShowControls();
  void SetSizeByComp();
  // The image file; false when none was written.
  bool CreateFile();
  bool CopyToClipboard();
  void PageSetup();
  void PrinterSetup();
  void Print();
  void AbortPrinting();
  void PreviewSmall();
  void PrinterPreview();
  void ViewProtocol();
  bool CheckRasterSize(int32_t ABytesPerPixel = 3);
  void ShowPrinterInfo();
  void SetPageNumber(bool AReadEdit);
  void PatternChosen(int32_t AIndex);
  void DeleteSelectedRows();
  void SetStatus(const std::string& AText);
  std::string StatusText() const;

  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  void FormClose(TN_CloseAction& Action) override;

protected:
  void showEvent(QShowEvent* E) override;
  bool eventFilter(QObject* O, QEvent* E) override;

private:
  void BuildControls();
  void BuildActions();
  void ConnectControls();
  void FillFormats();
  // The context drawing CurPattern at SizePix: on a raster (codes 1-3, the
  // raster of printing) or a metafile.
  void DrawRaster(TN_GlobCont& G);
  void StartMetafile(TN_GlobCont& G);
  // The object of a grid row and its caption (the pattern's name for other
  // objects); the cartogram window's layers prepared.
  TN_UDBase* PrepRowObject(int32_t ARow, std::string& ACaption);
  void ComboEntered(QComboBox* ACombo, bool ALimit);
  std::string CurFileName();
  bool ForceFolderOf(const std::string& AFileName);
};

// A canvas rectangle written as a BMP, GIF or JPEG file (Format 1 to 3)
// with the resolution and JPEG quality of Params: BMP and JPEG straight from
// the canvas's 32-bit rows to the base library's encoders, GIF (and
// canvases of other kinds) through N_ExportOCanvRect.
void N_ExpWriteRasterFile(TN_OCanvas& C, const TRect& R, const std::string& FileName, int32_t Format,
                          const TN_ImageFilePar& Params);

// A new export window owned by AOwner (may be nil), not shown.
TN_ExpComponentForm* N_CreateExpComponentForm(TN_BaseForm* AOwner);
// Fills the cartogram editor's print hook (K_QzCartMapHooks().PrintMap):
// called by the raster windows' install.
void N_InstallExportUi();
