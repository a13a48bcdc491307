// The data-vector editor: TK_FrameRAVectorEdit shows one vector, a grid line
// per position of its subspace captioned with the element's code and name,
// and TK_FormUDVector hosts it with an alias field, menus and the change
// protocol.
// A vector without a subspace asks for one first. The atlas editors and the
// record-array editors open it through K_EditUDVector and K_EditDVectorRecord.
#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ui/change_protocol.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"

class TK_UDDCSSpace;
class TK_UDVector;

class TK_FrameRAVectorEdit : public TK_FrameRAEdit {
public:
  explicit TK_FrameRAVectorEdit(QWidget* owner = nullptr);
  ~TK_FrameRAVectorEdit() override;

  TK_FRAData* Data = nullptr;
  uint8_t* VRecord = nullptr;  // the vector record shown (values at 0, CSS at 4)
  int32_t RowCount = 0;
  std::vector<uint8_t> Disabled;  // positions shown disabled
  std::function<void()> OnStored;

  // False when nothing is shown (no record, or no subspace chosen).
  bool SetVector(void* record, const TK_RAFrModeFlags& modes, const std::string& colCaption,
                 const std::string& fdTypeName, const std::string& secondTypeName, const TK_RAFrDescr* descr);
  // The description's columns for typeName laid over the values: they are
  // the templates the values' columns are built from (one for a whole value,
  // one per field of a record, each from the template of its type).
  void LayOverType(const std::string& typeName, TK_SPLDataType elemType);
  // Positions of the shown subspace missing from ref are shown disabled.
  void SetReference(TK_UDDCSSpace* ref);
  void StoreData();
  // Forgets the vector (the data side's FreeContext calls it).
  void FreeContext() override;
  // A special value of the atlas side as its caption, other values as text.
  void ValueToText(const void* data, TK_SPLDataType type, std::string& text, const std::string& format) override;
};

class TK_FormUDVector : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDVector(QWidget* AParent = nullptr);

  TK_UDVector* UDObj = nullptr;  // optional: the object whose alias is edited
  void* VRecord = nullptr;
  TK_RAFrModeFlags Modes;
  std::string FDTypeName, SecondTypeName, ColCaption;
  TK_UDDCSSpace* RefCSS = nullptr;
  TK_FrameRAVectorEdit* DataFrame = nullptr;
  QLineEdit* EdUName = nullptr;
  QMenuBar* MenuBar = nullptr;
  // "Вектор данных" (Apply, OK, Cancel), "Правка" (the frame's clipboard and
  // search commands), "Вид" (the frame's rebuild)
  QMenu *MnVector = nullptr, *MnEdit = nullptr, *MnView = nullptr;

  // The alias and the frame shown; false when the frame shows nothing.
  bool ShowVector();
  // Stores and reports code 0: the first time even without changes, later
  // only when changed; OK keeps its caption "OK" afterwards.
  void ApplyExecute() override;
  bool AppliedOnce = false;

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
};

// The one vector form; null when none is open.
TK_FormUDVector* K_UDVectorForm();
bool K_EditDVectorRecord(void* record, bool modal, const std::string& caption, const std::string& colCaption,
                         const TK_RAFrModeFlags& modes, const std::string& fdTypeName,
                         const std::string& secondTypeName, TN_BaseForm* ownerForm,
                         std::function<bool(void* sender, uint8_t code)> onApply, TK_UDDCSSpace* refCSS = nullptr,
                         TK_UDVector* udObj = nullptr);
// K_EditDVectorRecord on the object's record, with its alias in the form.
bool K_EditUDVector(TK_UDVector* vector, bool modal, const std::string& caption, const std::string& colCaption,
                    const TK_RAFrModeFlags& modes, const std::string& fdTypeName, const std::string& secondTypeName,
                    TN_BaseForm* ownerForm, std::function<bool(void* sender, uint8_t code)> onApply,
                    TK_UDDCSSpace* refCSS = nullptr);
