// The common OK / Cancel / Apply protocol of the atlas object editors
// (TK_FormQzBase0), the grid editor form built on it (TK_FormQzBase), the
// event-script list editor (TK_FormQzScript) and the registered opener that
// makes such a form from an edit context. The folder editor and the site and
// cartogram editors derive from these forms.
#pragma once
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/frame_descriptions.h"
#include "forms/ui/base_form.h"
#include "tree/record_lists.h"

class QHBoxLayout;
class QToolBar;
class QVBoxLayout;
class TK_FRAData;
class TK_FrameRAEdit;

class TK_FormQzBase0 : public TK_FormBase {
  Q_OBJECT
public:
  explicit TK_FormQzBase0(QWidget* AParent = nullptr);

  QVBoxLayout* MainLayout = nullptr;  // the descendants insert their controls before the buttons
  QPushButton *BtApply = nullptr, *BtCancel = nullptr, *BtOK = nullptr;

  uint8_t CloseCode = 0;  // 0 none, 6 OK (save), 7 Cancel (discard)
  uint8_t SaveMode = 3;   // handed to the data-saved callback: 3, or 0 while applying
  bool DataChanged = false;
  bool DataSaved = false;       // saved at least once since shown
  bool* SavedOut = nullptr;     // where a modal opener reads DataSaved after the close
  TK_RAEditFuncCont EditCont;   // the context the form was opened with
  TK_RAEditContext* EditExt = nullptr;  // its frame settings (may be null)
  void* EditedData = nullptr;

  virtual void FormShow();
  virtual void SaveData();
  virtual void SetDataChanged();
  virtual void ResetDataChanged();
  bool IsDataChanged() override { return DataChanged; }
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;

  void BtApplyClick();
  void BtCancelClick();
  void BtOKClick();

protected:
  // The context's data-saved callback with a code (0 applied, 3 saved, 4
  // closed); nothing without one.
  void CallDataSaved(uint8_t code);
  // After the close is decided, before the callback with 4.
  virtual void ForgetData() {}
};

// A grid editor of the edited data in FrameRAEdit.
class TK_FormQzBase : public TK_FormQzBase0 {
  Q_OBJECT
public:
  explicit TK_FormQzBase(QWidget* AParent = nullptr);
  ~TK_FormQzBase() override;

  TK_FrameRAEdit* FrameRAEdit = nullptr;
  TK_FRAData* FRAData = nullptr;
  TK_SPLDataType DataType;
  TK_RAFrModeFlags FrameModes;
  TK_RAFrModeFlags SkipModes;  // removed from the context's frame modes
  TK_RAFrModeFlags OwnModes;   // added to them
  std::string FrDescrTypeName;
  // The type of the edited data when the context gives none ("arrayof X"
  // for an array variable).
  std::string DefDataTypeName;

  void FormShow() override;
  void SaveData() override;
  void FormClose(TN_CloseAction& Action) override;
};

// The list of event scripts: each row's caption is its event's name.
class TK_FormQzScript : public TK_FormQzBase {
  Q_OBJECT
public:
  explicit TK_FormQzScript(QWidget* AParent = nullptr);
  QToolBar* ToolBar = nullptr;
  // The event is chosen through TK_QzEditorChoiceHooks::ChooseEvent
  // (atlas/hooks.h), else the select-from-combo form of the section's keys.

  void FormShow() override;
  void SaveData() override;
  // "Добавить": adds a row for a chosen event of the program ini's
  // [Events]; an event already in the list is selected with a message.
  void AddEventScriptExecute();
  // Event names of the rows, in row order.
  std::vector<std::string> RowEvents() const;
};

// The form classes an edit context may name (TK_RAEditContext.FormContext).
using TK_QzFormMaker = TK_FormQzBase0* (*)();
void K_RegQzFormClass(const std::string& AName, TK_QzFormMaker AMaker);

// Makes the context's form for the data, shows it (modeless when the context
// asks) and returns whether data were saved (false at once when modeless).
bool K_OpenQzEditForm(void* data, TK_RAEditFuncCont& cont);
// Prepares a made form as K_OpenQzEditForm does, without showing it.
void K_InitQzEditForm(TK_FormQzBase0* form, void* data, TK_RAEditFuncCont& cont);
// Shows a prepared form: modeless at once (false), else modally, answering
// whether it saved.
bool K_ShowQzEditForm(TK_FormQzBase0* form, bool modeless);
