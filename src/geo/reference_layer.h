// TN_UCObjRefs (class code 19, tag "UCObjRefs"): a coded-object layer whose
// items are lists of references to items of another layer (directory child
// 1, or with the value-2 bit of WFlags the child CRefLayerInds names).
// Binary form only; it holds no coordinates of its own. Loaded and saved by
// the archives; nothing builds reference lists here.
#pragma once
#include <cstdint>

#include "geo/coded_layer.h"

constexpr int N_UCObjRefsCI = 19;

class TN_UCObjRefs : public TN_UCObjLayer {
public:
  N_UD_CLASS(TN_UCObjRefs)
  TN_UCObjRefs();

  TN_IArray CRefLayerInds;  // per item: directory index of its referenced layer
  TN_IArray CRefs;          // the entries: item indices in the referenced layer

  N_COBJ_LAYER_OVERRIDES

protected:
  int64_t InstanceSize() const override { return sizeof(TN_UCObjRefs); }
  void ClearContent() override;
};
