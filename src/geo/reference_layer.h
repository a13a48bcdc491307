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

  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void CopyFields(const TN_UDBase* src) override;
  bool SameFields(const TN_UDBase* other, int mask) const override;
  void TrimArrays() override;
  void CompactSelf() override {}
  int64_t GetSizeInBytes() const override;
  void AddStatInfoToStrings(p3::TStringList& lines, int mode = 0) const override;
  void CalcItemEnvRect(int32_t itemInd) override;
  void ConvCoordsByProc(int32_t param, const TN_DPConvFunc& func) override;
  void AffConvCoords4(const TN_AffCoefs4& coefs) override;
  void AffConvCoords6(const TN_AffCoefs6& coefs) override;
  void AffConvCoords8(const TN_AffCoefs8& coefs) override;
  void GeoProjCoords(TN_GeoProjPar& par, int32_t mode) override;

protected:
  int64_t InstanceSize() const override { return sizeof(TN_UCObjRefs); }
  void ClearContent() override;
};
