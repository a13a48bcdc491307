// The drawing side's field editors of the record-array grid: the measured
// sizes' texts and parsers, character codes, pen styles and numbers inside
// a string as plain functions; then the editors on a grid's cells: the
// texts of user parameters, fonts and shapes, inline edits that keep their
// units, the Boolean toggle, the values-in-string editor writing back into
// its string, the pen-style form, and their registration at start-up.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "comp/user_params.h"
#include "draw/font_objects.h"
#include "editor_forms_fixture.h"
#include "editors/ui/record_field_editors.h"
#include "editors/ui/value_editors.h"
#include "forms/field_cells.h"
#include "forms/hooks.h"
#include "tree/record_object.h"

using namespace edtest;

// ---------------------------------------------------------------- plain functions

TEST(FieldEditorTexts, MeasuredSizesToText) {
  TN_MScalSize s{};
  s.Value = 1234.567f;
  s.Unit = N_msuSpecial1;
  // The shortest decimal text of the float is expected, without the digits that come from its
  // binary rounding.
  EXPECT_EQ(N_MScalSizeToText(s), "1234.567 Special1");
  s.Value = 2.5f;
  s.Unit = 9;  // no such unit
  EXPECT_EQ(N_MScalSizeToText(s), "2.5 ??");

  // Equal units are written once at the end with a space between the values; different units
  // follow their own values, with a comma between the parts.
  const struct {
    float x, y;
    uint8_t ux, uy;
    const char* text;
  } points[] = {{1.5f, 2, N_msuMM, N_msuMM, "1.5 2 mm"},
                {1.5f, 2, N_msuMM, N_msuPixels, "1.5 mm, 2 Pixels"},
                {0.1f, -3, N_msuLSU, N_msuLSU, "0.1 -3 LSU"}};
  for (const auto& c : points) {
    TN_MPointSize p{};
    p.X = c.x;
    p.Y = c.y;
    p.UnitX = c.ux;
    p.UnitY = c.uy;
    EXPECT_EQ(N_MPointSizeToText(p), c.text);
  }
  // When all four units agree, two spaces stand before the shared unit, unlike the point's text.
  TN_MRectSize r{1, 2, 3, 4, N_msuMM, N_msuMM, N_msuMM, N_msuMM};
  EXPECT_EQ(N_MRectSizeToText(r), "1 2 3 4  mm");
  // One differing unit is enough to give every value its own, so Left and Right now show mm
  // separately.
  r.UnitTop = N_msuPercents;
  r.UnitBottom = N_msuUser;
  EXPECT_EQ(N_MRectSizeToText(r), "1 mm, 2 Percents, 3 mm, 4 User");
}

TEST(FieldEditorTexts, UnitNamesReadBackToTheirOwnCodes) {
  for (uint8_t u = 0; u < 7; ++u) {
    EXPECT_EQ(N_MSUnitFromText(N_MSUnitName(u)), u) << int(u);
    // without regard to case
    std::string lower = N_MSUnitName(u);
    // The cast to an unsigned byte is needed because std::tolower has undefined behaviour for
    // negative char values.
    for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
    EXPECT_EQ(N_MSUnitFromText(lower), u) << lower;
  }
  // other texts as the unit scanner reads them
  EXPECT_EQ(N_MSUnitFromText("pix"), N_msuPixels);
  EXPECT_EQ(N_MSUnitFromText("percent"), N_msuPercents);
  EXPECT_EQ(N_MSUnitFromText(""), N_msuLSU);
}

TEST(FieldEditorTexts, MeasuredSizesFromText) {
  TN_MScalSize s{};
  N_MScalSizeFromText("1234.567 Special1", s);
  EXPECT_FLOAT_EQ(s.Value, 1234.567f);
  EXPECT_EQ(s.Unit, N_msuSpecial1);
  // The same record is parsed into again, so both the value and the unit of the earlier text must
  // be replaced.
  N_MScalSizeFromText("7 mm", s);
  EXPECT_FLOAT_EQ(s.Value, 7);
  EXPECT_EQ(s.Unit, N_msuMM);

  // A single unit at the end covers both numbers, and with no unit both codes are 0. No comma is
  // needed between the parts on input.
  const struct {
    const char* text;
    float x, y;
    uint8_t ux, uy;
  } points[] = {{"1 2", 1, 2, 0, 0},
                {"1 2 mm", 1, 2, N_msuMM, N_msuMM},
                {"1 mm 2 Pixels", 1, 2, N_msuMM, N_msuPixels},
                {"3.5 User -1 Percents", 3.5f, -1, N_msuUser, N_msuPercents}};
  for (const auto& c : points) {
    TN_MPointSize p{};
    p.UnitX = p.UnitY = 3;  // zeroed by the parser
    N_MPointSizeFromText(c.text, p);
    EXPECT_FLOAT_EQ(p.X, c.x) << c.text;
    EXPECT_FLOAT_EQ(p.Y, c.y) << c.text;
    EXPECT_EQ(p.UnitX, c.ux) << c.text;
    EXPECT_EQ(p.UnitY, c.uy) << c.text;
  }

  // The number of tokens picks the reading: four are bare values, five are values with a shared
  // unit, eight are pairs of value and unit. With six or seven, the first four count and the rest
  // is dropped.
  const struct {
    const char* text;
    float v[4];
    uint8_t u[4];
  } rects[] = {{"1 2 3 4", {1, 2, 3, 4}, {0, 0, 0, 0}},
               {"1 2 3 4 mm", {1, 2, 3, 4}, {1, 1, 1, 1}},
               {"1 2 3 4 5 6", {1, 2, 3, 4}, {0, 0, 0, 0}},  // six tokens: four values without units
               {"1 2 3 4 5 6 7", {1, 2, 3, 4}, {0, 0, 0, 0}},
               {"1 mm 2 Pixels 3 Percents 4 User", {1, 2, 3, 4}, {1, 2, 3, 4}}};
  for (const auto& c : rects) {
    // Filled with 9 and 6, which no row expects, so a member the parser leaves alone shows up as a
    // failure.
    TN_MRectSize r{9, 9, 9, 9, 6, 6, 6, 6};
    N_MRectSizeFromText(c.text, r);
    const float got[4] = {r.Left, r.Top, r.Right, r.Bottom};
    const uint8_t gu[4] = {r.UnitLeft, r.UnitTop, r.UnitRight, r.UnitBottom};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(got[i], c.v[i]) << c.text << " " << i;
      EXPECT_EQ(gu[i], c.u[i]) << c.text << " " << i;
    }
  }
}

TEST(FieldEditorTexts, CharacterCodesBothWays) {
  // A, line feed, B: the line feed shown as the paragraph sign ends line 1.
  const std::string s = "A\nB";
  const std::string text = N_CharCodesToText(s);
  // Each character is followed by a dollar sign, two upper-case hex digits and a space. The line
  // feed also starts a new line of the text.
  EXPECT_EQ(text, "A$41 \xB6$0A \r\nB$42 ");
  EXPECT_EQ(N_CharCodesFromText(text), s);

  // The third string needs its explicit length of 4, since it begins with a zero byte that would
  // otherwise end it.
  const struct {
    std::string in;
  } rounds[] = {{""}, {"abc\r\ndef"}, {std::string("\0\x01\xFF$", 4)}, {"0123456789abcdefghij"}};
  for (const auto& c : rounds) EXPECT_EQ(N_CharCodesFromText(N_CharCodesToText(c.in)), c.in);
  // a line ends after twelve characters
  const std::string t = N_CharCodesToText("0123456789abcdef");
  // Twelve groups of five characters put the first line break at offset 60.
  EXPECT_EQ(t.find("\r\n"), std::string("0$30 1$31 2$32 3$33 4$34 5$35 6$36 7$37 8$38 9$39 a$61 b$62 ").size());
  // lower-case digits, "$$" and stray text
  EXPECT_EQ(N_CharCodesFromText("x$4a y $$ $$41 z$4"), "JA");
}

TEST(FieldEditorTexts, PenStyleSplitAndJoin) {
  // The fields are type, style, end cap and join. In 0x00012205 the type 1 sits in bits 16 to 19,
  // the join 2 in bits 12 and 13, the end cap 2 in bits 8 to 11 and the style 5 in the lowest
  // four. The last row fills every field, where the join reaches no more than 3.
  const struct {
    int32_t v;
    TN_PenStyleFields f;
  } cases[] = {{0, {0, 0, 0, 0}},
               {0x00010203, {1, 3, 2, 0}},
               {0x00012205, {1, 5, 2, 2}},
               {0x000F3F0F, {15, 15, 15, 3}}};
  for (const auto& c : cases) {
    const TN_PenStyleFields f = N_SplitPenStyle(c.v);
    EXPECT_EQ(f.PenType, c.f.PenType) << std::hex << c.v;
    EXPECT_EQ(f.Style, c.f.Style) << std::hex << c.v;
    EXPECT_EQ(f.EndCap, c.f.EndCap) << std::hex << c.v;
    EXPECT_EQ(f.Join, c.f.Join) << std::hex << c.v;
    EXPECT_EQ(N_JoinPenStyle(f), c.v);
  }
}

TEST(FieldEditorTexts, ValuesInsideAString) {
  std::vector<double> v;
  // Tokens are counted from 1, so first 2 and count 2 pick 1.5 and 2.5 out of the four tokens.
  ASSERT_TRUE(N_ValsFromStrTokens("a 1.5 2.5 b", 2, 2, v));
  EXPECT_EQ(v, (std::vector<double>{1.5, 2.5}));
  // The last argument is the number of decimals, which turns -1 into "-1.00".
  EXPECT_EQ(N_ValsToStrTokens("a 1.5 2.5 b", 2, {3.25, -1}, 2), "a 3.25 -1.00 b");
  // Just the tokens are replaced; the double space, the tab and the three spaces between them stay
  // as they were.
  EXPECT_EQ(N_ValsToStrTokens("a  1.5\t2.5   b", 2, {7, 8}, 0), "a  7\t8   b");
  // fewer tokens than asked: nothing
  EXPECT_FALSE(N_ValsFromStrTokens("a 1.5", 2, 2, v));
  EXPECT_FALSE(N_ValsFromStrTokens("a 1.5", 0, 1, v));
  // When the tokens asked for are not there, the text comes back unchanged, not partly written.
  EXPECT_EQ(N_ValsToStrTokens("a 1.5", 2, {1, 2}, 1), "a 1.5");
}

// ---------------------------------------------------------------- the editors on a grid

namespace {

struct FieldEditorsTest : EditorFormsTest {
  void SetUp() override {
    EditorFormsTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the work would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    for (const char* unit : {"N_Types.spl", "K_CSTypes.spl"}) {
      TK_UDUnit* u = nullptr;
      // The compile errors are collected in the fixture, so the assertion below can print the last
      // one.
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
      ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile(unit), u, false, false), K_splfCompiled)
          << unit << errors.last;
    }
    TK_UDUnit* u = nullptr;
    p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
    ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/editors/field_editor_values.spl", u, false, false),
              K_splfCompiled)
        << errors.last;
    N_RegisterAVREditors(3);
    // Two records, so the tests may use rows 0 and 1. The type is looked up by name, which is why
    // all the units are compiled before this.
    recs = K_RCreateByTypeCode(2, 0, TypeOf("TFEdRec"));
    K_PutRArrayAt(recSlot, recs);
  }
  void TearDown() override {
    // The forms have to go first, and their deferred deletes must run, because they were opened on
    // the array released below.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    // Taken from the slot rather than from recs, so the array released is the one the slot holds
    // now.
    if (TK_RArray* a = K_GetRArrayAt(recSlot)) TK_RArray::ARelease(a);
    // Clears the slot, so it does not keep the address of the released array.
    K_StoreRef(recSlot, 0);
    EditorFormsTest::TearDown();
  }
  uint8_t recSlot[4] = {0, 0, 0, 0};
  TK_RArray* recs = nullptr;

  // The grid cell of a field of record i: the editor form's working copy.
  uint8_t* RecField(int32_t i, const char* name) {
    // Needs an open form, so OpenRecs comes first. The column is found by name, which keeps the
    // tests independent of the field order.
    TK_FrameRAEdit* frame = form->RAEditFrame;
    return static_cast<uint8_t*>(frame->CellPtr(frame->IndexOfColumn(name), i));
  }
  TN_RAEditForm* form = nullptr;
  TN_RAEditForm* OpenRecs() {
    // The form is remembered because RecField reads it; a second call makes RecField point into
    // the newer form.
    form = N_PrepRAEditForm(0, nullptr, recSlot, "arrayof TFEdRec", "", nullptr, nullptr, nullptr);
    return form;
  }
  // A registered editor bound to the form's grid, with the current cell on
  // the field of record row.
  TK_RAFEditor* EditorOn(TN_RAEditForm* f, const char* name, const char* field, int32_t row) {
    // The current cell has to be set before the editor is used, since TextOf takes the column from
    // it and Edit does nothing without a current row.
    EXPECT_TRUE(SetCell(f->RAEditFrame, field, row)) << field;
    TK_RAFEditor* e = K_CreateRAFEditor(name);
    EXPECT_NE(e, nullptr) << name;
    if (e) e->Frame = f->RAEditFrame;
    // The fixture owns the editor, so a test uses the returned pointer but does not delete it.
    owned.emplace_back(e);
    return e;
  }
  std::string TextOf(TK_RAFViewer* v, TN_RAEditForm* f, void* data) {
    std::string t;
    // The column description comes from the current column, whatever data points to, so the two
    // must belong together.
    v->GetText(data, *f->RAEditFrame->ColumnAt(f->RAEditFrame->CurDataCol), t, nullptr, 0, 0);
    return t;
  }
  // Types a text into the started inline editor and leaves it.
  static void TypeInline(TK_FrameRAEdit* frame, const std::string& text) {
    // A widget counts as not hidden even when its parents are not on the screen, so the check does
    // not depend on the window really being shown.
    ASSERT_TRUE(frame->InlineEdit->isVisible() || !frame->InlineEdit->isHidden());
    frame->InlineEdit->setText(QString::fromStdString(text));
    // Leaving the inline editor is what writes the typed text into the cell; the callers read the
    // value right after this.
    frame->InlineEditExit();
  }
  // Two tests clear this early to see what becomes of an open form when its editor goes. Otherwise
  // the editors live until the fixture is destroyed, after TearDown.
  std::vector<std::unique_ptr<TK_RAFEditor>> owned;
};

// A value array of the user parameter field.
TK_RArray* PutUP(uint8_t* field, const char* type, int32_t n) {
  // The array is also returned because the callers fill it and release it themselves once its text
  // has been checked.
  TK_RArray* a = K_RCreateByTypeName(type, n);
  K_PutRArrayAt(field, a);
  return a;
}

}  // namespace

TEST_F(FieldEditorsTest, UserParameterTextsByKind) {
  TN_RAEditForm* f = OpenRecs();
  ASSERT_NE(f, nullptr);
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFUserParamEditor", "UP", 0);
  uint8_t* up = RecField(0, "UP");
  // An empty slot has no array and so no type to name.
  EXPECT_EQ(TextOf(e, f, up), "not defined");

  TK_RArray* a = PutUP(up, "Integer", 1);
  Put<int32_t>(a->FirstElemPtr(), 42);
  EXPECT_EQ(TextOf(e, f, up), "42");  // kind 1, one element: the element's text
  a->ASetLength(3);
  EXPECT_EQ(TextOf(e, f, up), "3 Integers");
  // Columns come first: 2 columns by 3 rows, and the text switches from a plain count to the two
  // sizes.
  a->ASetColsRows(2, 3);
  EXPECT_EQ(TextOf(e, f, up), "2 x 3 Integers");
  TK_RArray::ARelease(a);

  // These types are shown by a fixed name, even with a single element whose value could have been
  // written out.
  const struct {
    const char* type;
    const char* text;
  } kinds[] = {{"TN_TimeSeriesUP", "TimeSeries"}, {"TK_CSDBDouble", "Data Block"}, {"TK_CSDim", "Codes SubDim"}};
  for (const auto& k : kinds) {
    a = PutUP(up, k.type, 1);
    ASSERT_NE(a, nullptr) << k.type;
    EXPECT_EQ(TextOf(e, f, up), k.text) << k.type;
    TK_RArray::ARelease(a);
  }
  a = PutUP(up, "TN_Boolean4", 1);
  EXPECT_EQ(TextOf(e, f, up), "False");
  // Any value other than zero counts as true, so 7 is expected to read as "True".
  Put<int32_t>(a->FirstElemPtr(), 7);
  EXPECT_EQ(TextOf(e, f, up), "True");
  // the column's type is restored after a one-element text
  EXPECT_EQ(f->RAEditFrame->ColumnAt(f->RAEditFrame->CurDataCol)->FieldType.TypeFlags & K_ffArray, K_ffArray);
}

TEST_F(FieldEditorsTest, BooleanUserParameterIsToggledAndReportedChanged) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFUserParamEditor", "UP", 1);
  uint8_t* up = RecField(1, "UP");
  TK_RArray* a = PutUP(up, "TN_Boolean4", 1);
  // True reports that the value changed at once. Editors that open an inline edit or a form return
  // false, because nothing has changed yet.
  EXPECT_TRUE(e->Edit(up));
  EXPECT_EQ(Get<int32_t>(a->FirstElemPtr()), 1);
  EXPECT_EQ(TextOf(e, f, up), "True");
  EXPECT_TRUE(e->Edit(up));
  EXPECT_EQ(Get<int32_t>(a->FirstElemPtr()), 0);
  // without a current cell nothing happens
  f->RAEditFrame->CurDataRow = -1;
  EXPECT_FALSE(e->Edit(up));
  EXPECT_EQ(Get<int32_t>(a->FirstElemPtr()), 0);
}

TEST_F(FieldEditorsTest, NewUserParameterByTheChosenType) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFUserParamEditor", "UP", 0);
  uint8_t* up = RecField(0, "UP");
  std::vector<std::string> asked;
  int32_t answer = 3;  // "integer"
  // Copies the current hooks, so everything except the string selection stays as it was.
  TN_DialogHooks h = N_DialogHooks();
  // The dialog is replaced by a recorder. It captures answer by reference, so the test can change
  // the choice later without installing the hook again.
  h.SelectStringDlg = [&](const p3::TStringList& l, int32_t ind, const std::string& cap, const std::string& lab) {
    asked.push_back(cap + "|" + lab + "|" + std::to_string(ind) + "|" + l[6] + "|" + l[7]);
    return answer;
  };
  p3test::HooksScope scope(N_SetDialogHooks, h);
  // False although an array is created: the edit goes on in the inline editor, and the value comes
  // from there.
  EXPECT_FALSE(e->Edit(up));
  ASSERT_EQ(asked.size(), 1u);
  // Entry 1 is preselected, and the gap between the last two bars is entry 6, whose text is empty.
  EXPECT_EQ(asked[0], "Enter New Type|User Parameter Types :|1||UDRef");
  TK_RArray* a = K_GetRArrayAt(up);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ElemCount, 1);
  EXPECT_EQ(a->ElemType().TypeCode, K_isInteger);
  // then the inline edit of the element
  TypeInline(f->RAEditFrame, "77");
  EXPECT_EQ(Get<int32_t>(a->FirstElemPtr()), 77);
  // an empty entry creates nothing
  K_PutRArrayAt(up, nullptr);
  TK_RArray::ARelease(a);
  answer = 6;
  EXPECT_FALSE(e->Edit(up));
  EXPECT_EQ(K_GetRArrayAt(up), nullptr);
}

TEST_F(FieldEditorsTest, MeasuredSizeEditsKeepTheirUnits) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  // The typed and the shown text differ where the writer has its own form: "1 mm 2 User" comes
  // back with a comma, and the rectangle's shared unit after two spaces.
  const struct {
    const char* editor;
    const char* field;
    const char* typed;
    const char* shown;
  } cases[] = {{"NRAFMSScalEditor", "MS", "1234.567 Special1", "1234.567 Special1"},
               {"NRAFMSScalEditor", "MS", "2 ??", "2 ??"},
               {"NRAFMSPointEditor", "MP", "1 2 mm", "1 2 mm"},
               {"NRAFMSPointEditor", "MP", "1 mm 2 User", "1 mm, 2 User"},
               {"NRAFMSRectEditor", "MR", "1 2 3 4 mm", "1 2 3 4  mm"},
               {"NRAFMSRectEditor", "MR", "1 mm 2 Pixels 3 mm 4 LSU", "1 mm, 2 Pixels, 3 mm, 4 LSU"}};
  // All the cases use record 0, so each one also overwrites what the case before it left in the
  // same field.
  for (const auto& c : cases) {
    TK_RAFEditor* e = EditorOn(f, c.editor, c.field, 0);
    uint8_t* p = RecField(0, c.field);
    EXPECT_FALSE(e->Edit(p)) << c.typed;
    TypeInline(f->RAEditFrame, c.typed);
    EXPECT_EQ(TextOf(e, f, p), c.shown) << c.typed;
  }
  // "Special1" is kept as unit 5
  TK_RAFEditor* e = EditorOn(f, "NRAFMSScalEditor", "MS", 0);
  // Typed once more because the last case on this field left the unknown unit there.
  e->Edit(RecField(0, "MS"));
  TypeInline(f->RAEditFrame, "1234.567 Special1");
  const TN_MScalSize s = Get<TN_MScalSize>(RecField(0, "MS"));
  EXPECT_EQ(s.Unit, N_msuSpecial1);
  EXPECT_FLOAT_EQ(s.Value, 1234.567f);
  // another field type: "Not Defined"
  TK_RAFEditor* wrong = EditorOn(f, "NRAFMSPointEditor", "MS", 0);
  EXPECT_EQ(TextOf(wrong, f, RecField(0, "MS")), "Not Defined");
}

TEST_F(FieldEditorsTest, FontTextsWithAndWithoutIcon) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFRAEditEditor", "Font", 0);
  uint8_t* p = RecField(0, "Font");
  EXPECT_EQ(TextOf(e, f, p), "Empty");
  // A font array placed directly in the field has a name and a size but no tree object, hence no
  // icon.
  TK_RArray* a = N_CreateNFontRArray("Arial", 10.5f);
  K_PutRArrayAt(p, a);
  EXPECT_EQ(TextOf(e, f, p), "Arial, 10.5 pt");
  EXPECT_EQ(e->IconWidth, 0);
  // The slot is cleared first, so it does not refer to the array when that is released.
  K_StoreRef(p, 0);
  TK_RArray::ARelease(a);
  auto* obj = new TK_UDRArray;
  // A new object comes with an array of its own. It is kept aside and released after the font
  // array has taken its place.
  TK_RArray* empty = obj->R.get();
  obj->R = N_CreateNFontRArray("Times", 8);
  TK_RArray::ARelease(empty);
  obj->ImgInd = 17;
  K_PutUDRefAt(p, obj);
  EXPECT_EQ(TextOf(e, f, p), "Times, 8.0 pt");
  // The icon number is the object's ImgInd, and the width of 18 tells the grid to leave room for
  // it.
  EXPECT_EQ(e->IconIndex, 17);
  EXPECT_EQ(e->IconWidth, 18);
  // a data-tree object that holds no records
  K_StoreRef(p, 0);
  TN_UDBase::ReleaseRef(obj);
  auto* plain = new TN_UDBase;
  K_PutUDRefAt(p, plain);
  // An object without records is treated as a broken precondition, so the text call throws and
  // does not return a placeholder.
  EXPECT_THROW(TextOf(e, f, p), p3::EAssertionFailed);
  // Emptied before the release, so the grid's copy of the field no longer refers to the object.
  K_StoreRef(p, 0);
  TN_UDBase::ReleaseRef(plain);
}

TEST_F(FieldEditorsTest, ShapeTexts) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFPA2SPEditor", "UP", 0);
  uint8_t* p = RecField(0, "UP");
  EXPECT_EQ(TextOf(e, f, p), "not defined");
  const auto& shapes = N_PA2ShapeTypes();
  ASSERT_EQ(shapes.size(), 8u);
  // In each pair the first string is the name shown and the second is the type created from it.
  for (const auto& s : shapes) {
    TK_RArray* a = PutUP(p, s.second.c_str(), 1);
    ASSERT_NE(a, nullptr) << s.second;
    EXPECT_EQ(TextOf(e, f, p), s.first + " ...");
    TK_RArray::ARelease(a);
  }
  // A valid array whose type is not among the shapes reads the same as an empty slot.
  TK_RArray* a = PutUP(p, "Integer", 1);
  EXPECT_EQ(TextOf(e, f, p), "not defined");
  TK_RArray::ARelease(a);
  K_StoreRef(p, 0);
}

TEST_F(FieldEditorsTest, ValuesInStringEditorWritesTokensBack) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  // EditTokens belongs to the derived class. The cast relies on this name being registered for
  // that class, which the registration test checks.
  auto* e = static_cast<TN_RAFValsInStrEditor*>(EditorOn(f, "NRAFValsInStrEditor", "Str", 0));
  uint8_t* p = RecField(0, "Str");
  K_RAFSetStringAt(p, "a 1.5 2.5 b");
  int changes = 0;
  f->RAEditFrame->OnDataChange = [&] { ++changes; };
  // too few tokens, a bad first or count: nothing opens
  EXPECT_EQ(e->EditTokens(p, 4, 2, 1), nullptr);
  EXPECT_EQ(e->EditTokens(p, 0, 1, 1), nullptr);
  EXPECT_EQ(e->EditTokens(p, 1, 5, 1), nullptr);
  EXPECT_EQ(e->EditTokens(p, 2, 1, N_NotAnInteger), nullptr);
  // The arguments are the first token, the count and the decimals, so this edits 1.5 and 2.5 and
  // writes two decimals.
  TN_VVEdBaseForm* ve = e->EditTokens(p, 2, 2, 2);
  ASSERT_NE(ve, nullptr);
  EXPECT_EQ(ve->ValueEditors.size(), 2u);
  EXPECT_DOUBLE_EQ(ve->ValueEditors[0].Value, 1.5);
  EXPECT_DOUBLE_EQ(ve->ValueEditors[1].Value, 2.5);
  // SetValues takes four numbers, but with two value editors just 3.25 and -4 reach the string.
  ve->SetValues({3.25, -4, 0, 0});
  EXPECT_EQ(K_RAFStringAt(p), "a 3.25 -4.00 b");
  // At least one report is required; how many the form sends for two values is left open.
  EXPECT_GE(changes, 1);
  // the value editor outlives the cell editor: its buffer is its own
  QPointer<TN_VVEdBaseForm> alive(ve);
  // Destroys the cell editor while its value form is still open. The form must go on writing to
  // the string without it.
  owned.clear();
  ASSERT_TRUE(alive);
  ve->SetValues({1, 2, 0, 0});
  EXPECT_EQ(K_RAFStringAt(p), "a 1.00 2.00 b");
  ve->close();
}

TEST_F(FieldEditorsTest, PenStyleFormWritesTheStyleBack) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  auto* e = static_cast<TN_RAFPenStyleEditor*>(EditorOn(f, "NRAFPenStyleEditor", "Pen", 0));
  uint8_t* p = RecField(0, "Pen");
  // Splits into type 1, style 5, end cap 2 and join 2, the four bytes expected further down.
  Put<int32_t>(p, 0x00012205);
  EXPECT_FALSE(e->Edit(p));
  TN_RAEditForm* pf = e->PenStyleForm();
  ASSERT_NE(pf, nullptr);
  EXPECT_EQ(pf->windowTitle().toStdString(), "Drawing Flags");
  EXPECT_EQ(pf->EditedTypeName, "TN_PenStyleFields");
  auto* rec = static_cast<uint8_t*>(pf->EditedRAVar);
  ASSERT_NE(rec, nullptr);
  // the form works on the editor's four bytes: type, style, end cap, join
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 5);
  EXPECT_EQ(rec[2], 2);
  EXPECT_EQ(rec[3], 2);
  // Style 3 and join 0, with type 1 and end cap 2 kept, join to 0x00010203.
  rec[1] = 3;
  rec[3] = 0;
  ASSERT_TRUE(pf->OnApply);
  // Calls the apply callback directly, without a button. It is what joins the four bytes and
  // stores the number in the cell.
  pf->OnApply(pf, 0);
  EXPECT_EQ(Get<int32_t>(p), 0x00010203);
  // the form closes with its editor
  QPointer<TN_RAEditForm> form(pf);
  owned.clear();
  ProcessDeferredDeletes();
  // Either outcome will do: the form is deleted already, or it still exists but is hidden.
  EXPECT_TRUE(!form || form->isHidden());
}

TEST_F(FieldEditorsTest, TableStringEditorDoesNothing) {
  TN_RAEditForm* f = OpenRecs();
  f->show();
  TK_RAFEditor* e = EditorOn(f, "NRAFTableStrEditor", "Str", 0);
  uint8_t* p = RecField(0, "Str");
  K_RAFSetStringAt(p, "x");
  // False and an unchanged string: the editor is registered, but editing with it has no effect.
  EXPECT_FALSE(e->Edit(p));
  EXPECT_EQ(K_RAFStringAt(p), "x");
}

TEST_F(FieldEditorsTest, RegisteredAsElevenEditorsAndNineViewers) {
  // The two rows marked false have an editor but no viewer, which makes nine viewers out of eleven
  // names.
  const struct {
    const char* name;
    const char* cls;
    bool viewer;
  } regs[] = {{"NRAFRAEditEditor", "TN_RAFRAEditEditor", true},
              {"NRAFUDRefEditor", "TN_RAFUDRefEditor", false},
              {"NRAFUserParamEditor", "TN_RAFUserParamEditor", true},
              {"NRAFCharCodesEditor", "TN_RAFCharCodesEditor", true},
              {"NRAFValsInStrEditor", "TN_RAFValsInStrEditor", true},
              {"NRAFPA2SPEditor", "TN_RAFPA2SPEditor", true},
              {"NRAFPenStyleEditor", "TN_RAFPenStyleEditor", true},
              {"NRAFTableStrEditor", "TN_RAFTableStrEditor", false},
              {"NRAFMSScalEditor", "TN_RAFMSScalEditor", true},
              {"NRAFMSPointEditor", "TN_RAFMSPointEditor", true},
              {"NRAFMSRectEditor", "TN_RAFMSRectEditor", true}};
  for (const auto& r : regs) {
    std::unique_ptr<TK_RAFEditor> e(K_CreateRAFEditor(r.name));
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->ClassName, r.cls);
    std::unique_ptr<TK_RAFViewer> v(K_CreateRAFViewer(r.name));
    // Asking for a viewer under a name that has just an editor must give null, not an object of
    // another class.
    EXPECT_EQ(v != nullptr, r.viewer) << r.name;
    if (v) {
      EXPECT_EQ(v->ClassName, r.cls);
    }
  }
}

TEST_F(FieldEditorsTest, NewShapeSetsTheKindByteOfItsRecord) {
  uint8_t slot[4] = {0, 0, 0, 0};
  K_PutRArrayAt(slot, K_RCreateByTypeName("TN_PointAttr2", 2));
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, slot, "arrayof TN_PointAttr2", "", nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  f->show();
  TK_FrameRAEdit* frame = f->RAEditFrame;
  // The second record is used, so an editor that wrote the kind to the first one would be caught.
  ASSERT_TRUE(SetCell(frame, "Params", 1));
  std::unique_ptr<TK_RAFEditor> e(K_CreateRAFEditor("NRAFPA2SPEditor"));
  e->Frame = frame;
  auto* params = static_cast<uint8_t*>(frame->CellPtr(frame->CurDataCol, 1));
  // Kind is another column of the same row; the editor has to find it from the cell it is given.
  auto* kind = static_cast<uint8_t*>(frame->CellPtr(frame->IndexOfColumn("Kind"), 1));
  ASSERT_NE(kind, nullptr);
  std::vector<std::string> asked;
  // A negative index is the dialog's answer for Cancel.
  int32_t answer = -1;
  TN_DialogHooks h = N_DialogHooks();
  h.SelectStringDlg = [&](const p3::TStringList& l, int32_t ind, const std::string& cap, const std::string& lab) {
    asked.push_back(cap + "|" + lab + "|" + std::to_string(ind) + "|" + l[2]);
    return answer;
  };
  p3test::HooksScope scope(N_SetDialogHooks, h);
  // Cancel: nothing
  EXPECT_FALSE(e->Edit(params));
  EXPECT_EQ(K_GetRArrayAt(params), nullptr);
  EXPECT_EQ(*kind, 0);
  answer = 2;  // "Ellipse Arc"
  EXPECT_FALSE(e->Edit(params));
  EXPECT_EQ(asked, (std::vector<std::string>{"Enter New Type|Shape Types :|1|Ellipse Arc",
                                             "Enter New Type|Shape Types :|1|Ellipse Arc"}));
  const TK_RArray* a = K_GetRArrayAt(params);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ElemCount, 1);
  EXPECT_EQ(K_GetSPLTypeName(a->ElemType()), "TN_PA2EllipseFragm");
  // The kind is the list index plus one: "Ellipse Arc" is entry 2 and gives 3, which leaves 0 for
  // a record without a shape.
  EXPECT_EQ(*kind, 3);
  std::string t;
  e->GetText(params, *frame->ColumnAt(frame->CurDataCol), t, nullptr, 1, 0);
  EXPECT_EQ(t, "Ellipse Arc ...");
  f->close();
  ProcessDeferredDeletes();
  // Released after the form has been closed and deleted, since the form was opened on this slot.
  if (TK_RArray* own = K_GetRArrayAt(slot)) TK_RArray::ARelease(own);

  // another edited type: the editor does nothing
  TN_RAEditForm* other = OpenRecs();
  other->show();
  TK_RAFEditor* e2 = EditorOn(other, "NRAFPA2SPEditor", "UP", 0);
  asked.clear();
  // Entry 0 would be a valid choice, so the empty slot below shows that the dialog was not even
  // reached for a record of another type.
  answer = 0;
  EXPECT_FALSE(e2->Edit(RecField(0, "UP")));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(K_GetRArrayAt(RecField(0, "UP")), nullptr);
}
