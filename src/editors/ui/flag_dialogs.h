// The tree editor's flag dialogs: one modal form per flag word of the data
// tree (visual flags, directory merge flags, entry update flags, object
// flags, entry flags), each a function from a word to a word, and the
// control-data dialog of one directory entry and its object. Used by the
// tree editor's "..." buttons and by the control-data dialog itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"
#include "tree/objects.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TN_VNode;

// A flag word as "$" and hexadecimal digits (8 for 32-bit words, 4 for the
// 16-bit visual words); and back, false when the text is unreadable or does
// not fit the width.
std::string K_FlagWordText(uint32_t AWord, int32_t ADigits);
bool K_ReadFlagWord(const std::string& AText, int32_t ADigits, uint32_t& AWord);

// The right-aligned "OK" and "Cancel" buttons (bnOK, bnCancel) of the
// flag dialogs and the control-data dialog.
QHBoxLayout* K_OKCancelRow(QWidget* AOwner, QPushButton*& AOK, QPushButton*& ACancel);

// Common frame of the five flag dialogs: the OK and Cancel buttons and the
// edit function's shape (load the controls, show modally, build the word
// from the controls on OK, the given word on Cancel).
class TK_FormDTEFlagsBase : public TN_BaseForm {
  Q_OBJECT
public:
  QPushButton *bnOK = nullptr, *bnCancel = nullptr;
  explicit TK_FormDTEFlagsBase(const char* AName, const char* ACaption);
  // The controls from a word, and the word the controls give.
  virtual void LoadWord(uint32_t AWord) = 0;
  virtual uint32_t BuildWord() const = 0;
  // Load, show modally, the built word on OK, AWord otherwise.
  uint32_t EditWord(uint32_t AWord);

protected:
  // Adds the button row under the content; called by the constructors last.
  void FinishLayout(QWidget* AContent);

private:
  // Where OK puts the built word while EditWord runs (the one-call forms
  // are gone when the modal show returns).
  uint32_t* okResult_ = nullptr;
};

// "Visual Flags": the 16-bit visual word of a tree view, entry or object.
class TK_FormDTEVFlags : public TK_FormDTEFlagsBase {
  Q_OBJECT
public:
  QRadioButton *rbShowAll, *rbHideChilds, *rbHideAll;
  QCheckBox* cbUnsorted;
  QComboBox* cbSortList;  // codes 1 to 5
  QCheckBox* cbDescendant;
  // Bits 4, 5, 7, 8, 9, 10, 14, 15 in this order.
  QCheckBox *cbNoEntryName, *cbNoCaption, *cbNameAndAliase, *cbEditTextId, *cbNoSeparators, *cbNoLines,
      *cbAllLevels, *cbCurLevel;
  TK_FormDTEVFlags();
  void LoadWord(uint32_t AWord) override;
  uint32_t BuildWord() const override;
  uint16_t SelectVTFlags(uint16_t AFlags) { return uint16_t(EditWord(AFlags)); }
  // The enabling rules of the radio buttons and "Unsorted".
  void ApplyShowRule();

private:
  uint32_t given_ = 0;  // the loaded word, kept under "Hide childs"
};

// "Directory Merge Flags".
class TK_FormDTEDirUFlags : public TK_FormDTEFlagsBase {
  Q_OBJECT
public:
  // The boxes by bit (nullptr where a bit has none); bit 9 has two boxes:
  // Boxes[9] "Clear dest directory entries before merging" and cbNotCorr
  // "Don't update not corresponding entries".
  QCheckBox* Boxes[32] = {};
  QCheckBox* cbNotCorr = nullptr;
  QGroupBox* gbCorr = nullptr;  // " Corresponding flags "
  TK_FormDTEDirUFlags();
  void LoadWord(uint32_t AWord) override;
  uint32_t BuildWord() const override;
  uint32_t SelectDirUFlags(uint32_t AFlags) { return EditWord(AFlags); }
  void ApplySearchRule();
};

// "Entry Update Flags".
class TK_FormDTEDEUFlags : public TK_FormDTEFlagsBase {
  Q_OBJECT
public:
  QCheckBox* Boxes[32] = {};  // by bit; bits 0 and 1 are the mode list
  QComboBox* cbMode = nullptr;  // under "Reference update "
  TK_FormDTEDEUFlags();
  void LoadWord(uint32_t AWord) override;
  uint32_t BuildWord() const override;
  uint32_t SelectDEUFlags(uint32_t AFlags) { return EditWord(AFlags); }
  void ApplyExchangeRule();
  void ApplyModeRule();
  void ApplyNoCloneRule();
};

// "Object Flags": hidden and reused.
class TK_FormDTEObjFlags : public TK_FormDTEFlagsBase {
  Q_OBJECT
public:
  QCheckBox* Boxes[32] = {};  // by bit; bits 20 to 22 are the type list
  QComboBox* cbSysType = nullptr;  // system-folder type 0 to 6
  TK_FormDTEObjFlags();
  void LoadWord(uint32_t AWord) override;
  uint32_t BuildWord() const override;
  uint32_t SelectObjFlags(uint32_t AFlags) { return EditWord(AFlags); }
  void FormClose(TN_CloseAction& Action) override;

private:
  uint32_t given_ = 0;  // the loaded word: its type stays when none is chosen
};

// "Entry Flags": hidden and reused.
class TK_FormDTEDEFlags : public TK_FormDTEFlagsBase {
  Q_OBJECT
public:
  QCheckBox* Boxes[32] = {};
  TK_FormDTEDEFlags();
  void LoadWord(uint32_t AWord) override;
  uint32_t BuildWord() const override;
  uint32_t SelectDEFlags(uint32_t AFlags) { return EditWord(AFlags); }
  void FormClose(TN_CloseAction& Action) override;
};

// The caption of a check box without a meaning of its own, such as
// "bit 19 - 0x00080000 (not use now)".
std::string K_UnusedBitCaption(int32_t ABit);

// The getters: the first three make a fresh form for every call (it frees
// itself when closed); the last two keep one form for the program's life.
TK_FormDTEVFlags* K_GetFormDTEVFlags();
TK_FormDTEDirUFlags* K_GetFormDTEDirUFlags();
TK_FormDTEDEUFlags* K_GetFormDTEDEUFlags();
TK_FormDTEObjFlags* K_GetFormDTEObjFlags();
TK_FormDTEDEFlags* K_GetFormDTEDEFlags();
// Frees the two kept forms (program end, tests).
void K_FreeFlagForms();

// "Node Control Data Edit": the control data of one directory entry and of
// the object it holds.
class TK_FormDTECData : public TN_BaseForm {
  Q_OBJECT
public:
  // Entry group
  QGroupBox* gbEntry;
  QLineEdit *edDEName, *edDECode, *edDEFlags, *edDEVFlags0, *edDEVFlags1, *edDEUpdate;
  QRadioButton *rbDESet0, *rbDESet1;
  // Object group
  QGroupBox* gbObj;
  QLineEdit *edObjType, *edObjName, *edObjAliase, *edObjInfo, *edObjDate, *edObjFlags, *edObjVFlags0,
      *edObjVFlags1, *edObjUFlags0, *edObjUFlags1;
  QComboBox* cbImage;
  QRadioButton *rbObjSet0, *rbObjSet1;
  QPushButton *bnChangeObj, *bnEdit, *bnOK, *bnCancel;

  TK_FormDTECData();
  // Edits the node's entry and object; true when something was written.
  bool EditNode(TN_VNode* ANode);
  // One step of EditNode after the modal show: reads the controls and
  // writes them; false (with the warning shown) keeps the dialog open.
  bool StoreControls();
  // The shown set of visual words (0 or 1) in both groups.
  void SetFlagsNumber(int32_t ASet);
  // Reloads the object group from an object.
  void ShowObject(TN_UDBase* AObj);
  // "Change object ...": the shared selection form; the chosen entry's
  // object becomes the entry's object.
  void ChangeObject();
  // The entry's object becomes AObj and the object group shows it (what
  // "Change object ..." does with the chosen entry).
  void SetEntryObject(TN_UDBase* AObj);
  // "Edit": the entry's object in its editor.
  void EditObject();
  // Hidden while EditNode runs; EditNode frees the form when it ends.
  void FormClose(TN_CloseAction& Action) override;

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  int32_t image_ = 0;
  TN_VNode* node_ = nullptr;
  TN_DirEntryPar entry_{};
  TN_UDBase* oldChild_ = nullptr;
};
