// The correlation portrait's editor windows: the object editor
// TK_FormUDQzCorPict (planes grid, caption and axis captions, the toggles of
// its companion windows), the parameters form TK_FormQzCorPictPars, the
// table of the current plane's values TK_FormQzCorPictPTab, and the picture
// and legend view windows. Opened through the edit-function registry
// ("TK_UDQzCorPict", modeless), installed by the raster windows' start-up.
//
// Working copies: while the editor is open it holds the portrait's vectors
// and attribute objects in two plain folders of its own, and each of them
// carries a second record (a copy of the first) that every edit changes.
// Saving copies the second records back; closing removes them.
#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/ui/editor_forms.h"

class TK_FRAData;
class TK_FrameRAEdit;
class TK_FormViewComp;
class TK_RArray;
class TK_UDQzCorPict;
class TK_UDVector;
class TN_UDBase;
class TK_FormQzCorPictPTab;
class TK_FormQzCorPictPars;

// Portrait flags used by the editors (the 16-bit word at byte 0).
enum : uint16_t {
  K_cpeCaptFromPlanes = 0x2,  // the portrait caption is built from the plane captions
  K_cpeShowLegend = 0x4,
  K_cpeAutoSymbols = 0x8,
  K_cpeAxisFromPlane = 0x200,  // axis captions from the first ready plane
  K_cpeAltHead = 0x400,
  K_cpeLayoutMask = 0x560,  // a change forces a fresh layout
};
// Plane flags (byte 0 of a plane).
enum : uint8_t {
  K_cppeEnabled = 0x1,
  K_cppeZInCaptions = 0x2,
  K_cppeAutoCaptions = 0x4,
};

class TK_FormUDQzCorPict : public TK_FormQzBase0 {
  Q_OBJECT
public:
  explicit TK_FormUDQzCorPict(QWidget* AParent = nullptr);
  ~TK_FormUDQzCorPict() override;

  TK_UDQzCorPict* CorPict = nullptr;  // the edited portrait
  TK_RArray* PictCopy = nullptr;      // the edited copy of its record (one TK_QzCorPict)
  TN_UDBase *WVectors = nullptr, *WAttribs = nullptr;  // working folders
  TK_FrameRAEdit* PLanesFrame = nullptr;
  TK_FRAData* PlanesData = nullptr;
  QLineEdit *EdCapt = nullptr, *LEditXAxis = nullptr, *LEditYAxis = nullptr;
  QStatusBar* StatusBar = nullptr;
  QToolBar* ToolBar = nullptr;
  QAction *ShowAllPars = nullptr, *ShowTable = nullptr, *ShowQzCorPict = nullptr, *CreatePlaneCopy = nullptr,
          *CreateNewZVector = nullptr;
  TK_FormQzCorPictPTab* PTabForm = nullptr;
  TK_FormQzCorPictPars* ParsForm = nullptr;
  TK_FormViewComp *PictForm = nullptr, *LegForm = nullptr;
  int32_t CurPlane = 0;
  bool ScaleSigns = true;  // ini "QzCorPict", "ScaleSigns"
  int32_t RedrawCount = 0;  // pictures asked for (the picture window counts its own drawings)

  void FormShow() override;
  void SaveData() override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;

  // ---- the edited copy ----
  uint8_t* Rec() const;
  int32_t PlaneCount() const;
  uint8_t* Plane(int32_t i) const;
  uint16_t Flags() const;
  // The vector or attribute object of a plane's slot (0 X, 1 Y, 2 Z).
  TN_UDBase* SlotVector(int32_t plane, int32_t slot) const;
  TN_UDBase* SlotAttrs(int32_t plane, int32_t slot) const;
  std::string SlotCaption(int32_t plane, int32_t slot) const;
  // The record every edit of a working object goes to (its second one).
  static void* WorkRecord(TN_UDBase* obj);
  // The vector is one of the portrait's own (a working vector).
  bool IsOwnVector(const TN_UDBase* v) const;

  // ---- commands ----
  // Caption rebuilding: one plane (after its edit) or all (-1).
  void RebuildCaptions(int32_t plane = -1);
  void CreateNewZVectorExecute();
  void CreatePlaneCopyExecute();
  void ShowAllParsToggle(bool on);
  void ShowTableToggle(bool on);
  void ShowQzCorPictToggle(bool on);
  // The current plane changed in the grid.
  void SetCurPlane(int32_t plane);
  // A cell of a slot column selected: the vector choice requires the code
  // space of the plane's first set vector.
  void SetReqCSpace(int32_t plane);
  // The planes grid changed: slots follow their vectors, captions are rebuilt,
  // table and picture refreshed.
  void PlanesChanged();
  // The table or the parameters form changed something.
  void Redraw();
  // Status bar and info log; with the error flag also a message box.
  void ShowMessage(const std::string& AText, bool AError = false);
  // Re-reads EdCapt and the axis edit boxes into the copy.
  void EditsToRecord();

protected:
  void ForgetData() override;

private:
  void BuildWorkingCopies();
  void FreeWorkingCopies();
  void PrepPlanesFrame();
  void SetPlaneRowCaptions();
  void ShowCaptions();
  void InitNewPlane(uint8_t* plane);
  bool showing_ = false;
  QMetaObject::Connection planesCurrent_;
  std::string lastPictKey_;  // picture size, layout flags and caption last shown
  const void* lastPictShown_ = nullptr;
};

// The table of the current plane's values: three columns X, Y, Z, one row
// per element of the subspace of the plane's first set vector.
class TK_FormQzCorPictPTab : public TK_FormBase {
  Q_OBJECT
public:
  explicit TK_FormQzCorPictPTab(TK_FormUDQzCorPict* AEditor);

  TK_FormUDQzCorPict* Editor;
  QToolBar* ToolBar = nullptr;
  QTableWidget* PlaneTabFrame = nullptr;
  QAction *TbAscRowOrder = nullptr, *TbDescRowOrder = nullptr, *ChangeClassNames = nullptr;
  QCheckBox* ChBCascadeOrder = nullptr;

  // The value matrix and what the rows and columns stand for.
  std::vector<std::array<double, 3>> Values;
  std::vector<int32_t> RowElems;     // code-space element of each row
  std::vector<int32_t> RowPositions;  // position in the rows' vector subspace
  std::vector<std::string> RowTexts;
  std::array<std::string, 3> ColTitles;
  std::array<bool, 3> ColOwn{};       // editable: a vector of the portrait's own
  std::array<TN_UDBase*, 3> ColVectors{};
  std::vector<int32_t> RowOrder;      // shown row r is matrix row RowOrder[r]
  std::vector<bool> RowMarked;
  int32_t SortMode = 0;               // 0 none, 1 ascending, -1 descending

  // Rebuilds the matrix from the editor's current plane and shows it.
  void Rebind();
  // Edits matrix row / column: written into the vector's working record.
  bool SetValue(int32_t row, int32_t col, double value);
  // Column a moved onto column b: the plane's slots swap.
  void MoveColumn(int32_t a, int32_t b);
  // The sort buttons: pressing a pressed button restores the order.
  void SortRows(int32_t mode, int32_t col);
  void SetRowMark(int32_t row, bool marked);
  // The shown table (row order, texts, read-only cells).
  void ShowMatrix();
  void ChangeClassNamesExecute();
  int32_t SelectedCol() const;

private:
  bool filling_ = false;
  void CellChanged(int r, int c);
};

// The parameters of the portrait and of its current plane, edited in place
// in the editor's copy.
class TK_FormQzCorPictPars : public TK_FormBase {
  Q_OBJECT
public:
  explicit TK_FormQzCorPictPars(TK_FormUDQzCorPict* AEditor);
  ~TK_FormQzCorPictPars() override;

  TK_FormUDQzCorPict* Editor;
  TK_FrameRAEdit *QzCorPictParsFrame = nullptr, *PlaneParsFrame = nullptr;
  TK_FRAData *PictData = nullptr, *PlaneData = nullptr;

  void Rebind();
  void FreeContexts();

private:
  uint16_t oldFlags_ = 0;
  uint8_t oldPlaneFlags_ = 0;
  void PictChanged();
  void PlaneChanged();
};

// Registers the portrait's editor form and its edit function (modeless).
void K_InstallCorPictEditor();
