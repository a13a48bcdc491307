// The DFPL executor: the statement pass, directives and commands of a DFPL
// list, the copy, pack and delete operations on virtual files, the result
// ini and its path lists. "RunDFPLStrings" reaches it through
// K_DFPLRunStrings.
#include "spl/dfpl_executor.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/data_file.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/ini_values.h"
#include "base/macro_processor.h"
#include "base/progress.h"
#include "base/shell_execute.h"
#include "base/text_scan.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "spl/routine_table.h"
#include "tree/sections.h"
#include "tree/text_fragments.h"
#include "tree/virtual_files.h"

namespace {

// Lists running inside one another ("IFE>", "TFE>", "VFE>") beyond this
// depth raise instead of running. A list already running in the chain is
// refused at once (RunNamedList); the depth only bounds long chains of
// different lists.
constexpr int32_t kMaxDFPLDepth = 32;

// The key of a commands file in the running chain: one file under several
// spellings (relative, other letter case, through links) gives one key.
std::string FileListKey(const std::string& File) {
  std::string name = File;
  if (name.find('|') == std::string::npos) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(p3::OsPath(name), ec);
    if (!ec) name = c.string();
  }
  return "VFE>" + p3::AnsiUpperCase(name);
}

// The program's own ini file: the one the program ini was read from, else
// the program's file name with ".ini".
std::string ProgramIniFileName() {
  if (N_CurMemIni && !N_CurMemIni->FileName().empty()) return N_CurMemIni->FileName();
  return p3::ChangeFileExt(p3::ExeFileName(), ".ini");
}

std::string MacroExpand(const std::string& Name, p3::TStringList& List, int32_t* Lost) {
  std::string work;
  int32_t count = 0;
  const int32_t n = K_MacroReplaceText(Name, work, &List, &count, 1);
  if (Lost) *Lost = count;
  return K_CopyMacroResult(work, n, Name);
}

// A disk name that stands for the root of the file system ("\", "C:\",
// "\x\..", a link to "/"); names of memory files never do.
bool IsFileSystemRoot(const std::string& Name) {
  if (Name.find('|') != std::string::npos) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(p3::OsPath(Name)), ec);
  if (ec) return false;
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) c = p.lexically_normal();
  return c == c.root_path() || c.relative_path().empty();
}

// A disk name that is a link (to a file or a folder, or a dangling one).
bool IsDiskLink(const std::string& Name) {
  if (Name.empty() || Name.find('|') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::is_symlink(p3::OsPath(Name), ec);
}

// A name written inside the root whose folder, links resolved, lies outside
// it: the root's own links must not carry a deletion out of it. Names
// outside the root as written are the list's own choice.
bool LeavesRootThroughLink(const std::string& Root, const std::string& Name) {
  if (Root.empty() || Name.find('|') != std::string::npos) return false;
  const std::string written = K_OptimizePath(K_ExpandFileName(Name));
  const std::string root = K_OptimizePath(K_ExpandFileName(Root));
  if (written.size() <= root.size() || !p3::SameText(written.substr(0, root.size()), root)) return false;
  std::string parent = written;
  while (!parent.empty() && parent.back() == '\\') parent.pop_back();
  parent = p3::ExtractFilePath(parent);
  return !K_IsPathInsideFolder(Root, parent);
}

// The destination name in a folder: Dir + file name, without a second "\".
std::string InFolder(const std::string& Dir, const std::string& Name) {
  return Dir.empty() ? Name : p3::IncludeTrailingPathDelimiter(Dir) + Name;
}

// The destination as written with the file name appended: a macro at the
// end holds a path with its delimiter already.
std::string WrittenInFolder(const std::string& Dir, const std::string& Name) {
  if (Dir.empty() || Dir.back() == '\\' || Dir.back() == '/' ||
      (Dir.size() >= 2 && Dir.compare(Dir.size() - 2, 2, "#)") == 0))
    return Dir + Name;
  return Dir + "\\" + Name;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The pieces of a command word: [ "F" ] Body [ "!" | "-" ].
struct CommandParts {
  std::string Body;
  uint8_t Mods = 0;
  bool NoIni = false;  // a trailing "-": nothing goes to the result ini
};

CommandParts SplitCommand(std::string_view Command) {
  CommandParts p;
  if (!Command.empty() && (Command[0] == 'F' || Command[0] == 'f')) {
    p.Mods |= K_dfplPlainCopy;
    Command.remove_prefix(1);
  }
  if (!Command.empty() && Command.back() == '!') {
    p.Mods |= K_dfplNameOnly;
    Command.remove_suffix(1);
  } else if (!Command.empty() && Command.back() == '-') {
    p.NoIni = true;
    Command.remove_suffix(1);
  }
  p.Body.assign(Command);
  return p;
}

// The text of a copy result that leaves a warning; empty for the others.
std::string CopyWarning(int32_t Code, const std::string& Source, const std::string& Destination) {
  switch (Code) {
    case K_vfcNoSource: return "File " + Source + " not found";
    case K_vfcReadFailed: return "File " + Source + " read error";
    case K_vfcNoDestDir: return "File " + Destination + " path error";
    case K_vfcUnpackFailed: return "File " + Source + " decompression error";
    case K_vfcPackFailed: return "File " + Destination + " compression error";
    default: return std::string();
  }
}

// Copies one file (unless only its name is wanted) and leaves the copy's
// warning in the executor.
void CopyOneFile(TK_DFPLScriptExec& E, const std::string& Source, const std::string& Destination, int32_t Flags,
                 uint8_t Mods) {
  if (Mods & K_dfplNameOnly) return;
  // A destination that is a link is replaced by the file: written beside
  // it and renamed over it, never through it into the file it points to.
  std::string target = Destination;
  const bool overLink = IsDiskLink(Destination);
  if (overLink) target = p3::ExtractFilePath(Destination) + "~p3copy." + p3::ExtractFileName(Destination);
  p3::ScopeExit dropTemp([&] {
    if (overLink) K_DeleteFileEx(target, true);
  });
  bool copied = false;
  if (Mods & K_dfplPlainCopy) {
    copied = K_CopyFileEx(Source, target, K_cfeCopyAlways | K_cfeClearReadOnly) == 0;
  } else {
    const int32_t code = K_VFCopyFile(Source, target, K_DFCreatePlain, Flags);
    const std::string w = CopyWarning(code, Source, Destination);
    if (!w.empty()) E.CurWarning = w;
    copied = code == K_vfcCopied;
  }
  if (copied && overLink) {
    std::error_code ec;
    std::filesystem::rename(p3::OsPath(target), p3::OsPath(Destination), ec);
    if (ec) E.CurWarning = "File " + Destination + " path error";
  }
}

// ">": Source into the folder Destination keeping its name; the result.
std::string CopyIntoFolder(TK_DFPLScriptExec& E, const std::string& Source, const std::string& Destination,
                           int32_t Flags, uint8_t Mods) {
  const std::string src = E.ExpandSource(Source);
  const std::string name = p3::ExtractFileName(src);
  CopyOneFile(E, src, InFolder(E.ExpandDest(Destination), name), Flags, Mods);
  return WrittenInFolder(Destination, name);
}

// The target of a delete, expanded as a destination; false, with the
// warning left, when the target lost an unknown macro, came out empty or
// names the root of the file system.
bool DeleteTarget(TK_DFPLScriptExec& E, const std::string& Written, std::string& Target) {
  int32_t lost = 0;
  Target = E.ExpandDest(Written, &lost);
  if (lost == 0 && !p3::Trim(Target).empty() && !IsFileSystemRoot(Target) && !LeavesRootThroughLink(E.RootPath, Target))
    return true;
  E.CurWarning = p3::Ru("Не удалось удалить ") + "\"" + Written + "\"";
  return false;
}

std::string Mask(const std::string& B) { return B.empty() ? std::string("*.*") : B; }

}  // namespace

uint8_t K_DFPLCopyFlags(std::string_view PackOperand) {
  uint8_t flags = 2;
  if (PackOperand.empty()) return flags | 1;
  const std::string s = p3::UpperCase(PackOperand);
  if (s[0] != 'Z') return flags;
  if (s.size() == 1) return flags | 0x20 | 1;
  switch (s[1]) {
    case 'U': flags |= 4; break;
    case '0': flags |= 8; break;
    case '1': flags |= 0x10; break;
    default: flags |= 0x20; break;
  }
  if (p3::Trim(std::string_view(s).substr(2)).empty()) flags |= 1;
  return flags;
}

// ---------------------------------------------------------------- the executor

TK_DFPLScriptExec::TK_DFPLScriptExec()
    : SourceIni(N_CurMemIni), ShellExec(&K_ShellExecute), tokenizer_({}, " ,", "''\"\"") {
  if (K_FilesEnv) SrcPaths.Assign(*K_FilesEnv);
}

TK_DFPLScriptExec::~TK_DFPLScriptExec() {
  if (ownVars_) {
    delete Vars;
  } else if (Vars) {
    // An outside list outlives the executor: it keeps no link to the
    // executor's path list.
    for (int i = 0; i < Vars->Count(); ++i)
      if (Vars->Objects(i) == static_cast<p3::TStringList*>(&DstPaths)) Vars->PutObject(i, nullptr);
  }
}

void TK_DFPLScriptExec::SetVars(p3::TStringList* List) {
  if (ownVars_) delete Vars;
  Vars = List;
  ownVars_ = false;
}

int32_t TK_DFPLScriptExec::SetVar(const std::string& Name, const std::string& Value, bool KeepExisting) {
  if (!Vars) {
    Vars = new p3::TStringList;
    ownVars_ = true;
  }
  const int i = Vars->IndexOfName(Name);
  if (i < 0) return Vars->Add(Name + "=" + Value);
  if (!KeepExisting) Vars->Put(i, Name + "=" + Value);
  return i;
}

void TK_DFPLScriptExec::Log(const std::string& Text, int32_t Level) const {
  if (LogProc) LogProc(Text, Level);
}

std::string TK_DFPLScriptExec::ExpandSource(const std::string& Name, int32_t* Lost) {
  return MacroExpand(Name, SrcPaths, Lost);
}
std::string TK_DFPLScriptExec::ExpandDest(const std::string& Name, int32_t* Lost) {
  return MacroExpand(Name, DstPaths, Lost);
}

void TK_DFPLScriptExec::RunScript(bool NameValueForm, const p3::TStringList& Lines, const std::string& ARootPath,
                                  const std::string& ResultIniName, bool AProtect, bool ANoSave) {
  bool opened = false;
  auto logError = [this](const std::exception& e) { Log(std::string("DFPL: Error : ") + e.what(), K_dfplError); };
  try {
    if (!ARootPath.empty()) SetRootPath(ARootPath);
    if (!ResultIniName.empty()) {
      OpenResultIni(ResultIniName, AProtect, ANoSave, "*");
      opened = true;
    }
    RunLines(Lines, NameValueForm);
  } catch (const std::exception& e) {
    logError(e);
  }
  if (!opened) return;
  try {
    CloseResultIni();
  } catch (const std::exception& e) {
    logError(e);
  }
}

// 1. The statement pass ("(%" ... "%)") over the whole text with the
//    variables as start values.
// 2. Per line: variables replaced (unknown macros stay), blanks trimmed on the
//    left; empty lines and lines starting with "//" are skipped.
// 3. Directives, any letter case: "#END..." ends skipping; "#IF..." (with "D":
//    the operand is a defined variable, else the operand as a Boolean text;
//    fourth character "N" negates) skips up to "#END" when false; "#DEF..."
//    defines the operand with the next token, keeping a value. No nesting.
// 4. Other lines are commands: Left, command word, R1 to R4 (in the
//    name=value form Left is the name part). An exception is logged as an
//    error, a warning left is logged and counted.
void TK_DFPLScriptExec::RunLines(const p3::TStringList& Lines, bool NameValueForm) {
  if (depth_ >= kMaxDFPLDepth) throw p3::Exception("DFPL: command lists nested too deep");
  ++depth_;
  const bool progress = N_PBCaller != nullptr;
  p3::ScopeExit leave([this, progress] {
    --depth_;
    if (progress) N_PBCaller->Finish();
  });
  p3::TStringList lines;
  lines.SetText(K_MacroExecStatements(Lines.Text(), "(%", "%)", Vars));
  if (progress) N_PBCaller->Start(lines.Count());
  bool skipping = false;
  std::vector<std::string> tokens;
  for (int li = 0; li < lines.Count(); ++li) {
    if (progress) N_PBCaller->Update(li);
    std::string line = lines[li];
    if (Vars) line = K_MacroReplaceString(line, Vars, 2);
    line = p3::TrimLeft(line);
    if (line.empty() || StartsWith(line, "//")) continue;

    tokenizer_.SetSource(line);
    tokens.clear();
    while (tokens.size() < 6 && tokenizer_.HasMoreTokens()) tokens.push_back(tokenizer_.NextToken());
    tokens.resize(6);
    const std::string word = p3::UpperCase(tokens[0]);
    if (StartsWith(word, "#END")) {
      skipping = false;
      continue;
    }
    if (skipping) continue;
    if (StartsWith(word, "#IF")) {
      bool cond = word.find('D') != std::string::npos ? (Vars && Vars->IndexOfName(tokens[1]) >= 0)
                                                       : N_StrToBool(tokens[1]);
      if (word.size() > 3 && word[3] == 'N') cond = !cond;
      skipping = !cond;
      continue;
    }
    if (StartsWith(word, "#DEF")) {
      if (!tokens[1].empty()) SetVar(tokens[1], tokens[2], true);
      continue;
    }

    std::string left, command;
    std::vector<std::string> r(4);
    if (NameValueForm) {
      const size_t eq = line.find('=');
      left = eq == std::string::npos ? line : line.substr(0, eq);
      tokenizer_.SetSource(eq == std::string::npos ? std::string() : line.substr(eq + 1));
      command = tokenizer_.HasMoreTokens() ? tokenizer_.NextToken() : std::string();
      for (std::string& t : r)
        if (tokenizer_.HasMoreTokens()) t = tokenizer_.NextToken();
    } else {
      left = tokens[0];
      command = tokens[1];
      for (size_t k = 0; k < 4; ++k) r[k] = tokens[k + 2];
    }
    try {
      ExecCommand(command, left, r[0], r[1], r[2], r[3]);
    } catch (const std::exception& e) {
      Log(std::string("DFPL: Error : ") + e.what() + "\r\n in : " + line, K_dfplError);
      continue;
    }
    if (!CurWarning.empty()) {
      Log("DFPL: Warning :  " + CurWarning + " in : " + line, K_dfplWarning);
      ++WarningsCount;
    }
    for (const std::string& w : MoreWarnings) {
      Log("DFPL: Warning :  " + w + " in : " + line, K_dfplWarning);
      ++WarningsCount;
    }
    MoreWarnings.clear();
  }
}

void TK_DFPLScriptExec::ExecCommand(const std::string& Command, const std::string& Left, const std::string& R1,
                                    const std::string& R2, const std::string& R3, const std::string& R4) {
  CurWarning.clear();
  MoreWarnings.clear();
  p3::TMemIniFile* progIni = N_CurMemIni;
  if (Command == "BF>" || Command == "BF>-") {
    TN_UDBase* obj = K_FindFileObj(ExpandDest(R1));
    if (Command == "BF>") K_SaveFileObj(obj);
    else K_CloseFileObj(obj);
  } else if (Command == "RP>") {
    SetRootPath(Left);
  } else if (Command == "NP>S" || Command == "NP>D") {
    K_DFPLSetPathList(Command == "NP>S" ? SrcPaths : DstPaths, Left, R1, ResultIni.get(), RootPath);
  } else if (Command == "RI+") {
    OpenResultIni(Left, !R2.empty(), !R3.empty(), R1);
  } else if (Command == "RI>") {
    SaveResultIni();
  } else if (Command == "RI>-") {
    CloseResultIni();
  } else if (Command == "WSE>") {
    std::string error;
    const int32_t res = ShellExec(R1.empty() ? "Open" : R1, ExpandSource(Left), 1, &error, ExpandDest(R2),
                                  ExpandDest(R3));
    // A document that does not open is reported, not counted.
    if (res <= 32) Log("DFPL: WSE> " + Left + " : " + error, K_dfplWarning);
  } else if (Command == "IFE>") {
    RunIniSection(Left);
  } else if (Command == "TFE>") {
    RunTextSection(Left);
  } else if (Command == "VFE>") {
    RunFile(ExpandSource(Left));
  } else if (Command == "-") {
    if (!ResultIni) return;
    p3::TStringList keys;
    auto dropProgramKeys = [&](const std::string& section) {
      if (!progIni) return;
      progIni->ReadSection(section, keys);
      for (int i = 0; i < keys.Count(); ++i) ResultIni->DeleteKey(section, keys[i]);
    };
    if (Left == "*") {
      p3::TStringList sections;
      ResultIni->ReadSections(sections);
      for (int i = 0; i < sections.Count(); ++i) dropProgramKeys(sections[i]);
    } else if (!R1.empty()) {
      ResultIni->DeleteKey(Left, R1);
    } else {
      dropProgramKeys(Left);
    }
  } else if (Command == "--") {
    if (!ResultIni) return;
    if (Left == "*") ResultIni->Clear();
    else ResultIni->EraseSection(Left);
  } else {
    CommandParts c = SplitCommand(Command);
    if (c.Body.empty() || c.Body[0] != '=') {
      K_DFPLFileOp(*this, c.Body, Left, R1, R3, R2, c.Mods);
      return;
    }
    // an ini-value command: "=" [ "F" ] Op
    std::string op = c.Body.substr(1);
    if (!op.empty() && (op[0] == 'F' || op[0] == 'f')) {
      c.Mods |= K_dfplPlainCopy;
      op.erase(0, 1);
    }
    if (p3::SameText(Left, "FileGPaths")) {
      DstPaths.Add(R1 + "=" + R2);
      K_MacroReplaceStrings(DstPaths, &DstPaths, 4);
      int i = DstPaths.Count() - 1;
      while (i >= 0 && DstPaths.Names(i) != R1) --i;
      std::string folder = R2;
      if (i >= 0) {
        folder = p3::IncludeTrailingPathDelimiter(DstPaths.ValueFromIndex(i));
        DstPaths.Put(i, R1 + "=" + folder);
      }
      if (i < 0 || !K_VFForceDirPath(folder)) {
        CurWarning = p3::Ru("Не удалось создать каталог ") + "\"" + folder + "\"";
        return;
      }
    }
    if (R1 != "*") {
      const std::string v = progIni ? progIni->ReadString(Left, R1, "") : std::string();
      std::string value = R2;
      bool write = !c.NoIni;
      if (op == "+") {
        value = v;
        write = true;
      } else if (!op.empty()) {
        value = K_DFPLFileOp(*this, op, v, R2, R4, R3, c.Mods);
        write = write && !value.empty();
      }
      if (ResultIni && write) ResultIni->WriteString(Left, R1, value);
    } else if (ResultIni && progIni) {
      p3::TStringList section;
      progIni->ReadSectionValues(Left, section);
      for (int i = 0; i < section.Count(); ++i) {
        const std::string key = section.Names(i), v = section.ValueFromIndex(i);
        if (op == ">") {
          if (v.empty()) continue;
          const std::string res = CopyIntoFolder(*this, v, R2, 2, c.Mods);
          if (!c.NoIni) ResultIni->WriteString(Left, key, res);
        } else if (op.empty() || op == "+") {
          ResultIni->WriteString(Left, key, v);
        }
      }
    }
  }
}

std::string K_DFPLFileOp(TK_DFPLScriptExec& Exec, std::string_view Op, const std::string& Source,
                         const std::string& Destination, const std::string& A, const std::string& B,
                         uint8_t Modifiers) {
  if (Source.empty()) return std::string();
  TK_DFPLScriptExec& E = Exec;
  if (Op == ">") return CopyIntoFolder(E, Source, Destination, K_DFPLCopyFlags(B), Modifiers);
  if (Op == "+>") {
    CopyOneFile(E, E.ExpandSource(Source), E.ExpandDest(Destination), K_DFPLCopyFlags(B), Modifiers);
  } else if (Op == ">>") {
    std::vector<std::string> refused;
    K_VFCopyDirFiles(p3::IncludeTrailingPathDelimiter(E.ExpandSource(Source)),
                     p3::IncludeTrailingPathDelimiter(E.ExpandDest(Destination)), K_DFCreatePlain, K_DFPLCopyFlags(A),
                     Mask(B), &refused);
    for (const std::string& name : refused)
      E.MoreWarnings.push_back("File name " + name + " leads outside " + Destination);
  } else if (Op == "TF>") {
    std::vector<std::string> refused;
    K_VFFragmsFileToDir(E.ExpandDest(Destination), E.ExpandSource(Source), &refused);
    for (const std::string& name : refused)
      E.MoreWarnings.push_back("Fragment " + name + " leads outside " + Destination);
  } else if (Op == ">>TF") {
    K_VFDirToFragmsFile(E.ExpandDest(Destination), E.ExpandSource(Source), Mask(B), K_DFPLCopyFlags(A));
  } else if (Op == "->" || Op == "-->>" || Op == "->>") {
    std::string target;
    if (!DeleteTarget(E, Source, target)) return Destination;
    if (Op == "->") E.Deletes.File(target, true);
    else if (Op == "-->>") E.Deletes.Dir(target);
    else E.Deletes.DirFiles(p3::IncludeTrailingPathDelimiter(target), Mask(B), (K_DFPLCopyFlags(A) & 1) ? 3 : 2);
  } else {
    return std::string();
  }
  return Destination;
}

void TK_DFPLScriptExec::SetRootPath(const std::string& Path) {
  RootPath = p3::IncludeTrailingPathDelimiter(K_ExpandFileName(Path));
  DstPaths.Clear();
  DstPaths.Add("#Exe=" + RootPath);
  const int32_t distr = SetVar("DistrFileGPaths", "", true);
  Vars->PutObject(distr, static_cast<p3::TStringList*>(&DstPaths));
  const int32_t app = SetVar("AppFileGPaths", "", false);
  Vars->PutObject(app, K_FilesEnv ? static_cast<p3::TStringList*>(K_FilesEnv) : nullptr);
}

void K_DFPLSetPathList(p3::TStringList& List, std::string_view Kind, std::string_view Section,
                       const p3::TMemIniFile* ResultIni, const std::string& RootPath) {
  const std::string section = Section.empty() ? std::string("FileGPaths") : std::string(Section);
  const p3::TMemIniFile* ini = nullptr;
  std::string first;
  if (Kind == "SI") {
    ini = N_CurMemIni;
    if (K_FilesEnv && K_FilesEnv->Count() > 0) first = (*K_FilesEnv)[0];
  } else if (Kind == "RI") {
    ini = ResultIni;
    first = "#Exe=" + RootPath;
  }
  List.Clear();
  if (ini) ini->ReadSectionValues(section, List);
  List.Insert(0, first);
  K_MacroReplaceStrings(List, &List, 4);
  for (int i = 0; i < List.Count(); ++i) {
    const size_t eq = List[i].find('=');
    if (eq != std::string::npos && eq + 1 < List[i].size())
      List.Put(i, List[i].substr(0, eq + 1) + p3::IncludeTrailingPathDelimiter(List[i].substr(eq + 1)));
  }
}

void TK_DFPLScriptExec::OpenResultIni(const std::string& Name, bool AProtect, bool ANoSave,
                                      const std::string& Source) {
  const std::string src = Source == "*" ? ProgramIniFileName() : K_ExpandFileName(Source);
  p3::TStringList lines;
  if (!K_DFLoadStrings(lines, src, nullptr, "", 0)) lines.Clear();
  auto ini = std::make_unique<p3::TMemIniFile>();
  ini->SetStrings(lines);
  const std::string srcName = p3::ExtractFileName(src);
  ini->Rename(RootPath + (Name == "*" ? srcName : Name + ".ini"), false);
  ResultIni = std::move(ini);
  SetVar("ResultIniName", Name == "*" ? p3::ChangeFileExt(srcName, "") : Name, false);
  Protect = AProtect;
  NoSave = ANoSave;
}

// Protect writes the ini in the container with its key encoding: it hides
// the text from a casual reader, it protects nothing.
void TK_DFPLScriptExec::SaveResultIni() {
  if (NoSave || !ResultIni) return;
  p3::TStringList lines;
  ResultIni->GetStrings(lines);
  K_DFSaveStrings(lines, ResultIni->FileName(), Protect ? K_DFCreateEncrypted : K_DFCreatePlain);
}

void TK_DFPLScriptExec::CloseResultIni() {
  p3::ScopeExit drop([this] { ResultIni.reset(); });
  SaveResultIni();
}

void TK_DFPLScriptExec::RunIniSection(const std::string& Name) {
  if (!SourceIni || !SourceIni->SectionExists(Name)) {
    Log(p3::Ru("Отсутствует секция IE> ") + Name, K_dfplWarning);
    return;
  }
  const std::string key = "IFE>" + p3::AnsiUpperCase(SourceIni->FileName()) + "|" + p3::AnsiUpperCase(Name);
  if (std::find(running_.begin(), running_.end(), key) != running_.end()) {
    CurWarning = "IFE> " + Name + " runs itself";
    return;
  }
  Log("DFPL: Start IniSection " + Name + " in " + SourceIni->FileName(), K_dfplInfo);
  p3::TStringList lines;
  SourceIni->ReadSectionValues(Name, lines);
  RunNamedList(key, "IFE> " + Name, lines, true);
}

bool TK_DFPLScriptExec::RunNamedList(const std::string& Key, const std::string& Shown, const p3::TStringList& Lines,
                                     bool NameValueForm) {
  if (std::find(running_.begin(), running_.end(), Key) != running_.end()) {
    CurWarning = Shown + " runs itself";
    return false;
  }
  running_.push_back(Key);
  p3::ScopeExit leave([this] { running_.pop_back(); });
  RunLines(Lines, NameValueForm);
  // the list's own lines logged and counted their warnings
  CurWarning.clear();
  MoreWarnings.clear();
  return true;
}

void TK_DFPLScriptExec::RunTextSection(const std::string& Name) {
  const int32_t i = TextFragms ? TextFragms->IndexOf(Name) : -1;
  if (i < 0) {
    Log(p3::Ru("Отсутствует секция TE> ") + Name, K_dfplWarning);
    return;
  }
  const std::string key = "TFE>" + p3::AnsiUpperCase(Name);
  if (std::find(running_.begin(), running_.end(), key) != running_.end()) {
    CurWarning = "TFE> " + Name + " runs itself";
    return;
  }
  Log("DFPL: Start Section " + Name + " in TF", K_dfplInfo);
  const p3::TStringList lines(TextFragms->Lines(i));  // a copy: the list may change the fragments
  RunNamedList(key, "TFE> " + Name, lines, false);
}

void TK_DFPLScriptExec::RunFile(const std::string& Name) {
  const std::string file = K_ExpandFileName(Name);
  const std::string key = FileListKey(file);
  if (std::find(running_.begin(), running_.end(), key) != running_.end()) {
    CurWarning = "VFE> " + Name + " runs itself";
    return;
  }
  p3::TStringList lines;
  if (!K_VFLoadStrings(lines, file, nullptr, {})) {
    Log(p3::Ru("Не удалось прочитать команды из файла ") + file, K_dfplWarning);
    ++WarningsCount;
    return;
  }
  Log("DFPL: Start file " + Name, K_dfplInfo);
  RunNamedList(key, "VFE> " + Name, lines, false);
}

int32_t K_DFPLRunStrings(TK_CSPLCont& C, p3::TStringList& Commands, p3::TStringList* Vars,
                         const std::string& RootPath, const std::string& ResultIniName, bool Protect, bool NoSave) {
  TK_DFPLScriptExec e;
  e.LogProc = [&C](const std::string& text, int32_t level) { K_SPLShowInfo(C, text, level); };
  e.SetVars(Vars);
  e.WarningsCount = 0;
  e.RunStrings(Commands, RootPath, ResultIniName, Protect, NoSave);
  return e.WarningsCount;
}
