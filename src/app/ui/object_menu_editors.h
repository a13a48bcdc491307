// The editors behind the common object menu (editors/ui/object_selector.h):
// fills the object menu hooks with the editors the program has (data vector,
// code-space, dimension, data-block and web-site editors, the record-array
// editor, the object's text form in the text editor). Run by K_RunMainWindow.
#pragma once

void K_InstallUObjMenuEditors();
