// Base form: geometry under "N_Forms" and its exact restore, owned forms
// closed in registration order, owned forms closed first, clear-variable
// actions held by another form, calls without a form, and an owned form
// that refuses to close keeping its owner open and untouched.
#include "forms/ui/base_form.h"

#include <QPointer>

#include <string>
#include <vector>

#include "form_helpers.h"
#include "platform/exceptions.h"

namespace {

// Null outside a running test: SetUp points it at the fixture's journal and TearDown clears it, so
// a form closed with no fixture active records nothing.
std::vector<std::string>* g_journal = nullptr;

class JournalForm : public TN_BaseForm {
public:
  bool refuse = false;  // the close query answers Cancel
  int archChanged = 0;
  explicit JournalForm(const char* name) { setObjectName(name); }
  // The name is recorded before the base handler runs, so the journal shows the order in which
  // FormClose is entered. A form whose close is refused earlier never appears.
  void FormClose(TN_CloseAction& A) override {
    if (g_journal) g_journal->push_back(ComponentName());
    TN_BaseForm::FormClose(A);
  }
  bool FormCloseQuery() override { return !refuse; }
  void CurArchiveChanged() override { ++archChanged; }
};

// The destructor writes through the pointer, so the flag must outlive the object.
struct Owned : p3::TObject {
  bool* freed;
  explicit Owned(bool* f) : freed(f) {}
  ~Owned() override { *freed = true; }
};

struct BaseForm : FormsTest {
  std::vector<std::string> journal;
  void SetUp() override {
    FormsTest::SetUp();
    g_journal = &journal;
  }
  void TearDown() override {
    g_journal = nullptr;
    FormsTest::TearDown();
  }
  // The name is set before BaseFormInit, which looks up the stored geometry by it. The form is
  // deleted only by ProcessDeferredDeletes after its close, so tests may still read the pointer
  // between the two.
  JournalForm* Make(const char* name, TN_BaseForm* owner = nullptr) {
    auto* f = new JournalForm(name);
    TN_BaseForm::BaseFormInit(f, owner);
    return f;
  }
};

TEST_F(BaseForm, GeometryIsStoredAsFourNumbersAndRestoredExactly) {
  JournalForm* f = Make("GeomForm");
  f->SetBounds(31, 42, 333, 222);
  f->show();
  f->close();
  EXPECT_EQ(ini.ReadString("N_Forms", "GeomForm", ""), "31 42 333 222");
  ProcessDeferredDeletes();

  JournalForm* g = Make("GeomForm");  // restored in BaseFormInit
  EXPECT_EQ(g->geometry(), QRect(31, 42, 333, 222));
  // A second round trip without moving the form: a restore that was off by a window border would
  // change the stored numbers here.
  g->show();
  g->close();
  EXPECT_EQ(ini.ReadString("N_Forms", "GeomForm", ""), "31 42 333 222");

  // "!Absent!" is a missing key; a given ini name is the key.
  ini.WriteString("N_Forms", "Other", "!Absent!");
  auto* h = new JournalForm("Whatever");
  // Both the ini name and the geometry have to be in place before BaseFormInit, which is why Make
  // is not used. With the key counted as missing, the geometry 5, 6, 70, 80 must survive the call.
  h->BFIniName = "Other";
  h->setGeometry(5, 6, 70, 80);
  TN_BaseForm::BaseFormInit(h, nullptr);
  EXPECT_EQ(h->geometry(), QRect(5, 6, 70, 80));
  h->close();
  EXPECT_EQ(ini.ReadString("N_Forms", "Other", ""), "5 6 70 80");
}

TEST_F(BaseForm, OwnerClosesItsOwnedFormsInRegistrationOrder) {
  JournalForm* owner = Make("Owner");
  Make("A", owner);
  Make("B", owner);
  Make("C", owner);
  EXPECT_EQ(owner->BFOwnedFormsCounter, 3);
  // Becomes null when the form is really deleted, which tells the close (counter still readable)
  // from the deferred delete.
  QPointer<JournalForm> guard(owner);
  EXPECT_TRUE(owner->close());
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "C", "Owner"}));
  EXPECT_EQ(owner->BFOwnedFormsCounter, 0);
  ProcessDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(BaseForm, OwnedFormClosedFirstLeavesNothingForTheOwner) {
  JournalForm* owner = Make("Owner");
  JournalForm* a = Make("A", owner);
  a->close();
  EXPECT_EQ(owner->BFOwnedFormsCounter, 0);
  ProcessDeferredDeletes();  // A is gone; its closing action in the owner's list is inactive
  EXPECT_TRUE(owner->close());
  // "A" is there once: the owner did not close it a second time.
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "Owner"}));
}

TEST_F(BaseForm, ClearVariableActionHeldByAnotherForm) {
  JournalForm* sentinel = Make("Sentinel");
  // Closing F clears the variable G holds.
  JournalForm* f = Make("F");
  JournalForm* g = Make("G");
  TN_BaseForm* var = sentinel;
  // The action runs when f closes, but g holds the variable. Once g has closed, the action must no
  // longer write to it.
  TN_BaseForm::AddClearVarAction(f, &var, g, "F");
  EXPECT_EQ(f->BFRunOnCloseList->Items(0)->Name, "ClearVarF");
  f->close();
  EXPECT_EQ(var, nullptr);
  g->close();

  // Closing G first: closing F later leaves the variable untouched.
  f = Make("F");
  g = Make("G");
  // The first half left the variable null, so it needs a non-null value again to show that nothing
  // clears it.
  var = sentinel;
  TN_BaseForm::AddClearVarAction(f, &var, g, "F");
  g->close();
  f->close();
  EXPECT_EQ(var, sentinel);

  // A method action is called when its form closes.
  f = Make("F");
  int calls = 0;
  TN_BaseForm::AddProcOfObjAction(f, nullptr, "X", [&] { ++calls; });
  EXPECT_EQ(f->BFRunOnCloseList->Items(0)->Name, "ProcObjX");
  f->close();
  EXPECT_EQ(calls, 1);
  sentinel->close();
}

TEST_F(BaseForm, CallsWithoutAFormDoNothing) {
  TN_BaseForm* var = nullptr;
  int32_t v = 5;
  TN_BaseForm::BaseFormInit(nullptr, nullptr);
  TN_BaseForm::AddClearVarAction(nullptr, &var, nullptr, "x");
  // The integer variant of the call; v staying 5 shows that it was not zeroed at once for lack of
  // a form.
  TN_BaseForm::AddClearVarAction(nullptr, &v, nullptr, "x");
  TN_BaseForm::AddProcOfObjAction(nullptr, nullptr, "x", [] {});
  EXPECT_EQ(N_CurStateActList->Count(), 0);
  EXPECT_EQ(v, 5);
  // A form never registered closes without lists.
  auto* f = new JournalForm("Unregistered");
  EXPECT_TRUE(f->close());
  EXPECT_EQ(journal, (std::vector<std::string>{"Unregistered"}));
}

TEST_F(BaseForm, ProcessWideListsReachOnlyOpenForms) {
  JournalForm* a = Make("A");
  JournalForm* b = Make("B");
  a->setGeometry(1, 2, 300, 200);
  b->setGeometry(3, 4, 300, 200);
  EXPECT_EQ(N_CurStateActList->Count(), 2);
  EXPECT_EQ(N_CurStateActList->Items(0)->Name, "CurStateToMemIni: A, ");
  a->close();
  // Closing A has just stored its geometry. Without this erase, A would read "1 2 300 200" below
  // even if its action had been dropped from the list.
  ini.EraseSection("N_Forms");
  N_CurStateActList->ExecActions();
  N_CurArchChangedActList->ExecActions();
  EXPECT_EQ(ini.ReadString("N_Forms", "A", "none"), "none");
  EXPECT_EQ(ini.ReadString("N_Forms", "B", "none"), "3 4 300 200");
  EXPECT_EQ(b->archChanged, 1);
  b->close();
}

TEST_F(BaseForm, OwnedFormAnsweringCancelKeepsItsOwnerOpenAndUntouched) {
  JournalForm* owner = Make("Owner");
  bool freed = false;
  // The owner takes over the object and frees it during its own close.
  owner->BFOwnedObjects.push_back(new Owned(&freed));
  TN_BaseForm* var = owner;
  TN_BaseForm::AddClearVarAction(owner, &var, nullptr, "");
  JournalForm* a = Make("A", owner);
  JournalForm* b = Make("B", owner);
  b->refuse = true;
  owner->setGeometry(10, 20, 300, 200);
  owner->show();

  EXPECT_FALSE(owner->close());
  EXPECT_TRUE(owner->isVisible());
  EXPECT_FALSE(owner->IsClosed());
  EXPECT_EQ(journal, (std::vector<std::string>{"A"}));  // A closed, B refused
  // Down from 2, since A had already closed when B refused. The checks that follow show that none
  // of the owner's own closing steps ran: object, variable, geometry and lists are as before.
  EXPECT_EQ(owner->BFOwnedFormsCounter, 1);
  EXPECT_FALSE(freed);
  EXPECT_EQ(var, owner);
  EXPECT_EQ(ini.ReadString("N_Forms", "Owner", "none"), "none");
  ASSERT_NE(owner->BFRunOnCloseList, nullptr);
  ASSERT_NE(owner->BFDisableOnCloseList, nullptr);
  // Deletes A, so its pointer must not be used from here on; the owner's second close has to cope
  // with A being gone.
  ProcessDeferredDeletes();

  // B gives in: the next close goes through, B before the rest of list B.
  b->refuse = false;
  (void)a;
  EXPECT_TRUE(owner->close());
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "Owner"}));
  // Freed within close() itself, as no deferred deletes have been processed since.
  EXPECT_TRUE(freed);
  EXPECT_EQ(var, nullptr);
  EXPECT_EQ(ini.ReadString("N_Forms", "Owner", "none"), "10 20 300 200");
}

// Q_OBJECT gives this class its own meta object, by which the search tells it from other forms;
// JournalForm has none and shares that of TN_BaseForm. It also makes the .moc include at the end
// necessary.
class OtherForm : public TN_BaseForm {
  Q_OBJECT
};

TEST_F(BaseForm, SearchOfOpenFormsAndOwnerForms) {
  JournalForm* owner = Make("Owner");
  JournalForm* a = Make("A", owner);
  JournalForm* b = Make("B", owner);
  JournalForm* c = Make("C");
  // Now a and c both answer to "A", so the search direction decides: forward finds a, backward
  // finds c.
  c->BFIniName = "A";
  auto* other = new OtherForm;
  other->setObjectName("Other");
  TN_BaseForm::BaseFormInit(other, owner);
  const QMetaObject& base = TN_BaseForm::staticMetaObject;
  struct Case {
    const char* what;
    std::string ini;
    TN_BaseForm* owner;
    bool forward;
    QWidget* skip;
    QWidget* expected;
  } cases[] = {
      {"first form", "", nullptr, true, nullptr, owner},
      {"last form", "", nullptr, false, nullptr, other},
      {"by ini name, backward", "A", nullptr, false, nullptr, c},
      {"by ini name, forward", "A", nullptr, true, nullptr, a},
      {"by owner", "", owner, true, nullptr, a},
      {"by owner, skipping", "", owner, true, a, b},
      {"nothing matches", "Nope", nullptr, true, nullptr, nullptr},
  };
  // An empty ini name, a null owner and a null skip each mean no restriction: the backward search
  // without an owner still returns a form that has one.
  for (const Case& k : cases)
    EXPECT_EQ(K_SearchOpenedForm(base, k.ini, k.owner, nullptr, k.forward, k.skip), k.expected) << k.what;
  EXPECT_EQ(K_SearchOpenedForm(OtherForm::staticMetaObject, "", nullptr, nullptr, true, nullptr), other);
  EXPECT_EQ(K_SearchOpenedForm(base, "", nullptr, [&](QWidget* w) { return w == b; }, true, nullptr), b);
  b->close();  // a closed form is no longer found
  // Backward from the end: other is skipped and b is closed though not yet deleted, which leaves
  // a.
  EXPECT_EQ(K_SearchOpenedForm(base, "", owner, nullptr, false, other), a);

  // Owner forms of controls: the first window up the chain.
  auto* panel = new QWidget(c);
  auto* button = new QWidget(panel);
  EXPECT_EQ(K_GetOwnerForm(button), c);
  EXPECT_EQ(K_GetFrameOwnerForm(panel), c);
  // The search starts at the parent, so a window is not its own owner form.
  EXPECT_EQ(K_GetOwnerForm(c), nullptr);
  EXPECT_EQ(K_GetOwnerForm(nullptr), nullptr);
  QWidget loose;
  // Declared after its parent so that it is destroyed first; otherwise the parent would delete an
  // object on the stack.
  QWidget child(&loose);
  EXPECT_EQ(K_GetOwnerForm(&child), &loose);
  owner->close();
  c->close();
}

TEST_F(BaseForm, EditorFormNotifiesItsClose) {
  auto* f = new TK_FormBase;
  f->setObjectName("Editor");
  TN_BaseForm::BaseFormInit(f, nullptr);
  std::vector<std::pair<TK_FormBase*, bool>> calls;
  f->CloseNotify = [&](TK_FormBase* s, bool flag) {
    calls.emplace_back(s, flag);
    return false;  // ignored
  };
  EXPECT_FALSE(f->IsDataChanged());
  EXPECT_TRUE(f->close());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, f);
  EXPECT_TRUE(calls[0].second);
  EXPECT_TRUE(f->IsClosed());
}

TEST_F(BaseForm, WrongCounterIsAConsistencyErrorReported) {
  JournalForm* f = Make("F");
  ++f->BFOwnedFormsCounter;  // counted, but no owned form is there
  TN_CloseAction action = caNone;
  // Called directly rather than through close(), so the exception reaches the macro without
  // crossing Qt's event handling. The form is then not closed, and the test deletes it itself.
  EXPECT_THROW(f->FormClose(action), p3::EAssertionFailed);
  delete f;
}

}  // namespace

#include "base_form_test.moc"
