// The seams of the code-space layer: the window part's registrations of
// K_ACSInit, the atlas side's special values that new vector elements take,
// and the object and file choices of the code-space editors. Filled at
// start-up by the layers that have the services (tests fill fakes); an empty
// member means the service is not there and the caller gives the fallback
// its comment names.
#pragma once
#include <functional>
#include <string>

class TK_UDFilter;
class TN_UDBase;

// The steps of K_ACSInit that are the window part's, by their numbers in
// its order.
enum TK_ACSWindowStep : int {
  K_acsDimensionEditors = 2,  // edit functions of dimensions, correspondences, relations
  K_acsItemEditors = 3,       // the item viewers and editors
  K_acsOtherEditors = 5,      // the other edit functions
};

// The window part's registrations, called by K_ACSInit (and, when the window
// part comes after it, by K_ACSWindowPhase) with the step they belong to.
// Filled by K_InstallCodeEditorsUi (codes/ui/editor_registration.cpp);
// without it the steps register nothing. Installing the table runs nothing.
struct TK_ACSEditorsHooks {
  std::function<void(TK_ACSWindowStep step)> RegisterStep;
};
TK_ACSEditorsHooks K_SetACSEditorsHooks(const TK_ACSEditorsHooks& hooks);
const TK_ACSEditorsHooks& K_ACSEditorsHooks();

// The atlas side's special values: the last entry of its special-values
// list, which new Double elements of atlas vectors take (false when the
// list is empty), and the caption a person reads for a value that is one
// of them (false for an ordinary value), which the data-vector editor shows
// in its cells. Filled by K_RegisterQzDataClasses (atlas/data_objects.cpp);
// without it the new values stay zero and the cells show the number.
struct TK_SpecValueHooks {
  std::function<bool(double& value)> LastSpecValue;
  std::function<bool(double value, std::string& caption)> Caption;
};
TK_SpecValueHooks K_SetSpecValueHooks(const TK_SpecValueHooks& hooks);
const TK_SpecValueHooks& K_SpecValueHooks();

// The choices the code-space editors ask for. The program fills nothing here
// (tests script them); without them the data-tree selection dialog and the
// file-name dialog ask (K_CSChooseObj, K_CSChooseFile).
struct TK_CSChoiceHooks {
  // (caption, root, filter, default) -> the chosen object, null when
  // cancelled.
  std::function<TN_UDBase*(const std::string& caption, TN_UDBase* root, TK_UDFilter* filter, TN_UDBase* def)>
      ChooseObj;
  // (save, caption, name) -> true with name set, false when cancelled.
  std::function<bool(bool save, const std::string& caption, std::string& name)> ChooseFile;
};
TK_CSChoiceHooks K_SetCSChoiceHooks(const TK_CSChoiceHooks& hooks);
const TK_CSChoiceHooks& K_CSChoiceHooks();
