// Running programs and opening documents without a shell: a program started
// with its parameters split into arguments, or a file, folder or URL handed
// to the desktop's opener; the platform's error codes and their texts. Used
// by the main window and the file-name frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "open" (any case, or an empty verb) hands FileName (a file, folder or URL)
// to the desktop's opener; any other verb runs FileName as a program with
// Parameters split into arguments (blanks separate, double quotes group, ""
// inside quotes is a quote), never through a shell. Directory: the working
// folder ("" the current one). Returns a value above 32 on success, else the
// platform's code (2 file not found, 3 path not found, 5 access denied,
// 8 no memory, 11 not a program, 31 no opener); ErrorText receives its text.
int32_t K_ShellExecute(std::string_view Operation, std::string_view FileName, int32_t ShowCommand,
                       std::string* ErrorText, std::string_view Parameters, std::string_view Directory);
// The text of a shell result code; false (Text unchanged) for codes without one.
bool K_ShellErrorText(int32_t Code, std::string& Text);
std::vector<std::string> K_SplitParameters(std::string_view Parameters);
// The desktop's opener program ("xdg-open" unless set; tests set their own).
void K_SetShellOpener(std::string_view Program);
