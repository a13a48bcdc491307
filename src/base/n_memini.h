// The program ini held in memory: the process-wide memory ini file that all
// settings and window states go through. Loaded at start-up and saved at
// shutdown by the environment; null until then, and every reader then takes
// its default.
#pragma once

#include "platform/inifile.h"

extern p3::TMemIniFile* N_CurMemIni;
