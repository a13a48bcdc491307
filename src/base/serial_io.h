// What the two serialisation buffers (tagged text, binary) share: the load
// error class, the process-wide text save flags, and the seam through which
// the buffers reach files and the progress display. Until the virtual-file
// layer exists the seam serves disk files (bare or data-file containers);
// that layer later installs its own functions in K_SBufHooks().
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

// File and progress access of the buffers. File names are passed on as
// given; the functions behind the seam expand their macros.
struct TK_SBufHooks {
  // Text buffer: fills Lines from the file (split at CR LF, LF or CR); false
  // when it cannot be read.
  bool (*LoadStrings)(p3::TStringList& Lines, std::string_view FileName);
  // Text buffer: writes every line followed by CR LF (replacing the file
  // through a temporary file).
  void (*SaveStrings)(const p3::TStringList& Lines, std::string_view FileName);
  // Binary buffer: opens the file for reading (DFile receives its state) and
  // reads its first Count bytes into Buffer; unless CloseAfter the file stays
  // open at its first data byte. False when it cannot be opened or is shorter.
  bool (*OpenRead)(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter);
  // Binary buffer: the whole data (DFile.DFDataSize bytes) of a file opened
  // by OpenRead, checked; closes it. False on any failure.
  bool (*ReadAll)(std::string_view FileName, TK_DFile& DFile, void* Buffer);
  // Binary buffer: writes Size bytes as one file in the form Params selects.
  void (*WriteAll)(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size);
  // The global progress display (N_PBCaller by default, when it exists).
  void (*ProgressStart)(double Maximum);
  void (*ProgressUpdate)(double Current);
  void (*ProgressFinish)();
};
TK_SBufHooks& K_SBufHooks();
// The defaults: disk files (names through K_ExpandFileName) and N_PBCaller.
TK_SBufHooks K_SBufDiskHooks();

// Start-up of the buffers' process-wide state: K_TextModeFlags gets its
// built-in value and the hooks their defaults. Called by the environment
// start-up (and by tests) before any buffer is used.
void K_InitSerialBufs();

class TK_SerialTextBuf;
class TN_SerialBuf;
// The process-wide buffers for archive saving and loading; the data tree's
// start-up creates them (null until then).
extern TK_SerialTextBuf* K_UDSerialTextBuf;
extern TN_SerialBuf* K_UDSerialBuf;
