// The vector layer editor window, its launch routines and the modal text
// editing of a string.
#include "raster/ui/vector_editor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <typeinfo>

#include "base/ini_values.h"
#include "base/message_box.h"
#include "base/show_info.h"
#include "base/text_scan.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/ui/form_placement.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/text_editors.h"
#include "forms/ui/tree_select.h"
#include "forms/ui/window_kit.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/shapes.h"
#include "geo/ui/item_codes_dialog.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "geom/text_forms.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"
#include "raster/line_edit_actions.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/raster_window.h"
#include "raster/vector_edit_actions.h"
#include "tree/sections.h"

namespace {

constexpr const char* kIniSection = "N_CObjVectEdF";
constexpr const char* kAuxIniSection = "N_CObjVectEdF_frAuxCL";
// The arc step of a new canvas, degrees: a circle gets 360 / 5 + 1 points.
constexpr double kArcStepDegrees = 5.0;
// The code of a point item copied to the auxiliary object.
constexpr int32_t kCopiedPointCode = 123456;

QString VeQS(const std::string& S) {
  return p3::ToQString(S);
}
std::string VeText(const QLineEdit* E) {
  return p3::FromQString(E->text());
}

// The message window's warning.
void VeWarn(const std::string& AText) {
  K_ShowMessage(AText, {}, K_msWarning);
}

void VeMarkChanged(TN_UDBase* AObj) {
  K_MarkChanged(AObj, false);
}

bool VeIsSet(double V) {
  return V != N_NotADouble && std::isfinite(V);
}

// Marked parts ordered by object, then item and part.
bool VePartLess(const TN_MarkedCObjPart& A, const TN_MarkedCObjPart& B) {
  return std::tie(A.CObj, A.ItemInd, A.PartInd) < std::tie(B.CObj, B.ItemInd, B.PartInd);
}
bool VePartEq(const TN_MarkedCObjPart& A, const TN_MarkedCObjPart& B) {
  return A.CObj == B.CObj && A.ItemInd == B.ItemInd && A.PartInd == B.PartInd;
}

}  // namespace

// ---------------------------------------------------------------- option group

TN_RadioGroup::TN_RadioGroup(QWidget* AParent, const char* AName, const QString& ACaption,
                             std::initializer_list<const char*> AItems)
    : QWidget(AParent) {
  setObjectName(AName);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  box_ = new QGroupBox(ACaption, this);
  L->addWidget(box_);
  auto* V = new QVBoxLayout(box_);
  int32_t i = 0;
  for (const char* s : AItems) {
    auto* b = new QRadioButton(s, box_);
    b->setObjectName(VeQS(p3::Format("%s_%d", AName, i)));
    V->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this, i] {
      if (OnClick) K_RunGuarded([&] { OnClick(i); });
    });
    items_.push_back(b);
    ++i;
  }
}

int32_t TN_RadioGroup::ItemIndex() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return int32_t(i);
  return -1;
}

void TN_RadioGroup::SetItemIndex(int32_t AIndex) {
  if (AIndex >= 0 && AIndex < Count()) {
    items_[size_t(AIndex)]->setChecked(true);
  } else {
    for (QRadioButton* b : items_) {
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
  }
  if (OnClick) OnClick(AIndex);
}

QRadioButton* TN_RadioGroup::Item(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? items_[size_t(AIndex)] : nullptr;
}

int32_t TN_RadioGroup::Count() const {
  return int32_t(items_.size());
}

// ---------------------------------------------------------------- the window's link for the actions

class TN_CObjVectEditorLink : public TN_VectEditorLink {
public:
  explicit TN_CObjVectEditorLink(TN_CObjVectEditorForm* AForm) : form_(AForm) {}
  void SetStatusText(const std::string& AText) override { form_->SetStatus(AText); }
  std::string GetShapeField(int32_t AField) const override {
    QLineEdit* E = Field(AField);
    return E ? VeText(E) : std::string();
  }
  void SetShapeField(int32_t AField, const std::string& AText) override {
    if (QLineEdit* E = Field(AField)) E->setText(VeQS(AText));
  }
  bool AffConvMarkedOn() const override { return form_->AffConvMarkedOn != 0; }

private:
  QLineEdit* Field(int32_t AField) const {
    switch (AField) {
      case N_vesfCenter:
        return form_->edShapeCenter;
      case N_vesfR1:
        return form_->edShapeR1;
      case N_vesfR2:
        return form_->edShapeR2;
      case N_vesfAngle:
        return form_->edShapeAngle;
      default:
        return nullptr;
    }
  }
  TN_CObjVectEditorForm* form_;
};

// ---------------------------------------------------------------- the window

namespace {

struct ActionButtonDef {
  QRadioButton* TN_CObjVectEditorForm::*Button;
  int32_t ClassInd;
  int32_t SubAction;  // 0: none
};

const ActionButtonDef kActionButtons[] = {
    {&TN_CObjVectEditorForm::rbMarkCObj, N_rfaMarkCObjPart, 0},
    {&TN_CObjVectEditorForm::rbSetItemCodes, N_rfaSetItemCodes, 0},
    {&TN_CObjVectEditorForm::rbEditItemCode, N_rfaEditItemCode, 0},
    {&TN_CObjVectEditorForm::rbEditRegCodes, N_rfaEditRegCodes, 0},
    {&TN_CObjVectEditorForm::rbMoveVertex, N_rfaEditVertex, N_evMoveVertex},
    {&TN_CObjVectEditorForm::rbAddVertex, N_rfaEditVertex, N_evAddVertexOnSegm},
    {&TN_CObjVectEditorForm::rbDeleteVertex, N_rfaEditVertex, N_evDeleteVertex},
    {&TN_CObjVectEditorForm::rbEnlargeLine, N_rfaEditVertex, N_evEnlargeLine},
    {&TN_CObjVectEditorForm::rbNewLine, N_rfaEditVertex, N_evStartNewLine},
    {&TN_CObjVectEditorForm::rbDeleteLine, N_rfaDeleteLine, 0},
    {&TN_CObjVectEditorForm::rbSplitCombLine, N_rfaSplitCombLine, 0},
    {&TN_CObjVectEditorForm::rbAffConvLine, N_rfaAffConvLine, 0},
    {&TN_CObjVectEditorForm::rbMovePoint, N_rfaMovePoint, 0},
    {&TN_CObjVectEditorForm::rbAddPoint, N_rfaAddPoint, 0},
    {&TN_CObjVectEditorForm::rbDeletePoint, N_rfaDeletePoint, 0},
    {&TN_CObjVectEditorForm::rbMoveLabel, N_rfaMoveLabel, 0},
    {&TN_CObjVectEditorForm::rbAddLabel, N_rfaAddLabel, 0},
    {&TN_CObjVectEditorForm::rbDeleteLabel, N_rfaDeleteLabel, 0},
    {&TN_CObjVectEditorForm::rbEditLabel, N_rfaEditLabel, 0},
    {&TN_CObjVectEditorForm::rbEmptyAction1, 0, 0},
    {&TN_CObjVectEditorForm::rbEmptyAction2, 0, 0},
};

}  // namespace

namespace {

using VeForm = TN_CObjVectEditorForm;

// A radio button of an action page: its member, name, caption and cell.
struct VeRadioDef {
  QRadioButton* VeForm::*Button;
  const char* Name;
  const char* Caption;
  int Row, Col;
};

const VeRadioDef kActs1Radios[] = {
    {&VeForm::rbMarkCObj, "rbMarkCObj", "Mark CObj Part", 0, 0},
    {&VeForm::rbEditItemCode, "rbEditItemCode", "Edit Item Code", 1, 0},
    {&VeForm::rbAffConvLine, "rbAffConvLine", "Aff Conv Line", 2, 0},
    {&VeForm::rbSplitCombLine, "rbSplitCombLine", "Split/Comb Line", 3, 0},
    {&VeForm::rbDeleteLine, "rbDeleteLine", "Delete Line", 4, 0},
    {&VeForm::rbNewLine, "rbNewLine", "New    Line", 5, 0},
    {&VeForm::rbEnlargeLine, "rbEnlargeLine", "Enlarge Line", 6, 0},
    {&VeForm::rbDeleteVertex, "rbDeleteVertex", "Delete Vertex", 0, 1},
    {&VeForm::rbAddVertex, "rbAddVertex", "Add     Vertex", 1, 1},
    {&VeForm::rbMoveVertex, "rbMoveVertex", "Move  Vertex", 2, 1},
    {&VeForm::rbEmptyAction1, "rbEmptyAction1", "Empty Action", 3, 1},
    {&VeForm::rbEditRegCodes, "rbEditRegCodes", "Edit RegCodes", 4, 1},
    {&VeForm::rbSetItemCodes, "rbSetItemCodes", "Set Item Codes", 5, 1},
};
const VeRadioDef kActs2Radios[] = {
    {&VeForm::rbMoveLabel, "rbMoveLabel", "Move Label", 0, 0},
    {&VeForm::rbEditLabel, "rbEditLabel", "Edit    Label", 1, 0},
    {&VeForm::rbEmptyAction2, "rbEmptyAction2", "Empty Action", 2, 0},
    {&VeForm::rbMovePoint, "rbMovePoint", "Move Point", 0, 1},
    {&VeForm::rbAddPoint, "rbAddPoint", "Add     Point", 1, 1},
    {&VeForm::rbDeletePoint, "rbDeletePoint", "Delete Point", 2, 1},
    {&VeForm::rbAddLabel, "rbAddLabel", "Add Label", 3, 1},
    {&VeForm::rbDeleteLabel, "rbDeleteLabel", "Delete Label", 4, 1},
};

// An action page: its radio buttons made in the table's order, each in its
// cell; AChecked starts checked.
template <size_t N>
p3::Tab VeActsPage(VeForm* W, QWidget*& APage, const char* AName, const char* ACaption, const VeRadioDef (&ADefs)[N],
                   QRadioButton* VeForm::*AChecked) {
  APage = p3::NewPage(AName);
  p3::Grid grid{};
  for (const VeRadioDef& d : ADefs)
    grid.Add(p3::At(W->*d.Button = p3::NewRadio(APage, d.Name, d.Caption), d.Row, d.Col));
  (W->*AChecked)->setChecked(true);
  return {APage, ACaption, grid};
}

// The window's actions, each running its Execute routine, and the menus.
void VeMakeActions(VeForm* W, QMenuBar* AMenu) {
  auto act = [W](const char* AName, const char* ACaption, void (VeForm::*ARun)()) {
    return p3::NewAction(W, AName, ACaption, {}, [W, ARun] { (W->*ARun)(); });
  };
  W->aEditCObjComment = act("aEditCObjComment", "Edit CObj Comment", &VeForm::aEditCObjCommentExecute);
  W->aAffConvMarked = act("aAffConvMarked", "Aff. Conv. Marked", &VeForm::aAffConvMarkedExecute);
  W->aAffConvLayer = act("aAffConvLayer", "Aff. Conv. Layer", &VeForm::aAffConvLayerExecute);
  W->aSetRegCodesToMarked =
      act("aSetRegCodesToMarked", "Set Region Codes To Marked", &VeForm::aSetRegCodesToMarkedExecute);
  W->aSetRegCodesToLayer = act("aSetRegCodesToLayer", "Set Region Codes To Layer", &VeForm::aSetRegCodesToLayerExecute);
  W->aCopyMarked = p3::NewAction(W, "aCopyMarked", "Copy Marked", {}, [W] { W->aCopyMarkedExecute(); });
  W->aMoveMarked = act("aMoveMarked", "Move Marked", &VeForm::aMoveMarkedExecute);
  W->aUnSparseLayer = act("aUnSparseLayer", "UnSparse Layer", &VeForm::aUnSparseLayerExecute);
  W->aDeleteMarkedItems = act("aDeleteMarkedItems", "Delete Marked Items (Parts)", &VeForm::aDeleteMarkedItemsExecute);
  W->aDeleteAllItems = act("aDeleteAllItems", "Delete All Items", &VeForm::aDeleteAllItemsExecute);
  W->aViewSegments = act("aViewSegments", "View Segments", &VeForm::aViewSegmentsExecute);
  W->aCreateShape = act("aCreateShape", "Create Shape", &VeForm::aCreateShapeExecute);
  // On no menu; they do nothing.
  W->aSplitItem = p3::NewAction(W, "aSplitItem", "Split Item");
  W->aCombineParts = p3::NewAction(W, "aCombineParts", "Combine Parts");

  p3::AddMenu(AMenu, "File", {W->aEditCObjComment});
  p3::AddMenu(AMenu, "Edit",
              {W->aAffConvMarked, W->aAffConvLayer, W->aSetRegCodesToMarked, W->aSetRegCodesToLayer, W->aCopyMarked,
               W->aMoveMarked, W->aUnSparseLayer, nullptr, W->aDeleteMarkedItems, W->aDeleteAllItems});
  p3::AddMenu(AMenu, "View", {W->aViewSegments});
  p3::AddMenu(AMenu, "Other", {W->aCreateShape});
}

// The pages of the snapping, highlighting, splitting and common-vertex modes.
p3::Tab VeFlags1Page(VeForm* W) {
  QWidget* P = W->tsFlags1 = p3::NewPage("tsFlags1");
  return {P, "Flags1",
          p3::Row{
              W->rgSnapMode = new TN_RadioGroup(P, "rgSnapMode", "Snap Mode",
                                                {"Do nothing", "Only Highlight", "To Beg, Last Vert", "To All Vertexes",
                                                 "To Segments only", "To Both Segm,Vert"}),
              p3::Column{
                  W->rgHighlightSV = new TN_RadioGroup(P, "rgHighlightSV", "Highlight Segm,Vert",
                                                       {"None", "Segments", "Vertexes", "Both"}),
                  W->rgHighlightL =
                      new TN_RadioGroup(P, "rgHighlightL", "Highlight Line", {"None", "Simple Line", "Sys Line"}),
              },
          }};
}
p3::Tab VeFlags2Page(VeForm* W) {
  QWidget* P = W->tsFlags2 = p3::NewPage("tsFlags2");
  return {P, "Flags2",
          p3::Row{
              W->rgSplitMode = new TN_RadioGroup(P, "rgSplitMode", "Split Mode",
                                                 {"None", "Just Add Vertex ", "Add Vertex and Split"}),
              W->rgMoveComVert =
                  new TN_RadioGroup(P, "rgMoveComVert", "Move Common Vertex",
                                    {"Move All Segments", "Prev Selected", "Prev Sel. if Ctrl", "Cur. Selected"}),
          }};
}

// The shape page: a circle, polygon or ring, or a rounded rectangle.
p3::Tab VeShapePage(VeForm* W) {
  QWidget* P = W->tsShape = p3::NewPage("tsShape");
  QWidget *O = p3::NewPage("tsOld"), *R = p3::NewPage("tsRoundRect");
  return {
      P, "Shape",
      p3::Column{p3::Tabs{
          W->ShapePageControl = p3::NewTabs(P, "ShapePageControl"),
          {
              p3::Tab{
                  O, "tsOld",
                  p3::Row{
                      W->rgShapeType = new TN_RadioGroup(O, "rgShapeType", "Shape Type", {"Circle", "Polygon", "Ring"}),
                      p3::Column{
                          p3::Labelled("R2 :", W->edShapeR2 = p3::NewEdit(O, "edShapeR2", " 0.5")),
                          p3::Labelled("R1 :", W->edShapeR1 = p3::NewEdit(O, "edShapeR1", " 1.5")),
                          p3::Labelled("Num Verts :", W->edShapeNumVerts = p3::NewEdit(O, "edShapeNumVerts", " 3")),
                          p3::Labelled("Center :", W->edShapeCenter = p3::NewEdit(O, "edShapeCenter", " 0  0")),
                          p3::Labelled("Angle :", W->edShapeAngle = p3::NewEdit(O, "edShapeAngle", " 0")),
                          p3::NewToolButton(O, "bnCreateShape", W->aCreateShape),
                      },
                  }},
              p3::Tab{R, "Round Rect",
                      p3::Column{
                          p3::Labelled("Upper Left :", W->edRRUpperLeft = p3::NewEdit(R, "edRRUpperLeft")),
                          p3::Labelled("Radius X :", W->edRadiusX = p3::NewEdit(R, "edRadiusX", " 0")),
                          p3::Labelled("Lower Right :", W->edRRLowerRight = p3::NewEdit(R, "edRRLowerRight", " 30 30")),
                          p3::Labelled("Radius Y :", W->edRadiusY = p3::NewEdit(R, "edRadiusY")),
                          p3::Labelled("Num Segments :", W->edRRNumSegments = p3::NewEdit(R, "edRRNumSegments", " 0")),
                          p3::NewButton(R, "bnCreateRR", "Create Round Rect", [W] { W->bnCreateRRClick(); }),
                      }},
          }}}};
}

// The other page: the auxiliary layer and the general settings, the
// sizes' statistics.
p3::Tab VeOtherPage(VeForm* W) {
  QWidget* P = W->tsOther = p3::NewPage("tsOther");
  QWidget *G = p3::NewPage("tsGeneral"), *S = p3::NewPage("tsStats");
  return {P, "Other",
          p3::Column{p3::Tabs{
              W->OtherPageControl = p3::NewTabs(P, "OtherPageControl"),
              {
                  p3::Tab{G, "General",
                          p3::Column{
                              "Aux Layer :",
                              W->frAuxCL = p3::Named(new TN_UObj2Frame(G), "frAuxCL"),
                              p3::Labelled("Ed Group Flags :", W->edEdGFlags = p3::NewEdit(G, "edEdGFlags")),
                              W->cbMultiSelect = p3::NewCheckBox(G, "cbMultiSelect", "MultiSelect"),
                              p3::Labelled("LLW :", W->edRedrawLLWPixSize = p3::NewEdit(G, "edRedrawLLWPixSize")),
                              p3::Labelled("Search Size:", W->edSearchSize = p3::NewEdit(G, "edSearchSize", "no!")),
                              W->cbStayOnTop = p3::NewCheckBox(G, "cbStayOnTop", "Stay On Top"),
                              p3::Labelled("CDimInd :", W->edCDimInd = p3::NewEdit(G, "edCDimInd", " 0")),
                          }},
                  p3::Tab{S, "Stats",
                          p3::Column{
                              p3::Labelled("Min : ", W->edOSMinSize = p3::NewEdit(S, "edOSMinSize")),
                              p3::Labelled("Max : ", W->edOSMaxSize = p3::NewEdit(S, "edOSMaxSize")),
                              p3::Labelled("Num Groups : ", W->edOSNumGroups = p3::NewEdit(S, "edOSNumGroups")),
                          }},
              }}}};
}

}  // namespace

TN_CObjVectEditorForm::TN_CObjVectEditorForm() : link_(std::make_unique<TN_CObjVectEditorLink>(this)) {
  setObjectName("N_CObjVectEditorForm");
  setWindowTitle("Vector Editor");
  auto* menu = new QMenuBar(this);
  menu->setObjectName("MainMenu");
  VeMakeActions(this, menu);
  p3::Column{
      p3::Aligned(tbEditCObjComment = p3::NewToolButton(this, "tbEditCObjComment", aEditCObjComment), Qt::AlignLeft),
      p3::Grow(p3::Tabs{PageControl = p3::NewTabs(this, "PageControl"),
                        {VeFlags1Page(this), VeFlags2Page(this),
                         VeActsPage(this, tsActs1, "tsActs1", "Acts1", kActs1Radios, &VeForm::rbEmptyAction1),
                         VeActsPage(this, tsActs2, "tsActs2", "Acts2", kActs2Radios, &VeForm::rbEmptyAction2),
                         VeShapePage(this), VeOtherPage(this)}}),
      StatusBar = p3::NewStatusBar(this, "StatusBar"),
  }
      .Margins(2)
      .AttachTo(this)
      ->setMenuBar(menu);

  rgHighlightL->OnClick = [](int32_t I) { N_HighLineParams.HighlightL = I; };
  rgHighlightSV->OnClick = [](int32_t I) { N_HighLineParams.HighlightSV = I; };
  rgSnapMode->OnClick = [](int32_t I) { N_EditLinesParams.SnapMode = I; };
  rgMoveComVert->OnClick = [](int32_t I) { N_EditLinesParams.MoveComVert = I; };
  rgSplitMode->OnClick = [](int32_t I) { N_EditLinesParams.SplitMode = I; };
  rgShapeType->Item(0)->setChecked(true);
  for (const ActionButtonDef& d : kActionButtons) {
    QRadioButton* b = this->*d.Button;
    connect(b, &QRadioButton::clicked, this, [this, b] { K_RunGuarded([&] { ActionButtonClick(b); }); });
  }
  // Double clicks on three shape fields: the next click in the picture fills them.
  for (auto [E, Flags] : std::initializer_list<std::pair<QLineEdit*, int32_t>>{
           {edShapeCenter, N_vesfCenter}, {edShapeR1, N_vesfR1}, {edShapeR2, N_vesfR2}}) {
    E->installEventFilter(this);
    E->setProperty("ShapeFieldFlags", Flags);
  }
  connect(cbMultiSelect, &QCheckBox::toggled, this, [this](bool On) {
    if (!EditGroup) return;
    EditGroup->SGFlags = On ? (EditGroup->SGFlags | 1) : (EditGroup->SGFlags & ~1);
  });
  connect(cbStayOnTop, &QCheckBox::toggled, this, [this](bool On) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, On);
    if (shown) show();
  });
  for (QLineEdit* E : {edRedrawLLWPixSize, edOSMinSize, edOSMaxSize, edOSNumGroups}) E->installEventFilter(this);
  connect(edCDimInd, &QLineEdit::returnPressed, this, [this] { K_RunGuarded([this] { edCDimIndEnter(); }); });

  PageControl->setCurrentWidget(tsActs1);
  PrevActsSheet = tsActs1;
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int I) { K_RunGuarded([this, I] { PageChanged(I); }); });
}

TN_CObjVectEditorForm::~TN_CObjVectEditorForm() {
  FreeAffClone();
}

bool TN_CObjVectEditorForm::eventFilter(QObject* O, QEvent* E) {
  if (E->type() == QEvent::KeyPress &&
      (O == edRedrawLLWPixSize || O == edOSMinSize || O == edOSMaxSize || O == edOSNumGroups)) {
    // the text as it stands before the key takes effect
    K_RunGuarded([this] { ScaleKeyDown(); });
  } else if (E->type() == QEvent::MouseButtonDblClick && (O == edShapeCenter || O == edShapeR1 || O == edShapeR2)) {
    const int32_t flags = O->property("ShapeFieldFlags").toInt();
    K_RunGuarded([flags] { N_SetVectEditAction(N_rfaSetShapeCoords, flags, 1); });
  }
  return TN_BaseForm::eventFilter(O, E);
}

void TN_CObjVectEditorForm::SetStatus(const std::string& AText) {
  StatusBar->showMessage(VeQS(AText));
}

std::string TN_CObjVectEditorForm::Status() const {
  return p3::FromQString(StatusBar->currentMessage());
}

TN_VectEditorLink* TN_CObjVectEditorForm::Link() const {
  return link_.get();
}

void TN_CObjVectEditorForm::SetMapLayer(TN_Rast1Frame* AFrame, TN_UDMapLayer* AMapLayer) {
  P3_ASSERT(AFrame && AMapLayer, "No frame or map layer!");
  RFrame = AFrame;
  MapLayer = AMapLayer;
  LayerCML = AMapLayer->GetCurCMapLayer();
  CObj = LayerCML ? dynamic_cast<TN_UCObjLayer*>(LayerCML->MLCObj.Get()) : nullptr;
  EditGroup = N_CreateVectEditGroup(AFrame, AMapLayer);
  EditGroup->VectEditor = link_.get();
  edRedrawLLWPixSize->setText(VeQS(p3::Format(" %.0f", double(EditGroup->SGScale))));
  rgHighlightL->SetItemIndex(N_HighLineParams.HighlightL);
  rgHighlightSV->SetItemIndex(N_HighLineParams.HighlightSV);
  rgSnapMode->SetItemIndex(N_EditLinesParams.SnapMode);
  rgMoveComVert->SetItemIndex(N_EditLinesParams.MoveComVert);
  rgSplitMode->SetItemIndex(N_EditLinesParams.SplitMode);
}

void TN_CObjVectEditorForm::FormClose(TN_CloseAction& Action) {
  if (RFrame) {
    TN_SGMLayers* G = N_GetVectEditGroup(RFrame);
    if (G && G == EditGroup && G->VectEditor == link_.get()) RFrame->DeleteSGroup("VectEditGroup");
    EditGroup = nullptr;
  }
  TN_BaseForm::FormClose(Action);
}

void TN_CObjVectEditorForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  N_IntToMemIni(kIniSection, "TSInd", PageControl->currentIndex());
  N_StringToMemIni(kIniSection, "NumGroups", VeText(edOSNumGroups));
  N_StringToMemIni(kIniSection, "MinSize", VeText(edOSMinSize));
  N_StringToMemIni(kIniSection, "MaxSize", VeText(edOSMaxSize));
  TN_QComboBoxIntf combo(frAuxCL->mb);
  N_ComboBoxToMemIni(kAuxIniSection, &combo);
}

void TN_CObjVectEditorForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  const int32_t page = N_MemIniToInt(kIniSection, "TSInd", 2);
  {
    // restoring the page is no user's page change: no action is touched
    const QSignalBlocker block(PageControl);
    if (page >= 0 && page < PageControl->count()) PageControl->setCurrentIndex(page);
    QWidget* shown = PageControl->currentWidget();
    if (shown == tsActs1 || shown == tsActs2) PrevActsSheet = shown;
  }
  std::string s;
  N_MemIniToString(kIniSection, "NumGroups", "1", s);
  edOSNumGroups->setText(VeQS(s));
  N_MemIniToString(kIniSection, "MinSize", "0", s);
  edOSMinSize->setText(VeQS(s));
  N_MemIniToString(kIniSection, "MaxSize", "10", s);
  edOSMaxSize->setText(VeQS(s));
  TN_QComboBoxIntf combo(frAuxCL->mb);
  N_MemIniToComboBoxItems(kAuxIniSection, &combo);
}

void TN_CObjVectEditorForm::ActionButtonClick(QRadioButton* AButton) {
  for (const ActionButtonDef& d : kActionButtons) {
    if (this->*d.Button != AButton) continue;
    TN_RFrameAction* A = N_SetVectEditAction(d.ClassInd, 0, 1);
    if (d.SubAction)
      if (auto* V = dynamic_cast<TN_RFAEditVertex*>(A)) V->SubAction = d.SubAction;
    return;
  }
}

void TN_CObjVectEditorForm::PageChanged(int32_t AIndex) {
  QWidget* shown = PageControl->widget(AIndex);
  auto empty = [this](QRadioButton* B) {
    B->setChecked(true);
    ActionButtonClick(B);
  };
  if (shown == tsActs1) {
    if (PrevActsSheet == tsActs2) empty(rbEmptyAction2);
    PrevActsSheet = tsActs1;
  } else if (shown == tsActs2) {
    if (PrevActsSheet == tsActs1) empty(rbEmptyAction1);
    PrevActsSheet = tsActs2;
  } else if (shown == tsShape) {
    rbEmptyAction1->setChecked(true);
    rbEmptyAction2->setChecked(true);
    ActionButtonClick(rbEmptyAction1);
  }
}

void TN_CObjVectEditorForm::ScaleKeyDown() {
  if (!EditGroup) return;
  std::string s = VeText(edRedrawLLWPixSize);
  const double v = N_ScanDouble(s);
  if (VeIsSet(v)) EditGroup->SGScale = float(v);
}

void TN_CObjVectEditorForm::edCDimIndEnter() {
  if (!EditGroup) return;
  std::string s = VeText(edCDimInd);
  const int32_t d = N_ScanInteger(s);
  if (d == N_NotAnInteger) return;
  for (TN_RFrameAction* A : EditGroup->GActions) {
    if (auto* I = dynamic_cast<TN_RFAShowCObjInfo*>(A)) I->CDimInd = d;
    if (auto* C = dynamic_cast<TN_RFASetItemCodes*>(A)) C->CDimInd = d;
  }
}

TN_SGMLayers* TN_CObjVectEditorForm::CurEditGroup() {
  if (!N_ActiveRFrame) {
    VeWarn("RFrame not choosen!");
    return nullptr;
  }
  TN_SGMLayers* G = N_GetVectEditGroup(N_ActiveRFrame);
  P3_ASSERT(G, "No TmpEditGroup");
  return G;
}

void TN_CObjVectEditorForm::aEditCObjCommentExecute() {
  if (!CObj) return;
  std::string text = CObj->WComment.str();
  if (N_EditTextModal(text, this)) {
    CObj->WComment = p3::HString(text);
    VeMarkChanged(CObj);
  }
}

void TN_CObjVectEditorForm::FreeAffClone() {
  if (AffClone) TN_UDBase::ReleaseRef(AffClone, nullptr);
  AffClone = nullptr;
}

void TN_CObjVectEditorForm::OpenAffEditor(bool AMarked) {
  AffEditor = N_CreateAffCoefsEditorForm(N_ActiveRFrame, this);
  AffConvMarkedOn = AMarked ? 1 : 0;
  AffEditor->StartCoefs = AffEditor->BaseCoefs = AffEditor->CurCoefs = N_DefAffCoefs8;
  if (AMarked)
    AffEditor->OnApplyCoefs = [this](int32_t M, const TN_AffCoefs8& C) { ConvMarked(M, C); };
  else
    AffEditor->OnApplyCoefs = [this](int32_t M, const TN_AffCoefs8& C) { ConvLayer(M, C); };
  TN_BaseForm::AddClearVarAction(AffEditor, &AffEditor, this, "AffEditor");
  TN_BaseForm::AddProcOfObjAction(AffEditor, this, "AffConvMarkedOn", [this] { AffConvMarkedOn = 0; });
  AffEditor->show();
}

void TN_CObjVectEditorForm::aAffConvMarkedExecute() {
  if (AffEditor) {
    AffEditor->activateWindow();
    return;
  }
  TN_SGMLayers* G = CurEditGroup();
  if (!G) return;
  if (G->MarkedParts.empty()) {
    VeWarn("No Marked Objects!");
    return;
  }
  FreeAffClone();
  AffLayer = G->MarkedParts[0].CObj;
  AffClone = N_CloneUObjWithChilds(AffLayer);
  AffClone->RefCounter = 1;
  OpenAffEditor(true);
}

void TN_CObjVectEditorForm::aAffConvLayerExecute() {
  if (!N_ActiveRFrame) {
    VeWarn("RFrame not choosen!");
    return;
  }
  if (AffEditor) {
    AffEditor->activateWindow();
    return;
  }
  FreeAffClone();
  N_ActiveRFrame->SCType = 0;
  AffLayer = CObj;
  if (!AffLayer) return;
  AffClone = N_CloneUObjWithChilds(AffLayer);
  AffClone->RefCounter = 1;
  rgHighlightL->SetItemIndex(0);
  rgHighlightSV->SetItemIndex(0);
  OpenAffEditor(false);
}

void TN_CObjVectEditorForm::ConvMarked(int32_t AMode, const TN_AffCoefs8& ACoefs) {
  if (!AffLayer || !AffClone) return;
  AffLayer->CopyFields(AffClone);
  TN_SGMLayers* G = RFrame ? N_GetVectEditGroup(RFrame) : nullptr;
  if (AMode != 1 && G) {
    TN_DPArray buf;
    for (const TN_MarkedCObjPart& m : G->MarkedParts) {
      // only the parts of the object being converted (the copy restores it alone)
      if (m.CObj != AffLayer || m.ItemInd < 0 || m.ItemInd >= AffLayer->WrkNumItems) continue;
      if (auto* P = dynamic_cast<TN_UDPoints*>(AffLayer)) {
        int32_t first = 0, count = 0;
        P->GetItemInds(m.ItemInd, first, count);
        if (m.PartInd < 0 || m.PartInd >= count) continue;
        TDPoint& p = P->DPoints[first + m.PartInd];
        p = N_AffConv8DP(ACoefs, p);
      } else if (auto* Ln = dynamic_cast<TN_ULines*>(AffLayer)) {
        if (m.PartInd < 0 || m.PartInd >= Ln->GetNumParts(m.ItemInd)) continue;
        Ln->GetPartDCoords(m.ItemInd, m.PartInd, buf);
        const int32_t n = int32_t(buf.Length());
        N_AffConv8DPoints(ACoefs, buf.data(), buf.data(), n);
        int32_t item = m.ItemInd, part = m.PartInd;
        Ln->SetPartDCoords(item, part, n, buf);
      }
    }
  }
  if (RFrame) RFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::ConvLayer(int32_t AMode, const TN_AffCoefs8& ACoefs) {
  if (!AffLayer || !AffClone) return;
  AffLayer->CopyFields(AffClone);
  if (AMode != 1) AffLayer->AffConvCoords8(ACoefs);
  if (RFrame) RFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::aSetRegCodesToMarkedExecute() {
  TN_SGMLayers* G = CurEditGroup();
  if (!G || G->MarkedParts.empty()) return;
  const TN_MarkedCObjPart first = G->MarkedParts[0];
  if (!N_EditItemCodesDlg(first.CObj, first.ItemInd, 1, "Edit Codes for Marked Items :")) return;
  TN_IArray codes;
  const int32_t n = first.CObj->GetItemCodes(first.ItemInd, codes);
  for (size_t i = 1; i < G->MarkedParts.size(); ++i) {
    const TN_MarkedCObjPart& m = G->MarkedParts[i];
    if (m.CObj && m.ItemInd >= 0 && m.ItemInd < m.CObj->WrkNumItems) m.CObj->SetItemCodes(m.ItemInd, codes.data(), n);
  }
}

void TN_CObjVectEditorForm::aSetRegCodesToLayerExecute() {
  auto* Ln = dynamic_cast<TN_ULines*>(CObj);
  if (!Ln) {
    VeWarn("Is not ULines CObj!");
    return;
  }
  N_EditItemCodesDlg(Ln, 0, Ln->WrkNumItems, "Edit Region Codes for all Items :");
}

int32_t TN_CObjVectEditorForm::aCopyMarkedExecute() {
  std::vector<TN_MarkedCObjPart> copied;
  CopyParts(copied);
  return int32_t(copied.size());
}

void TN_CObjVectEditorForm::CopyParts(std::vector<TN_MarkedCObjPart>& ACopied) {
  ACopied.clear();
  CopyFailed = 0;
  auto* Aux = dynamic_cast<TN_UCObjLayer*>(frAuxCL->UObj);
  if (!Aux) {
    VeWarn("Aux CObj Layer not given!");
    CopyFailed = 1;
    return;
  }
  TN_SGMLayers* G = CurEditGroup();
  if (!G) {
    CopyFailed = 1;
    return;
  }
  TN_DPArray buf;
  for (const TN_MarkedCObjPart& m : G->MarkedParts) {
    if (!m.CObj || m.CObj == Aux || typeid(*m.CObj) != typeid(*Aux)) continue;
    if (m.ItemInd < 0 || m.ItemInd >= m.CObj->WrkNumItems) continue;
    if (auto* P = dynamic_cast<TN_UDPoints*>(m.CObj)) {
      int32_t first = 0, count = 0;
      P->GetItemInds(m.ItemInd, first, count);
      if (m.PartInd < 0 || m.PartInd >= count) continue;
      static_cast<TN_UDPoints*>(Aux)->AddOnePointItem(P->DPoints[first + m.PartInd], kCopiedPointCode);
    } else if (auto* Ln = dynamic_cast<TN_ULines*>(m.CObj)) {
      if (m.PartInd < 0 || m.PartInd >= Ln->GetNumParts(m.ItemInd)) continue;
      Ln->GetPartDCoords(m.ItemInd, m.PartInd, buf);
      int32_t item = -1, part = -1;
      auto* AL = static_cast<TN_ULines*>(Aux);
      AL->SetPartDCoords(item, part, int32_t(buf.Length()), buf);
      AL->CopyItemCodes(item, Ln, m.ItemInd);
    } else if (auto* C = dynamic_cast<TN_UContours*>(m.CObj)) {
      if (static_cast<TN_UContours*>(Aux)->CopyContour(*C, m.ItemInd) < 0) continue;
    } else {
      continue;
    }
    ACopied.push_back(m);
  }
  VeMarkChanged(Aux);
}

void TN_CObjVectEditorForm::aMoveMarkedExecute() {
  std::vector<TN_MarkedCObjPart> copied;
  CopyParts(copied);
  if (CopyFailed) return;
  if (copied.empty()) {
    SetStatus("No Marked Elems Copied");
    return;
  }
  DeleteParts(copied);
  if (TN_SGMLayers* G = N_ActiveRFrame ? N_GetVectEditGroup(N_ActiveRFrame) : nullptr) {
    // the moved parts are no longer marked; parts not moved stay marked
    // only when no index of theirs could have shifted
    G->MarkedParts.clear();
  }
  SetStatus(p3::Format("%d  Elems Deleted", int32_t(copied.size())));
  if (N_ActiveRFrame) N_ActiveRFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::aUnSparseLayerExecute() {
  if (!N_ActiveRFrame) {
    VeWarn("RFrame not choosen!");
    return;
  }
  if (CObj) CObj->CompactSelf();
}

int32_t TN_CObjVectEditorForm::DeleteParts(std::vector<TN_MarkedCObjPart> AParts) {
  std::sort(AParts.begin(), AParts.end(), VePartLess);
  AParts.erase(std::unique(AParts.begin(), AParts.end(), VePartEq), AParts.end());
  // from the highest (item, part) down, so that each removal leaves the
  // indices of the parts still to go as they were
  int32_t n = 0;
  for (auto it = AParts.rbegin(); it != AParts.rend(); ++it) {
    const TN_MarkedCObjPart& m = *it;
    if (!m.CObj || m.ItemInd < 0 || m.ItemInd >= m.CObj->WrkNumItems) continue;
    if (auto* Ln = dynamic_cast<TN_ULines*>(m.CObj)) {
      if (m.PartInd < 0 || m.PartInd >= Ln->GetNumParts(m.ItemInd)) continue;
      Ln->DeleteParts(m.ItemInd, m.PartInd, 1);
    } else {
      // a contour item, a point's item: marked empty
      m.CObj->SetEmptyFlags(m.ItemInd, 1);
    }
    VeMarkChanged(m.CObj);
    ++n;
  }
  return n;
}

void TN_CObjVectEditorForm::aDeleteMarkedItemsExecute() {
  TN_SGMLayers* G = CurEditGroup();
  if (!G) return;
  const int32_t n = int32_t(G->MarkedParts.size());
  DeleteParts(G->MarkedParts);
  G->MarkedParts.clear();
  SetStatus(p3::Format("%d  Elems Deleted", n));
  N_ActiveRFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::aDeleteAllItemsExecute() {
  if (!CObj) return;
  SetStatus(p3::Format("%d  Items Deleted", CObj->WrkNumItems));
  CObj->InitItems(0);
  VeMarkChanged(CObj);
  if (EditGroup) EditGroup->MarkedParts.clear();
  if (RFrame) RFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::aViewSegmentsExecute() {
  std::string s = VeText(edOSNumGroups);
  int32_t n = N_ScanInteger(s);
  if (n == N_NotAnInteger || n < 1) n = 1;
  s = VeText(edOSMinSize);
  const double mn = N_ScanDouble(s);
  s = VeText(edOSMaxSize);
  const double mx = N_ScanDouble(s);
  if (!dynamic_cast<TN_ULines*>(CObj)) {
    SetStatus("Cur CObj is NOT Lines!");
    return;
  }
  if (!VeIsSet(mn) || !VeIsSet(mx)) return;
  p3::TStringList lines;
  for (const std::string& l : N_SegmentHistogramLines(CObj, n, mn, mx)) lines.Add(l);
  TN_InfoForm* F = N_GetInfoForm();
  F->ShowStrings(lines);
  F->show();
}

std::vector<std::string> N_SegmentHistogramLines(TN_UCObjLayer* ACObj, int32_t ANumGroups, double AMin, double AMax) {
  auto* Ln = dynamic_cast<TN_ULines*>(ACObj);
  if (!Ln || ANumGroups < 1) return {};
  const int32_t N = ANumGroups;
  std::vector<int32_t> counts(size_t(N) + 2, 0);
  TN_DPArray buf;
  for (int32_t item = 0; item < Ln->WrkNumItems; ++item) {
    const int32_t parts = Ln->GetNumParts(item);
    for (int32_t part = 0; part < parts; ++part) {
      Ln->GetPartDCoords(item, part, buf);
      for (int64_t i = 1; i < buf.Length(); ++i) {
        const double L = N_DPointsDist(buf[i - 1], buf[i]);
        // compared as a double: a zero or reversed range sends each length to
        // one of the two outer groups, never to an index out of range
        const double x = std::floor((L - AMin) * N / (AMax - AMin));
        if (x < 0)
          ++counts[0];
        else if (x < N)
          ++counts[size_t(x) + 1];
        else
          ++counts[size_t(N) + 1];
      }
    }
  }
  const double step = (AMax - AMin) / N;
  std::vector<std::string> r;
  r.push_back(p3::Format("  Number of segments in %d Groups:", N + 2));
  r.push_back("");
  r.push_back(p3::Format("%.3d  %6d  < %.3g", 0, counts[0], AMin));
  for (int32_t i = 0; i < N; ++i)
    r.push_back(p3::Format("%.3d  %6d  from %.3g to %.3g", i + 1, counts[size_t(i) + 1], AMin + i * step,
                           AMin + (i + 1) * step));
  r.push_back(p3::Format("%.3d  %6d  >= %.3g", N + 1, counts[size_t(N) + 1], AMax));
  return r;
}

void TN_CObjVectEditorForm::aCreateShapeExecute() {
  auto* Ln = dynamic_cast<TN_ULines*>(CObj);
  if (!Ln) {
    SetStatus("Cur CObj is NOT Lines!");
    return;
  }
  std::string s = VeText(edShapeCenter);
  TDPoint C;
  N_ScanDPoint(s, C);
  s = VeText(edShapeNumVerts);
  const int32_t NV = N_ScanInteger(s);
  s = VeText(edShapeAngle);
  const double A = N_ScanDouble(s);
  s = VeText(edShapeR1);
  const double R1 = N_ScanDouble(s);
  s = VeText(edShapeR2);
  const double R2 = N_ScanDouble(s);
  const int32_t kind = rgShapeType->ItemIndex();
  if (!VeIsSet(C.X) || !VeIsSet(C.Y) || !VeIsSet(A) || !VeIsSet(R1) || (kind == 2 && !VeIsSet(R2)) ||
      (kind == 1 && (NV == N_NotAnInteger || NV < 3))) {
    SetStatus("Bad Shape Params!");
    return;
  }
  auto square = [&C](double R) { return TFRect{float(C.X - R), float(C.Y - R), float(C.X + R), float(C.Y + R)}; };
  const int32_t n = int32_t(std::lround(360.0 / kArcStepDegrees)) + 1;
  TN_DPArray pts;
  int32_t item = -1, part = -1;
  switch (kind) {
    case 1:
      N_CalcRegPolyDPoints(pts, square(R1), NV, A);
      Ln->SetPartDCoords(item, part, int32_t(pts.Length()), pts);
      break;
    case 2:
      N_CalcArcDPoints(pts, square(R1), n, A, A + 360, 1);
      Ln->SetPartDCoords(item, part, int32_t(pts.Length()), pts);
      part = -1;
      N_CalcArcDPoints(pts, square(R2), n, A, A + 360, 1);
      Ln->SetPartDCoords(item, part, int32_t(pts.Length()), pts);
      break;
    default:
      N_CalcArcDPoints(pts, square(R1), n, A, A + 360, 1);
      Ln->SetPartDCoords(item, part, int32_t(pts.Length()), pts);
      break;
  }
  VeMarkChanged(Ln);
  if (RFrame) RFrame->RedrawAllAndShow();
}

void TN_CObjVectEditorForm::bnCreateRRClick() {
  std::string s = VeText(edRRUpperLeft);
  TDPoint ul, lr;
  N_ScanDPoint(s, ul);
  s = VeText(edRRLowerRight);
  N_ScanDPoint(s, lr);
  s = VeText(edRadiusX);
  const double rx = N_ScanDouble(s);
  s = VeText(edRadiusY);
  double ry = N_ScanDouble(s);
  if (!VeIsSet(ry)) ry = rx;
  s = VeText(edRRNumSegments);
  int32_t ns = N_ScanInteger(s);
  auto* Ln = dynamic_cast<TN_ULines*>(CObj);
  if (!Ln) {
    SetStatus("Cur CObj is NOT Lines!");
    return;
  }
  if (!VeIsSet(ul.X) || !VeIsSet(ul.Y) || !VeIsSet(lr.X) || !VeIsSet(lr.Y) || !VeIsSet(rx) || ns == N_NotAnInteger ||
      ns < 0) {
    SetStatus("Bad Round Rect Params!");
    return;
  }
  TN_DPArray pts;
  N_CalcRoundRectDPoints(TFRect{float(ul.X), float(ul.Y), float(lr.X), float(lr.Y)}, TFPoint{float(rx), float(ry)},
                         ns + 1, pts);
  int32_t item = -1, part = -1;
  Ln->SetPartDCoords(item, part, int32_t(pts.Length()), pts);
  VeMarkChanged(Ln);
  if (RFrame) RFrame->RedrawAllAndShow();
}

// ---------------------------------------------------------------- launch routines

TN_CObjVectEditorForm* N_CreateCObjVectEditorForm(TN_BaseForm* AOwner) {
  auto* F = new TN_CObjVectEditorForm;
  TN_BaseForm::BaseFormInit(F, AOwner);
  F->CopyFailed = 0;
  if (N_ActiveRFrame && N_ActiveRFrame->OwnerForm) N_PlaceFormInWorkArea(F, N_ActiveRFrame->OwnerForm);
  return F;
}

namespace {

// The component that shows the map layer: the layer itself when its user
// rectangle is fixed, else a new panel "TmpMap_<name>" holding it, with the
// fixed rectangle of the layer's owner (or of the owner's owner) or the
// layer's envelope enlarged 1.1 times.
TN_UDCompVis* MapLayerViewComp(TN_UDMapLayer* AML) {
  auto fixedRect = [](TN_UDBase* C, TFRect& R) {
    auto* V = dynamic_cast<TN_UDCompVis*>(C);
    if (!V || !V->GetStaticCompVis() || V->GetStaticCompVis()->CCUCoordsType == 0) return false;
    R = V->GetStaticCompVis()->CCUserRect;
    return true;
  };
  TFRect R;
  if (fixedRect(AML, R)) return AML;
  TN_UDPanel* P = N_CreateUDPanel("TmpMap_" + AML->GetUName(0));
  TN_UDBase* owner = AML->Owner;
  const bool fromOwner = fixedRect(owner, R) || (owner && fixedRect(owner->Owner, R));
  P->AddOneChild(AML);
  if (!fromOwner) {
    TN_CMapLayer* CML = AML->GetCurCMapLayer();
    auto* CO = CML ? dynamic_cast<TN_UCObjLayer*>(CML->MLCObj.Get()) : nullptr;
    if (CO) {
      if (CO->WEnvRect.Left == N_NotAFloat || CO->WEnvRect.Left == CO->WEnvRect.Right) CO->CalcEnvRect();
      R = N_ZoomFRect(CO->WEnvRect, {0.5, 0.5}, 1.1);
    }
    if (!CO || R.Left == R.Right || R.Top == R.Bottom) R = TFRect{0, 0, 100, 100};
  }
  TN_CompCoords& cc = *P->GetStaticCompVis();
  cc.CCUserRect = R;
  cc.CCUCoordsType = 1;
  cc.CCUAspectCoef = 1.0f;
  return P;
}

}  // namespace

TN_CObjVectEditorForm* N_ShowMapLayerVectEditor(TN_UDMapLayer* AMapLayer, TN_BaseForm* AOwner) {
  if (!AMapLayer) return nullptr;
  if (!N_ActiveRFrame || N_FrameVectEditor(N_ActiveRFrame)) {
    TN_RastVCTForm* W =
        N_ShowCompInRastVCTForm(MapLayerViewComp(AMapLayer), nullptr, AOwner, "MapLayer " + AMapLayer->GetUName(0));
    if (W) W->RFrame->RFrame.SetAsCurFrame();
  }
  TN_Rast1Frame* F = N_ActiveRFrame;
  P3_ASSERT(F, "RFrame not choosen!");
  F->SCType = 0;
  F->CoordsFmt = "X,Y= %.4f, %.4f";
  TN_CObjVectEditorForm* E = N_CreateCObjVectEditorForm(AOwner);
  E->SetMapLayer(F, AMapLayer);
  if (E->CObj) VeMarkChanged(E->CObj);
  // The frame's slot is its edit group's link: it goes with the group when
  // the window closes; the frame's window closes the editor with it.
  if (F->OwnerForm) {
    QPointer<TN_CObjVectEditorForm> guard(E);
    TN_BaseForm::AddProcOfObjAction(F->OwnerForm, E, "UCObjEdForm", [guard] {
      if (guard && !guard->IsClosed()) guard->close();
    });
  }
  E->show();
  return E;
}

TN_CObjVectEditorForm* N_ShowCObjVectEditor(TN_UCObjLayer* ACObj, TN_BaseForm* AOwner) {
  if (!ACObj) return nullptr;
  return N_ShowMapLayerVectEditor(N_CreateMapLayer(ACObj, 0), AOwner);
}

bool N_EditTextModal(std::string& AText, TN_BaseForm* AOwner) {
  TN_PlainEditorForm* F = N_GetPlainEditorForm(AOwner);
  if (AOwner) N_PlaceFormInWorkArea(F, AOwner);
  F->SetText(AText);
  if (F->ShowModal() != 1) return false;
  AText = F->Text();
  return true;
}
