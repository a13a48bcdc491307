// The value editors: small non-modal windows that step one to four numbers
// of a field (a scalar, a point, a rectangle) with auto-repeating buttons,
// digit, step and multiplier histories and an undo stack, writing and
// reporting every change at once. TN_VVEdBaseForm holds the logic, the three
// forms add their controls, three grid cell editors open them.
#pragma once
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/ui/cell_binding.h"
#include "forms/ui/base_form.h"
#include "base/array_types.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class TN_RAEditForm;
class TN_VVEdBaseForm;

// Control tags: 10 x kind + value index.
enum : int32_t {
  N_vkBigDec = 1, N_vkDec = 2, N_vkInc = 3, N_vkBigInc = 4, N_vkValue = 5, N_vkNumDigits = 6, N_vkStep = 7,
  N_vkMultCoef = 8,
};
// Value types of the edited field.
enum : uint8_t { N_vtInteger = 1, N_vtSingle = 2, N_vtDouble = 3 };

// The tag of a control (its "tag" property), 0 when it has none.
int32_t N_ControlTag(const QObject* Control);

class TN_OneValueVEditor {
public:
  double Value = 0;
  double Step = 0.1;
  int32_t MultCoef = 10;
  int32_t NumDigits = 3;  // 0 to 15
  int32_t FieldOfs = 0;
  QLineEdit* ValueControl = nullptr;
  TN_VVEdBaseForm* OwnerVEForm = nullptr;
  int32_t ValueIndex = 0;

  // Kept to NumDigits decimals and shown.
  void SetValue(double X);
  void StoreValue(void* Field) const;
  void LoadValue(const void* Field);
  void StepValue(double Delta);
};

// Value rounded to Digits decimals (Digits clamped to 0..15): floor(x *
// 10^d + 0.5) / 10^d, values too large to carry a fraction kept as they are.
double N_RoundToDigits(double X, int32_t Digits);
// A number to a 32-bit integer: halves to the even neighbour, clamped.
int32_t N_RoundToInt32(double X);

class TN_VVEdBaseForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_VVEdBaseForm(QWidget* AParent = nullptr);
  ~TN_VVEdBaseForm() override;

  QPushButton *bnOK = nullptr, *bnCancel = nullptr, *bnApply = nullptr, *bnUndo = nullptr;
  QCheckBox *cbApplyToAll = nullptr, *cbApplyDelta = nullptr;
  QComboBox *mbNumDigits = nullptr, *mbValStep = nullptr, *mbValMultCoef = nullptr;
  QTimer* ButtonsTimer = nullptr;

  int32_t RepeatState = 2;  // 0 first repeat pending, 1 repeating, 2 released
  TN_EditTarget Target;  // the edited field
  uint8_t ValueType = N_vtDouble;
  std::vector<TN_OneValueVEditor> ValueEditors;
  std::function<void(TN_VVEdBaseForm* Form, int32_t Mode)> OnApply;
  std::string IniPrefix;
  int32_t CurValueIndex = 0;
  double StepDelta = 0;
  TN_UndoStack<std::array<double, 4>> UndoStack;
  uint8_t PrevValues[32] = {};
  QPointer<TN_RAEditForm> OwnerRAEditForm;

  void* FieldPtr() const { return Target.Address(); }
  int32_t ValueSize() const { return ValueType == N_vtDouble ? 8 : 4; }

  // Binds the form to the current cell of a grid; false (the form closes)
  // when the cell's field holds no numbers this editor steps.
  bool SetFromFrameCell(TK_FrameRAEdit* Frame, const std::string& Prefix);
  // Binds the form to Count values in a buffer; ValueType is set first.
  void SetFromBuffer(void* Buffer, int32_t Count, TN_BaseForm* Owner, const std::string& Prefix);

  virtual void SetCurValue(int32_t Index);
  void GetValues(std::array<double, 4>& Values) const;
  void SetValues(const std::array<double, 4>& Values);
  void NotifyApply(int32_t Mode);

  // Handlers (the buttons and boxes call them; tests too).
  void bnMouseDown(QObject* Button);
  void bnMouseUp();
  void OnButtonsTimer();
  void ApplyControlText(QObject* Control, const std::string& Text);
  void mbCloseUp(QComboBox* Combo);
  void bnApplyClick();
  void bnUndoClick();
  void bnOKClick();
  void bnCancelClick();

  void MemIniToCurState() override;
  void CurStateToMemIni() override;
  void FormClose(TN_CloseAction& Action) override;

  // The value text box and the step buttons of a value (null when absent).
  QLineEdit* ValueEdit(int32_t Index) const;
  QAbstractButton* StepButton(int32_t Kind, int32_t Index) const;

protected:
  // The controls of one value: four step buttons around its text box.
  QWidget* MakeValueRow(int32_t Index, const char* Captions[4]);
  // The histories, the check boxes and the buttons under the values.
  void FinishLayout(QWidget* ValuesPart);
  // The field closed under the editor: the form closes.
  bool CheckTarget();
  void CopyFieldBytes(uint8_t* Dst) const;

private:
  void Bind(int32_t Count, TN_BaseForm* Owner, const std::string& Prefix);
  void ConnectCombo(QComboBox* Combo);
  std::vector<QObject*> tagged_;
};

class TN_VScalEd1Form : public TN_VVEdBaseForm {
  Q_OBJECT
public:
  explicit TN_VScalEd1Form(QWidget* AParent = nullptr);
};

class TN_VPointEd1Form : public TN_VVEdBaseForm {
  Q_OBJECT
public:
  explicit TN_VPointEd1Form(QWidget* AParent = nullptr);
};

class TN_VRectEd1Form : public TN_VVEdBaseForm {
  Q_OBJECT
public:
  explicit TN_VRectEd1Form(QWidget* AParent = nullptr);

  QGroupBox *gbX1Y1 = nullptr, *gbX2Y2 = nullptr;
  QCheckBox *cbShift = nullptr, *cbAspect = nullptr;
  QLineEdit* edAspect = nullptr;
  QPushButton* bnSetFP = nullptr;
  TDPoint FixedPoint{0, 0};
  bool FixedPointSet = false;
  bool InShift = false;

  void SetCurValue(int32_t Index) override;
  void ScaleRect();
  void ShowAspect();
  void cbShiftClick();
  void cbAspectClick();
  void bnSetFPClick();
  // The point picked in the current raster frame.
  void SetFixedPoint(const TDPoint& Point);
};

// Grid cell editors "NScalVEditor", "NPointVEditor", "NRectVEditor": each
// opens its form on the frame's current cell (not modal) and answers false.
class TN_RAFScalVEditor : public TK_RAFEditor1 {
public:
  bool Edit(void* Data) override;
};
class TN_RAFPointVEditor : public TK_RAFEditor1 {
public:
  bool Edit(void* Data) override;
};
class TN_RAFRectVEditor : public TK_RAFEditor1 {
public:
  bool Edit(void* Data) override;
};
