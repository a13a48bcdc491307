// The serialisation buffers' shared state and their default file and
// progress access (disk files through the data-file container).
#include "base/k_sbufio.h"

// Holds the state shared by the serialisation buffers and a replaceable table of file and progress
// functions. The table starts with the disk versions, which pass the work to the data-file
// container or the string list, and with progress functions that do nothing. K_InitSerialBufs puts
// the text flags and the table back to these defaults but leaves the two buffer pointers alone.
uint16_t K_TextModeFlags = K_TextModeFlagsDefault;
TK_SerialTextBuf* K_UDSerialTextBuf = nullptr;
TN_SerialBuf* K_UDSerialBuf = nullptr;

namespace {

bool DiskLoadStrings(p3::TStringList& Lines, std::string_view FileName) {
  // Bare text or text kept in a data-file container.
  return K_DFLoadStrings(Lines, FileName, nullptr, {}, 0);
}

void DiskSaveStrings(const p3::TStringList& Lines, std::string_view FileName) { Lines.SaveToFile(FileName); }

bool DiskOpenRead(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter) {
  DFile = TK_DFile();
  if (!K_DFOpen(FileName, DFile, 0)) return false;
  return K_DFRead(Buffer, Count, DFile, {}, CloseAfter);
}

bool DiskReadAll(std::string_view, TK_DFile& DFile, void* Buffer) {
  // Relies on a DFile that an earlier open left with its stream; the file name is ignored.
  if (!DFile.DFStream) return false;
  return K_DFReadAll(Buffer, DFile, {});
}

void DiskWriteAll(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size) {
  K_DFWriteAll(FileName, Params, Data, Size);
}

void NoStart(double) {}
void NoUpdate(double) {}
void NoFinish() {}

}  // namespace

TK_SBufHooks K_SBufDiskHooks() {
  return TK_SBufHooks{DiskLoadStrings, DiskSaveStrings, DiskOpenRead, DiskReadAll, DiskWriteAll,
                      NoStart,         NoUpdate,        NoFinish};
}

TK_SBufHooks& K_SBufHooks() {
  // Built at the first call, so it is ready even for callers that run during static
  // initialisation.
  static TK_SBufHooks hooks = K_SBufDiskHooks();
  return hooks;
}

void K_InitSerialBufs() {
  K_TextModeFlags = K_TextModeFlagsDefault;
  // Overwrites the table in place: references already obtained stay valid, but hooks installed
  // earlier are lost.
  K_SBufHooks() = K_SBufDiskHooks();
}
