// The SPL units of the start-up: loaded ready-compiled from the SPL binary
// file ([Global] "SPLBinFile") and/or compiled from the source files listed
// in section "SPLSrcFiles" of the program ini (in their order), below the
// root "SPL"; at shutdown the root is written back to the binary file when a
// unit changed. Called by the environment start-up and shutdown.
//
// A source counts as newer than its unit when the unit's alias (the
// expanded file name) differs or the unit's date is earlier than the file's;
// once one listed unit is compiled, every unit listed after it is compiled
// too. A binary file that cannot be read (damaged) is logged and the units
// come from their sources; so do the units of a file written by another
// build of the program, and a unit whose source's content differs from the
// one it was compiled from (the file keeps each source's size and content
// hash). A file whose load stopped on an error is logged, its units come
// from their sources, and it is never written back by this process, so units
// that exist only in it are not lost. A load never leaves part of a file.
#pragma once
#include <cstdint>

// [Global] "SPLBinModeFlags": names of the four bits, compared without
// regard to letter case.
enum : uint32_t {
  K_sbmSkipFileLoad = 1,       // the binary file is not loaded at start-up
  K_sbmSkipFileSave = 2,       // the binary file is not written at shutdown
  K_sbmSaveSPLSrc = 4,         // units are written with their source text
  K_sbmRecompileSPLSrc = 8,    // every listed source is compiled at start-up
};
extern uint32_t K_SPLBinModeFlags;
// Reads "SPLBinModeFlags" of the program ini into K_SPLBinModeFlags.
void K_ReadSPLBinModeFlags();

// Loads or compiles the start-up units (ForceRecompile: every listed source
// is compiled and the binary file is not loaded). Failing sources give the
// warnings "File <value> -> <expanded> is absent." and
// "File <value> -> <expanded> compile errors." and the next line follows.
void K_InitSPLUnits(bool ForceRecompile);

// The shutdown step: writes the SPL root to the binary file when a file is
// named, a unit changed (or the root is marked changed), "K_sbmSkipFileSave"
// is off and the file did not load with errors. Failures are logged; false
// after one (true when nothing was due).
bool K_SaveSPLBinFile();

// How many listed units the last start-up compiled from their sources (0
// when all came from the binary file).
int32_t K_SPLUnitsCompiledAtStartUp();

// Whether the binary file of this process's start-up loaded with errors
// (it is then never written back).
bool K_SPLBinFileStopped();
