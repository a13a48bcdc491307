// Reference cell editors that choose a code-space projection in the
// data-tree selection window: "RAFUDCSProj" (any projection) and
// "RAFUDCSProj1" (projections of a space onto itself). Registered with the
// other cell editors at the atlas side's start-up.
#pragma once
#include "forms/ui/reference_editors.h"

class TK_RAFUDCSProjEditor : public TK_RAFUDRefEditor {
public:
  TK_RAFUDCSProjEditor() { ClassName = "TK_RAFUDCSProjEditor"; }

protected:
  void SetFilterParams(TK_RAFParamTokens& tokens) override;
};

class TK_RAFUDCSProjEditor1 : public TK_RAFUDRefEditor {
public:
  TK_RAFUDCSProjEditor1() { ClassName = "TK_RAFUDCSProjEditor1"; }

protected:
  void SetFilterParams(TK_RAFParamTokens& tokens) override;
};
