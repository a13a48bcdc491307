// The inputs a named action procedure reads: a plain copy of the action
// component's parameter fields, its phase, the component itself and its
// first kept object slot, made from the action part and the component the
// action component passes. The procedures of system_actions, layout_actions
// and script_text_maps take it; tests fill it directly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "draw/array_utils.h"
#include "raster/action_frame.h"

class TN_UDBase;
class TN_UDCompBase;
class TN_ActObjSlot;

struct TN_ActArgs {
  int32_t Phase = 1;  // 0 PrepRoot, 1 Before, 2 After
  int32_t CAFlags = 0;
  int32_t CAInt1 = 0, CAInt2 = 0, CAInt3 = 0, CAInt4 = 0;
  std::string CAStr1, CAStr2, CAStr3, CAStr4, CAStr5, CAStr6;
  TN_UDBase* CAUDBase1 = nullptr;
  TN_UDBase* CAUDBase2 = nullptr;
  TN_UDBase* CAUDBase3 = nullptr;
  std::string CAParStr1, CAParStr2, CAParStr3;
  TFRect CAFRect{};
  std::vector<std::string> CARArray1;
  std::vector<TN_UDBase*> CARArray2;
  TN_UDCompBase* Comp = nullptr;     // the action component (its user params)
  TN_ActObjSlot* ActObj1 = nullptr;  // the action component's first kept object slot
};

// The inputs from the TN_CAction part and the calling component (its phase
// and slot when it is an action component; phase 1 otherwise).
TN_ActArgs N_ActArgsOf(void* ActionPart, TN_UDBase* Comp);

// A file's named procedures, in the form the action list takes them.
using TN_ActProcName = TN_ActionProcEntry;

// Defines the listed procedure Name over its body N_<Name>(TN_ActArgs&).
#define P3_ACTION_PROC(Name)                               \
  void Name(void* ActionPart, TN_UDBase*& Comp, int32_t) { \
    TN_ActArgs Args = N_ActArgsOf(ActionPart, Comp);       \
    N_##Name(Args);                                        \
  }
