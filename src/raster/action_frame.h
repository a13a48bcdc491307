// The frame the map editor's named action procedures run in: the
// TN_CAction part of an action component read by field name, the parameter
// strings, the coordinates folder, new objects and result map layers, the
// protocol with its debug channel, the creation stamp, the kept objects of
// the component, and the registration of every procedure at start-up. The
// line, map, conversion and the other action files build on it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/strings.h"
#include "tree/type_codes.h"

class TN_UDBase;
class TN_ActObjSlot;
class TN_UDMapLayer;
class TN_UCObjLayer;
class TK_RArray;

// ---- the own part of the action component ----
// The TN_CAction part as the procedures read it: every field by its name in
// the SPL type "TN_CAction", so the procedures do not depend on where the
// record puts the fields between them. A field that the type does not have
// (or a part without the type) reads as 0, "", nil or an empty rectangle.
class TN_CActionFields {
public:
  explicit TN_CActionFields(void* ActionPart);
  void* Part() const { return Part_; }
  // The field's place and type; nil when absent.
  void* FieldPtr(std::string_view Name, TK_SPLDataType* Type = nullptr) const;
  int32_t Int(std::string_view Name) const;
  std::string Str(std::string_view Name) const;
  TN_UDBase* UDBase(std::string_view Name) const;
  TK_RArray* RArray(std::string_view Name) const;
  TFRect FRect(std::string_view Name) const;
  // The strings of a record array of strings (CARArray1).
  std::vector<std::string> Strings(std::string_view Name) const;
  // The objects of a record array of references (CARArray2), nils kept.
  std::vector<TN_UDBase*> UDBases(std::string_view Name) const;
  // Stores A in a record-array field (one reference taken, the old array
  // released); false when the field is absent.
  bool SetRArray(std::string_view Name, TK_RArray* A) const;

  // CAFlags and its conventional parts: bits 0-3 the protocol level, 4-7 a
  // sub-mode, 8-11 the operation, 12-15 extra switches.
  int32_t Flags() const { return Int("CAFlags"); }
  int32_t ProtLevel() const { return Flags() & 0xF; }
  int32_t SubMode() const { return (Flags() >> 4) & 0xF; }
  int32_t Operation() const { return (Flags() >> 8) & 0xF; }
  int32_t Switches() const { return (Flags() >> 12) & 0xF; }

private:
  void* Part_;
  TK_SPLDataType Type_;
};

// A parameter string read token by token (CAParStr1..3); a missing or bad
// token gives the not-set value (N_NotAnInteger, N_NotADouble).
class TN_ActParStr {
public:
  explicit TN_ActParStr(std::string S) : S_(std::move(S)) {}
  int32_t Int();
  double Double();
  TDPoint DPoint();
  // The integer, or Def when it is not set.
  int32_t IntOr(int32_t Def);

private:
  std::string S_;
};

// ---- the action component ----
// Kept-object slot 1 or 2 (UDActObj1, UDActObj2) of an action component,
// freed with it; nil for another component or nil.
TN_ActObjSlot* N_ActKeptSlot(TN_UDBase* Comp, int32_t Slot);
// The phase the component calls the procedure for: 0 PrepRoot, 1 Before,
// 2 After (1 without an action component).
int32_t N_ActPhase(TN_UDBase* Comp);

// ---- shared steps ----
// The child "CObjects" of the data root (or, with AlsoCoordsObjects and
// none, "CoordsObjects"); nil without.
TN_UDBase* N_ActCObjFolder(TN_UDBase* DataRoot, bool AlsoCoordsObjects = false);
// Obj appended to Folder under Name made unique among its children.
void N_ActAddToFolder(TN_UDBase* Folder, TN_UDBase* Obj, std::string_view Name);
// The result map layer Name of MapRoot (nil without a map root): the child
// of that name when it is a map layer, else a new map layer with default
// params added under the name. Its params are reset for layer type Type
// (1 points, 3 lines, 4 contours, 5 labels) and their coordinates object
// becomes CObj (counted); the caller sets colours and widths.
TN_UDMapLayer* N_ActResultMapLayer(TN_UDBase* MapRoot, std::string_view Name, int32_t Type, TN_UDBase* CObj);
// The object's path from the global root for reports (cached paths used).
std::string N_ActPath(TN_UDBase* Obj);
// "Created at dd.mm.yyyy(hh:nn:ss) from: " + SrcName (the map editor's
// clock).
std::string N_ActStamp(std::string_view SrcName);

// The lines as one text (joined by line breaks) into the debug channel;
// nothing for no lines.
void N_ActWriteLines(int32_t Channel, const p3::TStringList& Lines);

// The protocol of one procedure run: with a level above 0 it collects an
// empty line, six blanks and the operation name, then the procedure's
// lines, and Write puts them as one text into the debug channel. The
// operation name (or the status text given) goes to the status text at any
// level.
class TN_ActProtocol {
public:
  TN_ActProtocol(int32_t Level, std::string_view OperName, std::string_view StatusText = {});
  int32_t Level;
  p3::TStringList Lines;
  bool On() const { return Level != 0; }
  void Add(const std::string& Line);
  // The list for the geometry operations' report lines (nil at level 0).
  p3::TStringList* List() { return On() ? &Lines : nullptr; }
  // The whole list as one text into the channel (nothing at level 0 or
  // with no lines).
  void Write(int32_t Channel) const;
};

// ---- registration ----
// One named procedure of an action file's table.
struct TN_ActionProcEntry {
  const char* Name;
  void (*Proc)(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
};
// The procedures' names in the order they are registered; a name no table
// holds is skipped.
extern const std::vector<std::string_view> N_ActionProcOrder;
// The tables of the action files (each file's N_...ActionProcs).
const std::vector<const std::vector<TN_ActionProcEntry>*>& N_ActionProcTables();
// Registers every procedure of the action files in that order.
void N_RegActionProcs();
// The same in N_AVRInit's two steps: 7 the first name ("ImportMIF1"), 28
// the others. Other steps do nothing.
void N_RegActionProcsStep(int Step);
