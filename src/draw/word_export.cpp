// The Word and Excel connections of the drawing context: starting or
// attaching the applications through the installed document backend,
// handing parameter strings to the macros in the chosen passing mode,
// running macros, opening documents once and describing the connection.
#include "draw/word_export.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/clipboard_text.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/ini_values.h"
#include "base/picture_files.h"
#include "base/show_info.h"
#include "draw/context.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "tree/virtual_files.h"


// Connects the drawing context to Word and Excel and passes data to Word macros as text.
// StartWordServer does the set-up in a fixed order: attach, check the version and work folders,
// list the open documents, then, when macros are in use, load templates and macro names and send
// the first parameter string. After that each exchange has two steps: SetWordParamsStr leaves a
// string where the current passing mode says, and RunWordMacro starts the macro that reads it. The
// state shared between these steps is in the GC fields, chiefly GCWordFlags and GCParamsStrMode,
// and in the process-wide N_ParamsStrBuf.
p3::TStringList& N_WordServerInfo() {
  static p3::TStringList Lines;
  return Lines;
}

std::string N_ParamsStrModeName(uint8_t Mode) {
  // The order follows the N_psm constants, because the mode itself is the index; a new mode needs
  // its name at the same position and a larger bound below.
  static const char* const Names[] = {"Not Given", "File", "Clipboard by API", "Vantor Mem",
                                      "PSDoc Var", "PSDoc Text", "PSDoc Clb"};
  return Mode < 7 ? Names[Mode] : "";
}

bool N_FillParamsStrBuf(std::vector<uint8_t>& Buf, std::string_view Text) {
  if (Text.size() > size_t(N_MaxParamsStr)) return false;
  // Four bytes hold the length and four spare bytes follow the text, so "abc" needs 11 bytes.
  const size_t Need = Text.size() + 8;
  if (Buf.size() < Need) Buf.resize(Need);
  const uint32_t N = uint32_t(Text.size());
  // Lowest byte first, whatever the machine's own byte order: a length of 64000 (0xFA00) is stored
  // as 00 FA 00 00. Bytes left from a longer earlier text stay behind the new one, so a reader
  // must go by this length.
  for (int i = 0; i < 4; ++i) Buf[i] = uint8_t(N >> (8 * i));
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (N) std::memcpy(Buf.data() + 4, Text.data(), N);
  return true;
}

std::string N_FirstParamsStr(const std::string& TmpFilesDir, const std::string& OutFilesDir, int64_t ProcId,
                             uintptr_t BufAddress) {
  // Names and values alternate, separated by "%%". Both folders must already end with a path
  // separator, since the file names are appended directly. The ParamsStr file name has to match
  // the one SetWordParamsStr writes in file mode, and the address is sent as a decimal number.
  return "N_ParamsStrFName%%" + TmpFilesDir + "ParamsStr.~txt%%N_ProtocolFName%%" + OutFilesDir +
         "Protocol.txt%%N_VantorProcId%%" + std::to_string(ProcId) + "%%N_VantorMemAdr%%" +
         std::to_string(uint64_t(BufAddress));
}

void N_GetColumnMacroValues(const std::vector<std::string>& Names, p3::TStringList& Lines, int32_t& NRows,
                            const std::function<std::string(const std::string& Name)>& ValueFunc) {
  Lines.Clear();
  NRows = 0;
  // Values are collected by column first, because the row count is known only after the longest
  // column has been read. Values of three lines and one line, "a b c" and "x", give three rows: a
  // TAB x, b TAB nothing, c TAB nothing.
  std::vector<p3::TStringList> Columns(Names.size());
  for (size_t c = 0; c < Names.size(); ++c) {
    if (ValueFunc) {
      Columns[c].SetText(ValueFunc(Names[c]));
    } else {
      for (int32_t r = 0; r < 4; ++r) Columns[c].Add("(\?\?" + Names[c] + "\?\?)");
    }
    NRows = std::max(NRows, int32_t(Columns[c].Count()));
  }
  for (int32_t r = 0; r < NRows; ++r) {
    std::string Line;
    for (size_t c = 0; c < Columns.size(); ++c) {
      // The TAB is written even when the cell is missing, so every row has the same number of
      // cells and later columns do not shift left.
      if (c) Line += '\t';
      if (r < Columns[c].Count()) Line += Columns[c].Get(r);
    }
    Lines.Add(Line);
  }
}

namespace {

// The object of the documents that were open before the connection.
void* const kOpenedBefore = reinterpret_cast<void*>(uintptr_t(1));

// The integer before the first "." of a build text; 0 when none.
int32_t MajorVersion(const std::string& Build) {
  // Without a dot, find gives npos and substr keeps the whole text, so "16.0.1" and "16" both give
  // 16.
  const std::string Head = Build.substr(0, Build.find('.'));
  return p3::StrToIntDef(p3::Trim(Head), 0);
}

// Gives null when no backend hook is installed; Created is reset first so that it is false in that
// case too.
std::shared_ptr<TN_WordApp> GetWordApp(bool& Created) {
  Created = false;
  const std::string ProgID = N_MEGlobObj ? N_MEGlobObj->WordProgID : "Word.Application";
  const auto& getWord = N_OfficeHooks().GetWord;
  if (!getWord) return nullptr;
  return getWord(ProgID, Created);
}

}  // namespace

void TN_GlobCont::StartWordServer() {
  if (GCWordServer) return;
  // The settings must be read before the flags, passing mode and minimum version are taken from
  // them below.
  if (N_MEGlobObj) N_MEGlobObj->ReadWordSettings();
  // Without the editor's state the flags are 3, that is N_wfVBA + N_wfWin32API: macros are used,
  // and Word is neither shown nor closed at the end.
  uint8_t Flags = N_MEGlobObj ? N_MEGlobObj->WordFlags : 3;
  // a word processor that runs no macros: tables of contents and
  // bookmarks are handled by the program itself
  if (const auto& runsMacros = N_OfficeHooks().RunsMacros; runsMacros && !runsMacros()) Flags &= uint8_t(~N_wfVBA);
  const uint8_t PSMode = N_MEGlobObj ? N_MEGlobObj->WordPSMode : 3;
  const int32_t MinVersion = N_MEGlobObj ? N_MEGlobObj->WordMinVersion : 8;
  // Set before the first attempt and cleared only once the folders and the document list are
  // ready, so every early return below leaves the connection marked as failed.
  GCWordFailed = true;
  // Used again after a hidden copy has been closed. The visibility is recorded here, before this
  // method changes it, because FinishWordRun uses it to decide whether Word may quit.
  auto Attach = [this] {
    GCWordServer = GetWordApp(GCWordWasCreated);
    if (!GCWordServer) return false;
    GCWordWasVisible = GCWordServer->Visible();
    GCWordVersion = MajorVersion(GCWordServer->Build());
    return true;
  };
  if (!Attach()) {
    ShowStatus("Word is not available");
    return;
  }
  if (!GCWordWasCreated && !GCWordWasVisible) {
    // A hidden copy left running by someone else.
    GCWordServer->SetVisible(true);
    p3::TStringList Modes;
    for (const char* M : {" Save all Documents ", " Cancel all Documents ", "Close Word manually", "Abort Using Word"})
      Modes.Add(M);
    const auto& ask = N_WordCloseModeHooks().AskCloseMode;
    // With no one to ask, the choice is to abort, so a hidden copy with unsaved documents is not
    // closed unasked.
    const int32_t Mode = ask ? ask(Modes) : N_cmAbort;
    if (Mode < 0 || Mode == N_cmAbort) {
      GCWordServer.reset();
      p3::ProcessMessages();
      return;
    }
    if (Mode == N_cmSaveAll || Mode == N_cmCancelAll)
      for (int32_t i = GCWordServer->DocumentCount(); i >= 1; --i) {
        TN_WordDocRef D = GCWordServer->Document(i);
        // Marking the document as saved leaves Close nothing to save, so its changes are dropped.
        if (Mode == N_cmCancelAll) D->SetSaved(true);
        D->Close(-1);
      }
    GCWordServer->Quit();
    GCWordServer.reset();
    p3::ProcessMessages();
    N_ShowWarning("New copy of Word would be created");
    // The second attach refreshes the created and visible marks and the version, so the check
    // below judges the new copy.
    if (!Attach()) return;
  }
  if (GCWordVersion < MinVersion) {
    // Only a copy started by this connection is told to quit; one that was already running is just
    // let go.
    if (GCWordWasCreated) GCWordServer->Quit();
    GCWordServer.reset();
    return;
  }
  GCWordServer->SetVisible(Flags & N_wfVisible);
  GCTmpFilesDir = K_TmpFilesDir();
  GCOutFilesDir = K_ExpandFileName("(#OutFiles#)");
  // The connection's own work folders: made when the user agrees, and in a
  // batch run (no one to ask), as the site builder makes its folder. The
  // run's own temporary folder exists from the run's start (made afresh
  // when it has gone); it is never made under its name by asking.
  auto WorkDir = [](const std::string& Dir) {
    if (p3::DirectoryExists(Dir)) return true;
    if (K_IsRunTmpFilesDir(Dir)) return false;
    const std::string Q = p3::Ru("Путь ") + Dir + p3::Ru(" не найден. Создать?");
    return p3::MessageDlg(Q, p3::mtWarning, p3::mbOKCancel, p3::mrOk) == p3::mrOk && K_ForceDirPath(Dir);
  };
  if (!WorkDir(GCTmpFilesDir) || !WorkDir(GCOutFilesDir)) return;
  GCOpenedDocs->Clear();
  // The non-null object marks documents that were there before. OpenWordDoc adds its own names
  // without an object, and FinishWordRun closes just the listed documents that have none.
  for (int32_t i = 1; i <= GCWordServer->DocumentCount(); ++i)
    GCOpenedDocs->AddObject(GCWordServer->Document(i)->FullName(), kOpenedBefore);
  GCWordFlags = Flags;
  GCParamsStrMode = N_psmNotGiven;
  GCWordFailed = false;
  if (!(GCWordFlags & N_wfVBA)) return;

  p3::TStringList Templates;
  N_MemIniToStrings("WordTemplates", Templates);
  for (int32_t i = 0; i < Templates.Count(); ++i) {
    std::string FName = K_ExpandFileName(Templates.Get(i));
    // The part after "|" is the path inside the archive; for "a|b/t.dot" the plain copy is t.dot
    // in the temporary folder.
    if (FName.find('|') != std::string::npos) {
      // A template inside an archive is copied out as a plain file first.
      const std::string Plain = K_TmpFilesDir() + p3::ExtractFileName(FName.substr(FName.find('|') + 1));
      K_VFCopyFile(FName, Plain, TK_DFCreateParams{}, K_vfcfAlways);
      FName = Plain;
    }
    GCWordServer->AddAddIn(FName);
  }
  GCWordMacros.Clear();
  // The name table has to be filled before the first RunWordMacro call, which looks up the
  // configured name there.
  N_MemIniToSectionValues("WordMacros", GCWordMacros);
  GCWordMacros.Sort();
  RunWordMacro("N_InitVBA1");
  GCPSDoc = GCWordServer->ActiveDocument();
  // The document active after the first macro carries its answer: a text starting with "APIOK"
  // keeps the Win32 API modes available, anything else turns them off.
  if (!GCPSDoc || GCPSDoc->Content()->Text().rfind("APIOK", 0) != 0) GCWordFlags &= ~N_wfWin32API;
  RunWordMacro("N_InitVBA2");
  // The first string needs a channel that works without the Win32 API. In mode N_psmNotGiven
  // SetWordParamsStr would drop it.
  GCParamsStrMode = N_psmDocText;
  // Full size before the macros get its address: no string moves it then.
  if (N_ParamsStrBuf.size() < size_t(N_MaxParamsStr) + 8) N_ParamsStrBuf.resize(size_t(N_MaxParamsStr) + 8);
  SetWordParamsStr(N_FirstParamsStr(GCTmpFilesDir, GCOutFilesDir, int64_t(::getpid()),
                                    reinterpret_cast<uintptr_t>(N_ParamsStrBuf.data())));
  RunWordMacro("N_SetGlobVars");
  // Comes last, since the change to the configured mode is itself announced through the document
  // text.
  SetParamsStrMode(PSMode);
}

void TN_GlobCont::SetParamsStrMode(uint8_t AMode) {
  P3_ASSERT(AMode != 0 && (GCWordFlags & N_wfVBA), "Bad AMode!");
  // Modes 1 to 3 need the Win32 API on the macro side; without it a request for 3 becomes 6, the
  // clipboard mode of the parameter document.
  if (AMode >= N_psmFile && AMode <= N_psmSharedMem && !(GCWordFlags & N_wfWin32API)) AMode = N_psmDocClb;
  SetWordParamsStr("N_ParamsStrMode%%" + std::to_string(AMode));
  RunWordMacro("N_SetGlobVars");
  // Changed only after the macro has run: the announcement must travel by the old mode, the one
  // the macros still read.
  GCParamsStrMode = AMode;
}

// Only places the text; the macros see it when the next RunWordMacro call makes them read it. A
// later string replaces the earlier one, so each must be followed by its macro before the next is
// set.
void TN_GlobCont::SetWordParamsStr(const std::string& Text) {
  const uint8_t Mode = GCParamsStrMode;
  P3_ASSERT(!(Mode == N_psmDocVar && Text.size() > size_t(N_MaxParamsStr)), "Too Big DocVar!");
  P3_ASSERT(!(Mode >= N_psmFile && Mode <= N_psmSharedMem && !(GCWordFlags & N_wfWin32API)),
            "No Win32API in VBA!");
  switch (Mode) {
    case N_psmFile:
      p3::WriteFileAtomic(GCTmpFilesDir + "ParamsStr.~txt", Text);
      break;
    case N_psmClipbAPI:
    case N_psmDocClb:
      K_PutTextToClipboard(Text, false);
      break;
    case N_psmSharedMem:
      // The macros hold the buffer's address: it must never move.
      P3_ASSERT(N_FillParamsStrBuf(N_ParamsStrBuf, Text), "Too Big ParamsStr!");
      break;
    case N_psmDocVar:
      GCPSDoc->SetVariable("N_ParStrDocVar", Text);
      break;
    case N_psmDocText:
      GCPSDoc->Content()->SetText(Text);
      break;
    default:
      break;
  }
}

void TN_GlobCont::RunWordMacro(const std::string& MacroName) {
  std::string Name = MacroName;
  const int32_t i = GCWordMacros.IndexOfName(MacroName);
  // A configured name replaces the built-in one, and an empty configured value switches the macro
  // off.
  if (i >= 0) Name = GCWordMacros.ValueFromIndex(i);
  if (Name.empty()) return;
  GCWordServer->Run(Name);
}

void TN_GlobCont::OpenWordDoc(const std::string& FileName) {
  const std::string Name = K_OptimizePath(FileName);
  if (GCOpenedDocs->IndexOf(Name) >= 0) return;
  GCWordServer->OpenDocument(Name, GCWordVersion >= 10, false);
  // Added after the open call, so a document that failed to open with an exception is not taken
  // for an open one next time.
  GCOpenedDocs->Add(Name);
}

p3::TStringList& TN_GlobCont::GetWordServerInfo(int32_t Detail, const std::string& FirstLine) {
  p3::TStringList& L = N_WordServerInfo();
  L.Clear();
  if (!GCWordServer) {
    L.Add("GCWordServer is not defined!");
    return L;
  }
  const std::string Build = GCWordServer->Build();
  if (Detail == 0) {
    // The mode and the flags are written without a separator: mode 5 with flags 3 shows as
    // "Fl:53".
    L.Add("Ver:" + Build + ", Fl:" + std::to_string(GCParamsStrMode) + std::to_string(GCWordFlags));
    return L;
  }
  if (!FirstLine.empty()) L.Add(FirstLine);
  const int32_t NDocs = GCWordServer->DocumentCount(), NAddIns = GCWordServer->AddInCount();
  L.Add("Word " + Build + ", NDocs=" + std::to_string(NDocs) + ", NAddIns=" + std::to_string(NAddIns));
  std::string VBA = !(GCWordFlags & N_wfVBA)          ? "VBA NOT Used"
                    : (GCWordFlags & N_wfWin32API) ? "VBA and Win32API Used"
                                                   : "VBA is Used, Win32API NOT";
  L.Add(VBA + ", PSM:" + N_ParamsStrModeName(GCParamsStrMode) + ", WasVisible:" +
        std::to_string(int(GCWordWasVisible)) + ", WasCreated:" + std::to_string(int(GCWordWasCreated)));
  if (Detail == 2) {
    std::string Docs;
    for (int32_t i = 1; i <= NDocs; ++i) Docs += (i > 1 ? ", " : "") + GCWordServer->Document(i)->Name();
    L.Add("Docs: " + Docs);
    if (GCWordFlags & N_wfVBA) {
      std::string AddIns;
      for (int32_t i = 1; i <= NAddIns; ++i) AddIns += (i > 1 ? ", " : "") + GCWordServer->AddInName(i);
      L.Add("AddIns: " + AddIns);
    }
  }
  L.Add("");
  return L;
}

void TN_GlobCont::StartExcelServer() {
  if (GCExcelServer) return;
  GCExcelWasCreated = false;
  const std::string ProgID = N_MEGlobObj ? N_MEGlobObj->ExcelProgID : "Excel.Application";
  if (const auto& getExcel = N_OfficeHooks().GetExcel) GCExcelServer = getExcel(ProgID, GCExcelWasCreated);
  // Reached when the hook is missing or gave nothing.
  if (!GCExcelServer) N_GetOLEServer(ProgID, &GCExcelWasCreated);  // raises: no server
}

void TN_GlobCont::CloseExcelWorkbook(const std::string& FileName) {
  // Workbooks are compared by file name without the folder, so one of the same name from another
  // folder is closed too. FinishExcelRun calls this before saving under that name.
  const std::string Name = p3::ExtractFileName(FileName);
  for (int32_t i = 1; i <= GCExcelServer->WorkbookCount(); ++i) {
    TN_WorkbookRef W = GCExcelServer->Workbook(i);
    if (W->Name() != Name) continue;
    // Marked as saved so that closing drops its changes. The loop ends at once, as the numbering
    // has changed by then.
    W->SetSaved(true);
    W->Close();
    return;
  }
}
