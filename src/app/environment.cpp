// The program's environment start-up and shutdown, and the script runner of
// the command parameters.
#include "app/environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/hooks.h"
#include "app/startup_units.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/progress.h"
#include "editors/page_lists.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/script_files.h"
#include "spl/handles.h"
#include "spl/hooks.h"
#include "spl/list_routines.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/view_updates.h"

TK_DFCreateParams K_IniCreateParams{};
TN_UDBase* K_SPLRootObj = nullptr;
TN_UDBase* K_ClipboardRootObjs[3] = {nullptr, nullptr, nullptr};
TN_UDBase* K_CurClipboardRootObj = nullptr;
p3::THashedStringList* K_CMDParams = nullptr;

namespace {

TN_UDBase* AddRoot(const char* name, int classCode = 1) {
  TN_UDBase* obj = classCode == 1 ? nullptr : K_CreateUDByClassCode(classCode);
  if (!obj) obj = new TN_UDBase;
  obj->ObjName = name;
  K_MainRootObj->AddOneChild(obj);
  return obj;
}

// A failure line to the script failure hooks, else to stderr.
void ReportFailure(const std::string& line) {
  if (const auto& report = K_ScriptFailureHooks().Report) report(line);
  else p3::WriteStderrLine(p3::Cp1251ToTerminal(line));
}

// The terminal first: the dump file's write may wait on the disk.
void Fail(const std::string& line) {
  ReportFailure(line);
  TK_InfoWatch::AddInfoLine(K_InfoWatch, line, 0);
}

}  // namespace

bool K_LoadMemIni(p3::TMemIniFile*& MemIni, const std::string& FileName) {
  if (!MemIni) MemIni = new p3::TMemIniFile();
  p3::TStringList lines;
  bool ok = K_DFLoadStrings(lines, FileName, &K_IniCreateParams, "", 0);
  if (!ok) lines.Clear();
  MemIni->SetStrings(lines);
  MemIni->Rename(FileName, false);
  return ok;
}

namespace {

// Virtual keys of the left and right modifier keys.
enum : int32_t { kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLCtrl = 0xA2, kVkRCtrl = 0xA3, kVkLAlt = 0xA4, kVkRAlt = 0xA5 };

std::string IniValue(const char* section, const char* key) {
  return N_CurMemIni ? N_CurMemIni->ReadString(section, key, "") : std::string();
}

// The user's state folder of the program ($XDG_STATE_HOME/p3r/, else
// ~/.local/state/p3r/), system form with a trailing "\"; "" without either.
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (state && state[0] == '/') {
    dir = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    dir = std::string(home) + "/.local/state";
  }
  return p3::IncludeTrailingPathDelimiter(p3::SysPath(dir + "/p3r"));
}

// True when the file can be written: its folder exists and takes new files,
// and the file itself, when it exists, takes writes.
bool CanWriteFile(const std::string& file) {
  const std::string dir = p3::ExtractFileDir(file);
  if (dir.empty() || !p3::DirectoryExists(dir) || ::access(p3::OsPath(dir).c_str(), W_OK | X_OK) != 0) return false;
  return !p3::FileExists(file) || ::access(p3::OsPath(file).c_str(), W_OK) == 0;
}

// The dump file of section "Dump": where it says when that folder can be
// written; else the file of that name in the user's state folder, which the
// user is told once on stderr.
std::string DumpFileName(const std::string& configured) {
  if (configured.empty() || CanWriteFile(configured)) return configured;
  const std::string folder = StateFolder();
  if (folder.empty() || !p3::ForceDirectories(folder)) return configured;
  const std::string file = folder + p3::ExtractFileName(configured);
  if (!CanWriteFile(file)) return configured;
  ReportFailure("p3r: " + p3::ShownPath(p3::ExtractFilePath(configured)) +
                " cannot be written; the info log is " + p3::ShownPath(file));
  return file;
}

void CreateInfoWatch() {
  std::string dumpFile;
  int32_t lines = 0, watchLevel = 0, dumpLevel = 0, console = -1;
  if (N_CurMemIni) {
    dumpFile = N_CurMemIni->ReadString("Dump", "DumpFile", "");
    lines = N_CurMemIni->ReadInteger("Dump", "Watch", 0);
    watchLevel = N_CurMemIni->ReadInteger("Dump", "WatchLevel", 0);
    dumpLevel = N_CurMemIni->ReadInteger("Dump", "DumpLevel", 0);
    console = N_CurMemIni->ReadInteger("Dump", "Console", -1);
  }
  if (!dumpFile.empty()) dumpFile = DumpFileName(K_ExpandFileName(dumpFile));
  K_InfoWatch = new TK_InfoWatch(lines, dumpFile, nullptr);
  K_InfoWatch->WindowLevel = watchLevel;
  K_InfoWatch->FileLevel = dumpLevel;
  K_InfoWatch->ConsoleLevel = console;
  K_InfoWatch->Console = console >= 0;
}

// "DumpFlags": a text of the set type TK_IWFlagSet ("[K_iwfAppendToFile]").
void ReadDumpFlags() {
  const std::string text = IniValue("Dump", "DumpFlags");
  if (text.empty() || !K_InfoWatch) return;
  const TK_SPLDataType type = K_FindSPLTypeCode("TK_IWFlagSet");
  const int32_t size = K_IsObjTypeCode(type.TypeCode) ? K_GetSPLTypeSize(type) : -1;
  if (size < 1 || size > 8) {
    TK_InfoWatch::AddInfoLine(K_InfoWatch, "DumpFlags not read: no SPL type TK_IWFlagSet", 0);
    return;
  }
  uint8_t value[8] = {};
  std::string err;
  K_SPLValueFromString(value, text, err, type);
  if (!err.empty()) {
    TK_InfoWatch::AddInfoLine(K_InfoWatch, "DumpFlags \"" + text + "\": " + err, 0);
    return;
  }
  K_InfoWatch->Flags = value[0];
}

// The arguments of this process after the program name, as CP1251 texts.
std::vector<std::string> CommandLineParams() {
  std::vector<std::string> params;
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t pos = all.find('\0');
  while (pos != std::string::npos && pos + 1 < all.size()) {
    size_t end = all.find('\0', pos + 1);
    if (end == std::string::npos) end = all.size();
    params.push_back(p3::Utf8ToCp1251(all.substr(pos + 1, end - pos - 1)));
    pos = end;
  }
  return params;
}

}  // namespace

bool K_IsWritableFile(const std::string& FileName) {
  const std::string file = K_ExpandFileName(FileName);
  return !p3::FileExists(file) || !p3::IsReadOnly(file);
}

void K_SaveMemIni(p3::TMemIniFile* MemIni) {
  if (N_KeyIsDown(kVkRShift) && N_KeyIsDown(kVkRCtrl) && N_KeyIsDown(kVkRAlt)) K_IniCreateParams = K_DFCreatePlain;
  if (N_KeyIsDown(kVkLShift) && N_KeyIsDown(kVkLCtrl) && N_KeyIsDown(kVkLAlt))
    K_IniCreateParams = K_DFCreateEncrypted;
  if (!MemIni || MemIni->FileName().empty() || !K_IsWritableFile(MemIni->FileName())) return;
  p3::TStringList lines;
  MemIni->GetStrings(lines);
  K_DFSaveStrings(lines, MemIni->FileName(), K_IniCreateParams);
}

void K_InitCMDParams() {
  if (K_CMDParams) return;
  K_CMDParams = new p3::THashedStringList();
  for (const std::string& p : CommandLineParams()) K_CMDParams->Add(p);
}

namespace {
std::vector<TK_AfterSPLUnitsHook>& AfterSPLUnitsHooks() {
  static std::vector<TK_AfterSPLUnitsHook> hooks;
  return hooks;
}
}  // namespace

void K_AddAfterSPLUnitsHook(TK_AfterSPLUnitsHook Hook) {
  if (!Hook) return;
  auto& hooks = AfterSPLUnitsHooks();
  if (std::find(hooks.begin(), hooks.end(), Hook) != hooks.end()) return;
  hooks.push_back(Hook);
  if (K_MainRootObj) Hook();
}


bool K_InitEnvironment(int32_t ArchivesRootClassCode) {
  if (K_MainRootObj) return false;
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  if (!N_CurMemIni) K_LoadMemIni(N_CurMemIni, p3::ChangeFileExt(p3::ExeFileName(), ".ini"));

  // Command parameters: a value given on the command line wins.
  K_InitCMDParams();
  p3::TStringList iniParams;
  N_CurMemIni->ReadSectionValues("CMDParams", iniParams);
  for (int i = 0; i < iniParams.Count(); ++i) {
    const std::string name = iniParams.Names(i);
    if (name.empty() || K_CMDParams->IndexOfName(name) < 0) K_CMDParams->Add(iniParams[i]);
  }
  TK_SPLCMDParamsHooks params = K_SPLCMDParamsHooks();
  params.CMDParams = []() -> const p3::TStringList* { return K_CMDParams; };
  K_SetSPLCMDParamsHooks(params);

  // The file environment of "no archive".
  K_NewArchFilesEnvID = IniValue("Global", "NewArchFilesEnvID");
  K_NewArchAppID = IniValue("Global", "NewArchAppID");
  K_ArchFmtMinVer = IniValue("Global", "ArchFmtMinVer");
  K_ArchFmtCurVer = IniValue("Global", "ArchFmtCurVer");
  // The memory bound of scripts in MiB (their string lists with the system
  // heap's live blocks); none, 0 or an unreadable value keep the whole heap.
  const int64_t mib = std::atoll(IniValue("Global", "SPLMemoryLimit").c_str());
  if (mib > 0) K_SPLMemoryBound = std::min<int64_t>(mib, 4096) << 20;
  K_InitFilesEnvByArchInfo({}, {},
                           "FilesEnvID=" + K_NewArchFilesEnvID + "\nAppID=" + K_NewArchAppID +
                               "\nArchFmtMinVer=" + K_ArchFmtMinVer + "\nArchFmtCurVer=" + K_ArchFmtCurVer);

  if (!K_InfoWatch) CreateInfoWatch();

  K_MainRootObj = new TN_UDBase;
  K_MainRootObj->ObjName = "GRoot";
  K_MainRootObj->RefCounter = 1;  // the environment's own hold
  K_UDCursorSetRootByPath(K_MainRootObj, "@:");
  int32_t archCode = ArchivesRootClassCode == -1 ? 1 : ArchivesRootClassCode;
  if (archCode < 0 || archCode > 219) archCode = 1;
  K_ArchsRootObj = AddRoot("Archives", archCode);
  K_SPLRootObj = AddRoot("SPL");
  K_FilesRootObj = AddRoot("Files");

  K_ReadSPLBinModeFlags();
  K_InitSPLUnits(false);
  // The archive record type from the program while no unit defines it.
  if (!K_ArchiveType()) K_RegisterArchiveType(K_SPLRootObj);
  for (TK_AfterSPLUnitsHook hook : AfterSPLUnitsHooks()) hook();
  ReadDumpFlags();

  for (int i = 1; i >= 0; --i) {
    TN_UDBase* clip = AddRoot(i == 1 ? "Clipboard2" : "Clipboard1");
    clip->ObjFlags |= K_fpObjNoOwnerAdopt;
    K_ClipboardRootObjs[i] = clip;
    K_CurClipboardRootObj = clip;
  }

  const std::string lang = IniValue("Global", "CurLangDataFile");
  if (const auto& load = K_LangTextsHooks().Load; !lang.empty() && load) load(lang);
  N_CreatePageLists();
  return true;
}

namespace {
// The units tree a process end left in memory (reachable, so no leak check
// counts it).
TN_UDBase* g_unitsLeftAtExit = nullptr;
}  // namespace

void K_FreeEnvironment(bool SaveFiles, bool ProcessEnds) {
  if (!K_MainRootObj) return;
  // The tree editor's pages and their hosts go while the trees they show
  // are still there.
  N_FreePageLists();
  N_FreeProgress();
  K_SetDefaultSPLCont(nullptr);
  // string lists, iterators and timers scripts left behind (timers hold
  // routines of the tree that goes below)
  K_SPLHandles().Clear();
  if (SaveFiles) {
    K_SaveSPLBinFile();
    for (int i = 0; K_FilesRootObj && i < K_FilesRootObj->DirLength(); ++i) {
      try {
        K_SaveFileObj(K_FilesRootObj->GetDEChild(i));
      } catch (const p3::Exception& e) {
        TK_InfoWatch::AddInfoLine(K_InfoWatch, e.Message(), 0);
      }
    }
  }
  TN_UDBase* root = K_MainRootObj;
  {
    TK_TreeViewsUpdateScope views;
    // Records go before the types that describe them: every root but "SPL"
    // is emptied first, the units (and their types) go last.
    K_CurArchive = nullptr;
    K_ChangedArchivesCount = 0;  // the archives go with their changes
    for (int i = 0; i < root->DirLength(); ++i) {
      TN_UDBase* c = root->DirChild(i);
      if (c && c != K_SPLRootObj) c->ClearChilds();
    }
    if (ProcessEnds && K_SPLRootObj) {
      // The process ends here: the compiled units (routines, their code and
      // types, most of the tree) are left to go with the process's memory,
      // so taking them apart one object at a time costs the run nothing.
      // The values the units' variables hold (records, strings, objects a
      // script stored) are released as at any end, so every object the
      // script made is freed with what its release does.
      for (int i = 0; i < K_SPLRootObj->DirLength(); ++i)
        if (TK_UDUnitData* data = K_GetSPLUnitData(K_SPLRootObj->DirChild(i))) {
          TK_RArray* r = data->R;
          data->R = nullptr;
          TK_RArray::ARelease(r);
        }
      ++K_SPLRootObj->RefCounter;
      g_unitsLeftAtExit = K_SPLRootObj;
    }
    K_MainRootObj = nullptr;
    K_ArchsRootObj = K_SPLRootObj = K_FilesRootObj = nullptr;
    K_ClipboardRootObjs[0] = K_ClipboardRootObjs[1] = K_ClipboardRootObjs[2] = nullptr;
    K_CurClipboardRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
  }
  K_UDFreeCursors();
  if (const auto& freeTexts = K_LangTextsHooks().Free) freeTexts();
  // The temporary files folder is emptied; a name whose macros expand to
  // nothing would name the current folder and is left alone.
  const std::string tmp = K_FilesEnv ? K_FilesEnv->Values("TmpFiles") : std::string();
  if (!p3::Trim(K_ExpandFileEnvMacros(tmp)).empty())
    K_DeleteFolderFiles(K_ExpandFileName(tmp), "*.*", K_dffRecurse);
  K_RemoveRunTmpFilesDir();
  delete K_InfoWatch;
  K_InfoWatch = nullptr;
}

void K_SplitScriptParam(const std::string& FileSpec, std::string& FileName, std::string& RoutineName) {
  FileName = FileSpec;
  RoutineName.clear();
  size_t dot = FileSpec.rfind('.');
  if (dot == std::string::npos || FileSpec.find_first_of("\\:", dot) != std::string::npos) return;
  std::string ext = FileSpec.substr(dot);
  if (ext.size() <= 5) return;
  std::string head = ext.substr(0, 4);
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (head != ".spl") return;
  RoutineName = ext.substr(5);
  FileName = FileSpec.substr(0, dot) + ".spl";
}

namespace {

bool g_echoOn = false;

// While a command parameter's script runs, no window shows the info log:
// its warnings and errors (level 1 and up: those of the import, the site
// builder and the script's own ShowDump) go to the runner's sink as well.
// Compile errors are not echoed: the program's compile error display
// prints them itself.
class ScriptRunEcho {
public:
  ScriptRunEcho() {
    prevEcho_ = K_SetIWEchoHooks(TK_IWEchoHooks{.Echo = [](const std::string& text, int32_t level) {
      if (g_echoOn && level >= 1) ReportFailure(text);
    }});
    TK_SPLCompileErrorHooks display;
    display.ShowCompileError = [this](TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row,
                                      int32_t length, int32_t pos, const std::string& message) {
      g_echoOn = false;
      K_ShowSPLCompileError(prevDisplay_, unit, unitName, column, row, length, pos, message);
      g_echoOn = true;
    };
    prevDisplay_ = K_SetSPLCompileErrorHooks(display);
    g_echoOn = true;
  }
  ~ScriptRunEcho() {
    g_echoOn = false;
    K_SetSPLCompileErrorHooks(prevDisplay_);
    K_SetIWEchoHooks(prevEcho_);
  }
  ScriptRunEcho(const ScriptRunEcho&) = delete;
  ScriptRunEcho& operator=(const ScriptRunEcho&) = delete;

private:
  TK_SPLCompileErrorHooks prevDisplay_;
  TK_IWEchoHooks prevEcho_;
};

}  // namespace

bool K_RunScriptParam(const std::string& FileSpec, bool Flag) {
  if (FileSpec.empty()) return false;
  std::string fileName, routineName;
  K_SplitScriptParam(FileSpec, fileName, routineName);
  K_SPLRTE() = TK_RTEInfo();
  std::string started;
  int32_t r;
  {
    ScriptRunEcho echo;
    r = K_RunSPLScriptFile(K_ExpandFileName(fileName), routineName, Flag, nullptr, &started);
  }
  if (r > 0 && K_SPLRTE().RTECode == 0) return true;
  // What the failed script held by handle (string lists, iterators, timers)
  // goes now: the program goes on without it.
  K_SPLHandles().Clear();
  if (r > 0 || (r == K_splfException && K_SPLRTE().RTECode != 0)) {
    // A run that ended with a run-time error is a failure too.
    Fail("Runtime error in " + started);
    Fail(K_SPLRTE().RTEMessage);
  } else if (r == K_splfNoFile) {
    Fail("File " + FileSpec + " not found");
  } else if (r == K_splfNotCompiled) {
    Fail("Compile " + FileSpec + " errors");
  } else if (r == K_splfNoRoutine) {
    Fail("Script " + routineName + " not found");
  } else {
    Fail("Runtime error in " + started);
  }
  return false;
}
