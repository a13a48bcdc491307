// The object list the dimension, sub-dimension and correspondence editors
// share: "..." offers objects of the editor's class only, the object opened
// goes to the top, a choice in the list shows that
// object (a cancelled save question keeps the shown one), and the list's
// paths live in the ini section named the window's ini name and a suffix,
// so that a window opened without an object shows the newest one.
#include "codes/ui/change_protocol.h"

#include <QAction>
#include <QComboBox>

#include <functional>

#include "codes/ui/correspondence_editor.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/subdimension_editors.h"
#include "editors_fixture.h"

using namespace p3test;

namespace {

struct ObjectList : EditorsTest {
  template <class T> T* Newest() const {
    const std::vector<T*> open = Open<T>();
    return open.empty() ? nullptr : open.back();
  }
  static std::vector<std::string> Items(const QComboBox* cmb) {
    std::vector<std::string> r;
    for (int i = 0; i < cmb->count(); ++i) r.push_back(p3::FromQString(cmb->itemText(i)));
    return r;
  }
  std::vector<std::string> IniLines(const std::string& section) {
    std::vector<std::string> r;
    for (int i = 0;; ++i) {
      const std::string v = ini.ReadString(section, std::to_string(i), "\x01");
      if (v == "\x01") return r;
      r.push_back(v);
    }
  }
};

// One editor kind: how it opens, which field shows the object's name, the
// ini section of its list and two objects of its class.
struct Kind {
  const char* name;
  std::function<TK_FormCSEditBase*(ObjectList&, TN_UDBase*)> open;
  std::function<QLineEdit*(TK_FormCSEditBase*)> edID;
  std::string section;
  TN_UDBase *first, *second;
  TN_UDBase* other;     // of another class
  const char* caption;  // of the selection window (UTF-8)
};

TEST_F(ObjectList, ChoicesAreListedShownAndKeptInTheIni) {
  TK_UDCDIM* e = TK_UDCDIM::CreateAndInit("E", K_CDimsRoot, "Other");
  SetCDimTexts(e, {"E1"}, {"One"});
  TK_UDCSDim* s2 = TK_UDCSDim::CreateAndInit("S2", D, 0, "S2", arch);
  SetInts(s2->R.get(), {0});
  TK_UDCDCor* cor2 = TK_UDCDCor::CreateAndInit("Cor2", D, nullptr, {}, arch);
  const Kind kinds[] = {
      {"dimension",
       [](ObjectList&, TN_UDBase* o) -> TK_FormCSEditBase* {
         K_EditCDim(K_AsUDCDim(o), nullptr, true, {});
         return K_CDimEditorForm();
       },
       [](TK_FormCSEditBase* f) { return static_cast<TK_FormUDCDim*>(f)->EdID; }, "K_FormUDCDimCDims", D, e, S1, "Выбор объекта"},
      {"sub-dimension",
       [](ObjectList& t, TN_UDBase* o) -> TK_FormCSEditBase* {
         K_EditUDCSDim(o, nullptr, true, {});
         return t.Newest<TK_FormUDCSDim>();
       },
       [](TK_FormCSEditBase* f) { return static_cast<TK_FormUDCSDim*>(f)->EdID; }, "K_FormUDCSDimCDS", S1, s2, Cor, "Выбор объекта"},
      {"correspondence",
       [](ObjectList& t, TN_UDBase* o) -> TK_FormCSEditBase* {
         K_EditUDCDCor(o, nullptr, true, {});
         return t.Newest<TK_FormUDCDCor>();
       },
       [](TK_FormCSEditBase* f) { return static_cast<TK_FormUDCDCor*>(f)->EdID; }, "K_FormUDCDCorCDS", Cor, cor2, D, "Выбор отношения"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string p1 = k.first->GetPathFromRoot(arch), p2 = k.second->GetPathFromRoot(arch);
    const std::string n1 = TN_UDBase::GetUName(k.first, 2), n2 = TN_UDBase::GetUName(k.second, 2);
    const std::string id1 = k.first->ObjName.str(), id2 = k.second->ObjName.str();
    auto shown = [&](TK_FormCSEditBase* f) { return p3::FromQString(k.edID(f)->text()); };

    TK_FormCSEditBase* f = k.open(*this, k.first);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->FrameUDList, nullptr);
    EXPECT_EQ(Items(f->FrameUDList->CmB), (std::vector<std::string>{n1}));
    // "..." accepts objects of the editor's class only
    bool checked = false;
    WhenModal([&] {
      auto* s = qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget());
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(p3::FromQString(s->windowTitle()), p3::Ru(k.caption));
      for (TN_UDBase* o : {k.first, k.other}) {
        TN_VNode* n = nullptr;
        s->VTreeFrame->VTree->FindVNodeByPath(n, o->GetPathFromRoot(arch));
        ASSERT_NE(n, nullptr) << o->ObjName.str();
        EXPECT_EQ(s->NodeAccepted(n), o == k.first) << o->ObjName.str();
      }
      checked = true;
      QTest::mouseClick(s->BtCancel, Qt::LeftButton);
    });
    f->FrameUDList->SelectUDObj->trigger();
    EXPECT_TRUE(checked);
    ProcessDeferredDeletes();
    f->close();
    ProcessDeferredDeletes();
    EXPECT_EQ(IniLines(k.section), (std::vector<std::string>{p1}));

    // the history comes back; the object opened goes on top
    f = k.open(*this, k.second);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown(f), id2);
    EXPECT_EQ(Items(f->FrameUDList->CmB), (std::vector<std::string>{n2, n1}));

    // choosing in the list shows the object and moves it to the top
    QComboBox* cmb = f->FrameUDList->CmB;
    cmb->setCurrentIndex(1);
    emit cmb->activated(1);
    EXPECT_EQ(shown(f), id1);
    EXPECT_EQ(Items(cmb), (std::vector<std::string>{n1, n2}));

    // with changes, Cancel to the save question keeps the object and the list
    f->SetChangedState();
    msgs.ui.PushAnswer(p3::mrCancel);
    cmb->setCurrentIndex(1);
    emit cmb->activated(1);
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    EXPECT_EQ(shown(f), id1);
    EXPECT_TRUE(f->Changed);
    EXPECT_EQ(cmb->currentIndex(), 0);
    EXPECT_EQ(Items(cmb), (std::vector<std::string>{n1, n2}));
    f->Changed = false;
    f->close();
    ProcessDeferredDeletes();
    EXPECT_EQ(IniLines(k.section), (std::vector<std::string>{p1, p2}));

    // opened without an object: the newest entry is shown
    f = k.open(*this, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown(f), id1);
    f->close();
    ProcessDeferredDeletes();
    msgs.log.clear();
  }
}

// A renamed object keeps its place at the top under its new name, and the
// ini keeps its new path; a path that names nothing any more drops out.
TEST_F(ObjectList, RenamesFollowAndLostPathsDropOut) {
  ini.WriteString("K_FormUDCSDimCDS", "0", "No\\Such");
  ini.WriteString("K_FormUDCSDimCDS", "1", S1->GetPathFromRoot(arch));
  K_EditUDCSDim(nullptr, nullptr, true, {});
  std::vector<TK_FormUDCSDim*> open = Open<TK_FormUDCSDim>();
  ASSERT_EQ(open.size(), 1u);
  TK_FormUDCSDim* f = open[0];
  // the newest line names nothing: the next one is shown
  EXPECT_EQ(f->CSDim, S1);
  EXPECT_EQ(Items(f->FrameUDList->CmB), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(f->FrameUDList->PathList.Count(), 1);
  AnswerRename(nullptr, nullptr, "S1New", "Renamed");
  QTest::mouseClick(f->BtRename, Qt::LeftButton);
  EXPECT_EQ(Items(f->FrameUDList->CmB), (std::vector<std::string>{"Renamed"}));
  f->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(IniLines("K_FormUDCSDimCDS"), (std::vector<std::string>{S1->GetPathFromRoot(arch)}));
  EXPECT_NE(S1->GetPathFromRoot(arch).find("S1New"), std::string::npos);
}

}  // namespace
