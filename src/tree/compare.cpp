// Field and sub-tree comparison with the difference log, and the dump of an
// object with its children grid.
#include "tree/compare.h"

#include <algorithm>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"

// Walks two trees side by side, pairing entries by position: CompareTree checks the entry fields,
// then calls itself on the two children, where CompareFields checks the objects' own fields.
// Differences go to a log held in globals, and its full flag travels back up the recursion to end
// the walk early. The log is shared, so a second comparison started with K_cmfNewLog wipes the
// messages of the first. SameFields gives a plain yes or no without the log, and AddDumpToStrings
// prints one object independently of it.
p3::TStringList* K_CompareLogList = nullptr;
int K_CompareLogCount = 0;
// Counted in messages. With 0 no list is created and the first difference already makes the log
// full, since 1 >= 0.
int K_CompareLogLimit = 10;
bool K_CompareLogFull = false;
int K_CompareFlags = 0;

bool K_CompareLog() {
  if (K_CompareLogLimit != 0 && !K_CompareLogList) K_CompareLogList = new p3::TStringList;
  if (K_CompareLogList) K_CompareLogList->Clear();
  K_CompareLogCount = 0;
  K_CompareLogFull = false;
  return false;
}

// Answers true once the log is full: with a limit of 10 the tenth message is still stored and sets
// the flag. Nothing here refuses further texts, so callers must stop on the answer.
bool K_CompareLog(const std::string& text) {
  if (K_CompareLogList) K_CompareLogList->Add(text);
  ++K_CompareLogCount;
  if (K_CompareLogCount >= K_CompareLogLimit) K_CompareLogFull = true;
  return K_CompareLogFull;
}

// Count and full flag keep their values. Until K_CompareLog() creates a list again, messages are
// counted but not stored.
void K_FreeCompareLog() {
  delete K_CompareLogList;
  K_CompareLogList = nullptr;
}

// Stops at the first difference. ClassFlags must match whatever the mask says, whereas
// CompareFields compares CI().
bool TN_UDBase::SameFields(const TN_UDBase* other, int mask) const {
  if (mask < 0) throw p3::ERangeError();
  if (!other || ClassFlags != other->ClassFlags) return false;
  if ((mask & K_cmfObjName) && ObjName.view() != other->ObjName.view()) return false;
  if ((mask & K_cmfObjAliase) && ObjAliase.view() != other->ObjAliase.view()) return false;
  if ((mask & K_cmfObjFlags) && ObjFlags != other->ObjFlags) return false;
  if ((mask & K_cmfObjUFlags) && (ObjUFlags[0] != other->ObjUFlags[0] || ObjUFlags[1] != other->ObjUFlags[1]))
    return false;
  if ((mask & K_cmfObjVFlags) && (ObjVFlags[0] != other->ObjVFlags[0] || ObjVFlags[1] != other->ObjVFlags[1]))
    return false;
  if ((mask & K_cmfRefCounter) && RefCounter != other->RefCounter) return false;
  if ((mask & K_cmfMarker) && Marker != other->Marker) return false;
  if ((mask & K_cmfObjDateTime) && ObjDateTime != other->ObjDateTime) return false;
  return true;
}

bool TN_UDBase::CompareFields(const TN_UDBase* other, int mask, const std::string& path) const {
  if (mask < 0) throw p3::ERangeError();
  const std::string q = "\"" + path + "\"";
  bool res = true;
  // each difference is logged; a full log ends the comparison
  auto diff = [&](const std::string& rest) {
    res = false;
    return K_CompareLog(q + rest);
  };
  if (!other) return diff(" ClassFlags"), false;
  // diff answers true only when the log is full, so with room left a difference falls through to
  // the next field and res carries the false to the end.
  if (CI() != other->CI() && diff(" ClassFlags")) return false;
  if ((mask & K_cmfObjName) && ObjName.view() != other->ObjName.view() &&
      diff(" ObjName=\"" + other->ObjName.str() + "\""))
    return false;
  if ((mask & K_cmfObjAliase) && ObjAliase.view() != other->ObjAliase.view() &&
      diff(" ObjAliase=\"" + other->ObjAliase.str() + "\""))
    return false;
  if ((mask & K_cmfObjFlags) && ObjFlags != other->ObjFlags && diff(" ObjFlags")) return false;
  if ((mask & K_cmfObjUFlags) && (ObjUFlags[0] != other->ObjUFlags[0] || ObjUFlags[1] != other->ObjUFlags[1]) &&
      diff(" ObjUFlags"))
    return false;
  if ((mask & K_cmfObjVFlags) && (ObjVFlags[0] != other->ObjVFlags[0] || ObjVFlags[1] != other->ObjVFlags[1]) &&
      diff(" ObjVFlags"))
    return false;
  if ((mask & K_cmfRefCounter) && RefCounter != other->RefCounter && diff(" RefCounter")) return false;
  if ((mask & K_cmfMarker) && Marker != other->Marker && diff(" Marker")) return false;
  if ((mask & K_cmfObjDateTime) && ObjDateTime != other->ObjDateTime && diff(" ObjDateTime")) return false;
  return res;
}

// With K_cmfNewLog the log is restarted and the fields of the two roots are not compared, only
// their entries and what lies below. Without it the messages join the existing log and the roots'
// fields count too.
bool TN_UDBase::CompareTree(TN_UDBase* obj, TN_UDBase* other, int mask, const std::string& path) {
  if (mask < 0) throw p3::ERangeError();
  K_CompareFlags = mask & ~K_cmfNewLog;
  if (obj == other) {
    // Identical pointers, two nulls included, are equal without a walk, but the log is still
    // emptied so that no old messages remain.
    if (mask & K_cmfNewLog) K_CompareLog();
    return true;
  }
  bool res = true;
  std::string p = path;
  if (mask & K_cmfNewLog) K_CompareLog();
  if (!other) {
    K_CompareLog("\"" + path + "\" compared object is empty");
    return false;
  }
  if (!obj) {
    K_CompareLog("\"" + path + "\" Self is empty");
    return false;
  }
  if (!(mask & K_cmfNewLog)) {
    p = path + obj->ObjName.str() + "\\";
    if (!obj->CompareFields(other, K_CompareFlags, p)) {
      res = false;
      if (K_CompareLogFull) return false;
    }
  }
  // K_cmfNewLog is already stripped here; passed down, it would clear the log at each child and
  // skip the child's fields.
  const int flags = K_CompareFlags;
  // Works with the K_UDIsAncestor test below: a child that is also one of its own ancestors is not
  // entered, which would otherwise recurse without end. Its entry fields are still compared.
  TK_UDAncestorGuard anc(obj);
  const int otherHigh = other->DirHigh();
  for (int i = 0, high = obj->DirHigh(); i <= high; ++i) {
    TN_DirEntryPar a = obj->GetDirEntry(i);
    // Positions past the end of other are compared with a default entry.
    TN_DirEntryPar b = i <= otherHigh ? other->GetDirEntry(i) : TN_DirEntryPar();
    const std::string prefix = "Entries at \"" + p + "%" + std::to_string(i) + "\\\" have not equal ";
    bool full = false;
    if (a.DEFlags != b.DEFlags) { res = false; full = K_CompareLog(prefix + "DEFlags"); }
    if (!full && a.DEName != b.DEName) { res = false; full = K_CompareLog(prefix + "DEName"); }
    if (!full && a.DECode != b.DECode) { res = false; full = K_CompareLog(prefix + "DECode"); }
    if (full) break;
    if (!K_UDIsAncestor(a.Child) && !CompareTree(a.Child, b.Child, flags, p)) res = false;
    if (!res && K_CompareLogFull) break;
  }
  return res;
}

void TN_UDBase::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  if (mode != 0) return;
  std::string l1 = " Name:" + ObjName.str() + "   Aliase:\"" + ObjAliase.str() + "\"";
  if (!RefPath.empty()) l1 += "   RefPath:" + RefPath.str();
  lines.Add(l1);
  lines.Add(p3::Format(" Type=%s  SelfAdr=$%.8X", ClassName(), Identity()));
  lines.Add(p3::Format(" RefC=%d Owner=$%.8X ClassFlags=$%.8X ObjFlags=$%.8X", RefCounter,
                       Owner ? Owner->Identity() : 0u, ClassFlags, ObjFlags));
  lines.Add(" Path:" + const_cast<TN_UDBase*>(this)->GetPathFromRoot(K_CurArchive, 0, 8 | 0x10));
  const std::string d = " Date: " + p3::DateTimeToStr(ObjDateTime);
  const int count = DirLength();
  // Leaving here also keeps cols above 0 for the division below.
  if (count == 0) {
    lines.Add(p3::Format("%s,  No Children", d));
    return;
  }
  lines.Add(p3::Format("%s,  %d Children:", d, count));
  const int cols = std::min(6, count);
  // Rounds up, and the grid is filled column by column: 8 children give 6 columns and 7 / 6 + 1 =
  // 2 rows, the first row showing 0, 2, 4, 6, 8, 10.
  const int rows = (count - 1) / cols + 1;
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int c = 0; c < cols; ++c) {
      int idx = c * rows + r;
      // Cells past the last child, such as 8 and 10 in that example, print address 0 just like an
      // entry without object.
      const TN_UDBase* ch = idx < count ? GetDEChild(idx) : nullptr;
      row += p3::Format("  %.2d $%.8X", idx, ch ? ch->Identity() : 0u);
    }
    lines.Add(row);
  }
}
