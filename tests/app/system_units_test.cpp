// The SPL units the installation supplies (data/spl): the built-in routine
// headers against the routine table, and the system types against the
// layouts the program builds in.
#include <gtest/gtest.h>


#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <optional>

#include "app/environment.h"
#include "draw/script_routines.h"
#include "base/info_watch.h"
#include "base/serial_io.h"
#include "heap_leak_check.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/record_lists.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/type_descriptors.h"
#include "hooks_scope.h"
#include "spl_units.h"
#include "spl/hooks.h"
#include "text_patterns.h"

namespace {

const std::string kSplDir = std::string(P3_DATA) + "/spl/";

struct UnitErrors {
  std::string lines;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t,
                        int32_t, const std::string& message) {
    lines += K_SPLCompileErrorLine(unitName, column, row, message) + "\n";
  }
};

struct SysUnitsTest : HeapLeakCheck {
  UnitErrors errors;
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> errorsScope;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    N_FillDrawSPLSlots();  // the drawing side's registration comes first
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    ASSERT_TRUE(K_InitEnvironment(-1));
    errorsScope.emplace(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
  }
  void TearDown() override {
    errorsScope.reset();
    K_FreeEnvironment();
    HeapLeakCheck::TearDown();
  }
  TK_UDUnit* Compile(const std::string& file) {
    TK_UDUnit* unit = nullptr;
    EXPECT_EQ(K_CompileSPLUnitFile(kSplDir + file, unit, true, false), K_splfCompiled) << errors.lines;
    return unit;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

// Every filled slot of the routine table has exactly one header, and every
// header names a filled slot (an empty slot has only its number as name).
TEST_F(SysUnitsTest, RoutineHeadersMatchTheRoutineTable) {
  std::string text = Read(kSplDir + "K_Routines.spl");
  ASSERT_FALSE(text.empty());
  std::map<std::string, int> declared;  // upper-case name -> headers
  const p3test::TextPattern header(R"((?:^|\n)\s*(?:procedure|function)\s+([^\s(;]+))", true);
  for (const auto& m : header.FindAll(text)) ++declared[p3::UpperCase(m[1])];
  for (const auto& [name, count] : declared) {
    EXPECT_EQ(count, 1) << name << " declared more than once";
    int32_t slot = K_SPLRoutineSlot(name);
    EXPECT_GE(slot, 0) << name << " names no slot";
    if (slot >= 0) {
      EXPECT_FALSE(K_SPLRoutineNames[slot].empty()) << name << " names an empty slot";
    }
  }
  for (int32_t slot = 0; slot < K_SPLRoutineSlots; ++slot) {
    if (K_SPLRoutineNames[slot].empty()) continue;
    EXPECT_EQ(declared.count(p3::UpperCase(K_SPLRoutineNames[slot])), 1u)
        << "slot " << slot << " \"" << K_SPLRoutineNames[slot] << "\" has no header";
  }

  // The unit compiles, one routine child per header.
  TK_UDUnit* unit = Compile("K_Routines.spl");
  ASSERT_NE(unit, nullptr);
  int routines = 0;
  for (int32_t i = 0; i < unit->DirLength(); ++i)
    if (unit->DirChild(i) && unit->DirChild(i)->CI() == K_UDProgramItemCI) ++routines;
  EXPECT_EQ(routines, int(declared.size()));
}

// A script sees the built-in headers through "uses K_Routines" and may still
// declare a header of its own.
TEST_F(SysUnitsTest, ScriptUsesTheRoutineUnit) {
  ASSERT_NE(Compile("K_Routines.spl"), nullptr);
  std::string src =
      "unit #;\nuses K_Routines;\nprocedure ShowMessage(S: String);\n"
      "function Main(): Integer;\nbegin\n  Result := SLength(IntegerToString(DoubleToInteger(Round(2.5)) + 40));\nend;\n";
  TK_UDUnit* unit = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText(&src, unit, false)) << errors.lines;
  TN_UDBase::ReleaseRef(unit);
}

TEST_F(SysUnitsTest, SystemTypesEqualTheBuiltInLayouts) {
  // The program's own "TK_Archive" (the environment supplies it while no
  // unit defines the type); the unit's replaces it.
  TK_UDFieldsDescr* built = K_ArchiveType();
  ASSERT_NE(built, nullptr);
  TK_FDArray builtFields(built->FDFieldsArray.begin(), built->FDFieldsArray.begin() + built->FieldCount());
  std::vector<TK_SPLDataType> builtTypes;
  for (int32_t i = 0; i < built->FieldCount(); ++i) builtTypes.push_back(built->FieldTypePair(i));
  int32_t builtSize = built->RecSize;

  ASSERT_NE(Compile("K_SysTypes.spl"), nullptr);
  TK_UDFieldsDescr* arch = K_FindSPLType("TK_Archive");
  ASSERT_NE(arch, nullptr);
  ASSERT_NE(arch, built);
  EXPECT_EQ(arch->RecSize, builtSize);
  ASSERT_EQ(arch->FieldCount(), int32_t(builtFields.size()));
  for (int32_t i = 0; i < arch->FieldCount(); ++i) {
    const TK_OneFieldDescr& f = arch->FDFieldsArray[size_t(i)];
    EXPECT_EQ(f.FieldName, builtFields[size_t(i)].FieldName);
    EXPECT_EQ(f.FieldPos, builtFields[size_t(i)].FieldPos) << f.FieldName;
    EXPECT_EQ(f.FieldSize, builtFields[size_t(i)].FieldSize) << f.FieldName;
    EXPECT_EQ(arch->FieldTypePair(i).TypeCode, builtTypes[size_t(i)].TypeCode) << f.FieldName;
    EXPECT_EQ(arch->FieldTypePair(i).TypeFlags & 0xFF, builtTypes[size_t(i)].TypeFlags & 0xFF) << f.FieldName;
  }

  // Sets: the value size of the program's word and each member's bit.
  struct Member {
    const char* set;
    const char* name;
    uint32_t bit;
    int32_t size;
  };
  const Member members[] = {
      {"TK_IWFlagSet", "K_iwfAppendToFile", K_iwfAppendToFile, int32_t(sizeof(TK_IWFlagSet))},
      {"TK_IWFlagSet", "K_iwfNoLineNumbers", K_iwfNoLineNumbers, int32_t(sizeof(TK_IWFlagSet))},
      {"TK_IWFlagSet", "K_iwfTimeOfDay", K_iwfTimeOfDay, int32_t(sizeof(TK_IWFlagSet))},
      {"TK_TextModeFlags", "K_txmAttrOnNewLine", K_txmAttrOnNewLine, int32_t(sizeof(K_TextModeFlags))},
      {"TK_TextModeFlags", "K_txmNoBlankLines", K_txmNoBlankLines, int32_t(sizeof(K_TextModeFlags))},
      {"TK_TextModeFlags", "K_txmNoLineBreaks", K_txmNoLineBreaks, int32_t(sizeof(K_TextModeFlags))},
  };
  for (const Member& m : members) {
    TK_UDFieldsDescr* d = K_FindSPLType(m.set);
    ASSERT_NE(d, nullptr) << m.set;
    EXPECT_EQ(d->DataType, K_fdtSet) << m.set;
    EXPECT_EQ(d->RecSize, m.size) << m.set;
    int32_t i = d->IndexOfField(m.name);
    ASSERT_GE(i, 0) << m.name;
    EXPECT_EQ(1u << d->FDFieldsArray[size_t(i)].FieldPos, m.bit) << m.name;
  }

  // A section root: its first field a record array whose elements begin
  // with an object reference.
  TK_UDFieldsDescr* sls = K_FindSPLType("TK_SLSRoot");
  ASSERT_NE(sls, nullptr);
  EXPECT_EQ(sls->FDFieldsArray[0].FieldPos, 0);
  TK_SPLDataType items = sls->FieldTypePair(0);
  EXPECT_TRUE(K_IsArrayType(items.TypeFlags));
  TK_UDFieldsDescr* item = K_GetTypeDescr(items.TypeCode);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FieldTypePair(0).TypeCode, K_isUDRef);
  EXPECT_EQ(item->FDFieldsArray[0].FieldPos, 0);

  // A list of named arrays built on the unit's types is read by the
  // program's list routines (array at 0, name at 4).
  ASSERT_TRUE(K_IsObjTypeCode(K_GetRAListType().TypeCode));
  TK_RArray* list = K_RCreateByTypeCode(2, 0, K_GetRAListItemType());
  ASSERT_NE(list, nullptr);
  K_StoreRef(static_cast<uint8_t*>(list->ElemPtr(1)) + 4, p3::hstr::New("Second", 6));
  EXPECT_EQ(K_IndexOfRAListItem(list, "second"), 1);
  TK_RArray::ARelease(list);
}

}  // namespace
