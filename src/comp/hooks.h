// The calls the drawing components' layer makes without linking the code
// that answers them: the component classes of its Qt part (pictures and
// DIBs, which draw through the raster and DIB objects of the drawing
// side's Qt part). The Qt part fills the table; tests fill it too.
#pragma once
#include <functional>

// Qt component classes: registered by N_InitCompLayer at its place in the
// class-code table (135 "Picture", 136 "DIB"). Filled by
// N_InstallPictureClasses (comp/gui/picture_components.h), which the
// program calls before its start-up; without it those classes are unknown.
struct TN_CompGuiClassHooks {
  // Registers the classes in the class-code table.
  std::function<void()> RegisterClasses;
};
// Installs a table; returns the one it replaces.
TN_CompGuiClassHooks N_SetCompGuiClassHooks(const TN_CompGuiClassHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_CompGuiClassHooks& N_CompGuiClassHooks();
