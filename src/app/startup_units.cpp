// The start-up units and the SPL binary file (see startup_units.h).
#include "app/startup_units.h"

#include <string>

#include "app/environment.h"
#include "base/conditions.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/message_box.h"
#include "platform/text.h"
#include "spl/code_items.h"
#include "spl/script_files.h"
#include "tree/binary_archive.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/virtual_files.h"

uint32_t K_SPLBinModeFlags = 0;

namespace {

bool g_binStopped = false;

void UnitsInfo(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text, 0); }

std::string IniGlobal(const char* key) { return N_CurMemIni ? N_CurMemIni->ReadString("Global", key, "") : ""; }

// Enters the public types of the loaded units into the SPL type list (a
// later unit's type replaces an earlier one of the same name) and
// initialises each unit's data record.
void EnterLoadedUnits() {
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (!u) continue;
    if (u->CI() == K_UDFieldsDescrCI) {
      // the program's own types kept beside the units
      K_AddSPLType(static_cast<TK_UDFieldsDescr*>(u));
      continue;
    }
    if (u->CI() != K_UDUnitCI) continue;
    const int32_t n = u->DirLength();
    for (int32_t k = 0; k + 1 < n; ++k) {
      TN_UDBase* c = u->DirChild(k);
      if (c && c->CI() == K_UDFieldsDescrCI && c->Owner == u) K_AddSPLType(static_cast<TK_UDFieldsDescr*>(c));
    }
    TN_UDBase* last = n > 0 ? u->DirChild(n - 1) : nullptr;
    if (last && last->CI() == K_UDUnitDataCI && last->ObjName.view() == "Data") {
      auto* data = static_cast<TK_UDUnitData*>(last);
      TK_UDFieldsDescr* d = data->R ? K_GetTypeDescr(data->R->ElemType().TypeCode) : nullptr;
      if (d && data->R->FirstElemPtr()) d->InitData(data->R->FirstElemPtr());
    }
  }
}

// Loads the binary file into the SPL root; true when something was loaded.
bool LoadBinFile(const std::string& file) {
  try {
    const bool ok = LoadTreeFromBinFile(K_SPLRootObj, file, 0);
    // The file names the units' objects from "L@:" (its root): the pending
    // references are resolved with the cursor there. The root's own path
    // stays unset, so that the paths built to the types afterwards (the
    // archives' snapshots and saves) start from "@:" as those of units
    // compiled from their sources do; a cached "L@:" would name whatever
    // archive a later load puts under that cursor.
    K_ResolveSPLPendingRefs(K_SPLRootObj);
    K_ClearRefPathUp(K_SPLRootObj);
    if (!ok) {
      g_binStopped = true;
      UnitsInfo("SPL binary file " + file + " loaded with errors; it will not be written back");
    }
    EnterLoadedUnits();
    return true;
  } catch (const p3::Exception& e) {
    // Damaged: whatever was read goes, the units come from their sources.
    UnitsInfo("SPL binary file " + file + " cannot be read (" + e.Message() + "); units are compiled from sources");
    K_SPLPendingRefs().clear();
    K_SPLRootObj->ClearChilds();
    return false;
  }
}

TK_UDUnit* UnitByAlias(const std::string& fileName) {
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (u && u->CI() == K_UDUnitCI && p3::AnsiSameText(u->ObjAliase.view(), fileName))
      return static_cast<TK_UDUnit*>(u);
  }
  return nullptr;
}

bool RootChanged() {
  if (K_SPLRootObj->ClassFlags & K_ChangedSubTreeBit) return true;
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (u && (u->ClassFlags & K_ChangedSubTreeBit)) return true;
  }
  return false;
}

}  // namespace

void K_ReadSPLBinModeFlags() {
  K_SPLBinModeFlags = K_SetFromNames(IniGlobal("SPLBinModeFlags"),
                                     "K_sbmSkipFileLoad,K_sbmSkipFileSave,K_sbmSaveSPLSrc,K_sbmRecompileSPLSrc") &
                      0xF;
}

bool K_SPLBinFileStopped() { return g_binStopped; }

void K_InitSPLUnits(bool ForceRecompile) {
  if (!K_SPLRootObj) return;
  g_binStopped = false;
  const std::string bin = IniGlobal("SPLBinFile");
  const bool load = !ForceRecompile && !bin.empty() && !(K_SPLBinModeFlags & K_sbmSkipFileLoad);
  bool recompile = ForceRecompile || (K_SPLBinModeFlags & K_sbmRecompileSPLSrc);
  bool loaded = false;
  if (load) {
    const std::string file = K_ExpandFileName(bin);
    if (K_VFileExists(file)) loaded = LoadBinFile(file);
  }
  const bool passed = recompile || loaded;

  p3::TStringList lines;
  if (N_CurMemIni) N_CurMemIni->ReadSectionValues("SPLSrcFiles", lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string value = lines.ValueFromIndex(i);
    if (value.empty()) continue;
    const std::string file = K_ExpandFileName(value);
    TK_UDUnit* unit = UnitByAlias(file);
    if (unit && recompile) unit->ObjDateTime = 0;
    const int32_t r = K_CompileSPLUnitFile(file, unit, passed, false);
    if (r == K_splfNoFile)
      K_ShowMessage("File " + value + " -> " + file + " is absent.", {}, K_msWarning);
    else if (r == K_splfNotCompiled)
      K_ShowMessage("File " + value + " -> " + file + " compile errors.", {}, K_msWarning);
    else if (r == K_splfCompiled)
      recompile = true;  // the units listed after it may use it
  }
}

void K_SaveSPLBinFile() {
  if (!K_SPLRootObj || g_binStopped) return;
  const std::string bin = IniGlobal("SPLBinFile");
  if (bin.empty() || !RootChanged() || (K_SPLBinModeFlags & K_sbmSkipFileSave)) return;
  const bool noSource = !(K_SPLBinModeFlags & K_sbmSaveSPLSrc);
  if (noSource) K_UDChangeOperateFlag(1, 11);
  K_UDChangeOperateFlag(1, 12);
  const std::string file = K_ExpandFileName(bin);
  try {
    SaveTreeToBinFile(K_SPLRootObj, file, "", 0);
  } catch (const p3::Exception& e) {
    UnitsInfo("SPL binary file " + file + " not written: " + e.Message());
  }
  K_UDChangeOperateFlag(-1, 12);
  if (noSource) K_UDChangeOperateFlag(-1, 11);
}
