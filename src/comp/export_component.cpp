// TN_UDExpComp: the export component's run in a context of its own.
#include "comp/export_component.h"

#include <cstring>

#include "draw/context.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

const TN_UDClassRef TN_UDExpComp::ClassRef = {"TN_UDExpComp", &TN_UDExpComp::NewInstance};

TN_UDExpComp::TN_UDExpComp() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDExpCompCI) | N_CompClassBit;
  ImgInd = 93;
}

void TN_UDExpComp::CopyFields(const TN_UDBase* src) {
  TN_UDCompVis::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDExpComp*>(src);
  TN_RExpComp* D = GetStaticParams();
  const TN_RExpComp* SP = S ? S->GetStaticParams() : nullptr;
  if (!D || !SP) return;
  TK_MoveScope scope;
  K_MoveSPLData(&SP->CExpComp, &D->CExpComp, K_GetSPLTypeCode("TN_CExpComp"),
                K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

void TN_UDExpComp::BeforeAction() {
  TN_RExpComp* P = GetCurParams();
  if (!P || !GCont) return;
  TN_UDCompBase* C = N_AsComp(P->CExpComp.ECComp.Get());
  if (!C) {
    GCont->ShowStatus("Bad ExecComp!");
    return;
  }
  const uint8_t Flags = P->CExpComp.ECFlags;
  TN_ExpParams* EP = nullptr;
  if (Flags & N_ecfOwnExpParams) EP = static_cast<TN_ExpParams*>(TK_RArray::ElemPtr(P->CCompBase.CBExpParams.Get(), 0));

  // The executed component's own position is kept and comes back however
  // the run ends.
  TN_CompCoords Kept{};
  TN_CompCoords* Lent = nullptr;
  if (Flags & N_ecfLendCoords)
    if (auto* V = dynamic_cast<TN_UDCompVis*>(C))
      if (TN_CompCoords* Static = V->GetStaticCompVis()) {
        std::memcpy(&Kept, Static, sizeof(TN_CompCoords));
        std::memcpy(Static, &P->CCoords, sizeof(TN_CompCoords));
        Lent = Static;
      }
  const p3::ScopeExit restore([&] {
    if (Lent) std::memcpy(Lent, &Kept, sizeof(TN_CompCoords));
  });

  TN_GlobCont* Main = GCont;
  TN_GlobCont New(*Main);
  // The destination and the lists go back to the running context also when
  // the run raises: the new context would free the canvas it took over.
  const p3::ScopeExit giveBack([&] { N_MoveGContData(*Main, New); });
  New.PrepareExecution(C, EP);
  New.ExecuteComp(C, 2);
  New.FinishExecution();
}
