// The routine table, its name list, the shared objects of the script run time
// and K_ASPLInit; also the bodies compiled code calls without naming them
// ("CLS", "Set", "value", "_call").
#include "spl/routine_table.h"

#include <unordered_map>

#include "platform/random.h"
#include "platform/text.h"
#include "spl/code_items.h"
#include "spl/list_routines.h"
#include "spl/memory_routines.h"
#include "tree/typed_values.h"

std::string K_SPLRoutineNames[K_SPLRoutineSlots];
TK_SPLRoutineProc K_SPLRoutineProcs[K_SPLRoutineSlots];

namespace {
p3::THashedStringList& SPLRoutineNameListStore() {
  static p3::THashedStringList list;
  return list;
}

// The slots by the hash of their names (letter case ignored, as the name
// list compares), built on the first look-up: the compiler asks for a slot
// at every start, and a string list with its name index for 300 lines took
// longer to build than the rest of a small script's compile.
struct SPLSlotIndex {
  std::unordered_multimap<size_t, int32_t> slots;
  bool built = false;
};
SPLSlotIndex& SlotIndex() {
  static SPLSlotIndex index;
  return index;
}

// A slot's name in the list: an empty slot is named by its number.
std::string SlotName(int32_t slot) {
  return K_SPLRoutineNames[slot].empty() ? std::to_string(slot) : K_SPLRoutineNames[slot];
}
}  // namespace

void K_SetSPLRoutine(int32_t slot, std::string_view name, TK_SPLRoutineProc proc) {
  P3_ASSERT(slot >= 0 && slot < K_SPLRoutineSlots, "SPL routine slot out of range");
  if (K_SPLRoutineNames[slot].empty()) {
    // A routine registered after the look-ups began is found too: the slot
    // leaves the index under its number and enters it under its name.
    SPLSlotIndex& index = SlotIndex();
    if (index.built) {
      auto [b, e] = index.slots.equal_range(p3::AnsiTextHash(SlotName(slot)));
      for (auto it = b; it != e; ++it)
        if (it->second == slot) {
          index.slots.erase(it);
          break;
        }
    }
    K_SPLRoutineNames[slot] = std::string(name);
    if (index.built) index.slots.emplace(p3::AnsiTextHash(K_SPLRoutineNames[slot]), slot);
    if (SPLRoutineNameListStore().Count() > slot) SPLRoutineNameListStore().Put(slot, K_SPLRoutineNames[slot]);
  }
  if (!K_SPLRoutineProcs[slot]) K_SPLRoutineProcs[slot] = proc;
}

p3::THashedStringList& K_SPLSPLRoutineNameListStore() {
  p3::THashedStringList& list = SPLRoutineNameListStore();
  if (list.Count() == 0)
    for (int32_t i = 0; i < K_SPLRoutineSlots; ++i) list.Add(SlotName(i));
  return list;
}

// The first slot whose name (its number when empty) is name.
int32_t K_SPLRoutineSlot(std::string_view name) {
  SPLSlotIndex& index = SlotIndex();
  if (!index.built) {
    index.slots.reserve(size_t(K_SPLRoutineSlots));
    for (int32_t i = 0; i < K_SPLRoutineSlots; ++i) index.slots.emplace(p3::AnsiTextHash(SlotName(i)), i);
    index.built = true;
  }
  int32_t best = -1;
  auto [b, e] = index.slots.equal_range(p3::AnsiTextHash(name));
  for (auto it = b; it != e; ++it)
    if ((best < 0 || it->second < best) && p3::AnsiCompareText(SlotName(it->second), name) == 0) best = it->second;
  return best;
}

namespace {

struct SPLShared {
  TK_Tokenizer unitTok = TK_Tokenizer::CreateEmpty(" \n\r\t(),:=;", "\"\"''{}");
  TK_Tokenizer literalTok = TK_Tokenizer::CreateEmpty(" \n\r\t),=;", "\"\"''(){}");
  p3::TStringList sectionWords, operators, baseTypes;
  p3::THashedStringList hostObjects;
};
SPLShared& Shared() {
  static SPLShared s;
  return s;
}
bool g_initDone = false;

// ---- bodies the compiler emits by itself ----

void SPL_CLS(TK_CSPLCont& C) { C.DropTop(); }

// Set (var D; V): V moved into D, D's old content released.
void SPL_Set(TK_CSPLCont& C) {
  TK_SPLDataType tv;
  int32_t sv;
  uint8_t* v = C.PeekExprValue(tv, sv);
  if (int64_t(sv) + 8 + 12 > C.ExprTop - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
  uint8_t* pd = v - 12;
  p3::HRef dref = K_LoadRef(pd);
  TK_SPLDataType td;
  std::memcpy(&td, pd + 4, 8);
  if (!(td.TypeFlags & K_ffPointerMask)) throw p3::EIntOverflow();
  td.TypeFlags = (td.TypeFlags - K_ffPointer) & 0x00FFFFFF;
  if ((td.TypeFlags & K_ffObsolete) && td.LowFlags() <= 3 && td.TypeCode != K_isUDRef)
    P3_ASSERT(false, "Expression stack error");
  if (!K_SPLValidTypeCode(td.TypeCode)) K_RaiseBadRef();
  int32_t dsize = K_GetSPLTypeSize(td);
  if (dsize < 0) K_RaiseBadRef();
  uint8_t* dst = K_SPLCheckPtr(C, dref, dsize);
  if (!C.InStack(v, dsize)) K_RaiseBadRef();
  // Both the old content and the value are read as the destination's type.
  K_SPLCheckValue(dst, td);
  K_SPLCheckValue(v, td);
  C.ExprTop -= sv + 8 + 12;
  if (dst == v) return;
  K_MoveSPLData(v, dst, td, K_mdfFreeDest);
  if (!K_SPLTypeIsPlain(tv)) K_FreeSPLData(v, false, tv);
}

// value (P): the value P points to.
void SPL_Value(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  p3::HRef r = K_LoadRef(p);
  TK_SPLDataType t;
  std::memcpy(&t, p + 4, 8);
  if (!(t.TypeFlags & K_ffPointerMask)) throw p3::EIntOverflow();
  t.TypeFlags = (t.TypeFlags - K_ffPointer) & 0x00FFFFFF;
  if (!K_SPLValidTypeCode(t.TypeCode) || (t.TypeCode == 0 && t.TypeFlags == 0)) K_RaiseBadRef();
  int32_t size = K_GetSPLTypeSize(t);
  if (size < 0) K_RaiseBadRef();
  C.ExprTop -= 12;
  if (!r) {
    if (int64_t(size) + 8 > C.ExprLimit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
    uint8_t* z = C.ExprStack + C.ExprTop;
    std::memset(z, 0, size_t(size));
    std::memcpy(z + size, &t, 8);
    C.ExprTop += size + 8;
    return;
  }
  uint8_t* src = K_SPLCheckPtr(C, r, size);
  C.PutDataToExprStack(src, t);
}

// _call (arguments..., R): runs the compiled routine R on the arguments.
void SPL_Call(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  uint8_t* p = C.PeekExprValue(t, size);
  TK_SPLDataType e = K_GetExecType(t);
  if (size != 4 || !((e.TypeCode == K_isUDRef && e.LowFlags() == 0) || (e.LowFlags() & K_ffClassInst)))
    throw TK_SPLRunTimeError("Routine call error");
  TN_UDBase* obj = K_SPLCheckUDObj(K_LoadRef(p));
  if (!obj || obj->CI() != K_UDProgramItemCI) throw TK_SPLRunTimeError("Routine call error");
  C.ExprTop -= 12;  // references to objects are not counted on the stack
  K_SPLCallRoutine(C, obj);
}

}  // namespace

void K_SPLCallRoutine(TK_CSPLCont& C, TN_UDBase* obj) {
  if (!obj || obj->CI() != K_UDProgramItemCI) throw TK_SPLRunTimeError("Routine call error");
  static_cast<TK_UDProgramItem*>(obj)->Call(C);
}

TK_Tokenizer& K_SPLUnitTokenizer() { return Shared().unitTok; }
TK_Tokenizer& K_SPLLiteralTokenizer() { return Shared().literalTok; }
const p3::TStringList& K_SPLSectionWords() { return Shared().sectionWords; }
const p3::TStringList& K_SPLOperators() { return Shared().operators; }
const p3::TStringList& K_SPLBaseTypeList() { return Shared().baseTypes; }
p3::THashedStringList& K_SPLHostObjects() { return Shared().hostObjects; }

void K_ASPLInit() {
  if (g_initDone) return;
  g_initDone = true;
  K_SetDefaultSPLCont(nullptr);
  p3::Randomize();
  K_SPLValueTokenizer();
  K_RegisterSPLClasses();
  K_InstallSPLTreeHooks();

  K_SetSPLRoutine(0, "CLS", &SPL_CLS);
  K_SetSPLRoutine(1, "Set", &SPL_Set);
  K_SetSPLRoutine(2, "value", &SPL_Value);
  K_SetSPLRoutine(5, "_call", &SPL_Call);
  K_FillSPLOperatorSlots();
  K_FillSPLArrayAccessSlots();
  K_FillSPLMemorySlots();
  K_FillSPLTreeSlots();
  K_FillSPLArchiveSlots();
  K_FillSPLListSlots();
  K_FillSPLLibraryNames();

  SPLShared& s = Shared();
  s.baseTypes.Clear();
  for (int32_t c = 0; c <= K_MaxBaseTypeCode; ++c) s.baseTypes.Add(std::string(K_SPLBaseTypeName(c)));
  K_CreateSPLTypeLists();
  s.unitTok.SetFieldDelimsStart(4);
  s.unitTok.SetNestingStart(5);
  s.literalTok.SetFieldDelimsStart(5);
  s.literalTok.SetNestingStart(5);
  s.sectionWords.Clear();
  for (const char* w : {"function", "record", "vrecord", "procedure", "var", "begin", "end", "label",
                        "initialization", "type", "constructor", "destructor", "implementation"})
    s.sectionWords.Add(w);
  s.operators.Clear();
  for (const char* w : {"=", "+", "-", "*", "/", "and", "or", "xor", "NE", "EQ", "GE", "LT", "LE", "GT"})
    s.operators.Add(w);
}

void K_FillSPLLibraryNames() {
  static const struct {
    int32_t slot;
    const char* name;
  } kNames[] = {
#include "spl/routine_names.inc"
  };
  for (const auto& n : kNames)
    if (K_SPLRoutineNames[n.slot].empty()) K_SPLRoutineNames[n.slot] = n.name;
}
