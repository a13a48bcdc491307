// TK_FrameDBlockBase: what the plain (TK_FrameCSDBlockEdit) and the extended
// (TK_FrameERDBlockEdit) data-block editor frames have alike: the page control
// with the values page, the common-links grid and the relation commands, the
// working matrix and links with their loading and storing, and the relation
// choice. Each frame builds its own structure pages between them.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/heap.h"

class QAction;
class QPushButton;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;
class TK_FRAData;
class TK_FrameCSDBDataEdit;
class TK_FrameECDRel;
class TK_FrameRAEdit;
class TK_RArray;
class TK_UDCDIM;
class TK_UDRArray;
class TN_UDBase;

class TK_FrameDBlockBase : public QWidget {
public:
  ~TK_FrameDBlockBase() override;

  // The pages of both frames; the last holds the common links.
  enum TPage : int32_t { DataPage = 0, RowsPage = 1, ColsPage = 2, LinksPage = 3 };

  QTabWidget* PageControl = nullptr;
  QLineEdit* EdElemType = nullptr;
  TK_FrameECDRel *FrameRowECDRel = nullptr, *FrameColECDRel = nullptr;
  TK_FrameRAEdit* FrameCDIRefs = nullptr;
  TK_FRAData* CDIRefsData = nullptr;
  QAction *AddCDItem = nullptr, *RebuildCurFrame = nullptr, *TranspCurFrame = nullptr, *SetColCDRel = nullptr,
          *SetRowCDRel = nullptr, *ClearColCDRel = nullptr, *ClearRowCDRel = nullptr;
  std::string ColsCaption, RowsCaption;  // the structure pages' captions at creation

  TK_RArray* Block = nullptr;    // the block shown (not owned)
  TN_UDBase* SelRoot = nullptr;  // where choices start; the current archive when null
  int32_t PrevPage = 0;
  std::function<void()> OnOuterChange;

  void SetOnDataChange(std::function<void()> method);
  TK_RArray* Matrix() const;
  TK_RArray* CDIRefs() const;

  virtual void AddCDItemExecute() = 0;
  void RebuildCurFrameExecute();
  void TranspCurFrameExecute();
  void SetColCDRelExecute() { SetCDRel(false); }
  void SetRowCDRelExecute() { SetCDRel(true); }
  void ClearColCDRelExecute() { ClearCDRel(false); }
  void ClearRowCDRelExecute() { ClearCDRel(true); }

protected:
  // The page control with the values page (a tool bar with the value grid's
  // actions named by valueTools) and the commands, their captions given for
  // choosing and removing the column (row) relation; the Set commands start
  // disabled. A frame adds its structure pages and its links page after.
  TK_FrameDBlockBase(QWidget* owner, const char* setCols, const char* setRows, const char* clearCols,
                     const char* clearRows, std::initializer_list<const char*> valueTools);

  // Asks for a relation object or a dimension for the rows (columns) and
  // gives a fitting choice to PutCDRel.
  void SetCDRel(bool rows);
  // The chosen relation object (ra) or a new relation over dim becomes the
  // rows' (columns') relation.
  virtual void PutCDRel(bool rows, TN_UDBase* chosen, TK_UDRArray* ra, TK_UDCDIM* dim) = 0;
  virtual void ClearCDRel(bool rows) = 0;

  // The common-links grid on parent under a bar of "+" (AddCDItem) and "-"
  // (deletes the current link) buttons, laid out in lay.
  void AddLinksGrid(QWidget* parent, QVBoxLayout* lay);
  // A grid named gridName on parent under a bar of "+" and "-" buttons
  // (named plusName and minusName), laid out in lay; a click on a button
  // triggers the grid's action named plusAction (minusAction) when given;
  // the "+" button in *plus when asked.
  static TK_FrameRAEdit* AddButtonedGrid(QWidget* parent, QVBoxLayout* lay, const char* gridName,
                                         const char* plusName, const char* minusName, const char* plusAction,
                                         const char* minusAction, QPushButton** plus = nullptr);
  // Runs a command's method guarded when the action is triggered.
  void Guard(QAction* a, std::function<void()> run);
  void OuterChange();
  // The structure pages' tabs with their captions at creation, or swapped.
  void ResetStructureCaptions();
  void SwapStructureCaptions();

  // The working matrix: a copy of the block's values in its element type,
  // whose name the type line shows.
  TK_RArray* LoadValues(const TK_RArray* block);
  // A new block without a row relation starts with one initialised row;
  // true when it was added.
  bool AddFirstRow(const TK_RArray* block, const TK_RArray* rowsRel);
  // After the value grid was shown: a grid showing fields as rows counts as
  // transposed.
  void NoteTransposed();
  // The working links from the block's fixed relation, shown in their grid.
  void LoadLinks(const TK_RArray* block);
  // The links with a dimension to the block's fixed relation (removed when
  // there are none).
  void StoreLinks();
  // The working matrix back to the block.
  void StoreValues();
  // The matrix brought to count rows (rows false: columns, at least one).
  void ResizeAxis(bool rows, int32_t count);

  // The relation in a block attribute: an object's records (when checkObj,
  // only those of a relation layout) or a private copy of an embedded one.
  static void LoadRelation(p3::HRef ref, bool checkObj, TN_UDBase*& obj, TK_RArray*& rel, bool& owned);
  // The relation frame forgets it, a private copy is released.
  static void DropRelation(TK_FrameECDRel* frame, TN_UDBase*& obj, TK_RArray*& rel, bool& owned);
  // A one-column relation over dim whose count tuples name its first elements.
  static TK_RArray* DimRelation(TK_UDCDIM* dim, int32_t count);
  static void ReleaseSlot(p3::HRef& slot);

  TK_FrameCSDBDataEdit* values_ = nullptr;  // the value grid (each frame names it too)
  p3::HRef matrix_ = 0, cdiRefs_ = 0;
  bool transposed_ = false;  // the value grid shows fields as rows
};
