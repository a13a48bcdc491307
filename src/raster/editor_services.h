// The map editor's system sub-tree of an archive: "ME\Sys" with the default
// objects ("Def": fonts and system line attributes), the temporary folder,
// the global user parameters and the drawing library's default contour
// attributes. The atlas archive's after-load processing runs it through
// K_SetQzMESysTreeHooks (installed by N_InstallMEServices at start-up).
#pragma once

class TN_UDBase;

// Finds or makes the sub-tree under Root (each folder by its long name,
// then its short one; made short); sets N_DefObjectsDir. Nothing for nil.
void N_CreateMESysTree(TN_UDBase* Root);
// Installs N_CreateMESysTree as the archive's map-editor sub-tree maker.
void N_InstallMEServices();
