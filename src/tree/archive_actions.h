// The archive commands of a main window as plain functions: create, open,
// save, save as, save all, close one or all archives with the question to
// save, select, undo and redo, and which of the commands are enabled. The
// windows' action frame and the script routines ("OpenCurArchive",
// "SaveCurArchive", ...) call these; questions go through the platform's
// message interface (batch runs answer the safe "No" / "Cancel").
//
// State: the current archive (K_CurArchive) under K_ArchsRootObj and the
// settings below, one set per process (TK_ArchActs). Every step that the
// window frame would report goes to the info watch:
//   "New archive was created", "<alias> was opened", "<alias> was saved",
//   "<alias> is current".
#pragma once
#include <cstdint>
#include <string>

#include "tree/objects.h"

// The settings of the commands that the frame changes; its events and the
// Save As question are TK_ArchActsHooks (tree/hooks.h).
struct TK_ArchActs {
  // Save mode of the next saves when set (the frame's "save with sections"
  // variants: 8 joined, 160 without, 1280 with all sections); else 0x30.
  bool UseSaveMode = false;
  uint16_t SaveMode = 0;
  // Set by K_ArchActSaveAll while it runs: unchanged whole archives save
  // only their changed sections.
  bool SaveAllFlag = false;
  // The two texts around an archive's alias in the question to save.
  std::string SaveQuestionBefore = "Save changes in ";
  std::string SaveQuestionAfter = "?";
};
TK_ArchActs& K_ArchActs();

// CreateArchive: a new archive "Untitled.sdb" becomes current (new, not
// changed); the "InitArchive" file of ini section "Application" is loaded
// into it unless SkipInitArchive (the frame passes the Ctrl key). A failed
// load shows "Не удалось открыть инициализирующий архив" with the file name.
// Then the first undo state and K_ArchActUpdate. Answers the archive.
TN_UDBase* K_ArchActCreate(bool SkipInitArchive = false);

// Open: K_OpenArchive (FileName, Mode) - an archive of that file already
// open becomes current, else it is loaded into a new current archive; then
// the report, K_ArchActUpdate and OnAfterOpen. An empty FileName (a
// cancelled dialog) does nothing and answers false.
bool K_ArchActOpen(const std::string& FileName, uint32_t Mode = 0);

// Save: the current archive. A new archive (never saved) goes to Save As;
// otherwise K_SaveArchive with the save mode (0x30 unless UseSaveMode); on
// success the changed mark is cleared and "<alias> was saved" reported.
// OnAfterSave gets the result. False without a current archive.
bool K_ArchActSave();

// Save As: FileName names the new file; empty asks AskSaveAsName (no asker,
// or cancelled: false). The archive is renamed after the file and is no
// longer new; when the file exists, the overwrite question decides: refused,
// the archive stays marked new (the next Save asks again instead of
// overwriting that file) and nothing is saved (false).
bool K_ArchActSaveAs(const std::string& FileName = {});

// Save As with a save mode for this one save (8, 160 or 1280).
bool K_ArchActSaveAsWithMode(uint16_t Mode, const std::string& FileName = {});

// Every changed archive in order, each made current for its save; the
// previous current archive comes back.
void K_ArchActSaveAll();

// The question to save changed archives: Archive alone, or every archive
// (with "Yes to all" / "No to all"). False after Cancel, or when a save the
// answer asked for did not happen (then nothing further is asked).
bool K_ArchActCheckSave(TN_UDBase* Archive = nullptr);

// Close: the current archive after the question to save (false: cancelled);
// the archive at the same place, else the last one, becomes current.
bool K_ArchActClose();
// Close all: every archive after the question (false: cancelled).
bool K_ArchActCloseAll();

// Select: Archive (an archive under K_ArchsRootObj) becomes current.
bool K_ArchActSelect(TN_UDBase* Archive);

// Undo / Redo of the current archive.
void K_ArchActUndo();
void K_ArchActRedo();

// After the current archive changed: the after-load step of the current
// archive, "<alias> is current" and OnUpdate.
void K_ArchActUpdate();

// Which commands are enabled now.
struct TK_ArchActsEnabled {
  bool Save = false;       // save, save as, close, export, the code-space editors
  bool SelectCur = false;  // select, close all: more than one archive
  bool SaveAll = false;    // a changed archive exists
  bool Merge = false;
  bool Undo = false, Redo = false, AddUndoState = false;
};
TK_ArchActsEnabled K_ArchActsEnabled();
