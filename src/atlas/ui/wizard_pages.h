// TK_FormLLCor, the two-list correspondence dialog: each item of the right
// list is given one of the allowed values of the left list. The table
// editor's import wizard asks with it what the non-numeric cells of a
// copied fragment mean. The wizard's pages themselves are members of
// TK_FormQzTabEd (table_editor.h), built in wizard_pages.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"

class QPushButton;
class QTableWidget;

class TK_FormLLCor : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormLLCor(QWidget* AParent = nullptr);

  QTableWidget *SGS = nullptr, *SGD = nullptr;
  QPushButton *Button1 = nullptr, *BtOK = nullptr;
  std::vector<int32_t>* Cor = nullptr;  // the caller's, one entry per item
  std::vector<std::string> Allowed;

  // ">>": the allowed value selected in SGS given to the item selected in SGD.
  void Button1Click();
  // SGS's column at its width minus 4; SGD's second column fills the rest.
  void FitColumns();

protected:
  void resizeEvent(QResizeEvent* e) override;
};

// Fills and shows the dialog modally; cor (one entry per item, an index
// into allowed or negative) is changed in place.
void K_ShowLLCor(std::vector<int32_t>& cor, const std::vector<std::string>& allowed,
                 const std::string& allowedHeader, TN_BaseForm* ownerForm, const std::string& caption,
                 const std::string& itemsHeader, const std::vector<std::string>& items);
// The open dialog (null when none).
TK_FormLLCor* K_LLCorForm();
