// The DFPL executor: runs line-oriented command lists that prepare a
// distribution of files (copy, pack and delete files and folders, build a
// result ini, run other lists, open documents). The script routine
// "RunDFPLStrings" runs its lists through it (installed with the routine
// table); other hosts may create their own executor.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/tokenizer.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "tree/virtual_files.h"

class TN_MemTextFragms;
class TK_CSPLCont;

// Copy flag byte of a pack operand, in the bits of the virtual-file copies
// (1 recurse, 2 always, 4 unpack, 0x08/0x10/0x20 pack levels): 2, plus 1 for
// an empty operand. An operand starting with "Z" (any case): "Z" alone adds
// 0x20 and counts as empty; else its second character adds 4 ("U"), 8 ("0"),
// 0x10 ("1") or 0x20 (any other), and 1 is added when nothing but blanks
// follows those two characters.
uint8_t K_DFPLCopyFlags(std::string_view PackOperand);

// Log levels of the executor's log procedure.
enum : int32_t { K_dfplInfo = 0, K_dfplWarning = 1, K_dfplError = 2 };

// The shell execution the executor calls for "WSE>" (K_ShellExecute's form).
using TK_DFPLShellExecFunc = int32_t (*)(std::string_view Operation, std::string_view FileName, int32_t ShowCommand,
                                         std::string* ErrorText, std::string_view Parameters,
                                         std::string_view Directory);

// The deletions of "->", "-->>" and "->>": the virtual-file ones unless a
// test replaces them.
struct TK_DFPLDeleteFuncs {
  bool (*File)(std::string_view Name, bool ClearReadOnly) = &K_VFDeleteFile;
  bool (*Dir)(std::string_view DirName) = &K_VFDeleteDir;
  void (*DirFiles)(std::string_view DirName, std::string_view Mask, int32_t Flags) = &K_VFDeleteDirFiles;
};

class TK_DFPLScriptExec {
public:
  // Called with a text and a level (K_dfpl...); empty: no log.
  std::function<void(const std::string& Text, int32_t Level)> LogProc;
  std::string RootPath;  // expanded, with a trailing "\" once set
  // The ini whose sections "IFE>" runs (the program ini at creation) and the
  // fragments "TFE>" runs (none at creation); neither is owned.
  p3::TMemIniFile* SourceIni = nullptr;
  TN_MemTextFragms* TextFragms = nullptr;
  bool Protect = false, NoSave = false;       // of the result ini
  std::unique_ptr<p3::TMemIniFile> ResultIni;  // null while none is open
  // name=value lines: the macros of destination and of source names.
  p3::TStringList DstPaths, SrcPaths;
  int32_t WarningsCount = 0;
  p3::TStringList* Vars = nullptr;  // name=value lines; owned when the executor made them
  std::string CurWarning;           // left by the command being executed
  std::vector<std::string> MoreWarnings;  // further ones of that command, each counted
  TK_DFPLShellExecFunc ShellExec;   // K_ShellExecute unless a test replaces it
  TK_DFPLDeleteFuncs Deletes;

  // The source path list copied from the file environment, the program ini
  // as source ini.
  TK_DFPLScriptExec();
  ~TK_DFPLScriptExec();
  TK_DFPLScriptExec(const TK_DFPLScriptExec&) = delete;
  TK_DFPLScriptExec& operator=(const TK_DFPLScriptExec&) = delete;

  // An outside list (or none) becomes the variables; an owned one is freed.
  void SetVars(p3::TStringList* List);
  // Appends Name=Value when the name is absent (making an owned list when
  // there is none), else replaces the value unless KeepExisting; the index.
  int32_t SetVar(const std::string& Name, const std::string& Value, bool KeepExisting);
  void Log(const std::string& Text, int32_t Level) const;

  // Root path and result ini when given, the lines, then the result ini
  // saved and closed. Nothing raises out of it: an error ends the list and
  // is logged.
  void RunScript(bool NameValueForm, const p3::TStringList& Lines, const std::string& ARootPath,
                 const std::string& ResultIniName, bool AProtect, bool ANoSave);
  void RunStrings(const p3::TStringList& Lines, const std::string& ARootPath, const std::string& ResultIniName,
                  bool AProtect, bool ANoSave) {
    RunScript(false, Lines, ARootPath, ResultIniName, AProtect, ANoSave);
  }
  // The statement pass, directives and commands of a list (see the .cpp).
  void RunLines(const p3::TStringList& Lines, bool NameValueForm);
  // One command; clears CurWarning first.
  void ExecCommand(const std::string& Command, const std::string& Left, const std::string& R1, const std::string& R2,
                   const std::string& R3, const std::string& R4);

  void SetRootPath(const std::string& Path);
  // Source "*": the program's own ini file.
  void OpenResultIni(const std::string& Name, bool AProtect, bool ANoSave, const std::string& Source);
  void SaveResultIni();
  void CloseResultIni();
  void RunIniSection(const std::string& Name);
  void RunTextSection(const std::string& Name);
  void RunFile(const std::string& Name);

  // Names with the macros of a path list replaced (unknown ones dropped);
  // Lost, when given, receives the number of unknown macros.
  std::string ExpandSource(const std::string& Name, int32_t* Lost = nullptr);
  std::string ExpandDest(const std::string& Name, int32_t* Lost = nullptr);

private:
  bool ownVars_ = false;
  int32_t depth_ = 0;  // lists running inside one another
  // The named lists ("IFE>", "TFE>", "VFE>") of the running chain, by key:
  // a list found there runs itself and is refused.
  std::vector<std::string> running_;
  // Runs Lines as the named list Key unless it is already running; false,
  // with the warning left, when it is.
  bool RunNamedList(const std::string& Key, const std::string& Shown, const p3::TStringList& Lines, bool NameValueForm);
  TK_Tokenizer tokenizer_;
};

// Modifiers of a file operation: "F" in front (the plain file copy), "!" at
// the end (the destination name only).
enum : uint8_t { K_dfplPlainCopy = 1, K_dfplNameOnly = 2 };

// One file operation (">", "+>", ">>", "TF>", ">>TF", "->", "-->>", "->>")
// from Source to Destination with the operands A and B; its result is the
// destination as written (for ">" followed by the source's file name), ""
// for an empty Source or an unknown operator. Warnings go to the executor.
std::string K_DFPLFileOp(TK_DFPLScriptExec& Exec, std::string_view Op, const std::string& Source,
                         const std::string& Destination, const std::string& A, const std::string& B,
                         uint8_t Modifiers = 0);

// Fills List from section Section ("" means "FileGPaths") of the ini Kind
// chooses ("SI" the program ini, first line the file environment's first;
// "RI" ResultIni, first line "#Exe=" + RootPath; any other nothing and an
// empty first line), replaces macros within the list (lines left with an
// unknown one are dropped) and ends every value with a path delimiter.
void K_DFPLSetPathList(p3::TStringList& List, std::string_view Kind, std::string_view Section,
                       const p3::TMemIniFile* ResultIni, const std::string& RootPath);

// The "RunDFPLStrings" service: a new executor logging to the context's info
// output runs Commands with the variables list Vars (not owned); its warning
// count.
int32_t K_DFPLRunStrings(TK_CSPLCont& C, p3::TStringList& Commands, p3::TStringList* Vars,
                         const std::string& RootPath, const std::string& ResultIniName, bool Protect, bool NoSave);
