// The SPL compiler: source units (unit header, uses clauses, var, type and
// routine declarations, the initialization section) become type descriptors,
// compiled routines and the unit's "Data" object below "@:\SPL"; routine
// bodies become postfix code (see code_items.h). Used by script files, the
// environment start-up, components and the script editor.
#pragma once
#include <cstdint>
#include <string>

#include "platform/exceptions.h"
#include "spl/code_items.h"
#include "tree/type_codes.h"

// A compile error; the compiler catches it in K_CompileSPLUnitText and
// reports it with its row and column.
class TK_CompilerError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Compiles a source unit. text null: the unit's own lines. With unit null the
// unit is found or created from the header's name: a name starting with "#"
// makes a new free-standing unit (the caller then holds it), other names
// live below "@:\SPL" ("\" is put between the root and a name that neither
// starts with "\" nor holds ":"). True on success; on failure the message is
// shown (K_ShowSPLCompileError, spl/hooks.h) and kept as the unit's error text.
bool K_CompileSPLUnitText(const std::string* text, TK_UDUnit*& unit, bool allowReplace = false,
                          const std::string& fileName = {}, bool keepChangeFlag = false);
inline bool K_CompileSPLUnitText(const std::string& text, TK_UDUnit*& unit, bool allowReplace = false) {
  return K_CompileSPLUnitText(&text, unit, allowReplace);
}

// Whether a value of type b may stand where type a is required (symmetric).
bool K_SPLTypesCompatible(TK_SPLDataType a, TK_SPLDataType b);

// The path of a unit name below the SPL root (see K_CompileSPLUnitText).
std::string K_SPLUnitPath(const std::string& name);

// Nesting limit of expressions, blocks and used units; deeper sources give
// the compile error "Nesting is too deep".
constexpr int32_t K_SPLMaxNesting = 200;
