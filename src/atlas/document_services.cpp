// The installed component parameters and Word document maker.
#include "atlas/document_services.h"

#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {
TK_QzCompUserPars* g_qzCompUserPars = nullptr;

// Without a word processor: every document reports none found.
class TK_QzNoWordDoc : public TK_QzWordDoc {
public:
  bool Begin(TN_UDBase*, const std::string&, uint8_t) override { return false; }
  void AddComp(TN_UDBase*) override {}
  void SetParamValue(const std::string&, const std::string&) override {}
  void Finish() override {}
};

TK_QzWordDocFactory& QzWordDocFactory() {
  static TK_QzWordDocFactory f;
  return f;
}
}  // namespace

void K_SetQzCompUserPars(TK_QzCompUserPars* pars) { g_qzCompUserPars = pars; }
TK_QzCompUserPars* K_QzCompUserPars() { return g_qzCompUserPars; }

TK_RArray* K_QzGetUserPar(TN_UDBase* comp, const std::string& name) {
  return comp && g_qzCompUserPars ? g_qzCompUserPars->GetUserParValue(comp, name) : nullptr;
}
void K_QzSetUserParStr(TN_UDBase* comp, const std::string& name, const std::string& value) {
  if (comp && g_qzCompUserPars) g_qzCompUserPars->SetUserParStr(comp, name, value);
}
void K_QzSetUserParInt(TN_UDBase* comp, const std::string& name, int32_t value) {
  if (comp && g_qzCompUserPars) g_qzCompUserPars->SetUserParInt(comp, name, value);
}

bool K_QzSetUserParFromText(TN_UDBase* comp, const std::string& name, const std::string& text) {
  TK_RArray* a = K_QzGetUserPar(comp, name);
  if (!a) return false;
  if (a->ALength() < 1) a->ASetLength(1);
  void* p = a->ElemPtr(0);
  if (!p) return false;
  std::string err;
  K_SPLValueFromString(p, text, err, a->ElemType());
  return err.empty();
}

void K_SetQzWordDocFactory(TK_QzWordDocFactory factory) { QzWordDocFactory() = std::move(factory); }

std::unique_ptr<TK_QzWordDoc> K_NewQzWordDoc() {
  if (const TK_QzWordDocFactory& f = QzWordDocFactory()) {
    if (std::unique_ptr<TK_QzWordDoc> d = f()) return d;
  }
  return std::make_unique<TK_QzNoWordDoc>();
}
