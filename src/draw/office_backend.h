// The office backend: the document interface (draw/document_interface.h)
// served by a headless LibreOffice through the office engine process. The
// program's start-up installs it into the office hooks when the engine is
// installed; the office tests use it directly.
#pragma once
#include <memory>
#include <string>

#include "draw/document_interface.h"

// Fills the office hooks with the backend when the engine's programs are
// installed; true when it did. The engine starts on the first document.
bool N_InstallOfficeBackend();
// The word processor and the spreadsheet of the running engine, the
// engine started when none runs (or the last one has died); nullptr when
// it cannot start (N_OfficeEngineError tells why).
std::shared_ptr<TN_WordApp> N_OfficeWordApp();
std::shared_ptr<TN_ExcelApp> N_OfficeExcelApp();
std::string N_OfficeEngineError();
// Ends the engine (the program's end does it too).
void N_StopOfficeEngine();
// Whether the backend keeps what it read of a document (its length, its
// tables, the engine's cursor and text objects) until a call that may change
// it (the default), or reads everything afresh on every call. Reads give the
// same answers either way; the second is the slower reference.
void N_SetOfficeKeepsReads(bool Keep);
// The process group of the running engine, 0 when none runs.
int N_OfficeEnginePid();
