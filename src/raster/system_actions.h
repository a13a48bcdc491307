// The system, reference and file action procedures: clearing, showing and
// timing (SysActions1), the test signals (SysActions2, DebAction1),
// re-pointing references (ReplaceRefs), packing a file (VFileCodec), a
// picture as GIF (CreateGif) and the folder listing (FileActions). Run by
// action components through the named-procedure list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "raster/action_args.h"

// The file's procedures by name, for the action-procedure list.
extern const std::vector<TN_ActProcName> N_SystemActionProcs;

void N_SysActions1(TN_ActArgs& A);
void N_SysActions2(TN_ActArgs& A);
void N_DebAction1(TN_ActArgs& A);
void N_ReplaceRefs(TN_ActArgs& A);
void N_VFileCodec(TN_ActArgs& A);
void N_CreateGif(TN_ActArgs& A);
void N_FileActions(TN_ActArgs& A);

// VFileCodec's buffer: the source's size plus this margin, and never less
// than the compressor's bound, so that no source fails for want of room.
// Tests lower the margin to show the bound at work.
extern int32_t N_VFileCodecMargin;
// The buffer size VFileCodec gives a source of Size bytes.
int32_t N_VFileCodecBufSize(int32_t Size);

// One line of the folder listing (without the line end): the padded name,
// the size column and the date column as Flags ($1, $2, $4, $10) ask.
// NameWidth is the length of the longest name of the listing.
std::string N_DirContentLine(const std::string& Name, int32_t NameWidth, int64_t Size, double DateTime, int32_t Flags);
