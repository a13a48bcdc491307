// The action procedures' inputs from an action component (see action_args.h).
#include "raster/action_args.h"

#include "comp/action_component.h"
#include "tree/record_array.h"

// Flattens an action component's parameters into a TN_ActArgs that a procedure can read without
// going through the records. The part and the component are handled separately: a nil part leaves
// the parameter defaults, and a component that is not an action component leaves Phase at 1 and
// ActObj1 nil. Strings are copied out, but the object pointers and ActObj1 still refer to live
// objects, so the result must not outlive them.
TN_ActArgs N_ActArgsOf(void* ActionPart, TN_UDBase* Comp) {
  TN_ActArgs A;
  if (const auto* P = static_cast<const TN_CAction*>(ActionPart)) {
    A.CAFlags = P->CAFlags;
    A.CAInt1 = P->CAInt1;
    A.CAInt2 = P->CAInt2;
    A.CAInt3 = P->CAInt3;
    A.CAInt4 = P->CAInt4;
    A.CAStr1 = P->CAStr1.Str();
    A.CAStr2 = P->CAStr2.Str();
    A.CAStr3 = P->CAStr3.Str();
    A.CAStr4 = P->CAStr4.Str();
    A.CAStr5 = P->CAStr5.Str();
    A.CAStr6 = P->CAStr6.Str();
    A.CAUDBase1 = P->CAUDBase1.Get();
    A.CAUDBase2 = P->CAUDBase2.Get();
    A.CAUDBase3 = P->CAUDBase3.Get();
    A.CAParStr1 = P->CAParStr1.Str();
    A.CAParStr2 = P->CAParStr2.Str();
    A.CAParStr3 = P->CAParStr3.Str();
    A.CAFRect = P->CAFRect;
    // The elements are read as four-byte string slots, so an array with another element size is
    // skipped and the list stays empty.
    if (const TK_RArray* S = P->CARArray1.Get(); S && S->ElemSize == 4)
      for (int32_t i = 0; i < S->ALength(); ++i)
        A.CARArray1.push_back(static_cast<const K_PackedString*>(S->ElemPtr(i))->Str());
    if (const TK_RArray* R = P->CARArray2.Get(); R && R->ElemSize == 4)
      for (int32_t i = 0; i < R->ALength(); ++i) A.CARArray2.push_back(K_GetUDRefAt(R->ElemPtr(i)));
  }
  A.Comp = N_AsComp(Comp);
  if (auto* Act = dynamic_cast<TN_UDAction*>(Comp)) {
    A.Phase = Act->ActPhase;
    A.ActObj1 = &Act->UDActObj1;
  }
  return A;
}
