// Runs a method of a class instance from the host side; installed by the
// script layer's start-up as the data tree's method call
// (TK_UDScriptHooks::CallSPLMethod).
#pragma once
#include <string_view>

#include "platform/strings.h"

class TN_UDBase;

// Runs the method field name of an object's record (a class instance) with
// the arguments as texts; nothing when the record has no such method.
void K_SPLCallObjMethod(TN_UDBase* obj, std::string_view name, const p3::TStringList* args);
