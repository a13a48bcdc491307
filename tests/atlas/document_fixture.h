// Stand-ins of the drawing components for the diagram and document builder
// tests: components with named user-parameter arrays, and a Word document
// that records every call (with the user parameters set between them) in a
// log of UTF-8 lines.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlas/document_services.h"
#include "atlas/hooks.h"
#include "hooks_scope.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace qzdoc {

inline std::string Utf8(const std::string& cp1251) { return p3::Cp1251ToUtf8(cp1251); }

// Named parameter arrays per component; logs every Set call when a log is
// given. The arrays are the fake's own and go with ReleaseAll.
struct FakeUserPars {
  std::map<const TN_UDBase*, std::map<std::string, TK_RArray*>> pars;
  std::vector<std::string>* log = nullptr;

  ~FakeUserPars() { ReleaseAll(); }
  void ReleaseAll() {
    for (auto& [c, m] : pars)
      for (auto& [n, a] : m) TK_RArray::ARelease(a);
    pars.clear();
  }
  TK_RArray* Add(const TN_UDBase* comp, const std::string& name, int32_t typeCode, int32_t count = 0) {
    TK_RArray*& a = pars[comp][name];
    TK_RArray::ARelease(a);
    a = K_RCreateByTypeCode(count, 0, TK_SPLDataType(typeCode, 0));
    return a;
  }
  TK_RArray* GetUserParValue(TN_UDBase* comp, const std::string& name) {
    auto c = pars.find(comp);
    if (c == pars.end()) return nullptr;
    auto n = c->second.find(name);
    return n == c->second.end() ? nullptr : n->second;
  }
  void SetUserParStr(TN_UDBase* comp, const std::string& name, const std::string& value) {
    if (log) log->push_back("  " + comp->ObjName.str() + "." + name + " := \"" + Utf8(Escaped(value)) + "\"");
    if (TK_RArray* a = GetUserParValue(comp, name); a && a->ElemSType.TypeCode == K_isString) {
      if (a->ALength() < 1) a->ASetLength(1);
      *static_cast<p3::HString*>(a->ElemPtr(0)) = p3::HString(value);
    }
  }
  void SetUserParInt(TN_UDBase* comp, const std::string& name, int32_t value) {
    if (log) log->push_back("  " + comp->ObjName.str() + "." + name + " := " + std::to_string(value));
    if (TK_RArray* a = GetUserParValue(comp, name); a && a->ElemSType.TypeCode == K_isInteger) {
      if (a->ALength() < 1) a->ASetLength(1);
      *static_cast<int32_t*>(a->ElemPtr(0)) = value;
    }
  }
  // The fake as the user-parameter hooks.
  TK_QzCompUserParsHooks Hooks() {
    TK_QzCompUserParsHooks h;
    h.GetUserParValue = [this](TN_UDBase* comp, const std::string& name) { return GetUserParValue(comp, name); };
    h.SetUserParStr = [this](TN_UDBase* comp, const std::string& name, const std::string& value) {
      SetUserParStr(comp, name, value);
    };
    h.SetUserParInt = [this](TN_UDBase* comp, const std::string& name, int32_t value) {
      SetUserParInt(comp, name, value);
    };
    return h;
  }
  static std::string Escaped(const std::string& s) {
    std::string r;
    for (char ch : s) {
      if (ch == '\r') r += "\\r";
      else if (ch == '\n') r += "\\n";
      else r += ch;
    }
    return r;
  }
  // The texts of a parameter array (numbers with %g).
  std::vector<std::string> Texts(const TN_UDBase* comp, const std::string& name) {
    std::vector<std::string> r;
    TK_RArray* a = GetUserParValue(const_cast<TN_UDBase*>(comp), name);
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(K_SPLValueToString(a->ElemPtr(i), a->ElemType()));
    return r;
  }
  // Row h of a matrix parameter.
  // The cells of builder row h: column h of the matrix, its rows in order.
  std::vector<std::string> MatrRow(const TN_UDBase* comp, const std::string& name, int32_t h) {
    std::vector<std::string> r;
    TK_RArray* a = GetUserParValue(const_cast<TN_UDBase*>(comp), name);
    if (!a || h >= a->AColCount()) return r;
    for (int32_t i = 0; i < a->ARowCount(); ++i)
      if (void* p = a->MatrElemPtr(h, i)) r.push_back(K_SPLValueToString(p, a->ElemType()));
    return r;
  }
};

// Installs the fake for a scope.
struct ScopedUserPars {
  explicit ScopedUserPars(FakeUserPars* p) : scope(K_SetQzCompUserParsHooks, p->Hooks()) {}
  p3test::HooksScope<TK_QzCompUserParsHooks> scope;
};

// A document that logs its calls; Found false: no word processor. At each
// AddComp the data parameters of the added component are logged too.
struct RecordingDoc : TK_QzWordDoc {
  std::vector<std::string>* log;
  FakeUserPars* pars;
  bool found;
  RecordingDoc(std::vector<std::string>* l, FakeUserPars* p, bool f) : log(l), pars(p), found(f) {}
  bool Begin(TN_UDBase* fragm, const std::string& fileName, uint8_t mode) override {
    log->push_back("Begin " + fragm->ObjName.str() + " \"" + Utf8(fileName) + "\" mode " + std::to_string(mode) +
                   (found ? "" : " -> none found"));
    return found;
  }
  void AddComp(TN_UDBase* comp) override {
    log->push_back("AddComp " + comp->ObjName.str());
    for (const char* n : {"LHColNames", "ValTexts", "RowNames", "Size"}) {
      std::vector<std::string> t = pars->Texts(comp, n);
      if (t.empty()) continue;
      std::string line = std::string("    ") + n + ":";
      for (auto& s : t) line += " " + Utf8(s);
      log->push_back(line);
    }
  }
  void SetParamValue(const std::string& name, const std::string& value) override {
    log->push_back("SetParamValue " + name + "=\"" + Utf8(value) + "\"");
  }
  void Finish() override { log->push_back("Finish"); }
};

}  // namespace qzdoc
