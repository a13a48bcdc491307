// The non-linear convertor window: the user drags an envelope, a source and
// a destination rectangle over a map in a raster window (TN_Ed3RectsRFA) and
// "DO!" adds that three-rectangle warp to the conversion component's node
// matrix and re-converts the map's coordinate layers through it. Opened by
// the map editor's action procedures through N_GetNLConvForm.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/ui/base_form.h"
#include "geo/convertor_host.h"
#include "geo/warps.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class TN_NLConvForm;

// Rectangle indices of the editor.
enum : int32_t { N_ERNone = -1, N_EREnv = 0, N_ERSrc = 1, N_ERDst = 2 };

// The raster-frame action that drags the three rectangles (action name
// "Ed3Rects"; the raster viewer registers it at class index 63).
class TN_Ed3RectsRFA : public TN_RFrameActionIntf {
public:
  std::string ActName;
  TN_RastFrameHost* RFHost = nullptr;
  TN_NLConvForm* ERForm = nullptr;
  int32_t ERCurRect = N_ERNone;
  TFRect ERRects[3];                 // user coordinates: envelope, source, destination
  int32_t ERHitFlags[3] = {0, 0, 0};  // 16 inside, 1 top, 2 right, 4 bottom, 8 left
  TPoint ERDownPoint;
  TRect ERDownPixRects[3];

  void SetActParams();
  void Execute(const TN_RFrameEvent& AEvent) override;
  void Redraw() override;
};

class TN_NLConvForm : public TN_BaseForm {
  Q_OBJECT
public:
  // ---- controls ----
  QTabWidget* PageControl;
  QLabel* StatusBar;
  QGroupBox* rgRectsToChange;      // " Change Rects ": "Src, Dst", "Dst, Src", "Src+Dst", "All Rects"
  QRadioButton* rgRectsItems[4];
  QCheckBox* cbFixedCenter;
  QPushButton* bnConvert;          // "DO!"
  QPushButton* bnShowMenu;         // "..."
  QCheckBox* cbStayOnTop;
  QCheckBox* cbMatrIsVisible;
  QCheckBox* cbHideRects;
  QLineEdit* edNXNY;
  QLineEdit* edEnvRect;
  QLineEdit* edSrcRect;
  QLineEdit* edDstRect;
  QLineEdit* edMatrAttr;
  QLineEdit* edEnvRectAttr;
  QLineEdit* edSrcRectAttr;
  QLineEdit* edDstRectAttr;
  QLineEdit* edMatrColor;          // the edit's own colour is the drawing colour
  QLineEdit* edEnvRectColor;
  QLineEdit* edSrcRectColor;
  QLineEdit* edDstRectColor;
  QMenu* NLConvPopupMenu;
  QAction* aRectsCenterSrcDst;
  QAction* aRectsSameSrcDst;
  QAction* aRectsScaleDst;

  // ---- state ----
  TN_BaseForm* NLOwnerForm = nullptr;
  TN_RastFrameHost* NLHost = nullptr;
  std::unique_ptr<TN_Ed3RectsRFA> NLRFAction;
  TN_NLConvCompIntf* NLConvComp = nullptr;
  TN_UDBase* NLDstDir = nullptr;
  TN_UDBase* NLSrcDir = nullptr;
  TN_UDBase* NLMapRoot = nullptr;
  float NLZoomCoef = 0;
  std::unique_ptr<TN_RectsConvObj> NLRectsConv;
  TN_MatrConvObj* NLMatrConv = nullptr;  // the component's

  explicit TN_NLConvForm(QWidget* AParent = nullptr);
  ~TN_NLConvForm() override;

  int32_t RectsToChange() const;  // index of rgRectsToChange
  void SetRectsToChange(int32_t AIndex);
  static int32_t ColorOfEdit(const QLineEdit* AEdit);
  static void SetEditColor(QLineEdit* AEdit, int32_t AColor);
  std::string StatusText() const;

  // ---- handlers ----
  void aRectsCenterSrcDstExecute();
  void aRectsSameSrcDstExecute();
  void aRectsScaleDstExecute();
  void RedrawRectsAndMatr();
  void bnConvertClick();
  void bnShowMenuClick();
  void EditColor(QLineEdit* ASender);
  void cbStayOnTopClick();
  void PageControlChange();
  // Enter only; AShift: p3::ssShift, p3::ssCtrl.
  void edNXNYKeyDown(int32_t AKey, p3::TShiftState AShift);
  void edRedrawOnKeyDown(int32_t AKey);

  void UpdateMatrByRects();
  void ShowParams();
  void CloseSelf();
  void ShowStatus(const std::string& AText);
  // The layers converted through the node matrix (opening step and "DO!").
  void ConvertLayers();

  void FormClose(TN_CloseAction& Action) override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // A new page of PageControl captioned ACaption: its layout.
  QVBoxLayout* NewPage(const char* ACaption);
  // The constructor's parts, in the order it runs them: a page each, then the
  // popup menu and the controls' signals.
  void BuildMainPage();
  void BuildViewPage();
  void BuildCoordsPage();
  void BuildColorsPage();
  void BuildPopupMenu();
  void ConnectControls();
};

// The one open convertor window, nullptr when none.
extern TN_NLConvForm* N_NLConvForm;
// Opens the window for the component (its display component shown in a
// raster window "Non Linear Coords convertor"); a second call returns the
// open window unchanged. nullptr when the raster window cannot be shown.
TN_NLConvForm* N_GetNLConvForm(TN_BaseForm* AOwner, TN_NLConvCompIntf* AComp);

// The colour dialog: the chosen colour (the given one when cancelled).
// QColorDialog unless the colour dialog hooks (geo/hooks.h) answer.
int32_t N_EditColor(int32_t AColor);
