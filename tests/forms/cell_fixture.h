// Fixture of the cell viewer and editor tests: the grid description types
// with the test unit tests/fixtures/forms/cell_record.spl (a record with a
// field for each kind of cell), a frame prepared over an array of those
// records (records as rows) and a canvas that paints fills into pixels.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "forms/grid_frame_core.h"

namespace celltest {

// Fills land in a pixel buffer of $00BBGGRR colours; lines, texts and
// icons are counted.
struct PixelCanvas : TK_RAFCanvas {
  int32_t W, H, Brush;
  std::vector<int32_t> Px;
  int32_t Texts = 0, Lines = 0;
  std::vector<std::string> TextsDrawn;
  PixelCanvas(int32_t w, int32_t h, int32_t brush) : W(w), H(h), Brush(brush), Px(size_t(w * h), -1) {}
  void FillRect(const TK_RAFRect& r, int32_t color) override {
    for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, H); ++y)
      for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, W); ++x) Px[size_t(y * W + x)] = color;
  }
  void Line(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { ++Lines; }
  void Text(const TK_RAFRect&, const std::string& text, int32_t, int32_t, int32_t, int32_t) override {
    ++Texts;
    TextsDrawn.push_back(text);
  }
  void Icon(int32_t, int32_t, int32_t) override {}
  int32_t BrushColor() const override { return Brush; }
  int32_t At(int32_t x, int32_t y) const { return Px[size_t(y * W + x)]; }
};

struct CellTypesTest : gridtest::GridTypesTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  void SetUp() override {
    gridtest::GridTypesTest::SetUp();
    if (HasFatalFailure()) return;
    CompileCellUnit();
  }
  void CompileCellUnit() {
    TK_UDUnit* u = nullptr;
    int32_t compiled = 0;
    {
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
      compiled = K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/cell_record.spl", u, false, false);
    }
    ASSERT_EQ(compiled, K_splfCompiled) << errors.last;
  }
  void TearDown() override {
    if (records) TK_RArray::ARelease(K_GetRArrayAt(slot));
    records = nullptr;
    gridtest::GridTypesTest::TearDown();
  }
  static TK_UDFieldsDescr* CellDescr() { return K_GetTypeDescr(TypeOf("TCellRec").TypeCode); }
  static int32_t FieldIndex(const char* name) { return CellDescr()->IndexOfField(name); }
  // n records in slot, a frame over them with fields as columns.
  void Prepare(TK_FRAData& data, int32_t n, TK_RAFrModeFlags add = {K_ramFieldsInCols}) {
    records = K_RCreateByTypeCode(n, 0, TK_SPLDataType(TypeOf("TCellRec").TypeCode, 0));
    K_PutRArrayAt(slot, records);
    data.PrepFrameByFields({}, add, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "Cells", "",
                           TK_SPLDataType(TypeOf("TCellRec").TypeCode, K_ffArray), slot);
  }
  // Puts a viewer and an editor object in slot 0 of a column (owned by the
  // column from now on) and points them at the frame.
  static void UseVE(TK_FrameRAEditCore& frame, int32_t field, TK_RAFViewer* viewer, TK_RAFEditor* editor,
                    const std::string& params = {}) {
    TK_RAFColumn& col = (*frame.Columns)[size_t(field)];
    if (col.VEList.empty()) col.VEList.resize(1);
    TK_RAFColVEAttrs& s = col.VEList[0];
    if (viewer) {
      viewer->Frame = &frame;
      viewer->SetContext(params);
      delete s.Viewer;
      s.Viewer = viewer;
    }
    if (editor) {
      editor->Frame = &frame;
      editor->SetContext(params);
      if (s.Editor && static_cast<TK_RAFViewer*>(s.Editor) != s.Viewer) delete s.Editor;
      s.Editor = editor;
      s.EditorCode = K_raeObject;
      col.Flags.Include(K_racUseVEList);
    }
  }
  static std::string StrOf(const void* p) {
    const p3::HRef r = K_LoadRef(p);
    return r ? std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string();
  }
};

}  // namespace celltest
