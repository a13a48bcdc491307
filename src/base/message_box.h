// The program-wide message box: a modal box with an OK button (and Help),
// captioned with the program's name unless a caption is given. Goes through
// the platform's message interface, so batch runs and tests never block.
// Used by the archives, the tree views, the atlas side and the program.
#pragma once
#include <cstdint>
#include <string_view>

// Message box kinds.
enum : int32_t { K_msInfo = 0, K_msWarning = 1, K_msError = 2 };
// Program-wide modal message box with an OK button (and Help when
// HelpContext >= 0). Caption "" is the program's name. Kind 0 information,
// 2 error, others warning.
void K_ShowMessage(std::string_view Text, std::string_view Caption = {}, int32_t Kind = K_msWarning,
                   int32_t HelpContext = -1);
