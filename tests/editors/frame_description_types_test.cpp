// The drawing side's frame description types of the installed units: each
// one the start-up registers or the record-array editor's component views
// and fill dialogs name is made by its "Create" and builds one grid column
// per description entry on the record it describes (no field path that the
// record lacks), with a caption; element records get a column for every
// field but the reserved ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comp/comp_units.h"
#include "editors/registration.h"
#include "forms/frame_descriptions.h"
#include "tree/record_object.h"

namespace {

struct FrameDescrTypesTest : CompUnitsTest {
  TK_RAFCArray cols;
  TK_RAFrDescr fr{};
  void TearDown() override {
    K_FreeRAFColumnsVEObjs(cols);
    cols.clear();
    K_FreeRAFrDescr(fr);
    K_ClearRAFormDescrs();
    CompUnitsTest::TearDown();
  }
  // Columns of the description on the type; the description's entry count
  // in entries (-1 when the description type does not exist).
  void Build(const std::string& descr, const std::string& type, int32_t& entries) {
    entries = -1;
    TN_UDBase* obj = K_CreateUDInstanceByTypeName(descr, nullptr, "Create");
    if (!obj) return;
    ++obj->RefCounter;
    TK_RArray* d = K_GetRAFDescrColumns(obj, nullptr, nullptr);
    entries = d ? d->ElemCount : 0;
    K_FreeRAFrDescr(fr);
    fr = {};
    K_BuildRAFColumnsByFDescr(cols, &fr, {}, 0, obj, K_GetSPLTypeCode(type));
    TN_UDBase::ReleaseRef(obj);
  }
};

// Element records: every field that is not reserved has its column.
TEST_F(FrameDescrTypesTest, ElementDescriptionsCoverTheirRecords) {
  const struct {
    const char* type;
    const char* descr;
  } cases[] = {
      {"TN_PointAttr1", "TN_PointAttr1FormDescr"},
      {"TN_PointAttr2", "TN_PointAttr2FormDescr"},
      {"TN_PA2StrokeShape", "TN_PA2StrokeShapeFormDescr"},
      {"TN_PA2RoundRect", "TN_PA2RoundRectFormDescr"},
      {"TN_PA2EllipseFragm", "TN_PA2EllipseFragmFormDescr"},
      {"TN_PA2RegPolyFragm", "TN_PA2RegPolyFragmFormDescr"},
      {"TN_PA2TextRow", "TN_PA2TextRowFormDescr"},
      {"TN_PA2Picture", "TN_PA2PictureFormDescr"},
      {"TN_PA2Arrow", "TN_PA2ArrowFormDescr"},
      {"TN_PA2PolyLine", "TN_PA2PolyLineFormDescr"},
      {"TN_SysLineAttr", "TN_SysLineAttrFormDescr"},
      {"TN_AuxLine", "TN_AuxLineFormDescr"},
      {"TN_TimeSeriesUP", "TN_TimeSeriesUPFormDescr"},
      {"TN_CodeSpaceItem", "TN_CSItem1FormDescr"},
      {"TN_VCTreeParams", "TN_VCTreeParamsFormDescr"},
      {"TN_TaCell", "TN_CellFormDescr"},
      {"TN_OneSetParam", "TN_SetParamsFormDescr"},
      {"TN_OneUserParam", "TN_UserParamsFormDescr"},
      {"TN_ExpParams", "TN_ExpParamsFormDescr"},
      {"TN_CalcUParamsElem", "TN_CalcUParamsElemFormDescr"},
      {"TN_CPanel", "TN_CPanelFormDescr"},
      {"TN_RAFillNumParams", "TN_RAFillNumParamsFormDescr"},
      {"TN_RAFillColParams", "TN_RAFillColParamsFormDescr"},
      {"TN_RAFillStrParams", "TN_RAFillStrParamsFormDescr"},
      {"TN_2DRAFillNumParams", "TN_2DRAFillNumParamsFormDescr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descr);
    int32_t entries = 0;
    Build(c.descr, c.type, entries);
    ASSERT_GE(entries, 0);  // the type exists
    EXPECT_FALSE(fr.Caption.Str().empty());
    const TK_SPLDataType type = K_GetSPLTypeCode(c.type);
    TK_UDFieldsDescr* rd = K_GetTypeDescr(type.TypeCode);
    ASSERT_NE(rd, nullptr);
    // TN_CPanelFormDescr also names the panel part of whole records.
    const int32_t wholeRecordEntries = std::string(c.type) == "TN_CPanel" ? 1 : 0;
    EXPECT_EQ(int32_t(cols.size()), entries - wholeRecordEntries);
    int32_t shown = 0;
    for (int32_t i = 0; i < rd->FieldCount(); ++i)
      if (rd->FDFieldsArray[size_t(i)].FieldName.find("Reserved") == std::string::npos) ++shown;
    EXPECT_EQ(entries - wholeRecordEntries, shown);
    for (int32_t i = 0; i < rd->FieldCount(); ++i) {
      const TK_OneFieldDescr& f = rd->FDFieldsArray[size_t(i)];
      if (f.FieldName.find("Reserved") != std::string::npos) continue;
      bool found = false;
      for (const TK_RAFColumn& col : cols)
        if (p3::SameText(col.FieldPath, f.FieldName)) {
          found = true;
          EXPECT_FALSE(col.Caption.empty()) << f.FieldName;
        }
      EXPECT_TRUE(found) << f.FieldName;
    }
  }
}

// Whole component records: each view's description finds its parts in a
// component record of the class it is for.
TEST_F(FrameDescrTypesTest, ComponentViewDescriptionsFindTheirParts) {
  const struct {
    const char* type;
    const char* descr;
    size_t columns;
  } cases[] = {
      {"TN_RTextBox", "TN_RCompBaseFormDescr", 2},
      {"TN_RCompBase", "TN_RCompBaseFormDescr", 2},
      {"TN_RTextBox", "TN_RCoordsFormDescr", 2},
      {"TN_RCompBase", "TN_RCoordsFormDescr", 0},
      {"TN_RPanel", "TN_CPanelFormDescr", 1},
      {"TN_RTextBox", "TN_RTextBoxFormDescr", 1},
      {"TN_RMapLayer", "TN_RMapLabelsLayerFormDescr", 1},
      {"TN_RMapLayer", "TN_RMapPointsLayerFormDescr", 1},
      {"TN_RTable", "TN_RTableFormDescr", 2},  // the table and its cell matrix
      {"TN_RAction", "TN_RActionFormDescr", 1},
      {"TN_RPieChart", "TN_RPieChartFormDescr", 1},
      {"TN_RQuery1", "TN_RQuery1FormDescr", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.descr) + " on " + c.type);
    int32_t entries = 0;
    Build(c.descr, c.type, entries);
    ASSERT_GT(entries, 0);
    EXPECT_EQ(cols.size(), c.columns);
  }
}

// Every registered pair whose record the units define names a description
// type of the units that describes it; the pairs are those of the two steps.
TEST_F(FrameDescrTypesTest, RegisteredPairsNameBuildableDescriptions) {
  N_RegFrameDescrs(10);
  N_RegFrameDescrs(17);
  N_RegFrameDescrs(3);  // no pairs
  const std::vector<std::string> pairs = K_RAFormDescrPairs();
  ASSERT_EQ(pairs.size(), 19u);
  EXPECT_EQ(pairs.front(), "TN_PointAttr1=TN_PointAttr1FormDescr");
  EXPECT_EQ(pairs.back(), "TN_TaCell=TN_CellFormDescr");
  int32_t built = 0;
  for (const std::string& p : pairs) {
    SCOPED_TRACE(p);
    const std::string type = p.substr(0, p.find('='));
    const std::string descr = p.substr(p.find('=') + 1);
    EXPECT_EQ(K_GetRAFormDescrName(type, ""), descr);
    if (K_FindSPLTypeCode(type).TypeCode == K_UnknownTypeCode) continue;  // a record no unit defines yet
    int32_t entries = 0;
    Build(descr, type, entries);
    EXPECT_GE(entries, 0);  // the description type exists
    EXPECT_EQ(int32_t(cols.size()), entries);
    ++built;
  }
  EXPECT_EQ(built, 16);
}

}  // namespace
