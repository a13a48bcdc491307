// The projection reference editors: their filters pass projections only,
// the second one only projections of a space onto itself; the parameters
// are those of the reference editor.
#include "codes/ui/projection_cells.h"

#include <gtest/gtest.h>

#include "codes/data_space_fixture.h"
#include "codes/data_vectors.h"

namespace {

struct ProjectionCells : DCSTest {};

TEST_F(ProjectionCells, FiltersPassProjectionsOnly) {
  TK_UDDCSpace* s = Space("S", "", {{"a", "", ""}, {"b", "", ""}});
  TK_UDDCSpace* d = Space("D", "", {{"x", "", ""}, {"y", "", ""}, {"z", "", ""}});
  TK_UDVector* toD = K_CreateDCSProjection(s, d, "", "");
  TK_UDVector* self = K_CreateDCSProjection(d, d, "", "");
  TK_RAFUDCSProjEditor any;
  TK_RAFUDCSProjEditor1 onto;
  any.SetContext("1 @:");
  onto.SetContext("@:");
  EXPECT_TRUE(any.ShowToolBar);
  EXPECT_FALSE(onto.ShowToolBar);
  EXPECT_EQ(any.RootPath, "@:");
  ASSERT_EQ(any.Filter.Count(), 1);
  ASSERT_EQ(onto.Filter.Count(), 1);
  struct Case {
    TN_UDBase* obj;
    bool any, onto;
  };
  for (const Case& c : {Case{toD, true, false}, Case{self, true, true}, Case{s, false, false},
                        Case{s->GetFullSSpace(), false, false}, Case{d, false, false}}) {
    EXPECT_EQ(any.Filter.Check(c.obj), c.any) << c.obj->ObjName.str();
    EXPECT_EQ(onto.Filter.Check(c.obj), c.onto) << c.obj->ObjName.str();
  }
  // a second context replaces the filter, it does not add to it
  any.SetContext("@:");
  EXPECT_EQ(any.Filter.Count(), 1);
  EXPECT_EQ(any.Root(), K_CurArchive);
}

}  // namespace
