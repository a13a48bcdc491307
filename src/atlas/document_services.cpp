// The component parameters and Word documents through the atlas hooks.
#include "atlas/document_services.h"

#include "atlas/hooks.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

// Without a word processor: every document reports none found.
class TK_QzNoWordDoc : public TK_QzWordDoc {
public:
  bool Begin(TN_UDBase*, const std::string&, uint8_t) override { return false; }
  void AddComp(TN_UDBase*) override {}
  void SetParamValue(const std::string&, const std::string&) override {}
  void Finish() override {}
};
}  // namespace

// The hook is tested before the call, because calling an empty std::function throws.
TK_RArray* K_QzGetUserPar(TN_UDBase* comp, const std::string& name) {
  const auto& get = K_QzCompUserParsHooks().GetUserParValue;
  return comp && get ? get(comp, name) : nullptr;
}
void K_QzSetUserParStr(TN_UDBase* comp, const std::string& name, const std::string& value) {
  if (const auto& set = K_QzCompUserParsHooks().SetUserParStr; comp && set) set(comp, name, value);
}
void K_QzSetUserParInt(TN_UDBase* comp, const std::string& name, int32_t value) {
  if (const auto& set = K_QzCompUserParsHooks().SetUserParInt; comp && set) set(comp, name, value);
}

bool K_QzSetUserParFromText(TN_UDBase* comp, const std::string& name, const std::string& text) {
  TK_RArray* a = K_QzGetUserPar(comp, name);
  if (!a) return false;
  // A parameter without elements gets one first, so that there is a place to read the text into.
  if (a->ALength() < 1) a->ASetLength(1);
  void* p = a->ElemPtr(0);
  if (!p) return false;
  std::string err;
  K_SPLValueFromString(p, text, err, a->ElemType());
  // The reader reports failure only through err here, so an empty message counts as success.
  return err.empty();
}

std::unique_ptr<TK_QzWordDoc> K_NewQzWordDoc() {
  // An empty hook and a hook that returns null both fall through to the document below, so the
  // result is never null and callers need only check what Begin returns.
  if (const auto& f = K_QzWordDocHooks().NewDoc) {
    if (std::unique_ptr<TK_QzWordDoc> d = f()) return d;
  }
  return std::make_unique<TK_QzNoWordDoc>();
}
