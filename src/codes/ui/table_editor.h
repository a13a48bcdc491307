// The subspace table editor: TK_FrameRATabEdit shows a TK_UDSSTable as a
// grid with a column per vector of the table and a line per subspace
// position (vectors owned elsewhere read-only), and stores the columns back
// as the table's vectors (deleted columns leave, added ones become vectors
// named with the prefix); TK_FormUDVectorsTab hosts it. A code space's
// "Aliases" table is edited this way.
#pragma once
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ui/change_protocol.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"
#include "tree/type_codes.h"

class TK_UDSSTable;
class TK_UDVector;

class TK_FrameRATabEdit : public TK_FrameRAEdit {
public:
  explicit TK_FrameRATabEdit(QWidget* owner = nullptr);
  ~TK_FrameRATabEdit() override;

  TK_FRAData* Data = nullptr;
  TK_UDSSTable* Table = nullptr;
  TK_SPLDataType ElemType;           // the template column's type
  std::vector<TK_UDVector*> ColVecs;  // per data column: its vector, nil for an added one
  std::string Prefix;
  TK_SPLDataType RecType;
  int ClassCode = 183;
  int32_t RowCount = 0;
  std::function<void()> OnStored;

  // Raises the assertion "Wrong column type code" when the table fixes
  // another element type than the template's; false (nothing shown) for a
  // template type that is no plain value.
  bool SetTable(TK_UDSSTable* table, const TK_RAFrModeFlags& modes, TK_SPLDataType templateType,
                const std::string& prefix, const std::string& recTypeName, int classCode);
  // The template: the table's fixed element type, else its first vector's,
  // else String.
  bool SetTableByTypeName(TK_UDSSTable* table, const TK_RAFrModeFlags& modes, const std::string& prefix,
                          const std::string& recTypeName, int classCode);
  // Adds count columns of the template type with the caption.
  void AddColumns(const std::string& caption, int32_t count);
  TK_UDVector* CreateColumnVector();
  // The table's vectors rebuilt in column order from the working copies.
  void StoreData();
  // Forgets the table (the data side's FreeContext calls it).
  void FreeContext() override;

private:
  p3::HRef var_ = 0;
};

class TK_FormUDVectorsTab : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDVectorsTab(QWidget* AParent = nullptr);
  TK_FrameRATabEdit* TabDataFrame = nullptr;
  QLineEdit* EdiColName = nullptr;
  QToolBar* ToolBar = nullptr;
  // "Правка" (a column added with the caption of EdiColName, the selected
  // columns deleted), "Вид" (the frame's rebuild), "Таблица" (OK, Cancel)
  QMenuBar* MenuBar = nullptr;
  QMenu *MnEdit = nullptr, *MnView = nullptr, *MnTable = nullptr;
  QAction* AddColA = nullptr;

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
};

TK_FormUDVectorsTab* K_UDVectorsTabForm();
// Edits the table; modal: whether it stored, else shown without waiting.
bool K_EditUDVectorsTab(TK_UDSSTable* table, const std::string& caption, const TK_RAFrModeFlags& modes,
                        const std::string& prefix, const std::string& recTypeName, int classCode,
                        TN_BaseForm* ownerForm, std::function<bool(void* sender, uint8_t code)> onApply,
                        bool modal = true);
