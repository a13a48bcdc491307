// Fuzz target for value texts: the input is read as the text of a record
// (string, integers, double, float, set, enumeration, nested record, arrays
// of records and numbers). The text written from the value must read back
// into a value that writes the same text, and freeing both values must leave
// no system-heap block behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "tree/data_paths.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"
#include "tree/hooks.h"

namespace typed_values_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

// Holds the descriptors for the life of the process; the system heap is a
// root region of the leak checker, so what they own stays reachable.
TN_UDBase* g_holder = nullptr;

TK_UDFieldsDescr* NewType(const char* name, uint8_t kind) {
  if (!g_holder) {
    K_UDTreeObserverHooks();
    g_holder = new TN_UDBase;
    g_holder->RefCounter = 1;
  }
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = name;
  d->DataType = kind;
  g_holder->AddOneChild(d);
  return d;
}

TK_SPLDataType RecordType() {
  static TK_SPLDataType t = [] {
    K_AUDTreeInit();
    K_RegisterFieldsDescrClass();
    TK_UDFieldsDescr* set = NewType("TFzSet", K_fdtSet);
    TK_UDFieldsDescr* en = NewType("TFzEnum", K_fdtEnum);
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    for (int32_t i = 0; i < 9; ++i) {
      set->AddField(names[i], K_isUndef, 0, i, 0);
      en->AddField(names[i], K_isUndef, 0, i, 0);
    }
    set->EndFields();
    en->EndFields();
    set->RecSize = K_SetValueSize(9);
    en->RecSize = K_EnumValueSize(9);
    TK_UDFieldsDescr* item = NewType("TFzItem", K_fdtRecord);
    item->AddField("S", K_isString, 0);
    item->AddField("B", K_isByte, 0);
    item->AddField("E", en->TypeCode(), 0);
    item->EndFields();
    TK_UDFieldsDescr* rec = NewType("TFzRec", K_fdtRecord);
    rec->AddField("Name", K_isString, 0);
    rec->AddField("I", K_isInteger, 0);
    rec->AddField("D", K_isDouble, 0);
    rec->AddField("F", K_isFloat, 0);
    rec->AddField("H", K_isHex, 0);
    rec->AddField("L", K_isInt64, 0);
    rec->AddField("Set", set->TypeCode(), 0);
    rec->AddField("Sub", item->TypeCode(), 0);
    rec->AddField("Items", item->TypeCode(), K_ffArray);
    rec->AddField("Nums", K_isShort, K_ffArray);
    rec->EndFields();
    return TK_SPLDataType(rec->TypeCode(), 0);
  }();
  return t;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  TK_SPLDataType t = RecordType();
  std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t recSize = K_GetSPLTypeSize(t);
  const uint64_t live = p3::HeapGetStats().liveBlocks;
  std::vector<uint8_t> v1(size_t(recSize), 0), v2(size_t(recSize), 0);
  try {
    std::string err;
    K_SPLValueFromString(v1.data(), text, err, t);
    std::string out = K_SPLValueToString(v1.data(), t);
    K_SPLValueFromString(v2.data(), out, err, t);
    Check(err.empty());
    Check(K_SPLValueToString(v2.data(), t) == out);
    // A data path taken from the text never reads outside the value.
    void* p;
    TK_SPLDataType rt;
    int32_t pos = 0;
    K_GetFieldPointerByPath(v1.data(), t, text.substr(0, 64), p, &pos, false, 0, {}, rt);
  } catch (const p3::Exception&) {
  }
  K_FreeSPLData(v1.data(), false, t);
  K_FreeSPLData(v2.data(), false, t);
  Check(p3::HeapGetStats().liveBlocks == live);
  return 0;
}

}  // namespace typed_values_fuzz
