// ConvCoords1 and the current raster frame: a conversion redraws the frame
// unless flag $1000 keeps its old picture.
#include <cstring>

#include "frame_fixture.h"
#include "geo/lines_layer.h"
#include "raster/action_frame.h"
#include "raster/conversion_actions.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

using ConvRedrawTest = RasterFrameTest;

TEST_F(ConvRedrawTest, ConversionRedrawsTheCurrentFrameUnlessKept) {
  MakeFrame();
  N_ActiveRFrame = &*F;
  auto* folder = Keep(new TN_UDBase);
  TN_ULines* lines = TN_ULines::CreateOfType(1, "L");
  lines->InitItems(0, 0);
  lines->AddDSegment({0, 0}, {10, 10});
  folder->AddOneChild(lines);
  TK_RArray* part = K_RCreateByTypeName("TN_CAction", 1, 1);  // counted, as components' params
  ASSERT_NE(part, nullptr);
  TN_CActionFields A(part->ElemPtr(0));
  K_SetUDRefField(A.FieldPtr("CAUDBase1"), folder, true);
  K_SetUDRefField(A.FieldPtr("CAUDBase2"), folder, true);
  static_cast<K_PackedString*>(A.FieldPtr("CAStr1"))->Assign("1 0 5 0 1 0");
  struct Row {
    int32_t flags;
    int32_t draws;  // of the frame's component by the run
    double x;       // of the first point afterwards
  } rows[] = {{0x110, 1, 5}, {0x1110, 0, 10}, {0x110, 1, 15}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    std::memcpy(A.FieldPtr("CAFlags"), &r.flags, 4);
    const int32_t before = comp->Draws;
    TN_UDBase* none = nullptr;
    N_ConvCoords1(part->ElemPtr(0), none, 0);
    EXPECT_EQ(comp->Draws - before, r.draws);
    EXPECT_EQ(lines->GetDPoint(0).X, r.x);
  }
  N_ActiveRFrame = nullptr;
  TK_RArray::ARelease(part);
}

}  // namespace
