// The serialisation buffers' shared state and their default file and
// progress access (disk files through the data-file container).
#include "base/serial_io.h"

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/progress.h"

uint16_t K_TextModeFlags = K_TextModeFlagsDefault;
TK_SerialTextBuf* K_UDSerialTextBuf = nullptr;
TN_SerialBuf* K_UDSerialBuf = nullptr;

// File names carry the file environment's macros ("(#Arch#)..."); the disk
// defaults expand them as the virtual-file layer does.

bool K_SBufLoadStrings(p3::TStringList& Lines, std::string_view FileName) {
  if (const auto& f = K_SBufHooks().LoadStrings) return f(Lines, FileName);
  // Bare text or text kept in a data-file container.
  return K_DFLoadStrings(Lines, K_ExpandFileName(FileName), nullptr, {}, 0);
}

void K_SBufSaveStrings(const p3::TStringList& Lines, std::string_view FileName) {
  if (const auto& f = K_SBufHooks().SaveStrings) return f(Lines, FileName);
  Lines.SaveToFile(K_ExpandFileName(FileName));
}

bool K_SBufOpenRead(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter) {
  if (const auto& f = K_SBufHooks().OpenRead) return f(FileName, DFile, Buffer, Count, CloseAfter);
  DFile = TK_DFile();
  if (!K_DFOpen(K_ExpandFileName(FileName), DFile, 0)) return false;
  return K_DFRead(Buffer, Count, DFile, {}, CloseAfter);
}

bool K_SBufReadAll(std::string_view FileName, TK_DFile& DFile, void* Buffer) {
  if (const auto& f = K_SBufHooks().ReadAll) return f(FileName, DFile, Buffer);
  if (!DFile.DFStream) return false;
  return K_DFReadAll(Buffer, DFile, {});
}

void K_SBufWriteAll(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size) {
  if (const auto& f = K_SBufHooks().WriteAll) return f(FileName, Params, Data, Size);
  K_DFWriteAll(K_ExpandFileName(FileName), Params, Data, Size);
}

// The global progress caller, when the program has created one.
void K_SBufProgressStart(double Maximum) {
  if (const auto& f = K_SBufHooks().ProgressStart) return f(Maximum);
  if (N_PBCaller) N_PBCaller->Start(Maximum);
}

void K_SBufProgressUpdate(double Current) {
  if (const auto& f = K_SBufHooks().ProgressUpdate) return f(Current);
  if (N_PBCaller) N_PBCaller->Update(Current);
}

void K_SBufProgressFinish() {
  if (const auto& f = K_SBufHooks().ProgressFinish) return f();
  if (N_PBCaller) N_PBCaller->Finish();
}

void K_InitSerialBufs() {
  K_TextModeFlags = K_TextModeFlagsDefault;
  K_SetSBufHooks({});
}
