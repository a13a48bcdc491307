// The control-data dialog on a node of a tree frame: the entry's and the
// object's words as "$" texts, OK writes them (an unreadable number keeps
// the old value), Cancel writes nothing, a "..." button runs its flag
// dialog, the two "Flags Number" groups move together, and a refused entry
// replacement keeps the dialog open with the replace-error text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <optional>

#include "editor_forms_fixture.h"
#include "editors/ui/flag_dialogs.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "hooks_scope.h"
#include "forms/ui/tree_frame.h"
#include "tree/visual_tree.h"

using namespace edtest;

namespace {

// Runs the dialog modally on a small tree in which root holds obj at entry 0 and Node() finds the
// visual node for it. EditNode() blocks until the dialog ends, so each test queues a WhenShown()
// callback first; the callback checks and clicks inside that call, and the test then compares the
// tree with what was entered. Message boxes go to a hook that collects their texts in messages, so
// none of them waits for a click.
struct ControlDataTest : EditorFormsTest {
  TN_UDBase* root = nullptr;
  TN_UDBase* obj = nullptr;
  TN_VTreeFrame* frame = nullptr;
  std::vector<std::string> messages;
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;

  void SetUp() override {
    EditorFormsTest::SetUp();
    root = new TN_UDBase;
    root->ObjName = "Root";
    obj = new TN_UDBase;
    obj->ObjName = "Obj";
    obj->ObjAliase = p3::HString("Alias");
    obj->ObjFlags = 0x00A00000;
    obj->ObjVFlags[0] = 0x0802;
    obj->ObjUFlags[0] = 0x40001000;
    root->AddOneChild(obj);
    TN_DirEntryPar e = root->GetDirEntry(0);
    e.DEName = "Ent";
    e.DECode = 5;
    e.DEFlags = 0x2;
    // One 32-bit word holds both flag sets: the low half 0x0010 shows as set 0 ("$0010"), the high
    // half 0x0003 as set 1 ("$0003").
    e.DEVFlags = 0x00030010;
    root->PutDirEntry(0, e);
    frame = new TN_VTreeFrame;
    frame->CreateVTree(root);
    frame->VTree->ExpandAll(nullptr);
    // Starts from the hooks in force and replaces MessageDlg alone, so the others stay as they
    // were.
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.MessageDlg = [this](const std::string& m, int32_t, int32_t, const std::string&) {
      messages.push_back(m);
      return 1;
    };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
  }
  void TearDown() override {
    // The hook captures this, so it must go before the fixture does. The frame's tree was built on
    // root, so the frame is deleted while root still exists.
    dialogScope.reset();
    delete frame;
    K_FreeFlagForms();
    TN_UDBase::ReleaseRef(root);
    EditorFormsTest::TearDown();
  }
  TN_VNode* Node() const { return frame->VTree->RootVNode ? frame->VTree->RootVNode->FirstChild : nullptr; }

  // Runs f on the modal widget of class T once shown; cancels nothing
  // itself, fails after 500 tries.
  template <class T> static void WhenShown(std::function<void(T*)> f, int tries = 500) {
    // A timer fires only from a running event loop, so the callback has to be queued before the
    // call that shows the dialog, whose own loop then delivers it. While no match is up, each look
    // queues another one 5 ms later.
    QTimer::singleShot(5, [f = std::move(f), tries] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->IsModalShown()) {
          // f may close d or open a further dialog, so the loop is left at once and no widget from
          // the list is touched afterwards.
          f(d);
          return;
        }
      if (tries > 0) WhenShown<T>(f, tries - 1);
      else ADD_FAILURE() << "no modal dialog";
    });
  }
  static std::string T(const QLineEdit* e) { return e->text().toStdString(); }
};

}  // namespace

TEST_F(ControlDataTest, ShowsAndWritesTheEntryAndTheObject) {
  ASSERT_NE(Node(), nullptr);
  ASSERT_EQ(Node()->VNUDObj, obj);
  WhenShown<TK_FormDTECData>([](TK_FormDTECData* d) {
    EXPECT_EQ(d->Caption(), "Node Control Data Edit");
    EXPECT_EQ(T(d->edDEName), "Ent");
    EXPECT_EQ(T(d->edDECode), "5");
    EXPECT_EQ(T(d->edDEFlags), "$00000002");
    EXPECT_EQ(T(d->edDEVFlags0), "$0010");
    EXPECT_EQ(T(d->edDEVFlags1), "$0003");
    EXPECT_EQ(T(d->edDEUpdate), "$00000000");
    EXPECT_EQ(T(d->edObjType), "TN_UDBase");
    EXPECT_EQ(T(d->edObjName), "Obj");
    EXPECT_EQ(T(d->edObjAliase), "Alias");
    EXPECT_EQ(T(d->edObjFlags), "$00A00000");
    EXPECT_EQ(T(d->edObjVFlags0), "$0802");
    EXPECT_EQ(T(d->edObjUFlags0), "$40001000");
    EXPECT_TRUE(d->rbDESet0->isChecked());
    EXPECT_TRUE(d->rbObjSet0->isChecked());
    EXPECT_TRUE(d->edDEVFlags0->isEnabled());
    EXPECT_FALSE(d->edDEVFlags1->isEnabled());
    // The two groups show one set.
    d->rbObjSet1->click();
    EXPECT_TRUE(d->rbDESet1->isChecked());
    EXPECT_TRUE(d->edDEVFlags1->isEnabled());
    EXPECT_FALSE(d->edObjVFlags0->isEnabled());
    d->rbDESet0->click();
    // A "..." button: the Object Flags dialog on the edit's word.
    WhenShown<TK_FormDTEObjFlags>([](TK_FormDTEObjFlags* o) {
      // 0x00A00000 has bit 23 set and 2 in bits 20 to 22, which is the list's item 2.
      EXPECT_EQ(o->cbSysType->currentIndex(), 2);
      o->Boxes[0]->click();
      o->bnOK->click();
    });
    // click() returns only when the nested dialog has ended, which is why its callback was queued
    // before it and the edit can be checked right after.
    d->findChild<QPushButton*>("edObjFlagsDots")->click();
    EXPECT_EQ(T(d->edObjFlags), "$00A00001");
    // An unreadable word reads as 0 for its dialog.
    d->edDEFlags->setText("zz");
    WhenShown<TK_FormDTEDEFlags>([](TK_FormDTEDEFlags* o) {
      EXPECT_FALSE(o->Boxes[1]->isChecked());
      o->bnCancel->click();
    });
    d->findChild<QPushButton*>("edDEFlagsDots")->click();
    // Cancel hands back the word the dialog was given, here 0, and that is written into the edit
    // over "zz".
    EXPECT_EQ(T(d->edDEFlags), "$00000000");
    d->edDEFlags->setText("$00000006");
    d->edDECode->setText("not a number");
    d->edDEName->setText("Ent2");
    d->edDEVFlags0->setText("$10000");  // above 0xFFFF: the old word stays
    d->edObjName->setText("Obj2");
    d->edObjAliase->setText("Alias2");
    d->edObjInfo->setText("info");
    // Set 0 is the chosen one here, yet the word of set 1 is expected in the object after OK as
    // well.
    d->edObjUFlags1->setText("$40002001");
    d->bnOK->click();
  });
  auto* form = new TK_FormDTECData;
  EXPECT_TRUE(form->EditNode(Node()));
  const TN_DirEntryPar e = root->GetDirEntry(0);
  EXPECT_EQ(e.DEName, "Ent2");
  EXPECT_EQ(e.DECode, 5);
  EXPECT_EQ(e.DEFlags, 0x6u);
  // The refused "$10000" leaves the low half at 0x0010, and the untouched set 1 keeps 0x0003 in
  // the high half.
  EXPECT_EQ(e.DEVFlags, 0x00030010u);
  EXPECT_EQ(obj->ObjName.str(), "Obj2");
  EXPECT_EQ(obj->ObjAliase.str(), "Alias2");
  EXPECT_EQ(obj->ObjInfo.str(), "info");
  EXPECT_EQ(obj->ObjFlags, 0x00A00001u);
  EXPECT_EQ(obj->ObjUFlags[1], 0x40002001u);
  EXPECT_EQ(obj->ObjVFlags[0], 0x0802);
  EXPECT_TRUE(messages.empty());
  ProcessDeferredDeletes();
}

TEST_F(ControlDataTest, CancelWritesNothing) {
  WhenShown<TK_FormDTECData>([](TK_FormDTECData* d) {
    d->edDEName->setText("Other");
    d->edObjName->setText("Other");
    d->bnCancel->click();
  });
  auto* form = new TK_FormDTECData;
  EXPECT_FALSE(form->EditNode(Node()));
  EXPECT_EQ(root->GetDEName(0), "Ent");
  EXPECT_EQ(obj->ObjName.str(), "Obj");
  ProcessDeferredDeletes();
}

TEST_F(ControlDataTest, RefusedReplacementKeepsTheDialogOpen) {
  TN_DirEntryPar e = root->GetDirEntry(0);
  e.DEFlags = 0x1;  // a protected entry
  root->PutDirEntry(0, e);
  auto* other = new TN_UDBase;
  other->ObjName = "Other";
  root->AddOneChild(other);
  int shows = 0;
  std::function<void(TK_FormDTECData*)> second = [&](TK_FormDTECData* d) {
    ++shows;
    EXPECT_EQ(T(d->edObjName), "Other");  // the entered values are kept
    d->bnCancel->click();
  };
  WhenShown<TK_FormDTECData>([&](TK_FormDTECData* d) {
    ++shows;
    d->SetEntryObject(other);
    // Queued before OK because the refusal shows the dialog again within the same EditNode() call;
    // otherwise nothing would cancel the second show and the test would hang.
    WhenShown<TK_FormDTECData>(second);
    d->bnOK->click();
  });
  auto* form = new TK_FormDTECData;
  EXPECT_FALSE(form->EditNode(Node()));
  EXPECT_EQ(shows, 2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], K_GetUDReplaceErrorText(K_DEReplaceProtectedEntry));
  EXPECT_EQ(root->GetDEChild(0), obj);
  ProcessDeferredDeletes();
}
