// The system, reference and file action procedures (see system_actions.h).
#include "raster/system_actions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/byte_blocks.h"
#include "base/file_environment.h"
#include "base/file_lists.h"
#include "base/timers.h"
#include "comp/action_component.h"
#include "comp/component_base.h"
#include "draw/map_editor_state.h"
#include "forms/dialog_routines.h"
#include "geo/status_texts.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "raster/hooks.h"
#include "tree/references.h"
#include "tree/virtual_files.h"

// Implements procedures listed by name for action components, each called with a TN_ActArgs that
// carries strings, flags and objects. Two helpers work on plain values: N_VFileCodecBufSize sizes
// the packing buffer for N_VFileCodec, and N_DirContentLine lays out the rows that N_FileActions
// saves. Viewing an object, filling a screen rectangle and creating a GIF go through
// N_SysActionHooks, where a hook may be unset. N_SysActions1 is the procedure that spans two
// calls, with its stopwatch kept in the component between them.
int32_t N_VFileCodecMargin = 10000;

namespace {

std::string Command(const std::string& S) {
  return p3::UpperCase(p3::Trim(S));
}

}  // namespace

void N_SysActions1(TN_ActArgs& A) {
  const bool Before = A.Phase == 1, After = A.Phase == 2;
  // Phase 1 takes its command from CAStr1 and phase 2 from CAStr2. In another phase Cmd is empty
  // and matches nothing.
  const std::string Cmd = Before ? Command(A.CAStr1) : After ? Command(A.CAStr2) : std::string();
  if (Cmd == "CLEARUOBJ") {
    if (A.CAUDBase1) A.CAUDBase1->ClearChilds();
    if (A.CAUDBase2) A.CAUDBase2->ClearChilds();
  } else if (Cmd == "VIEWUOBJ") {
    if (const auto& H = N_SysActionHooks(); H.ViewUObjInRastForm) H.ViewUObjInRastForm(A.CAUDBase3);
  }
  // The flag bits are independent and are handled after the command: 0x13 in the Before call
  // writes two messages and, given ActObj1, starts the stopwatch.
  if ((A.CAFlags & 1) && Before) N_WriteToDebChannel(A.CAInt4, "##CurTime");
  if ((A.CAFlags & 2) && Before) N_WriteToDebChannel(A.CAInt4, A.CAStr3 + " (Before)");
  if ((A.CAFlags & 4) && After) N_WriteToDebChannel(A.CAInt4, A.CAStr3 + " (After)");
  // The stopwatch lives in the component's first slot between the Before
  // and the After call.
  if ((A.CAFlags & 0x10) && A.ActObj1) {
    TN_ActObjSlot& Slot = *A.ActObj1;
    if (Before) {
      Slot.Make<TN_CPUTimer1>().Start();
    } else if (TN_CPUTimer1* T = Slot.Get<TN_CPUTimer1>()) {
      std::string Text;
      // The text must be made before Free, because T belongs to the slot. When Get finds no timer,
      // nothing is written.
      T->StopToStr(A.CAStr3, Text);
      Slot.Free();
      N_WriteToDebChannel(A.CAInt4, Text);
    }
  }
}

void N_SysActions2(TN_ActArgs&) {
  N_ShowInfoDlg("Temporary SysActions2");
}

void N_DebAction1(TN_ActArgs&) {
  // An unset hook makes this a silent no-op, whereas N_CreateGif throws without its hook.
  if (const auto& H = N_SysActionHooks(); H.FillScreenRect) H.FillScreenRect(TRect{10, 10, 100, 50}, 255);
}

void N_ReplaceRefs(TN_ActArgs& A) {
  // A user parameter present on the component wins over the argument, even if it yields no object.
  // In that case there is no fallback to Def, and the check below stops the action.
  auto Param = [&A](const char* Name, TN_UDBase* Def) -> TN_UDBase* {
    if (A.Comp && A.Comp->GetCurUserParValue(Name)) return A.Comp->GetCurUserParUDBase(Name);
    return Def;
  };
  TN_UDBase* Sub = Param("SubTreeToChange", A.CAUDBase1);
  TN_UDBase* Prev = Param("PrevSubTree", A.CAUDBase2);
  TN_UDBase* New = Param("NewSubTree", A.CAUDBase3);
  if (!Sub || !Prev || !New) {
    N_ShowStatusText("ReplaceRefs: no SubTreeToChange, PrevSubTree or NewSubTree");
    return;
  }
  RelinkSubTreeRefs(Sub, Prev, New, true);
  N_ShowStatusText("Refs Replaced in " + std::string(Sub->ObjName));
}

// Takes the larger of Size plus the margin and the compressor's own bound, with a negative margin
// counted as 0. The sum is made in 64 bits: 2147483000 + 10000 would overflow int32_t, and the
// result is capped at INT32_MAX instead.
int32_t N_VFileCodecBufSize(int32_t Size) {
  const int64_t WithMargin = int64_t(Size) + std::max(N_VFileCodecMargin, 0);
  const int64_t Bound = N_CompressBound(Size);
  return int32_t(std::min<int64_t>(std::max(WithMargin, Bound), INT32_MAX));
}

void N_VFileCodec(TN_ActArgs& A) {
  const std::string SrcName = K_ExpandFileName(A.CAStr4);
  const std::string DstName = K_ExpandFileName(A.CAStr5);
  const std::string CheckName = K_ExpandFileName(A.CAStr6);
  // Bits 4 to 7 hold the level and bits 8 to 11 the operation, so flags of 0x120 mean level 2 and
  // operation 1.
  const int32_t Level = (A.CAFlags >> 4) & 0xF;
  const int32_t Operation = (A.CAFlags >> 8) & 0xF;
  N_ShowStatusText("Converting ...");
  TK_VFile Src;
  K_VFAssign(Src, SrcName);
  const int32_t Size = K_VFOpen(Src);
  if (Size == -1) {
    N_ShowStatusText("Open Error for " + SrcName);
    return;
  }
  // At least one byte is allocated, so that data() is a usable pointer for an empty file as well.
  // Size itself stays 0 in the calls below.
  std::vector<uint8_t> Body(size_t(std::max(Size, 1)));
  if (!K_VFReadAll(Src, Body.data())) {
    N_ShowStatusText("Read Error for " + SrcName);
    return;
  }
  // A level outside 0..3 raises the range error here, before any file is written.
  std::vector<uint8_t> Packed(size_t(N_VFileCodecBufSize(Size)));
  const int32_t PackedSize = N_CompressMem(Body.data(), Size, Packed.data(), int32_t(Packed.size()), Level);

  // A CAInt3 of 1 or 2 selects a protected or an encrypted file, and other values leave it plain.
  TK_DFCreateParams Params = K_DFCreatePlain;
  if (A.CAInt3 == 1)
    Params = K_DFCreateProtected;
  else if (A.CAInt3 == 2)
    Params = K_DFCreateEncryptedInPlace;
  TK_VFile Dst;
  K_VFAssign(Dst, DstName, &Params);
  K_VFWriteAll(Dst, Packed.data(), PackedSize);

  // Operation 1 also writes the unpacked data to a third file, which can be compared with the
  // source. Without a name for that file the step is skipped.
  if (Operation == 1 && !CheckName.empty()) {
    // The encryption in place may have changed Packed: unpack a fresh copy.
    std::vector<uint8_t> Again(Packed.size());
    const int32_t AgainSize = N_CompressMem(Body.data(), Size, Again.data(), int32_t(Again.size()), Level);
    std::vector<uint8_t> Plain(size_t(std::max(Size, 1)));
    const int32_t PlainSize = N_DecompressMem(Again.data(), AgainSize, Plain.data(), Size);
    TK_VFile Check;
    K_VFAssign(Check, CheckName, &K_DFCreatePlain);
    K_VFWriteAll(Check, Plain.data(), PlainSize);
  }
  N_ShowStatusText(DstName + " Created from " + SrcName);
}

void N_CreateGif(TN_ActArgs& A) {
  const auto& H = N_SysActionHooks();
  if (!H.CreateGif) throw p3::Exception("No GIF support");
  H.CreateGif(K_ExpandFileName(A.CAStr4));
}

// Flag 1 leaves out the size, flag 2 prints it in exact bytes, and flag 4 leaves out the date.
// Names shorter than NameWidth are padded with blanks, and longer ones are not cut.
std::string N_DirContentLine(const std::string& Name, int32_t NameWidth, int64_t Size, double DateTime, int32_t Flags) {
  std::string Line = Name;
  if (int32_t(Line.size()) < NameWidth) Line.append(size_t(NameWidth) - Line.size(), ' ');
  if (!(Flags & 1)) {
    // Rounded halves go to the even neighbour: 1500 bytes are 2 KB, 2500 bytes too.
    auto Rounded = [](double V) { return int32_t(std::nearbyint(V)); };
    // Units are decimal and chosen before rounding, so 999999 bytes print as 1000 KB, while
    // 1000000 bytes print as 1 MB. N_FileActions passes 0 for a folder, which gives DIR here
    // unless flag 2 asks for exact bytes.
    if (Flags & 2)
      Line += p3::Format(" %11.0n", double(Size));
    else if (Size >= 1000000)
      Line += p3::Format("%4d MB", Rounded(double(Size) / 1e6));
    else if (Size >= 1000)
      Line += p3::Format("%4d KB", Rounded(double(Size) / 1e3));
    else if (Size <= 0)
      Line += " DIR   ";
    else
      Line += p3::Format("%4d  B", int32_t(Size));
  }
  if (!(Flags & 4)) Line += "  " + p3::FormatDateTime(N_FileDateFormat, DateTime);
  if ((Flags & 1) && (Flags & 4)) Line += " -";
  return Line;
}

void N_FileActions(TN_ActArgs& A) {
  // Bit 0x100 turns the listing on. The same flags go on to N_DirContentLine, so 0x114 lists names
  // without extension and without date.
  if (!(A.CAFlags & 0x100)) return;
  // Without a folder part the listing is of the current folder, where every
  // relative name of the library reads (never the file-system root).
  const std::string Folder = p3::ExtractFilePath(K_ExpandFileName(A.CAStr4));
  p3::TStringList Lines;
  // CAStr1 is the file pattern within the folder. Without a list no rows are added, but
  // DirContent.txt is still saved.
  if (auto List = N_GetFileList(Folder + A.CAStr1)) {
    std::vector<std::string> Names;
    int32_t Width = 0;
    for (const auto& F : *List) {
      std::string Name = p3::ExtractFileName(F->FullName);
      if (A.CAFlags & 0x10) Name = p3::ChangeFileExt(Name, "");
      Width = std::max(Width, int32_t(Name.size()));
      Names.push_back(std::move(Name));
    }
    // A second pass is needed because the column width is known once the longest name was seen.
    // Names and List share their indexes.
    for (size_t i = 0; i < List->size(); ++i) {
      const TN_FileAttribs& F = *(*List)[i];
      // The cast reads the size as unsigned 32 bits: a value of -1294967296 becomes 3000000000 and
      // prints as 3000 MB.
      const int64_t Size = (F.Attribs & p3::faDirectory) ? 0 : int64_t(uint32_t(F.Size));
      Lines.Add(N_DirContentLine(Names[i], Width, Size, F.DateTime, A.CAFlags));
    }
  }
  // Saved after the folder was read, so a newly created DirContent.txt is not among its own rows,
  // while one from an earlier run can be.
  Lines.SaveToFile(Folder + "DirContent.txt");
}

namespace {
P3_ACTION_PROC(SysActions1)
P3_ACTION_PROC(SysActions2)
P3_ACTION_PROC(DebAction1)
P3_ACTION_PROC(ReplaceRefs)
P3_ACTION_PROC(VFileCodec)
P3_ACTION_PROC(CreateGif)
P3_ACTION_PROC(FileActions)
}  // namespace

const std::vector<TN_ActProcName> N_SystemActionProcs = {{"SysActions1", &SysActions1}, {"SysActions2", &SysActions2},
                                                         {"DebAction1", &DebAction1},   {"ReplaceRefs", &ReplaceRefs},
                                                         {"VFileCodec", &VFileCodec},   {"CreateGif", &CreateGif},
                                                         {"FileActions", &FileActions}};
