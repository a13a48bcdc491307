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

// Where compile errors go. The script editor installs its window here; the
// default writes one line to the process-wide info watch as a message of
// type 2: Unit "<name>" row <row> pos <column> -> <message>.
class TK_SPLCompileErrorDisplay {
public:
  virtual ~TK_SPLCompileErrorDisplay() = default;
  // unit may be null; column = token start minus line start; pos is the
  // 1-based text position of the token.
  virtual void ShowCompileError(TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row,
                                int32_t length, int32_t pos, const std::string& message);
  // The line the default display writes.
  static std::string ErrorLine(const std::string& unitName, int32_t column, int32_t row, const std::string& message);
};
TK_SPLCompileErrorDisplay& K_SPLCompileErrorDisplay();
void K_SetSPLCompileErrorDisplay(TK_SPLCompileErrorDisplay* display);  // null puts the default back

// Compiles a source unit. text null: the unit's own lines. With unit null the
// unit is found or created from the header's name: a name starting with "#"
// makes a new free-standing unit (the caller then holds it), other names
// live below "@:\SPL" ("\" is put between the root and a name that neither
// starts with "\" nor holds ":"). True on success; on failure the message is
// shown (K_SPLCompileErrorDisplay) and kept as the unit's error text.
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
