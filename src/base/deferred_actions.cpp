// Deferred action objects and action lists.
#include "base/deferred_actions.h"

#include <cstring>
#include <memory>

void TN_ClearVarActObj::Execute() {
  if (!Active) return;
  if (PVar) *PVar = 0;
  if (PPtr) std::memset(PPtr, 0, sizeof(void*));
}

TN_CloseFormActObj::TN_CloseFormActObj(TN_ClosableFormIntf* AForm)
    : TN_BaseActionObj("CloseForm" + (AForm ? AForm->ComponentName() : std::string())), Form(AForm) {}

void TN_CloseFormActObj::Execute() {
  const bool act = Active && Form;
  Active = false;  // before closing: the close may run this list's owner again
  if (act) Form->Close();
}

void TN_ProcOfObjActObj::Execute() {
  if (Active && Proc) Proc();
}

TN_ActListObj::~TN_ActListObj() {
  while (!items_.empty()) {
    TN_BaseActionObj* a = items_.back();
    items_.pop_back();
    if (--a->RefCounter == 0) delete a;
  }
}

void TN_ActListObj::AddAction(TN_BaseActionObj* AAction) {
  if (!AAction) return;
  items_.push_back(AAction);
  ++AAction->RefCounter;
}

TN_ClearVarActObj* TN_ActListObj::AddClearVarAction(int32_t* APVar) {
  auto* a = new TN_ClearVarActObj(APVar);
  AddAction(a);
  return a;
}

void TN_ActListObj::ExecActions() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->Execute();
}

void N_ExecAndFreeActList(TN_ActListObj*& AList) {
  if (!AList) return;
  std::unique_ptr<TN_ActListObj> list(AList);
  AList = nullptr;  // first, so that an action re-entering the owner finds no list
  list->ExecActions();
}
