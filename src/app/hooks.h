// The calls the program block's environment makes without linking the code
// that answers them: the loader of the language texts and the sink of the
// script runner's failure lines. The start-up and tests fill the tables.
#pragma once
#include <functional>
#include <string>

// Language texts: the file of named text fragments of [Global]
// "CurLangDataFile". Filled at start-up by K_AppStartUp (app/startup.cpp)
// with the text fragments' K_LoadLangTexts and K_FreeLangTexts; without it
// no language texts are loaded.
struct TK_LangTextsHooks {
  // Loads the file (its name not macro-expanded); called by the start-up
  // when the key is not empty.
  std::function<void(const std::string& FileName)> Load;
  // Frees what Load made; called by the shutdown.
  std::function<void()> Free;
};
// Installs a table; returns the one it replaces.
TK_LangTextsHooks K_SetLangTextsHooks(const TK_LangTextsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_LangTextsHooks& K_LangTextsHooks();

// Script failures: where the failure lines of K_RunScriptParam go besides
// the info watch, and with them the info watch's warnings and errors (level
// 1 and up) while its script runs, and the one notice of an info log moved
// to the user's state folder. Filled by tests only (they capture or drop
// the lines); without it each line goes to stderr, in the terminal's
// character set.
struct TK_ScriptFailureHooks {
  // Takes one line.
  std::function<void(const std::string& Line)> Report;
};
// Installs a table; returns the one it replaces.
TK_ScriptFailureHooks K_SetScriptFailureHooks(const TK_ScriptFailureHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_ScriptFailureHooks& K_ScriptFailureHooks();
