// Fuzz target for the binary form of type descriptors. The input is the
// data of a serial buffer read into a fresh descriptor: a damaged form may
// only raise the system's exceptions; a form that reads writes a form that
// reads back into a descriptor with the same fields, sizes and positions,
// and no system-heap block is left behind.
#include <cstdint>
#include <cstdlib>

#include "base/binary_buffer.h"
#include "platform/exceptions.h"
#include "platform/heap.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

namespace type_descriptors_fuzz {

namespace {
void CheckDescr(bool ok) {
  if (!ok) std::abort();
}

TK_UDFieldsDescr* NewDescr() {
  auto* d = new TK_UDFieldsDescr;
  d->RefCounter = 1;
  return d;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  static const bool init = (K_AUDTreeInit(), K_RegisterFieldsDescrClass(), K_CreateSPLTypeLists(), true);
  (void)init;
  const uint64_t live = p3::HeapGetStats().liveBlocks;
  {
    TK_UDFieldsDescr* d = NewDescr();
    TK_UDFieldsDescr* back = NewDescr();
    try {
      TN_SerialBuf in;
      in.AddBytes(int32_t(size), data);
      in.ReadOfs = N_SBufHeaderSize;
      d->GetFieldsFromSBuf(in);
      TN_SerialBuf out;
      d->AddFieldsToSBuf(out);
      out.ReadOfs = N_SBufHeaderSize;
      back->GetFieldsFromSBuf(out);
      CheckDescr(out.ReadOfs == out.WriteOfs);
      CheckDescr(back->NFields == d->NFields && back->RecSize == d->RecSize);
      for (int32_t i = 0; i < d->NFields; ++i) {
        const TK_OneFieldDescr &a = d->FDFieldsArray[size_t(i)], &b = back->FDFieldsArray[size_t(i)];
        CheckDescr(a.FieldName == b.FieldName && a.FieldPos == b.FieldPos && a.FieldSize == b.FieldSize &&
                   a.FieldType == b.FieldType && a.FieldFlags == b.FieldFlags);
      }
    } catch (const p3::EAssertionFailed&) {
      std::abort();  // damaged input is no bug of ours
    } catch (const p3::Exception&) {
    }
    TN_UDBase::ReleaseRef(d);
    TN_UDBase::ReleaseRef(back);
  }
  CheckDescr(p3::HeapGetStats().liveBlocks == live);
  return 0;
}

}  // namespace type_descriptors_fuzz
