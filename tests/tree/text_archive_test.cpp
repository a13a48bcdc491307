// Text archives: the binary-archive sample tree through text files and back,
// text -> binary -> text byte equality, golden texts of the element and
// attribute forms, hand-written archives, damaged and cut texts, and field
// loads that must leave the object unchanged on bad text.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/progress.h"
#include "base/text_buffer.h"
#include "binary_archive_fixture.h"
#include "base/ini_values.h"
#include "platform/ini_file.h"
#include "tree/memory_blocks.h"
#include "tree/text_archive.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const fs::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), std::streamsize(b.size()));
}
// The lines of a buffer as one text, "\n" between lines.
std::string LinesOf(const TK_SerialTextBuf& sbuf) {
  std::string r;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) r += sbuf.Lines[i] + "\n";
  return r;
}
void SetLines(TK_SerialTextBuf& sbuf, const std::string& text) {
  sbuf.Init();
  sbuf.Lines.SetText(text);
}

struct TextArch : BinArchTest {
  fs::path dir;
  void SetUp() override {
    BinArchTest::SetUp();
    K_UDTextInit();
    dir = fs::temp_directory_path() / ("p3_textarch_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  static TN_UDBase* NewRoot(const char* name = "Arch") {
    auto* r = new TN_UDBase;
    r->RefCounter = 1;
    r->ObjName = name;
    return r;
  }
};

TN_UDBase* ArchChild(TN_UDBase* o, const char* name) { return o->DirChildByObjName(name); }
void* ArchField(TK_UDRArray* r, int elem, TK_UDFieldsDescr* d, int field) {
  return static_cast<uint8_t*>(r->ElemPtr(elem)) + d->FDFieldsArray[size_t(field)].FieldPos;
}

}  // namespace

namespace {
// A small tree that shows each element and attribute form once.
TN_UDBase* GoldenTree(TextArch& t) {
  TN_UDBase* root = TextArch::NewRoot();
  auto* a = new TN_UDBase;
  a->ObjName = "a";
  a->ObjFlags = 0x4;
  a->ObjAliase = p3::HString("x=\"y\"");
  root->AddOneChild(a);
  root->PutDEField(0, 5, K_DEFieldCode);
  root->PutDEName(0, "e0");
  root->PutDEField(0, 0x00070000 | 3, K_DEFieldVFlags);
  auto* b = new TN_UDBase;
  b->ObjName = "b c";
  b->ImgInd = -1;
  a->AddOneChild(b);
  root->SetDirLength(2);  // entry 1 without object
  auto* mem = new TN_UDMem;
  mem->ObjName = "m";
  mem->SelfMem.SetLength(5);
  for (int i = 0; i < 5; ++i) mem->SelfMem.data()[i] = uint8_t(i + 1);
  root->AddOneChild(mem);
  root->AddOneChild(a);  // a second entry of a: a reference node
  auto* one = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {K_isInteger, 0});
  one->R->At<int32_t>(0) = 42;
  root->AddOneChild(one);
  auto* shorts = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, {K_isShort, K_ffCountUDRef});
  shorts->R->At<int16_t>(0) = -1;
  shorts->R->At<int16_t>(1) = 7;
  root->AddOneChild(shorts);
  auto* pts = K_CreateUDByTypeCode(3, K_UDRArrayCI, false, {K_isTPoint, 0});
  for (int i = 0; i < 3; ++i) pts->R->At<TPoint>(i) = TPoint{i, -i * 10};
  pts->R->HighColumn = 2;
  root->AddOneChild(pts);
  auto* strs = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, {K_isString, K_ffNotCountUDRef});
  PutSlotText(strs->R->ElemPtr(0), "*a");
  PutSlotText(strs->R->ElemPtr(1), "say \"hi\"");
  root->AddOneChild(strs);
  auto* untyped = new TK_UDRArray;
  untyped->ObjName = "u";
  root->AddOneChild(untyped);
  auto* recs = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TypesTest::T(t.rec));
  recs->ObjName = "r";
  auto* r0 = static_cast<uint8_t*>(recs->ElemPtr(0));
  PutSlotText(r0 + t.rec->FDFieldsArray[0].FieldPos, "n");
  K_SetUDRefField(r0 + t.rec->FDFieldsArray[2].FieldPos, mem, true);
  root->AddOneChild(recs);
  root->InsEmptyEntries(1, 1);               // a middle entry without object: "empty"
  root->SetDirLength(root->DirLength() + 2);  // trailing entries without object: dropped
  return root;
}
}  // namespace


namespace {
std::string Crlf(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}
}  // namespace

// The sample tree of the binary archives through a text file: equal by
// CompareTree, sharing, the cycle and record references kept, no save marks
// left on the source, the former file kept as the "~" backup.
TEST_F(TextArch, SampleTreeRoundTripKeepsSharingCyclesAndRecords) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("a.sdt"), K_TextModeFlagsDefault, 0, "Info");
  TN_UDBase* dst = NewRoot();
  EXPECT_TRUE(LoadTreeFromTextFile(dst, F("a.sdt")));
  EXPECT_EQ(dst->ObjInfo.str(), "Info");
  // dates are not written under the default flags: every object read gets
  // the moment the load started
  EXPECT_TRUE(TN_UDBase::CompareTree(src, dst, kCompareMask & ~K_cmfObjDateTime))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_EQ(ArchChild(dst, "leaf") ? 1 : 0, 0);
  EXPECT_EQ(ArchChild(ArchChild(dst, "shared"), "leaf")->ObjDateTime, K_UDCommonDate);
  TN_UDBase* shared = ArchChild(dst, "shared");
  TN_UDBase* dir2 = ArchChild(dst, "dir2");
  ASSERT_TRUE(shared && dir2);
  EXPECT_EQ(dir2->GetDEChild(0), shared);
  EXPECT_EQ(shared->RefCounter, 3);
  EXPECT_EQ(shared->Owner, dst);
  EXPECT_EQ(ArchChild(dir2, "loop")->GetDEChild(0), dir2);
  auto* recs = static_cast<TK_UDRArray*>(ArchChild(dst, "recs"));
  auto* ints = static_cast<TK_UDRArray*>(ArchChild(dst, "ints"));
  EXPECT_EQ(K_GetUDRefAt(ArchField(recs, 0, rec, 2)), shared);
  EXPECT_EQ(K_GetUDRefAt(ArchField(recs, 1, rec, 2)), ints);
  EXPECT_EQ(SlotText(ArchField(recs, 1, rec, 0)), "второй");
  EXPECT_EQ(K_GetRArrayAt(ArchField(recs, 1, rec, 1))->At<int32_t>(2), 2001);
  TK_SPLDataType kind;
  std::memcpy(&kind, ArchField(recs, 1, rec, 5), 8);
  EXPECT_EQ(kind, T(inner));
  EXPECT_EQ(static_cast<TN_UDMem*>(ArchChild(dst, "mem"))->SelfMem.data()[4], 0xF4);
  EXPECT_EQ(dst->DirLength(), src->DirLength());
  EXPECT_EQ(K_CountRefNodes(dst), 0);
  EXPECT_EQ(shared->RefInd, 0);
  EXPECT_EQ(ArchChild(src, "shared")->RefInd, 0);
  EXPECT_EQ(ArchChild(src, "shared")->Marker, 0);
  EXPECT_TRUE(ArchChild(src, "shared")->RefPath.empty());

  const std::string first = ReadText(F("a.sdt"));
  SaveTreeToTextFile(dst, F("a.sdt"), K_TextModeFlagsDefault, 0, "Info");
  EXPECT_EQ(ReadText(F("a.~dt")), first);
  EXPECT_EQ(ReadText(F("a.sdt")), first);
  FreeRoot(dst);
  FreeRoot(src);
}

// A text archive's load shows its progress and ends it: a window that fixed
// its size while the bar showed gets its size back, however long the load
// took.
TEST_F(TextArch, LoadEndsItsProgress) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("p.sdt"), K_TextModeFlagsDefault, 0, "Info");
  const bool made = N_PBCaller == nullptr;
  N_InitProgress();
  std::vector<float> shown;
  const TN_PBCallback before = N_PBCaller->Callback;
  const float interval = N_PBCaller->MinInterval;
  N_PBCaller->Callback = [&shown](const std::string&, float p) { shown.push_back(p); };
  N_PBCaller->MinInterval = 0;  // every step shows, as on a slow machine
  TN_UDBase* dst = NewRoot();
  EXPECT_TRUE(LoadTreeFromTextFile(dst, F("p.sdt")));
  N_PBCaller->Callback = before;
  N_PBCaller->MinInterval = interval;
  if (made) N_FreeProgress();
  ASSERT_FALSE(shown.empty());
  EXPECT_GE(*std::max_element(shown.begin(), shown.end()), 0.0f);  // the bar showed
  EXPECT_LT(shown.back(), 0.0f);                                    // and was ended
  FreeRoot(dst);
  FreeRoot(src);
}

// text -> binary -> text gives the same bytes; a text file read through
// LoadTreeFromAnyFile answers 1.
TEST_F(TextArch, TextBinaryTextGivesTheSameBytes) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("a.sdt"), K_TextModeFlagsDefault, 0, "Info");
  TN_UDBase* d1 = NewRoot();
  bool stopped = true;
  EXPECT_EQ(LoadTreeFromAnyFile(d1, F("a.sdt"), 0, &stopped), 1);
  EXPECT_FALSE(stopped);
  SaveTreeToBinFile(d1, F("a.sdb"), "Info");
  TN_UDBase* d2 = NewRoot();
  EXPECT_EQ(LoadTreeFromAnyFile(d2, F("a.sdb")), 0);
  SaveTreeToTextFile(d2, F("b.sdt"), K_TextModeFlagsDefault, 0, "Info");
  EXPECT_EQ(ReadText(F("b.sdt")), ReadText(F("a.sdt")));
  // and the in-memory text of a tree reads back as an equal tree
  TK_SerialTextBuf buf;
  K_SaveTreeToText(d2, buf, false);
  TN_UDBase* copy = K_GetTreeFromText(buf, 0, &stopped);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(stopped) << (messages.empty() ? "" : messages.back());
  copy->RefCounter = 1;
  EXPECT_TRUE(TN_UDBase::CompareTree(d2, copy, kCompareMask & ~K_cmfObjDateTime))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  CutCycle(copy);
  TN_UDBase::ReleaseRef(copy);
  FreeRoot(d2);
  FreeRoot(d1);
  FreeRoot(src);
}

// Element and attribute forms: entry attributes, "empty" entries (a middle
// one written, trailing ones dropped), the reference node, single values,
// "[i]" elements, compact rows, "TypeName"/"ElemCount"/"TypeFlags"/
// "HighColumn", quoting, class tags and type-name tags, the memory block.
TEST_F(TextArch, GoldenArchiveText) {
  TN_UDBase* root = GoldenTree(*this);
  SaveTreeToTextFile(root, F("g.sdt"), K_TextModeFlagsDefault, 0, "");
  EXPECT_EQ(ReadText(F("g.sdt")), Crlf(R"(<sdml>
  <Node DECode=5 DEName=e0 DEVF0=$3 DEVF1=$7 Name=a Aliase='x="y"'
     Flags=$4 RefInd=1 ImgInd=30>
    <Node Name="b c"></Node b c>
  </Node a>
  <empty />
  <UDMem Name=m RefInd=2 ImgInd=39 Size=5>
    $4030201 $5 
  </UDMem m>
  <Ref Name=a Aliase='x="y"' RefInd=1 ImgInd=49>L@:\a|e0 
  </Ref a>
  <Integer ImgInd=14 ElemCount=1 Value=42 />
  <Short ImgInd=14 ElemCount=2>
    <[0] Value=-1 />
    <[1] Value=7 />
  </Short>
  <TPoint ImgInd=14 ElemCount=3 HighColumn=2 CompactArray=1>
 0 0 1 -10 2 -20

  </TPoint>
  <String ImgInd=14 ElemCount=2 TypeFlags=$200 CompactArray=1>
*"*a" "say ""hi""" 
  </String>
  <Records Name=u ImgInd=14 TypeName=Undef ElemCount=0>
  </Records u>
  <Rec Name=r ImgInd=14 ElemCount=1>
    <[0] Name=n Obj=:2:L@:\m />
  </Rec r>
</sdml>
)"));
  // and it reads back equal
  TN_UDBase* back = NewRoot();
  EXPECT_TRUE(LoadTreeFromTextFile(back, F("g.sdt")));
  EXPECT_TRUE(TN_UDBase::CompareTree(root, back, kCompareMask & ~K_cmfObjDateTime))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_EQ(back->DirLength(), 10);
  EXPECT_EQ(back->GetDEChild(3), back->GetDEChild(0));
  auto* strs = static_cast<TK_UDRArray*>(back->GetDEChild(7));
  EXPECT_EQ(SlotText(strs->R->ElemPtr(0)), "*a");
  EXPECT_EQ(strs->R->ElemSType.TypeFlags, uint32_t(K_ffNotCountUDRef));
  EXPECT_EQ(static_cast<TK_UDRArray*>(back->GetDEChild(5))->R->ElemSType.TypeFlags, uint32_t(K_ffCountUDRef));
  auto* r = static_cast<TK_UDRArray*>(back->GetDEChild(9));
  EXPECT_EQ(SlotText(ArchField(r, 0, rec, 0)), "n");
  EXPECT_EQ(K_GetUDRefAt(ArchField(r, 0, rec, 2)), back->GetDEChild(2));
  TN_UDBase::ReleaseRef(back);

  // a sub-tree, fields in system format, a reference written as the root,
  // a type descriptor with its field lines and its child type as a reference
  TK_SerialTextBuf buf;
  K_SaveTreeToText(ArchChild(root, "a"), buf, false);
  EXPECT_EQ(LinesOf(buf), R"(<Node Name=a Aliase='x="y"' Flags=$4 RefInd=1 ImgInd=30>
  <Node Name="b c"></Node b c>
</Node>
)");
  K_SaveFieldsToText(ArchChild(root, "m"), buf);
  EXPECT_EQ(LinesOf(buf), "<UDMem Name=m ImgInd=39 SysFmt=1 Size=5>\n  $4030201 $5 \n</UDMem>\n");
  auto* node = new TK_UDRef;
  node->RefCounter = 1;
  node->RefPath = p3::HString("@:\\Types\\Rec");
  K_SaveTreeToText(node, buf, false);
  EXPECT_EQ(LinesOf(buf), "<Ref Ref=@:\\Types\\Rec />\n");
  TN_UDBase* back2 = K_GetTreeFromText(buf);
  ASSERT_TRUE(back2);
  EXPECT_EQ(back2->CI(), K_UDRefCI);
  EXPECT_EQ(back2->RefPath.str(), "@:\\Types\\Rec");
  EXPECT_EQ(back2->ObjName.str(), "Rec");
  TN_UDBase::ReleaseRef(back2, nullptr);
  TN_UDBase::ReleaseRef(node);
  K_SaveTreeToText(rec, buf, false);
  EXPECT_EQ(LinesOf(buf), R"(<FieldsDescription Name=Rec ImgInd=36 FieldsType=1 DataType=0
   RecSize=36 NFields=6>
  Name 0 4 12 $0 "" 
  Vals 4 4 3 $1 "" 
  Obj 8 4 23 $0 "" 
  Sub 12 12 1000 $0 "" 
  VA 24 4 3 $2 "" 
  Kind 28 8 21 $0 "" 
  <Ref Name=Inner RefInd=1 ImgInd=49>@:\Types\Inner 
  </Ref Inner>
</FieldsDescription>
)");
  TN_UDBase::ReleaseRef(root);
}

// Damaged texts: each stops the load with its error text (the line number
// and the line's text appended), keeps what was read before it, and gives
// the failure status.
TEST_F(TextArch, DamagedTextsStopWithTheirErrors) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;
    int keptEntries;
  } cases[] = {
      {"wrong close tag", "<sdml>\n<Node Name=a>\n</Nod>\n</sdml>\n",
       "Wrong close tag \"Node\" for \"Nod\" -> Error in line 3 -  | </Nod> | ", 1},
      {"unclosed element", "<sdml>\n<Node Name=a />\n<Node Name=b>\n",
       "Wrong close tag \"Node\" for \"\" -> Error in line", 2},
      {"unclosed root", "<sdml>\n<Node Name=a />\n", "Wrong close tag \"sdml\" for \"\" -> Error in line", 1},
      {"unknown class", "<sdml>\n<Node Name=a />\n<Bogus Name=x />\n</sdml>\n",
       "Open tag \"Bogus\" has no class reference -> Error in line 4 - ", 1},
      {"unknown type", "<sdml>\n<Records Name=r TypeName=NoSuch ElemCount=3 />\n</sdml>\n",
       "r  Type \"NoSuch\" is absent while loading line 3 - ", 0},
      {"huge count", "<sdml>\n<Integer Name=r ElemCount=2000000000 CompactArray=1>\n 1 2\n</Integer>\n</sdml>\n",
       "Wrong ElemCount 2000000000 while loading line", 0},
      {"huge count without rows", "<sdml>\n<Short Name=r ElemCount=100000000>\n</Short>\n</sdml>\n",
       "Wrong ElemCount 100000000 while loading line", 0},
      {"count below -1", "<sdml>\n<Integer Name=r ElemCount=-5 />\n</sdml>\n", "Wrong ElemCount -5", 0},
      {"element index past the count", "<sdml>\n<Short ElemCount=2>\n<[7] Value=1 />\n</Short>\n</sdml>\n",
       "Error: Wrong element index [7] while loading line 4 - ", 0},
      {"huge memory block", "<sdml>\n<UDMem Size=100000000>\n $1\n</UDMem>\n</sdml>\n", "Wrong Size 100000000", 0},
      {"tag without end", "<sdml>\n<Node Name=a", "Tag terminator for tag \"Node\" not found while loading line", 0},
      {"text for a tag", "<sdml>\nhello\n</sdml>\n",
       "Found \"hello\" instead of tag start while loading line 2 -  | hello | ", 0},
      {"bad row number", "<sdml>\n<Integer ElemCount=2 CompactArray=1>\n 1 x\n</Integer>\n</sdml>\n", "BadInteger!", 0},
      {"descriptor lines cut", "<sdml>\n<FieldsDescription Name=T NFields=3>\n a 0 4 3 $0 \"\"\n</FieldsDescription>\n</sdml>\n",
       "Field line of T cut while loading line 4", 0},
      {"bad field of a record",
       "<sdml>\n<Rec ElemCount=1>\n<[0] Name=n>\n<Vals TypeName=Nope ElemCount=1 />\n</[0]>\n</Rec>\n</sdml>\n",
       "Error: [0].Vals Type \"Nope\" is absent while loading line 5", 0},
      // flags no element type has (obsolete, method, unknown bits): refused
      // before the array is made, so nothing half-made is freed later
      {"element flags of no type", "<sdml>\n<String Name=s ElemCount=2 TypeFlags=-20>\n \"a\" \"b\"\n</String>\n</sdml>\n",
       "s Wrong TypeFlags -20 while loading line", 0},
      {"obsolete element flags", "<sdml>\n<Node Name=a />\n<String ElemCount=1 TypeFlags=$4000 Value=a />\n</sdml>\n",
       "Wrong TypeFlags 16384 while loading line", 1},
      {"method flags on a record's field",
       "<sdml>\n<Rec ElemCount=1>\n<[0] Name=n>\n<Vals TypeName=Integer TypeFlags=$10 ElemCount=1 Value=3 />\n</[0]>\n</Rec>\n</sdml>\n",
       "Error: [0].ValsWrong TypeFlags 16 while loading line 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(F("d.sdt"), c.text);
    TN_UDBase* root = NewRoot();
    messages.clear();
    bool stopped = false;
    EXPECT_EQ(LoadTreeFromAnyFile(root, F("d.sdt"), 0, &stopped), 1);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Logged(c.error)) << (messages.empty() ? std::string("no message") : messages.back());
    int kept = 0;
    for (int i = 0; i < root->DirLength(); ++i) kept += root->GetDEChild(i) ? 1 : 0;
    EXPECT_EQ(kept, c.keptEntries);
    EXPECT_EQ(K_UDOperateFlags & 0x3FFF, 0u);
    TN_UDBase::ReleaseRef(root);
  }
}

// File-level failures raise and leave the root as it was.
TEST_F(TextArch, MissingFileAndBadRootTagRaise) {
  TN_UDBase* root = NewRoot();
  Node(root, "keep");
  EXPECT_THROW(LoadTreeFromTextFile(root, F("none.sdt")), TK_LoadUDFileError);
  WriteText(F("bad.sdt"), "just text\n");
  try {
    LoadTreeFromTextFile(root, F("bad.sdt"));
    ADD_FAILURE() << "no error";
  } catch (const TK_LoadUDFileError& e) {
    EXPECT_NE(e.Message().find("Found \"just\" instead of tag start while loading line 1"), std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(root->DirLength(), 1);
  EXPECT_EQ(K_UDOperateFlags & 0x3FFF, 0u);
  TN_UDBase::ReleaseRef(root);
}

// A small archive cut after every line: never a crash, the failure status
// for every cut but the whole text, and a tree that can be freed.
TEST_F(TextArch, TextCutAtEveryLine) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("a.sdt"), K_TextModeFlagsDefault, 0, "Info");
  p3::TStringList lines;
  lines.SetText(ReadText(F("a.sdt")));
  ASSERT_GT(lines.Count(), 20);
  for (int n = 0; n <= lines.Count(); ++n) {
    SCOPED_TRACE(n);
    std::string text;
    for (int i = 0; i < n; ++i) text += lines[i] + "\r\n";
    WriteText(F("cut.sdt"), text);
    TN_UDBase* root = NewRoot();
    bool ok = false;
    try {
      ok = LoadTreeFromTextFile(root, F("cut.sdt"));
    } catch (const TK_LoadUDFileError&) {
      ok = false;  // nothing or only a part of the root tag
    }
    EXPECT_EQ(ok, n == lines.Count());
    EXPECT_EQ(K_UDOperateFlags & 0x3FFF, 0u);
    FreeRoot(root);
  }
  FreeRoot(src);
}

// A text written by hand: comment lines, quotes of every kind, a type-name
// tag without "TypeName", "Records" with "TypeName", elements out of order and
// missing, a close tag with a name, both reference forms, a record with a
// nested element and an obsolete value.
TEST_F(TextArch, HandWrittenArchiveReads) {
  WriteText(F("h.txt"), R"(/* made by hand
/* nested
*/
still a comment
*/
<sdml FilesEnvID=Env1>
  <Node Name='first one' Info={a "b" 'c'} DEName=e DECode=3>
    <Node Name=inner />
  </Node first one>
  <Integer Name=vals ElemCount=4>
    <[2] Value=$10 />
    <[0] Value=-3 />
  </Integer>
  <Records Name=strs TypeName=String ElemCount=2 CompactArray=1>
 "x y" "" 
  </Records>
  <Ref>"L@:\first one\inner" </Ref>
  <Node Ref="L@:\first one" />
  <Rec Name=r ElemCount=1>
    <[0] Name=hello Obj=L@:\vals>
      <Sub X=2.25 />
      <VA Value=L@:\strs />
    </[0]>
  </Rec>
</sdml>
)");
  TN_UDBase* root = NewRoot();
  EXPECT_TRUE(LoadTreeFromTextFile(root, F("h.txt"))) << ::testing::PrintToString(messages);
  EXPECT_EQ(root->ObjInfo.str(), "Env1");
  ASSERT_EQ(root->DirLength(), 6);
  TN_UDBase* first = root->GetDEChild(0);
  EXPECT_EQ(first->ObjName.str(), "first one");
  EXPECT_EQ(first->ObjInfo.str(), "a \"b\" 'c'");
  EXPECT_EQ(root->GetDEName(0), "e");
  EXPECT_EQ(root->GetDEField(0, K_DEFieldCode), 3);
  auto* vals = static_cast<TK_UDRArray*>(root->GetDEChild(1));
  ASSERT_EQ(vals->ALength(), 4);
  EXPECT_EQ(vals->R->At<int32_t>(0), -3);
  EXPECT_EQ(vals->R->At<int32_t>(1), 0);
  EXPECT_EQ(vals->R->At<int32_t>(2), 16);
  auto* strs = static_cast<TK_UDRArray*>(root->GetDEChild(2));
  EXPECT_EQ(SlotText(strs->R->ElemPtr(0)), "x y");
  EXPECT_EQ(SlotText(strs->R->ElemPtr(1)), "");
  EXPECT_EQ(root->GetDEChild(3), first->GetDEChild(0));  // reference node resolved
  EXPECT_EQ(root->GetDEChild(4), first);                 // "Ref" attribute form resolved
  auto* r = static_cast<TK_UDRArray*>(root->GetDEChild(5));
  EXPECT_EQ(SlotText(ArchField(r, 0, rec, 0)), "hello");
  EXPECT_EQ(K_GetUDRefAt(ArchField(r, 0, rec, 2)), vals);
  double x;
  std::memcpy(&x, ArchField(r, 0, rec, 3), 8);
  EXPECT_EQ(x, 2.25);
  EXPECT_EQ(K_GetUDRefAt(ArchField(r, 0, rec, 4)), strs);
  EXPECT_EQ(K_CountRefNodes(root), 0);
  TN_UDBase::ReleaseRef(root);
}

// Field loads: a good text changes the object, any bad one leaves it equal
// to before and gives the failure status.
TEST_F(TextArch, LoadFieldsFromTextLeavesTheObjectOnError) {
  TN_UDBase* src = SampleTree();
  groot->AddOneChild(src);  // record references are written with paths from "@:"
  auto* recs = static_cast<TK_UDRArray*>(ArchChild(src, "recs"));
  TK_SerialTextBuf buf;
  K_SaveFieldsToText(recs, buf);
  const std::string before = LinesOf(buf);
  EXPECT_NE(before.find("SysFmt=1"), std::string::npos);
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"<Records Name=x TypeName=Rec ElemCount=2>\n<[0] Name=changed>\n</[1]>\n</Records>\n", "Found \"[1]\" instead of \"[0]\""},
      {"<Records Name=x TypeName=Rec ElemCount=2>\n<[0] Name=changed />\n", "Found \"\" instead of \"Records\""},
      {"<Records Name=x TypeName=Rec ElemCount=2>\n<[0] Name=changed>\n<Vals TypeName=Nope ElemCount=1 />\n</[0]>\n</Records>\n",
       "[0].Vals Type \"Nope\" is absent"},
      {"<Node Name=x />\n", "Wrong tag \"Node\" -> Error in line 0"},
      {"<Nothing Name=x />\n", "Open tag \"Nothing\" has no class reference -> Error in line 0"},
      {"<Records Name=x TypeName=Rec ElemCount=99999999 />\n", "Wrong ElemCount 99999999"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    SetLines(buf, b.text);
    messages.clear();
    EXPECT_FALSE(K_LoadFieldsFromText(recs, buf));
    EXPECT_TRUE(Logged(b.error)) << ::testing::PrintToString(messages);
    K_SaveFieldsToText(recs, buf);
    EXPECT_EQ(LinesOf(buf), before);
  }

  std::string good = before;
  good.replace(good.find("Name=first"), 10, "Name=changed");
  SetLines(buf, good);
  EXPECT_TRUE(K_LoadFieldsFromText(recs, buf)) << (messages.empty() ? "" : messages.back());
  EXPECT_EQ(SlotText(ArchField(recs, 0, rec, 0)), "changed");
  EXPECT_EQ(K_GetUDRefAt(ArchField(recs, 0, rec, 2)), ArchChild(src, "shared"));  // references resolved
  EXPECT_EQ(K_GetUDRefAt(ArchField(recs, 1, rec, 2)), ArchChild(src, "ints"));
  EXPECT_EQ(K_CountRefNodes(src), 0);
  FreeRoot(src);
}

// Record arrays and values in text, table of cases: each array is written
// under the tag "A" with the given save flags and read back.
TEST_F(TextArch, RecordArrayForms) {
  TK_UDFieldsDescr* old = Type("Old", {{"Keep", {K_isInteger, 0}}, {"Gone", {K_isInteger, K_ffObsolete}}});
  struct Case {
    const char* what;
    TK_RArray* a;
    uint16_t flags;
    const char* text;
  };
  auto ints = [](std::initializer_list<int32_t> v, uint32_t flags = 0) {
    TK_RArray* a = K_RCreateByTypeCode(int32_t(v.size()), 0, {K_isInteger, flags});
    int32_t i = 0;
    for (int32_t x : v) a->At<int32_t>(i++) = x;
    return a;
  };
  TK_RArray* shorts = K_RCreateByTypeCode(2, 0, {K_isShort, 0});
  shorts->At<int16_t>(1) = 3;
  TK_RArray* pts = K_RCreateByTypeCode(3, 0, {K_isTPoint, 0});
  pts->At<TPoint>(2) = TPoint{5, 6};
  TK_RArray* dbl = K_RCreateByTypeCode(2, 0, {K_isDouble, 0});
  dbl->At<double>(0) = 0.1;
  dbl->At<double>(1) = -2.5e-300;
  TK_RArray* flt = K_RCreateByTypeCode(2, 0, {K_isFloat, 0});
  flt->At<float>(0) = 0.1f;
  TK_RArray* bytes = K_RCreateByTypeCode(3, 0, {K_isByte, 0});
  bytes->At<uint8_t>(2) = 0xAB;
  TK_RArray* colors = K_RCreateByTypeCode(2, 0, {K_isColor, 0});
  colors->At<int32_t>(0) = -1;
  TK_RArray* dates = K_RCreateByTypeCode(1, 0, {K_isTDateTime, 0});
  dates->At<double>(0) = 45000.5;
  TK_RArray* types = K_RCreateByTypeCode(1, 0, {K_isTypeCode, 0});
  types->At<TK_SPLDataType>(0) = T(inner, K_ffArray);
  TK_RArray* olds = K_RCreateByTypeCode(2, 0, T(old));
  const Case cases[] = {
      {"one Integer as Value", ints({42}), K_TextModeFlagsDefault, "<A TypeName=Integer ElemCount=1 Value=42 />\n"},
      {"compact Integer row", ints({1, 2, 3}), K_TextModeFlagsDefault,
       "<A TypeName=Integer ElemCount=3 CompactArray=1>\n 1 2 3\r\n\n</A>\n"},
      {"not compact without the flag", ints({1, 0}), 0x0080,
       "<A TypeName=Integer ElemCount=2>\n  <[0] Value=1 />\n  <[1] />\n</A>\n"},
      {"zeros kept without 0x80", ints({0, 7}), 0, "<A TypeName=Integer ElemCount=2>\n  <[0] Value=0 />\n  <[1] Value=7 />\n</A>\n"},
      {"counted flags need no TypeFlags", ints({1}, K_ffCountUDRef), K_TextModeFlagsDefault,
       "<A TypeName=Integer ElemCount=1 Value=1 />\n"},
      {"two Shorts never compact", shorts, K_TextModeFlagsDefault,
       "<A TypeName=Short ElemCount=2>\n  <[0] />\n  <[1] Value=3 />\n</A>\n"},
      {"TPoint row of six integers", pts, K_TextModeFlagsDefault,
       "<A TypeName=TPoint ElemCount=3 CompactArray=1>\n 0 0 0 0 5 6\r\n\n</A>\n"},
      {"doubles", dbl, K_TextModeFlagsDefault,
       "<A TypeName=Double ElemCount=2 CompactArray=1>\n 0.1 -2.5E-300\r\n\n</A>\n"},
      {"floats to seven digits", flt, K_TextModeFlagsDefault,
       "<A TypeName=Float ElemCount=2 CompactArray=1>\n 0.1 0\n</A>\n"},
      {"bytes as hex", bytes, K_TextModeFlagsDefault,
       "<A TypeName=Byte ElemCount=3 CompactArray=1>\n 0000AB\r\n\n</A>\n"},
      {"colors as hex", colors, K_TextModeFlagsDefault,
       "<A TypeName=Color ElemCount=2 CompactArray=1>\n $FFFFFFFF $0\r\n\n</A>\n"},
      {"date-time", dates, K_TextModeFlagsDefault,
       "<A TypeName=TDateTime ElemCount=1 Value=\"15.03.2023 12:00:00\" />\n"},
      {"type code by name", types, K_TextModeFlagsDefault,
       "<A TypeName=TypeCode ElemCount=1 Value=\"arrayof Inner\" />\n"},
      {"null array", nullptr, K_TextModeFlagsDefault, "<A ElemCount=-1 />\n"},
      {"obsolete field not written", olds, K_TextModeFlagsDefault,
       "<A TypeName=Old ElemCount=2>\n  <[0] />\n  <[1] />\n</A>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TK_SerialTextBuf buf;
    const uint16_t prev = K_TextModeFlags;
    K_TextModeFlags = c.flags;
    K_AddRArrayToSTBuf(c.a, buf, "A");
    K_TextModeFlags = prev;
    EXPECT_EQ(LinesOf(buf), c.text);
    buf.PrepareForLoading();
    p3::HRef slot = 0;
    ASSERT_TRUE(K_GetRArrayFromSTBuf(&slot, buf, "A"));
    TK_RArray* back = K_GetRArrayAt(&slot);
    EXPECT_TRUE(TK_RArray::CompareWith(back, c.a)) << LinesOf(buf);
    if (back) {
      EXPECT_TRUE(back->CountsUDRefs() || (back->ElemSType.TypeFlags & K_ffNotCountUDRef));
    }
    TK_RArray::ARelease(back);
    TK_RArray::ARelease(c.a);
  }
  // an obsolete field in an old text is accepted and dropped
  TK_SerialTextBuf buf;
  buf.Lines.SetText("<A TypeName=Old ElemCount=1 Keep=4 Gone=5 />\n<B TypeName=Nope />\n<C Value=1 />\n");
  buf.PrepareForLoading();
  p3::HRef slot = 0;
  ASSERT_TRUE(K_GetRArrayFromSTBuf(&slot, buf, "A"));
  EXPECT_EQ(K_GetRArrayAt(&slot)->At<int32_t>(0), 4);
  TK_RArray::ARelease(K_GetRArrayAt(&slot));
  // an unknown type without "ElemCount" gives no array; another tag leaves the place
  slot = 0;
  EXPECT_TRUE(K_GetRArrayFromSTBuf(&slot, buf, "B"));
  EXPECT_EQ(slot, 0u);
  EXPECT_FALSE(K_GetRArrayFromSTBuf(&slot, buf, "X"));
  std::string tag;
  int32_t type;
  buf.GetTag(tag, type);
  EXPECT_EQ(tag, "C");
}

// Format versions compare as texts; a text archive is checked tolerantly.
TEST_F(TextArch, FormatVersionCheck) {
  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  ini.WriteString("Global", "ArchFmtCurVer", "0005");
  ini.WriteString("Global", "ArchFmtMinVer", "0003");
  struct Case {
    const char* cur;
    const char* min;
    int strict, tolerant;
  } cases[] = {
      {"0005", "0001", 0, 0}, {"0004", "0001", 1, 0}, {"0002", "0001", 1, 1},
      {"0007", "0005", 2, 0}, {"0007", "0006", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cur);
    K_SetFileArchFmt(std::string("FilesEnvID=x\r\nArchFmtMinVer=") + c.min + "\r\nArchFmtCurVer=" + c.cur);
    EXPECT_EQ(K_CompareArchFormat(true), c.strict);
    EXPECT_EQ(K_CompareArchFormat(false), c.tolerant);
  }
  TN_UDBase* src = NewRoot();
  Node(src, "a");
  // older than current but not than the minimum: loads without a question
  SaveTreeToTextFile(src, F("v.sdt"), K_TextModeFlagsDefault, 0, "ArchFmtMinVer=0001\r\nArchFmtCurVer=0004");
  TN_UDBase* dst = NewRoot();
  messages.clear();
  EXPECT_TRUE(LoadTreeFromTextFile(dst, F("v.sdt")));
  EXPECT_FALSE(Logged("Continue loading?"));
  EXPECT_EQ(dst->DirLength(), 1);
  // too old: asked, refused by the safe answer; the root's entries stay
  SaveTreeToTextFile(src, F("v.sdt"), K_TextModeFlagsDefault, 0, "ArchFmtMinVer=0001\r\nArchFmtCurVer=0002");
  Node(dst, "b");
  EXPECT_THROW(LoadTreeFromTextFile(dst, F("v.sdt")), TK_LoadUDFileError);
  EXPECT_TRUE(Logged(" has too old format. Continue loading?"));
  EXPECT_EQ(dst->DirLength(), 2);
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrYes);
  EXPECT_TRUE(LoadTreeFromTextFile(dst, F("v.sdt")));
  EXPECT_EQ(dst->DirLength(), 1);
  N_CurMemIni = nullptr;
  TN_UDBase::ReleaseRef(dst);
  TN_UDBase::ReleaseRef(src);
}

// A failed save at any step keeps the old file and leaves no temporary one.
TEST_F(TextArch, FailedSaveAtEveryStepKeepsTheOldFile) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("s.sdt"), K_TextModeFlagsDefault, 0, "Old");
  const std::string old = ReadText(F("s.sdt"));
  src->ObjName = "Changed";
  Node(src, "new");
  K_UDSetFileFaultStep(0);
  SaveTreeToTextFile(src, F("probe.sdt"), K_TextModeFlagsDefault, 0, "New");
  const int32_t steps = K_UDSetFileFaultStep(0);
  ASSERT_GT(steps, 2);
  for (int32_t s = 1; s <= steps; ++s) {
    SCOPED_TRACE(s);
    K_UDSetFileFaultStep(s);
    EXPECT_ANY_THROW(SaveTreeToTextFile(src, F("s.sdt"), K_TextModeFlagsDefault, 0, "New"));
    K_UDSetFileFaultStep(0);
    EXPECT_EQ(ReadText(F("s.sdt")), old);
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find("tmp") != std::string::npos;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ArchChild(src, "shared")->Marker, 0);
  }
  FreeRoot(src);
}

// The memory block, a reference node without path and the stored lists of
// a tree view.
TEST_F(TextArch, GlobalRootLoadedAsAChildIsWrittenAsAReference) {
  // A reference to "@:" (with or without a field part) becomes a child of
  // the loaded node; saving it must not write the whole global tree.
  for (const char* ref : {"@:", "@:!Types\\Rec"}) {
    SCOPED_TRACE(ref);
    TK_SerialTextBuf buf;
    buf.Lines.SetText(std::string("<Node>\n  <Node Name=n>\n    <Ref Ref=\"") + ref + "\" />\n  </Node n>\n</Node>\n");
    TN_UDBase* first = NewRoot();
    ASSERT_TRUE(K_LoadTreeFromText(first, buf, true)) << ::testing::PrintToString(messages);
    ASSERT_EQ(first->GetDEChild(0)->GetDEChild(0), groot);
    TK_SerialTextBuf saved;
    K_SaveTreeToText(first, saved, true);
    const std::string text = LinesOf(saved);
    EXPECT_EQ(text.find("Types"), std::string::npos) << text;
    TN_UDBase* second = NewRoot();
    ASSERT_TRUE(K_LoadTreeFromText(second, saved, true)) << text;
    EXPECT_EQ(second->GetDEChild(0)->GetDEChild(0), groot);
    TK_SerialTextBuf again;
    K_SaveTreeToText(second, again, true);
    EXPECT_EQ(LinesOf(again), text);
    TN_UDBase::ReleaseRef(second);
    TN_UDBase::ReleaseRef(first);
  }
}

TEST_F(TextArch, MemoryBlockAndTreeViewLists) {
  TN_UDBase* root = NewRoot();
  auto* empty = new TN_UDMem;
  root->AddOneChild(empty);
  auto* five = new TN_UDMem;
  five->SelfMem.SetLength(5);
  for (int i = 0; i < 5; ++i) five->SelfMem.data()[i] = uint8_t(0x10 + i);
  root->AddOneChild(five);
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, true);
  EXPECT_EQ(LinesOf(buf), "<Node>\n  <UDMem ImgInd=39 />\n  <UDMem ImgInd=39 Size=5>\n    $13121110 $14 \n  </UDMem>\n</Node>\n");
  TN_UDBase* back = NewRoot();
  ASSERT_TRUE(K_LoadTreeFromText(back, buf, true));
  EXPECT_EQ(static_cast<TN_UDMem*>(back->GetDEChild(0))->SelfMem.Length(), 0);
  ASSERT_EQ(static_cast<TN_UDMem*>(back->GetDEChild(1))->SelfMem.Length(), 5);
  EXPECT_EQ(static_cast<TN_UDMem*>(back->GetDEChild(1))->SelfMem.data()[4], 0x14);
  TN_UDBase::ReleaseRef(back);
  TN_UDBase::ReleaseRef(root);

  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  p3::TStringList marked, expanded;
  std::string rootPath = "x";
  K_LoadTreeViewLists(marked, expanded, "View", rootPath);
  EXPECT_EQ(marked.Count() + expanded.Count(), 0);
  EXPECT_EQ(rootPath, "");
  marked.Add("@:\\a");
  expanded.Add("@:\\b");
  expanded.Add("@:\\c");
  K_SaveTreeViewLists(marked, expanded, "@:\\root", "View");
  EXPECT_EQ(ini.ReadString("View_MPList", "1", ""), "@:\\root");
  p3::TStringList m2, e2;
  K_LoadTreeViewLists(m2, e2, "View", rootPath);
  EXPECT_EQ(rootPath, "@:\\root");
  EXPECT_EQ(m2.Text(), "@:\\a\r\n");
  EXPECT_EQ(e2.Count(), 2);
  N_CurMemIni = nullptr;
}

// Single string values holding a lone CR or LF, or CR LF, come back from a
// file as they were written.
TEST_F(TextArch, LoneLineBreaksInValuesSurviveAFile) {
  TN_UDBase* root = NewRoot();
  TN_UDBase* a = Node(root, "a\rb");
  a->ObjInfo = p3::HString("one\ntwo\r\nthree\n");
  auto* strs = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, {K_isString, 0});
  PutSlotText(strs->R->ElemPtr(0), "x\ny");
  PutSlotText(strs->R->ElemPtr(1), "\r");
  root->AddOneChild(strs);
  SaveTreeToTextFile(root, F("l.sdt"), K_TextModeFlagsDefault, 0, "");
  TN_UDBase* back = NewRoot();
  ASSERT_TRUE(LoadTreeFromTextFile(back, F("l.sdt")));
  EXPECT_EQ(back->GetDEChild(0)->ObjName.str(), "a\rb");
  EXPECT_EQ(back->GetDEChild(0)->ObjInfo.str(), "one\ntwo\r\nthree\n");
  auto* bs = static_cast<TK_UDRArray*>(back->GetDEChild(1));
  EXPECT_EQ(SlotText(bs->R->ElemPtr(0)), "x\ny");
  EXPECT_EQ(SlotText(bs->R->ElemPtr(1)), "\r");
  TN_UDBase::ReleaseRef(back);
  TN_UDBase::ReleaseRef(root);
}

// Class tags: registry short names without regard to case, the class name
// where the short name is empty, type-name tags resolved to record arrays.
TEST_F(TextArch, ClassTagsAndOneValueDocuments) {
  EXPECT_EQ(K_GetUDClassIndByTag("node", false), 1);
  EXPECT_EQ(K_GetUDClassIndByTag("Records", false), K_UDRArrayCI);
  EXPECT_EQ(K_GetUDClassIndByTag("TN_UDBase", false), 0);
  EXPECT_EQ(K_GetUDClassIndByTag("Nothing", false), -1);
  try {
    K_GetUDClassIndByTag("Nothing", true);
    ADD_FAILURE();
  } catch (const TK_UDTypeNameError& e) {
    EXPECT_EQ(e.Message(), "Name \"Nothing\" has no class reference");
  }
  TN_UDBase* plain = new TN_UDBase;
  plain->RefCounter = 1;
  plain->ClassFlags &= ~K_UDClassCodeMask;  // class code 0
  EXPECT_EQ(K_GetUDTagName(plain), "TN_UDBase");
  TN_UDBase::ReleaseRef(plain);

  TK_SerialTextBuf buf;
  buf.Lines.SetText("<Inner UDClass=Records X=2 Tag=t />\n");
  TN_UDBase* r = K_GetTreeFromText(buf);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->CI(), K_UDRArrayCI);
  EXPECT_EQ(static_cast<TK_UDRArray*>(r)->R->ElemSType.TypeCode, inner->TypeCode());
  TN_UDBase::ReleaseRef(r, nullptr);

  // one value as a whole document, named by its type
  uint8_t v[12] = {};
  const double x = 0.5;
  std::memcpy(v, &x, 8);
  PutSlotText(v + 8, "t");
  K_SaveSPLDataToSTBuf(v, T(inner), buf, nullptr, "Value");
  EXPECT_EQ(LinesOf(buf), "<Inner X=0.5 Tag=t />\n");
  K_FreeSPLData(v, true, T(inner));
}
