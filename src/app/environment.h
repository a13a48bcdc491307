// The program's environment: the process-wide state every layer relies on
// (the file environment, the data tree's and the script run time's
// registries, the info watch and the fixed roots of the data tree), and the
// runner of the scripts named by the command parameters "Run" and "Exec".
#pragma once
#include <cstdint>
#include <string>

#include "base/data_file.h"
#include "platform/ini_file.h"
#include "platform/strings.h"

class TN_UDBase;

// The form in which the program ini was read (all zero until a read).
extern TK_DFCreateParams K_IniCreateParams;

// Creates MemIni when it does not exist, replaces its contents by the lines
// of FileName (read through the data-file container; a file without the
// container signature is plain text) and names it FileName. True when the
// file was read; a missing file leaves MemIni empty and named.
bool K_LoadMemIni(p3::TMemIniFile*& MemIni, const std::string& FileName);

// Writes MemIni back to its file in the form K_IniCreateParams holds (the
// form it was read in; a container without encryption after a start without
// an ini). Holding right Shift, Ctrl and Alt at that moment writes plain
// text, left Shift, Ctrl and Alt an encrypted container (the left chord
// wins). Nothing is written without a file name or when the file is
// read-only (the changes are then lost without a message).
void K_SaveMemIni(p3::TMemIniFile* MemIni);
// True when the file does not exist or exists without the read-only attribute.
bool K_IsWritableFile(const std::string& FileName);

// The command parameters: one line per parameter of the command line as
// written (name=value), then the lines of ini section "CMDParams" whose
// names are not given on the command line. Created once; lives until the
// process ends.
extern p3::THashedStringList* K_CMDParams;
// Creates K_CMDParams from the process's command line (parameters 1 to N,
// CP1251) when it does not exist yet.
void K_InitCMDParams();

// Routines run by every environment start-up once the start-up SPL units are
// loaded (registrations made by the names of SPL types), in the order added,
// each once however often it is added; one added while an environment exists
// runs at once too.
using TK_AfterSPLUnitsHook = void (*)();
void K_AddAfterSPLUnitsHook(TK_AfterSPLUnitsHook Hook);

extern TN_UDBase* K_SPLRootObj;            // "SPL" below the main root
extern TN_UDBase* K_ClipboardRootObjs[3];  // Clipboard1, Clipboard2, empty
extern TN_UDBase* K_CurClipboardRootObj;

// Start-up, in this order (nothing and false when the environment exists):
// the registries (file environment, data tree, script run time); the
// program ini when N_CurMemIni does not exist (the program's name with
// ".ini"); K_CMDParams merged with section "CMDParams"; the four archive
// keys of section "Global" (K_NewArchFilesEnvID, K_NewArchAppID,
// K_ArchFmtMinVer, K_ArchFmtCurVer) and the file environment of "no
// archive" built from them; "SPLMemoryLimit" (MiB) into K_SPLMemoryBound;
// the info watch from section "Dump" ("DumpFile" expanded, "Watch", "WatchLevel", "DumpLevel", "Console"; a "DumpFile"
// whose folder cannot be written moves to the user's state folder,
// $XDG_STATE_HOME/p3r/ or ~/.local/state/p3r/, and the failure sink is told
// once); the roots below
// "GRoot": "Archives" (class ArchivesRootClassCode; -1 gives 1), "SPL",
// "Files"; "SPLBinModeFlags" and the start-up units (K_InitSPLUnits);
// "DumpFlags" read as a value of the SPL set type "TK_IWFlagSet" into the
// watch's flags; the clipboard roots "Clipboard2", "Clipboard1" (current);
// the language texts of "CurLangDataFile" through the language texts hooks
// (app/hooks.h).
// The global progress reporter (N_PBCaller) is created first when missing.
// The archive record type comes from the units, else from the program.
bool K_InitEnvironment(int32_t ArchivesRootClassCode = -1);
// Shutdown, nothing without an environment. The global progress reporter
// goes first (N_PBCaller is null afterwards). With SaveFiles (the windowed
// end) the SPL root goes to the SPL binary file when needed and changed
// writable file objects under "Files" are saved; a batch run passes false
// and writes nothing. Then the tree, the language texts, the info watch and
// the temporary files folder ("TmpFiles" of the file environment) go.
// ProcessEnds (main's end, nothing runs after it): the compiled units are
// left in memory instead of taken apart; their variables' values are still
// released.
void K_FreeEnvironment(bool SaveFiles = true, bool ProcessEnds = false);

// Runs the script named by a command parameter: a file name, optionally
// followed after its ".spl" extension by one separator character and the
// routine to start. True only when the routine ran without a run-time error.
// Failures add one line at level 0 to the info watch and to the script
// failure hooks (app/hooks.h; stderr without them): "File <FileSpec> not found", "Compile <FileSpec> errors",
// "Script <routine> not found", "Runtime error in <routine>" (after a
// run-time error its message follows as a second line).
bool K_RunScriptParam(const std::string& FileSpec, bool Flag = false);

// The file name and routine name of a command parameter (see above).
void K_SplitScriptParam(const std::string& FileSpec, std::string& FileName, std::string& RoutineName);
