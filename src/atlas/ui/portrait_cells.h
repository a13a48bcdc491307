// The cell editor of a correlation portrait's vector slot: the tree
// selection limited to objects of the code space the portrait editor
// requires, the selection's expanded paths shared by every slot editor of
// the process, and the chosen object filling the whole slot (vector,
// attribute object, caption). Registered as "RAFQzCorPictUDQzVectorEditor".
#pragma once
#include <string_view>

#include "forms/ui/reference_editors.h"

// Parameters as the class-filtered reference editor ("RAFUDRefF"): the
// root path, then the class tags offered.
class TK_RAFQzCorPictUDQzVectorEditor : public TK_RAFUDRefEditor1 {
public:
  TK_RAFQzCorPictUDQzVectorEditor() { ClassName = "TK_RAFQzCorPictUDQzVectorEditor"; }
  // The base context, then a code-space item after every item of the base
  // filter (the only item when the base filter is empty).
  void SetContext(std::string_view params) override;
  // data: the slot (its vector reference comes first). True when the user
  // confirmed a choice.
  bool Edit(void* data) override;
};

// The expanded paths the slot editors share (null until the first choice).
const p3::TStringList* K_CorPictTreeSelectState();
// Forgets them (tests).
void K_ResetCorPictTreeSelectState();
