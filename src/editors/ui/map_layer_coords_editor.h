// The record-array grid's editor of a map layer's coordinates reference:
// the map layer the record-array editor form edits opened in the vector
// layer editor. Registered at step 16 of N_AVRInit by the window part's
// registrations (editors/ui/install.cpp).
#pragma once
#include "forms/cell_viewers.h"

// "NMLCoordsEditor": when the grid belongs to a record-array editor form
// and its current cell references a coordinates-object layer, the map layer
// the form edits is opened in the vector layer editor; never reports a
// change.
class TN_RAFMLCoordsEditor : public TK_RAFEditor {
public:
  bool Edit(void* Data) override;
};
