// Atlas web windows and window layouts: the tree of sections, diagram and
// table windows, window groups, HTML windows, the site, and the layout of
// browser windows, frame sets and frames; their part of the logical
// sub-tree (what each holds and what it does to its record when children
// come, go or move) and the HTML FRAMESET / FRAME writers. The importers
// create these objects, the web-site builder reads them.
//
// Record fields read and written here (byte offsets):
//   common window fields  0 caption, 4 second caption, 8 title, 16 window
//                         identifier, 20 group text (HTML-vector windows:
//                         8 bytes later, after values and subspace)
//   TK_QzVWFrame          0 name, 4 margin height, 8 margin width,
//                         12 flags (1 no border, 2 no resize), 16 scrolling
//                         (1 yes, 2 no)
//   TK_QzVWFrameSet       0 flags (1 no border, 2 rows), 4 child sizes, 24 name
//   TK_QzVWindow          0 name
//   TK_QzWebFolder        0, 4 captions, 8 caption mode, 12 child captions
//   diagram / table       28 subspace, 32 section kind, 40 sections
//                         (caption, kind, element captions)
//   TK_QzWebWinGroup      8 description, 16 elements (text, window id)
//   TK_QzWebVTreeWin      0, 4 captions, 8 title, 28 and 32 references
//   TK_QzWebSite          0 and 4 references, 24 title, 32 start window id
#pragma once
#include <cstdint>

#include "atlas/data_objects.h"
#include "atlas/system_types.h"
#include "codes/data_vectors.h"
#include "platform/strings.h"
#include "tree/record_object.h"

// Base of the web windows: takes nothing; deletes, moves and edits its
// logical entries as they are.
class TK_UDQzWBase : public TK_UDRArray {
public:
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
  static const TN_UDClassRef ClassRef;

  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool DeleteFromSubTree(const TN_DirEntryPar& entry) override;
  bool DeleteSubTreeChild(int index) override;
  bool CanMoveSubTreeChilds() override { return true; }
  bool CanEditSubTreeChild(int) override { return true; }
  int MoveSubTreeChilds(int dest, int src, int count) override;
  bool CanAddChildOfClass(int sysType) override { return false; }
  bool CanAddChild(const TN_UDBase* obj) override;

protected:
  // Called after entry index was deleted (count: entries before), after
  // entries moved, so that record arrays kept parallel to the children follow.
  virtual void ChildDeleted(int index, int countBefore) {}
  virtual void ChildsMoved(int dest, int src, int count) {}
  // The add of a tree window and a site: links or clones the object by the
  // copy flags, replaces entry 0 or adds, names a new copy. Nil when refused.
  TN_UDBase* AddAsEntry0(const TN_DirEntryPar* entry, int flags);
};

// The window layout: a folder that takes windows only.
class TK_UDQzVWLayout : public TK_UDQzFolder {
public:
  N_UD_CLASS(TK_UDQzVWLayout)
  TK_UDQzVWLayout();
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdVWindows; }
};

class TK_UDQzVWFrame : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzVWFrame)
  TK_UDQzVWFrame();
  // Writes the frame as HTML lines; placeholder: a src page showing the name.
  virtual void AddFrameHTML(p3::TStringList& lines, bool placeholder);
};

class TK_UDQzVWFrameSet : public TK_UDQzVWFrame {
public:
  N_UD_CLASS(TK_UDQzVWFrameSet)
  TK_UDQzVWFrameSet();
  void AddFrameHTML(p3::TStringList& lines, bool placeholder) override;
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override;

protected:
  void ChildDeleted(int index, int countBefore) override;
  void ChildsMoved(int dest, int src, int count) override;
};

class TK_UDQzVWindow : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzVWindow)
  TK_UDQzVWindow();
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdVWFrameSets; }
};

class TK_UDQzWFolder : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWFolder)
  TK_UDQzWFolder();
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override;

protected:
  void ChildDeleted(int index, int countBefore) override;
  void ChildsMoved(int dest, int src, int count) override;
};

class TK_UDQzWVTreeWin : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWVTreeWin)
  TK_UDQzWVTreeWin();
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdWebFolder; }
};

// Diagram and table windows: one section per table.
class TK_UDQzWMSTabWin : public TK_UDQzWBase {
public:
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
  static const TN_UDClassRef ClassRef;
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override { return sysType == K_msdBTables; }

protected:
  void ChildDeleted(int index, int countBefore) override;
  void ChildsMoved(int dest, int src, int count) override;
};

class TK_UDQzWLDiagramWin : public TK_UDQzWMSTabWin {
public:
  N_UD_CLASS(TK_UDQzWLDiagramWin)
  TK_UDQzWLDiagramWin();
};

class TK_UDQzWTableWin : public TK_UDQzWMSTabWin {
public:
  N_UD_CLASS(TK_UDQzWTableWin)
  TK_UDQzWTableWin();
};

class TK_UDQzWWinGroup : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWWinGroup)
  TK_UDQzWWinGroup();
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override;

protected:
  void ChildDeleted(int index, int countBefore) override;
  void ChildsMoved(int dest, int src, int count) override;
};

class TK_UDQzWHTMWin : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWHTMWin)
  TK_UDQzWHTMWin();
};

class TK_UDQzWSite : public TK_UDQzWBase {
public:
  N_UD_CLASS(TK_UDQzWSite)
  TK_UDQzWSite();
  bool AddChildToSubTree(const TN_DirEntryPar* entry, int flags = 0) override;
  bool CanAddChildOfClass(int sysType) override;
};

// A vector of HTML texts or file names, one per element of its subspace
// (types 20 and 21; its common window fields start at byte 8).
class TK_UDQzWVHTMWin : public TK_UDVector {
public:
  N_UD_CLASS(TK_UDQzWVHTMWin)
  TK_UDQzWVHTMWin();
  bool DeleteFromSubTree(const TN_DirEntryPar& entry) override;
};

// Types 8, 9, 10, 12 to 15 and 18 to 21.
bool K_IsWebWindowSysType(int type);
// Names of the layout's windows, then of every frame inside their frame sets
// (recursively), each with the window or the frame as object; with
// mapToTop a frame's object is the window's first-level frame set holding it.
void K_GetLayoutWinNames(TN_UDBase* layout, p3::TStringList& names, bool mapToTop);
// Registers the window classes (codes 176, 188 to 197, 203).
void K_RegisterQzWindowClasses();
