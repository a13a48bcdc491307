// The drawing side's registration: one explicit call at start-up, after the
// code-space classes (K_ACSInit) and before the atlas registrations, that
// makes the drawing side's classes, editors, routines and global objects
// known. Its steps join it in order with the parts they register.
#pragma once

// Idempotent; tests call it too.
void N_AVRInit();
