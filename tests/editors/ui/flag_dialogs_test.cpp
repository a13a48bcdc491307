// The tree editor's flag dialogs: each as a table of word in, the controls
// it loads, and the word OK gives (with and without clicks on controls);
// the exact captions; Cancel and OK through the modal show; the getters'
// fresh and kept forms; the "$" texts of the flag edits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "editors/ui/flag_dialogs.h"
#include "forms/ui/grid_forms_fixture.h"

namespace {

// Loads flag words into the five tree-editor dialogs and compares the controls and the words they
// give back. Most tests work on forms that are never shown: LoadWord() sets the controls from a
// word, clicks change them, and BuildWord() composes the result. The modal test goes through the
// getters and the Select calls instead, which block, so it queues a WhenShown() callback before
// each one. Two of the getters keep their form between calls, and TearDown() frees those before
// the base fixture goes.
struct FlagDialogsTest : gridtest::GridFormsTest {
  void TearDown() override {
    K_FreeFlagForms();
    GridFormsTest::TearDown();
  }
  // Runs f on the flag dialog once it is shown modally; gives up (and
  // fails) after 500 tries so nothing hangs.
  static void WhenShown(std::function<void(TK_FormDTEFlagsBase*)> f, int tries = 500) {
    // Looks for the common base class, so one helper serves all five dialogs; a callback that
    // needs more casts to the form its test opened. Queue it before the modal call, since the
    // timer can fire only from an event loop.
    QTimer::singleShot(5, [f = std::move(f), tries] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TK_FormDTEFlagsBase*>(w); d && d->IsModalShown()) {
          f(d);
          return;
        }
      if (tries > 0) WhenShown(f, tries - 1);
      else ADD_FAILURE() << "no modal flag dialog";
    });
  }
  template <class T> static std::unique_ptr<T> Make() { return std::make_unique<T>(); }
};

std::string Text(const QAbstractButton* b) { return b->text().toStdString(); }

}  // namespace

TEST_F(FlagDialogsTest, VisualFlagsLoadAndBuild) {
  // In these rows a word with all of 0x3FFF set loads as Hide all, otherwise 0x0800 gives Hide
  // childs, as in 0x0802 and 0x3A1A; the rest load as Show all.
  enum Show { ShowAll, HideChilds, HideAll };
  const struct {
    uint32_t in;
    Show show;
    bool unsorted, listOn;
    // The low three bits less one: 0x0005 gives item 4, and 0x000C is code 4 plus the descending
    // bit 0x0008, so item 3. Code 0 means unsorted. The values -1 and 6 lie outside the list and
    // are not compared.
    int item;
    bool desc;
    uint32_t out;
  } rows[] = {
      {0x3FFF, HideAll, true, false, -1, true, 0x3FFF},
      {0x0802, HideChilds, false, false, 1, false, 0x0802},
      {0x0003, ShowAll, false, true, 2, false, 0x0003},
      {0x000C, ShowAll, false, true, 3, true, 0x000C},
      {0x0005, ShowAll, false, true, 4, false, 0x0005},
      {0x0000, ShowAll, true, false, -1, false, 0x0000},
      {0xC7B1, ShowAll, false, true, 0, false, 0xC7B1},
      // bits without a control are cleared, except under "Hide childs"
      {0x3041, ShowAll, false, true, 0, false, 0x0001},
      {0x3A1A, HideChilds, false, false, 1, true, 0x3A1A},
      {0xFFFF, HideAll, true, false, 6, true, 0xFFFF},
  };
  for (const auto& r : rows) {
    auto f = Make<TK_FormDTEVFlags>();
    f->LoadWord(r.in);
    SCOPED_TRACE(testing::Message() << std::hex << r.in);
    EXPECT_EQ(f->rbShowAll->isChecked(), r.show == ShowAll);
    EXPECT_EQ(f->rbHideChilds->isChecked(), r.show == HideChilds);
    EXPECT_EQ(f->rbHideAll->isChecked(), r.show == HideAll);
    EXPECT_EQ(f->cbUnsorted->isEnabled(), r.show == ShowAll);
    if (r.show == ShowAll) {
      EXPECT_EQ(f->cbUnsorted->isChecked(), r.unsorted);
    }
    EXPECT_EQ(f->cbSortList->isEnabled(), r.listOn);
    EXPECT_EQ(f->cbDescendant->isEnabled(), r.listOn);
    if (r.item >= 0 && r.item < 6) {
      EXPECT_EQ(f->cbSortList->currentIndex(), r.item);
    }
    EXPECT_EQ(f->cbDescendant->isChecked(), r.desc);
    EXPECT_EQ(f->BuildWord(), r.out);
  }
  auto f = Make<TK_FormDTEVFlags>();
  f->LoadWord(0x0003);
  EXPECT_EQ(f->cbSortList->currentText().toStdString(), "Sorted by object date");
  EXPECT_EQ(f->cbSortList->count(), 5);  // no item without a sort code
  // The same form is loaded again, so LoadWord() must also undo what the word before it disabled:
  // 0x0020 turns this box off and 0x0000 turns it back on.
  f->LoadWord(0x0020);
  EXPECT_FALSE(f->cbNameAndAliase->isEnabled());
  f->LoadWord(0x0000);
  EXPECT_TRUE(f->cbNameAndAliase->isEnabled());
}

TEST_F(FlagDialogsTest, VisualFlagsFollowTheControls) {
  const struct {
    const char* what;
    uint32_t in;
    std::function<void(TK_FormDTEVFlags*)> act;
    uint32_t out;
  } rows[] = {
      {"untick a box under Hide childs", 0x0812, [](TK_FormDTEVFlags* f) { f->cbNoEntryName->click(); }, 0x0802},
      {"tick a box under Hide childs", 0x0802, [](TK_FormDTEVFlags* f) { f->cbNoLines->click(); }, 0x0C02},
      {"Hide all from a sorted word", 0x0003, [](TK_FormDTEVFlags* f) { f->rbHideAll->click(); }, 0x3FFF},
      {"Show all from Hide all, unsorted", 0x3FFF,
       [](TK_FormDTEVFlags* f) {
         f->rbShowAll->click();
         for (QCheckBox* b : {f->cbNoEntryName, f->cbNoCaption, f->cbNameAndAliase, f->cbEditTextId,
                              f->cbNoSeparators, f->cbNoLines})
           b->setChecked(false);
       },
       0x0000},
      {"sorting chosen", 0x0000,
       [](TK_FormDTEVFlags* f) {
         // Unsorted is cleared first because the list and the descending box are enabled only
         // then, and click() does nothing on a disabled button. Item 4 is code 5, and 0x0008 for
         // descending makes it 0x000D.
         f->cbUnsorted->click();
         f->cbSortList->setCurrentIndex(4);
         f->cbDescendant->click();
       },
       0x000D},
      {"Hide childs from Show all", 0x0013, [](TK_FormDTEVFlags* f) { f->rbHideChilds->click(); }, 0x0813},
      {"Unsorted ticked again", 0x0002, [](TK_FormDTEVFlags* f) { f->cbUnsorted->click(); }, 0x0000},
  };
  for (const auto& r : rows) {
    auto f = Make<TK_FormDTEVFlags>();
    f->LoadWord(r.in);
    r.act(f.get());
    EXPECT_EQ(f->BuildWord(), r.out) << r.what;
  }
  auto f = Make<TK_FormDTEVFlags>();
  f->LoadWord(0x0003);
  f->rbHideChilds->click();
  EXPECT_FALSE(f->cbUnsorted->isEnabled());
  EXPECT_FALSE(f->cbSortList->isEnabled());
  f->rbShowAll->click();
  EXPECT_TRUE(f->cbSortList->isEnabled());  // "Unsorted" is still clear
}

TEST_F(FlagDialogsTest, DirectoryMergeFlags) {
  const struct {
    uint32_t in, out;
    bool search;
  } rows[] = {
      {0x00000020, 0x00000000, false},  // bit 5 has no box
      {0x1FFF0000, 0x00000000, false},  // nor bits 16 to 28
      {0x40001000, 0x40001000, false},
      {0xE000FFDF, 0xE000FFDF, true},
      {0x00000300, 0x00000300, true},
      {0x00000200, 0x00000200, false},
  };
  for (const auto& r : rows) {
    auto f = Make<TK_FormDTEDirUFlags>();
    f->LoadWord(r.in);
    SCOPED_TRACE(testing::Message() << std::hex << r.in);
    EXPECT_EQ(f->BuildWord(), r.out);
    // Bit 9 has a different meaning with the search (bit 8) on and off, so only one of its two
    // boxes is visible at a time.
    EXPECT_EQ(f->Boxes[9]->isHidden(), r.search);
    EXPECT_EQ(f->cbNotCorr->isHidden(), !r.search);
    EXPECT_EQ(f->Boxes[10]->isHidden(), !r.search);
    EXPECT_EQ(f->Boxes[11]->isHidden(), !r.search);
    for (int b : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(f->Boxes[b]->isEnabled(), r.search) << b;
    EXPECT_EQ(f->cbNotCorr->isChecked(), (r.in & 0x200) != 0);
  }
  // Checking a box that needs the data type checks it too; bit 9 is one
  // bit behind two boxes.
  for (int b : {2, 6, 7}) {
    auto f = Make<TK_FormDTEDirUFlags>();
    f->LoadWord(0x100);
    f->Boxes[b]->click();
    // Box 6, for example, gives 0x100 + 0x1 + 0x40 = 0x141, because the click also ticks box 0.
    EXPECT_EQ(f->BuildWord(), 0x100u | 1u | (1u << b)) << b;
  }
  auto f = Make<TK_FormDTEDirUFlags>();
  f->LoadWord(0x300);
  f->cbNotCorr->click();
  EXPECT_EQ(f->BuildWord(), 0x100u);
  f->Boxes[8]->click();  // the search off shows the other box of bit 9
  EXPECT_FALSE(f->Boxes[9]->isHidden());
  // The earlier click on cbNotCorr cleared bit 9 for this box too, so one click sets it; with bit
  // 8 now off the word is 0x200.
  f->Boxes[9]->click();
  EXPECT_EQ(f->BuildWord(), 0x200u);
  EXPECT_EQ(Text(f->Boxes[9]), "Clear dest directory entries before merging");
  EXPECT_EQ(Text(f->cbNotCorr), "Don't update not corresponding entries");
  EXPECT_EQ(f->Caption(), "Directory Merge Flags");
}

TEST_F(FlagDialogsTest, EntryUpdateFlags) {
  const int objBits[7] = {4, 5, 6, 7, 8, 9, 10};
  const struct {
    uint32_t in;
    bool modeOn, refsOn, objOn, ownerOn;
    // The low two bits. Exchange mode, bit 16, disables the list but keeps its choice: 0x00010002
    // still shows item 2 and comes back unchanged.
    int mode;
  } rows[] = {
      {0x00010002, false, false, false, false, 2},  // exchange mode, "Data clear"
      {0x40000000, true, true, true, false, 0},
      {0x40000001, true, true, false, true, 1},
      {0x40002001, true, true, false, true, 1},
      {0xE0000003, true, true, false, false, 3},
      {0x000003F0, true, true, true, false, 0},
  };
  for (const auto& r : rows) {
    auto f = Make<TK_FormDTEDEUFlags>();
    f->LoadWord(r.in);
    SCOPED_TRACE(testing::Message() << std::hex << r.in);
    EXPECT_EQ(f->cbMode->isEnabled(), r.modeOn);
    EXPECT_EQ(f->cbMode->currentIndex(), r.mode);
    for (int b : {2, 3, 11, 12}) EXPECT_EQ(f->Boxes[b]->isEnabled(), r.refsOn) << b;
    // The object boxes are enabled in mode 0 only, and box 13 in mode 1 only, both just while
    // exchange mode is off.
    for (int b : objBits) EXPECT_EQ(f->Boxes[b]->isEnabled(), r.objOn) << b;
    EXPECT_EQ(f->Boxes[13]->isEnabled(), r.ownerOn);
    EXPECT_EQ(f->BuildWord(), r.in);
  }
  // "Don't clone object" disables the three "Use old object" boxes.
  auto f = Make<TK_FormDTEDEUFlags>();
  f->LoadWord(0x400);
  // 0x400 is box 10 in mode 0. It turns off boxes 7 to 9 but stays enabled itself, so that it can
  // be unticked again.
  for (int b : {7, 8, 9}) EXPECT_FALSE(f->Boxes[b]->isEnabled()) << b;
  for (int b : {4, 5, 6, 10}) EXPECT_TRUE(f->Boxes[b]->isEnabled()) << b;
  f->Boxes[10]->click();
  for (int b : {7, 8, 9}) EXPECT_TRUE(f->Boxes[b]->isEnabled()) << b;
  EXPECT_EQ(Text(f->Boxes[7]).rfind("Use old object", 0), 0u);
  // Exchange mode on and off again restores the mode rules.
  f->LoadWord(0x1);
  f->Boxes[16]->click();
  EXPECT_FALSE(f->cbMode->isEnabled());
  f->Boxes[16]->click();
  // The mode is still 1, so its rule comes back: box 13 on, object boxes off. Choosing item 0
  // below swaps the two.
  EXPECT_TRUE(f->Boxes[13]->isEnabled());
  EXPECT_FALSE(f->Boxes[4]->isEnabled());
  f->cbMode->setCurrentIndex(0);
  EXPECT_TRUE(f->Boxes[4]->isEnabled());
  EXPECT_FALSE(f->Boxes[13]->isEnabled());
  EXPECT_EQ(f->BuildWord(), 0u);
  // bits without a box go on OK
  f->LoadWord(0x0F0E0000);
  EXPECT_EQ(f->BuildWord(), 0u);
}

TEST_F(FlagDialogsTest, ObjectAndEntryFlags) {
  const struct {
    uint32_t in;
    bool listOn;
    // Taken from bits 20 to 22, so 0x00A00001 gives 2 and 0x00600000 gives 6. The list ends at
    // item 6, which leaves type 7 with -1; the word must keep the type all the same. listOn
    // follows bit 23.
    int item;
    uint32_t out;
  } rows[] = {
      {0x00A00001, true, 2, 0x00A00001},  // system folder "Replace"
      {0x00000001, false, 0, 0x00000001},
      {0x0E000000, false, 0, 0x0E000000},
      {0x80000000, false, 0, 0x80000000},
      {0x00F00000, true, -1, 0x00F00000},  // type 7 has no item: kept
      {0x00600000, false, 6, 0x00600000},  // a type without the folder mark stays
      {0xFFFFFFFF, true, -1, 0xFFFFFFFF},
  };
  for (const auto& r : rows) {
    auto f = Make<TK_FormDTEObjFlags>();
    f->LoadWord(r.in);
    SCOPED_TRACE(testing::Message() << std::hex << r.in);
    EXPECT_EQ(f->cbSysType->isEnabled(), r.listOn);
    EXPECT_EQ(f->cbSysType->currentIndex(), r.item);
    EXPECT_EQ(f->BuildWord(), r.out);
  }
  auto f = Make<TK_FormDTEObjFlags>();
  f->LoadWord(0x00800000);
  f->cbSysType->setCurrentIndex(5);
  EXPECT_EQ(f->BuildWord(), 0x00D00000u);
  // Unticking the folder mark drops the chosen type with it: after box 19 the word is 0x00080000,
  // with no 5 left in bits 20 to 22. A word merely loaded without the mark keeps its type, as
  // 0x00600000 in the table does.
  f->Boxes[23]->click();
  EXPECT_FALSE(f->cbSysType->isEnabled());
  f->Boxes[19]->click();
  EXPECT_EQ(f->BuildWord(), 0x00080000u);
  EXPECT_EQ(Text(f->Boxes[19]), "bit 19 - 0x00080000 (not use now)");
  EXPECT_EQ(Text(f->Boxes[24]), "bit 24 - 0x01000000 (not use now)");
  EXPECT_EQ(Text(f->Boxes[23]), "Object is sytem folder");
  // Bit 20 is part of the type list and has no box, so code that walks Boxes must expect null
  // entries.
  EXPECT_EQ(f->Boxes[20], nullptr);
  EXPECT_EQ(f->cbSysType->itemText(6).toStdString(), "Add All Unique Child References");

  auto e = Make<TK_FormDTEDEFlags>();
  for (uint32_t w : {0x00000002u, 0x00000000u, 0xFFFFFFFFu, 0x80000005u}) {
    e->LoadWord(w);
    // The full word survives here, even the bits marked as not in use, unlike the merge and update
    // dialogs, which drop bits without a box.
    EXPECT_EQ(e->BuildWord(), w);
  }
  e->LoadWord(0x2);
  EXPECT_TRUE(e->Boxes[1]->isChecked());
  EXPECT_EQ(Text(e->Boxes[1]), "Entry is Child Owner");
  EXPECT_EQ(e->Boxes[2]->text(), QString::fromUtf8("\xD0\xA1hild is protected"));  // Cyrillic С
  EXPECT_EQ(Text(e->Boxes[31]), "bit 31 - 0x80000000 (not use now)");
  EXPECT_EQ(Text(e->Boxes[4]), "bit 04 - 0x00000010 (not use now)");
}

TEST_F(FlagDialogsTest, ModalEditsAndGetters) {
  // Cancel returns the given word whatever the controls show.
  WhenShown([](TK_FormDTEFlagsBase* d) {
    static_cast<TK_FormDTEVFlags*>(d)->rbHideAll->click();
    d->bnCancel->click();
  });
  EXPECT_EQ(K_GetFormDTEVFlags()->SelectVTFlags(0x0003), 0x0003);
  WhenShown([](TK_FormDTEFlagsBase* d) {
    static_cast<TK_FormDTEVFlags*>(d)->rbHideAll->click();
    d->bnOK->click();
  });
  EXPECT_EQ(K_GetFormDTEVFlags()->SelectVTFlags(0x0003), 0x3FFF);
  WhenShown([](TK_FormDTEFlagsBase* d) { d->bnOK->click(); });
  // OK rebuilds the word even with no control touched, so 0x20, which has no box, is lost.
  EXPECT_EQ(K_GetFormDTEDirUFlags()->SelectDirUFlags(0x40001020), 0x40001000u);
  WhenShown([](TK_FormDTEFlagsBase* d) { d->bnCancel->click(); });
  // On OK this dialog would drop bits 24 to 27; Cancel returns the word as given, so they come
  // back.
  EXPECT_EQ(K_GetFormDTEDEUFlags()->SelectDEUFlags(0x0F000000), 0x0F000000u);
  WhenShown([](TK_FormDTEFlagsBase* d) {
    static_cast<TK_FormDTEObjFlags*>(d)->Boxes[0]->click();
    d->bnOK->click();
  });
  EXPECT_EQ(K_GetFormDTEObjFlags()->SelectObjFlags(0x0), 0x1u);
  WhenShown([](TK_FormDTEFlagsBase* d) { d->bnOK->click(); });
  EXPECT_EQ(K_GetFormDTEDEFlags()->SelectDEFlags(0x2), 0x2u);
  ProcessDeferredDeletes();

  // Fresh forms for the first three, kept ones for the last two.
  TK_FormDTEVFlags* v1 = K_GetFormDTEVFlags();
  TK_FormDTEVFlags* v2 = K_GetFormDTEVFlags();
  // Both forms are alive at this point, so different addresses prove two forms rather than one
  // freed and allocated again. Neither was shown, and the test deletes them itself.
  EXPECT_NE(v1, v2);
  delete v1;
  delete v2;
  TK_FormDTEObjFlags* o = K_GetFormDTEObjFlags();
  EXPECT_EQ(o, K_GetFormDTEObjFlags());
  EXPECT_FALSE(o->IsClosed());
  EXPECT_EQ(K_GetFormDTEDEFlags(), K_GetFormDTEDEFlags());
  EXPECT_EQ(o->Caption(), "Object Flags");
  EXPECT_EQ(K_GetFormDTEDEFlags()->Caption(), "Entry Flags");
}

TEST_F(FlagDialogsTest, FlagWordTexts) {
  EXPECT_EQ(K_FlagWordText(0x40001000, 8), "$40001000");
  EXPECT_EQ(K_FlagWordText(0x2, 4), "$0002");
  EXPECT_EQ(K_FlagWordText(0xABCD, 4), "$ABCD");
  const struct {
    const char* text;
    // Also limits the value: with 4 digits 0xFFFF is the largest, so "$10000" fails, and
    // "$1FFFFFFFF" is too big for 8. Without "$" the text is decimal, so "12" is 12.
    int digits;
    bool ok;
    uint32_t word;
  } rows[] = {
      {"$40002001", 8, true, 0x40002001}, {"$ffff", 4, true, 0xFFFF}, {"$10000", 4, false, 0},
      {"12", 8, true, 12},                {"$", 8, false, 0},         {"abc", 8, false, 0},
      {"$1FFFFFFFF", 8, false, 0},         {" $0802 ", 4, true, 0x0802}, {"", 4, false, 0},
  };
  for (const auto& r : rows) {
    uint32_t w = 0;
    EXPECT_EQ(K_ReadFlagWord(r.text, r.digits, w), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(w, r.word) << r.text;
    }
  }
}
