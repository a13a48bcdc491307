// TK_FormDCSSLink, the element-link form: the rows of a table being imported
// linked to elements of a data code space, ending in the subspace the links
// give (an equal one reused). The atlas table editor opens it; at most one
// exists.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"

class TK_UDDCSpace;
class TK_UDDCSSpace;

class TK_FormDCSSLink : public TK_FormBase {
  Q_OBJECT
public:
  explicit TK_FormDCSSLink(QWidget* AParent = nullptr);
  ~TK_FormDCSSLink() override;

  TK_UDDCSpace* Space = nullptr;
  int32_t SpaceInd = -1;
  std::vector<int32_t>* Inds = nullptr;  // the caller's links, one per row
  std::vector<std::string> RowNames;
  TK_UDDCSSpace* ResultSS = nullptr;     // nil until made
  int32_t ButtonResult = 0;              // 6 after OK, 7 after Cancel
  std::function<bool(void* sender, uint8_t code)> OnApply;

  QComboBox* CmBSList = nullptr;
  QLineEdit* EdCSSName = nullptr;
  QPushButton *BBtnAdd = nullptr, *BtClear = nullptr, *BtOK = nullptr, *BtCancel = nullptr;
  TK_FrameRAEdit *FrameS = nullptr, *FrameSS = nullptr;

  // Shares the links with the caller: every row unlinked, the space (given,
  // else the remembered one, else the first) shown and the names looked up
  // among its third texts.
  void SetItems(std::vector<int32_t>* inds, const std::vector<std::string>& rowNames, const std::string& alias,
                TK_UDDCSpace* space = nullptr);
  // ">>": the selected space rows linked to consecutive rows from the current one.
  void SetSSItems();
  // "X": the selected rows unlinked.
  void ClearSSItems();
  void SelectSpace(TK_UDDCSpace* space);

  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;

private:
  TK_FRAData *dataS_ = nullptr, *dataSS_ = nullptr;
  p3::HRef varS_ = 0, varSS_ = 0;
  std::vector<TK_UDDCSpace*> listed_;
  void FillList();
  void ShowLinks();
};

// The one link form (created on first use).
TK_FormDCSSLink* K_GetFormDCSSLink(TN_BaseForm* ownerForm, const std::string& iniName,
                                   std::function<bool(void* sender, uint8_t code)> onApply);
TK_FormDCSSLink* K_DCSSLinkForm();
