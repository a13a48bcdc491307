// The serialisation buffers' shared state and their default file and
// progress access (disk files through the data-file container).
#include "base/serial_io.h"

#include "base/file_environment.h"
#include "base/progress.h"

uint16_t K_TextModeFlags = K_TextModeFlagsDefault;
TK_SerialTextBuf* K_UDSerialTextBuf = nullptr;
TN_SerialBuf* K_UDSerialBuf = nullptr;

namespace {

// File names carry the file environment's macros ("(#Arch#)..."); the disk
// functions expand them as the virtual-file layer will.
bool DiskLoadStrings(p3::TStringList& Lines, std::string_view FileName) {
  // Bare text or text kept in a data-file container.
  return K_DFLoadStrings(Lines, K_ExpandFileName(FileName), nullptr, {}, 0);
}

void DiskSaveStrings(const p3::TStringList& Lines, std::string_view FileName) {
  Lines.SaveToFile(K_ExpandFileName(FileName));
}

bool DiskOpenRead(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter) {
  DFile = TK_DFile();
  if (!K_DFOpen(K_ExpandFileName(FileName), DFile, 0)) return false;
  return K_DFRead(Buffer, Count, DFile, {}, CloseAfter);
}

bool DiskReadAll(std::string_view, TK_DFile& DFile, void* Buffer) {
  if (!DFile.DFStream) return false;
  return K_DFReadAll(Buffer, DFile, {});
}

void DiskWriteAll(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size) {
  K_DFWriteAll(K_ExpandFileName(FileName), Params, Data, Size);
}

// The global progress caller, when the program has created one.
void PBStart(double Maximum) {
  if (N_PBCaller) N_PBCaller->Start(Maximum);
}
void PBUpdate(double Current) {
  if (N_PBCaller) N_PBCaller->Update(Current);
}
void PBFinish() {
  if (N_PBCaller) N_PBCaller->Finish();
}

}  // namespace

TK_SBufHooks K_SBufDiskHooks() {
  return TK_SBufHooks{DiskLoadStrings, DiskSaveStrings, DiskOpenRead, DiskReadAll, DiskWriteAll,
                      PBStart,         PBUpdate,        PBFinish};
}

TK_SBufHooks& K_SBufHooks() {
  static TK_SBufHooks hooks = K_SBufDiskHooks();
  return hooks;
}

void K_InitSerialBufs() {
  K_TextModeFlags = K_TextModeFlagsDefault;
  K_SBufHooks() = K_SBufDiskHooks();
}
