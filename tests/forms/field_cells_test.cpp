// The window-free cell viewers and editors over a frame of fixture records:
// colour swatches and stripes against control pixels built from the
// drawing rules, the switch-enabling viewer, record templates, record-array
// objects seen and edited through inner viewers and editors, the class
// editor of an object, and the parameter tokens.
#include "forms/field_cells.h"

#include <gtest/gtest.h>

#include <memory>

#include "cell_fixture.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

using namespace celltest;

namespace {

constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBrush = 0xFFFFFF;

// Records the data and the column type an inner viewer or editor got.
struct SpyViewer : TK_RAFViewer {
  static inline const void* LastData = nullptr;
  static inline TK_SPLDataType LastType;
  static inline std::string Params;
  void SetContext(std::string_view p) override { Params = std::string(p); }
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t*, int32_t, int32_t) override {
    LastData = data;
    LastType = column.FieldType;
    text = "spy";
  }
};
struct SpyEditor : TK_RAFEditor1 {
  static inline void* LastData = nullptr;
  static inline TK_SPLDataType LastType;
  static inline bool Answer = true;
  static inline int Calls = 0;
  bool Edit(void* data) override {
    ++Calls;
    LastData = data;
    auto* f = K_RAFCoreFrame(this);
    LastType = f->ColumnAt(f->CurDataCol)->FieldType;
    return Answer;
  }
};

struct FieldCells : CellTypesTest {
  std::unique_ptr<TK_FrameRAEditCore> framePtr = std::make_unique<TK_FrameRAEditCore>();
  std::unique_ptr<TK_FRAData> dataPtr = std::make_unique<TK_FRAData>(framePtr.get());
  TK_FrameRAEditCore& frame = *framePtr;
  TK_FRAData& data = *dataPtr;
  void TearDown() override {
    dataPtr.reset();
    framePtr.reset();
    CellTypesTest::TearDown();
  }
  void* Cell(const char* field, int32_t rec) { return frame.CellPtr(FieldIndex(field), rec); }
  TK_RAFColumn& Col(const char* field) { return (*frame.Columns)[size_t(FieldIndex(field))]; }
  void SetCur(const char* field, int32_t rec) {
    frame.CurDataCol = FieldIndex(field);
    frame.CurDataRow = rec;
  }
};

TEST(RAFParamTokens, BlanksSeparateQuotesGroupRestKeepsTheTail) {
  TK_RAFParamTokens t(R"(Switch  "two words" 3 RAFRecord #X and more)");
  EXPECT_EQ(t.Next(), "Switch");
  EXPECT_EQ(t.Next(), "two words");
  EXPECT_EQ(t.Next(), "3");
  EXPECT_EQ(t.Next(), "RAFRecord");
  EXPECT_EQ(t.Rest(), "#X and more");
  EXPECT_EQ(t.Next(), "#X");
  EXPECT_EQ(t.Next(), "and");
  EXPECT_EQ(t.Next(), "more");
  EXPECT_FALSE(t.HasMore());
  EXPECT_EQ(t.Next(), "");
  EXPECT_EQ(t.Rest(), "");
}

TEST(RAFColorStripes, StripesOverlapByOnePixelAndEndAtTheRightEdge) {
  struct Case {
    int32_t left, width, n;
    std::vector<std::pair<int32_t, int32_t>> spans;
  };
  for (const Case& c : {Case{0, 31, 3, {{0, 10}, {9, 21}, {20, 31}}}, Case{5, 10, 1, {{5, 15}}},
                        Case{0, 10, 4, {{0, 3}, {2, 5}, {4, 8}, {7, 10}}}, Case{0, 31, 0, {}}}) {
    const std::vector<TK_RAFRect> s = K_RAFColorStripes({c.left, 2, c.left + c.width, 20}, c.n);
    ASSERT_EQ(s.size(), c.spans.size()) << c.n;
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].Left, c.spans[i].first) << c.n << " stripe " << i;
      EXPECT_EQ(s[i].Right, c.spans[i].second) << c.n << " stripe " << i;
      EXPECT_EQ(s[i].Top, 2);
      EXPECT_EQ(s[i].Bottom, 20);
    }
  }
}

// Three colours in a cell 31 pixels wide: stripes of about 10 pixels with
// the column's text colour as outline, shared where they overlap.
TEST_F(FieldCells, ColorArrayStripesAgainstControlPixels) {
  Prepare(data, 1);
  TK_RArray* a = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isColor, 0));
  const int32_t cs[3] = {kRed, kGreen, -1};
  for (int i = 0; i < 3; ++i) std::memcpy(a->ElemPtr(i), &cs[i], 4);
  K_PutRArrayAt(Cell("Colours", 0), a);
  TK_RAFColorArrayViewer v;
  v.Frame = &frame;
  TK_RAFColumn& col = Col("Colours");
  col.TextColor = kBlue;
  PixelCanvas canvas(31, 8, kBrush);
  v.DrawCell(Cell("Colours", 0), col, canvas, 0, {0, 0, 31, 8}, 0, 0);
  // control: outline columns 0, 9, 20, 30 and rows 0 and 7; insides red,
  // green and the grid's own colour for the negative one
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 31; ++x) {
      int32_t want = x < 9 ? kRed : x < 20 ? kGreen : kBrush;
      if (y == 0 || y == 7 || x == 0 || x == 9 || x == 20 || x == 30) want = kBlue;
      ASSERT_EQ(canvas.At(x, y), want) << x << "," << y;
    }
  std::string text = "?";
  v.GetText(Cell("Colours", 0), col, text, nullptr, 0, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(canvas.Texts, 0);

  // stripes narrower than 3 pixels are outlined in their own colour
  // (3 pixels: stripes [0,1), [0,2) and [1,3), each drawn over the last)
  PixelCanvas narrow(3, 4, kBrush);
  v.DrawCell(Cell("Colours", 0), col, narrow, 0, {0, 0, 3, 4}, 0, 0);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(narrow.At(0, y), kGreen) << y;
    EXPECT_EQ(narrow.At(1, y), kBrush) << y;
    EXPECT_EQ(narrow.At(2, y), kBrush) << y;
  }

  // an empty array draws as the base: the cell filled, a summary text
  K_PutRArrayAt(Cell("Colours", 0), nullptr);
  TK_RArray::ARelease(a);
  PixelCanvas empty(31, 8, kBrush);
  v.DrawCell(Cell("Colours", 0), col, empty, 0, {0, 0, 31, 8}, 0, 0);
  EXPECT_EQ(empty.At(15, 4), kBrush);
  EXPECT_EQ(empty.Texts, 1);
}

TEST_F(FieldCells, ColorViewerFillsTheCellWithTheValue) {
  Prepare(data, 1);
  const int32_t c = 0x123456;
  std::memcpy(Cell("Colour", 0), &c, 4);
  TK_RAFColorViewer v;
  v.Frame = &frame;
  TK_RAFColumn& col = Col("Colour");
  ASSERT_FALSE(col.Flags.Has(K_racUseColors));
  PixelCanvas canvas(20, 6, kBrush);
  v.DrawCell(Cell("Colour", 0), col, canvas, 0, {0, 0, 20, 6}, 0, 0);
  EXPECT_EQ(canvas.At(0, 0), c);
  EXPECT_EQ(canvas.At(19, 5), c);
  EXPECT_EQ(col.BgColor, c);
  EXPECT_TRUE(col.Flags.Has(K_racUseColors));
  // another column type draws as the base with the brush
  PixelCanvas other(20, 6, kBrush);
  TK_RAFColumn& text = Col("Text");
  v.DrawCell(Cell("Text", 0), text, other, 0, {0, 0, 20, 6}, 0, 0);
  EXPECT_EQ(other.At(5, 3), kBrush);
}

// The switch of the first record enables or disables the column; the row
// of the cell asked about does not matter.
TEST_F(FieldCells, SwitchEnablingFollowsTheFirstRecord) {
  struct CountingFrame : TK_FrameRAEditCore {
    int repaints = 0;
    void Repaint() override { ++repaints; }
  } f;
  TK_FRAData d(&f);
  Prepare(d, 2);
  K_RegRAFViewerClass<SpyViewer>("SpyViewer", "SpyViewer");
  auto* v = new TK_RAFSwitchEnablingViewer;
  UseVE(f, FieldIndex("Text"), v, new TK_RAFEditor1, "Switch 1 2 SpyViewer inner params");
  EXPECT_EQ(v->SwitchName, "Switch");
  EXPECT_EQ(v->Min, 1);
  EXPECT_EQ(v->Max, 2);
  ASSERT_NE(v->Inner, nullptr);
  EXPECT_EQ(SpyViewer::Params, "inner params");
  const int32_t text = FieldIndex("Text");
  TK_RAFColumn& col = (*f.Columns)[size_t(text)];
  auto* sw0 = static_cast<uint8_t*>(f.CellPtr(FieldIndex("Switch"), 0));
  auto* sw1 = static_cast<uint8_t*>(f.CellPtr(FieldIndex("Switch"), 1));
  struct Step {
    uint8_t first, second;
    bool disabled;
    int repaints;
  };
  for (const Step& s : {Step{5, 1, true, 1}, Step{0, 2, true, 1}, Step{1, 9, false, 2}, Step{2, 0, false, 2},
                        Step{3, 1, true, 3}}) {
    *sw0 = s.first;
    *sw1 = s.second;
    EXPECT_TRUE(v->IfUseViewer(text, 1, col)) << int(s.first);
    EXPECT_EQ(col.Flags.Has(K_racDisabled), s.disabled) << int(s.first);
    EXPECT_EQ(f.repaints, s.repaints) << int(s.first);
    EXPECT_EQ(col.VEList[0].Editor->CanUseEditor(text, 1, col), !s.disabled) << int(s.first);
  }
  // without an inner viewer the frame draws with its default
  TK_RAFSwitchEnablingViewer bare;
  bare.Frame = &f;
  bare.SetContext("Switch 3");
  EXPECT_EQ(bare.Max, 3);
  EXPECT_FALSE(bare.IfUseViewer(text, 0, col));
  EXPECT_FALSE(col.Flags.Has(K_racDisabled));
  // an unknown switch column leaves the flag alone
  TK_RAFSwitchEnablingViewer lost;
  lost.Frame = &f;
  lost.SetContext("Nowhere 7 7");
  *sw0 = 0;
  lost.IfUseViewer(text, 0, col);
  EXPECT_FALSE(col.Flags.Has(K_racDisabled));
}

TEST_F(FieldCells, RecordTemplate) {
  Prepare(data, 1);
  void* p = Cell("Point", 0);
  const int32_t xy[2] = {3, -4};
  std::memcpy(p, xy, 8);
  TK_RAFColumn& col = Col("Point");
  struct Case {
    const char* params;
    const char* text;
  };
  for (const Case& c : {Case{"( #X , #Y )", "( 3 , -4 )"}, Case{"#Y", "-4"}, Case{"#Missing #X", "#Missing 3"},
                        Case{R"("x is" #X)", "x is 3"}}) {
    TK_RAFRecViewer v;
    v.Frame = &frame;
    v.SetContext(c.params);
    std::string text;
    v.GetText(p, col, text, nullptr, 0, 0);
    EXPECT_EQ(text, c.text) << c.params;
  }
  // no template, or a base type: the base text
  TK_RAFRecViewer none, base;
  none.Frame = base.Frame = &frame;
  base.SetContext("#X");
  std::string t1, t2, t3;
  none.GetText(p, col, t1, nullptr, 0, 0);
  TK_RAFViewer plain;
  plain.Frame = &frame;
  plain.GetText(p, col, t2, nullptr, 0, 0);
  EXPECT_EQ(t1, t2);
  std::string err;
  K_SPLValueFromString(Cell("Text", 0), "abc", err, TK_SPLDataType(K_isString, 0));
  base.GetText(Cell("Text", 0), Col("Text"), t3, nullptr, 0, 0);
  EXPECT_EQ(t3, "abc");
}

// A field holding a record-array object: the inner viewer and editor see
// the object's array with the array's type, the column's type comes back
// afterwards, and an edit marks the object changed.
TEST_F(FieldCells, RecordArrayObjectsThroughInnerViewerAndEditor) {
  Prepare(data, 2);
  K_RegRAFViewerClass<SpyViewer>("SpyViewer", "SpyViewer");
  K_RegRAFEditorClass<SpyEditor>("SpyEditor", "SpyEditor");
  auto* obj = new TK_UDRArray;
  obj->RefCounter = 1;
  obj->InitByType(2, false, TK_SPLDataType(TypeOf("TCellPoint").TypeCode, 0));
  ASSERT_TRUE(K_SetUDRefField(Cell("Ref", 0), obj, true));
  const TK_SPLDataType refType = Col("Ref").FieldType;
  const TK_SPLDataType arrType(TypeOf("TCellPoint").TypeCode, K_ffArray);

  auto* v = new TK_RAFUDRAViewer;
  auto* e = new TK_RAFUDRAEditor;
  UseVE(frame, FieldIndex("Ref"), v, nullptr, "SpyViewer a b");
  UseVE(frame, FieldIndex("Ref"), nullptr, e, "SpyEditor");
  EXPECT_EQ(SpyViewer::Params, "a b");
  std::string text;
  v->GetText(Cell("Ref", 0), Col("Ref"), text, nullptr, 0, FieldIndex("Ref"));
  EXPECT_EQ(text, "spy");
  EXPECT_EQ(SpyViewer::LastData, K_UDRArraySlot(obj));
  EXPECT_EQ(SpyViewer::LastType.TypeCode, arrType.TypeCode);
  EXPECT_EQ(SpyViewer::LastType.TypeFlags & K_ffLowMask, uint32_t(K_ffArray));
  EXPECT_EQ(Col("Ref").FieldType.TypeCode, refType.TypeCode);

  SetCur("Ref", 0);
  obj->ClassFlags &= ~uint32_t(K_ChangedSubTreeBit);
  struct Case {
    bool answer, marked;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SpyEditor::Answer = c.answer;
    EXPECT_EQ(e->Edit(Cell("Ref", 0)), c.answer);
    EXPECT_EQ(SpyEditor::LastData, K_UDRArraySlot(obj));
    EXPECT_EQ(SpyEditor::LastType.TypeCode, arrType.TypeCode);
    EXPECT_EQ((obj->ClassFlags & K_ChangedSubTreeBit) != 0, c.marked);
    EXPECT_EQ(Col("Ref").FieldType.TypeCode, refType.TypeCode);
  }
  // a field without an object is shown as the base shows it
  SpyViewer::LastData = nullptr;
  std::string baseText;
  TK_RAFViewer base;
  base.Frame = &frame;
  base.GetText(Cell("Ref", 1), Col("Ref"), baseText, nullptr, 1, FieldIndex("Ref"));
  v->GetText(Cell("Ref", 1), Col("Ref"), text, nullptr, 1, FieldIndex("Ref"));
  EXPECT_EQ(text, baseText);
  EXPECT_EQ(SpyViewer::LastData, nullptr);
  K_SetUDRefField(Cell("Ref", 0), nullptr, true);
  TN_UDBase::ReleaseRef(obj);
}

// "RAFUDBase" opens the editor registered under the class tag of the
// object; none registered, or no object: false.
TEST_F(FieldCells, ClassEditorByTheObjectsTag) {
  Prepare(data, 2);
  auto* obj = new TK_UDRArray;
  obj->RefCounter = 1;
  ASSERT_TRUE(K_SetUDRefField(Cell("Ref", 0), obj, true));
  auto* e = new TK_RAFUDEditor;
  UseVE(frame, FieldIndex("Ref"), nullptr, e);
  SetCur("Ref", 0);
  SpyEditor::Calls = 0;
  SpyEditor::Answer = true;
  EXPECT_FALSE(e->Edit(Cell("Ref", 0)));  // nothing registered for the tag yet
  const std::string tag = K_UDClassNames[obj->CI()];
  ASSERT_FALSE(tag.empty());
  K_RegRAFEditorClass<SpyEditor>(tag, "SpyEditor");
  EXPECT_TRUE(e->Edit(Cell("Ref", 0)));
  EXPECT_EQ(SpyEditor::Calls, 1);
  EXPECT_EQ(SpyEditor::LastData, Cell("Ref", 0));
  EXPECT_EQ(e->InnerTag, tag);
  TK_RAFEditor* first = e->Inner;
  SpyEditor::Answer = false;
  EXPECT_FALSE(e->Edit(Cell("Ref", 0)));
  EXPECT_EQ(e->Inner, first);  // kept for the same class
  SetCur("Ref", 1);
  EXPECT_FALSE(e->Edit(Cell("Ref", 1)));  // no object
  EXPECT_EQ(SpyEditor::Calls, 2);
  K_SetUDRefField(Cell("Ref", 0), nullptr, true);
  TN_UDBase::ReleaseRef(obj);
}

}  // namespace
