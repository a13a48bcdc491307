// Script files: compile-if-newer, test compile, compile and run.
#include "spl/script_files.h"

#include <string_view>

#include "base/info_watch.h"
#include "spl/compiler.h"
#include "tree/type_descriptors.h"
#include "tree/virtual_files.h"

namespace {

// Only the first four characters count, with A to Z folded by hand: "UNIT a" passes and so does
// "units", while a leading space fails.
bool StartsWithUnitWord(std::string_view line) {
  if (line.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != "unit"[i]) return false;
  }
  return true;
}

// A unit that no parent holds goes; Unit becomes null.
void FreeOrphanUnit(TK_UDUnit*& unit) {
  if (unit && unit->RefCounter == 0) {
    TN_UDBase::ReleaseRef(unit);
    unit = nullptr;
  }
}

}  // namespace

int32_t K_CompileSPLUnitFile(const std::string& FileName, TK_UDUnit*& Unit, bool AllowReplace, bool AddUnitLine) {
  if (FileName.empty()) return K_splfNoFile;
  TK_VFile vf;
  K_VFAssign(vf, FileName);
  if (!K_VFExists(vf)) return K_splfNoFile;

  // The date is taken before the text is read, so a file saved in between is later than the unit's
  // date and compiles again on the next call.
  TDateTime date = K_VFileGetDate(vf);
  bool newer = !Unit || Unit->DirLength() == 0 || Unit->ObjAliase.view() != FileName || Unit->ObjDateTime < date;
  if (!newer) return K_splfUpToDate;

  std::string text;
  if (!K_VFReadText(text, vf)) return K_splfNotCompiled;
  if (AddUnitLine) {
    // The first line: up to the first line end.
    size_t end = text.find_first_of("\r\n");
    // The view points into text, so it must not be read after the insert below; without a line
    // end, npos makes it the whole text.
    std::string_view first = std::string_view(text).substr(0, end);
    if (text.empty())
      text = "unit #";
    else if (!StartsWithUnitWord(first))
      text.insert(0, "unit #\n");
  }

  // A unit some parent holds survives this and reaches the compiler as it is; any other is
  // released and Unit is null.
  FreeOrphanUnit(Unit);
  if (!K_CompileSPLUnitText(&text, Unit, AllowReplace, FileName)) {
    FreeOrphanUnit(Unit);
    return K_splfNotCompiled;
  }
  // Set only after success, since the alias and date are what the next call compares.
  Unit->ObjAliase = p3::HString(FileName);
  Unit->ObjDateTime = date;
  return K_splfCompiled;
}

bool K_TestCompileSPLFile(const std::string& FileName, bool AllowReplace) {
  TK_UDUnit* unit = nullptr;
  int32_t r = K_CompileSPLUnitFile(FileName, unit, AllowReplace, false);
  FreeOrphanUnit(unit);
  return r == K_splfCompiled;
}

void K_EnterLoadedSPLUnits(TN_UDBase* splRoot) {
  for (int32_t i = 0; i < splRoot->DirLength(); ++i) {
    TN_UDBase* u = splRoot->DirChild(i);
    if (!u) continue;
    if (u->CI() == K_UDFieldsDescrCI) {
      // the program's own types kept beside the units
      K_AddSPLType(static_cast<TK_UDFieldsDescr*>(u));
      continue;
    }
    if (u->CI() != K_UDUnitCI) continue;
    const int32_t n = u->DirLength();
    // Stops before the last child, the place looked at for the data record: of 3 children, 0 and 1
    // are tried. Types whose Owner is another object are skipped.
    for (int32_t k = 0; k + 1 < n; ++k) {
      TN_UDBase* c = u->DirChild(k);
      if (c && c->CI() == K_UDFieldsDescrCI && c->Owner == u) K_AddSPLType(static_cast<TK_UDFieldsDescr*>(c));
    }
    TN_UDBase* last = n > 0 ? u->DirChild(n - 1) : nullptr;
    if (last && last->CI() == K_UDUnitDataCI && last->ObjName.view() == "Data") {
      auto* data = static_cast<TK_UDUnitData*>(last);
      // The descriptor comes from the array's element type; without one, or without a first
      // element, no initialization runs.
      TK_UDFieldsDescr* d = data->R ? K_GetTypeDescr(data->R->ElemType().TypeCode) : nullptr;
      if (d && data->R->FirstElemPtr()) d->InitData(data->R->FirstElemPtr());
    }
  }
}

namespace {

bool IsMainRoutine(const TN_UDBase* obj) {
  if (!obj || obj->CI() != K_UDProgramItemCI) return false;
  const auto* r = static_cast<const TK_UDProgramItem*>(obj);
  return r->ParamsCount == 0 && r->FuncFlag == 0;
}

}  // namespace

int32_t K_RunSPLMainRoutine(TN_UDBase* Routine, TK_CSPLCont* Cont) {
  if (!IsMainRoutine(Routine)) return 0;
  // Script messages open the watch window for the run when the watch keeps
  // no window lines.
  bool setLines = K_InfoWatch && K_InfoWatch->WindowLines == 0;
  if (setLines) K_InfoWatch->WindowLines = 200;
  int32_t result = 1;
  try {
    K_ExecSPLRoutine(static_cast<TK_UDProgramItem*>(Routine), {}, Cont);
  } catch (const std::exception&) {
    result = -1;
  }
  // Reached after a caught exception too. The watch is tested again in case it went away during
  // the run.
  if (setLines && K_InfoWatch) K_InfoWatch->WindowLines = 0;
  return result;
}

TK_UDProgramItem* K_SPLDefaultMainRoutine(TN_UDBase* Unit) {
  if (!Unit) return nullptr;
  for (int i = Unit->DirLength() - 1; i >= 0; --i) {
    TN_UDBase* c = Unit->DirChild(i);
    if (IsMainRoutine(c)) return static_cast<TK_UDProgramItem*>(c);
  }
  return nullptr;
}

int32_t K_RunSPLScriptFile(const std::string& FileName, const std::string& RoutineName, bool AllowReplace,
                           TK_CSPLCont* Cont, std::string* StartedName) {
  if (StartedName) *StartedName = RoutineName;
  TK_UDUnit* unit = nullptr;
  // Cleared first so that a nonzero code afterwards comes from this compilation.
  K_SPLInitRTE() = TK_RTEInfo();
  int32_t r = K_CompileSPLUnitFile(FileName, unit, AllowReplace, true);
  if (r == K_splfNoFile || r == K_splfNotCompiled) return r;
  if (K_SPLInitRTE().RTECode != 0) {
    // a unit's initialization failed: its globals are half set, so no
    // routine starts on them
    const TK_RTEInfo& e = K_SPLInitRTE();
    // The name is read only while the heap still knows the pointer as a tree object; otherwise it
    // stays empty and StartedName becomes "." plus the routine name.
    std::string unitName = e.RTEUnit && p3::HeapKindOf(p3::HeapRef(e.RTEUnit)) == p3::kHeapKindUDObject
                               ? e.RTEUnit->ObjName.str()
                               : std::string();
    if (StartedName) *StartedName = unitName + "." + e.RTERoutineName;
    // e refers to the record that is reset below, so it is copied first; the copy drops its unit
    // pointer because the unit may be released next.
    K_SPLRTE() = e;
    K_SPLRTE().RTEUnit = nullptr;
    K_SPLInitRTE() = TK_RTEInfo();
    FreeOrphanUnit(unit);
    return K_splfException;
  }

  TN_UDBase* routine =
      RoutineName.empty() ? K_SPLDefaultMainRoutine(unit) : unit->DirChildByObjName(RoutineName);
  if (routine && StartedName) *StartedName = routine->ObjName.str();
  int32_t run = K_RunSPLMainRoutine(routine, Cont);
  // The routine is a child of the unit, so the release has to wait until the run is over and the
  // name is copied.
  FreeOrphanUnit(unit);
  // A run result of 1 answers 1, 0 answers -2 and -1 answers -3.
  if (run > 0) return K_splfCompiled;
  return run == 0 ? K_splfNoRoutine : K_splfException;
}
