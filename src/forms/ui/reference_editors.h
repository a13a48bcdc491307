// Cell editors that choose a data-tree object in the tree selection
// window: any object ("RAFUDRef"), objects of listed classes ("RAFUDRefF"),
// record-array objects of listed types ("RAFUDRARef"), and the variant-array
// editor that either copies the array of the referenced object into the
// field or chooses a record-array object to reference. The projection
// editors of the codes layer derive from TK_RAFUDRefEditor.
#pragma once
#include <memory>
#include <string>

#include "forms/field_cells.h"
#include "tree/subtree_scan.h"

class TK_UDTreeSelect;

// Parameters: an optional integer (non-zero shows the selection window's
// tool bar), the root path ("@:" the global root, "*" none), then what a
// descendant reads (SetFilterParams).
class TK_RAFUDRefEditor : public TK_RAFEditor1 {
public:
  TK_RAFUDRefEditor();
  ~TK_RAFUDRefEditor() override;
  void SetContext(std::string_view params) override;
  bool Edit(void* data) override;
  // The root: the object at the path (not for "@:"), else the current
  // archive, else the global root for "@:" and the archives root otherwise.
  TN_UDBase* Root();
  // A root given by the host form instead of the path (null: the path again).
  void SetRootObj(TN_UDBase* ARoot) {
    rootResolved_ = ARoot != nullptr;
    root_ = ARoot;
  }

  TK_UDFilter Filter;
  std::unique_ptr<TK_UDTreeSelect> TreeSelect;
  std::string RootPath;
  bool ShowToolBar = false;
  // Where the selection starts when the field holds no object (the
  // variant-array editor sets the frame's edited object).
  TN_UDBase* StartObj = nullptr;

protected:
  virtual void SetFilterParams(TK_RAFParamTokens& tokens) {}

private:
  bool rootResolved_ = false;
  TN_UDBase* root_ = nullptr;
};

// Every further parameter is a class tag; only objects of those classes.
class TK_RAFUDRefEditor1 : public TK_RAFUDRefEditor {
public:
  TK_RAFUDRefEditor1() { ClassName = "TK_RAFUDRefEditor1"; }

protected:
  void SetFilterParams(TK_RAFParamTokens& tokens) override;
};

// Every further parameter is a type name ("arrayof " and "varrayof "
// allowed); only record-array objects of those types.
class TK_RAFUDRARefEditor : public TK_RAFUDRefEditor {
public:
  TK_RAFUDRARefEditor() { ClassName = "TK_RAFUDRARefEditor"; }

protected:
  void SetFilterParams(TK_RAFParamTokens& tokens) override;
};

// A variant-array field: the array of the record-array object it holds is
// copied into it; holding none, a record-array object of the field's
// element type is chosen to reference.
class TK_RAFVArrayEditor : public TK_RAFEditor1 {
public:
  TK_RAFVArrayEditor() { ClassName = "TK_RAFVArrayEditor"; }
  ~TK_RAFVArrayEditor() override;
  bool Edit(void* data) override;
  TK_RAFUDRARefEditor* Inner = nullptr;  // owned, made on the first choice
};
