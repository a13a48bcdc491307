// The archive the dimension-editor tests share: a dimension D of three
// elements (codes R1, R2, R3), a list S1 = [2, 1, 0] over it, a block laid
// along D's full sub-dimension and a correspondence of D with itself, all in
// the current archive; helpers to set and read a dimension's texts.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "change_fixture.h"
#include "codes/dimension_store.h"

namespace p3test {

// Writes the codes and names of a dimension (the element count follows).
inline void SetCDimTexts(TK_UDCDIM* d, const std::vector<std::string>& codes, const std::vector<std::string>& names) {
  d->SetElemCount(int32_t(codes.size()));
  d->SetFullCSDim(int32_t(codes.size()));
  auto* rec = static_cast<uint8_t*>(d->R->FirstElemPtr());
  for (int k = 0; k < 2; ++k) {
    TK_RArray* a = K_GetRArrayAt(rec + 4 * k);
    const std::vector<std::string>& src = k == 0 ? codes : names;
    for (size_t i = 0; i < src.size() && i < size_t(a->ElemCount); ++i) {
      p3::HString s(src[i]);
      p3::HRef old;
      std::memcpy(&old, a->ElemPtr(int32_t(i)), 4);
      const p3::HRef r = s.Detach();
      std::memcpy(a->ElemPtr(int32_t(i)), &r, 4);
      p3::hstr::Release(old);
    }
  }
}

struct DimensionArchive : CSTypesTest {
  TN_UDBase* arch = nullptr;
  TK_UDCDIM* D = nullptr;
  TK_UDCSDim* S1 = nullptr;
  TK_UDCSDBlock* Blk = nullptr;
  TK_UDCDCor* Cor = nullptr;

  void SetUp() override {
    CSTypesTest::SetUp();
    arch = NewCurrentArchive();
    D = TK_UDCDIM::CreateAndInit("D", K_CDimsRoot, "Regions");
    SetCDimTexts(D, {"R1", "R2", "R3"}, {"North", "Middle", "South"});
    S1 = TK_UDCSDim::CreateAndInit("S1", D, 0, "S1", arch);
    SetInts(S1->R.get(), {2, 1, 0});
    Attrs(S1->R.get())[4] = uint8_t(K_cdrList);
    Blk = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "Blk", 0, p3::HeapRef(D->GetFullCSDim()),
                                       {}, arch);
    SetDoubles(Blk->R.get(), {10, 11, 12});
    Cor = TK_UDCDCor::CreateAndInit("Cor", D, nullptr, {}, arch);
    SetInts(K_GetCDCorPrimary(Cor), {0, 1, 2});
    SetInts(K_GetCDCorSecondary(Cor), {2, 0, 1});
  }
  void TearDown() override {
    K_CurArchive = nullptr;
    if (arch) {
      if (K_CDimsRoot)
        for (int i = 0, n = K_CDimsRoot->DirLength(); i < n; ++i)
          if (TK_UDCDIM* d = K_AsUDCDim(K_CDimsRoot->GetDEChild(i))) d->ClearChilds();
      ReleaseArchive(arch);
    }
    arch = nullptr;
    K_CDimsRoot = nullptr;
    K_CurUserRoot = nullptr;
    CSTypesTest::TearDown();
  }
  std::vector<std::string> Codes(TK_UDCDIM* d) const { return K_GetCDimTexts(d, 0); }
  std::vector<std::string> Names(TK_UDCDIM* d) const { return K_GetCDimTexts(d, 1); }
};

}  // namespace p3test
