// The program block's start-up and shutdown, in the order the system needs:
// the program ini, the registrations, the environment (with its start-up
// units and language texts) and the drawing library's globals. main calls
// it; the tests run the same routine with a fixture ini.
#pragma once
#include <string>

// Loads IniFileName into N_CurMemIni, runs the registrations (the drawing
// side: N_AVRInit), installs the language-text loader, starts the
// environment and sets the drawing-library globals, all before any script
// runs. A setting that does not parse raises p3::Exception: start-up stops
// there (the caller frees with K_AppShutDown).
void K_AppStartUp(const std::string& IniFileName);
// Frees what start-up made. With SaveFiles (the windowed end) the
// environment saves its files and the program ini is written back.
// ProcessEnds: main's end (see K_FreeEnvironment).
void K_AppShutDown(bool SaveFiles = false, bool ProcessEnds = false);
