// Data paths into typed values: a field path (names, "[n]", "[#name]",
// "[path=value]", attributes steps) walked through types and values, and a
// full path (data-tree path, "!", field path) resolved from a root object.
// Used by script routines that read and write data by name, the record-array
// editor, the drawing side and the data-tree path resolver.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tree/type_codes.h"

// Called with the place of an array that a walk created (old count 0) or grew.
using TK_DataPathNotify = std::function<void(void* arrayPlace, int32_t oldCount)>;

// A walk that creates what is missing grows an array to index + 1 elements
// only when that adds at most max(count, K_DataPathGrowthStep) elements and
// the elements take at most K_DataPathMaxArrayBytes (the loaders' limit);
// a farther index fails as an index past the end does without creation.
inline constexpr int64_t K_DataPathGrowthStep = 65536;
inline constexpr int64_t K_DataPathMaxArrayBytes = 0x7FFFFFFF;
bool K_DataPathMayGrowTo(int32_t count, int32_t elemSize, int32_t index);

// Walks path from the value at start of the given type. On success resultPtr
// is the value reached and resultType its type; on failure resultPtr is null,
// the type code -1 and *errPos (when given) the 1-based position in path of
// the failing step. With createMissing a null array on the way is created
// (K_RCreateByTypeCode with createMode; one element when it has no
// attributes) and an index past the end grows the array. Never raises.
bool K_GetFieldPointerByPath(void* start, TK_SPLDataType type, std::string_view path, void*& resultPtr,
                             int32_t* errPos, bool createMissing, int32_t createMode,
                             const TK_DataPathNotify& notify, TK_SPLDataType& resultType);

// Resolves a full path from root: the data-tree part by GetDEByPath (name
// mode), then the field path after "!" inside a record-array object ("^"
// first: the object's array variable itself). Missing arrays are never created.
bool K_GetUDFieldPointer(TN_UDBase* root, std::string_view path, void*& resultPtr, int32_t mode,
                         TN_UDBase** obj, int32_t* errPos, TK_SPLDataType& resultType);

// Raises TK_SPLRunTimeError with message + " OK->" + the good part in quotes
// + " ERR->" + the rest in quotes.
[[noreturn]] void K_RaiseSPLPathError(std::string_view message, std::string_view path, int32_t pos);

// Until the interpreter defines its run-time error, path errors raise this.
class TK_SPLPathRunTimeError : public p3::Exception {
public:
  using p3::Exception::Exception;
};
// The interpreter raises its own run-time error class instead
// (TK_UDScriptHooks::RaisePathError).
