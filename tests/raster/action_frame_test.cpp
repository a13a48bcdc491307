// The action procedures' common frame: the own part read by field name,
// parameter strings, the protocol and its channel, the stamp on a fixed
// clock, the result map layer and the registration table.
#include "raster/action_frame.h"

#include <filesystem>

#include "action_fixture.h"
#include "draw/array_utils.h"
#include "tree/record_object.h"

namespace {

using ActionFrameTest = ActionTest;

TEST_F(ActionFrameTest, FieldsReadByNameWhateverTheirPlace) {
  // Each hex digit belongs to one accessor: 0x21A3 gives switches 2, operation 1, sub-mode 0xA and
  // level 3. With four different digits, a wrong shift or mask shows in its own row.
  SetInt("CAFlags", 0x21A3);
  SetInt("CAInt4", -7);
  SetStr("CAStr2", "Dest");
  SetStr("CAParStr1", "3 1.5 x");
  SetFRect("CAFRect", TFRect{1, 2, 3, 4});
  auto* obj = Keep(new TN_UDBase);
  obj->ObjName = "Obj";
  SetUD("CAUDBase3", obj);
  SetStrings("CARArray1", {"a b", "", "c"});
  // The null entry has to come back in its place, so the position of an object in CARArray2 stays
  // meaningful to a procedure.
  SetUDs("CARArray2", {obj, nullptr});
  TN_CActionFields F = Fields();
  struct Row {
    const char* what;
    int32_t got, want;
  } rows[] = {{"flags", F.Flags(), 0x21A3},
              {"level", F.ProtLevel(), 3},
              {"sub-mode", F.SubMode(), 0xA},
              {"operation", F.Operation(), 1},
              {"switches", F.Switches(), 2},
              {"CAInt4", F.Int("CAInt4"), -7},
              {"absent field", F.Int("NoSuchField"), 0},
              {"string as int", F.Int("CAStr2"), 0}};
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
  EXPECT_EQ(F.Str("CAStr2"), "Dest");
  EXPECT_EQ(F.Str("CAStr1"), "");
  EXPECT_EQ(F.Str("CAFlags"), "");  // not a string
  EXPECT_EQ(F.UDBase("CAUDBase3"), obj);
  EXPECT_EQ(F.UDBase("CAUDBase1"), nullptr);
  EXPECT_EQ(F.UDBase("CAFlags"), nullptr);
  const TFRect R = F.FRect("CAFRect");
  EXPECT_EQ(R.Left, 1);
  EXPECT_EQ(R.Bottom, 4);
  EXPECT_EQ(F.Strings("CARArray1"), (std::vector<std::string>{"a b", "", "c"}));
  EXPECT_EQ(F.UDBases("CARArray2"), (std::vector<TN_UDBase*>{obj, nullptr}));
  EXPECT_TRUE(F.Strings("CARArray3").empty());  // not strings
  // The reader consumes the string from left to right, so the order of these calls matters: 3,
  // then 1.5, then the token that is no integer.
  TN_ActParStr P(F.Str("CAParStr1"));
  EXPECT_EQ(P.Int(), 3);
  EXPECT_DOUBLE_EQ(P.Double(), 1.5);
  EXPECT_EQ(P.Int(), N_NotAnInteger);  // "x"
  EXPECT_EQ(P.IntOr(9), 9);            // nothing left
  // A part without the type reads nothing.
  TN_CActionFields None(nullptr);
  EXPECT_EQ(None.Int("CAFlags"), 0);
  EXPECT_EQ(None.Str("CAStr1"), "");
}

TEST_F(ActionFrameTest, ProtocolGoesToItsChannelOnlyAboveLevelZero) {
  struct Row {
    int32_t level;
    const char* want;  // channel 5's text after one run
  } rows[] = {
      {0, "<none>"},
      {1, "\r\n### New Session: ***  05.03.2026 14:07:09  ***\r\n\r\n      Oper\r\n line 1\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    // File and run mask are both cleared before a row, so the expected text, session header
    // included, can't depend on what the row before wrote.
    std::filesystem::remove(dir / "Chn5.txt");
    N_ResetDebChannelRunMask();
    status.clear();
    TN_ActProtocol Prot(r.level, "Oper");
    Prot.Add(" line 1");
    Prot.Write(5);
    EXPECT_EQ(Channel(5), r.want);
    // The procedure's name reaches the status line at both levels; the level governs the channel
    // alone.
    EXPECT_EQ(status, (std::vector<std::string>{"Oper"}));
  }
}

TEST_F(ActionFrameTest, StampReadsTheClock) {
  EXPECT_EQ(N_ActStamp("Src"), "Created at 05.03.2026(14:07:09) from: Src");
}

TEST_F(ActionFrameTest, ResultMapLayerMadeOnceThenResetForItsType) {
  auto* mapRoot = Keep(NewComp<TN_UDCompVis>("Map"));
  auto* lines = Keep(TN_ULines::CreateOfType(1, "L"));
  auto* points = Keep(new TN_UDPoints);
  // Starting both counters at one makes the layer's own reference visible: lines goes to 2 when
  // the layer takes it and back to 1 when points replaces it.
  lines->RefCounter = points->RefCounter = 1;
  TN_UDMapLayer* ml = N_ActResultMapLayer(mapRoot, "MLL", 3, lines);
  ASSERT_NE(ml, nullptr);
  EXPECT_EQ(ml->ObjName.str(), "MLL");
  EXPECT_EQ(mapRoot->DirLength(), 1);
  EXPECT_EQ(ml->GetStaticCMapLayer()->MLType, 3);
  EXPECT_EQ(ml->GetStaticCMapLayer()->MLCObj.Get(), lines);
  EXPECT_EQ(lines->RefCounter, 2);  // kept and counted by the layer
  // A value the second call must not keep, which tells a reset layer from one that merely had its
  // type and object changed.
  ml->GetStaticCMapLayer()->MLPenColor = 255;
  // The lookup ignores case: "mll" finds the layer named "MLL", so the folder still has one child
  // afterwards.
  TN_UDMapLayer* again = N_ActResultMapLayer(mapRoot, "mll", 1, points);
  EXPECT_EQ(again, ml);
  EXPECT_EQ(mapRoot->DirLength(), 1);
  EXPECT_EQ(ml->GetStaticCMapLayer()->MLType, 1);
  EXPECT_EQ(ml->GetStaticCMapLayer()->MLCObj.Get(), points);
  EXPECT_NE(ml->GetStaticCMapLayer()->MLPenColor, 255);  // reset
  EXPECT_EQ(lines->RefCounter, 1);
  EXPECT_EQ(N_ActResultMapLayer(nullptr, "X", 3, lines), nullptr);
}

TEST_F(ActionFrameTest, CObjFolderByNameAndAlternative) {
  auto* dataRoot = Keep(new TN_UDBase);
  EXPECT_EQ(N_ActCObjFolder(dataRoot), nullptr);
  auto* alt = new TN_UDBase;
  alt->ObjName = "CoordsObjects";
  // The alternative folder is found just when the second argument asks for it.
  dataRoot->AddOneChild(alt);
  EXPECT_EQ(N_ActCObjFolder(dataRoot), nullptr);
  EXPECT_EQ(N_ActCObjFolder(dataRoot, true), alt);
  auto* main = new TN_UDBase;
  main->ObjName = "CObjects";
  // CObjects is added after the alternative and still wins, so the choice goes by name and not by
  // position.
  dataRoot->AddOneChild(main);
  EXPECT_EQ(N_ActCObjFolder(dataRoot, true), main);
  EXPECT_EQ(N_ActCObjFolder(nullptr, true), nullptr);
}

TEST_F(ActionFrameTest, EveryTableEntryIsRegisteredUnderItsName) {
  N_RegActionProcs();
  for (const auto* table : N_ActionProcTables())
    for (const TN_ActionProcEntry& e : *table) {
      SCOPED_TRACE(e.Name);
      EXPECT_NE(std::find(N_ActionProcOrder.begin(), N_ActionProcOrder.end(), std::string_view(e.Name)),
                N_ActionProcOrder.end());
      // Searching with the upper-cased name proves that lookup doesn't depend on the case used in
      // the table.
      EXPECT_EQ(N_FindActionProc(p3::UpperCase(e.Name)), e.Proc);
    }
  // Undoes the registration, so later tests don't start with these procedures in place.
  N_FreeActionProcs();
}

}  // namespace
