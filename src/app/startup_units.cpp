// The start-up units and the SPL binary file (see startup_units.h).
#include "app/startup_units.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment.h"
#include "base/conditions.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/message_box.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/word_hash.h"
#include "spl/code_items.h"
#include "spl/script_files.h"
#include "tree/binary_archive.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/virtual_files.h"

uint32_t K_SPLBinModeFlags = 0;

namespace {

bool g_binStopped = false;
int32_t g_compiledCount = 0;

// ---- the key of the binary file ----
// The file's information text names what its units were made from:
//   "P3RUnitsKey=2" (the form of the key and of the file)
//   "Build=<hex>" (the program's build id; units of another build are never read)
//   then a line per unit compiled from a file:
//   "<file>|<size>|<content hash>|<the file's identity when it was read>".
// A unit whose file has another size or content counts as older than its
// source (compiled again); a file of another build or key form is not read.
// A disk file whose identity is still the one recorded (device, inode, size,
// modification and status-change times: any write, or any setting of its
// date, changes the last) holds the text that was hashed, and is not read
// again; any other is read and its text decides.
constexpr std::string_view kKeyForm = "P3RUnitsKey=2";

// The GNU build id of the running program (hex), empty when it has none.
std::string ProgramBuildId() {
  static const std::string id = [] {
    std::string out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
          auto& hex = *static_cast<std::string*>(data);
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_NOTE) continue;
            const size_t align = ph.p_align == 8 ? 8 : 4;
            const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
            const char* end = p + ph.p_memsz;
            while (size_t(end - p) >= sizeof(ElfW(Nhdr))) {
              ElfW(Nhdr) n;
              std::memcpy(&n, p, sizeof n);
              const char* name = p + sizeof n;
              const char* desc = name + ((n.n_namesz + align - 1) & ~(align - 1));
              const char* next = desc + ((n.n_descsz + align - 1) & ~(align - 1));
              if (next > end || next <= p) break;
              if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static const char digits[] = "0123456789abcdef";
                for (uint32_t k = 0; k < n.n_descsz; ++k) {
                  hex += digits[uint8_t(desc[k]) >> 4];
                  hex += digits[uint8_t(desc[k]) & 15];
                }
                return 1;
              }
              p = next;
            }
          }
          return 1;  // the first object is the program itself
        },
        &out);
    return out;
  }();
  return id;
}

// A 64-bit hash of a unit's text (eight bytes a step).
uint64_t TextHash(std::string_view s) {
  uint64_t h = p3::WordMix(s);
  h ^= h >> 29;
  return h * 0x94D049BB133111EBull;
}

// "<size>|<hash>" of a source file's text as it is now, with its date;
// empty when it cannot be read (the date is then of no use: 0 when there
// is no file; asking for it checks the file is there).
std::string SourceStamp(const std::string& file, TDateTime* date) {
  TK_VFile vf;
  K_VFAssign(vf, file);
  if (date) *date = K_VFileGetDate(vf);
  else if (!K_VFExists(vf)) return {};
  // the text is read into a block not zeroed first: only its size and hash
  // are kept
  const int32_t n = K_VFOpen(vf);
  if (n < 0) return {};
  const std::unique_ptr<char[]> block(new char[size_t(n) + 1]);
  if (!K_VFReadAll(vf, block.get())) return {};
  const std::string_view text(block.get(), size_t(n));
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(TextHash(text)));
  return std::to_string(text.size()) + "|" + hash;
}

// The identity of a source on disk (see above); empty for a file that is
// not a plain disk file or cannot be asked.
std::string FileIdentity(const std::string& file) {
  if (file.find('|') != std::string::npos) return {};  // inside an archive or memory
  // the name as given first, the walk over letter case only when it names nothing
  std::string os = p3::OsPathAsGiven(file);
  struct stat st;
  if (os.empty()) return {};
  if (::stat(os.c_str(), &st) != 0) {
    os = p3::OsPath(file);
    if (::stat(os.c_str(), &st) != 0) return {};
  }
  if (!S_ISREG(st.st_mode)) return {};
  char id[160];
  std::snprintf(id, sizeof id, "%llx:%llx:%llx:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
  return id;
}

// A unit's line of the loaded key: the source's "<size>|<hash>" and its
// identity then.
struct KeyStamp {
  std::string stamp, identity;
};

// The stamps of the loaded file's key, by file name.
std::map<std::string, KeyStamp, std::less<>>& KeyStamps() {
  static std::map<std::string, KeyStamp, std::less<>> stamps;
  return stamps;
}

// Accepts the file's information text when it is a key of this form and
// this build; keeps its units' stamps.
bool AcceptUnitsKey(std::string_view info) {
  auto& stamps = KeyStamps();
  stamps.clear();
  const std::string build = ProgramBuildId();
  if (build.empty()) return false;
  size_t pos = 0;
  int line = 0;
  while (pos <= info.size()) {
    size_t end = info.find('\n', pos);
    if (end == std::string_view::npos) end = info.size();
    const std::string_view l = info.substr(pos, end - pos);
    pos = end + 1;
    if (line == 0 && l != kKeyForm) return false;
    if (line == 1 && l != "Build=" + build) return false;
    if (line >= 2 && !l.empty()) {
      const size_t idBar = l.rfind('|');
      if (idBar == std::string_view::npos || idBar == 0) return false;
      const std::string_view rest = l.substr(0, idBar);
      const size_t bar = rest.rfind('|');
      const size_t bar0 = bar == std::string_view::npos || bar == 0 ? bar : rest.rfind('|', bar - 1);
      if (bar0 == std::string_view::npos || bar0 == 0) return false;
      stamps.emplace(std::string(rest.substr(0, bar0)),
                     KeyStamp{std::string(rest.substr(bar0 + 1)), std::string(l.substr(idBar + 1))});
    }
    ++line;
  }
  return line >= 2;
}

// The key written with the units: every unit whose source file still has
// the date it was compiled at gets its stamp.
std::string UnitsKey() {
  std::string key = std::string(kKeyForm) + "\nBuild=" + ProgramBuildId() + "\n";
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (!u || u->CI() != K_UDUnitCI || u->ObjAliase.view().empty()) continue;
    const std::string file(u->ObjAliase.view());
    // the identity first: a write after it changes it, and the next start
    // then reads the text
    const std::string identity = FileIdentity(file);
    TDateTime date = 0;
    const std::string stamp = SourceStamp(file, &date);
    if (!stamp.empty() && date == u->ObjDateTime && file.find('\n') == std::string::npos)
      key += file + "|" + stamp + "|" + identity + "\n";
  }
  return key;
}

// After a load: a unit whose source is as its stamp says counts as compiled
// from it as it is now (its date becomes the file's), any other unit from a
// file as older than its source.
void DateLoadedUnits() {
  const auto& stamps = KeyStamps();
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (!u || u->CI() != K_UDUnitCI || u->ObjAliase.view().empty()) continue;
    const std::string file(u->ObjAliase.view());
    const auto it = stamps.find(file);
    TDateTime date = 0;
    bool same = false;
    if (it != stamps.end()) {
      if (!it->second.identity.empty() && FileIdentity(file) == it->second.identity) {
        TK_VFile vf;
        K_VFAssign(vf, file);
        date = K_VFileGetDate(vf);
        same = true;
      } else {
        same = SourceStamp(file, &date) == it->second.stamp;
      }
    }
    u->ObjDateTime = same ? date : 0;
  }
}

void UnitsInfo(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text, 0); }

std::string IniGlobal(const char* key) { return N_CurMemIni ? N_CurMemIni->ReadString("Global", key, "") : ""; }

// Loads the binary file into the SPL root; true when its units are there
// whole. Anything else leaves the root empty (the units then come from
// their sources): a file of another build or key form, a damaged one, one
// whose load stopped on an error (logged, and never written back by this
// process, so that units that exist only in it are not lost) or one naming
// objects it does not hold.
bool LoadBinFile(const std::string& file) {
  auto drop = [] {
    K_SPLPendingRefs().clear();
    K_SPLRootObj->ClearChilds();
    K_ClearRefPathUp(K_SPLRootObj);
    KeyStamps().clear();
  };
  try {
    // the routines' references and type paths found by name a step
    std::optional<TK_UDLoadPathsScope> paths(std::in_place, K_SPLRootObj);
    const bool ok = LoadTreeFromBinFile(K_SPLRootObj, file, 0, &AcceptUnitsKey);
    // The file names the units' objects from "L@:" (its root): the pending
    // references are resolved with the cursor there. The root's own path
    // stays unset, so that the paths built to the types afterwards (the
    // archives' snapshots and saves) start from "@:" as those of units
    // compiled from their sources do; a cached "L@:" would name whatever
    // archive a later load puts under that cursor.
    const int32_t left = K_ResolveSPLPendingRefs(K_SPLRootObj);
    paths.reset();
    K_ClearRefPathUp(K_SPLRootObj);
    if (!ok) {
      g_binStopped = true;
      UnitsInfo("SPL binary file " + file + " loaded with errors; it will not be written back");
      drop();
      return false;
    }
    if (left > 0) {
      UnitsInfo("SPL binary file " + file + " names objects it does not hold; units are compiled from sources");
      drop();
      return false;
    }
  } catch (const p3::Exception& e) {
    // Damaged or of another build: whatever was read goes, the units come
    // from their sources.
    UnitsInfo("SPL binary file " + file + " cannot be read (" + e.Message() + "); units are compiled from sources");
    drop();
    return false;
  }
  DateLoadedUnits();
  KeyStamps().clear();
  K_EnterLoadedSPLUnits(K_SPLRootObj);
  return true;
}

TK_UDUnit* UnitByAlias(const std::string& fileName) {
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (u && u->CI() == K_UDUnitCI && p3::AnsiSameText(u->ObjAliase.view(), fileName))
      return static_cast<TK_UDUnit*>(u);
  }
  return nullptr;
}

bool RootChanged() {
  if (K_SPLRootObj->ClassFlags & K_ChangedSubTreeBit) return true;
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    if (u && (u->ClassFlags & K_ChangedSubTreeBit)) return true;
  }
  return false;
}

}  // namespace

void K_ReadSPLBinModeFlags() {
  K_SPLBinModeFlags = K_SetFromNames(IniGlobal("SPLBinModeFlags"),
                                     "K_sbmSkipFileLoad,K_sbmSkipFileSave,K_sbmSaveSPLSrc,K_sbmRecompileSPLSrc") &
                      0xF;
}

bool K_SPLBinFileStopped() { return g_binStopped; }

int32_t K_SPLUnitsCompiledAtStartUp() { return g_compiledCount; }

void K_InitSPLUnits(bool ForceRecompile) {
  if (!K_SPLRootObj) return;
  g_binStopped = false;
  g_compiledCount = 0;
  const std::string bin = IniGlobal("SPLBinFile");
  const bool load = !ForceRecompile && !bin.empty() && !(K_SPLBinModeFlags & K_sbmSkipFileLoad);
  bool recompile = ForceRecompile || (K_SPLBinModeFlags & K_sbmRecompileSPLSrc);
  bool loaded = false;
  if (load) {
    const std::string file = K_ExpandFileName(bin);
    if (K_VFileExists(file)) loaded = LoadBinFile(file);
  }
  const bool passed = recompile || loaded;

  p3::TStringList lines;
  if (N_CurMemIni) N_CurMemIni->ReadSectionValues("SPLSrcFiles", lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string value = lines.ValueFromIndex(i);
    if (value.empty()) continue;
    const std::string file = K_ExpandFileName(value);
    TK_UDUnit* unit = UnitByAlias(file);
    if (unit && recompile) unit->ObjDateTime = 0;
    const int32_t r = K_CompileSPLUnitFile(file, unit, passed, false);
    if (r == K_splfNoFile)
      K_ShowMessage("File " + value + " -> " + file + " is absent.", {}, K_msWarning);
    else if (r == K_splfNotCompiled)
      K_ShowMessage("File " + value + " -> " + file + " compile errors.", {}, K_msWarning);
    else if (r == K_splfCompiled) {
      recompile = true;  // the units listed after it may use it
      ++g_compiledCount;
    }
  }
}

bool K_SaveSPLBinFile() {
  if (!K_SPLRootObj || g_binStopped) return true;
  const std::string bin = IniGlobal("SPLBinFile");
  if (bin.empty() || !RootChanged() || (K_SPLBinModeFlags & K_sbmSkipFileSave)) return true;
  const bool noSource = !(K_SPLBinModeFlags & K_sbmSaveSPLSrc);
  if (noSource) K_UDChangeOperateFlag(1, 11);
  K_UDChangeOperateFlag(1, 12);
  const std::string file = K_ExpandFileName(bin);
  bool written = true;
  try {
    SaveTreeToBinFile(K_SPLRootObj, file, UnitsKey(), 0);
  } catch (const p3::Exception& e) {
    UnitsInfo("SPL binary file " + file + " not written: " + e.Message());
    written = false;
  }
  K_UDChangeOperateFlag(-1, 12);
  if (noSource) K_UDChangeOperateFlag(-1, 11);
  return written;
}
