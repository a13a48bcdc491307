// K_ACSInit: the start-up registration of the code-space subsystem (class
// codes, the subspace hooks of the scripts, later its edit functions and item
// editors). The program block calls it once, before any archive is read;
// tests call it too (repeating it is harmless).
#pragma once

void K_ACSInit();
