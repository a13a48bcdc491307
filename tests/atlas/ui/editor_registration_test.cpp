// The atlas side's editors in the edit-function registry: the second
// start-up step runs the window part's registrations (at once when the hook
// comes later), colour arrays and web windows carry their frame modes, the
// tree and page windows share one context, and re-running keeps the indexes.
#include "atlas/ui/editor_registration.h"

#include <gtest/gtest.h>

#include <memory>

#include "atlas/hooks.h"
#include "atlas/registration.h"
#include "forms/cell_viewers.h"
#include "forms/frame_descriptions.h"
#include "forms/ui/record_editor.h"

namespace {

uint32_t FirstFourBytes(const TK_RAFrModeFlags& m) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(m.Bytes[i]) << (8 * i);
  return v;
}

TEST(AtlasEditors, RegisteredBySecondStartUpStep) {
  K_ClearRAEditFuncs();
  K_SetAQzInit1Hooks({});
  K_AQzInit1();  // no window part yet: nothing registered
  EXPECT_EQ(K_FindRAEditFunc("Color:TK_UDRArray"), -1);
  K_InstallAtlasEditorsUi();  // comes after the step: runs at once
  const int32_t color = K_FindRAEditFunc("Color:TK_UDRArray");
  const int32_t web = K_FindRAEditFunc("TK_QzWebWindow:TK_UDRArray");
  const int32_t tree = K_FindRAEditFunc("TK_UDQzWVTreeWin"), page = K_FindRAEditFunc("TK_UDQzWVHTMWin");
  const int32_t lists = K_FindRAEditFunc("arrayof TK_RAList");
  ASSERT_GE(color, 0);
  ASSERT_GE(web, 0);
  ASSERT_GE(tree, 0);
  ASSERT_GE(page, 0);
  ASSERT_GE(lists, 0);
  EXPECT_EQ(FirstFourBytes(K_RAEditContextExt(*K_GetRAEditFuncCont(color))->AddModes), 0x4748u);
  EXPECT_EQ(FirstFourBytes(K_RAEditContextExt(*K_GetRAEditFuncCont(web))->AddModes), 0x4040u);
  EXPECT_EQ(K_RAEditContextExt(*K_GetRAEditFuncCont(tree)), K_RAEditContextExt(*K_GetRAEditFuncCont(page)));
  EXPECT_EQ(K_RAEditContextExt(*K_GetRAEditFuncCont(lists)), nullptr);
  K_AQzInit1();  // again: the same entries
  EXPECT_EQ(K_FindRAEditFunc("Color:TK_UDRArray"), color);
  EXPECT_EQ(K_FindRAEditFunc("arrayof TK_RAList"), lists);
  K_SetAQzInit1Hooks({});
  K_ClearRAEditFuncs();
}

}  // namespace

namespace {

// The grid's cell viewers and editors under their names: each name makes an
// instance of its class; a name of the other registry makes none.
TEST(AtlasEditors, CellViewersAndEditorsByName) {
  K_ClearRAFVERegistries();
  K_RegisterFieldViewersEditors();
  struct Entry {
    const char* name;
    const char* cls;
  };
  const Entry viewers[] = {
      {"RAFColorViewer", "TK_RAFColorViewer"},   {"RAFUDRefV", "TK_RAFUDRefViewer"},
      {"RAFUDRefV1", "TK_RAFUDRefViewer1"},      {"RAFSwitchEnabling", "TK_RAFSwitchEnablingViewer"},
      {"RAFColorArray", "TK_RAFColorArrayViewer"}, {"RAFUDRAV", "TK_RAFUDRAViewer"},
      {"RAFRecord", "TK_RAFRecViewer"},          {"RAFFileName", "TK_RAFFNameViewer1"},
      {"RAFQzTabViewer", "TK_RAFQzTabViewer"},
  };
  const Entry editors[] = {
      {"RAFColorEditor", "TK_RAFColorDialogEditor"},
      {"RAFUDRef", "TK_RAFUDRefEditor"},
      {"RAFUDRefF", "TK_RAFUDRefEditor1"},
      {"RAFExtCmB", "TK_RAFExtCmBEditor"},
      {"RAFUDRAE", "TK_RAFUDRAEditor"},
      {"RAFSArrEditor", "TK_RAFSArrayEditor"},
      {"RAFUDRARef", "TK_RAFUDRARefEditor"},
      {"RAFFNameEditor", "TK_RAFFNameEditor"},
      {"RAFFileName", "TK_RAFFNameEditor1"},
      {"RAFFNameCmBEditor", "TK_RAFFNameCmBEditor"},
      {"RAFDateTimePicEditor", "TK_RAFDateTimePicEditor"},
      {"RAFUDBase", "TK_RAFUDEditor"},
      {"RAFUDCSProj", "TK_RAFUDCSProjEditor"},
      {"RAFUDCSProj1", "TK_RAFUDCSProjEditor1"},
      {"RAFVArrayEditor", "TK_RAFVArrayEditor"},
      {"RAFQzTabEditor", "TK_RAFQzTabEditor"},
      {"RAFQzVWinNameEditor", "TK_RAQzVWinNameEditor"},
      {"RAFQzCorPictUDQzVectorEditor", "TK_RAFQzCorPictUDQzVectorEditor"},
  };
  for (const Entry& e : viewers) {
    std::unique_ptr<TK_RAFViewer> v(K_CreateRAFViewer(e.name));
    ASSERT_NE(v, nullptr) << e.name;
    EXPECT_EQ(v->ClassName, e.cls) << e.name;
    EXPECT_FALSE(v->IsEditor()) << e.name;
  }
  for (const Entry& e : editors) {
    std::unique_ptr<TK_RAFEditor> ed(K_CreateRAFEditor(e.name));
    ASSERT_NE(ed, nullptr) << e.name;
    EXPECT_EQ(ed->ClassName, e.cls) << e.name;
  }
  EXPECT_EQ(K_CreateRAFEditor("RAFColorViewer"), nullptr);
  EXPECT_EQ(K_CreateRAFViewer("RAFColorEditor"), nullptr);
  K_ClearRAFVERegistries();
}

}  // namespace

namespace {

// Every edit function of the atlas side under its data type name, with the
// context its editor reads.
TEST(AtlasEditors, EditFunctionsOfTheAtlasTypes) {
  K_ClearRAEditFuncs();
  K_ClearRAFormDescrs();
  K_RegisterAtlasEditFuncs();
  struct Entry {
    const char* name;
    const char* formDescr;  // the context's form description, "" none
    const char* formContext;
  };
  const Entry entries[] = {
      {"TK_UDVector", "TK_FormUDVTabUni", "TK_TypeUDVTabUni"},
      {"TK_UDVector1", "TK_FormUDVTabUni", "TK_TypeUDVTabUni"},
      {"TK_DSSVector", "TK_FormUDVTabUni", "TK_TypeUDVTabUni"},
      {"TK_VHTMRefVector", "TK_HTMRefForm", ""},
      {"TK_QzWebFolder:TK_UDQzWFolder", "", ""},
      {"arrayof TK_QzWebScript", "", "TK_FormQzScript"},
  };
  for (const Entry& e : entries) {
    const int32_t i = K_FindRAEditFunc(e.name);
    ASSERT_GE(i, 0) << e.name;
    const TK_RAEditContext* c = K_RAEditContextExt(*K_GetRAEditFuncCont(i));
    ASSERT_NE(c, nullptr) << e.name;
    EXPECT_EQ(c->FrDescrTypeName, e.formDescr) << e.name;
    EXPECT_EQ(c->FormContext, e.formContext) << e.name;
  }
  // the object and the field of a vector share one context
  EXPECT_EQ(K_RAEditContextExt(*K_GetRAEditFuncCont(K_FindRAEditFunc("TK_UDVector"))),
            K_RAEditContextExt(*K_GetRAEditFuncCont(K_FindRAEditFunc("TK_DSSVector"))));
  EXPECT_EQ(K_GetRAFormDescrName("WWList:TN_UDBase", ""), "TK_WWListUDBasesForm");
  // the rest of the table: every name present; the record tables' editor
  // adds automatic applying to the frame, the table editors need no context
  for (const char* name : {"Color:TK_UDRArray", "TK_QzWebWindow:TK_UDRArray", "TK_UDQzWVTreeWin", "TK_UDQzWVHTMWin",
                           "arrayof TK_RAList", "TK_UDSSTable", "TK_UDQzTable", "TK_UDRPTab"})
    EXPECT_GE(K_FindRAEditFunc(name), 0) << name;
  for (const char* name : {"TK_UDSSTable", "TK_UDQzTable"})
    EXPECT_EQ(K_RAEditContextExt(*K_GetRAEditFuncCont(K_FindRAEditFunc(name))), nullptr) << name;
  const TK_RAEditContext* rp = K_RAEditContextExt(*K_GetRAEditFuncCont(K_FindRAEditFunc("TK_UDRPTab")));
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(FirstFourBytes(rp->AddModes), 1u << K_ramAutoApply);
  K_ClearRAFormDescrs();
  K_ClearRAEditFuncs();
}

}  // namespace
