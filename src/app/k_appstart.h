// The program block's start-up and shutdown, in the order the system needs:
// the program ini, the registrations, the environment, the start-up units
// and the drawing library's globals. main calls it; the tests run the same
// routine with a fixture ini.
#pragma once
#include <string>

// Loads IniFileName into N_CurMemIni, runs the registrations (the drawing
// side: N_AVRInit), starts the environment, compiles the units of
// [SPLSrcFiles] that are not compiled yet and sets the drawing-library
// globals, all before any script runs. A setting that does not parse raises
// p3::Exception: start-up stops there (the caller frees with K_AppShutDown).
void K_AppStartUp(const std::string& IniFileName);
// Frees what start-up made; the ini is not written back.
void K_AppShutDown();
