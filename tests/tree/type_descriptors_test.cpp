// Type descriptors: field building, execution layouts, look-ups, value
// sizes, initialisation hooks, copies and the dump.
#include "tree/type_descriptors.h"

#include <vector>

#include "base/binary_buffer.h"
#include "types_fixture.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {


// Exercises type descriptors from building to loading. A descriptor has a table of its own fields
// and, derived from it, a flat execution layout that also lists the fields of nested records under
// dotted paths; edits to the table have to show in the layout. On top of that the tests run whole
// values through initialisation, text conversion, copying and freeing, all of which depend on the
// positions and types held there. The last part writes and reads the binary form: field data is
// checked first on its own, then against the child descriptors once those are attached, and a
// rejected read must leave the old fields in place.
struct ExecRow {
  const char* path;
  int32_t pos, size;
  uint32_t flags;
};
// Ties three views of one entry together: the index gives the path, the path gives the index back,
// and the entry at that index has the expected position, size and flags. The rows must therefore
// be in layout order.
void ExpectLayout(TK_UDFieldsDescr* d, std::initializer_list<ExecRow> rows) {
  const TK_FDEArray& e = d->GetExecDescrs();
  // Stops this helper before the loop can index past the layout; the calling test itself goes on.
  ASSERT_EQ(e.size(), rows.size()) << d->ObjName.str();
  int32_t i = 0;
  for (const ExecRow& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(d->GetFieldPath(i), r.path);
    EXPECT_EQ(e[size_t(i)].FieldPos, r.pos);
    EXPECT_EQ(e[size_t(i)].FieldSize, r.size);
    EXPECT_EQ(e[size_t(i)].DataType.TypeFlags, r.flags);
    EXPECT_EQ(d->GetFieldIndex(r.path), i);
    ++i;
  }
}

TEST_F(TypesTest, LayoutsOfNestedRecordsObsoleteAndVariantFields) {
  TK_UDFieldsDescr* xy = Type("TXY", {{"x", kDbl}, {"y", kDbl}});
  TK_UDFieldsDescr* r = Type("TR", {{"a", kInt}, {"b", T(xy)}});
  // Own fields come first, subfields after them. Positions of subfields count from the start of
  // the outer record: b is at 4 and y is 8 into TXY, so b.y is at 12.
  ExpectLayout(r, {{"a", 0, 4, 0}, {"b", 4, 16, 0}, {"b.x", 4, 8, 0}, {"b.y", 12, 8, 0}});
  EXPECT_EQ(r->RecSize, 20);
  EXPECT_EQ(r->GetFieldIndex("B.X"), 2) << "letter case ignored";
  EXPECT_EQ(r->GetFieldIndex("b.z"), -1);
  EXPECT_EQ(r->GetFieldPath(4), "");
  EXPECT_EQ(r->GetFieldPath(-1), "");
  EXPECT_EQ(r->GetFieldExecDescr(4), nullptr);
  EXPECT_EQ(r->GetFieldExecDescr(2)->DataType.TypeCode, K_isDouble);
  EXPECT_EQ(r->GetFieldExecDescr(1)->DataType, T(xy)) << "the layout holds the descriptor itself";
  // A field typed by a descriptor stores no type code but the child's index above a fixed base, so
  // the descriptor has to be among the children of the one using it.
  EXPECT_EQ(r->FDFieldsArray[1].FieldType, K_FieldTypeChildBase + r->IndexOfChild(xy));

  // Obsolete and private bits are inherited by the subfields; runtime is not.
  TK_UDFieldsDescr* deep = Type("TDeep", {{"v", kInt}, {"in", T(r)}});
  // The obsolete field takes no room, so "rt" also starts at 4. Position -2 puts "over" on top of
  // "rt", and "last" follows the end of "rt": 4 + 24 = 28, giving a record of 28 + 8 = 36.
  TK_UDFieldsDescr* o = Type("TO", {{"first", kStr},
                                    {"old", T(xy, K_ffObsolete)},
                                    {"rt", T(deep, K_ffRunTime | K_ffPrivate)},
                                    {"over", {K_isInteger, K_ffVariant}, -2},
                                    {"last", kDbl}});
  // After the five own fields, each nested record adds its complete layout in its own order, which
  // is why rt.in.a comes after rt.in. The subfields of "old" keep their real sizes although "old"
  // itself has size 0, so they overlap what follows.
  ExpectLayout(o, {{"first", 0, 4, 0},
                   {"old", 4, 0, K_ffObsolete},
                   {"rt", 4, 24, K_ffRunTime | K_ffPrivate},
                   {"over", 4, 4, K_ffVariant},
                   {"last", 28, 8, 0},
                   {"old.x", 4, 8, K_ffObsolete},
                   {"old.y", 12, 8, K_ffObsolete},
                   {"rt.v", 4, 4, K_ffPrivate},
                   {"rt.in", 8, 20, K_ffPrivate},
                   {"rt.in.a", 8, 4, K_ffPrivate},
                   {"rt.in.b", 12, 16, K_ffPrivate},
                   {"rt.in.b.x", 12, 8, K_ffPrivate},
                   {"rt.in.b.y", 20, 8, K_ffPrivate}});
  EXPECT_EQ(o->RecSize, 36);
}

TEST_F(TypesTest, AddFieldPositionsSizesAndRuntimeMarks) {
  TK_UDFieldsDescr* d = Type("TF", {});
  EXPECT_EQ(d->AddField("v0", kInt, -2), 0) << "-2 on the first field: position 0";
  EXPECT_EQ(d->FDFieldsArray[0].FieldPos, 0);
  d->AddField("d", kDbl);
  d->AddField("ov", {K_isInteger, K_ffVariant}, -2);
  EXPECT_EQ(d->FDFieldsArray[2].FieldPos, 4) << "over the previous field";
  // Goes to 12, the end of the record so far, not to 8, where the overlaid field ends. Pointer and
  // class instance fields get the runtime mark without asking for it; the array below does not.
  d->AddField("p", {K_isInteger, K_ffPointer});
  d->AddField("c", {K_isInteger, K_ffClassInst});
  d->AddField("arr", {K_isInteger, K_ffArray});
  // Position and size can both be forced: 8 bytes at 100 although the type needs 4, so the record
  // ends at 108.
  d->AddField("big", kInt, 100, 8);
  d->EndFields();
  EXPECT_EQ(d->NFields, 7);
  EXPECT_EQ(d->FDFieldsArray.size(), 7u) << "the ending call cuts spare entries";
  struct Row {
    int32_t pos, size;
    uint32_t flags;
  } rows[] = {{0, 4, 0}, {4, 8, 0}, {4, 4, K_ffVariant}, {12, 4, K_ffPointer | K_ffRunTime},
              {16, 4, K_ffClassInst | K_ffRunTime}, {20, 4, K_ffArray}, {100, 8, 0}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(d->FDFieldsArray[i].FieldPos, rows[i].pos) << i;
    EXPECT_EQ(d->FDFieldsArray[i].FieldSize, rows[i].size) << i;
    EXPECT_EQ(d->FDFieldsArray[i].FieldFlags, rows[i].flags) << i;
  }
  EXPECT_EQ(d->RecSize, 108);
  // The call without a name adds no field; the next one still gets index 7.
  d->AddField({}, kInt, 200);
  EXPECT_EQ(d->RecSize, 200) << "an ending position enlarges the record";
  // Flags above 24 bits are not kept.
  d->AddField("hi", {K_isByte, 0x7F000000u | 0x100u});
  EXPECT_EQ(d->FDFieldsArray[7].FieldFlags, 0x100u);
}

TEST_F(TypesTest, SetFieldTypeShiftsLaterFields) {
  TK_UDFieldsDescr* d = Type("TS", {{"a", kInt}, {"b", kStr}, {"c", kInt}});
  const std::vector<int32_t> before{0, 4, 8};
  // This look-up makes the layout exist before the edit. Otherwise the later check for a rebuilt
  // layout could not catch one left over from before.
  EXPECT_EQ(d->GetFieldIndex("c"), 2);
  // Going from 4 to 8 bytes moves every later field by 4: b from 4 to 8 and c from 8 to 12, and
  // the record ends at 16.
  d->SetFieldType(0, kDbl);
  EXPECT_EQ(d->FDFieldsArray[0].FieldSize, 8);
  EXPECT_EQ(d->FDFieldsArray[1].FieldPos, 8);
  EXPECT_EQ(d->FDFieldsArray[2].FieldPos, 12);
  EXPECT_EQ(d->RecSize, 16);
  EXPECT_EQ(d->GetFieldExecDescr(2)->FieldPos, 12) << "the layout is rebuilt";
  TK_UDFieldsDescr* sub = Type("TSub", {{"s", kStr}, {"t", kStr}});
  // The string slot of 4 bytes becomes an 8-byte record, so c moves on to 16 and the record grows
  // to 20.
  d->SetFieldType(1, T(sub));
  EXPECT_EQ(d->FieldTypePair(1), T(sub));
  EXPECT_EQ(d->FDFieldsArray[2].FieldPos, 16);
  EXPECT_EQ(d->RecSize, 20);
  // The last field shrinks from 4 bytes to 1, and the record is not padded: 16 + 1 = 17.
  d->SetFieldType(2, {K_isByte, 0});
  EXPECT_EQ(d->RecSize, 17);
}

TEST_F(TypesTest, EnumerationAndSetValueSizes) {
  // Enumerations take one byte up to 256 members, then two. Sets need a bit for each member but
  // are rounded to 1, 2 or 4 bytes up to 32 members, so 17 members take 4 bytes and not 3. Above
  // that the bytes are just rounded up: 33 members take 5 and 300 take 38.
  struct Row {
    int32_t members, enumSize, setSize;
  } rows[] = {{1, 1, 1}, {8, 1, 1}, {9, 1, 2}, {16, 1, 2}, {17, 1, 4}, {24, 1, 4},
              {25, 1, 4}, {32, 1, 4}, {33, 1, 5}, {256, 1, 32}, {257, 2, 33}, {300, 2, 38}};
  for (const Row& r : rows) {
    EXPECT_EQ(K_EnumValueSize(r.members), r.enumSize) << r.members;
    EXPECT_EQ(K_SetValueSize(r.members), r.setSize) << r.members;
  }
  TK_UDFieldsDescr* e = Members("TE", {"a", "b"}, K_fdtEnum);
  EXPECT_EQ(K_GetSPLTypeSize(T(e)), 1);
  EXPECT_EQ(e->GetExecDescrs().size(), 2u);
}

TEST_F(TypesTest, CaptionsAndSameSignatures) {
  TK_UDFieldsDescr* d = Type("TC", {{"a", kInt}, {"b", kDbl}});
  d->FDFieldsArray[1].FieldText = "Bee";
  EXPECT_EQ(d->GetFieldCaption(0), "a");
  EXPECT_EQ(d->GetFieldCaption(1), "Bee");
  p3::TStringList l;
  // Without an index list all the fields are added; with one, just those named, repeats included.
  // Both calls append, so the list ends with "Bee" three times.
  d->AddFieldsCaptions(l, nullptr, 0);
  const int32_t inds[] = {1, 1};
  d->AddFieldsCaptions(l, inds, 2);
  EXPECT_EQ(l.Text(), "a\r\nBee\r\nBee\r\nBee\r\n");

  TK_UDFieldsDescr* rec = Type("TRecArg", {{"x", kInt}});
  TK_UDFieldsDescr* rec2 = Type("TRecArg2", {{"x", kInt}});
  TK_UDFieldsDescr* f1 = Type("F1", {{"Result", kInt}, {"p", T(rec)}, {"local", kStr}}, K_fdtRoutine);
  TK_UDFieldsDescr* f2 = Type("F2", {{"Result", kInt}, {"q", T(rec)}, {"other", kDbl}}, K_fdtConstructor);
  TK_UDFieldsDescr* f3 = Type("F3", {{"Result", kInt}, {"q", T(rec2)}}, K_fdtRoutine);
  TK_UDScriptHooks script;
  // With a count of 2 the comparison covers the result and one parameter. Parameter names, the
  // locals behind them and the difference between routine and constructor then do not matter,
  // whereas the type must be the very same descriptor object: TRecArg2 has equal fields and still
  // differs.
  script.RoutineParamCount = [](const TK_UDFieldsDescr*) { return 2; };
  p3test::HooksScope scope(K_SetUDScriptHooks, script);
  EXPECT_TRUE(f1->SameClassFields(f2));
  EXPECT_FALSE(f1->SameClassFields(f3)) << "another descriptor object";
  EXPECT_FALSE(f1->SameClassFields(rec));
  // Counting every field brings the locals into the comparison, where a string meets a double.
  script.RoutineParamCount = [](const TK_UDFieldsDescr* d) { return d->FieldCount(); };
  K_SetUDScriptHooks(script);
  EXPECT_FALSE(f1->SameClassFields(f2)) << "the locals differ";
}

// Records initialised through the script side's hooks.
struct InitLog {
  std::vector<std::string> calls;
};
// The hook lambdas below capture nothing, so they reach the running test's log through this
// pointer. It must be set before the hooks can run.
InitLog* g_initLog = nullptr;

TEST_F(TypesTest, InitDataRunsNestedRecordsFirstThenTheInitRoutine) {
  InitLog log;
  g_initLog = &log;
  // Compiled routines are objects of class 178; the test stands one in.
  struct Routine : TN_UDBase {
    // Replaces the class code bits alone and keeps the other flags set by the base constructor.
    Routine() { ClassFlags = (ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDProgramItemCI; }
  };
  TK_UDFieldsDescr* inner = Type("TIn", {{"x", kInt}});
  Routine* innerInit = new Routine;
  innerInit->ObjName = "inner";
  // A method is a field whose type code is that of the routine object, with position and size 0,
  // so the record does not grow.
  inner->AddField("____Init", K_ObjToTypeCode(innerInit), K_ffMethod, 0, 0);
  TK_UDFieldsDescr* outer = Type("TOut", {{"a", kInt}, {"in", T(inner)}, {"arr", T(inner, K_ffArray)}});
  Routine* outerInit = new Routine;
  outerInit->ObjName = "outer";
  outer->AddField("____Init", K_ObjToTypeCode(outerInit), K_ffMethod, 0, 0);
  // Three times 4 bytes: the integer, the nested record and the array reference.
  EXPECT_EQ(outer->RecSize, 12) << "methods take no room";
  EXPECT_EQ(outer->GetFieldExecDescr(3)->Routine, outerInit);

  TK_UDScriptHooks h;
  h.AcquireContext = [](TK_UDFieldsDescr* d) -> void* {
    g_initLog->calls.push_back("acquire " + d->ObjName.str());
    return g_initLog;
  };
  // Gets the address of the very record the routine belongs to. For "inner" this is 4 bytes into
  // the buffer, so 22 lands in in.x, while "outer" writes 11 into a at the start.
  h.RunInit = [](void* ctx, TN_UDBase* routine, void* data, TK_SPLDataType t) {
    EXPECT_EQ(ctx, g_initLog);
    EXPECT_EQ(t.TypeFlags, K_ffPointer);
    g_initLog->calls.push_back("run " + routine->ObjName.str());
    *static_cast<int32_t*>(data) = routine->ObjName.str() == "outer" ? 11 : 22;
  };
  h.ReleaseContext = [](void*) { g_initLog->calls.push_back("release"); };
  p3test::HooksScope scope(K_SetUDScriptHooks, h);
  std::vector<uint8_t> rec(size_t(outer->RecSize), 0);
  outer->InitData(rec.data());
  // One context serves the whole walk and is acquired for the outermost descriptor. The inner
  // routine runs once, for the nested record; the array field of the same type is a mere reference
  // and adds no run.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"acquire TOut", "run inner", "run outer", "release"}));
  int32_t a, x;
  std::memcpy(&a, rec.data(), 4);
  std::memcpy(&x, rec.data() + 4, 4);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(x, 22);
  // With a context given, none is acquired or released here.
  log.calls.clear();
  outer->InitData(rec.data(), &log);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"run inner", "run outer"}));
  // Empty hooks stand for a missing script side.
  K_SetUDScriptHooks({});
  log.calls.clear();
  outer->InitData(rec.data());  // no script side: nothing runs, nothing fails
  EXPECT_TRUE(log.calls.empty());
  g_initLog = nullptr;
}

TEST_F(TypesTest, TextsByFieldTemplates) {
  TK_UDFieldsDescr* xy = Type("TXY2", {{"x", kDbl}, {"y", kDbl}});
  TK_UDFieldsDescr* r = Type("TT", {{"n", kInt}, {"s", kStr}, {"p", T(xy)}, {"hid", {K_isInteger, K_ffPrivate}}});
  std::vector<uint8_t> v(size_t(r->RecSize), 0);
  std::string err;
  // Fills the fields in their order: a quoted text for the string with a blank in it, parentheses
  // around the nested record, and 9 for the private field.
  K_SPLValueFromString(v.data(), "12 \"a b\" (1.5 -2) 9", err, T(r));
  ASSERT_EQ(err, "");
  // Items starting with "#" name a field by its path, and an unknown name adds nothing; other
  // items are copied as they are. Two values in a row get a space between them, but a literal text
  // next to a value gets none. The filter passes a field when its flags under the mask equal the
  // filter value, so mask 0 lets "hid" through and the private mask with value 0 drops it.
  struct Row {
    std::vector<const char*> items;
    uint32_t filterValue, filterMask;
    const char* want;
  } rows[] = {
      {{"#n", "#s"}, 0, 0, "12 \"a b\""},
      {{"#p.y", "/", "#p"}, 0, 0, "-2/(1.5 -2)"},
      {{"[", "#n", "]"}, 0, 0, "[12]"},
      {{"#hid", "#n", "#nothing"}, 0, 0, "9 12"},
      {{"#hid", "#n"}, 0, K_ffPrivate, "12"},
  };
  for (const Row& row : rows) {
    p3::TStringList items;
    for (const char* i : row.items) items.Add(i);
    std::string text;
    r->ValueToStringByFields(v.data(), items, 0, row.filterValue, row.filterMask, text);
    EXPECT_EQ(text, row.want);
  }
  // The caller's flag filter and length limit on whole values.
  std::string t;
  K_SPLValueToString(v.data(), T(r), 0, {}, nullptr, 0, 0, K_ffPrivate, t);
  EXPECT_EQ(t, "12 \"a b\" (1.5 -2)");
  // The limit works between fields, not inside them: "12" has 2 characters, not more than 3, so
  // the string is still written in full, and then the text is long enough to stop. The earlier
  // content of t is replaced.
  K_SPLValueToString(v.data(), T(r), 0, {}, nullptr, 3, 0, 0, t);
  EXPECT_EQ(t, "12 \"a b\"") << "fields stop once the text is longer than the limit";
  // The value holds a string, which has to be released before the plain byte vector goes away.
  K_FreeSPLData(v.data(), false, T(r));
}

TEST_F(TypesTest, BinaryFormRoundTripAndDamagedBuffers) {
  TK_UDFieldsDescr* sub = Type("TSubB", {{"z", kInt}});
  TK_UDFieldsDescr* d = Type("TBin", {{"n", kInt}, {"s", kStr}, {"r", T(sub)}, {"p", {K_isDouble, K_ffPointer}}});
  d->FieldsType = K_fdfStrings;
  d->UDClass = 181;
  d->FDFieldsArray[1].FieldText = "caption";
  TN_SerialBuf buf;
  d->AddFieldsToSBuf(buf);
  TK_UDFieldsDescr* r = Type("TRead", {{"old", kDbl}});
  buf.ReadOfs = N_SBufHeaderSize;
  r->GetFieldsFromSBuf(buf);
  // The reader must consume exactly what the writer produced, or whatever follows a descriptor in
  // a buffer would be read from the wrong place.
  EXPECT_EQ(buf.ReadOfs, buf.WriteOfs);
  EXPECT_EQ(r->NFields, 4);
  EXPECT_EQ(r->RecSize, d->RecSize);
  EXPECT_EQ(r->UDClass, 181);
  EXPECT_EQ(r->FieldsType, K_fdfStrings);
  for (int32_t i = 0; i < 4; ++i) {
    const TK_OneFieldDescr &a = d->FDFieldsArray[size_t(i)], &b = r->FDFieldsArray[size_t(i)];
    EXPECT_EQ(a.FieldName, b.FieldName);
    EXPECT_EQ(a.FieldPos, b.FieldPos);
    EXPECT_EQ(a.FieldSize, b.FieldSize);
    // The reading descriptor has no children at this point, so the stored code has to survive
    // without being resolved.
    EXPECT_EQ(a.FieldType, b.FieldType) << "a child type stays 1000 + its index";
    EXPECT_EQ(a.FieldFlags, b.FieldFlags);
    EXPECT_EQ(a.FieldText, b.FieldText);
  }
  EXPECT_EQ(r->FDFieldsArray[2].FieldType, K_FieldTypeChildBase);
  // Cut anywhere, or with a count the data cannot hold: an error, and the
  // descriptor keeps what it had.
  TK_UDFieldsDescr* t = Type("TTarget", {{"keep", kInt}});
  std::string full(buf.Data());
  // Every cut is shorter than the full data, and the first one leaves nothing at all. The same
  // target serves for all of them, so damage done by one failed read would show in the checks that
  // follow.
  for (int32_t cut = N_SBufHeaderSize; cut < buf.WriteOfs; cut += 3) {
    TN_SerialBuf part;
    part.AddBytes(cut - N_SBufHeaderSize, full.data() + N_SBufHeaderSize);
    EXPECT_THROW(t->GetFieldsFromSBuf(part), TK_LoadUDDataError) << cut;
    EXPECT_EQ(t->NFields, 1);
    EXPECT_EQ(t->GetFieldIndex("keep"), 0);
  }
  TN_SerialBuf huge;
  const uint8_t kinds[2] = {0, 0};
  huge.AddBytes(2, kinds);
  for (int32_t v : {8, 180, 0x7FFFFFFF}) huge.AddInteger(v);
  EXPECT_THROW(t->GetFieldsFromSBuf(huge), TK_LoadUDDataError);
}

// A descriptor read from its binary form or copied from another takes every
// field as linked (a child type stays 1000 + its index) and can be edited
// afterwards like one built field by field.
TEST_F(TypesTest, DescriptorsReadOrCopiedTakeFieldEdits) {
  TK_UDFieldsDescr* sub = Type("TSubE", {{"z", kInt}});
  TK_UDFieldsDescr* d = Type("TEd", {{"n", kInt}, {"r", T(sub)}, {"s", kStr}});
  ASSERT_EQ(d->IndexOfChild(sub), 0);
  TN_SerialBuf buf;
  d->AddFieldsToSBuf(buf);
  // Has more fields than the data to be read, so a left-over tail would show up in the field
  // count.
  TK_UDFieldsDescr* read = Type("TEdRead", {{"old", kDbl}, {"older", kInt}, {"oldest", kInt}, {"gone", kInt}});
  // The data carries just the child's index, 0, so the same descriptor has to be the first child
  // here too. The copy below is prepared in the same way.
  read->AddOneChild(sub);
  buf.ReadOfs = N_SBufHeaderSize;
  read->GetFieldsFromSBuf(buf);
  TK_UDFieldsDescr* copy = Type("TEdCopy", {});
  copy->AddOneChild(sub);
  copy->CopyFields(d);
  for (TK_UDFieldsDescr* x : {read, copy}) {
    SCOPED_TRACE(x == read ? "read" : "copied");
    ASSERT_EQ(x->NFields, 3);
    EXPECT_EQ(x->FieldTypePair(0), kInt);
    EXPECT_EQ(x->FieldTypePair(1), T(sub)) << "the child field is linked";
    EXPECT_EQ(x->FieldTypePair(2), kStr);
    EXPECT_EQ(x->RecSize, 12);
    x->SetFieldType(2, kDbl);
    EXPECT_EQ(x->FieldTypePair(2), kDbl);
    // The last field went from 4 to 8 bytes: 4 + 4 + 8.
    EXPECT_EQ(x->RecSize, 16);
    x->SetFieldType(0, T(sub));
    EXPECT_EQ(x->FieldTypePair(0), T(sub));
    // Index 0 again: a descriptor that is already a child is reused rather than attached a second
    // time. Its size is 4, like the integer it replaces, so the next field stays at 4.
    EXPECT_EQ(x->FDFieldsArray[0].FieldType, K_FieldTypeChildBase) << "the child it has already";
    EXPECT_EQ(x->FDFieldsArray[1].FieldPos, 4);
    EXPECT_EQ(x->FieldTypePair(1), T(sub));
    EXPECT_EQ(x->AddField("t", kInt), 3);
    EXPECT_EQ(x->FieldTypePair(3), kInt);
    EXPECT_EQ(x->FDFieldsArray[3].FieldPos, 16);
    EXPECT_EQ(x->GetFieldExecDescr(x->GetFieldIndex("t"))->FieldPos, 16) << "the layout is rebuilt";
  }
}

TEST_F(TypesTest, DescriptorClassCopyAndDump) {
  TN_UDBase* made = K_CreateUDByClassCode(K_UDFieldsDescrCI);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->CI(), K_UDFieldsDescrCI);
  EXPECT_EQ(made->GetImgInd(), 36);
  EXPECT_EQ(K_GetUDClassIndByTag("FieldsDescription"), K_UDFieldsDescrCI);
  holder->AddOneChild(made);
  auto* copy = static_cast<TK_UDFieldsDescr*>(made);

  TK_UDFieldsDescr* d = Type("TDumped", {{"n", kInt}, {"s", kStr}});
  d->FieldsType = K_fdfStrings;
  d->FDFieldsArray[1].FieldText = "text";
  EXPECT_EQ(d->UDClass, K_UDRArrayCI);
  // The copy takes over the name along with the fields, as the check on ObjName shows.
  copy->CopyFields(d);
  EXPECT_EQ(copy->RecSize, 8);
  EXPECT_EQ(copy->NFields, 2);
  EXPECT_EQ(copy->GetFieldIndex("s"), 1);
  EXPECT_EQ(copy->ObjName.str(), "TDumped");

  p3::TStringList lines;
  d->AddDumpToStrings(lines, 1);
  EXPECT_EQ(lines.Text(), "FF=[ S] ObjType=0 RecSize=8 FieldsCount=2\r\n0  n =()\r\n1  s =(text)\r\n");
  lines.Clear();
  // Without a fields type the header line loses its "FF=" part.
  d->FieldsType = 0;
  d->AddDumpToStrings(lines, 0);
  ASSERT_GE(lines.Count(), 4);
  // Counted from the end, where the header, two field lines and a closing empty line stand. The
  // assertion above keeps the index from going negative.
  EXPECT_EQ(lines[lines.Count() - 4], "ObjType=0 RecSize=8 FieldsCount=2");
  EXPECT_EQ(lines[lines.Count() - 1], "");
}

}  // namespace

// ---- descriptors read from data ----

namespace {
// One field as it stands in the data: code is a base code or the child base plus an index, not yet
// linked to anything.
struct FieldData {
  const char* name;
  int32_t pos, size, code;
  uint32_t flags;
};
// The descriptor part of the binary form, written by hand.
void WriteDescr(TN_SerialBuf& b, TN_UDBase& base, uint8_t kind, int32_t recSize,
                std::initializer_list<FieldData> fields) {
  // The qualified call bypasses the descriptor's own override, which would write its real fields
  // ahead of the ones made up here.
  base.TN_UDBase::AddFieldsToSBuf(b);  // the fields every object writes first
  const uint8_t kinds[2] = {0, kind};
  b.AddBytes(2, kinds);
  b.AddInteger(recSize);
  b.AddInteger(K_UDRArrayCI);
  b.AddInteger(int32_t(fields.size()));
  for (const FieldData& f : fields) {
    // The order has to match the reader: position, size, code and flags as integers, then two
    // strings, the name first.
    for (int32_t v : {f.pos, f.size, f.code, int32_t(f.flags)}) b.AddInteger(v);
    b.AddString(f.name);
    b.AddString("");
  }
}
}  // namespace

// A field that would reach past its record, whose size is not its type's, or
// whose code is neither a base type nor a child: a load error that names the
// field, and the descriptor keeps what it had.
TEST_F(TypesTest, FieldsFromDataAreCheckedBeforeTheyAreTaken) {
  // Each row breaks one rule, and message is the part of the error text to look for. "tail" ends
  // at 6 + 4 = 10 in a record of 8; for "wrap" the same sum no longer fits 32 bits, so a plain
  // addition would turn negative and pass. "arr" has the size of a double, but a reference must
  // have 4 bytes. In a set the position is a bit number, and a 1-byte value has bits 0 to 7.
  struct Row {
    const char* what;
    uint8_t kind;
    int32_t recSize;
    FieldData field;
    const char* message;
  } rows[] = {
      {"offset 1,000,000 of an 8-byte record", K_fdtRecord, 8, {"far", 1000000, 4, K_isInteger, 0}, "far lies outside"},
      {"end past the record", K_fdtRecord, 8, {"tail", 6, 4, K_isInteger, 0}, "tail lies outside"},
      {"position + size overflows", K_fdtRecord, 8, {"wrap", 0x7FFFFFFE, 4, K_isInteger, 0}, "wrap lies outside"},
      {"negative position", K_fdtRecord, 8, {"neg", -4, 4, K_isInteger, 0}, "neg lies outside"},
      {"size of another type", K_fdtRecord, 8, {"wide", 0, 8, K_isInteger, 0}, "wide does not have"},
      {"reference of 8 bytes", K_fdtRecord, 8, {"arr", 0, 8, K_isDouble, K_ffArray}, "arr is no 4-byte"},
      {"method with a size", K_fdtClass, 8, {"m", 0, 4, K_FieldTypeChildBase, K_ffMethod}, "m has a size"},
      {"code between base and child codes", K_fdtRecord, 8, {"odd", 0, 4, 500, 0}, "odd has no valid type code"},
      {"negative code", K_fdtRecord, 8, {"minus", 0, 4, -7, 0}, "minus has no valid type code"},
      {"set member outside the value", K_fdtSet, 1, {"bit9", 9, 0, 0, 0}, "bit9 lies outside"},
      {"unknown kind", 9, 8, {"x", 0, 4, K_isInteger, 0}, "unknown kind"},
      {"negative record size", K_fdtRecord, -8, {"x", 0, 4, K_isInteger, 0}, "negative record size"},
  };
  TK_UDFieldsDescr* t = Type("TTarget", {{"keep", kInt}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TN_SerialBuf b;
    // A valid field of size 0 goes first, so a bad field is met after another was already read;
    // the target must not keep that one either.
    WriteDescr(b, *t, row.kind, row.recSize, {{"ok", 0, 0, K_isNoData, 0}, row.field});
    try {
      t->GetFieldsFromSBuf(b);
      ADD_FAILURE() << "read without error";
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(t->NFields, 1);
    EXPECT_EQ(t->RecSize, 4);
    EXPECT_EQ(t->GetFieldIndex("keep"), 0);
  }
  // What the checks let through: members, obsolete and reference fields.
  TN_SerialBuf good;
  // The last field ends exactly at the record size, 8 + 4 = 12, which is allowed. An obsolete
  // field may have size 0 whatever its type, and a pointer to a double takes 4 bytes.
  WriteDescr(good, *t, K_fdtRecord, 12,
             {{"i", 0, 4, K_isInteger, 0}, {"gone", 4, 0, K_isDouble, K_ffObsolete}, {"p", 4, 4, K_isDouble, K_ffPointer},
              {"d", 8, 4, K_isFloat, 0}});
  EXPECT_NO_THROW(t->GetFieldsFromSBuf(good));
  EXPECT_EQ(t->NFields, 4);
}

// A field typed by a child is checked once the children are there: a child
// missing, of another class or of another size is a load error naming the
// field, and until then the field is of unknown type: copying a value never
// writes past it.
TEST_F(TypesTest, FieldsTypedByChildrenAreCheckedAgainstTheirChildren) {
  // One 4-byte field placed at 999996 makes a record of a million bytes, far more than the 4 bytes
  // the loaded field claims for it.
  TK_UDFieldsDescr* big = Type("TBig", {{"x", kInt, 999996}});
  ASSERT_EQ(big->RecSize, 1000000);
  TK_UDFieldsDescr* small = Type("TSmall", {{"x", kInt}});
  struct Row {
    const char* what;
    // Attached after the fields are read; null leaves the descriptor without the child its field
    // refers to.
    TN_UDBase* child;
    const char* message;
  } rows[] = {
      {"missing", nullptr, "r: the type is missing"},
      {"of another size", big, "r: the type has another size"},
      {"no type", new TN_UDBase, "r: the type is no type descriptor"},
      {"fitting", small, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TK_UDFieldsDescr* d = Type("TLoaded", {});
    TN_SerialBuf b;
    WriteDescr(b, *d, K_fdtRecord, 8, {{"s", 0, 4, K_isString, 0}, {"r", 4, 4, K_FieldTypeChildBase, 0}});
    // Reads without error in every row: a child type cannot be judged before the children are
    // attached, so that part is left to CheckFieldTypes.
    d->GetFieldsFromSBuf(b);
    if (row.child) d->AddOneChild(row.child);
    if (row.message) {
      try {
        d->CheckFieldTypes();
        ADD_FAILURE() << "no error";
      } catch (const TK_LoadUDDataError& e) {
        EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
      }
      // After a failed check the field remains of unknown type, so the value functions below do
      // not go by the size of an unfitting child.
      EXPECT_EQ(d->FieldTypePair(1).TypeCode, K_UnknownTypeCode);
    } else {
      EXPECT_NO_THROW(d->CheckFieldTypes());
      EXPECT_EQ(d->FieldTypePair(1).TypeCode, small->TypeCode());
    }
    // Values of exactly RecSize bytes (the sanitizers watch the ends).
    std::vector<uint8_t> a(8, 0), c(8, 0);
    PutSlotText(a.data(), "text");
    d->MoveData(a.data(), c.data(), 0);
    EXPECT_EQ(SlotText(c.data()), "text");
    // Source and copy both hold a text after the move, so each one is freed.
    d->FreeData(a.data(), 0, true);
    d->FreeData(c.data(), 0, true);
  }
}
