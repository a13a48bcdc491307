// Fuzz target for the start-up's load of the SPL units file: the program's
// own start-up (K_InitEnvironment with a program ini naming the file and
// three small source units, the third using the first, with routines that
// call each other and name their types) reads a units file made from the
// input, and the windowed end is not taken (the file is never written).
//
// The first input byte chooses what the file is:
//   0: the input's rest is the whole file (damaged containers and headers);
//   1: this build's key, then the rest as the archive (lengths, counts, tags,
//      paths of types and of referenced objects);
//   2: the rest as the key, then the valid archive (keys of other builds,
//      other forms, changed stamps);
//   3: the valid file with the rest applied as edits, four bytes each
//      (offset high, offset low, value, kind: 0 xor, 1 insert, 2 cut eight
//      bytes, 3 end the archive there).
// Whatever the file, the start-up ends without a fault or a leak, with the
// units there whole: unless the file carries this build's key, the three
// types of the sources (from the file or compiled again);
// no empty entry under "SPL", and when all three were compiled again the
// third unit holds its routine.
// Routines read from a spoiled file are not run (only loaded and freed).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fuzz_common.h"
#include "app/environment.h"
#include "app/startup_units.h"
#include "base/binary_buffer.h"
#include "base/data_file.h"
#include "base/ini_values.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "spl/compiler.h"
#include "spl/code_items.h"
#include "spl/routine_table.h"
#include "tree/atomic_files.h"
#include "tree/binary_archive.h"
#include "tree/startup.h"

namespace startup_units_fuzz {

namespace {
using p3fuzz::Require;

std::string g_dir;
int32_t g_version = 0;
std::string g_key;   // what this build writes as the file's key
std::string g_body;  // the valid file's archive after the key
p3::BatchMessageUi g_batch;

std::string F(const char* name) { return g_dir + "/" + name; }

void Ini() {
  delete N_CurMemIni;
  N_CurMemIni = new p3::TMemIniFile();
  p3::TStringList l;
  l.SetText("[Global]\nSPLBinFile=" + F("units.sdb") + "\n[SPLSrcFiles]\nA=" + F("u1.spl") + "\nB=" + F("u2.spl") +
            "\nC=" + F("u3.spl") + "\n");
  N_CurMemIni->SetStrings(l);
}

void WriteFile(std::string data) {
  K_UDWriteFileSafe(F("units.sdb"), [&](p3::TStream& s) {
    K_DFWriteToStream(s, K_DFCreateProtected, data.data(), int32_t(data.size()));
  });
}

// The container's payload: the buffer header, the version, the key, body.
std::string Payload(const std::string& key, std::string_view body) {
  TN_SerialBuf out;
  out.Init(false);
  out.AddInteger(g_version);
  out.AddString(key);
  out.AddBytes(int32_t(body.size()), body.data());
  out.SetHeader();
  return std::string(out.Data());
}

void Setup() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/p3_units_fuzz_XXXXXX";
  Require(::mkdtemp(tmpl) != nullptr, "a scratch folder");
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);  // the sources, the file, its backup
  });
  // what the sources' compile says goes to stderr; the inputs' loads say nothing
  p3::SetMessageLogHooks(p3::TMessageLogHooks{[](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); }});
  p3::SetMessageHooks(g_batch.Hooks());
  K_AUDTreeInit();
  K_ASPLInit();
  std::ofstream(F("u1.spl")) << "unit U1;\ntype TU1 = record V1: Integer; S: String; end;\n"
                                "function Twice(X: Integer): Integer;\nbegin\n  Result := X + X;\nend;\n";
  std::ofstream(F("u2.spl")) << "unit U2;\ntype TU2 = record V1: Integer; D: Double; end;\n";
  std::ofstream(F("u3.spl")) << "unit U3;\nuses U1;\ntype TU3 = record V1: TU1; N: Integer; end;\n"
                                "function Check(): Integer;\nvar R: TU3;\nbegin\n"
                                "  R!N := 21;\n  R!V1!S := 'text';\n  Result := Twice(R!N) + 1000;\nend;\n";
  Ini();
  Require(K_InitEnvironment(-1), "the start-up");
  Require(K_SPLUnitsCompiledAtStartUp() == 3, "the sources compile");
  Require(K_SaveSPLBinFile(), "the units file is written");
  K_FreeEnvironment(false);
  TN_SerialBuf sbuf;
  Require(sbuf.LoadFromFile(F("units.sdb")), "the units file reads");
  sbuf.GetInteger(g_version);
  sbuf.GetString(g_key);
  g_body = std::string(sbuf.Data().substr(size_t(sbuf.ReadOfs)));
  p3::SetMessageLogHooks(p3::TMessageLogHooks{[](const std::string&) {}});
  Require(g_key.find("Build=") != std::string::npos, "the file has its key");
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1 || size > 1 << 16) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] & 3) {
    case 0:
      WriteFile(std::string(rest));
      break;
    case 1:
      WriteFile(Payload(g_key, rest));
      break;
    case 2:
      WriteFile(Payload(std::string(rest), g_body));
      break;
    default: {
      std::string body = g_body;
      for (size_t i = 0; i + 4 <= rest.size() && !body.empty(); i += 4) {
        const size_t at = ((uint8_t(rest[i]) << 8) | uint8_t(rest[i + 1])) % body.size();
        const char v = rest[i + 2];
        switch (rest[i + 3] & 3) {
          case 0: body[at] = char(body[at] ^ (v ? v : 1)); break;
          case 1: body.insert(at, 1, v); break;
          case 2: body.erase(at, 8); break;
          default: body.resize(at); break;
        }
      }
      WriteFile(Payload(g_key, body));
    }
  }
  Ini();
  Require(K_InitEnvironment(-1), "the start-up");
  // A file under this build's key whose archive was edited (and its
  // container's check sum made again) is this program's own file as far as
  // the key tells: it may load whole with a type renamed. Every other file
  // leaves the sources' types.
  const bool keyed = (data[0] & 3) == 1 || (data[0] & 3) == 3;
  if (!keyed)
    for (const char* type : {"TU1", "TU2", "TU3"}) Require(K_FindSPLType(type) != nullptr, "a unit's type is there");
  // A file refused or dropped gives all three from their sources; one that
  // loaded whole may have had a unit's name or stamp changed, which then
  // alone (with those listed after it) is compiled.
  const int32_t compiled = K_SPLUnitsCompiledAtStartUp();
  Require(compiled >= 0 && compiled <= 3, "at most the listed units compiled");
  const bool fromFile = compiled < 3;
  // compiled again: the three units, the third with its routine
  int32_t units = 0;
  TN_UDBase* u3 = nullptr;
  for (int32_t i = 0; i < K_SPLRootObj->DirLength(); ++i) {
    TN_UDBase* u = K_SPLRootObj->DirChild(i);
    Require(u != nullptr, "no empty entry under SPL");
    if (u->CI() != K_UDUnitCI) continue;
    ++units;
    if (u->ObjName.view() == "U3") u3 = u;
  }
  if (!fromFile) {
    Require(units >= 3, "the three units");
    Require(u3 && u3->DirChildByObjName("Check", 0) != nullptr, "the routine is there");
  }
  K_FreeEnvironment(false);
  return 0;
}

}  // namespace startup_units_fuzz
