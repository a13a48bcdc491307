// The vector layer editor window TN_CObjVectEditorForm: the tool window of
// editing one map layer in one raster frame. It owns the frame's edit group,
// installs the editing actions from its option buttons, writes their options
// into the shared parameter records and runs the operations on the layer or
// on its marked parts (affine conversion, codes, copy, move, delete,
// compaction, segment histogram, new shapes). Also the launch routines that
// open it for a map layer or a coordinates object, and the modal text
// editing of a string. Opened from the object menu and the field editors.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TN_AffCoefsEditorForm;
struct TN_CMapLayer;
class TN_Rast1Frame;
class TN_SGMLayers;
class TN_UCObjLayer;
class TN_UDBase;
class TN_UDMapLayer;
class TN_UObj2Frame;
class TN_VectEditorLink;
class TN_CObjVectEditorLink;
struct TN_AffCoefs8;
struct TN_MarkedCObjPart;

// An option group: a titled box of radio buttons, one checked.
class TN_RadioGroup : public QWidget {
  Q_OBJECT
public:
  TN_RadioGroup(QWidget* AParent, const char* AName, const QString& ACaption,
                std::initializer_list<const char*> AItems);
  int32_t ItemIndex() const;
  // Checks the item (out of range: none) and runs the click handler.
  void SetItemIndex(int32_t AIndex);
  QRadioButton* Item(int32_t AIndex) const;
  int32_t Count() const;
  std::function<void(int32_t AIndex)> OnClick;

private:
  QGroupBox* box_;
  std::vector<QRadioButton*> items_;
};

class TN_CObjVectEditorForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_CObjVectEditorForm();
  ~TN_CObjVectEditorForm() override;

  TN_Rast1Frame* RFrame = nullptr;
  TN_UDMapLayer* MapLayer = nullptr;
  TN_CMapLayer* LayerCML = nullptr;
  TN_UCObjLayer* CObj = nullptr;
  TN_SGMLayers* EditGroup = nullptr;
  QWidget* PrevActsSheet = nullptr;
  TN_AffCoefsEditorForm* AffEditor = nullptr;
  TN_UCObjLayer* AffLayer = nullptr;
  TN_UDBase* AffClone = nullptr;  // held by the window
  uint8_t AffConvMarkedOn = 0;
  uint8_t CopyFailed = 0;

  QTabWidget* PageControl;
  QWidget *tsFlags1, *tsFlags2, *tsActs1, *tsActs2, *tsShape, *tsOther;
  TN_RadioGroup *rgSnapMode, *rgHighlightSV, *rgHighlightL, *rgSplitMode, *rgMoveComVert, *rgShapeType;
  QRadioButton *rbMarkCObj, *rbEditItemCode, *rbAffConvLine, *rbSplitCombLine, *rbDeleteLine, *rbNewLine,
      *rbEnlargeLine, *rbDeleteVertex, *rbAddVertex, *rbMoveVertex, *rbEmptyAction1, *rbEditRegCodes, *rbSetItemCodes;
  QRadioButton *rbMoveLabel, *rbEditLabel, *rbEmptyAction2, *rbMovePoint, *rbAddPoint, *rbDeletePoint, *rbAddLabel,
      *rbDeleteLabel;
  QTabWidget* ShapePageControl;
  QLineEdit *edShapeR2, *edShapeR1, *edShapeNumVerts, *edShapeCenter, *edShapeAngle;
  QLineEdit *edRRUpperLeft, *edRadiusX, *edRRLowerRight, *edRadiusY, *edRRNumSegments;
  QTabWidget* OtherPageControl;
  TN_UObj2Frame* frAuxCL;
  QLineEdit *edEdGFlags, *edRedrawLLWPixSize, *edSearchSize, *edCDimInd;
  QCheckBox *cbMultiSelect, *cbStayOnTop;
  QLineEdit *edOSMinSize, *edOSMaxSize, *edOSNumGroups;
  QToolButton* tbEditCObjComment;
  QStatusBar* StatusBar;
  QAction *aEditCObjComment, *aAffConvMarked, *aAffConvLayer, *aSetRegCodesToMarked, *aSetRegCodesToLayer, *aCopyMarked,
      *aMoveMarked, *aUnSparseLayer, *aDeleteMarkedItems, *aDeleteAllItems, *aViewSegments, *aCreateShape, *aSplitItem,
      *aCombineParts;

  void SetMapLayer(TN_Rast1Frame* AFrame, TN_UDMapLayer* AMapLayer);
  void FormClose(TN_CloseAction& Action) override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;

  // What the editing actions reach of the window (its edit group's link).
  TN_VectEditorLink* Link() const;
  // The status bar's text.
  void SetStatus(const std::string& AText);
  std::string Status() const;

  // A click on an action button: the action installed (class 0 removes it).
  void ActionButtonClick(QRadioButton* AButton);
  // The page shown changed.
  void PageChanged(int32_t AIndex);
  void edCDimIndEnter();
  void ScaleKeyDown();

  void aEditCObjCommentExecute();
  void aAffConvMarkedExecute();
  void aAffConvLayerExecute();
  // The affine editor's apply procedures: restore from the copy, then
  // (mode 0) convert.
  void ConvMarked(int32_t AMode, const TN_AffCoefs8& ACoefs);
  void ConvLayer(int32_t AMode, const TN_AffCoefs8& ACoefs);
  void aSetRegCodesToMarkedExecute();
  void aSetRegCodesToLayerExecute();
  // The number of parts appended to the auxiliary object.
  int32_t aCopyMarkedExecute();
  void aMoveMarkedExecute();
  void aUnSparseLayerExecute();
  void aDeleteMarkedItemsExecute();
  void aDeleteAllItemsExecute();
  void aViewSegmentsExecute();
  void aCreateShapeExecute();
  void bnCreateRRClick();

protected:
  bool eventFilter(QObject* O, QEvent* E) override;

private:
  // Appends the marked parts of the auxiliary object's class to it; the
  // parts copied (CopyFailed set without an auxiliary object).
  void CopyParts(std::vector<TN_MarkedCObjPart>& ACopied);
  // The frame's edit group or, without a current frame, nullptr after the
  // message.
  TN_SGMLayers* CurEditGroup();
  // Deletes the given marked parts of their objects: line parts from the
  // highest (item, part) down, contour items and point items marked empty.
  int32_t DeleteParts(std::vector<TN_MarkedCObjPart> AParts);
  void FreeAffClone();
  void OpenAffEditor(bool AMarked);
  std::unique_ptr<TN_CObjVectEditorLink> link_;
};

// A new hidden editor window registered under the owner form and placed
// beside the current raster frame's window.
TN_CObjVectEditorForm* N_CreateCObjVectEditorForm(TN_BaseForm* AOwner);
// The editor of a map layer in the current raster frame (a new raster window
// first when no frame is current or the current one has an editor already).
TN_CObjVectEditorForm* N_ShowMapLayerVectEditor(TN_UDMapLayer* AMapLayer, TN_BaseForm* AOwner);
// The editor of a map layer made for the coordinates object.
TN_CObjVectEditorForm* N_ShowCObjVectEditor(TN_UCObjLayer* ACObj, TN_BaseForm* AOwner);
// Edits the text in a modal plain editor beside the owner; true (and the
// text replaced) on OK.
bool N_EditTextModal(std::string& AText, TN_BaseForm* AOwner);
// The segment-length histogram of a lines object in NumGroups groups between
// Min and Max, as the lines the editor shows in the info window.
std::vector<std::string> N_SegmentHistogramLines(TN_UCObjLayer* ACObj, int32_t ANumGroups, double AMin, double AMax);
