// Colour editing: TN_Color1Frame edits one colour by red, green and blue,
// brightness (Y) and lightness shift (S), a text, the colour dialog and a
// pixel picked from the screen, with undo and auto apply; TN_Color1Form
// hosts it as the modal colour dialog and as the grid cell editor
// "NRAFColorVEditor"; TN_ColorViewFrame shows one colour as swatch and
// texts. Used by the raster frame options, the field editors, the grids.
#pragma once
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/ui/cell_binding.h"
#include "forms/ui/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
class QVBoxLayout;
class TN_Color1Form;

// The colour of the screen pixel at a global position (the program's own
// windows where the windowing system allows no more); -1 when unreadable.
// The screen pixel hooks (editors/hooks.h) answer instead when filled.
int32_t N_GetScreenPixel(int32_t X, int32_t Y);

class TN_Color1Frame : public QWidget {
  Q_OBJECT
public:
  explicit TN_Color1Frame(QWidget* AParent = nullptr);

  QScrollBar *sbRed = nullptr, *sbGreen = nullptr, *sbBlue = nullptr, *sbY = nullptr, *sbS = nullptr;
  QLineEdit* edBackColor = nullptr;
  QToolButton* bnOptions = nullptr;
  QAction *miAutoApplyMode = nullptr, *miHighColorMode = nullptr;
  QPushButton *bnSetEmptyColor = nullptr, *bnSetCurrentColor = nullptr;
  QComboBox* mbTextColor = nullptr;
  QPushButton *bnApply = nullptr, *bnCancel = nullptr, *bnOK = nullptr, *bnUndo = nullptr;

  std::array<double, 3> YBase{0, 0, 0};
  bool YDragging = false;
  bool PickingColor = false;
  bool PickedWhileDown = false;
  QWidget* HostForm = nullptr;
  int32_t CurColor = 0;
  int32_t ShownColor = 0;  // the colour edBackColor shows
  std::function<void(TN_Color1Frame* Frame, int32_t Mode)> OnApply;
  TN_EditTarget EditedColor;
  TN_UndoStack<int32_t> UndoStack;

  void SetColor(int32_t Col);
  void WriteColor(int32_t Col);

  void sbRGBScroll(int32_t Component, int32_t Pos);
  void sbYScroll(int32_t Pos);
  void sbSScroll(int32_t Pos);
  void edBackColorClick();
  void PickAt(int32_t X, int32_t Y);
  void mbTextColorCloseUp();
  void mbTextColorEnter();
  void bnSetEmptyColorClick();
  void bnSetCurrentColorClick();
  void miHighColorModeClick();
  void bnApplyClick();
  void bnUndoClick();
  void bnOKClick();
  void bnCancelClick();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // Apply without the undo push (auto apply).
  void DoApply();
  void CloseHost();
  // The constructor's upper parts, top to bottom.
  void BuildToolsRow(QVBoxLayout* v);
  void BuildSliders(QVBoxLayout* v);
};

class TN_Color1Form : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_Color1Form(QWidget* AParent = nullptr);
  TN_Color1Frame* Color1Frame = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
};

TN_Color1Form* N_CreateColor1Form(TN_BaseForm* Owner);
// The form on the colour at Target, not shown; auto apply is on exactly
// when a notification is given.
TN_Color1Form* N_PrepColorEditForm(const TN_EditTarget& Target, TN_BaseForm* Owner,
                                   std::function<void(TN_Color1Frame*, int32_t)> OnApply);
// The modal colour dialog on a copy of Color (captioned when Caption is not
// empty); the copy as OK or Apply left it.
int32_t N_EditColorDlg(int32_t Color, const std::string& Caption);

// The grid cell editor "NRAFColorVEditor": the colour form on the current
// cell, reporting to the frame; not modal, answers false.
class TN_RAFColorVEditor : public TK_RAFEditor1 {
public:
  bool Edit(void* Data) override;
};

class TN_ColorViewFrame : public QWidget {
  Q_OBJECT
public:
  explicit TN_ColorViewFrame(QWidget* AParent = nullptr);
  QLabel* lbColor = nullptr;
  QLineEdit *edHexColor = nullptr, *edDecColor = nullptr, *edBackColor = nullptr;
  int32_t Color = 0xFFFFFF;

  void SetColor(int32_t Col);
  void edHexColorEnter();
  void edDecColorEnter();
  void edHexColorDblClick();
  void edBackColorDblClick();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
