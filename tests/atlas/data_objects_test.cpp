// Atlas data objects and their logical sub-tree: tables of vectors with
// parallel attributes (add, move, delete), folders and what they take, the
// copy and link rules of the common add, the common delete, new names and
// the undefined value of atlas vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atlas/data_objects.h"
#include "base/ini_values.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "codes/current_archive.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "data_fixture.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

struct QzDataTest : QzTest {
  p3::TMemIniFile* ini = nullptr;
  TN_UDBase* arch = nullptr;
  TK_UDQzFolder* user = nullptr;
  TK_UDDCSpace* space = nullptr;
  TK_UDDCSSpace* full = nullptr;
  TK_UDDCSSpace* sub = nullptr;  // elements 4, 2, 0

  void SetUp() override {
    QzTest::SetUp();
    ini = new p3::TMemIniFile;
    p3::TStringList l;
    for (const char* s : {"[DataSpecValues]", "L=-1000000", "U=1000000", "N=3 0 \"no data\" #FFFFFF \"\" 0 1"}) l.Add(s);
    ini->SetStrings(l);
    N_CurMemIni = ini;
    K_InitDataSpecValues();
    arch = p3test::NewCurrentArchive();
    user = new TK_UDQzFolder;
    user->ObjName = "UserRoot";
    arch->AddOneChild(user);
    K_CurUserRoot = user;
    space = K_CreateDCSpace("Regions", "Regions");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(5);
      for (int i = 0; i < 5; ++i)
        *static_cast<p3::HString*>(a->ElemPtr(i)) = p3::HString(std::string(1, char('a' + i)));
    }
    space->InitFullSSpace(5);
    full = space->GetFullSSpace();
    sub = space->CreateDCSSpace("Sub", 0, {});
    const int32_t inds[3] = {4, 2, 0};
    sub->SetItemsInds(inds, 3, false);
  }
  void TearDown() override {
    K_CurArchive = nullptr;
    K_CurUserRoot = K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    K_UDFreeCursors();
    K_FreeDataSpecValues();
    N_CurMemIni = nullptr;
    delete ini;
    QzTest::TearDown();
  }

  TK_UDQzFolder* Folder(TN_UDBase* parent, const char* name) {
    auto* f = new TK_UDQzFolder;
    f->ObjName = name;
    parent->AddOneChild(f);
    return f;
  }
  // A table in the parent with n vectors V0.. on css (values i, i + 1, ...).
  TK_UDQzTable* Table(TN_UDBase* parent, const char* name, TK_UDDCSSpace* css, int n) {
    auto* t = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, true));
    t->ObjName = name;
    parent->AddOneChild(t);
    t->InitChilds(css);
    for (int i = 0; i < n; ++i) {
      std::string vn = "V" + std::to_string(i);
      EXPECT_EQ(K_AddTableVector(t, vn, vn), i);
      TK_UDQzVector* v = K_GetTableVector(t, i);
      for (int32_t j = 0; j < v->VLength(); ++j) v->Values()->At<double>(j) = i + j;
      K_RebuildTableScales(t, i);
    }
    return t;
  }
  static std::vector<std::string> Names(TN_UDBase* o) {
    std::vector<std::string> r;
    for (int i = 0; i < TN_UDBase::DirLength(o); ++i) r.push_back(o->DirChild(i) ? o->DirChild(i)->ObjName.str() : "-");
    return r;
  }
  static TN_DirEntryPar Entry(TN_UDBase* parent, int index) { return parent->GetDirEntry(index); }
};

TEST_F(QzDataTest, AddTableVectorNamesFillsAndScales) {
  TK_UDQzTable* t = Table(user, "T", sub, 0);
  EXPECT_EQ(K_AddTableVector(t), 0);
  EXPECT_EQ(K_AddTableVector(t), 1);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Vectors", "Attribs"}));
  EXPECT_EQ(Names(t->Vectors()), (std::vector<std::string>{"~VV", "~VV(1)"}));
  EXPECT_EQ(Names(t->Attribs()), (std::vector<std::string>{"~VA", "~VA(1)"}));
  TK_UDQzVector* v = K_GetTableVector(t, 1);
  EXPECT_EQ(v->ObjAliase.str(), p3::Ru("Вектор"));
  EXPECT_EQ(K_GetTableVAttrs(t, 1)->ObjAliase.str(), p3::Ru("Атрибут"));
  EXPECT_EQ(v->GetDCSSpace(), sub);
  EXPECT_TRUE(v->IsSPLType("TK_QzVector"));
  // new elements hold the "no data" value, also when the subspace grows
  EXPECT_EQ(v->VLength(), 3);
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(v->Values()->At<double>(j), 4e6);
  double undef = 0;
  v->GetUndefValue(&undef);
  EXPECT_EQ(undef, 4e6);
  // the attribute's scale was built
  TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(t, 1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->RangeCount, 3);
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(&a->RangeCaptions)), 1);  // all values special
  EXPECT_EQ(K_IndexOfTableVector(t, v), 1);
  // captions: the table's first caption and the vector's alias
  *static_cast<p3::HString*>(t->R->ElemPtr(0)) = p3::HString("Population");
  EXPECT_EQ(K_GetTableVectorCaption(t, 1), p3::Ru("Population<br>Вектор"));
  // the table's logical entries are its vectors
  EXPECT_EQ(t->GetSubTreeHigh(), 1);
  TN_DirEntryPar e;
  ASSERT_TRUE(t->GetSubTreeDE(1, e));
  EXPECT_EQ(e.Child, v);
  EXPECT_EQ(e.Parent, t->Vectors());
  EXPECT_EQ(v->GetSubTreeParent(e), t);
  EXPECT_TRUE(t->CanEditSubTreeChild(0));
  EXPECT_FALSE(t->GetSubTreeDE(2, e));
}

TEST_F(QzDataTest, MovingVectorsMovesTheirAttributes) {
  TK_UDQzTable* t = Table(user, "T", full, 4);
  EXPECT_EQ(t->MoveSubTreeChilds(0, 2, 2), 2);
  EXPECT_EQ(Names(t->Vectors()), (std::vector<std::string>{"V2", "V3", "V0", "V1"}));
  EXPECT_EQ(Names(t->Attribs()), (std::vector<std::string>{"V2", "V3", "V0", "V1"}));
  // a move that moves nothing leaves the attributes too
  EXPECT_EQ(t->MoveSubTreeChilds(3, 2, 2), 0);
  EXPECT_EQ(Names(t->Attribs()), (std::vector<std::string>{"V2", "V3", "V0", "V1"}));
}

TEST_F(QzDataTest, TableTakesVectorsOfItsSubspaceOnly) {
  TK_UDQzTable* src = Table(user, "Src", full, 2);
  TK_UDQzTable* other = Table(user, "Other", sub, 1);
  TK_UDQzTable* dst = Table(user, "Dst", full, 1);
  // another subspace's vector is refused and nothing changes
  TN_DirEntryPar foreign = Entry(other->Vectors(), 0);
  EXPECT_FALSE(dst->AddChildToSubTree(&foreign, 0));
  EXPECT_EQ(Names(dst->Vectors()), (std::vector<std::string>{"V0"}));
  EXPECT_EQ(Names(dst->Attribs()), (std::vector<std::string>{"V0"}));
  // only vectors
  TN_DirEntryPar table = Entry(user, user->IndexOfChild(other));
  EXPECT_FALSE(dst->AddChildToSubTree(&table, 0));
  EXPECT_FALSE(dst->CanAddChildOfClass(K_qstTable));
  EXPECT_TRUE(dst->AddChildToSubTree(nullptr, 0));

  // linked: the same vector and attribute objects
  TN_DirEntryPar e1 = Entry(src->Vectors(), 1);
  ASSERT_TRUE(dst->AddChildToSubTree(&e1, 0));
  EXPECT_EQ(dst->Vectors()->DirChild(1), src->Vectors()->DirChild(1));
  EXPECT_EQ(dst->Attribs()->DirChild(1), src->Attribs()->DirChild(1));
  // copied with bit 4: new objects under unique names, the attribute named like its vector
  TN_DirEntryPar e0 = Entry(src->Vectors(), 0);
  ASSERT_TRUE(dst->AddChildToSubTree(&e0, 4));
  TN_UDBase* vc = dst->Vectors()->DirChild(2);
  EXPECT_NE(vc, src->Vectors()->DirChild(0));
  EXPECT_EQ(vc->Owner, dst->Vectors());
  EXPECT_EQ(Names(dst->Vectors()), (std::vector<std::string>{"V0", "V1", "V0(1)"}));
  EXPECT_EQ(Names(dst->Attribs()), (std::vector<std::string>{"V0", "V1", "V0(1)"}));
  EXPECT_NE(dst->Attribs()->DirChild(2), src->Attribs()->DirChild(0));

  // an empty table takes the subspace of its first vector
  auto* empty = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, true));
  user->AddOneChild(empty);
  ASSERT_TRUE(empty->AddChildToSubTree(&foreign, 0));
  EXPECT_EQ(empty->Vectors()->GetDCSSpace(), sub);
  EXPECT_EQ(Names(empty), (std::vector<std::string>{"Vectors", "Attribs"}));
}

TEST_F(QzDataTest, DeletingAVectorDeletesItsAttribute) {
  TK_UDQzTable* t = Table(user, "T", full, 3);
  TN_DirEntryPar e = Entry(t->Vectors(), 1);
  EXPECT_TRUE(e.Child->DeleteFromSubTree(e));
  EXPECT_EQ(Names(t->Vectors()), (std::vector<std::string>{"V0", "V2"}));
  EXPECT_EQ(Names(t->Attribs()), (std::vector<std::string>{"V0", "V2"}));
  // an attribute folder held elsewhere too keeps everything
  TN_UDBase* holder = Folder(arch, "Holder");
  holder->AddOneChild(t->Attribs());
  e = Entry(t->Vectors(), 0);
  EXPECT_FALSE(e.Child->DeleteFromSubTree(e));
  EXPECT_EQ(Names(t->Vectors()), (std::vector<std::string>{"V0", "V2"}));
  holder->DeleteOneChild(t->Attribs());
  // deleting the last vector keeps "Vectors" and "Attribs"
  for (int i = 1; i >= 0; --i) {
    e = Entry(t->Vectors(), i);
    EXPECT_TRUE(e.Child->DeleteFromSubTree(e));
  }
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Vectors", "Attribs"}));
  EXPECT_EQ(t->GetSubTreeHigh(), -1);
}

TEST_F(QzDataTest, FolderTakesTablesWindowsAndFolders) {
  TK_UDQzFolder* f = Folder(user, "F");
  struct {
    int type;
    bool takes;
  } types[] = {{K_qstVector, false}, {K_qstVAttrs, false}, {K_qstAny, false}, {K_qstTable, true},
               {K_qstFolder, true},  {23, true},            {13, true}};
  for (auto& c : types) EXPECT_EQ(f->CanAddChildOfClass(c.type), c.takes) << c.type;

  TK_UDQzTable* t = Table(user, "T", full, 1);
  TN_DirEntryPar vec = Entry(t->Vectors(), 0);
  EXPECT_FALSE(f->CanAddChild(vec.Child));
  EXPECT_FALSE(f->AddChildToSubTree(&vec, 1));
  EXPECT_EQ(f->DirLength(), 0);
  TN_DirEntryPar tab = Entry(user, user->IndexOfChild(t));
  EXPECT_TRUE(f->CanAddChild(t));
  ASSERT_TRUE(f->AddChildToSubTree(&tab, 0));  // linked
  EXPECT_EQ(f->DirChild(0), t);
  EXPECT_EQ(t->Owner, user);
  TN_DirEntryPar fol = Entry(user, user->IndexOfChild(f));
  TK_UDQzFolder* g = Folder(user, "G");
  EXPECT_TRUE(g->AddChildToSubTree(&fol, 0));
  EXPECT_EQ(g->DirChild(0), f);
}

TEST_F(QzDataTest, CopyFlagsDecideBetweenCopyAndLink) {
  TK_UDQzFolder* from = Folder(user, "From");
  TK_UDQzFolder* elsewhere = Folder(user, "Elsewhere");
  TK_UDQzTable* owned = Table(from, "Owned", full, 2);
  TK_UDQzTable* foreign = Table(elsewhere, "Foreign", full, 1);
  from->AddOneChild(foreign);  // listed in From, owned by Elsewhere
  struct Case {
    const char* what;
    TK_UDQzTable* obj;
    int flags;
    bool copied;
  } cases[] = {
      {"no flags link", owned, 0, false},
      {"bit 1 copies", owned, 1, true},
      {"bit 2 links", owned, 1 | 2, false},
      {"bit 8 in a folder: own type only", owned, 1 | 8, false},  // refused below
      {"0x10 copies what the entry's parent owns", owned, 1 | 0x10, true},
      {"0x10 links a foreign owner's object", foreign, 1 | 0x10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TK_UDQzFolder* to = Folder(user, "To");
    TN_DirEntryPar e = Entry(from, from->IndexOfChild(c.obj));
    const bool own = (c.flags & 8) != 0;
    EXPECT_EQ(to->AddChildToSubTree(&e, c.flags), !own);
    if (own) {
      EXPECT_EQ(to->DirLength(), 0);  // a table is not of the folder's type
      continue;
    }
    TN_UDBase* got = to->DirChild(0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got != c.obj, c.copied);
    if (c.copied) {
      EXPECT_EQ(got->Owner, to);
      EXPECT_EQ(got->ObjName.str().rfind("~WT", 0), 0u) << got->ObjName.str();
      // the copy holds the vectors of the original: linked, attributes with them
      auto* copy = static_cast<TK_UDQzTable*>(got);
      EXPECT_EQ(Names(copy->Vectors()), Names(c.obj->Vectors()));
      EXPECT_EQ(copy->Vectors()->DirChild(0), c.obj->Vectors()->DirChild(0));
    } else {
      EXPECT_EQ(got->Owner, c.obj == foreign ? static_cast<TN_UDBase*>(elsewhere) : from);
    }
  }
}

TEST_F(QzDataTest, NewNamesCountUpAndStayUnique) {
  TK_UDQzFolder* from = Folder(user, "From");
  TK_UDQzFolder* to = Folder(user, "To");
  Table(from, "T", full, 0);
  TN_DirEntryPar e = Entry(from, 0);
  ASSERT_TRUE(to->AddChildToSubTree(&e, 1));
  ASSERT_TRUE(to->AddChildToSubTree(&e, 1));
  const std::string a = to->DirChild(0)->ObjName.str(), b = to->DirChild(1)->ObjName.str();
  EXPECT_NE(a, b);
  const int na = std::stoi(a.substr(3)), nb = std::stoi(b.substr(3));
  EXPECT_EQ(nb, na + 1);
  EXPECT_EQ(K_NextNewObjNumber(), nb + 1);
}

TEST_F(QzDataTest, CommonDeleteChecksOtherUses) {
  TK_UDQzFolder* f = Folder(user, "F");
  TK_UDQzTable* t = Table(f, "T", full, 2);
  // linked into a second folder: the entry goes, the table stays with the other
  TK_UDQzFolder* g = Folder(user, "G");
  g->AddOneChild(t);
  TN_DirEntryPar e = Entry(g, 0);
  EXPECT_TRUE(t->DeleteFromSubTree(e));
  EXPECT_EQ(g->DirLength(), 0);
  EXPECT_EQ(f->DirChild(0), t);
  EXPECT_EQ(Names(t->Vectors()), (std::vector<std::string>{"V0", "V1"}));
  // the owner's entry, held nowhere else: its vectors go first, then the table
  e = Entry(f, 0);
  EXPECT_TRUE(t->DeleteFromSubTree(e));
  EXPECT_EQ(f->DirLength(), 0);
  // held by something outside the user root: refused, nothing changes
  TK_UDQzTable* u = Table(f, "U", full, 1);
  TN_UDBase* outside = Folder(arch, "Outside");
  outside->AddOneChild(u);
  e = Entry(f, 0);
  EXPECT_FALSE(u->DeleteFromSubTree(e));
  EXPECT_EQ(f->DirChild(0), u);
  EXPECT_EQ(Names(u->Vectors()), (std::vector<std::string>{"V0"}));
  // a parent that does not manage logical deletion just loses the entry
  TN_UDBase* holder = new TN_UDBase;  // a plain parent
  arch->AddOneChild(holder);
  holder->AddOneChild(u);
  EXPECT_FALSE(K_DeleteSubTreeEntry(holder, 0));
  EXPECT_EQ(holder->DirLength(), 0);
}

}  // namespace
