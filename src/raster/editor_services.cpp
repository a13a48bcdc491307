// The map editor's system sub-tree and its installation.
#include "raster/editor_services.h"

#include <string_view>

#include "atlas/hooks.h"
#include "comp/component_base.h"
#include "draw/font_objects.h"
#include "draw/shape_drawing.h"
#include "draw/tree_utils.h"
#include "tree/archives.h"
#include "tree/record_object.h"

namespace {

// Parent's child by the long name, else by the short one, else a new
// system folder of the type under the short name.
TN_UDBase* SysFolder(TN_UDBase* Parent, std::string_view LongName, std::string_view ShortName, int Type) {
  if (TN_UDBase* F = N_GetUObjByName(Parent, LongName)) return F;
  if (TN_UDBase* F = N_GetUObjByName(Parent, ShortName)) return F;
  return K_GetArchiveFolder(ShortName, Type, Parent);
}

bool Known(std::string_view TypeName) {
  return K_FindSPLTypeCode(TypeName).TypeCode != K_UnknownTypeCode;
}

// Appends Obj named Name (with visual nodes).
void Append(TN_UDBase* Folder, TN_UDBase* Obj, std::string_view Name) {
  Obj->ObjName = p3::HString(std::string(Name));
  Folder->AddOneChildV(Obj);
}

}  // namespace

void N_CreateMESysTree(TN_UDBase* Root) {
  if (!Root) return;
  TN_UDBase* MapEditor = SysFolder(Root, "MapEditor", "ME", 1);
  TN_UDBase* System = SysFolder(MapEditor, "System", "Sys", 1);
  TN_UDBase* DefObjects = SysFolder(System, "DefObjects", "Def", 2);
  N_DefObjectsDir = DefObjects;
  // Objects of record types that no loaded unit declares are not made (a
  // process without the drawing units gets the folders alone).
  if (!N_GetUObjByName(DefObjects, "DefFont") && Known("TN_LogFont"))
    DefObjects->AddOneChildV(N_CreateUDLogFont("DefFont", "Arial", 0, 16));
  if (!N_GetUObjByName(DefObjects, "DefNFont") && Known("TN_NFont"))
    Append(DefObjects, TN_UDNFont::CreateByFace("Arial", 16), "DefNFont");
  if (!N_GetUObjByName(DefObjects, "DefSysLines") && Known("TN_SysLineAttr"))
    if (TK_UDRArray* Lines = K_CreateUDByTypeName("TN_SysLineAttr", 1, 180)) Append(DefObjects, Lines, "DefSysLines");
  SysFolder(System, "TmpObjects", "Tmp", 2);
  TN_UDBase* Params = N_GetUObjByName(System, "GlobUserParams");
  if (!Params && Known("TN_RCompBase")) {
    auto* Comp = new TN_UDCompBase;
    Comp->SetDefParams();
    Append(System, Comp, "GlobUserParams");
    Params = Comp;
  }
  N_GlobUserParams = Params;
  if (Known("TN_ContAttr")) {
    N_DefContAttrs();
    N_DefContAttrs2();
  }
}

void N_InstallMEServices() {
  TK_QzMESysTreeHooks H = K_QzMESysTreeHooks();
  H.MakeSysTree = &N_CreateMESysTree;
  K_SetQzMESysTreeHooks(H);
}
