// The user parameters of a component's record array (element 0's
// CBUserParams: name, description, value array) and its own export
// parameters: lookup, booleans, creation, value kinds. Used by the
// components, the set-params engine, the generated script unit and the
// atlas layer's user-parameter interface.
#pragma once
#include <cstdint>
#include <string>

#include "comp/component_records.h"

class TN_UDCompBase;

// The named parameter (exact name, first match) of the params array's
// element 0; nil when the array or the parameter is absent.
TN_OneUserParam* N_GetUserParPtr(TK_RArray* Params, const std::string& Name);
// True when the parameter has a first value that is non-zero, read as a
// byte for Byte and as a 32-bit integer for Integer and TN_Boolean4.
bool N_GetUserParBool(TK_RArray* Params, const std::string& Name);
// Appends a parameter with Count initialised values of Type (creating
// CBUserParams when nil); nil when Params is nil.
TN_OneUserParam* N_AddUserPar(TK_RArray* Params, const std::string& Name, const std::string& Descr, int32_t Count,
                              TK_SPLDataType Type);
// The existing parameter ("Bad UP Type!" when its value type differs) or
// a new one.
TN_OneUserParam* N_GetOrAddUserPar(TK_RArray* Params, const std::string& Name, const std::string& Descr, int32_t Count,
                                   TK_SPLDataType Type);
// Kinds: 1 plain, 2 time series, 3 data-block attributes, 4 code-dimension
// attributes, 5 boolean; 0 for another attributes type. Count -1 and kind 0
// for a nil array.
void N_GetUPValueKind(const TK_RArray* Value, int32_t& Kind, int32_t& Count);
// Whether the arrays made by N_AddUserPar count data-tree references (off
// at start; the set-params engine sets it before each "#UP" creation).
extern bool N_UPCountRefs;
// The field Path names in a params array: a path of element 0's fields
// ("CCompBase.CBAuxText"), or one beginning with an element index
// ("[0].CCompBase"). Nil (Type unknown) when it does not resolve.
void* N_CompFieldPtr(TK_RArray* Params, const std::string& Path, TK_SPLDataType& Type);
// The type code of "TN_Boolean4" (unknown before N_Types is compiled).
int32_t N_Boolean4Code();

// The component's own export params: a new one-element array in its static
// params, "(#OutFiles#)Result.emf" for a visual component and
// "(#OutFiles#)Result.doc" for a Word fragment.
void N_CreateExpParams(TN_UDCompBase* C);

// Element I of a user param's value array as a number, read by the array's
// element type (Double, Float, Integer); N_NotADouble for another type or
// an index out of the array.
double N_RArrayElemAsDouble(const TK_RArray* A, int32_t I);
