// Runs a method of a class instance from the host side: the constructor
// "Create" of a frame description object, and any other method a data-tree
// object's record type declares. Installed as the data tree's method-call
// hook, so that K_CreateUDInstance runs the constructor it names.
#include "spl/instance_methods.h"

#include "spl/code_items.h"
#include "spl/context.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

void K_SPLCallObjMethod(TN_UDBase* obj, std::string_view name, const p3::TStringList* args) {
  void* slot = obj ? K_UDRArraySlot(obj) : nullptr;
  TK_RArray* r = slot ? K_GetRArrayAt(slot) : nullptr;
  void* rec = TK_RArray::FirstElemPtr(r);
  TK_UDFieldsDescr* cls = rec ? K_GetTypeDescr(r->ElemSType.TypeCode) : nullptr;
  const int32_t mi = cls ? cls->IndexOfField(name) : -1;
  if (mi < 0 || !(cls->FDFieldsArray[size_t(mi)].FieldFlags & K_ffMethod)) return;
  TN_UDBase* mo = K_TypeCodeToObj(cls->FieldTypePair(mi).TypeCode);
  if (!mo || mo->CI() != K_UDProgramItemCI) return;
  // the arguments as texts, then "self": the record's address
  std::vector<TK_SPLParam> params;
  if (args)
    for (int i = 0; i < args->Count(); ++i) params.push_back(TK_SPLParam::Str((*args)[i]));
  TK_SPLParam self;
  self.kind = TK_SPLParam::Pointer;
  self.ref = p3::HeapRef(rec);
  params.push_back(self);
  K_ExecSPLRoutine(static_cast<TK_UDProgramItem*>(mo), params);
}
