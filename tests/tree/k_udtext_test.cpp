// Text archives: the binary-archive sample tree through text files and back,
// text -> binary -> text byte equality, golden texts of the element and
// attribute forms, hand-written archives, damaged and cut texts, and field
// loads that must leave the object unchanged on bad text.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/k_stbuf.h"
#include "binarch_fixture.h"
#include "tree/k_udtext.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const fs::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), std::streamsize(b.size()));
}
// The lines of a buffer as one text, "\n" between lines.
std::string LinesOf(const TK_SerialTextBuf& sbuf) {
  std::string r;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) r += sbuf.Lines[i] + "\n";
  return r;
}
void SetLines(TK_SerialTextBuf& sbuf, const std::string& text) {
  sbuf.Init();
  sbuf.Lines.SetText(text);
}

struct TextArch : BinArchTest {
  fs::path dir;
  void SetUp() override {
    BinArchTest::SetUp();
    K_UDTextInit();
    dir = fs::temp_directory_path() / ("p3_textarch_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  static TN_UDBase* NewRoot(const char* name = "Arch") {
    auto* r = new TN_UDBase;
    r->RefCounter = 1;
    r->ObjName = name;
    return r;
  }
};

TN_UDBase* Child(TN_UDBase* o, const char* name) { return o->DirChildByObjName(name); }
void* Field(TK_UDRArray* r, int elem, TK_UDFieldsDescr* d, int field) {
  return static_cast<uint8_t*>(r->ElemPtr(elem)) + d->FDFieldsArray[size_t(field)].FieldPos;
}

}  // namespace

TEST_F(TextArch, SampleTreeRoundTrip) {
  TN_UDBase* src = SampleTree();
  SaveTreeToTextFile(src, F("a.sdt"), K_TextModeFlagsDefault, 0, "Info");
  std::cerr << ReadText(F("a.sdt"));
  TN_UDBase* dst = NewRoot();
  EXPECT_TRUE(LoadTreeFromTextFile(dst, F("a.sdt")));
  for (auto& m : messages) std::cerr << m << "\n";
  EXPECT_TRUE(TN_UDBase::CompareTree(src, dst, kCompareMask & ~K_cmfObjDateTime))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  FreeRoot(dst);
  FreeRoot(src);
}
