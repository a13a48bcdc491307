// TK_FormQzTabEd, the editor of an atlas table: the values of its vectors
// (one column per vector), their names and their attribute records in three
// grids kept in step, with sorting, colouring by the scales and a scale
// recomputed from selected cells. An empty table starts the import wizard
// (wizard_pages.cpp). The edit function of TK_UDQzTable opens it.
#pragma once
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "atlas/table_colors.h"
#include "atlas/table_wizard.h"
#include "forms/ui/base_form.h"
#include "platform/managed.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolBar;
class TK_FRAData;
class TK_FrameRAEdit;
class TK_FrameRATabEdit;
class TK_UDDCSSpace;
class TK_UDQzTable;
class TK_RArray;
class TN_UDBase;
struct TK_QzVAttrs;
struct TK_RAEditFuncCont;

class TK_FormQzTabEd : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormQzTabEd(QWidget* AParent = nullptr);
  ~TK_FormQzTabEd() override;

  // ---- the four panels (one shown at a time) ----
  QStackedWidget* Panels = nullptr;
  QWidget *PnNewStart = nullptr, *PnImp1 = nullptr, *PnImp2 = nullptr, *PnQzTab = nullptr;
  // start page
  QGroupBox* RGCreateMode = nullptr;
  QRadioButton *RBImport = nullptr, *RBEmpty = nullptr;
  QPlainTextEdit* MemoNewStart = nullptr;
  QPushButton *BtNSNext = nullptr, *BtNSCancel = nullptr;
  // the fragment and the fragment reduced to the linked elements
  QTableWidget *SGridImp1 = nullptr, *SGridImp2 = nullptr;
  QPushButton *BtImp1Next = nullptr, *BtImp1Back = nullptr, *BtImp2Next = nullptr, *BtImp2Back = nullptr;
  // the editor
  QTabWidget* PageControl1 = nullptr;
  QWidget *TSValues = nullptr, *TSNames = nullptr, *TSAttrs = nullptr;
  QToolBar* ValuesBar = nullptr;
  QAction *AscSort = nullptr, *DescSort = nullptr, *ColoredMatrix = nullptr, *RecalcAttribs = nullptr;
  QLineEdit *EdiColName = nullptr, *EdTabFullName = nullptr, *EdTabBriefName = nullptr;
  TK_FrameRATabEdit* DataFrame = nullptr;
  TK_FrameRAEdit *NamesFrame = nullptr, *AttrsFrame = nullptr;
  QPushButton *BtCancel = nullptr, *BtOK = nullptr;

  // ---- working data ----
  TK_UDQzTable* Table = nullptr;
  std::function<bool(void* sender, uint8_t code)> OnNotify;
  std::string Caption0;
  int32_t ModalAnswer = 0;  // 0 none, p3::mrOk, p3::mrCancel
  bool Changed = false;
  bool Result = false;      // data were saved
  bool* ResultOut = nullptr;  // where the modal opener reads Result after the close
  uint8_t CloseCode = 4;    // 4 closed unchanged, 1 cancelled, 3 saved
  bool SortAsc = false, SortDesc = false, Colored = false;
  std::vector<int32_t> ColorMatrix;  // [dataCol * rows + dataRow], -1 no colour
  int32_t MoveDepth = 0;             // set while a move is mirrored
  // one per data column of the values frame (also deleted ones): the
  // attribute object it came with (null for a new column)
  std::vector<TN_UDBase*> AttrObjs;
  std::vector<uint8_t> PrevValueTypes;  // each attribute row's fixed-scale flag as last seen
  // the wizard's state
  TK_QzCellMatrix Fragment;
  std::vector<int32_t> Links;       // one per fragment line after the first
  std::vector<int32_t> Imp2Lines;   // the fragment lines of SGridImp2's rows
  TK_UDDCSSpace* ChosenSS = nullptr;

  // The names and attribute arrays (TK_QzVector, TK_QzVAttrs), one record
  // per data column of the values frame.
  TK_RArray* Names() const;
  TK_RArray* Attrs() const;
  TK_QzVAttrs* AttrsRec(int32_t dataCol) const;

  // Shows the start page for an empty table, else loads it.
  void FormShow();
  void LoadTable();
  void SaveTable();
  void SetChanged();
  void SetUnchanged();
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;
  void MemIniToCurState() override;

  // The data column shown in the values frame's grid column, -1 outside.
  int32_t DataColOfGridCol(int32_t gridCol) const;
  // The values of a data column, one per record (element) in data order.
  std::vector<double> ColumnValues(int32_t dataCol);
  // Sorting by the current column: 1 ascending, 2 descending, 0 the
  // natural order.
  void SortRows(int32_t how);
  void AscSortClick();
  void DescSortClick();
  void ColoredMatrixClick();
  void RecolorMatrix();
  void RecalcAttribsClick();
  // The attribute record's scale rebuilt from its column's values and the
  // column given its special values.
  void RebuildScale(int32_t dataCol);
  void RenameCurrentColumn();
  void ColumnSelected(int32_t gridCol);
  void PageChanged(int32_t index);

  // ---- the wizard (wizard_pages.cpp) ----
  // The start page's "Далее >".
  void NSNextClick();
  // Reads the clipboard into SGridImp1.
  void ShowFragment();
  void Imp1NextClick();
  // SGridImp2 for the chosen subspace; the non-numeric texts resolved.
  void ShowLinkedFragment();
  void Imp2NextClick();
  void Imp1BackClick();
  void Imp2BackClick();
  // The subspace of "пустая таблица заданной структуры" is chosen through
  // TK_QzEditorChoiceHooks::ChooseSubspace (atlas/hooks.h), else in the
  // data-tree selection window over the code-space root.

private:
  p3::HRef namesVar_ = 0, attrsVar_ = 0;
  TK_FRAData *namesData_ = nullptr, *attrsData_ = nullptr;
  bool loaded_ = false;
  void BuildEditorPanel();
  void BuildWizardPanels();
  void ShowPanel(QWidget* panel, const std::string& caption);
  void PrepListFrames();
  // Grows the arrays to the values frame's data columns and shows in both
  // lists the columns' order.
  void SyncLists();
  void InitColumnViewers(int32_t dataCol);
  void MirrorMove(int32_t source, int32_t from, int32_t to);
  void AttrsEdited();
  void FreeFrames();
  int32_t FitImpColumns(QTableWidget* grid, int32_t clientWidth);
};

// Opens the table editor modally; without a caption the table's alias (or
// name); true when data were saved. The caller's method hears the close code
// (4, 1 or 3), and 3 at once when an empty table is bound to a subspace.
bool K_EditQzTable(TK_UDQzTable* table, const std::string& caption, TN_BaseForm* ownerForm,
                   std::function<bool(void* sender, uint8_t code)> onNotify);
// The open table editor (null when none).
TK_FormQzTabEd* K_QzTabEdForm();
// The edit function registered for "TK_UDQzTable".
bool K_EditQzTableObj(void* data, TK_RAEditFuncCont& cont);
