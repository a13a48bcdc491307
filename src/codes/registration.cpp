// The code-space registration, in its fixed order.
#include "codes/registration.h"

#include "codes/dimension_classes.h"
#include "codes/data_spaces.h"
#include "codes/hooks.h"
#include "spl/hooks.h"
#include "tree/record_object.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The subspace routine of scripts ("BuildDPIndexes"): subspaces are the
// objects of class 182.
bool ScriptIsSubspace(TN_UDBase* obj) { return obj && &obj->ClassType() == &TK_UDDCSSpace::ClassRef; }

// For each element of dst its position in src (-1 when absent), through the
// projection named proj when they lie in different code spaces.
bool ScriptSubspaceIndexes(TN_UDBase* src, TN_UDBase* dst, const std::string& proj, std::vector<int32_t>& inds) {
  auto* a = static_cast<TK_UDDCSSpace*>(src);
  auto* b = static_cast<TK_UDDCSSpace*>(dst);
  std::vector<int32_t> out(size_t(b->Count()) + 1, -1);
  if (!K_BuildDCSSpacesConvIndsByName(a, b, out.data(), proj)) return false;
  out.resize(size_t(b->Count()));
  inds = std::move(out);
  return true;
}

bool g_acsInitDone = false;

void RunEditorSteps(std::initializer_list<TK_ACSWindowStep> steps) {
  const TK_ACSEditorsHooks& hooks = K_ACSEditorsHooks();
  if (hooks.RegisterStep)
    for (TK_ACSWindowStep s : steps) hooks.RegisterStep(s);
}

}  // namespace

bool K_ACSInitDone() { return g_acsInitDone; }

void K_ACSWindowPhase() {
  if (g_acsInitDone) RunEditorSteps({K_acsDimensionEditors, K_acsItemEditors, K_acsOtherEditors});
}

void K_ACSInit() {
  g_acsInitDone = true;
  // The scripts reach subspaces through these.
  TK_SPLCodesHooks codes = K_SPLCodesHooks();
  codes.IsCSS = &ScriptIsSubspace;
  codes.BuildDPIndexes = &ScriptSubspaceIndexes;
  K_SetSPLCodesHooks(codes);
  // Record-array objects must be creatable before their descendants load.
  K_RegisterUDRArrayClass();
  // 1. Data code spaces, subspaces, vectors, subspace tables:
  //    181 "DCSpace", 182 "DCSSpace", 183 "DVector", 186 "DSSTable".
  K_RegisterDCSpaceClasses();
  // 2. Edit functions of the code-dimension, correspondence and relation
  //    editors; 3. the item viewers and editors "RAFCDItemEditor",
  //    "RAFCDItemEditor0": the window part's.
  RunEditorSteps({K_acsDimensionEditors, K_acsItemEditors});
  // 4. Code dimensions and what hangs on them: 32 to 37.
  K_RegisterCSClasses();
  // 5. Edit functions of blocks, spaces, subspaces, sub-dimension and
  //    relation lists: the window part's.
  RunEditorSteps({K_acsOtherEditors});
}
