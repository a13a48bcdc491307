// The record-array grid's font field editors: a log font reference opened
// in the record-array editor or in the font dialog, and a TN_NFont record
// array in the font dialog. Registered at step 16 of N_AVRInit by the
// window part's registrations (editors/ui/install.cpp).
#pragma once
#include "forms/cell_viewers.h"

// "NRAFontEditor": the referenced TN_UDLogFont in the record-array editor;
// never reports a change.
class TN_RAFRAFontEditor : public TK_RAFEditor {
public:
  bool Edit(void* Data) override;
};
// "NWinFontEditor": the referenced TN_UDLogFont in the font dialog.
class TN_RAFWinFontEditor : public TK_RAFEditor {
public:
  bool Edit(void* Data) override;
};
// "NWinNFontEditor": the first TN_NFont of the record array the field
// holds (a field of type TN_NFont) in the font dialog.
class TN_RAFWinNFontEditor : public TK_RAFEditor {
public:
  bool Edit(void* Data) override;
};
