// TK_FrameERDBlockEdit: the editor frame of an extended data block. Besides
// the values, the row and column relations and the common links of a plain
// block, each axis may carry time stamps (an object or embedded) and an
// attribute list, and the block a common time stamp and block attributes.
// The frame works on private copies (objects are referenced), keeps the
// parts of one axis in line when the user leaves the page or sub-page he
// edited, and writes everything back in StoreBlock.
#pragma once
#include <QWidget>

#include <cstdint>
#include <string_view>
#include <vector>

#include "codes/ui/block_frame_base.h"
#include "platform/heap.h"

class QAction;
class QGroupBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class TK_FRAData;
class TK_FrameCSDBDataEdit;
class TK_FrameECDRel;
class TK_FrameRAEdit;
class TK_FrameSRAList;
class TK_FrameTStamps;
class TK_RArray;
class TK_TreeViewSelect;
class TN_UDBase;

class TK_FrameERDBlockEdit : public TK_FrameDBlockBase {
public:
  explicit TK_FrameERDBlockEdit(QWidget* owner = nullptr);
  ~TK_FrameERDBlockEdit() override;

  static constexpr TPage CDInfoPage = LinksPage;
  enum TSubPage : int32_t { RelationSub = 0, TimeSub = 1, AttrsSub = 2 };

  // One axis (rows or columns) of the block.
  struct TAxis {
    TN_UDBase* RelObj = nullptr;  // a relation object (its records not owned)
    TK_RArray* Rel = nullptr;     // the working relation
    bool RelOwned = false;
    TN_UDBase* TSObj = nullptr;  // a time-stamp object
    p3::HRef TS = 0;             // the working time stamps (owned unless TSObj)
    p3::HRef Attrs = 0;          // the working attribute list (always owned)
    int32_t Count = 0;           // lines of the matrix at the last page change
  };

  QTabWidget *RowsPageControl = nullptr, *ColsPageControl = nullptr;
  TK_FrameCSDBDataEdit* FrameERDBDataEdit = nullptr;
  TK_FrameTStamps *FrameRowsTStamps = nullptr, *FrameColsTStamps = nullptr;
  TK_FrameSRAList *FrameRowsAttrs = nullptr, *FrameColsAttrs = nullptr;
  TK_FrameRAEdit *FrameCTimeStamp = nullptr, *FrameCAttrs = nullptr;
  TK_FRAData *CTimeStampData = nullptr, *CAttrsData = nullptr;
  QGroupBox *GBRel = nullptr, *GBTime = nullptr, *GBAttrs = nullptr;
  QSplitter* Splitter = nullptr;
  QWidget* Splitter2 = nullptr;  // the handle between GBTime and GBAttrs
  QAction *SetColAttrs = nullptr, *SetRowAttrs = nullptr, *SetDBAttrs = nullptr, *SetColTS = nullptr,
          *SetRowTS = nullptr, *ClearColTS = nullptr, *ClearRowTS = nullptr, *ClearColAttrs = nullptr,
          *ClearRowAttrs = nullptr, *ClearDBAttrs = nullptr;
  // The attribute-type candidates: the block's, the rows', the columns'.
  TK_TreeViewSelect *DBAttrsSelect = nullptr, *RowsAttrsSelect = nullptr, *ColsAttrsSelect = nullptr;
  QToolButton* RebuildButton = nullptr;  // given by the form; its drop-down follows the current grid

  TAxis Cols, Rows;
  uint8_t ComTimeStamp[13] = {};  // the frame's copy, edited in place by FrameCTimeStamp
  p3::HRef ComAttrs = 0;           // the working block attributes
  int32_t PrevRowsSub = 0, PrevColsSub = 0;
  bool Changed = false;

  void SetBlock(TK_RArray* block);
  void StoreBlock();
  static TK_RArray* Stamps(const TAxis& a);
  static TK_RArray* AttrList(const TAxis& a);

  // Layout state in a section of the program's memory ini.
  void StateToMemIni(std::string_view section);
  void MemIniToState(std::string_view section);

  // The one change handler of the three page controls.
  void PageControlChange();
  void AddCDItemExecute() override;
  void SetColTSExecute() { SetTS(false); }
  void SetRowTSExecute() { SetTS(true); }
  void ClearColTSExecute() { ClearTS(false); }
  void ClearRowTSExecute() { ClearTS(true); }
  void SetColAttrsExecute() { SetAttrs(false); }
  void SetRowAttrsExecute() { SetAttrs(true); }
  void ClearColAttrsExecute() { ClearAttrs(false); }
  void ClearRowAttrsExecute() { ClearAttrs(true); }
  void SetDBAttrsExecute();
  void ClearDBAttrsExecute(bool byUser = true);
  // A new empty list of the chosen attribute type with count values per
  // attribute; null when nothing fits (the user was told why).
  TK_RArray* ChooseAttrType(TK_TreeViewSelect* select, int32_t count);

private:
  TAxis& Axis(bool rows) { return rows ? Rows : Cols; }
  QTabWidget* SubPages(bool rows) const { return rows ? RowsPageControl : ColsPageControl; }
  TK_FrameECDRel* RelFrame(bool rows) const { return rows ? FrameRowECDRel : FrameColECDRel; }
  TK_FrameTStamps* TSFrame(bool rows) const { return rows ? FrameRowsTStamps : FrameColsTStamps; }
  TK_FrameSRAList* AttrsFrame(bool rows) const { return rows ? FrameRowsAttrs : FrameColsAttrs; }
  int32_t AxisCount(bool rows) const;
  bool SubVisible(bool rows, int32_t sub) const;
  void OwnChange();
  void ShowData();
  void ShowRel(bool rows, bool fixed);
  void ShowTS(bool rows, bool fixed);
  void ShowAttrs(bool rows, bool storeFirst, int32_t count, bool fixed);
  // The part on a structure sub-page present or not: its commands, its
  // sub-page and the axis's structure page (shown while any part is).
  void ShowPresence(bool rows, int32_t sub, bool present, QAction* set, QAction* clear);
  void DropRel(bool rows);
  void DropTS(bool rows);
  void DropAttrs(bool rows);
  void PutCDRel(bool rows, TN_UDBase* chosen, TK_UDRArray* ra, TK_UDCDIM* d) override;
  void ClearCDRel(bool rows) override;
  void SetTS(bool rows);
  void ClearTS(bool rows);
  void SetAttrs(bool rows);
  void ClearAttrs(bool rows);
  void ShowDBAttrs();
  void SetRebuildMenu();
  // Matrix lines and the axis's other parts rebuilt by a shown order;
  // skip: 0 none, 1 the relation, 2 the stamps, 3 the attributes.
  void Reorder(bool rows, std::vector<int32_t> order, int32_t oldCount, int32_t skip);
  // The edits of a structure sub-page carried over; true when reordered.
  bool LeaveSub(bool rows, int32_t sub);
  // The value grid's edits carried to lists of axes described by them only.
  void LeaveData();
  bool inPageChange_ = false;
};
