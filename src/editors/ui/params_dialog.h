// TN_EditParamsForm: a dialog whose controls are added at run time one under
// the other (labelled edits, combo boxes, history combo boxes kept in the
// program ini, radio groups), shown modally at the mouse; the caller reads
// the entered values from its control list. N_EditHistStringDlg is the
// one-line text dialog with history built on it. Used by the record-array
// editor, its field editors, the object frame and other dialogs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"
#include "platform/strings.h"

class QLabel;
class QPushButton;

// Control kinds and flags of TN_OneEPControl.
enum : uint8_t { N_epkLEdit = 0, N_epkComboBox = 2, N_epkHistComboBox = 3, N_epkRadioGroup = 4 };
enum : uint8_t { N_epfActive = 1, N_epfEnterIsOK = 2 };

struct TN_OneEPControl {
  QWidget* EPControl = nullptr;
  bool EPChecked = false;
  std::string EPText;
  int32_t EPItemIndex = -1;
  uint8_t EPKind = 0;
  uint8_t EPFlags = 0;
  std::string EPHistSection;
};

class TN_EditParamsForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_EditParamsForm(QWidget* AParent = nullptr);

  QPushButton *bnOk = nullptr, *bnCancel = nullptr;
  int32_t EPLeft = 5, EPCurY = 5, EPRowStep = 18, EPWidth = 200;
  std::vector<TN_OneEPControl> TN_EPControls;
  int32_t EPCount = 0;  // controls added (the list grows by five)

  // Heights of the added controls.
  static constexpr int32_t EditHeight = 21, ComboHeight = 21;

  void AddLEdit(const std::string& ACaption, int32_t AWidth, const std::string& AText);
  void AddComboBox(const std::string& ACaption, const std::vector<std::string>& AItems, int32_t AItemIndex);
  void AddHistComboBox(const std::string& ACaption, const std::string& ASection);
  void AddRadioGroup(const std::string& ACaption, const std::vector<std::string>& AItems, int32_t AItemIndex);
  // Placed at the mouse inside the work area and shown modally; the modal
  // result (1 OK).
  int32_t ShowSelfModal();
  int32_t IndexOfControl(const QWidget* AControl) const;
  // The entry of the control (null when absent).
  TN_OneEPControl* Entry(int32_t AIndex) { return AIndex >= 0 && AIndex < EPCount ? &TN_EPControls[size_t(AIndex)] : nullptr; }

  // Size and place from the controls added; the active control.
  void PlaceSelf();
  // Enter in a control: confirms when its entry has N_epfEnterIsOK.
  void EnterIn(QWidget* AControl);
  void bnOkClick();
  void bnCancelClick();
  // Hidden when shown modally (the caller reads the list, then deletes the
  // dialog), freed otherwise.
  void FormClose(TN_CloseAction& Action) override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  TN_OneEPControl& NewEntry();
  QLabel* AddLabel(const std::string& ACaption, int32_t AY);
};

TN_EditParamsForm* N_CreateEditParamsForm(int32_t AWidth, TN_BaseForm* AOwner);
// AResult: "!NotAString!" unless OK, then the text entered.
void N_EditHistStringDlg(const std::string& ACaption, const std::string& ALabel, const std::string& ASection,
                         std::string& AResult);
// The "Closing current copy of Word" dialog: the close modes in a combo
// box (the first preselected) under "Close Mode:"; the chosen index on OK,
// -1 on Cancel. N_InstallEditorsUi makes it the Word export's question.
int32_t N_AskWordCloseMode(const p3::TStringList& AModes);
