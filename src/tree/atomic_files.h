// The one way the data tree writes a file (binary and text archives,
// separately stored sub-trees, undo files, the SPL binary file): the whole
// content goes to a temporary file in the target's folder; only when it is
// complete does the old file become the "~" backup and the new one take its
// name; the previous backup is replaced last. A failure at any step leaves
// the old file and its backup as they were and no temporary file behind.
// Temporary names carry the writing process's id, and each save removes
// those of its own file left by processes that no longer run (killed saves).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/files.h"

// Writes the file through write (which puts the whole content into the
// stream). Raises the failure's exception (EWriteError, EFCreateError, or
// whatever write raised); the old file is then unchanged. With backup the
// previous version stays as K_BackupFileName of the target.
void K_UDWriteFileSafe(std::string_view fileName, const std::function<void(p3::TStream&)>& write,
                       bool backup = true);

// Test seam: the step-th step of the following safe writes fails with
// EWriteError (a step is one write into the file, closing the temporary
// file, making the backup, or the final rename); 0 turns it off. Answers the
// number of steps taken since the last call.
int32_t K_UDSetFileFaultStep(int32_t step);

// True while a process of that id runs (or exists under another user).
bool K_ProcessRuns(long pid);
// The id of the process that wrote a temporary file of the save of
// fileName (system name without folder) named entryName; 0 when the entry is
// none of them.
long K_SaveTemporaryOwner(std::string_view fileName, std::string_view entryName);
