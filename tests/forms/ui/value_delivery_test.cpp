// The value delivery form over a folder of three record-array objects, one
// already holding the values: searching counts without writing, delivering
// writes and counts, all fields counts the equal object too, an object
// reached twice counts once, "Send" in the changed view only leaves it,
// delivered arrays are own copies, and the marked fields' addresses listed.
#include "forms/ui/value_delivery.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <cstring>

#include "forms/frame_data.h"
#include "forms/ui/dialogs.h"
#include "grid_forms_fixture.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// Checks that field values of a source record are delivered to the record-array objects under a
// folder. SetUp builds the source array in slot, with Int 5, Str "s" and a two-element Vals, and a
// folder holding o0, o1 and o2, where only o2 already has the same Int and Str. Each test prepares
// a frame over slot, marks the columns a case needs and drives the form made by Form. The frame is
// a local there, so the form's Frame pointer is cleared before the form is closed.
struct Delivery : GridFormsTest {
  TK_RArray* source = nullptr;
  // Four-byte field that holds the source array; the frame is prepared over it, and TearDown frees
  // it under the same array type that Prepare passes.
  uint8_t slot[4] = {0, 0, 0, 0};
  TN_UDBase* folder = nullptr;
  std::vector<TK_UDRArray*> objs;
  void SetUp() override {
    GridFormsTest::SetUp();
    const TK_SPLDataType rec = TypeOf("TGridRec");
    source = K_RCreateByTypeCode(1, 0, rec);
    SetRec(source->ElemPtr(0), 5, "s");
    TK_RArray* vals = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isDouble, 0));
    const double d = 1.5;
    std::memcpy(vals->ElemPtr(1), &d, 8);
    K_PutRArrayAt(Field(source->ElemPtr(0), "Vals"), vals);
    K_PutRArrayAt(slot, source);
    folder = new TN_UDBase;
    folder->ObjName = "F";
    root->AddOneChild(folder);
    for (int i = 0; i < 3; ++i) {
      auto* o = static_cast<TK_UDRArray*>(K_CreateUDByTypeCode(1, K_UDRArrayCI, false, rec));
      o->ObjName = ("o" + std::to_string(i)).c_str();
      // Int and Str of o2 match the source, but its Vals is left unset, so a delivery of Int and
      // Str passes o2 by while one of Vals changes it.
      if (i == 2) SetRec(o->R->ElemPtr(0), 5, "s");
      folder->AddOneChild(o);
      objs.push_back(o);
    }
  }
  void TearDown() override {
    // Closed forms may still await deletion, so they go first, while the source array and the tree
    // exist.
    ProcessDeferredDeletes();
    K_FreeSPLData(slot, false, TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray));
    GridFormsTest::TearDown();
  }
  static uint8_t* Field(void* rec, const char* name) { return RecField(rec, name); }
  // A delivery form on the frame: writing (or only searching).
  static TK_FRADataDeliveryForm* Form(TK_FrameRAEdit& frame, bool search) {
    auto* f = new TK_FRADataDeliveryForm;
    f->Frame = &frame;
    // This box decides between the modes: ticked, DeliverTo counts without writing; clear, it
    // writes the values too.
    f->ChBSkipFieldsReplace->setChecked(search);
    return f;
  }
  static void SetRec(void* rec, int32_t v, const char* s) {
    std::memcpy(Field(rec, "Int"), &v, 4);
    std::string err;
    K_SPLValueFromString(Field(rec, "Str"), s, err, TK_SPLDataType(K_isString, 0));
  }
  static int32_t IntOf(TK_UDRArray* o) {
    int32_t v;
    std::memcpy(&v, Field(o->R->ElemPtr(0), "Int"), 4);
    return v;
  }
  void Prepare(TK_FRAData& data, TK_FrameRAEdit& frame, std::initializer_list<const char*> marked) {
    data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "S", "",
                           TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
    // Toggling sets a mark only on an unmarked column, so a name must not be listed twice.
    for (const char* m : marked) frame.ToggleColMark(frame.IndexOfColumn(m));
  }
};

TEST_F(Delivery, SearchDeliverAllFieldsAndTwice) {
  // With Int and Str marked, o0 and o1 differ from the source: 2 objects times 2 fields give 4.
  // Counting all fields adds the equal o2, which gives 3 and 6.
  struct Case {
    const char* name;
    bool search, all;
    bool markObjectToo;
    const char* statusUtf8;
    int32_t o0Int;  // the first object's Int afterwards
  } cases[] = {
      {"search only", true, false, false, "Найдено объектов - 2, полей - 4", 0},
      {"all fields, searching", true, true, false, "Найдено объектов - 3, полей - 6", 0},
      {"deliver", false, false, false, "Изменено объектов - 2, полей - 4", 5},
      {"reached twice", false, false, true, "Изменено объектов - 2, полей - 4", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A delivering case leaves 5 and "s" behind, so both objects are put back to differing values
    // before each case; o2 stays equal to the source throughout.
    SetRec(objs[0]->R->ElemPtr(0), 0, "");
    SetRec(objs[1]->R->ElemPtr(0), 0, "");
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    Prepare(data, frame, {"Int", "Str"});
    auto* f = Form(frame, c.search);
    f->ChBUseAllAvailableFields->setChecked(c.all);
    // The marked columns are gathered before DeliverTo runs; two marks give 2.
    ASSERT_EQ(f->CollectFields(), 2);
    std::vector<TN_UDBase*> marked{folder};
    // objs[1] is then reached first by itself and again through folder, and the expected counts
    // stay 2 and 4.
    if (c.markObjectToo) marked.insert(marked.begin(), objs[1]);
    f->DeliverTo(marked);
    EXPECT_EQ(f->StatusText(), p3::Ru(c.statusUtf8));
    EXPECT_EQ(p3::FromQString(f->StatusBar->currentMessage()), p3::Ru(c.statusUtf8));
    EXPECT_EQ(IntOf(objs[0]), c.o0Int);
    EXPECT_EQ(IntOf(objs[2]), 5);
    f->Frame = nullptr;
    f->close();
    // Any deletion that close left pending is done here, so no form of this case lives on into the
    // next.
    ProcessDeferredDeletes();
  }
}

TEST_F(Delivery, SendInTheChangedViewOnlyLeavesIt) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, frame, {"Int"});
  auto* f = Form(frame, false);
  // The flag is set by hand, so the test needs no delivery first.
  f->ChangedView = true;
  f->SendFieldValuesExecute();
  EXPECT_FALSE(f->ChangedView);
  EXPECT_EQ(p3::FromQString(f->StatusBar->currentMessage()), p3::Ru("Объекты для рассылки не выбраны"));
  EXPECT_EQ(IntOf(objs[0]), 0);
  f->Frame = nullptr;
  f->close();
}

// Delivered arrays are deep copies: changing one object's array leaves the
// others' alone.
TEST_F(Delivery, DeliveredArraysAreOwnCopies) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, frame, {"Vals"});
  auto* f = Form(frame, false);
  f->CollectFields();
  f->DeliverTo({folder});
  // Three rather than two: o2 has no Vals equal to the source's, so it is written as well.
  EXPECT_EQ(f->ChangedObjs.size(), 3u);
  TK_RArray* a0 = K_GetRArrayAt(Field(objs[0]->R->ElemPtr(0), "Vals"));
  TK_RArray* a1 = K_GetRArrayAt(Field(objs[1]->R->ElemPtr(0), "Vals"));
  ASSERT_NE(a0, nullptr);
  ASSERT_NE(a1, nullptr);
  EXPECT_NE(a0, a1);
  const double changed = 9.0;
  // Writing 9.0 through a0 would show in the other two arrays if they shared its storage; both
  // must still read the source's 1.5.
  std::memcpy(a0->ElemPtr(1), &changed, 8);
  EXPECT_EQ(*static_cast<const double*>(a1->ElemPtr(1)), 1.5);
  EXPECT_EQ(*static_cast<const double*>(K_GetRArrayAt(Field(objs[2]->R->ElemPtr(0), "Vals"))->ElemPtr(1)), 1.5);
  f->Frame = nullptr;
  f->close();
}

// "Field addresses" lists the marked fields' paths inside the object (the
// frame's own path left out and kept) in the text viewer, read-only, under
// its caption; with no field marked the list is empty.
TEST_F(Delivery, FieldAddressesShown) {
  struct Case {
    std::initializer_list<const char*> marked;
    const char* text;
  } cases[] = {{{"Str", "Vals"}, "[0].Str\n[0].Vals"}, {{"Int"}, "[0].Int"}, {{}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    Prepare(data, frame, c.marked);
    // The expected texts have no "Src" in front, and the check after the action wants the path
    // still on the frame.
    frame.ObjPath = "Src";
    auto* f = Form(frame, true);
    f->ShowFileds->trigger();
    TK_FormTextEdit* viewer = nullptr;
    // The action hands back no pointer, so the viewer is looked for among the top-level windows;
    // the visibility test passes over one that is closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<TK_FormTextEdit*>(w); t && t->isVisible()) viewer = t;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(p3::FromQString(viewer->windowTitle()), p3::Ru("Список полей"));
    EXPECT_TRUE(viewer->MMemo->isReadOnly());
    // Trimming drops line breaks at the ends, so with no marks the text compares equal to an empty
    // one.
    EXPECT_EQ(viewer->MMemo->toPlainText().trimmed(), QString(c.text));
    EXPECT_EQ(frame.ObjPath, "Src");
    viewer->close();
    f->Frame = nullptr;
    f->close();
    ProcessDeferredDeletes();
  }
}

}  // namespace
