// Cell viewers and editors: the defaults by type with stub classes, named
// slots, the editor items of the context menu, the base viewer's texts and
// its drawing steps on a recording canvas, and the text contrast rule.
#include "grid_fixture.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// The frame side of the tests: modes, and the shared reference viewer.
struct TestHost : TK_RAFrameHost {
  TK_RAFrModeFlags modes;
  TK_RAFUDRefViewer1 ref;
  TestHost() {
    ref.Frame = this;
    ref.SetContext("@:");
  }
  const TK_RAFrModeFlags& GetModes() const override { return modes; }
  TK_RAFViewer* GetRefViewer() override { return &ref; }
};

struct Viewers : GridTypesTest {
  TK_RAFCArray cols;
  void TearDown() override {
    K_FreeRAFColumnsVEObjs(cols);
    GridTypesTest::TearDown();
  }
  TK_RAFColumn& Column(TK_SPLDataType type, const TK_RAFrModeFlags& modes = {}) {
    K_FreeRAFColumnsVEObjs(cols);
    cols.assign(1, TK_RAFColumn{});
    cols[0].Name = "C";
    K_InitRAFColumnByType(cols[0], type, modes, false);
    return cols[0];
  }
  static std::string EditorOf(const TK_RAFColVEAttrs& s) {
    if (s.EditorCode != K_raeObject) return std::to_string(s.EditorCode);
    return s.Editor->ClassName + "(" + ParamsOf(s.Editor) + ")";
  }
};

// Which editors land in which slot, by field type and by what is registered.
TEST_F(Viewers, DefaultEditorsByType) {
  struct Case {
    const char* what;
    std::vector<const char*> registered;
    TK_SPLDataType type;
    const char* slots;  // slots 0..2
    bool useList;
  };
  const TK_SPLDataType date(K_isTDate, 0), str(K_isString, 0), color(K_isColor, 0), ref(K_isUDRef, 0);
  const Case cases[] = {
      {"date", {"RAFDateTimePicEditor"}, date, "E:RAFDateTimePicEditor(-) E:RAFDateTimePicEditor(DateMode=0) 1", true},
      {"date, nothing registered", {}, date, "1 1 1", false},
      {"string, both", {"RAFSArrEditor", "NRAFCharCodesEditor"}, str,
       "1 E:RAFSArrEditor(-) E:NRAFCharCodesEditor(-)", true},
      {"string without RAFSArrEditor", {"NRAFCharCodesEditor"}, str, "1 E:NRAFCharCodesEditor(-) 1", true},
      {"colour without NRAFColorVEditor", {"RAFColorEditor"}, color, "E:RAFColorEditor(-) 1 1", true},
      {"reference", {"RAFUDRef", "NRAFUDRefEditor"}, ref, "E:RAFUDRef(@:) E:NRAFUDRefEditor(-) 1", true},
      {"reference without RAFUDRef", {"NRAFUDRefEditor"}, ref, "E:NRAFUDRefEditor(-) 1 1", true},
      {"integer without NScalVEditor", {}, TK_SPLDataType(K_isInteger, 0), "1 1 1", false},
      {"array of colours: none", {"NRAFColorVEditor"}, TK_SPLDataType(K_isColor, K_ffArray), "0 0 0", true},
  };
  for (const Case& c : cases) {
    K_ClearRAFVERegistries();
    for (const char* n : c.registered) K_RegRAFEditorClass<StubEditor>(n, std::string("E:") + n);
    TK_RAFColumn& col = Column(c.type);
    const std::string got = EditorOf(col.VEList[0]) + " " + EditorOf(col.VEList[1]) + " " + EditorOf(col.VEList[2]);
    EXPECT_EQ(got, c.slots) << c.what;
    EXPECT_EQ(col.Flags.Has(K_racUseVEList), c.useList) << c.what;
    EXPECT_EQ(col.VEList[3].EditorCode, K_raeInline) << c.what;
  }
}

// Names: the two codes, a registered class (replacing the old object), an
// unknown name that changes nothing; parameters from the slot.
TEST_F(Viewers, SlotsByName) {
  RegisterStubs({"RAFTestViewer"}, {"RAFTestEditor"});
  TK_RAFColVEAttrs s;
  s.EditorParams = "p";
  EXPECT_TRUE(K_SetRAFVEEditorByName("C", "RAFTestEditor", s, nullptr));
  ASSERT_NE(s.Editor, nullptr);
  EXPECT_EQ(ParamsOf(s.Editor), "p");
  TK_RAFEditor* first = s.Editor;
  EXPECT_FALSE(K_SetRAFVEEditorByName("C", "Unknown", s, nullptr));
  EXPECT_EQ(s.Editor, first);
  EXPECT_EQ(s.EditorCode, K_raeObject);
  EXPECT_TRUE(K_SetRAFVEEditorByName("C", "noeditor", s, nullptr));
  EXPECT_EQ(s.EditorCode, K_raeNoEditor);
  EXPECT_EQ(s.Editor, nullptr);
  EXPECT_TRUE(K_SetRAFVEEditorByName("C", "InlineEditor", s, nullptr));
  EXPECT_EQ(s.EditorCode, K_raeInline);
  EXPECT_FALSE(K_SetRAFVEViewerByName("C", "Unknown", s, nullptr));
  EXPECT_EQ(s.Viewer, nullptr);
  EXPECT_TRUE(K_SetRAFVEViewerByName("C", "raftestviewer", s, nullptr));  // names ignore case
  EXPECT_EQ(ParamsOf(s.Viewer), "-");
  TK_RAFColumn c;
  c.VEList.push_back(std::move(s));
  K_FreeRAFColumnVEObjs(c);
  EXPECT_EQ(c.VEList[0].Viewer, nullptr);
}

// Slot items with their key hints (tags 0..3), the type editors not yet in
// a slot (100 + k), the system editor once, the attributes editor.
TEST_F(Viewers, EditorMenuItems) {
  RegisterStubs({}, {"RAFUDRARef", "RAFVArrayEditor", "NRAFUDRefEditor"});
  const std::string inl = p3::Ru("Редактировать как строку ..."), sys = p3::Ru("Системный редактор ...");
  struct Case {
    TK_SPLDataType type;
    bool hasValue, attrs;
    std::vector<std::pair<std::string, int32_t>> items;
  };
  const int32_t enumCode = TypeOf("TGColour").TypeCode;
  const Case cases[] = {
      {TK_SPLDataType(K_isDouble, K_ffVArray), true, false,
       {{inl + "   (Enter)", 0},
        {"E:RAFUDRARef   (Shift+Enter )", 1},
        {"E:RAFVArrayEditor", 100},
        {"E:NRAFUDRefEditor", 101}}},
      {TK_SPLDataType(K_isDouble, K_ffVArray), false, false,
       {{inl + "   (Enter)", 0}, {"E:RAFUDRARef   (Shift+Enter )", 1}, {"E:RAFVArrayEditor", 100}}},
      {TK_SPLDataType(enumCode, 0), false, false, {{sys + "   (Enter)", 0}, {inl + "   (Shift+Ctrl+Enter)", 3}}},
      {TK_SPLDataType(K_isDouble, K_ffArray), false, true,
       {{sys + "   (Enter)", 0}, {inl + "   (Shift+Ctrl+Enter)", 3}, {p3::Ru("Редактор атрибутов по умолчанию ..."), 4}}},
  };
  for (const Case& c : cases) {
    TK_RAFColumn& col = Column(c.type);
    std::vector<TK_RAFEditor*> typeEditors;
    std::vector<std::pair<std::string, int32_t>> got;
    for (const TK_RAFEditorMenuItem& i : K_BuildRAFEditorMenuItems(col, c.hasValue, c.attrs, typeEditors))
      got.emplace_back(i.Caption, i.Tag);
    EXPECT_EQ(got, c.items) << K_GetSPLTypeName(c.type);
    for (TK_RAFEditor* e : typeEditors) delete e;
  }
}

// The texts of the base viewer, by type and column flags.
TEST_F(Viewers, BaseTexts) {
  TestHost host;
  TK_RAFViewer v;
  v.Frame = &host;
  auto* obj = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, TK_SPLDataType(K_isDouble, 0));
  obj->RefCounter = 1;
  obj->ObjName = "Obj";
  TK_RArray* three = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isDouble, 0));
  TK_RArray* matrix = K_RCreateByTypeCode(8, 0, TK_SPLDataType(K_isDouble, 0));
  matrix->ASetColsRows(2, 4);
  uint8_t slot[4];

  struct Case {
    const char* what;
    TK_SPLDataType type;
    uint32_t flags;  // column flags
    std::function<void()> fill;
    const char* text;
    int32_t align;  // 0: left as it was
  };
  const TK_SPLDataType setT = TypeOf("TGFlags"), enumT = TypeOf("TGColour"), recT = TypeOf("TGridRec");
  auto put = [&](const void* p) { K_PutRArrayAt(slot, static_cast<const TK_RArray*>(p)); };
  const Case cases[] = {
      {"empty set", setT, 0, [&] { std::memset(slot, 0, 4); }, "[]", 0},
      {"set with a bit", setT, 0, [&] { slot[0] = 4; }, "[...]", 0},
      {"enumeration", enumT, 0, [&] { slot[0] = 1; }, "gcGreen", 0},
      {"integer", TK_SPLDataType(K_isInteger, 0), 0, [&] { int32_t v = 42; std::memcpy(slot, &v, 4); }, "42", 0},
      {"separator", TK_SPLDataType(K_isInteger, 0), 1u << K_racSeparator, [] {}, "", 0},
      {"switch", TK_SPLDataType(K_isInteger, 0), 1u << K_racSwitchBits, [] {}, "", 0},
      {"array of 3", TK_SPLDataType(K_isDouble, K_ffArray), 0, [&] { put(three); }, " ... (3)", 3},
      {"matrix 2 x 4", TK_SPLDataType(K_isDouble, K_ffArray), 0, [&] { put(matrix); }, " ... (2,4)", 3},
      {"no array", TK_SPLDataType(K_isDouble, K_ffArray), 0, [&] { put(nullptr); }, " ... ( )", 3},
      {"own variable array", TK_SPLDataType(K_isDouble, K_ffVArray), 0, [&] { put(three); }, " ... (3) ^", 3},
      {"another object's array", TK_SPLDataType(K_isDouble, K_ffVArray), 0, [&] { K_PutUDRefAt(slot, obj); },
       "Obj ->  ... (2) ^", 3},
      {"record with its type", recT, 1u << K_racShowTypeName, [] {}, "(TGridRec) ...", 3},
      {"reference", TK_SPLDataType(K_isUDRef, 0), 0, [&] { K_PutUDRefAt(slot, obj); }, "Obj", 1},
      {"no reference", TK_SPLDataType(K_isUDRef, 0), 0, [&] { K_PutUDRefAt(slot, nullptr); }, "*", 1},
  };
  for (const Case& c : cases) {
    TK_RAFColumn col;
    col.FieldType = c.type;
    col.Flags.Bits = c.flags;
    c.fill();
    std::string text;
    uint8_t align = 0;
    v.GetText(slot, col, text, &align, 1, 1);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(align, c.align) << c.what;
  }
  TK_RAFColumn col;
  col.FieldType = TK_SPLDataType(K_isInteger, 0);
  std::string text;
  v.GetText(nullptr, col, text, nullptr, 1, 1);
  EXPECT_EQ(text, "");
  v.UseFixedText = 1;
  v.FixedText = "fixed";
  v.GetText(slot, col, text, nullptr, 1, 1);
  EXPECT_EQ(text, "fixed");
  v.SetContext("");
  EXPECT_EQ(v.UseFixedText, 0);
  TK_RArray::ARelease(three);
  TK_RArray::ARelease(matrix);
  TN_UDBase::ReleaseRef(obj);
}

TEST(ViewerColours, ContrastWithTheBackground) {
  struct Case {
    int32_t bg, text;
  };
  for (const Case& c : {Case{0xFFFFFF, 0}, Case{0x808080, 0xFFFFFF}, Case{0x000000, 0xFFFFFF},
                        Case{0xA8A8A8, 0xFFFFFF}, Case{0xA9A9A9, 0}, Case{0x0000FF, 0xFFFFFF}})
    EXPECT_EQ(K_ContrastTextColor(c.bg), c.text) << std::hex << c.bg;
}

// What the base viewer draws: fill, edge line by orientation, the tick of a
// switch cell, the text colour and the icon's room.
struct RecordingCanvas : TK_RAFCanvas {
  std::vector<std::string> calls;
  void FillRect(const TK_RAFRect& r, int32_t color) override {
    calls.push_back(p3::Format("fill %d,%d,%d,%d %x", r.Left, r.Top, r.Right, r.Bottom, color));
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t color) override {
    calls.push_back(p3::Format("line %d,%d-%d,%d w%d %x", x1, y1, x2, y2, width, color));
  }
  void Text(const TK_RAFRect& r, const std::string& text, int32_t hAlign, int32_t vAlign, int32_t color,
            int32_t margin) override {
    calls.push_back(p3::Format("text %d '%s' h%d v%d %x m%d", r.Left, text, hAlign, vAlign, color, margin));
  }
  void Icon(int32_t index, int32_t x, int32_t yCentre) override {
    calls.push_back(p3::Format("icon %d %d,%d", index, x, yCentre));
  }
  int32_t BrushColor() const override { return 0xF0F0F0; }
};

TEST(ViewerDrawing, CellSteps) {
  TestHost host;
  TK_RAFViewer v;
  v.Frame = &host;
  const TK_RAFRect r{10, 20, 60, 41};
  int32_t value = 6;
  struct Case {
    const char* what;
    bool fieldsInCols;
    TK_RAFColumn col;
    int32_t state;
    std::vector<std::string> calls;
  };
  TK_RAFColumn plain;
  plain.FieldType = TK_SPLDataType(K_isInteger, 0);
  TK_RAFColumn lined = plain;
  lined.LineWidth = 3;
  lined.LineColor = 0xFF;
  TK_RAFColumn coloured = plain;
  coloured.Flags.Include(K_racUseColors);
  coloured.BgColor = 0x202020;
  coloured.Align = 0x12;
  TK_RAFColumn tick = plain;
  tick.Flags.Include(K_racSwitchBits);
  tick.SwitchMask = 2;
  TK_RAFColumn noTick = tick;
  noTick.SwitchMask = 8;
  TK_RAFColumn textColour = coloured;
  textColour.TextColor = 0x00FF00;
  const Case cases[] = {
      {"plain", true, plain, 0, {"fill 10,20,60,41 F0F0F0", "text 10 '6' h3 v2 0 m4"}},
      {"edge line, fields as columns", true, lined, 0,
       {"fill 10,20,60,41 F0F0F0", "line 58,20-58,39 w3 FF", "text 10 '6' h3 v2 0 m4"}},
      {"edge line, fields as rows", false, lined, 0,
       {"fill 10,20,60,41 F0F0F0", "line 10,39-58,39 w3 FF", "text 10 '6' h3 v2 0 m4"}},
      {"dark background: white text", true, coloured, 0, {"fill 10,20,60,41 202020", "text 10 '6' h2 v1 FFFFFF m4"}},
      {"own text colour", true, textColour, 0, {"fill 10,20,60,41 202020", "text 10 '6' h2 v1 FF00 m4"}},
      {"own text colour, selected", true, textColour, 1,
       {"fill 10,20,60,41 202020", "text 10 '6' h2 v1 FFFFFF m4"}},
      {"tick", true, tick, 0, {"fill 10,20,60,41 F0F0F0", "line 35,37-32,31 w2 0", "line 35,37-40,27 w2 0"}},
      {"no tick", true, noTick, 0, {"fill 10,20,60,41 F0F0F0"}},
  };
  for (const Case& c : cases) {
    host.modes = c.fieldsInCols ? TK_RAFrModeFlags{K_ramFieldsInCols} : TK_RAFrModeFlags{};
    RecordingCanvas canvas;
    TK_RAFColumn col = c.col;
    v.DrawCell(&value, col, canvas, c.state, r, 1, 1);
    EXPECT_EQ(canvas.calls, c.calls) << c.what;
  }
  // an icon shifts the text by the icon width
  K_RAFIconList() = {16, 100};
  struct IconViewer : TK_RAFViewer {
    void GetText(const void*, TK_RAFColumn&, std::string& text, uint8_t*, int32_t, int32_t) override {
      text = "x";
      IconIndex = 5;
      SetIconWidth();
    }
  } iv;
  iv.Frame = &host;
  RecordingCanvas canvas;
  TK_RAFColumn col = plain;
  iv.DrawCell(&value, col, canvas, 0, r, 1, 1);
  K_RAFIconList() = {};
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"fill 10,20,60,41 F0F0F0", "icon 5 11,30", "text 28 'x' h3 v2 0 m4"}));
}

}  // namespace

namespace {

// Reference viewers: the object's name by the name mode, or with the path
// flag its path from the root, "*" for none; the root is the object at the
// root path, else the current archive, else ("@:") the global root.
TEST_F(Viewers, ReferenceNamesAndPaths) {
  auto* arch = new TN_UDBase;
  arch->ObjName = "Arch";
  auto* folder = new TN_UDBase;
  folder->ObjName = "F";
  auto* obj = new TN_UDBase;
  obj->ObjName = "O";
  obj->SetUName("Oh", 1);
  auto* bare = new TN_UDBase;
  bare->ObjName = "Bare";
  root->AddOneChild(arch);
  arch->AddOneChild(folder);
  folder->AddOneChild(obj);
  folder->AddOneChild(bare);
  TN_UDBase* savedArchive = K_CurArchive;
  TK_RAFColumn& col = Column(TK_SPLDataType(K_isUDRef, 0));
  uint8_t field[4] = {0, 0, 0, 0}, empty[4] = {0, 0, 0, 0};
  const std::string fromArch = obj->GetPathFromRoot(arch, 0, 0x18);
  const std::string fromRoot = obj->GetPathFromRoot(root, 0, 0x18);
  ASSERT_NE(fromArch, fromRoot);
  struct Case {
    const char* params;
    TN_UDBase* current;  // the current archive
    TN_UDBase* held;
    std::string text;
  };
  const Case cases[] = {
      {"", arch, obj, "O"},
      {"* 1", arch, obj, "Oh"},
      {"* 2", arch, obj, "Oh"},
      {"* 1", arch, bare, "*"},  // no alias: nothing to show
      {"* 2", arch, bare, "Bare"},
      {"@: 0 1", arch, obj, fromArch},
      {"@: 0 1", nullptr, obj, fromRoot},
      {"@: 0 0", nullptr, obj, "O"},
      {"@: 1 1", arch, obj, obj->GetPathFromRoot(arch, 1, 0x18)},
      {"NoSuchPath 0 1", arch, obj, fromArch},
      {"@: 0 1", arch, nullptr, "*"},
  };
  for (const Case& c : cases) {
    K_CurArchive = c.current;
    TK_RAFUDRefViewer v;
    v.SetContext(c.params);
    K_PutUDRefAt(field, c.held);
    std::string text;
    uint8_t align = 0;
    v.GetText(field, col, text, &align, 0, 0);
    EXPECT_EQ(text, c.text) << c.params << " " << (c.held ? c.held->ObjName.str() : "nil");
    EXPECT_EQ(align, 1) << c.params;
    EXPECT_EQ(v.IconIndex, 0);
  }
  // the second viewer: alias or name, with the object's icon
  K_CurArchive = arch;
  TK_RAFUDRefViewer1 v1;
  v1.SetContext("@:");
  EXPECT_EQ(v1.NameMode, 2);
  K_PutUDRefAt(field, bare);
  std::string text;
  v1.GetText(field, col, text, nullptr, 0, 0);
  EXPECT_EQ(text, "Bare");
  EXPECT_EQ(v1.IconIndex, bare->GetImgInd());
  v1.GetText(empty, col, text, nullptr, 0, 0);
  EXPECT_EQ(text, "*");
  K_CurArchive = savedArchive;
}

}  // namespace
