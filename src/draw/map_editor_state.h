// The map editor's global state shared by the editors, the component run
// and the action procedures: N_MEGlobObj (settings, kept buffers, the run's
// protocol), N_StateString (the state-text channel of long operations), the
// numbered debug output channels and the routines of the run's protocol.
// The drawing side's registration creates both; the drawing library's
// start-up writes the settings it reads from the program ini.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/macro_processor.h"
#include "base/show_info.h"
#include "base/timers.h"
#include "base/array_types.h"
#include "draw/array_utils.h"
#include "platform/strings.h"

class TN_UDBase;
class TK_UDUnit;
class TN_GlobCont;

// Fields holding windows join this class with the windows.
class TN_MEGlobObj {
public:
  // The drawing and export context the editors and several action
  // procedures run components in (made by the constructor).
  std::unique_ptr<TN_GlobCont> GCont;
  int32_t AuxPictViewer = 0;      // 0: the results raster window
  int32_t AuxDocViewer = 0;       // 0 shell "open", 1 Word, 2 the plain editor
  bool ShowInRastOnEdit = true;
  bool AlwaysNewForms = false;
  bool ShiftForNewForm = true;
  bool CopyCoordsOnClick = false;
  bool AddSysInfoToInfo = false;
  bool ModalForms = false;
  int32_t ModalResult = 0;
  // Resolutions ([User_Interface] DefScreenResDPI, DefPrinterResDPI,
  // ScreenResCoef; read by the drawing library's start-up).
  float ScreenResDPI = 100;
  float PrinterResDPI = 300;
  float ScreenResCoef = 1.5f;
  bool FullTextDump = false;
  // The process-wide debug flags of the base library ([GlobalFlags]
  // MEDebFlags): $1 debug menu, $2 diagnostic lines, $4 and $10 taken by the
  // drawing library's start-up.
  uint8_t& MEDebFlags = N_MEDebFlags;
  TN_UDBase* ClipboardDir = nullptr;  // a plain object "ClipboardDir", one reference held
  TN_UDBase* EditedUObj = nullptr;
  TK_UDUnit** EditedSPLUnit = nullptr;
  int32_t PickedColor = 0;
  // (X, Y) rounding steps for coordinate kinds 4 and 7, 3 and 6, 2, 1.
  std::array<TDPoint, 4> CompRoundSteps{{{0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1}, {0.001, 0.001}}};
  p3::TStringList SPLUnitText;
  p3::TStringList Protocol;  // "Application Started at <date time>", ""
  // Parameters of the record-array editor's "Fill RArray by Test Data"
  // dialogs (numbers: end value 10, scale 1, 3 decimals, power base 1;
  // colours: the second white; strings: "%3d"; 2D numbers: 1, 10, 1.01 and
  // "* %f *"). The strings are the system heap's (released here).
  TN_RAFillNumParams RAFillNumParams{};
  TN_RAFillColParams RAFillColParams{};
  TN_RAFillStrParams RAFillStrParams{};
  TN_2DRAFillNumParams TwoDRAFillNumParams{};
  std::string SPLProcPrefix;
  int32_t SPLProcNum = 0;
  std::unique_ptr<TK_MRProcess> MacroProc;
  std::unique_ptr<p3::TStringList> DeclTable;  // nothing fills it
  uint8_t RecompFlags = 0;                     // [GlobalFlags] RecompFlags
  std::string WordProgID = "Word.Application";
  std::string ExcelProgID = "Excel.Application";
  TN_BArray EMFBitsBuf;
  int32_t EMFBitsBufSize = 0;
  // Help-file name -> its lines (a p3::TStringList owned here).
  p3::TStringList HelpFilesCache;
  uint8_t WordFlags = 3;
  uint8_t WordPSMode = 3;
  int32_t WordMinVersion = 8;
  // The status-text handler N_ShowStatusText calls (ShowStatus of this
  // object at creation); any part may replace it, an empty one shows
  // nothing.
  std::function<void(const std::string& Text)> OnShowStatus;

  // The status bar of the kept record-array editor form; nothing while that
  // form does not exist (the windows join this class with the launch
  // routines), so nothing is written yet.
  void ShowStatus(const std::string& Text);
  // The apply handler of SPL source edited in the info window: the unit in
  // *EditedSPLUnit is released and the variable cleared, then the text is
  // compiled into it as a free-standing unit; a failed compile leaves nil
  // (the compiler shows its message). Nothing without EditedSPLUnit.
  void CompileEditedSPLText(const std::string& Text);

  // WordFlags, WordPSMode and WordMinVersion from section "VBAParams" of the
  // program ini (read before each Word start).
  void ReadWordSettings();
  // Form Form (0..7) of Word in DeclTable (a line "word=form0,...,form7"
  // per word, found by the list's name lookup); "Not Found" when there is
  // no table, no such word or no such form.
  std::string GetWordForm(const std::string& Word, int32_t Form) const;

  TN_MEGlobObj();
  ~TN_MEGlobObj();
  TN_MEGlobObj(const TN_MEGlobObj&) = delete;
  TN_MEGlobObj& operator=(const TN_MEGlobObj&) = delete;
};

class TN_StateString {
public:
  std::string Prefix;
  p3::TStringList Lines;
  std::function<void(const std::string& Text)> OnString;
  TN_CPUTimer1 Timer;  // started at creation

  TN_StateString();
  // OnString(Prefix + Text) when assigned.
  void ShowString(const std::string& Text);
};

extern TN_MEGlobObj* N_MEGlobObj;
extern TN_StateString* N_StateString;

// Creates N_StateString and then N_MEGlobObj, each only when missing, and
// routes the geometry layer's state texts to N_StateString and its status
// texts to N_MEGlobObj->OnShowStatus.
void N_CreateMEGlobals();
void N_FreeMEGlobals();

// The map editor's clock: the clock hook's time (draw/hooks.h) when filled,
// else p3::Now.
double N_MENow();

// Appends a line to the numbered debug channel file "(#DebOutFiles#)Chn" +
// N + ".txt" (opened and closed on every call). The first write of a run to
// a channel (the run bit is N mod 32) starts with an empty line and
// "### New Session: ***  <date time>  ***"; a text that reads "##CURTIME"
// (trimmed, any case) writes "   ***  <date time>  ***" instead. File
// errors raise the file stream's exception.
void N_WriteToDebChannel(int32_t Channel, const std::string& Text);
// Forgets which channels this run wrote to (tests).
void N_ResetDebChannelRunMask();

// The run's protocol (N_MEGlobObj->Protocol): a line added, also to the
// info window while it is shown; the whole protocol shown in the info
// window under the caption (nothing without a window). Both do nothing
// before N_CreateMEGlobals.
void N_AddErrLine(const std::string& Text);
void N_ShowProtocol(const std::string& Caption, void* OwnerForm = nullptr);
