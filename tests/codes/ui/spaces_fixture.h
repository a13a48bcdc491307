// Fixture of the code-space editors' window tests: the dimension editors'
// fixture with two code spaces of Cyrillic names, a subspace, projections
// both ways, vectors of three types on the first space's full subspace and
// a column of its "Aliases" table; files in a folder of the test's own; the
// file choice scripted.
#pragma once
#include <deque>
#include <memory>
#include <optional>

#include "../data_space_fixture.h"
#include "../text_folder.h"
#include "codes/hooks.h"
#include "codes/space_store.h"
#include "codes/ui/space_editor.h"
#include "editors_fixture.h"
#include "hooks_scope.h"

namespace p3test {

struct SpacesEditorTest : EditorsTest {
  TK_UDDCSpace *Reg = nullptr, *Okr = nullptr;
  TK_UDDCSSpace* Sel = nullptr;                  // a subspace of Okr
  TK_UDVector *ProjRO = nullptr, *ProjOR = nullptr;  // Reg > Okr and Okr > Reg
  TK_UDVector *VD = nullptr, *VS = nullptr, *VI = nullptr;
  std::unique_ptr<TextFolder> folder;
  std::deque<std::string> files;  // the file names the next choices take
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> fileChoiceScope;

  void SetUp() override {
    EditorsTest::SetUp();
    Reg = DCSTest::Space("Reg", "Регионы", {{"01", "Москва", "МСК"}, {"02", "Тверь", ""}, {"03", "Тула", ""}});
    Okr = DCSTest::Space("Okr", "Округа", {{"C", "Центр", ""}, {"N", "Север", ""}});
    Sel = DCSTest::Sub(Okr, "Sel", {1});
    ProjRO = K_CreateDCSProjection(Reg, Okr, "", "");
    DCSTest::SetInts(ProjRO, {0, 1});
    ProjOR = K_CreateDCSProjection(Okr, Reg, "", "");
    DCSTest::SetInts(ProjOR, {0, 0, 1});
    TN_UDBase* data = new TN_UDBase;
    data->ObjName = "Data";
    arch->AddOneChild(data);
    VD = K_CreateDCSSVector(Reg->GetFullSSpace(), "VD", nullptr, kDDbl);
    VS = K_CreateDCSSVector(Reg->GetFullSSpace(), "VS", nullptr, kDStr);
    VI = K_CreateDCSSVector(Reg->GetFullSSpace(), "VI", nullptr, kDInt);
    for (TK_UDVector* v : {VD, VS, VI}) data->AddOneChild(v);
    for (int i = 0; i < 3; ++i) {
      VD->Values()->At<double>(i) = 10 + i;
      DCSTest::PutText(VS->PElem(i), "s" + std::to_string(i));
      VI->Values()->At<int32_t>(i) = 100 + i;
    }
    auto* aliases = static_cast<TK_UDSSTable*>(Reg->GetAliasesDir());
    TK_UDVector* alt = aliases->CreateVector("Alt", nullptr, kDStr);
    aliases->AddOneChild(alt);
    folder = std::make_unique<TextFolder>("p3_dcs_ui_");
    TK_CSChoiceHooks choiceHooks = K_CSChoiceHooks();
    choiceHooks.ChooseFile = [this](bool, const std::string&, std::string& name) {
      if (files.empty()) return false;
      name = files.front();
      files.pop_front();
      return true;
    };
    fileChoiceScope.emplace(K_SetCSChoiceHooks, choiceHooks);
  }
  void TearDown() override {
    EditorsTest::TearDown();
    fileChoiceScope.reset();
    K_CurDCSpacesRoot = nullptr;
    folder.reset();
  }
  std::string File(const char* name) const { return folder->File(name); }
  std::string Write(const char* name, const std::vector<const char*>& lines) const {
    return folder->Write(name, lines);
  }
  static std::vector<std::string> Texts(TK_UDDCSpace* s, int kind) { return K_DCSpaceTexts(s, kind); }
};

}  // namespace p3test
