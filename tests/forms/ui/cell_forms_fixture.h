// Fixture of the cell editor tests in the grid window: the cell record's
// types with the application, an ini in memory and the form framework's
// lists, a shown grid window over three records that counts its changes,
// and the editor of a cell started as a double click starts it.
#pragma once
#include <memory>

#include "forms/cell_fixture.h"
#include "forms/ui/grid_frame.h"
#include "form_helpers.h"

namespace celltest {

struct CellFormsTest : CellTypesTest {
  p3::TMemIniFile ini;
  std::unique_ptr<TK_FrameRAEdit> framePtr;
  std::unique_ptr<TK_FRAData> dataPtr;
  int changes = 0;
  void SetUp() override {
    EnsureApp();
    CellTypesTest::SetUp();
    K_AInit0();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    framePtr = std::make_unique<TK_FrameRAEdit>();
    framePtr->resize(900, 300);
    framePtr->show();
    dataPtr = std::make_unique<TK_FRAData>(framePtr.get());
    Prepare(*dataPtr, 3);
    framePtr->OnDataChange = [this] { ++changes; };
  }
  void TearDown() override {
    dataPtr.reset();
    framePtr.reset();
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    CellTypesTest::TearDown();
  }
  TK_FrameRAEdit& Frame() { return *framePtr; }
  void* Cell(const char* field, int32_t rec) { return framePtr->CellPtr(FieldIndex(field), rec); }
  TK_RAFColumn& Col(const char* field) { return (*framePtr->Columns)[size_t(FieldIndex(field))]; }
  void StartOn(const char* field, int32_t rec) {
    Frame().SetCurCell(FieldIndex(field) + 1, rec + 1);
    Frame().ShiftState = 0;
    Frame().CallCellEditor();
  }
};

}  // namespace celltest
