// Fixture of the data code-space tests: the code-space types compiled, a
// current archive "Arch" with the "CDims" and "DCSpaces" roots, a plain
// folder class standing for the atlas folder class 184, a small type unit
// with an atlas vector record TK_QzVector, and helpers that fill spaces and
// read vectors.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "base/binary_buffer.h"
#include "codes/hooks.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "current_archive.h"
#include "hooks_scope.h"
#include "space_fixture.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/text_archive.h"

// Stands for the atlas folder class until the atlas registers its own.
class TestQzFolder : public TN_UDBase {
public:
  static const TN_UDClassRef ClassRef;
  static TN_UDBase* NewInstance() { return new TestQzFolder; }
  TestQzFolder() { ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDQzFolderCI; }
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
};
inline const TN_UDClassRef TestQzFolder::ClassRef = {"TestQzFolder", &TestQzFolder::NewInstance};

inline constexpr TK_SPLDataType kDInt{K_isInteger, 0}, kDDbl{K_isDouble, 0}, kDStr{K_isString, 0};

struct DCSTest : CSTypesTest {
  TN_UDBase* arch = nullptr;
  TK_UDUnit* qzUnit = nullptr;
  // The atlas side's special values, as the test sets them.
  std::optional<p3test::HooksScope<TK_SpecValueHooks>> specValueScope;

  void SetUp() override {
    CSTypesTest::SetUp();
    specValueScope.emplace(K_SetSpecValueHooks, TK_SpecValueHooks{});
    K_InitSerialBufs();
    K_UDTextInit();
    K_RegisterUDClass(K_UDQzFolderCI, TestQzFolder::ClassRef, "QzFolder");
    // The installed atlas types unit declares TK_QzVector when the ini lists it.
    if (!K_FindSPLType("TK_QzVector")) {
      ASSERT_TRUE(K_CompileSPLUnitText(std::string("unit QzTypes;\n"
                                                   "type TK_QzVector = record D: arrayof Double; CSS: TN_UDBase;\n"
                                                   "  Units: String; end;\n"),
                                       qzUnit));
    }
    arch = p3test::NewCurrentArchive();
  }
  void TearDown() override {
    specValueScope.reset();
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    K_UDFreeCursors();
    K_UDClassRefs[K_UDQzFolderCI] = nullptr;
    K_UDClassNames[K_UDQzFolderCI].clear();
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    CSTypesTest::TearDown();
  }

  using Item = std::array<const char*, 3>;  // code, name, third text (UTF-8)
  static void PutText(void* slot, std::string_view s) {
    p3::hstr::Release(K_LoadRef(slot));
    K_StoreRef(slot, p3::hstr::New(s.data(), s.size()));
  }
  static std::string Text(const void* slot) {
    const p3::HRef r = K_LoadRef(slot);
    return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
  }
  // A new space with its elements; the full subspace covers them.
  static TK_UDDCSpace* Space(const char* name, const char* alias, const std::vector<Item>& items) {
    TK_UDDCSpace* s = K_CreateDCSpace(name, p3::Ru(alias));
    SetItems(s, items);
    return s;
  }
  static void SetItems(TK_UDDCSpace* s, const std::vector<Item>& items) {
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = s->ItemsArray(k);
      a->ASetLength(int32_t(items.size()));
      for (size_t i = 0; i < items.size(); ++i) PutText(a->ElemPtr(int32_t(i)), p3::Ru(items[i][size_t(k)]));
    }
    s->InitFullSSpace(int32_t(items.size()));
  }
  static TK_UDDCSSpace* Sub(TK_UDDCSpace* s, const char* name, const std::vector<int32_t>& inds) {
    TK_UDDCSSpace* ss = s->CreateDCSSpace(name, 0, {});
    ss->SetItemsInds(inds.data(), int32_t(inds.size()), false);
    return ss;
  }
  static std::vector<int32_t> Ints(const TK_UDVector* v) {
    const TK_RArray* a = v->Values();
    std::vector<int32_t> r;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(a->At<int32_t>(i));
    return r;
  }
  static void SetInts(TK_UDVector* v, const std::vector<int32_t>& vals) {
    TK_RArray* a = v->Values();
    a->ASetLength(int32_t(vals.size()));
    for (size_t i = 0; i < vals.size(); ++i) a->At<int32_t>(int32_t(i)) = vals[i];
  }
  static std::vector<double> Dbls(const TK_UDVector* v) {
    const TK_RArray* a = v->Values();
    std::vector<double> r;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(a->At<double>(i));
    return r;
  }
  static std::vector<std::string> Strs(const TK_UDVector* v) {
    const TK_RArray* a = v->Values();
    std::vector<std::string> r;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(Text(a->ElemPtr(i)));
    return r;
  }
  // A vector on the subspace held by the archive's folder "Data".
  TK_UDVector* Vec(TK_UDDCSSpace* css, const char* name, TK_SPLDataType t, const void* init = nullptr,
                   TK_SPLDataType rec = {}) {
    TN_UDBase* data = arch->DirChildByObjName("Data");
    if (!data) {
      data = new TN_UDBase;
      data->ObjName = "Data";
      arch->AddOneChild(data);
    }
    TK_UDVector* v = K_CreateDCSSVector(css, name, init, t, rec);
    data->AddOneChild(v);
    return v;
  }
};
