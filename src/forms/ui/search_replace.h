// TK_FormRASearchReplace: the modal find and replace dialog of the
// record-array grid. It keeps the search state (area, current match,
// whether the next search starts anew) and drives the grid's search
// operations; the grid's Search and Replace actions open it.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"

class TK_FormRASearchReplace : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormRASearchReplace(QWidget* AParent = nullptr);

  QLabel *LbSearch = nullptr, *LbReplace = nullptr, *LbSearchCaption = nullptr, *LbReplaceCaption = nullptr;
  QLineEdit *EdiSearch = nullptr, *EdReplace = nullptr;
  QPushButton *BtToReplace = nullptr, *BtSearch = nullptr, *BtReplace = nullptr, *BtReplaceAll = nullptr,
              *BtClose = nullptr;
  QCheckBox *ChBCase = nullptr, *ChBCell = nullptr, *ChBSearhInSelected = nullptr;

  TK_FrameRAEdit* Frame = nullptr;
  TK_FrameRAEdit::TGridRect Area;
  int32_t CurCol = 0, CurRow = 0;
  bool Found = false;
  bool StartAnew = true;
  bool AreaIsSelection = false;
  bool Replacing = false;

  void SetReplaceMode(bool on);
  void BtSearchClick();
  void BtReplaceClick();
  void BtReplaceAllClick();
  void SetStartModeClick();
  void FormClose(TN_CloseAction& Action) override;

private:
  void Finish(int32_t result);
  // A new search from the dialog's text, flags and area; false (after the
  // warning) for an empty text.
  bool StartSearch();
};

// The one open dialog (null when closed).
extern TK_FormRASearchReplace* K_FormRASearchReplace;
// Opens the dialog modally on the frame, in replace mode or not.
void K_ShowRASearchReplace(TK_FrameRAEdit* frame, bool replaceMode);
