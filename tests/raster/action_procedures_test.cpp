// The line, grid, code, contour, map-copy and conversion action procedures
// run by their registered names on the fixture's small map: one row a run,
// the status texts, the windows asked for, every object of the map and the
// debug channel files compared with a golden file per row
// (tests/fixtures/raster/actions/, rewritten with P3_UPDATE_GOLDEN set).
#include <algorithm>
#include <filesystem>
#include <functional>

#include "action_fixture.h"
#include "comp/action_component.h"
#include "draw/context.h"
#include "draw/array_utils.h"
#include "geo/contour_builder.h"
#include "platform/files.h"

namespace {

// One run of one procedure. The test calls setup after the map and the action component exist and
// before the first execution; runs repeats the execution alone, without a new setup, so a later
// run meets whatever the earlier one left.
struct ActionRow {
  const char* name;  // also the golden file's name
  const char* proc;
  std::function<void(ActionTest&)> setup;
  int runs = 1;
};

// Two lines with small segments, repeated points and a one-point part.
void AddSmall(ActionTest& t) {
  // The first line has a repeated point, a segment of 0.05 and one of 1.95; the second is a single
  // segment of 0.01; the third has one point. Against a minimum segment size of 0.1, the 0.05 and
  // 0.01 segments count as small. Codes 1, 2 and 3 let the dump tell the lines apart.
  TN_ULines* L = t.NewLines("Small", {{{0, 0}, {0, 0}, {1, 0}, {1.05, 0}, {3, 0}}, {{5, 5}, {5.01, 5}}, {{7, 7}}},
                            {{1, -1}, {2, -1}, {3, -1}});
  t.cobjs->AddOneChildV(L);
}

// Contours "Conts" assembled from "Rings".
void AddConts(ActionTest& t) {
  // The cast is unchecked, so the fixture's map must hold Rings as a lines object before this is
  // called.
  auto* rings = static_cast<TN_ULines*>(N_GetUObjByName(t.cobjs, "Rings"));
  auto* conts = new TN_UContours;
  conts->ObjName = "Conts";
  N_LinesToContours(-1, 0, *rings, *conts);
  // The contours refer to the lines they were assembled from, so Rings has to stay in the tree
  // beside them.
  conts->SetLinesLayer(rings);
  t.cobjs->AddOneChildV(conts);
}

// The usual pair of inputs, the data root and the map root. Rows that work on single objects or on
// the coordinate folder itself set these two fields on their own instead.
void Common(ActionTest& t) {
  t.SetUD("CAUDBase1", t.data);
  t.SetUD("CAUDBase2", t.map);
}

// CAFlags is written in hex because its digits have separate meanings, as the frame's accessors
// split them: 0x1711 is switches 1, operation 7, sub-mode 1 and level 1. Fields a row doesn't
// mention keep the new component's values, and several rows rely on that to test a missing input.
const ActionRow kRows[] = {
    // ---- ULinesAction1 ----
    {"ula1_add_new", "ULinesAction1",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x101);
       t.SetStr("CAStr2", "Dst");
       t.SetStr("CAParStr1", "3");
       t.SetInt("CAInt1", 255);
       t.SetInt("CAInt3", 2);
       // The sources are given as object references here, while the copying rows name theirs in
       // CAStr1.
       t.SetUDs("CARArray2", {N_GetUObjByName(t.cobjs, "Lines"), N_GetUObjByName(t.cobjs, "Rings")});
     }},
    {"ula1_add_append_shown", "ULinesAction1",
     [](ActionTest& t) {
       Common(t);
       // Dst already holds one line with code 9 before the run, unlike in the row above, so this
       // covers adding to an existing object.
       t.cobjs->AddOneChildV(t.NewLines("Dst", {{{50, 50}, {60, 60}}}, {{9, -1}}));
       t.SetInt("CAFlags", 0x1100);  // protocol level 0: no channel
       t.SetStr("CAStr2", "Dst");
       t.SetStr("CAParStr1", "3");
       t.SetUDs("CARArray2", {N_GetUObjByName(t.cobjs, "Rings")});
     }},
    {"ula1_no_dst_name", "ULinesAction1",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x201);
       // CAStr2 is left unset, so the procedure gets an empty destination name.
       t.SetStr("CAStr1", "Lines");
     }},
    {"ula1_copy_to_single", "ULinesAction1",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x211);  // copy, single coordinates
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAStr2", "Copy");
       t.SetStr("CAParStr1", "2");
     }},
    {"ula1_bad_source", "ULinesAction1",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x200);
       // Points exists but isn't a lines object, which separates a source of the wrong type from
       // one that can't be found.
       t.SetStr("CAStr1", "Points");
       t.SetStr("CAStr2", "Copy");
     }},
    // ---- ULinesAction2 ----
    {"ula2_crossings", "ULinesAction2",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x100);
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAStr2", "Cross");
       t.SetStr("CAParStr1", "4 0 0 0");
     }},
    {"ula2_no_dst_name", "ULinesAction2",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x100);
       t.SetStr("CAStr1", "Lines");
     }},
    // ---- SnapULines ----
    {"snap_repeated_only", "SnapULines",
     [](ActionTest& t) {
       Common(t);
       AddSmall(t);
       t.SetInt("CAFlags", 0x22);  // small segments, level 2
       t.SetStr("CAStr1", "Small");
       t.SetStr("CAStr2", "Snapped");
       t.SetInt("CAInt4", 6);
       // With a minimum size of 0 the 0.05 and 0.01 segments aren't small by length, which leaves
       // the repeated point as the thing to remove.
       t.SetFRect("CAFRect", TFRect{1, 0, 0, 0});  // SnapDist 1, MinSegmSize 0
     }},
    {"snap_small_kept_as_ends", "SnapULines",
     [](ActionTest& t) {
       Common(t);
       AddSmall(t);
       t.SetInt("CAFlags", 0x21);
       t.SetStr("CAStr1", "Small");
       t.SetStr("CAStr2", "Snapped");
       t.SetInt("CAInt4", 6);
       // Raising the minimum to 0.1 brings the 0.05 and 0.01 segments under it; the data are the
       // same as in the row before.
       t.SetFRect("CAFRect", TFRect{1, 0.1f, 0, 0});
     }},
    {"snap_small_dropped", "SnapULines",
     [](ActionTest& t) {
       Common(t);
       AddSmall(t);
       // The sub-mode is 6 where the two rows above have 2. The added bit is what separates
       // dropping small segments from keeping them as ends.
       t.SetInt("CAFlags", 0x62);
       t.SetStr("CAStr1", "Small");
       t.SetStr("CAStr2", "Snapped");
       t.SetInt("CAInt4", 6);
       t.SetFRect("CAFRect", TFRect{1, 0.1f, 0, 0});
     }},
    {"snap_in_place_to_grid", "SnapULines",
     [](ActionTest& t) {
       Common(t);
       AddSmall(t);
       t.SetInt("CAFlags", 0x10);
       t.SetStr("CAStr1", "Small");
       // The destination differs from the source "Small" in case alone, so the two names mean one
       // object and the snapping is done in place.
       t.SetStr("CAStr2", "small");
       t.SetFRect("CAFRect", TFRect{2, 0, 0, 0});
     }},
    {"snap_no_source", "SnapULines",
     [](ActionTest& t) {
       Common(t);
       t.SetStr("CAStr1", "Nothing");
     }},
    // ---- ImportMIF1: the part's fields reach the import ----
    {"import_mif_lines", "ImportMIF1",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x100);
       t.SetInt("CAInt1", 255);
       t.SetInt("CAInt2", 65280);
       t.SetStr("CAStr1", "lines");
       t.SetStr("CAStr2", "Imp");
       // The path depends on where the tree lies; the test replaces the fixtures' folder in the
       // report, so the golden file stays the same on other machines.
       t.SetStr("CAStr3", std::string(P3_FIXTURES) + "/geo/mif/objects.mif");
       t.SetStr("CAParStr1", "0 2 0 0");
     }},
    // ---- CreateUDPoints, CreateULines ----
    {"points_grid_labelled_by_coords", "CreateUDPoints",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x161);
       t.SetStr("CAStr1", "Grid");
       t.SetStr("CAParStr1", "5 2 1 1 0 0");
       t.SetFRect("CAFRect", TFRect{0, 0, 2, 1});
       t.SetInt("CAInt1", 255);
       t.SetInt("CAInt2", 65280);
     }},
    {"points_grid_labelled_by_index", "CreateUDPoints",
     [](ActionTest& t) {
       Common(t);
       // Sub-mode 8 against 6 in the row above: the choice between labels made from the index and
       // labels made from the coordinates.
       t.SetInt("CAFlags", 0x180);
       t.SetStr("CAStr1", "Grid");
       t.SetStr("CAParStr1", "5 2 2 1 0 0");
       t.SetFRect("CAFRect", TFRect{0, 0, 4, 1});
     }},
    {"lines_grid", "CreateULines",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x1120);
       t.SetStr("CAStr1", "GridL");
       t.SetStr("CAParStr1", "5 2 1 1 0 0");
       t.SetFRect("CAFRect", TFRect{0, 0, 2, 2});
       t.SetInt("CAInt1", 128);
       t.SetInt("CAInt3", 1);
     }},
    {"points_grid_name_of_lines", "CreateUDPoints",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x1);
       // The name is already taken by a lines object, so a points procedure meets a destination of
       // another type.
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAParStr1", "5 2 1 1 0 0");
       t.SetFRect("CAFRect", TFRect{0, 0, 2, 1});
     }},
    {"lines_grid_without_name", "CreateULines",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x1);
       t.SetStr("CAParStr1", "5 2 1 1 0 0");
       t.SetFRect("CAFRect", TFRect{0, 0, 2, 2});
     }},
    // ---- ContCenterPoints ----
    {"centre_points", "ContCenterPoints",
     [](ActionTest& t) {
       // Conts must be in the folder before it is looked up by name for CAUDBase1 below.
       AddConts(t);
       auto* centers = new TN_UDPoints;
       centers->ObjName = "Centers";
       t.cobjs->AddOneChildV(centers);
       t.SetUD("CAUDBase1", N_GetUObjByName(t.cobjs, "Conts"));
       t.SetUD("CAUDBase2", centers);
     }},
    {"centre_points_not_contours", "ContCenterPoints",
     [](ActionTest& t) {
       // A lines object stands where contours are expected, and both arguments are valid objects,
       // so the type is the one thing wrong.
       t.SetUD("CAUDBase1", N_GetUObjByName(t.cobjs, "Lines"));
       t.SetUD("CAUDBase2", N_GetUObjByName(t.cobjs, "Points"));
     }},
    // ---- CObjAction ----
    {"cobj_xor_nothing", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x201);
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAStr2", "LinesX");
       t.SetStr("CAParStr1", "2 0");
     }},
    {"cobj_xor_codes", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x202);
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAStr2", "LinesX");
       t.SetStr("CAParStr1", "2 0");
       // These strings are what the previous row lacks: there CARArray1 stays empty and there is
       // nothing to apply.
       t.SetStrings("CARArray1", {"16 1", "2 2"});
     }},
    {"cobj_move_codes", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x100);
       t.SetStr("CAStr1", "Lines");
       t.SetStr("CAStr2", "Moved");
       t.SetStr("CAParStr1", "2 0 1");
     }},
    {"cobj_assemble_contours", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetInt("CAFlags", 0x301);
       t.SetStr("CAStr1", "Rings");
       t.SetStr("CAStr2", "Conts");
       t.SetStr("CAParStr1", "2 0");
       t.SetInt("CAInt1", 1);
       t.SetInt("CAInt2", 2);
       t.SetInt("CAInt3", 3);
     }},
    {"cobj_copy_map_twice", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetUD("CAUDBase3", t.out);
       t.SetInt("CAFlags", 0x401);
       // The component is executed twice on the same tree, so the second run meets the copy the
       // first one put under the out folder.
       t.SetStr("CAParStr1", "2");
     },
     2},
    {"cobj_affconv_copy", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetUD("CAUDBase3", t.out);
       t.SetInt("CAFlags", 0x400);
       // The conversion needs a copied map to work on, so the copy operation is run directly
       // first, at level 0 to keep it off the protocol channel. Its status texts are then cleared,
       // which leaves those of the conversion for the golden file.
       t.Run(N_FindActionProc("CObjAction"));
       t.status.clear();
       t.SetInt("CAFlags", 0x501);
       t.SetStr("CAStr3", "2 0 1 0 3 5");
       t.SetStr("CAParStr1", "2");
     }},
    {"cobj_geoproj_copy", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetUD("CAUDBase3", t.out);
       t.SetInt("CAFlags", 0x400);
       t.Run(N_FindActionProc("CObjAction"));
       t.status.clear();
       t.SetInt("CAFlags", 0x601);
       t.SetStr("CAStr3", "1000 0 20 40 60 0 10 40 3");
       t.SetStr("CAParStr1", "2");
     }},
    {"cobj_geoproj_no_type", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       t.SetUD("CAUDBase3", t.out);
       t.SetInt("CAFlags", 0x400);
       t.Run(N_FindActionProc("CObjAction"));
       t.status.clear();
       t.SetInt("CAFlags", 0x600);
       // Eight numbers where the row above has nine: the last one, the projection type, is absent.
       t.SetStr("CAStr3", "1000 0 20 40 60 0 10 40");
     }},
    {"cobj_affconv_no_copy", "CObjAction",
     [](ActionTest& t) {
       Common(t);
       // No copy is made beforehand and CAUDBase3 is unset, so the conversion has no copied map to
       // work on.
       t.SetInt("CAFlags", 0x500);
       t.SetStr("CAStr3", "2 0 1 0 3 5");
     }},
    // ---- ExportCObj, ChangeMLUObj: no objects-tree window ----
    {"export_no_tree_window", "ExportCObj", [](ActionTest& t) { Common(t); }},
    {"change_ml_no_tree_window", "ChangeMLUObj", [](ActionTest& t) { Common(t); }},
    // ---- ConvCoords1 ----
    {"conv_affine_in_place", "ConvCoords1",
     [](ActionTest& t) {
       // Source and destination are the same folder, which makes the conversion work in place.
       t.SetUD("CAUDBase1", t.cobjs);
       t.SetUD("CAUDBase2", t.cobjs);
       t.SetUD("CAUDBase3", t.map);
       t.SetInt("CAFlags", 0x1111);
       t.SetStr("CAStr1", "1 0 10 0 1 20");
       t.SetStr("CAParStr3", "8");
     }},
    {"conv_shift_to_origin", "ConvCoords1",
     [](ActionTest& t) {
       // The fixture's user rect is replaced by one that begins at 5,5, so a shift to the origin
       // has a distance to cover. The rect is printed in the report, so a change to it shows as
       // well.
       static_cast<TN_UDCompVis*>(t.map)->GetStaticCompVis()->CCUserRect = TFRect{5, 5, 45, 45};
       t.SetUD("CAUDBase1", t.cobjs);
       t.SetUD("CAUDBase2", t.cobjs);
       t.SetUD("CAUDBase3", t.map);
       t.SetInt("CAFlags", 0x1611);
       t.SetStr("CAParStr2", "1");
       t.SetStr("CAParStr3", "8");
     }},
    {"conv_rect_to_rect", "ConvCoords1",
     [](ActionTest& t) {
       t.SetUD("CAUDBase1", t.cobjs);
       t.SetUD("CAUDBase2", t.cobjs);
       t.SetUD("CAUDBase3", t.map);
       t.SetInt("CAFlags", 0x1711);
       t.SetStr("CAParStr1", "0 0 40 40");
       // The two rects differ in width alone, 40 against 80, so the axes need different scales and
       // mixing them up would show in the dump.
       t.SetFRect("CAFRect", TFRect{0, 0, 80, 40});
       t.SetStr("CAParStr3", "8");
     }},
    {"conv_piecewise_bad_data", "ConvCoords1",
     [](ActionTest& t) {
       t.SetUD("CAUDBase1", t.cobjs);
       t.SetUD("CAUDBase2", t.cobjs);
       // Neither conversion data nor a map is given, which is the bad data of the row's name.
       t.SetInt("CAFlags", 0x1211);
     }},
    {"conv_matrix_editor_converts_nothing", "ConvCoords1",
     [](ActionTest& t) {
       t.SetUD("CAUDBase1", t.cobjs);
       t.SetUD("CAUDBase2", t.cobjs);
       t.SetUD("CAUDBase3", t.map);
       t.SetInt("CAFlags", 0x511);
       t.SetStr("CAParStr1", "3 2");
       t.SetFRect("CAFRect", TFRect{0, 0, 30, 30});
     }},
    {"conv_no_source_folder", "ConvCoords1", [](ActionTest& t) { t.SetInt("CAFlags", 0x100); }},
    {"nonlinconv", "NonLinConv1", [](ActionTest&) {}},
};

using ActionProceduresTest = ActionTest;

TEST_F(ActionProceduresTest, RowsMatchTheirGoldenFiles) {
  N_RegActionProcs();
  for (const ActionRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // The map is built anew for each row because the procedures change it; row order therefore has
    // no effect on the objects compared.
    MakeMap();
    // The procedure runs as the Before procedure of an action component,
    // the child of a run's root.
    auto* runRoot = NewComp("Run");
    root->AddOneChildV(runRoot);
    auto* act = NewComp<TN_UDAction>("Act");
    runRoot->AddOneChildV(act);
    act->GetStaticCAction()->CAProcNames.Assign(row.proc);
    // Has to be set before setup runs: the fixture's setters take no target, so with the old
    // pointer they would fill the part of the previous row.
    partPtr = act->GetStaticCAction();
    status.clear();
    windows.clear();
    N_ResetDebChannelRunMask();
    row.setup(*this);
    // An unknown name stops here with the row's name in the trace, instead of surfacing as a
    // puzzling difference in the golden text.
    ASSERT_NE(N_FindActionProc(row.proc), nullptr);
    for (int r = 0; r < row.runs; ++r) {
      // A new context for each run over the same component tree: what carries over between runs is
      // the objects, not the context.
      TN_GlobCont g;
      g.ExecuteRootComp(runRoot, 0, nullptr, nullptr, {});
    }
    std::string text = "status:\n";
    for (const std::string& s : status)
      if (!s.empty()) text += "  \"" + s + "\"\n";
    text += "windows:\n";
    for (const std::string& w : windows) text += "  " + w + "\n";
    text += "objects:\n";
    // Read after the run, since a coordinate conversion may have changed the rect.
    const TFRect u = static_cast<TN_UDCompVis*>(map)->GetStaticCompVis()->CCUserRect;
    for (TN_UDBase* c : {data, map, out}) {
      text += "\\" + c->ObjName.str();
      if (c == map) text += " user rect " + Num(u.Left) + " " + Num(u.Top) + " " + Num(u.Right) + " " + Num(u.Bottom);
      text += "\n";
      DumpTree(c, "\\" + c->ObjName.str(), text);
    }
    // The fixtures' folder, wherever the tree is, as one word.
    for (size_t at; (at = text.find(P3_FIXTURES)) != std::string::npos;)
      text.replace(at, std::string(P3_FIXTURES).size(), "<fixtures>");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename().string());
    // A directory iterator returns entries in no specified order, so the names are sorted to keep
    // the report stable.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      std::string body = p3::ReadFileBytes((dir / f).string());
      // Channel files have CR LF line ends; dropping the CR leaves plain LF text in the report.
      body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
      text += "file " + f + ":\n" + body;
      // Removed once quoted, or the next row would list this file as its own.
      std::filesystem::remove(dir / f);
    }
    const std::string golden = std::string(P3_FIXTURES) + "/raster/actions/" + row.name + ".txt";
    // When updating, the comparison below reads back what was just written, so such a run passes
    // and the new files have to be checked by eye.
    if (std::getenv("P3_UPDATE_GOLDEN")) p3::WriteFileAtomic(golden, text);
    EXPECT_EQ(text, p3::ReadFileBytes(golden));
    // The row's trees and its run root leave the root before the next MakeMap, and the fixture's
    // pointers are cleared with them so that none is left pointing at a removed tree.
    for (TN_UDBase* c : {data, map, out, static_cast<TN_UDBase*>(runRoot)}) root->DeleteOneChild(c);
    data = map = out = cobjs = nullptr;
  }
  N_FreeActionProcs();
}

}  // namespace
