// Built-in routines of the program's main work: DFPL command lists, the text
// form of single objects, ending the program, the current archive (open,
// save, undo switch), the atlas road (table import, web site, Word document,
// atlas archive) and appending a line to a text file. Services of layers
// above the script run time come through the hooks of hooks.h; without
// them the routines check their arguments and give their failure answers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_environment.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "spl/dfpl_executor.h"
#include "spl/routine_args.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"

bool K_SPLTerminateRequested = false;

namespace splarch {

using splargs::HeldStr;
using splargs::IntAt;
using splargs::ObjArg;
using splargs::StrArg;
using splargs::TypeAt;

inline int16_t ShortOf(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
constexpr TK_SPLDataType kInt(K_isInteger, 0);

void Unavailable(TK_CSPLCont& C, const char* routine, const char* service) {
  K_SPLShowInfo(C, std::string(routine) + ": " + service + " is not available", 1);
}

// ---------------------------------------------------------------- DFPL and object texts

// RunDFPLStrings (Commands, Variables: Integer; RootPath, ResultIniName: String;
// Protect, NoSave: Integer): the executor's warning count, -1 without one.
void SPL_RunDFPLStrings(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(72);
  int32_t hc = IntAt(p), hv = IntAt(p + 12);
  p3::HRef rr = StrArg(p + 24), ir = StrArg(p + 36);
  bool protect = IntAt(p + 48) != 0, noSave = IntAt(p + 60) != 0;
  C.ExprTop -= 72;
  HeldStr root(rr), ini(ir);
  int32_t res = -1;
  p3::TStringList* commands = K_SPLStringsOfHandle(hc);
  p3::TStringList* vars = hv ? K_SPLStringsOfHandle(hv) : nullptr;
  if (!commands || (hv && !vars)) {
    K_SPLShowInfo(C, "RunDFPLStrings: unknown string list handle", 1);
  } else if (auto run = K_SPLDFPLHooks().RunStrings) {
    res = run(C, *commands, vars, root.str(), ini.str(), protect, noSave);
  } else {
    Unavailable(C, "RunDFPLStrings", "the DFPL executor");
  }
  C.PushInt(res);
}

TK_SerialTextBuf& TextBuf() {
  if (!K_UDSerialTextBuf) K_UDSerialTextBuf = new TK_SerialTextBuf;
  return *K_UDSerialTextBuf;
}

// SetUDFields (O; Text: Integer): O's own fields read from the lines; 0 or -1.
void SPL_SetUDFields(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* o = ObjArg(p);
  int32_t h = IntAt(p + 12);
  C.ExprTop -= 24;
  p3::TStringList* text = K_SPLStringsOfHandle(h);
  int32_t res = -1;
  if (o && text) {
    TK_SerialTextBuf& sbuf = TextBuf();
    try {
      sbuf.Lines = *text;
      res = K_LoadFieldsFromText(o, sbuf) ? 0 : -1;
    } catch (const p3::Exception&) {
      res = -1;
    }
    TN_UDBase::RebuildVNodes(o);
  }
  C.PushInt(res);
}

// GetUDFields (O; var Text: Integer): O's own fields as lines; 0 or -1.
void SPL_GetUDFields(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* o = ObjArg(p);
  TK_SPLDataType tt = TypeAt(p + 16);
  if (!(tt.TypeFlags & K_ffPointerMask)) throw p3::EIntOverflow();
  tt.TypeFlags -= K_ffPointer;
  if (K_GetSPLTypeSize(tt) != 4 || !K_SPLTypeIsPlain(tt)) K_RaiseBadRef();
  uint8_t* place = K_SPLCheckPtr(C, K_LoadRef(p + 12), 4);
  C.ExprTop -= 24;
  int32_t res = -1;
  int32_t h = IntAt(place);
  p3::TStringList* list = K_SPLStringsOfHandle(h);
  if (o && (h == 0 || list)) {
    TK_SerialTextBuf& sbuf = TextBuf();
    try {
      K_SaveFieldsToText(o, sbuf);
      sbuf.SaveToFile({});
      if (!list && K_SPLStringsHooks().Create) {
        h = K_SPLStringsHooks().Create();
        list = K_SPLStringsOfHandle(h);
        if (list) std::memcpy(place, &h, 4);
      }
      if (list) {
        *list = sbuf.Lines;
        res = 0;
      }
    } catch (const p3::Exception&) {
      res = -1;
    }
  }
  C.PushInt(res);
}

// ---------------------------------------------------------------- program and archives

void SPL_ApplicationTerminate(TK_CSPLCont&) {
  K_SPLTerminateRequested = true;
  if (auto t = K_SPLHostHooks().Terminate) t();
}

// SelectFilePath (Params; Path): the edited path, in place.
void SPL_SelectFilePath(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef pr = StrArg(p), fr = StrArg(p + 12);
  C.ExprTop -= 24;
  HeldStr params(pr), path(fr);
  std::string res = path.str();
  if (auto sel = K_SPLHostHooks().SelectFilePath) res = sel(params.str(), res);
  p3::HString h{res};
  C.PushStringRef(h.Detach());
}

// The archive type the archive objects need; supplied when the script units
// have not defined it.
bool HaveArchiveType() {
  if (K_ArchiveType()) return true;
  TN_UDBase* holder = K_MainRootObj ? K_MainRootObj->DirChildByObjName("SPL") : nullptr;
  return holder && K_RegisterArchiveType(holder);
}

int32_t OpenCur(const std::string& fileName, uint32_t mode) {
  if (!fileName.empty()) {
    if (!K_ArchsRootObj || !HaveArchiveType()) return -1;
    if (!K_OpenArchive(K_ExpandFileName(fileName), mode)) return -1;
  }
  if (K_CurArchive) K_AfterArchiveLoad(K_CurArchive);
  return 0;
}

// The body of a routine taking (FileName) or, withMode, (FileName; Mode:
// Short): act on the name and the mode (defMode without one); its answer.
int32_t ArchFileCall(TK_CSPLCont& C, bool withMode, uint32_t defMode,
                     int32_t (*act)(const std::string& fileName, uint32_t mode)) {
  const int32_t bytes = withMode ? 22 : 12;
  uint8_t* p = C.PeekExprBytes(bytes);
  p3::HRef fr = StrArg(p);
  const uint32_t mode = withMode ? uint16_t(ShortOf(p + 12)) : defMode;
  C.ExprTop -= bytes;
  HeldStr f(fr);
  return act(f.str(), mode);
}

// OpenCurArchive (FileName) / OpenCurArchive1 (FileName; Mode: Short).
void SPL_OpenCurArchive(TK_CSPLCont& C) { C.PushInt(ArchFileCall(C, false, 0, OpenCur)); }
void SPL_OpenCurArchive1(TK_CSPLCont& C) { C.PushInt(ArchFileCall(C, true, 0, OpenCur)); }

int32_t SaveCur(const std::string& fileName, uint32_t mode) {
  TN_UDBase* a = K_CurArchive;
  if (!a || !K_IsArchive(a)) return -1;
  if (!fileName.empty()) {
    K_SetArchiveName(a, K_ExpandFileName(fileName));
    *K_GetArchiveData(a).New = 0;
  }
  if (*K_GetArchiveData(a).New) return -1;
  if (!K_SaveArchive(a, mode)) return -1;
  K_ClearArchiveChangedFlag(a);
  return 0;
}

// SaveCurArchive (FileName) / SaveCurArchive1 (FileName; Mode: Short).
void SPL_SaveCurArchive(TK_CSPLCont& C) { C.PushInt(ArchFileCall(C, false, 48, SaveCur)); }
void SPL_SaveCurArchive1(TK_CSPLCont& C) { C.PushInt(ArchFileCall(C, true, 0, SaveCur)); }

// SetArchUndoMode (Off): the previous state, 0 or 1, in place.
void SPL_SetArchUndoMode(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  int32_t prev = K_ArchUndoOff ? 1 : 0;
  K_ArchUndoOff = IntAt(p) != 0;
  std::memcpy(p, &prev, 4);
  std::memcpy(p + 4, &kInt, 8);
}

// ---------------------------------------------------------------- the atlas road

// CreateQzAtlasArchive (FileName; Objs: ^TN_UDBase; Count): the Count
// references are taken only from one live array or record of data-tree
// references (or a frame) that holds them all from Objs on; each must name a
// live object. Anything else is a run-time error and nothing is written.
void SPL_CreateQzAtlasArchive(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(36);
  p3::HRef fr = StrArg(p);
  TK_SPLDataType to = TypeAt(p + 16);
  p3::HRef objs = K_LoadRef(p + 12);
  int32_t count = IntAt(p + 24);
  C.ExprTop -= 36;
  HeldStr f(fr);
  if (count < 0) throw TK_SPLRunTimeError("CreateQzAtlasArchive: wrong object count");
  TK_SPLDataType et = to;
  if ((et.TypeFlags & K_ffPointerMask) != K_ffPointer) throw TK_SPLRunTimeError("CreateQzAtlasArchive: wrong object list");
  et.TypeFlags -= K_ffPointer;
  et = K_GetExecType(et);
  if (et.TypeCode != K_isUDRef || et.LowFlags() != 0)
    throw TK_SPLRunTimeError("CreateQzAtlasArchive: wrong object list");
  std::vector<TN_UDBase*> list;
  if (count > 0) {
    const uint8_t* q = K_SPLCheckPtr(C, objs, int64_t(count) * 4);
    list.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      TN_UDBase* o = K_SPLCheckUDObj(K_LoadRef(q + int64_t(i) * 4));
      if (!o) throw TK_SPLRunTimeError("CreateQzAtlasArchive: empty object reference");
      list.push_back(o);
    }
  }
  auto save = K_SPLAtlasHooks().SaveQzAtlasArchive;
  if (!save) throw TK_SPLRunTimeError("CreateQzAtlasArchive: the atlas archive writer is not available");
  save(K_ExpandFileName(f.str()), list);
}

// QzImportTab (Mode: Short; Root; Lines: Integer; Flag: Byte; SourceName;
// ParamLines, Num: Integer): 0 or -1.
void SPL_QzImportTab(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(79);
  int32_t mode = ShortOf(p);
  TN_UDBase* root = ObjArg(p + 10);
  int32_t hl = IntAt(p + 22);
  uint8_t flag = p[34];
  p3::HRef sr = StrArg(p + 43);
  int32_t hp = IntAt(p + 55), num = IntAt(p + 67);
  C.ExprTop -= 79;
  HeldStr src(sr);
  int32_t res = -1;
  p3::TStringList* params = K_SPLStringsOfHandle(hp);
  if (!params) {
    K_SPLShowInfo(C, p3::Ru("Не заданы строки с параметрами загрузки"), 2);
  } else if (auto imp = K_SPLAtlasHooks().ImportTab) {
    // no undo states while the import runs; the archive is changed after it
    p3::ValueRestorer undoOff(K_ArchUndoOff, true);
    res = imp(C, mode, root, K_SPLStringsOfHandle(hl), flag, src.str(), *params, num);
    K_SetArchiveChangedFlag();
  } else {
    Unavailable(C, "QzImportTab", "the table import");
  }
  C.PushInt(res);
}

// CreateWebSite (Site; Path; Opt1, Opt2: Byte): 0 when written, else -1.
void SPL_CreateWebSite(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(42);
  TN_UDBase* site = ObjArg(p);
  p3::HRef pr = StrArg(p + 12);
  uint8_t o1 = p[24], o2 = p[33];
  C.ExprTop -= 42;
  HeldStr path(pr);
  const TK_SPLAtlasHooks& h = K_SPLAtlasHooks();
  int32_t res = -1;
  if (site && h.IsWebSite && h.IsWebSite(site) && site->DirLength() > 0) {
    if (h.CreateWebSite) res = h.CreateWebSite(C, site, path.str(), o1, o2);
    else Unavailable(C, "CreateWebSite", "the web-site builder");
  }
  C.PushInt(res);
}

// CreateMSDoc (Site): -2 for no web-site description, -3 without a web
// folder, else the builder's result.
void SPL_CreateMSDoc(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  TN_UDBase* site = ObjArg(p);
  C.ExprTop -= 12;
  const TK_SPLAtlasHooks& h = K_SPLAtlasHooks();
  int32_t res = -2;
  if (site && h.IsWebSite && h.IsWebSite(site)) {
    TN_UDBase* first = site->DirChild(0);
    TN_UDBase* folder = first ? first->DirChild(0) : nullptr;
    if (!folder || !h.IsWebFolder || !h.IsWebFolder(folder)) {
      res = -3;
    } else if (h.CreateMSDoc) {
      res = h.CreateMSDoc(C, site);
    } else {
      res = -1;
      Unavailable(C, "CreateMSDoc", "the document builder");
    }
  }
  C.PushInt(res);
}

// ---------------------------------------------------------------- text files

// AddStrToFile (FileName; S): S and CR LF appended; a missing file is made.
void SPL_AddStrToFile(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef fr = StrArg(p), sr = StrArg(p + 12);
  C.ExprTop -= 24;
  HeldStr f(fr), s(sr);
  const std::string name = K_ExpandFileName(f.str());
  const std::string line = s.str() + "\r\n";
  int fd = ::open(p3::OsPath(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    throw TK_SPLRunTimeError("Cannot open file \"" + name + "\"");
  }
  size_t done = 0;
  while (done < line.size()) {
    ssize_t w = ::write(fd, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  ::close(fd);
  if (done != line.size()) throw TK_SPLRunTimeError("Cannot write file \"" + name + "\"");
}

}  // namespace splarch

void K_FillSPLArchiveSlots() {
  using namespace splarch;
  // The executor lives in this library; tests may still take it out.
  TK_SPLDFPLHooks dfpl = K_SPLDFPLHooks();
  dfpl.RunStrings = &K_DFPLRunStrings;
  K_SetSPLDFPLHooks(dfpl);
  K_SetSPLRoutine(180, "CreateQzAtlasArchive", &SPL_CreateQzAtlasArchive);
  K_SetSPLRoutine(181, "RunDFPLStrings", &SPL_RunDFPLStrings);
  K_SetSPLRoutine(182, "SetUDFields", &SPL_SetUDFields);
  K_SetSPLRoutine(183, "GetUDFields", &SPL_GetUDFields);
  K_SetSPLRoutine(184, "ApplicationTerminate", &SPL_ApplicationTerminate);
  K_SetSPLRoutine(185, "SelectFilePath", &SPL_SelectFilePath);
  K_SetSPLRoutine(192, "CreateMSDoc", &SPL_CreateMSDoc);
  K_SetSPLRoutine(193, "OpenCurArchive1", &SPL_OpenCurArchive1);
  K_SetSPLRoutine(194, "SaveCurArchive1", &SPL_SaveCurArchive1);
  K_SetSPLRoutine(195, "OpenCurArchive", &SPL_OpenCurArchive);
  K_SetSPLRoutine(196, "SaveCurArchive", &SPL_SaveCurArchive);
  K_SetSPLRoutine(197, "CreateWebSite", &SPL_CreateWebSite);
  K_SetSPLRoutine(198, "QzImportTab", &SPL_QzImportTab);
  K_SetSPLRoutine(199, "SetArchUndoMode", &SPL_SetArchUndoMode);
  K_SetSPLRoutine(206, "AddStrToFile", &SPL_AddStrToFile);
}
