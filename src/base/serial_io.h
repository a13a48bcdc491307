// What the two serialisation buffers (tagged text, binary) share: the load
// error class, the process-wide text save flags, and the calls through which
// the buffers reach files and the progress display: the serial-buffer table
// (TK_SBufHooks in base/hooks.h) or, for what it leaves empty, disk files
// (bare or data-file containers) and the global progress caller.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/data_file.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

// Every load error of the data tree, its archives and its buffers.
class TK_LoadUDDataError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Text save flags: one 16-bit word for the whole process. The text buffer
// reads the three bits below; the other bits belong to the writers that use
// the buffer. The archive writers set the word for one save and restore it.
extern uint16_t K_TextModeFlags;
constexpr uint16_t K_TextModeFlagsDefault = 0x01B4;
enum : uint16_t {
  K_txmAttrOnNewLine = 0x0002,  // every attribute begins a new line
  K_txmNoBlankLines = 0x0004,   // NewLine does nothing on a line holding only its indentation
  K_txmNoLineBreaks = 0x0800,   // NewLine does nothing at all
};

// File and progress access of the buffers: each call goes to its member of
// the serial-buffer table (see TK_SBufHooks for what each does), or, when
// that is empty, to the disk file (names through K_ExpandFileName) or to
// N_PBCaller (nothing without it).
bool K_SBufLoadStrings(p3::TStringList& Lines, std::string_view FileName);
void K_SBufSaveStrings(const p3::TStringList& Lines, std::string_view FileName);
bool K_SBufOpenRead(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter);
bool K_SBufReadAll(std::string_view FileName, TK_DFile& DFile, void* Buffer);
void K_SBufWriteAll(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size);
void K_SBufProgressStart(double Maximum);
void K_SBufProgressUpdate(double Current);
void K_SBufProgressFinish();

// Start-up of the buffers' process-wide state: K_TextModeFlags gets its
// built-in value and the serial-buffer table is emptied (the defaults serve). Called by the environment
// start-up (and by tests) before any buffer is used.
void K_InitSerialBufs();

class TK_SerialTextBuf;
class TN_SerialBuf;
// The process-wide buffers for archive saving and loading; the data tree's
// start-up creates them (null until then).
extern TK_SerialTextBuf* K_UDSerialTextBuf;
extern TN_SerialBuf* K_UDSerialBuf;
