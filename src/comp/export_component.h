// TN_UDExpComp (class code 162): a visual component that runs another
// component in a drawing context of its own, with its own export
// parameters and its own position lent to that component when asked, and
// hands the destination and the lists back to the running context. Used
// by component trees that export a part of themselves during a run.
#pragma once
#include "comp/component_vis.h"
#include "comp/picture_records.h"

class TN_UDExpComp : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDExpComp)
  // Class code 162, image 93, the visual kind flags.
  TN_UDExpComp();

  const char* ParamsTypeName() const override { return "TN_RExpComp"; }
  TN_RExpComp* GetStaticParams() const { return reinterpret_cast<TN_RExpComp*>(TN_UDCompBase::GetStaticParams()); }
  TN_RExpComp* GetCurParams() const { return reinterpret_cast<TN_RExpComp*>(TN_UDCompBase::GetCurParams()); }
  void CopyFields(const TN_UDBase* src) override;
  // Runs the component to execute; a missing one is reported ("Bad
  // ExecComp!") through the context's status. A lent position goes back
  // into the executed component's static params on every way out, a
  // raised run included.
  void BeforeAction() override;
};
