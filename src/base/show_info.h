// Developers' diagnostic lines (timer reports and the like): while bit 1 of
// the debug-flags byte is set, each line goes to debug dump channel 0 and to
// the info window (the show-info table TN_ShowInfoHooks of base/hooks.h,
// which the form framework fills); without a window (batch runs, tests) the
// dump alone gets them. Also the warning box of the picture-file operations
// and editors.
#pragma once
#include <cstdint>
#include <string>

#include "platform/strings.h"

// The map editor's debug flags ("MEDebFlags" of [GlobalFlags]), set by the
// drawing library's start-up; tests set it. Bit 1 (value 2) enables
// N_ShowInfoStr and N_ShowInfoStrings.
extern uint8_t N_MEDebFlags;
constexpr uint8_t N_mdfShowInfo = 2;

// Nothing while the switch is off. Else the text goes to dump channel 0 and
// then to the table's Text; a two-character text starting with the zero character is
// a control text for the window ("\0F" toggles keeping the focus, "\0S" the
// showing of the window), which the sink alone reads.
void N_ShowInfoStr(const std::string& Text);
// Every line to dump channel 0, then all of them to the table's Lines (or,
// when only Text is filled, line by line); no control texts.
void N_ShowInfoStrings(const p3::TStringList& Lines);

// "Warning:  " followed by Text in a warning box (through the platform's
// message interface, so batch runs log it).
void N_ShowWarning(const std::string& Text);
