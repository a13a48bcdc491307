// Start-up of the atlas side: registration of the atlas classes under their
// archive tags and the shared parameter tokenizer. Runs before any archive is
// read (the program's start-up and the tests call it).
#pragma once
#include "base/tokenizer.h"

// Registers the atlas classes (codes 176, 177, 184, 187 to 203, 205),
// makes the shared tokenizer, installs the atlas archive writer into the
// script routine "CreateQzAtlasArchive" and the making of cartogram windows
// from map descriptions into the new-object routine; repeated calls do
// nothing more.
void K_AQzInit0();
// The shared parameter tokenizer: delimiters blank, LF, CR, TAB, "]" and ",",
// brackets double quotes, single quotes and square brackets (these nest).
TK_Tokenizer& K_QzTokenizer();

// The second start-up step of the atlas side (after K_AQzInit0): the editors
// of atlas data in the edit-function registry, through the hook the window
// part fills (TK_AQzInit1Hooks, atlas/hooks.h).
void K_AQzInit1();
// Whether K_AQzInit1 has run.
bool K_AQzInit1Done();
// The window phase of the atlas side: when K_AQzInit1 ran before the window
// part came, its editors through the installed TK_AQzInit1Hooks; else
// nothing (K_AQzInit1 will register them). Called by K_InstallAtlasEditorsUi,
// the window module's install of this layer.
void K_AQzWindowPhase();
