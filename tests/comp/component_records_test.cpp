// The component records against their SPL declarations, the two base
// classes in the class-code table and both archive forms, the user
// parameters with their getters and setters (also through the atlas
// layer's interface), the export parameters and the export flags.
#include <gtest/gtest.h>

#include <cstring>

#include "atlas/document_services.h"
#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "comp_units.h"
#include "hooks_scope.h"
#include "draw/context.h"
#include "platform/hooks.h"
#include "platform/scope_exit.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

namespace {

using CompRecordsTest = CompUnitsTest;

// Every field of the compiled types sits where the program reads it.
TEST_F(CompRecordsTest, SplLayoutEqualsTheProgramsRecords) {
  // The rows with literal positions pin those offsets outright. The rows with offsetof ask only
  // that the SPL declaration and the C++ struct agree, so a field moved in both by the same amount
  // still passes its row, and the literal sizes below have to catch what such a change adds or
  // removes.
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_RCompBase", "CSetParams", 0},
      {"TN_RCompBase", "CCompBase", int32_t(offsetof(TN_RCompBase, CCompBase))},
      {"TN_CCompBase", "CBSkipSelf", 0},
      {"TN_CCompBase", "CBStopRun", 1},
      {"TN_CCompBase", "CBFlags1", 2},
      {"TN_CCompBase", "CBTimerFlags", int32_t(offsetof(TN_CCompBase, CBTimerFlags))},
      {"TN_CCompBase", "CBUserParams", int32_t(offsetof(TN_CCompBase, CBUserParams))},
      {"TN_CCompBase", "CBSPLGlobals", int32_t(offsetof(TN_CCompBase, CBSPLGlobals))},
      {"TN_CCompBase", "CBAuxText", int32_t(offsetof(TN_CCompBase, CBAuxText))},
      {"TN_CCompBase", "CBComment", int32_t(offsetof(TN_CCompBase, CBComment))},
      {"TN_CCompBase", "CBUPComp8", int32_t(offsetof(TN_CCompBase, CBUPComp8))},
      {"TN_CCompBase", "CBUPComp9", int32_t(offsetof(TN_CCompBase, CBUPComp9))},
      {"TN_CCompBase", "CBUDBase1", int32_t(offsetof(TN_CCompBase, CBUDBase1))},
      {"TN_CCompBase", "CBExpParams", int32_t(offsetof(TN_CCompBase, CBExpParams))},
      {"TN_OneSetParam", "SPPhase", 0},
      {"TN_OneSetParam", "SPCondFlags", 1},
      {"TN_OneSetParam", "SPType", 2},
      {"TN_OneSetParam", "SPSrcFlags", int32_t(offsetof(TN_OneSetParam, SPSrcFlags))},
      {"TN_OneSetParam", "SPDstFlags", int32_t(offsetof(TN_OneSetParam, SPDstFlags))},
      {"TN_OneSetParam", "SPText", int32_t(offsetof(TN_OneSetParam, SPText))},
      {"TN_OneSetParam", "SPSrcUObj", int32_t(offsetof(TN_OneSetParam, SPSrcUObj))},
      {"TN_OneSetParam", "SPSrcPath", int32_t(offsetof(TN_OneSetParam, SPSrcPath))},
      {"TN_OneSetParam", "SPSrcField", int32_t(offsetof(TN_OneSetParam, SPSrcField))},
      {"TN_OneSetParam", "SPDstUObj", int32_t(offsetof(TN_OneSetParam, SPDstUObj))},
      {"TN_OneSetParam", "SPDstPath", int32_t(offsetof(TN_OneSetParam, SPDstPath))},
      {"TN_OneSetParam", "SPDstField", int32_t(offsetof(TN_OneSetParam, SPDstField))},
      {"TN_OneSetParam", "SPProcText", int32_t(offsetof(TN_OneSetParam, SPProcText))},
      {"TN_OneUserParam", "UPName", 0},
      {"TN_OneUserParam", "UPDescr", 4},
      {"TN_OneUserParam", "UPValue", int32_t(offsetof(TN_OneUserParam, UPValue))},
      {"TN_CompCoords", "CCPos", 0},
      {"TN_CompCoords", "CCShift", int32_t(offsetof(TN_CompCoords, CCShift))},
      {"TN_CompCoords", "CCAnchor", int32_t(offsetof(TN_CompCoords, CCAnchor))},
      {"TN_CompCoords", "CCFarPos", int32_t(offsetof(TN_CompCoords, CCFarPos))},
      {"TN_CompCoords", "CCSize", int32_t(offsetof(TN_CompCoords, CCSize))},
      {"TN_CompCoords", "CCAspect", int32_t(offsetof(TN_CompCoords, CCAspect))},
      {"TN_CompCoords", "CCResDPI", int32_t(offsetof(TN_CompCoords, CCResDPI))},
      {"TN_CompCoords", "CCUserRect", int32_t(offsetof(TN_CompCoords, CCUserRect))},
      {"TN_CompCoords", "CCUAspectCoef", int32_t(offsetof(TN_CompCoords, CCUAspectCoef))},
      {"TN_CompCoords", "CCPosUnitX", int32_t(offsetof(TN_CompCoords, CCPosUnitX))},
      {"TN_CompCoords", "CCPosUnitY", int32_t(offsetof(TN_CompCoords, CCPosUnitY))},
      {"TN_CompCoords", "CCFarUnitX", int32_t(offsetof(TN_CompCoords, CCFarUnitX))},
      {"TN_CompCoords", "CCFarUnitY", int32_t(offsetof(TN_CompCoords, CCFarUnitY))},
      {"TN_CompCoords", "CCSizeUnitX", int32_t(offsetof(TN_CompCoords, CCSizeUnitX))},
      {"TN_CompCoords", "CCSizeUnitY", int32_t(offsetof(TN_CompCoords, CCSizeUnitY))},
      {"TN_CompCoords", "CCUCoordsType", int32_t(offsetof(TN_CompCoords, CCUCoordsType))},
      {"TN_CompCoords", "CCPlaceMode", int32_t(offsetof(TN_CompCoords, CCPlaceMode))},
      {"TN_CompCoords", "CCLayoutFlags", int32_t(offsetof(TN_CompCoords, CCLayoutFlags))},
      {"TN_CompCoords", "CCAspectMode", int32_t(offsetof(TN_CompCoords, CCAspectMode))},
      {"TN_CompCoords", "CCTransform", int32_t(offsetof(TN_CompCoords, CCTransform))},
      {"TN_RCompVis", "CLayout", int32_t(offsetof(TN_RCompVis, CLayout))},
      {"TN_RCompVis", "CCoords", int32_t(offsetof(TN_RCompVis, CCoords))},
      {"TN_RCompVis", "CPanel", int32_t(offsetof(TN_RCompVis, CPanel))},
  };
  // EXPECT rather than ASSERT lets the loop run on: one field inserted early shifts those after
  // it, and the report then lists each shifted field by type and name.
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  struct Size {
    const char* type;
    int32_t size;
  };
  // The sizes add up: TN_RCompBase is the 4 bytes of CSetParams plus the 40 of TN_CCompBase, and
  // TN_RCompVis is 48 + 81 + 4 = 133. Odd sizes such as 81 and 89 mean the records have an
  // alignment of 1, so padding slipped in by a changed packing setting would show up here.
  // TN_CPanel alone is compared with its sizeof.
  const Size sizes[] = {{"TN_RCompBase", 44},       {"TN_CCompBase", 40},
                        {"TN_OneSetParam", 40},     {"TN_OneUserParam", 12},
                        {"TN_CompCoords", 81},      {"TN_RCompVis", 133},
                        {"TN_SPLMacroContext", 16}, {"TN_Boolean4", 4},
                        {"TN_ExpParams", 89},       {"TN_CPanel", int32_t(sizeof(TN_CPanel))}};
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
  // The visual head: coordinates of 81 bytes at 48, the panel at 129, the
  // own part at 133.
  EXPECT_EQ(offsetof(TN_RCompVis, CCoords) + sizeof(TN_CompCoords), 129u);
}

TEST_F(CompRecordsTest, ClassCodesAndNamesCreateTheTwoClasses) {
  // Creation by code has to agree with three ways of recognising the result: the code read back
  // through CI, the component bit in ClassFlags together with N_IsComp, and the hook IsVisual,
  // which is true for 17 and false for 16.
  for (int code : {16, 17}) {
    TN_UDBase* o = Keep(K_CreateUDByClassCode(code));
    ASSERT_NE(o, nullptr) << code;
    EXPECT_EQ(o->CI(), code);
    EXPECT_TRUE(o->ClassFlags & N_CompClassBit);
    EXPECT_TRUE(N_IsComp(o));
    EXPECT_EQ(N_CompHooks().IsVisual(o), code == 17);
  }
  // The tags are what the text archive writes as element names, so a changed tag breaks reading of
  // saved texts even if the codes stay the same.
  EXPECT_EQ(K_GetUDClassIndByTag("BaseComp"), 16);
  EXPECT_EQ(K_GetUDClassIndByTag("VisualComp"), 17);
  ASSERT_NE(N_FindTestFunc("TestFunc1"), nullptr);
  EXPECT_EQ(N_FindTestFunc("TestFunc1")(), 0);
  // Here the objects are made directly by their constructors, not through the class-code table, so
  // the kind flags and the image index are shown to come from the constructors themselves.
  auto* b = Keep(new TN_UDCompBase);
  auto* v = Keep(new TN_UDCompVis);
  EXPECT_EQ(b->CompKindFlags, 2);
  EXPECT_EQ(v->CompKindFlags, 1);
  EXPECT_EQ(b->ImgInd, 80);
  EXPECT_FALSE(N_IsComp(Keep(new TN_UDBase)));
}

// A component with set-params entries, user params of the five kinds and
// its own export params.
TN_UDCompVis* FullComp(CompRecordsTest& t) {
  // The component is not passed to Keep, so the caller has to give it an owner; the archive test
  // does so by adding it to its folder.
  auto* c = t.NewComp<TN_UDCompVis>("Full");
  TN_RCompVis* p = c->GetStaticParams();
  // Two entries with different fields filled: the first has source, destination and text, the
  // second just a type and a procedure text. An archive that mixes up entries or drops an unfilled
  // field gives a record that no longer compares equal.
  TK_RArray* sp = K_RCreateByTypeName("TN_OneSetParam", 2, 1);
  K_PutRArrayAt(p->CSetParams.Raw, sp);
  auto* e0 = static_cast<TN_OneSetParam*>(sp->ElemPtr(0));
  e0->SPPhase = 1;
  e0->SPType = 4;
  e0->SPText.Assign("17");
  e0->SPSrcField.Assign("CCompBase.CBSkipSelf");
  e0->SPDstField.Assign("CCoords.CCTransform");
  auto* e1 = static_cast<TN_OneSetParam*>(sp->ElemPtr(1));
  e1->SPType = 1;
  e1->SPProcText.Assign("3 + 4");
  TK_RArray* params = c->R.get();
  TN_OneUserParam* up = N_AddUserPar(params, "Count", "a count", 1, TK_SPLDataType(K_isInteger, 0));
  // The value is written as raw bytes, low byte first: 05 00 00 00 is the integer 5, which the
  // check after loading reads back with GetCurUserParInt("Count").
  std::memcpy(up->UPValue.Get()->ElemPtr(0), "\x05\0\0\0", 4);
  up = N_AddUserPar(params, "Series", "time series", 1, CompRecordsTest::Type("TN_TimeSeriesUP"));
  std::memcpy(up->UPValue.Get()->ElemPtr(0), "\x02\0\0\0\x01\0\0\0", 8);
  // Values with attributes: arrays of the code-space types with attributes.
  for (auto [name, type] : {std::pair{"Block", "TK_CSDBBlock"}, std::pair{"Dim", "TK_CSDim"}}) {
    // The parameter is first added with a plain integer value. That value is then dropped and an
    // array made by type name takes its place, because it is the array made this way that carries
    // the attributes.
    up = N_AddUserPar(params, name, "with attributes", 1, TK_SPLDataType(K_isInteger, 0));
    K_RFreeAndCopy(up->UPValue.Raw, nullptr);
    TK_RArray* a = K_RCreateByTypeName(type, 2, 0);
    K_PutRArrayAt(up->UPValue.Raw, a);
  }
  up = N_AddUserPar(params, "On", "a switch", 1, CompRecordsTest::Type("TN_Boolean4"));
  std::memcpy(up->UPValue.Get()->ElemPtr(0), "\x01\0\0\0", 4);
  N_CreateExpParams(c);
  c->GetPanel();
  // The pointer is fetched anew instead of using the one from the top, so the two writes below go
  // to the record as it stands after the parameters, the export params and the panel were added.
  p = c->GetStaticParams();
  p->CCompBase.CBSPLGlobals.Assign("X: integer;");
  p->CCoords.CCTransform = 3;
  return c;
}

TEST_F(CompRecordsTest, BothArchiveFormsGiveEqualComponents) {
  auto* folder = Keep(new TN_UDBase);
  folder->ObjName = p3::HString("Comps");
  TN_UDCompVis* full = FullComp(*this);
  folder->AddOneChild(full);
  auto* base = NewComp("Base");
  folder->AddOneChild(base);
  int32_t kind = 0, count = 0;
  // The order of the names matters: the kind expected for each is its index plus one, so "Count"
  // must answer 1 and "On" must answer 5. A new kind goes to the end of the list, together with a
  // matching parameter in FullComp.
  const char* names[] = {"Count", "Series", "Block", "Dim", "On"};
  for (int k = 0; k < 5; ++k) {
    N_GetUPValueKind(full->GetStaticUserParValue(names[k]), kind, count);
    EXPECT_EQ(kind, k + 1) << names[k];
  }
  // One check serves both archive forms. It takes over the loaded tree: it sets the count to 1 and
  // gives up that reference at the end, so a caller must not use the tree afterwards. ASSERT needs
  // a function returning void and leaves just this lambda, not the whole test.
  auto check = [&](TN_UDBase* back) {
    ASSERT_NE(back, nullptr);
    back->RefCounter = 1;
    // The children come back in the order they were added, Full and then Base. The casts test the
    // real C++ class, which the class code alone would not prove.
    auto* v = dynamic_cast<TN_UDCompVis*>(back->DirChild(0));
    auto* b = dynamic_cast<TN_UDCompBase*>(back->DirChild(1));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(v->CI(), 17);
    EXPECT_EQ(b->CI(), 16);
    EXPECT_TRUE(TK_RArray::CompareWith(v->R.get(), full->R.get())) << "visual component";
    EXPECT_TRUE(TK_RArray::CompareWith(b->R.get(), base->R.get())) << "base component";
    // Comparing whole records shows that they are equal; these reads show as well that the getters
    // find the parameters by name in a loaded component.
    EXPECT_EQ(v->GetCurUserParInt("Count"), 5);
    EXPECT_TRUE(N_GetUserParBool(v->R.get(), "On"));
    auto* ep = v->GetExpParams(nullptr);
    // GetExpParams falls back to the shared default record when a component has none of its own,
    // so a loss in the archive would go unnoticed without this comparison of addresses.
    ASSERT_NE(ep, &N_DefExpParams);
    EXPECT_EQ(ep->EPFileName.Str(), "(#OutFiles#)Result.emf");
    EXPECT_EQ(ep->EPImage.IFPJPEGQuality.Get(), N_DefExpParams.EPImage.IFPJPEGQuality.Get());
    TN_UDBase::ReleaseRef(back);
  };
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(folder, buf, false);
  // Reading starts at ReadOfs, so the offset is moved past the header before the tree is taken out
  // of the same buffer that was just written.
  buf.ReadOfs = N_SBufHeaderSize;
  check(K_GetTreeFromSBuf(buf));
  K_BuildUDClassTagList();
  TK_SerialTextBuf text;
  K_SaveTreeToText(folder, text, false);
  EXPECT_NE(text.Lines.Text().find("<VisualComp"), std::string::npos);
  EXPECT_NE(text.Lines.Text().find("<BaseComp"), std::string::npos);
  // Preset to true, so the expectation below passes only if the load itself writes false.
  bool stopped = true;
  check(K_GetTreeFromText(text, 0, &stopped));
  EXPECT_FALSE(stopped);
  // The copy of the fields gives an equal record too.
  auto* copy = Keep(NewComp<TN_UDCompVis>("Copy"));
  copy->CopyFields(full);
  EXPECT_TRUE(TK_RArray::CompareWith(copy->R.get(), full->R.get()));
}

// A component whose params are records of another type than its class
// reads (an export-params record or the base record, both far smaller than
// a visual component's) is refused by both loads with one message; what was read
// before it is kept and nothing of the refused component stays.
TEST_F(CompRecordsTest, ParamsOfAnotherRecordTypeAreRefusedByBothLoads) {
  // Declared before the hook scope, because the hook holds a reference to it: locals are destroyed
  // in reverse order, so the scope goes first and the list is still alive then.
  std::vector<std::string> messages;
  p3test::HooksScope<p3::TMessageLogHooks> log(
      p3::SetMessageLogHooks, p3::TMessageLogHooks{[&](const std::string& l) { messages.push_back(l); }});
  for (const char* paramsType : {"TN_ExpParams", "TN_RCompBase"}) {
    SCOPED_TRACE(paramsType);
    const std::string expected =
        "Component \"Vis\" has params of type \"" + std::string(paramsType) + "\", not \"TN_RCompVis\"";
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = p3::HString("Comps");
    // Base is added before the faulty component, so it is already read when the load stops and can
    // show that earlier components survive.
    folder->AddOneChild(NewComp("Base"));
    auto* vis = NewComp<TN_UDCompVis>("Vis");
    // The old params array is fetched before R is overwritten, as nothing here would hold a
    // pointer to it afterwards and it could not be released.
    TK_RArray* old = vis->R.get();
    vis->R = K_RCreateByTypeName(paramsType, 1, 1);
    TK_RArray::ARelease(old);
    folder->AddOneChild(vis);
    // Both loads must end alike: stopped, with a partial tree rather than nil. This lambda also
    // takes over the tree and gives up its reference at the end.
    auto refused = [&](TN_UDBase* back, bool stopped) {
      EXPECT_TRUE(stopped);
      // one message (the binary load also keeps its text in the info log)
      ASSERT_FALSE(messages.empty());
      for (const std::string& m : messages) EXPECT_NE(m.find(expected), std::string::npos) << m;
      ASSERT_NE(back, nullptr);
      back->RefCounter = 1;
      std::vector<std::string> kept;
      // Nil children are skipped, so it makes no difference whether the refused component leaves
      // an empty slot or no slot; a half-built "Vis" in the list would fail the comparison.
      for (int i = 0; i < back->DirLength(); ++i)
        if (TN_UDBase* c = back->DirChild(i)) kept.push_back(c->ObjName.str());
      EXPECT_EQ(kept, std::vector<std::string>{"Base"});
      TN_UDBase::ReleaseRef(back);
      // Emptied for the next load: otherwise the text load could pass on the message left by the
      // binary one.
      messages.clear();
    };
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(folder, buf, false);
    buf.ReadOfs = N_SBufHeaderSize;
    // Preset to the opposite of the expected answer, and reset before the text load, so each load
    // has to report the stop by itself.
    bool stopped = false;
    TN_UDBase* back = K_GetTreeFromSBuf(buf, 0, &stopped);
    refused(back, stopped);
    K_BuildUDClassTagList();
    TK_SerialTextBuf text;
    K_SaveTreeToText(folder, text, false);
    stopped = false;
    back = K_GetTreeFromText(text, 0, &stopped);
    refused(back, stopped);
  }
}

TEST_F(CompRecordsTest, UserParamGettersAndSetters) {
  auto* c = Keep(NewComp("C"));
  // Without user params every getter answers nil or "not set".
  EXPECT_EQ(c->GetCurUserParValue("X"), nullptr);
  // "Not set" is a special value of the type asked for, not zero, so a caller can tell a missing
  // parameter from one that holds 0.
  EXPECT_EQ(c->GetCurUserParInt("X"), N_NotAnInteger);
  EXPECT_EQ(c->GetCurUserParDouble("X"), N_NotADouble);
  EXPECT_EQ(c->GetCurUserParUDBase("X"), nullptr);
  EXPECT_FALSE(N_GetUserParBool(c->R.get(), "X"));
  EXPECT_EQ(N_GetUserParPtr(nullptr, "X"), nullptr);
  // Adding to a nil params array is refused with nil, so a caller that cannot rule out such an
  // array must test the result before writing a value through it.
  EXPECT_EQ(N_AddUserPar(nullptr, "X", "", 1, TK_SPLDataType(K_isInteger, 0)), nullptr);
  EXPECT_EQ(K_QzGetUserPar(c, "X"), nullptr);

  // AddStaticUserParInt looks for the name first and overwrites the value it finds, while
  // N_AddUserPar below appends without looking. That is how two entries called "I" come about.
  c->AddStaticUserParInt("I", "int", 5);
  c->AddStaticUserParInt("I", "second of the name", 9);  // reused, not added
  N_AddUserPar(c->R.get(), "I", "a later one of the name", 1, TK_SPLDataType(K_isInteger, 0));
  N_AddUserPar(c->R.get(), "H", "hex", 1, TK_SPLDataType(K_isHex, 0));
  N_AddUserPar(c->R.get(), "Col", "colour", 1, TK_SPLDataType(K_isColor, 0));
  N_AddUserPar(c->R.get(), "D", "double", 1, TK_SPLDataType(K_isDouble, 0));
  N_AddUserPar(c->R.get(), "F", "float", 1, TK_SPLDataType(K_isFloat, 0));
  N_AddUserPar(c->R.get(), "S", "string", 1, TK_SPLDataType(K_isString, 0));
  N_AddUserPar(c->R.get(), "B", "byte", 1, TK_SPLDataType(K_isByte, 0));
  N_AddUserPar(c->R.get(), "B4", "boolean", 1, Type("TN_Boolean4"));
  N_AddUserPar(c->R.get(), "U", "object", 1, TK_SPLDataType(K_isUDRef, 0));
  N_AddUserPar(c->R.get(), "Empty", "no values", 0, TK_SPLDataType(K_isInteger, 0));
  // The count of 11 is the two entries "I" plus H, Col, D, F, S, B, B4, U and Empty. A second
  // AddStaticUserParInt that appended would make it 12.
  EXPECT_EQ(TK_RArray::ALength(c->GetStaticParams()->CCompBase.CBUserParams.Get()), 11);
  EXPECT_EQ(c->GetCurUserParInt("I"), 9);  // the first of the name

  // The integer setter accepts Hex, Color and TN_Boolean4 as well as Integer. A parameter with no
  // elements has nowhere to put the value, and the setter must leave it as it is.
  c->SetStaticUserParInt("H", 7);
  c->SetStaticUserParInt("Col", 0xFF);
  c->SetStaticUserParInt("B4", 1);
  c->SetStaticUserParInt("D", 3);  // not an integer type: unchanged
  c->SetStaticUserParStr("S", "text");
  c->SetStaticUserParStr("I", "text");  // not a string: unchanged
  c->SetStaticUserParInt("Empty", 3);
  double d = 2.5;
  // Doubles, floats and bytes are written straight into the element, found by name. The sizes 8
  // and 4 have to match the type the parameter was added with.
  std::memcpy(c->GetStaticUserParValue("D")->ElemPtr(0), &d, 8);
  float f = 1.5f;
  std::memcpy(c->GetStaticUserParValue("F")->ElemPtr(0), &f, 4);
  *static_cast<uint8_t*>(c->GetStaticUserParValue("B")->ElemPtr(0)) = 2;

  // The getter is stricter than the setter: 7 was stored in H by SetStaticUserParInt, yet
  // GetCurUserParInt answers "not set" because of the type.
  EXPECT_EQ(c->GetCurUserParInt("H"), N_NotAnInteger);  // Hex is not Integer
  EXPECT_EQ(c->GetCurUserParInt("Col"), N_NotAnInteger);
  EXPECT_EQ(c->GetCurUserParInt("Empty"), N_NotAnInteger);
  // The double getter widens floats and integers too. Exact comparison is fine here, since 2.5,
  // 1.5 and 9 have exact binary forms.
  EXPECT_EQ(c->GetCurUserParDouble("D"), 2.5);
  EXPECT_EQ(c->GetCurUserParDouble("F"), 1.5);
  EXPECT_EQ(c->GetCurUserParDouble("I"), 9);
  EXPECT_EQ(c->GetCurUserParDouble("S"), N_NotADouble);
  EXPECT_EQ(K_QzGetUserPar(c, "S"), c->GetStaticUserParValue("S"));
  EXPECT_EQ(c->GetCurUserParValueOfType("S", K_isString), c->GetStaticUserParValue("S"));
  // With a type given, a parameter that exists but holds another type is answered like a missing
  // one.
  EXPECT_EQ(c->GetCurUserParValueOfType("S", K_isInteger), nullptr);
  EXPECT_EQ(static_cast<K_PackedString*>(c->GetStaticUserParValue("S")->ElemPtr(0))->Str(), "text");
  // The type decides before the value. I = 9, B = 2 and B4 = 1 are true because they are not zero,
  // while H = 7 and D = 2.5 are false although not zero, since Hex and Double do not count as
  // switches. No elements and an unknown name give false too.
  struct BoolRow {
    const char* name;
    bool value;
  };
  for (BoolRow r : {BoolRow{"I", true},
                    {"B", true},
                    {"B4", true},
                    {"H", false},
                    {"D", false},
                    {"Empty", false},
                    {"Missing", false}})
    EXPECT_EQ(N_GetUserParBool(c->R.get(), r.name), r.value) << r.name;
  // Through the atlas layer's interface.
  K_QzSetUserParStr(c, "S", "other");
  K_QzSetUserParInt(c, "Col", 0x10);
  EXPECT_EQ(static_cast<K_PackedString*>(c->GetStaticUserParValue("S")->ElemPtr(0))->Str(), "other");
  int32_t col = 0;
  std::memcpy(&col, c->GetStaticUserParValue("Col")->ElemPtr(0), 4);
  EXPECT_EQ(col, 0x10);

  // The run-time copy is what the current getters read; objects are
  // stored there without a count.
  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  // Until this point the current getters answered from the static record. From here on there are
  // two records, and a write to one is not seen in the other.
  ASSERT_NE(c->DynParams, nullptr);
  auto* obj = Keep(new TN_UDBase);
  // The count is remembered to show that storing the object in the run-time copy does not raise
  // it; the parameter therefore does not keep the object alive.
  const int32_t refs = obj->RefCounter;
  c->SetCurUserParUDBase("U", obj);
  c->SetCurUserParUDBase("I", obj);  // not an object param: nothing
  EXPECT_EQ(c->GetCurUserParUDBase("U"), obj);
  EXPECT_EQ(obj->RefCounter, refs);
  // The object went into the run-time copy alone, so the static parameter still holds nil.
  EXPECT_EQ(K_GetUDRefAt(c->GetStaticUserParValue("U")->ElemPtr(0)), nullptr);
  // The reverse direction: the static value becomes 11, while the current getter still reads the 9
  // copied when the run was prepared.
  c->SetStaticUserParInt("I", 11);
  EXPECT_EQ(c->GetCurUserParInt("I"), 9);
  // The pointer is taken out again while the object still exists, since an uncounted reference
  // would not stop the object from being freed.
  c->SetCurUserParUDBase("U", nullptr);

  // Another value type under an existing name stops with the assertion.
  EXPECT_THROW(N_GetOrAddUserPar(c->R.get(), "I", "", 1, TK_SPLDataType(K_isString, 0)), p3::Exception);
  // The same call again, this time to look at the text. Should it not throw, nothing fails here;
  // the expectation just above covers that case.
  try {
    N_GetOrAddUserPar(c->R.get(), "I", "", 1, TK_SPLDataType(K_isString, 0));
  } catch (const p3::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Bad UP Type!"), std::string::npos);
  }
  // Both start at 7 so that the answers 0 and -1 are seen to be written for a nil value. The count
  // is -1 and not 0, which tells no value from a value without elements.
  int32_t kind = 7, count = 7;
  N_GetUPValueKind(nullptr, kind, count);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(count, -1);
}

TEST_F(CompRecordsTest, CopyExpParamsFieldByField) {
  TN_ExpParams src{}, dst{};
  // The records are plain locals, so their text fields are reset by hand. The guard is declared
  // after them and therefore runs while both still exist.
  auto clear = p3::ScopeExit([&] {
    for (TN_ExpParams* p : {&src, &dst}) {
      p->EPFileName.Assign("");
      p->EPImageExt.Assign("");
      p->EPTextFile.TFPText1.Assign("");
      p->EPTextFile.TFPText2.Assign("");
      p->EPTextFile.TFPText3.Assign("");
    }
  });
  // The destination gets values that differ from those in the source, so each later expectation
  // shows which of the two records a field came from.
  dst.EPFlags0 = 9;
  dst.EPFlags = 4;
  dst.EPFileName.Assign("keep.bmp");
  dst.EPImageExt.Assign(".gif");
  dst.EPImage.IFPFormat = 2;
  dst.EPImage.IFPPixFmt = 5;
  dst.EPImage.IFPSizePix[0] = 10;
  dst.EPImage.IFPSizePix[1] = 20;
  dst.EPImage.IFPPixRect[2] = 9;
  dst.EPImage.IFPSizeMm[0] = 3;
  dst.EPImage.IFPResDPI[0] = 96;
  dst.EPImage.IFPTranspColor = 5;
  dst.EPImage.IFPJPEGQuality = 80;
  dst.EPImage.IFPExpFlags = 1;
  dst.EPTextFile.TFPLineWidth = 60;
  dst.EPTextFile.TFPText2.Assign("first");
  // An empty source overlays only the fields copied always.
  src.EPFlags0 = 1;
  src.EPMode = 3;
  src.EPFlags3 = 7;
  // For these two fields 0 is a real value, so "not given" has a mark of its own: 7 for the format
  // and -1 for the transparent colour. For the pixel format, sizes, resolution, quality and flags
  // the zero of the empty record means "not given".
  src.EPImage.IFPFormat = 7;
  src.EPImage.IFPTranspColor = -1;
  N_CopyExpParams(&src, dst);
  // The source holds 1 here, yet 9 stays: EPFlags0 is not overlaid, unlike EPMode and EPFlags3,
  // which come across without any condition.
  EXPECT_EQ(dst.EPFlags0, 9);
  EXPECT_EQ(dst.EPMode, 3);
  EXPECT_EQ(dst.EPFlags3, 7);
  EXPECT_EQ(dst.EPFlags, 4);
  EXPECT_EQ(dst.EPFileName.Str(), "keep.bmp");
  EXPECT_EQ(dst.EPImageExt.Str(), ".gif");
  EXPECT_EQ(dst.EPImage.IFPFormat, 2);
  EXPECT_EQ(dst.EPImage.IFPPixFmt, 5);
  EXPECT_EQ(dst.EPImage.IFPSizePix[0].Get(), 10);
  // The source has no pixel size yet, so its rectangle is ignored and the 9 stays.
  EXPECT_EQ(dst.EPImage.IFPPixRect[2].Get(), 9);
  EXPECT_EQ(dst.EPImage.IFPSizeMm[0].Get(), 3);
  EXPECT_EQ(dst.EPImage.IFPResDPI[0].Get(), 96);
  EXPECT_EQ(dst.EPImage.IFPTranspColor.Get(), 5);
  EXPECT_EQ(dst.EPImage.IFPJPEGQuality.Get(), 80);
  EXPECT_EQ(dst.EPImage.IFPExpFlags.Get(), 1);
  EXPECT_EQ(dst.EPTextFile.TFPLineWidth.Get(), 60);
  EXPECT_EQ(dst.EPTextFile.TFPText2.Str(), "first");
  // A full source overlays every given field.
  src.EPFlags = 2;
  src.EPFileName.Assign("new.jpg");
  src.EPImageExt.Assign(".png");
  // Zero now overwrites the earlier 2, as does the zero colour below the earlier 5, because
  // neither is the mark for "not given".
  src.EPImage.IFPFormat = 0;
  src.EPImage.IFPPixFmt = 6;
  src.EPImage.IFPSizePix[0] = 30;
  src.EPImage.IFPSizePix[1] = 40;
  src.EPImage.IFPPixRect[2] = 0;
  src.EPImage.IFPSizeMm[0] = 5;
  src.EPImage.IFPSizeMm[1] = 6;
  src.EPImage.IFPResDPI[0] = 300;
  src.EPImage.IFPResDPI[1] = 301;
  src.EPImage.IFPTranspColor = 0;
  src.EPImage.IFPJPEGQuality = 50;
  src.EPImage.IFPExpFlags = 8;
  src.EPTextFile.TFPLineWidth = 99;
  src.EPTextFile.TFPMode = 2;
  src.EPTextFile.TFPText1.Assign("area");
  src.EPTextFile.TFPValue = 4;
  src.EPTextFile.TFPText3.Assign("templ.htm");
  N_CopyExpParams(&src, dst);
  EXPECT_EQ(dst.EPFlags, 2);
  EXPECT_EQ(dst.EPFileName.Str(), "new.jpg");
  EXPECT_EQ(dst.EPImageExt.Str(), ".png");
  EXPECT_EQ(dst.EPImage.IFPFormat, 0);
  EXPECT_EQ(dst.EPImage.IFPPixFmt, 6);
  EXPECT_EQ(dst.EPImage.IFPSizePix[0].Get(), 30);
  EXPECT_EQ(dst.EPImage.IFPSizePix[1].Get(), 40);
  EXPECT_EQ(dst.EPImage.IFPPixRect[2].Get(), 0);  // goes with the pixel size
  EXPECT_EQ(dst.EPImage.IFPSizeMm[1].Get(), 6);
  EXPECT_EQ(dst.EPImage.IFPResDPI[1].Get(), 301);
  EXPECT_EQ(dst.EPImage.IFPTranspColor.Get(), 0);
  EXPECT_EQ(dst.EPImage.IFPJPEGQuality.Get(), 50);
  EXPECT_EQ(dst.EPImage.IFPExpFlags.Get(), 8);
  EXPECT_EQ(dst.EPTextFile.TFPLineWidth.Get(), 99);
  EXPECT_EQ(dst.EPTextFile.TFPMode, 2);
  EXPECT_EQ(dst.EPTextFile.TFPText1.Str(), "area");
  // The source never received a second text, so the old one outlives even the full overlay: each
  // text is decided for itself, not the group as a whole.
  EXPECT_EQ(dst.EPTextFile.TFPText2.Str(), "first");
  EXPECT_EQ(dst.EPTextFile.TFPValue.Get(), 4);
  EXPECT_EQ(dst.EPTextFile.TFPText3.Str(), "templ.htm");
  // Nothing happens without a source.
  N_CopyExpParams(nullptr, dst);
  EXPECT_EQ(dst.EPFileName.Str(), "new.jpg");
}

TEST_F(CompRecordsTest, ExportFlagsByParamsAndClass) {
  auto* v = Keep(NewComp<TN_UDCompVis>("V"));
  auto* b = Keep(NewComp("B"));
  // GetExpParams(nil) without own params is the default record itself.
  EXPECT_EQ(v->GetExpParams(nullptr), &N_DefExpParams);
  EXPECT_EQ(N_CompHooks().GetExpParams(v, nullptr), &N_DefExpParams);
  // For the default record itself the visual component answers 2 | 4 without bit 1; a record of
  // one's own adds bit 1, as the rows below show.
  EXPECT_EQ(v->GetExportFlags(nullptr), 6);
  EXPECT_EQ(b->GetExportFlags(nullptr), 0);
  struct Row {
    const char* file;
    uint8_t mode;
    uint8_t visual, base;
  };
  // Bit 8 follows the extension, .bmp or .emf, and not the name: "CLIPBOARD.bmp" has it, plain
  // "Clipboard" and "PRINTER" do not. Bit 0x10 comes with .txt in either case of letters. Modes 3
  // and 5 drop bit 2 and set 0x10 whatever the extension, and mode 6 takes bit 8 away even from a
  // .bmp. The base component never gets 2, 4 or 8.
  const Row rows[] = {
      {"x\\a.bmp", 0, 1 | 2 | 4 | 8, 1},           {"x\\a.TXT", 0, 1 | 2 | 4 | 0x10, 1 | 0x10},
      {"x\\CLIPBOARD.bmp", 0, 1 | 2 | 4 | 8, 1},   {"x\\a.bmp", 6, 1 | 2 | 4, 1},
      {"x\\a.bmp", 3, 1 | 4 | 8 | 0x10, 1 | 0x10}, {"PRINTER", 0, 1 | 2 | 4, 1},
      {"a.emf", 5, 1 | 4 | 8 | 0x10, 1 | 0x10},    {"clipboard.emf", 0, 1 | 2 | 4 | 8, 1},
      {"x\\Clipboard", 0, 1 | 2 | 4, 1},
  };
  for (const Row& r : rows) {
    TN_ExpParams p{};
    // The defaults are copied into a local record. Its address is no longer that of
    // N_DefExpParams, which is why bit 1 is expected in every row.
    N_AssignExpParams(N_DefExpParams, p);
    p.EPFileName.Assign(r.file);
    p.EPMode = r.mode;
    EXPECT_EQ(v->GetExportFlags(&p), r.visual) << r.file << " mode " << int(r.mode);
    EXPECT_EQ(b->GetExportFlags(&p), r.base) << r.file << " mode " << int(r.mode);
    p.EPFileName.Assign("");
  }
  // Own export params are not the default record: bit 1 stays.
  N_CreateExpParams(v);
  // The 8 comes from the file name that N_CreateExpParams gives a visual component, since it ends
  // in .emf.
  EXPECT_EQ(v->GetExportFlags(nullptr), 1 | 2 | 4 | 8);
  EXPECT_NE(v->GetExpParams(nullptr), &N_DefExpParams);
  // The classes with flags of their own.
  for (int code : {160, 161, 162}) {
    auto* c = Keep(NewComp("K"));
    // Only the code bits under the mask are replaced and the other class flags stay, so an
    // ordinary base component is treated as class 160, 161 or 162 without creating an object of
    // that class.
    c->ClassFlags = (c->ClassFlags & ~K_UDClassCodeMask) | uint32_t(code);
    TN_ExpParams p{};
    // Bit 1 is there for all three because the record is not the default one; 160 adds 0x20, 161
    // adds 0x40 and 162 adds nothing.
    const uint8_t want = code == 160 ? 1 | 0x20 : code == 161 ? 1 | 0x40 : 1;
    EXPECT_EQ(c->GetExportFlags(&p), want) << code;
  }
}

TEST_F(CompRecordsTest, PanelAndOwnExportParamsAreMadeOnDemand) {
  auto* v = Keep(NewComp<TN_UDCompVis>("V"));
  EXPECT_EQ(v->GetStaticParams()->CPanel.Get(), nullptr);
  TN_CPanel* p = v->GetPanel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->FillColor, 0xFFFFFF);
  // A second call has to return the same panel: making a new one each time would lose the colours
  // set through an earlier pointer.
  EXPECT_EQ(v->GetPanel(), p);
  auto* w = Keep(NewComp("W"));
  // The code must be changed before the export params are made, because the default file name is
  // chosen by class at that moment: .doc for 160, .emf for a visual component.
  w->ClassFlags = (w->ClassFlags & ~K_UDClassCodeMask) | 160u;
  N_CreateExpParams(w);
  EXPECT_EQ(w->GetExpParams(nullptr)->EPFileName.Str(), "(#OutFiles#)Result.doc");
  auto* b = Keep(NewComp("B"));
  N_CreateExpParams(b);
  EXPECT_EQ(b->GetExpParams(nullptr)->EPFileName.Str(), "");
  // Defaults of the visual head.
  const TN_CompCoords* cc = v->GetStaticCompVis();
  // Size unit 2 is percent, so a new visual component of 100 by 100 fills its whole base rectangle
  // until something else is set.
  EXPECT_EQ(cc->CCSize.Get(), (TFPoint{100, 100}));
  EXPECT_EQ(cc->CCSizeUnitX, 2);
  EXPECT_EQ(cc->CCUserRect.Get(), (TFRect{0, 0, 100, 100}));
}

}  // namespace
