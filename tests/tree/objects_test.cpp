// Data-tree objects: reference counting and ownership under shared children,
// directory status codes, entries and VCodes, unique child names, the name
// index of big directories, operation flags and the tree-view observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tree/memory_blocks.h"
#include "tree/name_index.h"
#include "shared_fixture.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

using Dir = TreeTest;

// ---------------- reference counting and ownership ----------------

TEST_F(Dir, SharedChildLivesUntilLastHolderInAnyOrder) {
  // parents freed in both orders; the child goes exactly with its last holder
  for (bool firstGoesFirst : {true, false}) {
    // The counter is global, so each round starts it again.
    g_probeDestroyed = 0;
    TN_UDBase* p1 = NewObj("p1");
    TN_UDBase* p2 = NewObj("p2");
    Probe* c = NewProbe("c");
    p1->AddOneChild(c);
    p2->AddOneChild(c);
    // New objects start with 0 references and each directory entry adds one. The first directory
    // to take the child becomes its owner.
    EXPECT_EQ(c->RefCounter, 2);
    EXPECT_EQ(c->Owner, p1);
    TN_UDBase* goesFirst = firstGoesFirst ? p1 : p2;
    TN_UDBase* stays = firstGoesFirst ? p2 : p1;
    FreeRoot(goesFirst);
    EXPECT_EQ(g_probeDestroyed, 0);
    EXPECT_EQ(c->RefCounter, 1);
    // the owner let it go: the holder left adopts it when reading the entry
    EXPECT_EQ(c->Owner, firstGoesFirst ? nullptr : p1);
    // Reading through DirChild can change the owner, so the owner check above has to come before
    // it.
    EXPECT_EQ(stays->DirChild(0), c);
    EXPECT_EQ(c->Owner, stays);
    FreeRoot(stays);
    EXPECT_EQ(g_probeDestroyed, 1);
  }
}

TEST_F(Dir, AddingTwiceMakesTwoEntriesAndProtectsBoth) {
  TN_UDBase* p = NewObj("p");
  TN_UDBase* c = NewObj("c");
  p->AddOneChild(c);
  p->AddOneChild(c);
  EXPECT_EQ(p->DirLength(), 2);
  EXPECT_EQ(c->RefCounter, 2);
  EXPECT_EQ(c->Owner, p);
  // Both entries count as protected because p owns c while c has more than one reference. Deleting
  // one of them needs the force flag.
  for (int i : {0, 1}) EXPECT_EQ(p->CheckDEProtection(p->GetDirEntry(i), true), K_DEReplaceProtectedObj);
  EXPECT_EQ(p->DeleteOneChild(c), -1);  // refused
  // The force flag is global; it is cleared right after the call so that later deletions are
  // checked again.
  K_UDDeleteFlags = 1;
  // The result is the index of the entry removed, here the first of the two.
  EXPECT_EQ(p->DeleteOneChild(c), 0);
  K_UDDeleteFlags = 0;
  EXPECT_EQ(p->DirLength(), 1);
  EXPECT_EQ(c->RefCounter, 1);
  FreeRoot(p);
}

TEST_F(Dir, KeepAliveObjectLosesChildrenButStays) {
  g_probeDestroyed = 0;
  TN_UDBase* p = NewObj("p");
  Probe* keep = NewProbe("keep");
  keep->ClassFlags |= K_KeepAliveBit1;
  keep->AddOneChild(NewProbe("inner"));
  p->AddOneChild(keep);
  // Clearing takes the last reference of keep. An ordinary object would be destroyed; the bit
  // limits this to emptying its directory, which destroys the inner object.
  p->ClearChilds();
  EXPECT_EQ(g_probeDestroyed, 1);  // only the inner object
  EXPECT_EQ(keep->RefCounter, 0);
  EXPECT_EQ(keep->DirLength(), 0);
  TN_UDBase::ReleaseRef(keep);  // below 0 with the bit: nothing more
  EXPECT_EQ(g_probeDestroyed, 1);
  keep->ClassFlags &= ~K_KeepAliveBit1;
  // With the bit gone, the next release destroys the object even though its counter was already at
  // or below 0.
  TN_UDBase::ReleaseRef(keep);
  EXPECT_EQ(g_probeDestroyed, 2);
  FreeRoot(p);
}

TEST_F(Dir, ReleasingAChildThatHoldsItsParentFreesBothSafely) {
  // root (held by no entry) <-> a: clearing the root frees a, which lets the
  // root go while the root is still clearing its directory
  g_probeDestroyed = 0;
  Probe* root = NewProbe("root");
  Probe* a = NewProbe("a");
  root->AddOneChild(a);
  a->AddOneChild(root);
  // The entry in a is the only reference to root, and so a is its owner.
  EXPECT_EQ(root->RefCounter, 1);
  EXPECT_EQ(root->Owner, a);
  // Both objects are gone after this call, so neither pointer may be used again and there is no
  // FreeRoot. The clearing must not touch its own object once that last reference has been
  // dropped.
  root->ClearChilds();
  EXPECT_EQ(g_probeDestroyed, 2);
}

TEST_F(Dir, ReplacingAChildByItsOwnGrandchildKeepsTheGrandchild) {
  TN_UDBase* p = NewObj("p");
  TN_UDBase* a = NewObj("a");
  TN_UDBase* g = NewObj("g");
  p->AddOneChild(a);
  a->AddOneChild(g);
  // The only reference to g is held by a, so p has to take its own before it lets a go; in the
  // other order g would be destroyed together with a.
  EXPECT_TRUE(p->PutDirChild(0, g));  // a is freed, g survives in p
  EXPECT_EQ(p->DirChild(0), g);
  EXPECT_EQ(g->RefCounter, 1);
  EXPECT_EQ(g->Owner, p);
  // Putting the same child again changes nothing and is reported as false.
  EXPECT_FALSE(p->PutDirChild(0, g));
  FreeRoot(p);
}

TEST_F(Dir, EmptyObjectHoldsItsOwnReference) {
  ASSERT_NE(K_EmptyUDObj, nullptr);
  TN_UDBase* p = NewObj("p");
  p->AddOneChild(K_EmptyUDObj);
  FreeRoot(p);
  // The shared object has one reference that no directory owns, so being added and released again
  // brings it back to 1 and not to 0.
  EXPECT_EQ(K_EmptyUDObj->RefCounter, 1);
  EXPECT_EQ(K_EmptyUDObj->ObjName.view(), "Empty");
}

// ---------------- status codes ----------------

struct StatusCase {
  const char* what;
  // The first three describe the state set up before the call: entry flag, object flag, and a
  // second directory holding the child. The flag force sets the global delete flag, and remove
  // chooses between taking the entry out and only emptying it.
  bool protEntry, protObj, sharedOwned, force, remove;
  int status;
  int lengthAfter;
  bool childStays;
};

TEST_F(Dir, DeleteDirEntryStatusTable) {
  // Status 1 means done, 3 a protected object and 4 a protected entry. Entry protection guards
  // only against removal: emptying such an entry succeeds and keeps the length at 2.
  const StatusCase cases[] = {
      {"plain entry removed", false, false, false, false, true, 1, 1, false},
      {"plain entry cleared", false, false, false, false, false, 1, 2, false},
      {"protected entry, remove", true, false, false, false, true, 4, 2, true},
      {"protected entry, clear only", true, false, false, false, false, 1, 2, false},
      {"protected object", false, true, false, false, true, 3, 2, true},
      {"owned here and held elsewhere", false, false, true, false, true, 3, 2, true},
      {"protected entry, forced", true, false, false, true, true, 1, 1, false},
      {"protected object, forced", false, true, false, true, true, 1, 1, false},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_probeDestroyed = 0;
    TN_UDBase* p = NewObj("p");
    TN_UDBase* other = NewObj("other");
    Probe* child = NewProbe("child");
    p->AddOneChild(child);
    // A second entry makes the two kinds of deletion visible: the length drops to 1 on removal and
    // stays 2 when the entry is only emptied.
    p->AddOneChild(NewObj("next"));
    if (c.protEntry) p->PutDEField(0, K_fpDEProtected, K_DEFieldFlags);
    if (c.protObj) child->ObjFlags |= K_fpObjProtected;
    // The child was added to p first, so p stays its owner while the counter is 2; that is what
    // makes it count as protected.
    if (c.sharedOwned) other->AddOneChild(child);
    K_UDDeleteFlags = c.force ? 1 : 0;
    EXPECT_EQ(p->DeleteDirEntry(0, 0, c.remove), c.status);
    K_UDDeleteFlags = 0;
    EXPECT_EQ(p->DirLength(), c.lengthAfter);
    EXPECT_EQ(g_probeDestroyed, !c.childStays && !c.sharedOwned ? 1 : 0);
    if (c.childStays) {
      // A refused deletion must leave the entry in its place and the references as they were.
      EXPECT_EQ(p->IndexOfChild(child), 0);
      EXPECT_EQ(child->RefCounter, c.sharedOwned ? 2 : 1);
    }
    FreeRoot(other);
    FreeRoot(p);
  }
}

TEST_F(Dir, ReplaceAndRemoveStatusCodes) {
  TN_UDBase* p = NewObj("p");
  TN_UDBase* a = NewObj("a");
  p->AddOneChild(a);
  EXPECT_EQ(p->ReplaceDEChild(0, a), K_DEReplaceSameObj);
  // The directory has one entry, so index 1 is already past the end; such an index gives a status
  // here, not an exception.
  EXPECT_EQ(p->ReplaceDEChild(1, a), K_DEReplaceBadIndex);
  EXPECT_EQ(p->ReplaceDEChild(-1, a), K_DEReplaceBadIndex);
  EXPECT_EQ(p->RemoveDirEntry(5), K_DEReplaceBadIndex);
  TN_DirEntryPar e;
  e.Child = NewObj("b");
  e.DEName = "en";
  e.DECode = 7;
  e.DEFlags = 0x8;
  // All fields of the entry are replaced in one call, and the reference to a is given up with the
  // old child.
  EXPECT_EQ(p->PutDirEntry(0, e), K_DEReplaceOK);
  TN_DirEntryPar got = p->GetDirEntry(0);
  EXPECT_EQ(got.Child, e.Child);
  EXPECT_EQ(got.DEName, "en");
  EXPECT_EQ(got.DECode, 7);
  EXPECT_EQ(got.DEFlags, 0x8u);
  // The parent is not set in e; reading the entry fills it in.
  EXPECT_EQ(got.Parent, p);
  // an entry without object is deleted with status 1
  p->InsEmptyEntries(-1, 1);
  EXPECT_EQ(p->DeleteDirEntry(1), 1);
  EXPECT_EQ(p->DirLength(), 1);
  // Unlike the status calls above, reading or deleting with a negative index is treated as a
  // programming error and asserts.
  EXPECT_THROW(p->GetDirEntry(-1), p3::EAssertionFailed);
  EXPECT_THROW(p->DeleteDirEntry(-1, 12345), p3::EAssertionFailed);
  EXPECT_THROW(p->GetDEField(0, 8), p3::EAssertionFailed);
  FreeRoot(p);
}

TEST_F(Dir, ReplaceErrorTexts) {
  // Status 0 and 1 are no errors and have an empty text. Values outside the known range share one
  // general text, while 2 is refused by an assertion.
  const std::pair<int, const char*> rows[] = {
      {0, ""}, {1, ""}, {3, "Replace protected Object error"}, {4, "Remove protected Entry error"},
      {5, "Unknown data replace error"}, {-1, "Unknown data replace error"}};
  for (auto& [st, text] : rows) EXPECT_EQ(K_GetUDReplaceErrorText(st), text) << st;
  EXPECT_THROW(K_GetUDReplaceErrorText(2), p3::EAssertionFailed);
}

// ---------------- entries, capacity, VCodes ----------------

TEST_F(Dir, CapacityGrowthAndLengthZero) {
  TN_UDBase* p = NewObj("p");
  // Each length is above the capacity left by the row before, so each row forces a growth. The
  // spare room is 4 at lengths 2 and 7, 16 at 12, and a quarter above that: 70 + 17 = 87 and 100 +
  // 25 = 125.
  const std::pair<int, int> growth[] = {{1, 1}, {2, 6}, {7, 11}, {12, 28}, {70, 87}, {100, 125}};
  for (auto& [len, cap] : growth) {
    p->SetDirLength(len);
    EXPECT_EQ(p->DirCapacity(), cap) << len;
  }
  p->PutDEField(3, 5, K_DEFieldVCode);
  // Length 0 keeps the capacity but starts the VCodes again at 1, although an entry had VCode 5.
  p->SetDirLength(0);
  EXPECT_EQ(p->DirCapacity(), 125);  // never shrinks
  EXPECT_EQ(p->NextVCode(), 1u);
  EXPECT_EQ(p->DirChild(0, p), p);  // past the end: the default
  FreeRoot(p);
}

TEST_F(Dir, GetFreeDEIndexReusesOnlyUnprotectedEmptyLastEntry) {
  TN_UDBase* p = NewObj("p");
  p->AddOneChild(NewObj("a"));
  p->InsEmptyEntries(-1, 1);
  // With -1 only the last entry is considered. It is empty and unprotected, so it is reused and
  // the directory does not grow.
  EXPECT_EQ(p->GetFreeDEIndex(-1), 1);
  p->PutDEField(1, K_fpDEProtected, K_DEFieldFlags);
  EXPECT_EQ(p->GetFreeDEIndex(-1), 2);  // appended
  EXPECT_EQ(p->DirLength(), 3);
  EXPECT_EQ(p->GetFreeDEIndex(0), 1);   // first free from 0 ignores protection
  FreeRoot(p);
}

TEST_F(Dir, RemovingTheHighestVCodeGivesItBack) {
  TN_UDBase* p = NewObj("p");
  for (int i = 0; i < 3; ++i) {
    p->AddOneChild(NewObj("c" + std::to_string(i)));
    p->PutDEField(i, i + 1, K_DEFieldVCode);
  }
  // PutDEField does not raise the next VCode here, so the test sets it to one above the highest in
  // use.
  p->DirEntries->NextVCode = 4;
  p->RemoveDirEntry(0);  // VCode 1: not the highest
  EXPECT_EQ(p->NextVCode(), 4u);
  // After the first removal the entries hold VCodes 2 and 3, so index 1 is the one with the
  // highest; taking it out lowers the next VCode from 4 to 3.
  p->RemoveDirEntry(1);  // VCode 3: the highest
  EXPECT_EQ(p->NextVCode(), 3u);
  EXPECT_EQ(p->GetDEField(0, K_DEFieldVCode), 2);
  EXPECT_EQ(p->GetDEField(1, K_DEFieldVCode), 0);  // cleared past the count
  FreeRoot(p);
}

TEST_F(Dir, InsertMoveAndReorder) {
  TN_UDBase* p = NewObj("p");
  for (const char* n : {"a", "b", "c", "d"}) p->AddOneChild(NewObj(n));
  auto names = [&] {
    std::string s;
    for (int i = 0; i < p->DirLength(); ++i) s += p->DirChild(i) ? p->DirChild(i)->ObjName.str() : std::string("-");
    return s;
  };
  // The result is the index of the first inserted entry; the entries from there on move up by two.
  EXPECT_EQ(p->InsEmptyEntries(1, 2), 1);
  EXPECT_EQ(names(), "a--bcd");
  EXPECT_EQ(p->InsOneChild(0, NewObj("x")), 0);
  EXPECT_EQ(names(), "xa--bcd");
  // The first argument is the destination and the second the source: b and c go from 4 to 0.
  EXPECT_EQ(p->MoveEntries(0, 4, 2), 2);
  EXPECT_EQ(names(), "bcxa--d");
  // The destination is counted after the block has been taken out: b and c end at 5 and 6, the
  // last two places.
  EXPECT_EQ(p->MoveEntries(5, 0, 2), 2);
  EXPECT_EQ(names(), "xa--dbc");
  // Nothing is moved when the block would not fit, here 6 + 2 > 7, or when source and destination
  // are equal. The result is the number of entries moved.
  EXPECT_EQ(p->MoveEntries(6, 0, 2), 0);  // block passes the end
  EXPECT_EQ(p->MoveEntries(1, 1, 2), 0);
  EXPECT_EQ(names(), "xa--dbc");
  // reorder: old index 6 (c), 0 (x), a new one for 99, 4 (d); a and b go
  const int32_t order[] = {6, 0, 99, 4};
  p->ReorderChilds(order, 4, [](void*, int idx) -> TN_UDBase* { return NewObj("c"); }, nullptr);
  EXPECT_EQ(names(), "cxc(1)d");
  EXPECT_EQ(p->DirChild(2)->Owner, p);
  // Entries kept by the reorder must neither gain nor lose a reference.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->DirChild(i)->RefCounter, 1);
  FreeRoot(p);
}

TEST_F(Dir, NamesAndDisplayNames) {
  TN_UDBase* o = NewObj("Name");
  // Mode 0 reads the name, mode 1 the alias, and mode 2 the alias with the name as fallback when
  // the alias is empty.
  struct { int mode; const char* alias; const char* expect; } rows[] = {
      {0, "", "Name"}, {1, "", ""}, {2, "", "Name"}, {0, "Al", "Name"}, {1, "Al", "Al"}, {2, "Al", "Al"}};
  for (auto& r : rows) {
    o->ObjAliase = p3::HString(r.alias);
    EXPECT_EQ(o->GetUName(r.mode), r.expect) << r.mode << r.alias;
  }
  o->ObjAliase = p3::HString();
  o->SetUName("N2", 2);  // empty alias: mode 2 sets the name
  EXPECT_EQ(o->ObjName.view(), "N2");
  o->ObjAliase = p3::HString("A");
  // The alias is no longer empty, so mode 2 now changes the alias and leaves the name N2.
  o->SetUName("A2", 2);
  EXPECT_EQ(o->ObjAliase.view(), "A2");
  EXPECT_EQ(o->GetDisplayName(2 | 8 | 0x10), "N2:A2:Node");
  EXPECT_EQ(o->GetDisplayName(4), "A2");
  EXPECT_EQ(o->GetDisplayName(1).size(), 8u);
  o->ObjName = "a\\b#c%d|e[f&g:h!i";
  // The second argument adds characters to those replaced. With b added, the backslash, b and #
  // become three underscores in a row.
  o->CorrectObjName(0, "b");
  EXPECT_EQ(o->ObjName.view(), "a___c_d_e_f_g_h_i");
  // A positive first argument cuts the name to that many characters; the 0 above left the length
  // alone.
  o->CorrectObjName(5);
  EXPECT_EQ(o->ObjName.view(), "a___c");
  FreeRoot(o);
}

TEST_F(Dir, CloneCopiesBaseFieldsOnRequest) {
  TN_UDBase* o = NewObj("o");
  o->ObjAliase = p3::HString("al");
  o->ObjFlags = 0x40;
  o->ObjUFlags[1] = 9;
  o->ObjInfo = p3::HString("info");
  // Without the copy only the class is kept, and the fields are those of a new object.
  TN_UDBase* empty = o->Clone(false);
  TN_UDBase* copy = o->Clone(true);
  EXPECT_EQ(empty->CI(), 1);
  EXPECT_TRUE(empty->ObjName.empty());
  EXPECT_EQ(copy->ObjName.view(), "o");
  EXPECT_EQ(copy->ObjAliase.view(), "al");
  EXPECT_EQ(copy->ObjFlags, 0x40u);
  EXPECT_EQ(copy->ObjUFlags[1], 9u);
  EXPECT_EQ(copy->ObjInfo.view(), "info");
  EXPECT_TRUE(copy->SameType(o));
  FreeRoot(empty);
  FreeRoot(copy);
  FreeRoot(o);
}

// ---------------- unique names ----------------

struct UniqCase {
  std::vector<std::string> children;
  const char* name;
  const char* expect;
};

TEST_F(Dir, BuildUniqChildNameTable) {
  // Numbering starts from the number of children with the same base: abc and abc(1) make two, so
  // the next is abc(2). With abc(1) alone the count is one, (1) is taken and (2) follows, although
  // plain abc is free. Only a suffix at the very end is cut off, so a(1)b is a base of its own.
  const UniqCase cases[] = {
      {{"abc", "abc(1)"}, "abc", "abc(2)"},
      {{}, "abc", "abc"},
      {{"x"}, "abc", "abc"},
      {{}, "", "(0)"},
      {{"(0)"}, "", "(1)"},
      {{"abc"}, "abc(7)", "abc(7)"},      // suffixed and free: kept
      {{"abc(7)"}, "abc(7)", "abc(1)"},   // one child of base abc: numbering from 1
      {{"ABC"}, "abc", "abc(1)"},         // existence ignores case
      {{"ABC(1)"}, "abc", "abc"},         // bases compare with case
      {{"abc(1)"}, "abc", "abc(2)"},
      {{"abcd", "ab"}, "abc", "abc"},
      {{"a(1)b"}, "a(1)b", "a(1)b(1)"},
  };
  for (const UniqCase& c : cases) {
    TN_UDBase* p = NewObj("p");
    for (const std::string& n : c.children) p->AddOneChild(NewObj(n));
    EXPECT_EQ(p->BuildUniqChildName(c.name), c.expect) << c.name << " among " << c.children.size();
    // the same through an object already in the directory: its own name does not collide
    TN_UDBase* o = NewObj(c.name);
    p->AddOneChild(o);
    // The object is now one of the children and has to be left out of the search, or its own name
    // would count as taken.
    p->SetUniqChildName(o);
    EXPECT_EQ(o->ObjName.view(), c.expect);
    FreeRoot(p);
  }
}

TEST_F(Dir, UniqAliasesAndManyEqualNames) {
  TN_UDBase* p = NewObj("p");
  for (int i = 0; i < 200; ++i) {  // past the size where a name index is kept
    TN_UDBase* o = NewObj("item");
    o->ObjAliase = p3::HString(p3::Ru("Ал"));
    p->AddOneChild(o);
    // Unique names are given after adding, so the index must follow each rename of an object it
    // already holds. The last argument chooses names (0) or aliases (1).
    p->SetUniqChildName(o, 0);
    p->SetUniqChildName(o, 1);
  }
  EXPECT_EQ(p->DirChild(0)->ObjName.view(), "item");
  EXPECT_EQ(p->DirChild(1)->ObjName.view(), "item(1)");
  EXPECT_EQ(p->DirChild(199)->ObjName.view(), "item(199)");
  EXPECT_EQ(p->DirChild(199)->ObjAliase.view(), p3::Ru("Ал(199)"));
  EXPECT_EQ(p->IndexOfChildObjName("ITEM(150)"), 150);
  // The alias lookup ignores case for Cyrillic letters too.
  EXPECT_EQ(p->IndexOfChildObjName(p3::Ru("ал(7)"), 1), 7);
  FreeRoot(p);
}

// The name and alias indices of big directories agree with a plain scan
// through adds, renames (also of shared children, and unique names given by
// a directory that is not the owner), removals, moves and clears; unique
// names from the index kept up step by step are those of one built afresh.
TEST_F(Dir, NameIndexAgreesWithScanUnderRandomEdits) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode ? "aliases" : "names");
    // The fixed seed repeats the same edits in each run, so a reported step can be reached again.
    std::mt19937 rng(12345);
    TN_UDBase* big = NewObj("big");
    TN_UDBase* other = NewObj("other");
    std::vector<std::string> pool;
    // Forty names for a far larger directory force many duplicates. The pool mixes Latin and
    // Cyrillic texts, and some carry the suffix (2), so that bases and full names differ.
    for (int i = 0; i < 40; ++i)
      pool.push_back(i % 3 ? "n" + std::to_string(i) + (i % 4 ? "" : "(2)") : p3::Ru("Имя") + std::to_string(i));
    auto nameOf = [&](const TN_UDBase* c) { return mode ? c->ObjAliase.view() : c->ObjName.view(); };
    // Renames by plain assignment to the field, so the index has to learn of the change without
    // any call to the directory.
    auto rename = [&](TN_UDBase* c, const std::string& n) {
      if (mode)
        c->ObjAliase = p3::HString(n);
      else
        c->ObjName = n;
    };
    auto make = [&] {
      TN_UDBase* o = NewObj(pool[rng() % pool.size()]);
      o->ObjAliase = p3::HString(pool[rng() % pool.size()]);
      return o;
    };
    // The reference answer: the first entry from start on with an equal text, ignoring case and
    // passing over entries without an object.
    auto scan = [&](std::string_view name, int start) {
      for (int i = std::max(start, 0); i < big->DirLength(); ++i) {
        TN_UDBase* c = big->GetDEChild(i);
        if (c && p3::AnsiSameText(nameOf(c), name)) return i;
      }
      return -1;
    };
    for (int step = 0; step < 4000; ++step) {
      int op = int(rng() % 11);
      int n = big->DirLength();
      // Below 60 entries objects are added whatever the operation drawn. This keeps the directory
      // big and also keeps n, n / 2 and n / 4 above zero for the remainders below.
      if (op < 4 || n < 60) {
        TN_UDBase* o = make();
        // One object in five goes to the other directory first and is therefore owned there when
        // big takes it as well.
        if (rng() % 5 == 0) other->AddOneChild(o);
        big->AddOneChild(o);
      } else if (op == 4) {
        TN_UDBase* c = big->GetDEChild(int(rng() % unsigned(n)));
        if (c) rename(c, pool[rng() % pool.size()]);
      } else if (op == 5) {
        big->RemoveDirEntry(int(rng() % unsigned(n)));
      } else if (op == 6) {
        // The destination is in the first half and the block of three in the third quarter, so it
        // fits: with n = 60 the source is at most 44 and the block ends at 46.
        big->MoveEntries(int(rng() % unsigned(n / 2)), int(n / 2 + rng() % unsigned(n / 4)), 3);
      } else if (op == 7) {
        // Half of these replacements leave an entry without an object, which the index has to pass
        // over.
        big->PutDirChild(int(rng() % unsigned(n)), rng() % 2 ? make() : nullptr);
      } else if (op == 8 && rng() % 50 == 0) {
        // Drawn only once in fifty, or the directory would hardly grow; the other draws of 8 fall
        // through to the last branch and rename a shared child.
        big->ClearChilds(n / 2);
      } else if (op == 9) {
        TN_UDBase* c = other->DirLength() ? other->GetDEChild(int(rng() % unsigned(other->DirLength()))) : nullptr;
        if (c) big->SetUniqChildName(c, mode);  // owned by other, renamed by big
      } else {
        TN_UDBase* c = other->DirLength() ? other->GetDEChild(int(rng() % unsigned(other->DirLength()))) : nullptr;
        if (c) rename(c, pool[rng() % pool.size()]);  // a shared child renamed
      }
      const std::string& probe = pool[rng() % pool.size()];
      int start = int(rng() % 50);
      ASSERT_EQ(big->IndexOfChildObjName(probe, mode, start), scan(probe, start)) << "step " << step;
      if (TN_UDBase* c = big->GetDEChild(int(rng() % unsigned(std::max(1, big->DirLength()))))) {
        ASSERT_EQ(big->GetDEChild(big->IndexOfChild(c)), c);
      }
      if (step % 7 == 0) {
        // The name from the index kept up so far has to be asked for before the epoch changes.
        // Raising the epoch makes the indices stale, so the second call works on a new one and
        // must agree.
        const std::string kept = big->BuildUniqChildName(probe, nullptr, mode);
        ++(mode ? K_UDAliasEpoch : K_UDNameEpoch);  // every index built afresh
        ASSERT_EQ(big->BuildUniqChildName(probe, nullptr, mode), kept) << "step " << step;
      }
    }
    FreeRoot(other);
    FreeRoot(big);
  }
}

// Objects made one after another into a folder and a big container that
// gives each a unique alias (what an import does) keep both directories'
// indices current: no index is marked for a rebuild.
TEST_F(Dir, UniqueAliasesInASecondHolderKeepTheIndicesCurrent) {
  // Lives through both rounds and collects 10 + 300 objects, so its aliases run on to 309 while
  // the names start again in each folder.
  TN_UDBase* container = NewObj("container");
  for (const int folderSize : {10, 300}) {
    TN_UDBase* folder = NewObj("folder");
    // A rename that an index cannot follow would raise the epoch, so equal values at the end show
    // that no rebuild was asked for.
    const uint64_t names = K_UDNameEpoch, aliases = K_UDAliasEpoch;
    for (int i = 0; i < folderSize; ++i) {
      TN_UDBase* o = NewObj("V");
      o->ObjAliase = p3::HString("Alias");
      folder->AddOneChild(o);
      folder->SetUniqChildName(o, 0);
      container->AddOneChild(o);
      // The folder added the object first and owns it, so the container renames a child it does
      // not own. This must still update both indices in place.
      container->SetUniqChildName(o, 1);
    }
    EXPECT_EQ(K_UDNameEpoch, names) << folderSize;
    EXPECT_EQ(K_UDAliasEpoch, aliases) << folderSize;
    EXPECT_EQ(folder->DirChild(folderSize - 1)->ObjName.view(), "V(" + std::to_string(folderSize - 1) + ")");
    // The objects outlive the folder, because the container holds a reference to each.
    FreeRoot(folder);
  }
  EXPECT_EQ(container->DirChild(0)->ObjAliase.view(), "Alias");
  EXPECT_EQ(container->DirChild(309)->ObjAliase.view(), "Alias(309)");
  EXPECT_EQ(container->IndexOfChildObjName("alias(42)", 1), 42);
  FreeRoot(container);
}

// The index's own tables under heavy churn (many names, chains and bases
// coming and going, so slots are shifted back and base texts compacted):
// the walk from First finds exactly the entries of a name, in order, and the
// base counts are those of the names held.
TEST_F(Dir, NameIndexTablesUnderChurn) {
  std::mt19937 rng(77);
  TN_UDNameIndex ix;
  std::vector<std::string> held(3000);  // entry -> name ("" none)
  // Texts share 700 bases, and two thirds of them carry a suffix, so many entries have equal names
  // or equal bases.
  auto name = [&] {
    const unsigned k = rng() % 2500;
    return "Entry number " + std::to_string(k % 700) + (k % 3 ? "(" + std::to_string(k) + ")" : "");
  };
  auto base = [](const std::string& n) { return n.substr(0, size_t(K_UDNameBaseLength(n))); };
  for (int step = 0; step < 60000; ++step) {
    const int i = int(rng() % held.size());
    // Each step toggles one entry. Removal needs the text used for the insertion, which is why
    // held keeps it until afterwards.
    if (held[size_t(i)].empty()) {
      held[size_t(i)] = name();
      ix.Insert(i, held[size_t(i)]);
    } else {
      ix.Remove(i, held[size_t(i)]);
      held[size_t(i)].clear();
    }
    if (step % 97 != 0) continue;
    // An odd step looks for a fresh text that may not be held; an even one takes the text of an
    // entry, which can be empty and must then find nothing.
    const std::string probe = step % 2 ? name() : held[size_t(rng() % held.size())];
    std::vector<int> want, got;
    int count = 0;
    for (size_t k = 0; k < held.size(); ++k) {
      // Whole names are compared ignoring case, but bases exactly, as the index does.
      if (!held[k].empty() && p3::AnsiSameText(held[k], probe)) want.push_back(int(k));
      if (!held[k].empty() && base(held[k]) == base(probe)) ++count;
    }
    const int start = int(rng() % 100);
    // The walk may pass through entries with other names, so each result is compared with the
    // probe before it is counted, as a user of the index has to do.
    for (int k = ix.First(probe, start); k >= 0; k = ix.Next(k))
      if (p3::AnsiSameText(held[size_t(k)], probe)) got.push_back(k);
    // The wanted entries are in ascending order, so those before start form the front part and can
    // be cut off in one piece.
    want.erase(want.begin(), std::lower_bound(want.begin(), want.end(), start));
    ASSERT_EQ(got, want) << "step " << step;
    ASSERT_EQ(ix.BaseCount(base(probe)), count) << "step " << step;
  }
}

// ---------------- flags and observer ----------------

TEST_F(Dir, OperateFlagsNestAndModeWord) {
  // The flag is counted: after two raises and one drop it is still set, and the second drop clears
  // it.
  K_UDChangeOperateFlag(1, 3);
  K_UDChangeOperateFlag(1, 3);
  K_UDChangeOperateFlag(-1, 3);
  EXPECT_TRUE(K_UDOperateFlag(3));
  K_UDChangeOperateFlag(-1, 3);
  EXPECT_FALSE(K_UDOperateFlag(3));
  K_UDChangeOperateFlag(-1, 3);  // unbalanced: stays clear
  EXPECT_FALSE(K_UDOperateFlag(3));
  K_UDChangeOperateFlag(1, 5);
  uint32_t prev = K_UDSetModeFlags(0x5);
  // Flag 5 is bit 5, and the mode word starts at bit 14: 32 + 81920 = 81952. Setting the mode
  // leaves the flag alone.
  EXPECT_EQ(K_UDOperateFlags, (1u << 5) | (0x5u << 14));
  EXPECT_EQ(K_UDSetModeFlags(0), K_UDOperateFlags);  // 0 leaves the set
  // The saved word has flag 5 set and no mode bits, so putting it back clears the mode and the
  // next call clears the flag.
  K_UDOperateFlags = prev;
  K_UDChangeOperateFlag(-1, 5);
  EXPECT_EQ(K_UDOperateFlags, 0u);
  EXPECT_THROW(K_UDChangeOperateFlag(1, 13), p3::EAssertionFailed);
}

TEST_F(Dir, CommonDateForNewObjectsUnderFlag1) {
  K_UDCommonDate = 12345.5;
  K_UDChangeOperateFlag(1, 1);
  // The date is taken at creation, so only objects made while flag 1 is set get the common one.
  // 12345.5 is far below 40000, which keeps the two sources apart.
  TN_UDBase* a = NewObj("a");
  K_UDChangeOperateFlag(-1, 1);
  TN_UDBase* b = NewObj("b");
  EXPECT_EQ(a->ObjDateTime, 12345.5);
  EXPECT_GT(b->ObjDateTime, 40000.0);  // now
  FreeRoot(a);
  FreeRoot(b);
}

namespace {
struct RecordingObserver {
  std::vector<std::string> calls;
  // The hooks keep a pointer to this recorder, so it must outlive the time they are installed.
  TK_UDTreeObserverHooks Hooks() {
    TK_UDTreeObserverHooks h;
    h.DeleteObjVNodes = [this](TN_UDBase* obj) { calls.push_back("delobj " + obj->ObjName.str()); };
    h.DeleteEntryVNodes = [this](TN_UDBase* parent, uint32_t vcode) {
      calls.push_back("delentry " + parent->ObjName.str() + " " + std::to_string(vcode));
    };
    h.AddChildVNodes = [this](TN_UDBase* parent, int index, int flags, void*) {
      calls.push_back("add " + parent->ObjName.str() + " " + std::to_string(index) + " " + std::to_string(flags));
    };
    return h;
  }
};
}  // namespace

TEST_F(Dir, ObserverFollowsEntriesAndObjects) {
  RecordingObserver obs;
  {
    // The inner block ends the scope before obs goes away; freeing p inside it lets the
    // destruction be recorded too.
    p3test::HooksScope scope(K_SetUDTreeObserverHooks, obs.Hooks());
    TN_UDBase* p = NewObj("p");
    p->AddOneChildV(NewObj("a"), 2);
    p->PutDEField(0, 7, K_DEFieldVCode);
    // Replacing reports the old entry and object before the new child. VCode 7 belongs to the
    // entry and stays with it, so it is reported again when p is destroyed.
    p->PutDirChildV(0, NewObj("b"));
    // The plain call adds without telling the observer. The entry has no VCode, so at destruction
    // only its object is reported.
    p->AddOneChild(NewObj("c"));
    FreeRoot(p);
  }
  // the destruction clears the entries from the last one down
  const std::vector<std::string> expect = {"add p 0 2", "delentry p 7", "delobj a", "add p 0 0",
                                           "delobj c", "delentry p 7", "delobj b", "delobj p"};
  EXPECT_EQ(obs.calls, expect);
}

TEST_F(Dir, ChildsToStringsAndSearches) {
  TN_UDBase* p = NewObj("p");
  TN_UDMem* m = new TN_UDMem;
  m->ObjName = "mem";
  p->AddOneChild(NewObj("a"));
  p->InsEmptyEntries(-1, 1);
  p->AddOneChild(m, 2);
  p3::TStringList l;
  p->ChildsToStrings(l, 0);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[1], "mem");
  EXPECT_EQ(l.Objects(1), m);
  EXPECT_EQ(p->IndexOfChildType(2), 2);
  EXPECT_EQ(p->IndexOfChildType(2, 0, 2), -1);
  EXPECT_EQ(p->DirChildByObjName("MEM"), m);
  // The search starts at index 1 and so misses the match at 0.
  EXPECT_EQ(p->IndexOfChildObjName("a", 0, 1), -1);
  p->PutDEField(2, 44, K_DEFieldCode);
  EXPECT_EQ(p->IndexOfDECode(44), 2);
  // Code 0 finds nothing, although the first two entries were given no code here.
  EXPECT_EQ(p->IndexOfDECode(0), -1);
  EXPECT_EQ(p->IndexOfDEField(0, K_DEFieldChild), 1);  // the empty entry
  FreeRoot(p);
}
