// TK_FRAData: the data side of a record-array grid frame. A host hands it a
// value (a record, or the variable that holds a record array) with its type;
// it chooses the view (single record, records, attributes, matrix), builds
// the columns, keeps a working copy the grid edits, points the frame's cells
// into it and stores the copy back on request. Used by every grid host.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/frame_descriptions.h"
#include "forms/grid_frame_core.h"
#include "tree/record_lists.h"

class TK_FRAData {
public:
  explicit TK_FRAData(TK_FrameRAEditCore* frame);
  virtual ~TK_FRAData();
  TK_FRAData(const TK_FRAData&) = delete;
  TK_FRAData& operator=(const TK_FRAData&) = delete;

  int32_t ElemCount = 0;
  TK_RArray* WorkData = nullptr;  // owned; null when editing in place
  void* DataPtr = nullptr;        // the record, or the variable holding the array
  void* CurData = nullptr;        // DataPtr, or the array's attributes block
  TK_RAFrModeFlags Modes;
  std::string Caption;
  TK_SPLDataType DataType;
  TK_SPLDataType ElemType;  // its array bit: the records are array elements
  TK_RAFrDescr FrDescr;     // owned
  TK_RAFCArray Columns;     // owned, with their viewers and editors
  TK_FrameRAEditCore* Frame;
  std::function<void()> OnDataSaved;
  std::vector<int32_t> RowColorInds;
  std::vector<std::string> RowCaptions, ColCaptions;
  uint8_t InPlace = 0;
  uint8_t CopyMode4 = 1;
  uint8_t OwnDescrObj = 0;
  uint8_t KeepEmpty = 0;
  uint8_t FreeEmptyUntyped = 0;
  uint8_t NoFirstRecord = 0;
  uint8_t AttrsView = 0, NoType = 0, NoOwnDescr = 0, MatrixView = 0, VarRef = 0;
  TN_UDBase* DescrObj = nullptr;  // released by FreeContext when OwnDescrObj

  void FreeContext();
  void SetOnDataChange(std::function<void()> method);
  void SetOnDataSaved(std::function<void()> method) { OnDataSaved = std::move(method); }

  // ---- preparing ----
  void PrepFrameByFields(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, uint32_t typeFlagsMask,
                         uint32_t typeFlagsValue, const std::vector<int32_t>& fieldInds, const TK_RAFrDescr* frDescr,
                         const std::string& caption, const std::string& valueCaption, TK_SPLDataType type,
                         void* data);
  void PrepFrameByFDObj(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, uint32_t typeFlagsMask,
                        uint32_t typeFlagsValue, int32_t groupMask, TN_UDBase* descrObj, const std::string& caption,
                        TK_SPLDataType type, void* data);
  void PrepFrameByFDTypeName(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, uint32_t typeFlagsMask,
                             uint32_t typeFlagsValue, int32_t groupMask, const std::string& fdTypeName,
                             const std::string& caption, TK_SPLDataType type, void* data);
  void PrepMatrixFrameBySimpleType(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add,
                                   const TK_RAFrDescr* frDescr, const std::string& caption, TK_SPLDataType type,
                                   void* data);
  // The column-elements view (an array of named arrays whose attributes name
  // its description type): without a value only a message.
  void PrepFrameByRAAttrs(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, TK_SPLDataType descrType,
                          int32_t rowCount, const std::string& caption, void* data);
  void SetNewData(void* data);
  // The final preparation again, after a host replaced the columns: the
  // frame's grid, the working copy and the cells' pointers.
  void PrepFrame();

  // ---- reading and storing ----
  void* GetCurElemPtr();
  void* GetCurFieldPtr();
  void* GetCurWorkElemPtr();
  // False when it marked the current archive changed.
  bool StoreData(bool byFrame = false);

  // ---- the frame's add handlers ----
  void AddElems(int32_t count);
  void AddMatrixRows(int32_t count);
  void AddMatrixCols(int32_t count);

  // ---- the column-elements view: a list of named arrays, one per column ----
  uint8_t ColElemsView = 0;
  uint8_t ColElemsGrow = 0;         // the column arrays grow by records
  int32_t ColElemRows = 0;          // records shown
  int32_t AddIndex = -1;            // the description chosen for adding
  std::vector<int32_t> AddList;     // descriptions still free for adding
  std::string AddCaption;           // the choice's caption (empty: the default)
  TK_TreeViewSelect* AddSelect = nullptr;  // the choice, kept while columns are added
  TK_RArray* ColDescrs = nullptr;   // "Columns" of the description object (not owned)
  std::vector<int32_t> ColDescrInds;  // each column's description
  std::vector<int32_t> ColItemInds;   // each column's item of the list (working copy)
  // The frame's handlers of this view.
  void AddColElems(int32_t count);
  void SelectColToAdd(int32_t& count);
  void DelColElems(int32_t first, int32_t count);
  void AddColElemRows(int32_t count);

private:
  std::vector<std::pair<TN_UDBase*, int32_t>> addItems_;  // the choice's items and their descriptions
  TK_RArray* ColElemList() const;
  void PointColElemCells();
  void StoreColElems(const std::vector<int32_t>& rows);
  void DropAddSelect();

private:
  void GrowAndPoint(int32_t rows, const std::function<void()>& point);
  bool SetDataInfo(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, const std::string& caption,
                   const std::string& valueCaption, TK_SPLDataType type, void* data);
  bool PrepWorkData();
  void PointCells();
  TK_RArray* CurArray() const;  // the edited array (records or matrix views)
  TK_SPLDataType RecType() const;  // ElemType without the array bit
  TK_RArray* CreateDataArray(int32_t count) const;
  TK_RAFrModeFlags skip_, add_;
};
