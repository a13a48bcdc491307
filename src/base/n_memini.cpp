// The process-wide memory ini (owned by the environment start-up).
#include "base/n_memini.h"

p3::TMemIniFile* N_CurMemIni = nullptr;
