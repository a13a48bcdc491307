// The atlas archive writer behind the script routine "CreateQzAtlasArchive":
// a text archive of the current archive whose user root holds exactly the
// given objects, with the captions of web folders and window groups
// prepared for publishing. The archive in memory is left as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tree/objects.h"

// Scans root (and root itself with visitRoot) for web folders and window
// groups (system types 10 and 15). Each one's alias becomes the first text
// field of its record. A window group (class 191) also gets the visual
// flags 0x8800, image 25 and, as information text, its description (third
// text field) with every "<br>" (any case) as four blanks, wrapped at 80
// characters; any other found object image 30 and the information text
// 'Раздел "<name>"'.
void K_PrepWebGroupsCaptions(TN_UDBase* root, bool visitRoot = false);

// Writes the current archive as a text archive (fileName: macros expanded
// here) with the user root holding objs[0..count) in order and nothing
// else, captions prepared, with the archive's information text. The
// archive is serialised first and loaded back afterwards, the after-load
// hook run, so the archive in memory ends as it began, also when the write
// fails; a failure (no current archive or user root, the user root or an
// object above it among objs, a file that cannot be written) then raises
// p3::Exception with the reason.
void K_CreateQzAtlasArchive(const std::string& fileName, TN_UDBase* const* objs, int32_t count);

// Installs the writer into the script routine "CreateQzAtlasArchive"; a
// failure becomes a run-time error of the script.
void K_InstallQzAtlasArchiveWriter();
