// The program's environment start-up and shutdown, and the script runner of
// the command parameters.
#include "app/k_appenv.h"

#include <cstdio>

#include "base/k_filesenv.h"
#include "base/k_infowatch.h"
#include "base/n_memini.h"
#include "spl/k_splcont.h"
#include "spl/k_splfiles.h"
#include "spl/k_splroutines.h"
#include "tree/k_archives.h"
#include "tree/k_udbase.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"
#include "tree/k_udsections.h"

// Builds and tears down the state behind K_MainRootObj, which also serves as the flag that an
// environment exists. Start-up runs the registries first, then makes the info watch from the ini
// and hangs the fixed roots below the main root; shutdown releases them through that one root. The
// script runner splits a command parameter, runs the file and turns the result code into failure
// lines, which go to both the info watch and a replaceable sink.
TK_DFCreateParams K_IniCreateParams{};
TN_UDBase* K_SPLRootObj = nullptr;
TN_UDBase* K_ClipboardRootObjs[3] = {nullptr, nullptr, nullptr};
TN_UDBase* K_CurClipboardRootObj = nullptr;

namespace {

// K_MainRootObj must be set before the call. Class code 1, or a code for which no object can be
// created, gives a plain TN_UDBase, so the result is never null.
TN_UDBase* AddRoot(const char* name, int classCode = 1) {
  TN_UDBase* obj = classCode == 1 ? nullptr : K_CreateUDByClassCode(classCode);
  if (!obj) obj = new TN_UDBase;
  obj->ObjName = name;
  K_MainRootObj->AddOneChild(obj);
  return obj;
}

void StderrSink(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Never null, because the setter swaps null for StderrSink; Fail relies on this and calls it
// unchecked.
TK_ScriptFailureSink g_failureSink = &StderrSink;

void Fail(const std::string& line) {
  TK_InfoWatch::AddInfoLine(K_InfoWatch, line, 0);
  g_failureSink(line);
}

}  // namespace

bool K_LoadMemIni(p3::TMemIniFile*& MemIni, const std::string& FileName) {
  if (!MemIni) MemIni = new p3::TMemIniFile();
  p3::TStringList lines;
  bool ok = K_DFLoadStrings(lines, FileName, &K_IniCreateParams, "", 0);
  // Drops whatever a failed read may have left, so MemIni ends up empty and not partly filled.
  if (!ok) lines.Clear();
  MemIni->SetStrings(lines);
  MemIni->Rename(FileName, false);
  return ok;
}

namespace {

void CreateInfoWatch() {
  std::string dumpFile;
  // The console level starts at -1, which leaves the console off; a "Console" value of 0 or more
  // turns it on and is its level.
  int32_t lines = 0, watchLevel = 0, dumpLevel = 0, console = -1;
  if (N_CurMemIni) {
    dumpFile = N_CurMemIni->ReadString("Dump", "DumpFile", "");
    lines = N_CurMemIni->ReadInteger("Dump", "Watch", 0);
    watchLevel = N_CurMemIni->ReadInteger("Dump", "WatchLevel", 0);
    dumpLevel = N_CurMemIni->ReadInteger("Dump", "DumpLevel", 0);
    console = N_CurMemIni->ReadInteger("Dump", "Console", -1);
  }
  if (!dumpFile.empty()) dumpFile = K_ExpandFileName(dumpFile);
  K_InfoWatch = new TK_InfoWatch(lines, dumpFile, nullptr);
  K_InfoWatch->WindowLevel = watchLevel;
  K_InfoWatch->FileLevel = dumpLevel;
  K_InfoWatch->ConsoleLevel = console;
  K_InfoWatch->Console = console >= 0;
}

}  // namespace

bool K_InitEnvironment(int32_t ArchivesRootClassCode) {
  if (K_MainRootObj) return false;
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  // An info watch made beforehand is kept, but K_FreeEnvironment deletes it all the same, so it
  // must come from new.
  if (!K_InfoWatch) CreateInfoWatch();

  K_MainRootObj = new TN_UDBase;
  K_MainRootObj->ObjName = "GRoot";
  // K_FreeEnvironment gives this hold back through ReleaseRef.
  K_MainRootObj->RefCounter = 1;  // the environment's own hold
  int32_t archCode = ArchivesRootClassCode == -1 ? 1 : ArchivesRootClassCode;
  // Codes outside 0 to 219 fall back to the plain class, so 300 gives 1.
  if (archCode < 0 || archCode > 219) archCode = 1;
  K_ArchsRootObj = AddRoot("Archives", archCode);
  K_SPLRootObj = AddRoot("SPL");
  K_FilesRootObj = AddRoot("Files");
  // The archive record type from the program while no unit defines it.
  if (!K_ArchiveType()) K_RegisterArchiveType(K_SPLRootObj);
  // Counts down so that "Clipboard1" is made last and stays current; slot 2 remains null.
  for (int i = 1; i >= 0; --i) {
    TN_UDBase* clip = AddRoot(i == 1 ? "Clipboard2" : "Clipboard1");
    clip->ObjFlags |= K_fpObjNoOwnerAdopt;
    K_ClipboardRootObjs[i] = clip;
    K_CurClipboardRootObj = clip;
  }
  return true;
}

void K_FreeEnvironment() {
  if (!K_MainRootObj) return;
  K_SetDefaultSPLCont(nullptr);
  TN_UDBase* root = K_MainRootObj;
  // The globals are cleared before the release, so code that reads them while the tree goes finds
  // null. The info watch outlives the tree.
  K_MainRootObj = nullptr;
  K_ArchsRootObj = K_SPLRootObj = K_FilesRootObj = nullptr;
  K_ClipboardRootObjs[0] = K_ClipboardRootObjs[1] = K_ClipboardRootObjs[2] = nullptr;
  K_CurClipboardRootObj = nullptr;
  TN_UDBase::ReleaseRef(root);
  delete K_InfoWatch;
  K_InfoWatch = nullptr;
}

void K_SetScriptFailureSink(TK_ScriptFailureSink Sink) { g_failureSink = Sink ? Sink : &StderrSink; }

// For "a.SPL Main" the extension part is ".SPL Main": its first four characters match in any
// letter case, the fifth is skipped as separator, and the results are "a.spl" and "Main". A
// backslash or colon after the last dot means the dot is not taken as an extension's, and the name
// stays whole.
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

// An empty FileSpec returns false without a failure line.
bool K_RunScriptParam(const std::string& FileSpec, bool Flag) {
  if (FileSpec.empty()) return false;
  std::string fileName, routineName;
  K_SplitScriptParam(FileSpec, fileName, routineName);
  // Clears the error of an earlier run, since the RTECode test below would otherwise count it
  // against this one.
  K_SPLRTE() = TK_RTEInfo();
  std::string started;
  int32_t r = K_RunSPLScriptFile(K_ExpandFileName(fileName), routineName, Flag, nullptr, &started);
  if (r > 0 && K_SPLRTE().RTECode == 0) return true;
  if (r > 0) {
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
