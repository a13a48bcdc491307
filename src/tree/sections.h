// Separately stored sub-trees (sections): a root object stays in its
// archive, marked ObjFlags 0x20 with its file name in ObjInfo, while its
// contents live in a file of their own. The rule of which contents are
// inline (shared by the binary and the text writers and readers), the load
// queue, the change marks that decide what a save writes, the saving of
// changed sections before their archive, the general file save
// (SaveTreeToFile) and the objects of the "Files" root.
//
// Mode word bits (operation flags 14 and up) used here:
//   bit 0 (14) no queueing of sections on load (set while sections are saved)
//   bit 1 (15) sections marked on-demand (0x100) are queued too
//   bit 2 (16) every section's contents inline, no section files
//   bit 3 (17) saving: every section marked inline (0x200) and written inline
//   bit 4 (18) saving: changed sections are not moved inline
//   bit 5 (19) saving: inline sections lose 0x200 and go to their own files
//   bits 6,7 (20,21) No / Yes to all for read-only sections
//   bits 8,9 (22,23) No / Yes to all for empty sections
//   bit 10 (24) saving: every section is saved to its file, changed or not
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tree/objects.h"

enum : uint32_t {
  K_smNoSLSLoad = 0x1,
  K_smLoadOnDemand = 0x2,
  K_smAllInline = 0x4,
  K_smMarkInline = 0x8,
  K_smKeepChangedApart = 0x10,
  K_smInlineToFiles = 0x20,
  K_smAllSectionsToFiles = 0x400,
};

// The "Files" root: one child per file opened by name (set by the
// environment start-up; file objects need it).
extern TN_UDBase* K_FilesRootObj;

// True when obj is a section whose contents are not in the enclosing file;
// such an object is also queued for loading (unless the mode says not to).
// Writers call it before writing an object's children block; readers after
// reading its entry. For a section read or written inline it writes the
// "joined" log line (save: true for a writer).
bool K_JoinedContentsElsewhere(TN_UDBase* obj, bool save);

// The queue of the running load (nullptr outside loads).
using TK_UDList = std::vector<TN_UDBase*>;
// A new queue for one load; the enclosing load's queue is put back at the
// end of the scope.
struct TK_SLSQueueScope {
  TK_SLSQueueScope();
  ~TK_SLSQueueScope();
  TK_SLSQueueScope(const TK_SLSQueueScope&) = delete;
  TK_SLSQueueScope& operator=(const TK_SLSQueueScope&) = delete;
  TK_UDList* prev;
  TK_UDList queue;
};
TK_UDList* K_SLSLoadQueue();
// Texts of sections that failed to load in the outermost load (with their roots).
struct TK_SLSError {
  TN_UDBase* Root;
  std::string Text;
};
std::vector<TK_SLSError>& K_SLSErrorList();

// The files of the loads running now, outermost first. Each archive loader
// enters its file for the whole load (sections included); a file already
// loading (same full path, links resolved) or one nested deeper than
// K_MaxSectionFileNesting raises TK_LoadUDFileError naming the file, so
// sections whose files name each other end as a section that cannot be read.
constexpr int K_MaxSectionFileNesting = 64;
struct TK_LoadingFileScope {
  explicit TK_LoadingFileScope(std::string_view fileName);
  ~TK_LoadingFileScope();
  TK_LoadingFileScope(const TK_LoadingFileScope&) = delete;
  TK_LoadingFileScope& operator=(const TK_LoadingFileScope&) = delete;
};

// Loads the queued sections of the running load (called by FinishTreeLoad).
void K_LoadSLSQueue(TN_UDBase* root);
// Shows the sections that failed in the outermost load and empties the list.
void K_ShowSLSErrors();
// Lists the sections of the owned sub-tree of obj (every object with 0x20).
void CollectJoinedSubTrees(TN_UDBase* obj, TK_UDList& list);
void K_AddSLSRootItems(TN_UDBase* obj, TK_UDList& list);

// Loads one section from its file (ObjInfo expanded); raises the loader's
// errors. A binary file that is missing while its ".sdt" copy exists loads
// the copy. A file whose reading stopped on an error leaves the section
// empty and raises TK_LoadUDFileError saying the file is damaged.
void LoadJoinedSubTree(TN_UDBase* root);
// Saves the changed sections of a tree before the tree itself.
void SaveJoinedSubTrees(TN_UDBase* archRoot);
// Saves a tree as an archive file: binary (and with operation flag 8 a
// ".sdt" copy) or text, the old file kept as the "~" backup.
void SaveTreeToFile(TN_UDBase* root, TN_UDBase* archRoot, std::string_view fileName, bool asText, uint32_t mode,
                    std::string_view archInfo, bool withArchInfo);

// ---- change marks ----
void K_MarkChanged(TN_UDBase* obj, bool section);
// flags 1: the owned sub-tree too; 4: every parent of a shared object in the
// current archive too.
void K_SetChangeSubTreeFlags(TN_UDBase* obj, int flags);
void K_MarkSectionInline(TN_UDBase* obj);

// ---- file objects ----
TN_UDBase* K_FindFileObj(std::string_view fileName);
void K_InitFileObj(TN_UDBase* obj, std::string_view fileName);
TN_UDBase* K_GetFileObj(std::string_view fileName);
void K_SaveFileObj(TN_UDBase* obj);
void K_CloseFileObj(TN_UDBase* obj);
void K_SaveAllFileObjs();
void K_CloseAllFileObjs();

// Saves a tree as a text archive file through the text archive writer
// (TK_UDArchiveHooks::SaveTextFile); without one raises p3::EFCreateError.
void K_UDSaveTextFile(TN_UDBase* root, std::string_view fileName, uint32_t mode, std::string_view archInfo);
