// The atlas archive writer on an archive whose text form is about 20 MB
// (216 record-array objects of 8,000 doubles under the user root, all of
// them given) against a plain text save of the same archive (goal: within
// 1.5x). The writer also serialises the archive in binary form, cuts and
// reloads it; both write through the safe file writer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atlas/archive_writer.h"
#include "base/file_environment.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/startup.h"

#include "../smoke_mode.h"
#include "../scratch_folder.h"

namespace {

constexpr int kWrObjects = 216, kWrValues = 8000;

std::string WrOutFile(const char* name) {
  static const std::string dir = [] {
    auto d = std::filesystem::path(p3bench::ScratchFolder()) / "writer";
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir + "/" + name;
}

TN_UDBase* WrArchive() {
  static TN_UDBase* arch = [] {
    K_AInit0();
    K_AUDTreeInit();
    K_RegisterUDRArrayClass();
    auto* a = new TN_UDBase;
    a->ObjName = "Bench";
    a->ObjInfo = p3::HString("AppID=Tiblo");
    a->RefCounter = 1;
    TN_UDBase* user = K_GetArchiveFolder("UserRoot", 0, a);
    for (int k = 0; k < kWrObjects; ++k) {
      TK_UDRArray* o = K_CreateUDByTypeCode(kWrValues, 180, false, TK_SPLDataType(K_isDouble, 0));
      o->ObjName = "V" + std::to_string(k);
      auto* d = static_cast<double*>(o->R->FirstElemPtr());
      for (int i = 0; i < kWrValues; ++i) d[i] = (k * kWrValues + i) * 1.37 + 0.001 * i;
      user->AddOneChild(o);
    }
    return a;
  }();
  K_CurArchive = arch;
  return arch;
}

void BM_PlainTextSave(benchmark::State& state) {
  TN_UDBase* a = WrArchive();
  const std::string file = WrOutFile("plain.sdt");
  for (auto _ : state) K_UDSaveTextFile(a, file, 0, a->ObjInfo.view());
  state.counters["MB"] = double(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_PlainTextSave)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

void BM_CreateQzAtlasArchive(benchmark::State& state) {
  TN_UDBase* a = WrArchive();
  const std::string file = WrOutFile("atlas.sdt");
  for (auto _ : state) {
    // the objects of the current user root (reloaded by every run)
    TN_UDBase* user = K_GetArchUserRoot(a);
    std::vector<TN_UDBase*> objs;
    for (int i = 0; i < user->DirLength(); ++i) objs.push_back(user->DirChild(i));
    K_CreateQzAtlasArchive(file, objs.data(), int32_t(objs.size()));
  }
  state.counters["MB"] = double(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_CreateQzAtlasArchive)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

}  // namespace
