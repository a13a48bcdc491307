// Clipboard text in the system's 8-bit form: put as 8-bit or as Unicode
// text, read back preferring Unicode. Used by the importers (a table copied
// from a spreadsheet) and the main window.
#pragma once
#include <string>
#include <string_view>

// 8-bit when Text is empty or AsAnsi, else as Unicode text.
void K_PutTextToClipboard(std::string_view Text, bool AsAnsi);
std::string K_GetTextFromClipboard();
