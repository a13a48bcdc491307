// The cartogram's preparation context.
#include "raster/cartogram_context.h"

#include <string>
#include <vector>

#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "tree/record_array.h"
#include "tree/record_object.h"

namespace {
constexpr int32_t kLayerAttrInd = 32;  // TK_QzCartLayer1: the record in the attribute object
}

TK_PrepCartCompContext::~TK_PrepCartCompContext() {
  TK_RArray::ARelease(AttrsArray);
}

TK_QzVAttrs* TK_PrepCartCompContext::Attrs() const {
  // An array whose elements are smaller than the record is treated as no override. The pointer
  // returned below leads into the array itself, so it must be fetched again after SetAttrsArray or
  // FreezeParams.
  if (!AttrsArray || AttrsArray->ALength() == 0 || AttrsArray->ElemSize < int32_t(sizeof(TK_QzVAttrs))) return nullptr;
  return static_cast<TK_QzVAttrs*>(AttrsArray->ElemPtr(0));
}

void TK_PrepCartCompContext::SetAttrsArray(TK_RArray* AArray) {
  TK_RArray* old = AttrsArray;
  // Counted before the old array is released, so passing the array already held here keeps it
  // alive.
  AttrsArray = TK_RArray::AAddRef(AArray);
  TK_RArray::ARelease(old);
}

void TK_PrepCartCompContext::PrepareComp() {
  if (CartWin) CartWin->PrepCartLayers(Attrs(), DrawFlag != 0, ColorPathInd, Reserved);
}

void TK_PrepCartCompContext::FreezeParams() {
  TK_RArray* copy = nullptr;
  if (AttrsArray) {
    copy = K_RCreateCopy(AttrsArray, 0x10);
  } else if (CartWin) {
    TK_UDRArray* own = CartWin->GetLayerVAttrs(0);
    // The layer stores which record of the attribute object is its own. Only that record is
    // copied, so with index 3 the fourth record becomes record 0 of the copy, which is the one
    // Attrs reads.
    const int32_t ind = K_QzGetIntField(CartWin->GetLayer(0), kLayerAttrInd);
    if (own && own->R && ind >= 0 && ind < own->R->ALength()) copy = K_RCreateCopy(own->R.get(), 0x10, ind, 1);
  }
  // The old reference is given up only once a copy exists; otherwise the context keeps what it
  // had.
  if (!copy) return;
  TK_RArray::ARelease(AttrsArray);
  AttrsArray = copy;
}

void TK_PrepCartCompContext::BuildUserInfo(TN_SArray& AInfo) {
  std::vector<std::string> texts;
  K_BuildCartHintTexts(CartWin, Attrs(), texts);
  AInfo.SetLength(int32_t(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) AInfo[int32_t(i)] = p3::HString(texts[i]);
}
