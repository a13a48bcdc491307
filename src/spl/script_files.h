// Script files: compiling a ".spl" file into a unit only when the file is
// newer than what was compiled from it before, test-compiling a file, and
// compiling and running one routine of a script file (what the command-line
// runs rest on).
#pragma once
#include <cstdint>
#include <string>

#include "spl/code_items.h"
#include "spl/context.h"

// Result codes of K_CompileSPLUnitFile and K_RunSPLScriptFile.
enum : int32_t {
  K_splfNoFile = -1,       // no file name, or no such (virtual) file
  K_splfNotCompiled = 0,   // the file cannot be read, or it has compile errors
  K_splfCompiled = 1,      // compiled now / the routine ran
  K_splfUpToDate = 2,      // compile only: nothing done
  K_splfNoRoutine = -2,    // run only: no such routine, or not a compiled routine without parameters
  K_splfException = -3,    // run only: an exception escaped the run
};

// Compiles FileName (a virtual file name) into Unit when the file is newer
// than Unit: Unit null or never compiled, Unit's alias other than FileName
// (letter case counts), or Unit's date earlier than the file's. With
// AddUnitLine a file whose first line does not begin with "unit" (any letter
// case) gets the line "unit #" in front; an empty file reads as that line
// alone. A Unit no parent holds is freed before compiling and after a failed
// compilation (Unit is then null). On success Unit's alias is FileName and
// its date the file's date.
int32_t K_CompileSPLUnitFile(const std::string& FileName, TK_UDUnit*& Unit, bool AllowReplace, bool AddUnitLine);

// After a load of compiled units below splRoot (the SPL binary file): enters
// the public types of the units, and the descriptors kept beside them, into
// the SPL type list (a later unit's type replaces an earlier one of the
// same name) and initialises each unit's data record (its initialization
// section runs).
void K_EnterLoadedSPLUnits(TN_UDBase* splRoot);

// Whether the file compiled now (no unit given, no unit line added); a
// free-standing unit it made is released.
bool K_TestCompileSPLFile(const std::string& FileName, bool AllowReplace);

// 0 when Routine is not a compiled routine without parameters; else runs it
// through K_ExecSPLRoutine with no arguments: 1, or -1 when an exception
// escaped. A run-time error inside the routine is left in K_SPLRTE() and
// still answers 1.
int32_t K_RunSPLMainRoutine(TN_UDBase* Routine, TK_CSPLCont* Cont = nullptr);

// The routine a run without a routine name starts: the unit's last child that
// is a compiled routine without parameters; null when there is none.
TK_UDProgramItem* K_SPLDefaultMainRoutine(TN_UDBase* Unit);

// Compiles FileName into a new unit (with the unit line rule) and runs its
// child RoutineName, or without a name K_SPLDefaultMainRoutine. Answers -1 or
// 0 from the compilation, -2 when there is no routine to run, -3 when an
// exception escaped the run or when the initialization section of a unit
// compiled on the way ended with a run-time error (no routine then starts;
// K_SPLRTE() holds the error and StartedName is "<unit>.____Init"), 1 when
// the routine ran (a run-time error inside it included: see K_SPLRTE()).
// StartedName, when given, receives the name of the routine looked for or
// started. A unit no parent holds is released.
int32_t K_RunSPLScriptFile(const std::string& FileName, const std::string& RoutineName, bool AllowReplace,
                           TK_CSPLCont* Cont = nullptr, std::string* StartedName = nullptr);
