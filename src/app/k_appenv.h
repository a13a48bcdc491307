// The program's environment: the process-wide state every layer relies on
// (the file environment, the data tree's and the script run time's
// registries, the info watch and the fixed roots of the data tree), and the
// runner of the scripts named by the command parameters "Run" and "Exec".
#pragma once
#include <cstdint>
#include <string>

#include "base/k_datafile.h"
#include "platform/inifile.h"

class TN_UDBase;

// The form in which the program ini was read (all zero until a read).
extern TK_DFCreateParams K_IniCreateParams;

// Creates MemIni when it does not exist, replaces its contents by the lines
// of FileName (read through the data-file container; a file without the
// container signature is plain text) and names it FileName. True when the
// file was read; a missing file leaves MemIni empty and named.
bool K_LoadMemIni(p3::TMemIniFile*& MemIni, const std::string& FileName);

extern TN_UDBase* K_SPLRootObj;            // "SPL" below the main root
extern TN_UDBase* K_ClipboardRootObjs[3];  // Clipboard1, Clipboard2, empty
extern TN_UDBase* K_CurClipboardRootObj;

// Start-up: the registries (file environment, data tree, script run time),
// the info watch from section "Dump" of the program ini N_CurMemIni
// ("DumpFile" expanded, "Watch", "WatchLevel", "DumpLevel", "Console"; all
// defaults without an ini) and the roots below "GRoot" in
// this order: "Archives" (class ArchivesRootClassCode; -1 gives 1),
// "SPL", "Files", "Clipboard2", "Clipboard1". False when the environment
// exists already (nothing is done then).
bool K_InitEnvironment(int32_t ArchivesRootClassCode = -1);
// Shutdown: releases the tree and the info watch; nothing without an
// environment.
void K_FreeEnvironment();

// Where the failure lines of K_RunScriptParam go besides the info watch
// (default: stderr, one line each). Null restores the default.
using TK_ScriptFailureSink = void (*)(const std::string& Line);
void K_SetScriptFailureSink(TK_ScriptFailureSink Sink);

// Runs the script named by a command parameter: a file name, optionally
// followed after its ".spl" extension by one separator character and the
// routine to start. True only when the routine ran without a run-time error.
// Failures add one line at level 0 to the info watch and to the failure
// sink: "File <FileSpec> not found", "Compile <FileSpec> errors",
// "Script <routine> not found", "Runtime error in <routine>" (after a
// run-time error its message follows as a second line).
bool K_RunScriptParam(const std::string& FileSpec, bool Flag = false);

// The file name and routine name of a command parameter (see above).
void K_SplitScriptParam(const std::string& FileSpec, std::string& FileName, std::string& RoutineName);
