// The seams of the forms layer: the dialogs, the help window, the script
// compiler, the record-array editor form and the colour dialog, which the
// windowed program (or the layers above) fills at start-up and tests fill
// with fakes. Each table is installed whole; an empty member means the
// service is not there and the caller gives the fallback its comment names.
// The tables whose calls take Qt types are in forms/ui/hooks.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/strings.h"

struct TN_FileDlgParams;
struct TK_RAEditContext;

// Dialogs: the message form, the string dialogs and the open, picture and
// save dialogs. Filled at start-up by N_InstallFormsUi (forms/ui/install.cpp);
// without them N_MessageDlg goes to p3::CaptionMessageDlg (batch: logged,
// safe answer), the string dialogs to p3::InputQuery and the file dialogs to
// the process's scripted dialog (N_DefaultFileDialog).
struct TN_DialogHooks {
  // The message form: the message, kind, buttons and the whole caption; the
  // modal result of the button pressed.
  std::function<int32_t(const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string& ACaption)>
      MessageDlg;
  // The string editor: true with the edited text on OK (AWidth -1 keeps the
  // form's width).
  std::function<bool(std::string& AText, const std::string& ACaption, int32_t AWidth, const std::string& ALabel)>
      EditStringDlg;
  // The string choice: the chosen index, -1 on Cancel.
  std::function<int32_t(const p3::TStringList& AStrings, int32_t AIndex, const std::string& ACaption,
                        const std::string& ALabel)>
      SelectStringDlg;
  // The open, picture or save dialog: true with P.FileName set when a file
  // was chosen.
  std::function<bool(TN_FileDlgParams& P)> FileDialog;
};
// Installs a table; returns the one it replaces.
TN_DialogHooks N_SetDialogHooks(const TN_DialogHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_DialogHooks& N_DialogHooks();

// The help window: shows a topic (its words) for the owner form. Filled by
// the help window of the editors' window part (N_InstallHelpWindow, from
// N_InstallEditorsUi). Without it (batch runs) N_ShowHelpTopic shows nothing
// and answers false, and the commands hide their help items.
struct TN_HelpHooks {
  std::function<void(const std::string& ATopic, void* AOwnerForm)> ShowTopic;
};
TN_HelpHooks N_SetHelpHooks(const TN_HelpHooks& hooks);
const TN_HelpHooks& N_HelpHooks();

// The SPL compiler as the file-name frame asks for it: compiles a unit file,
// true when the unit was compiled now. Filled at start-up by N_InstallFormsUi
// (forms/ui/install.cpp) with the script-file compiler K_TestCompileSPLFile;
// without it nothing can be compiled and the frame's compile item is disabled.
struct TN_SPLCompileHooks {
  std::function<bool(const std::string& AFileName)> CompileFile;
};
TN_SPLCompileHooks N_SetSPLCompileHooks(const TN_SPLCompileHooks& hooks);
const TN_SPLCompileHooks& N_SPLCompileHooks();

// The generic record-array editor form, which the grid opens for a cell
// whose edit function is not registered. Filled at start-up by
// K_InstallRAEditForms (forms/ui/record_editor.cpp) with K_RAEditByCont;
// without it the cell is not edited (nothing stored).
struct TK_RAEditFormHooks {
  // Opens the form on the variable data with the context; whether the data
  // was stored.
  std::function<bool(void* data, TK_RAEditContext& cont)> EditByCont;
};
TK_RAEditFormHooks K_SetRAEditFormHooks(const TK_RAEditFormHooks& hooks);
const TK_RAEditFormHooks& K_RAEditFormHooks();

// The colour dialog of the grid's colour cells and the colour editors.
// Colours are $00BBGGRR. The program fills nothing here (tests script it);
// without it the Qt colour dialog asks (K_ExecuteColorDialog,
// forms/ui/field_editors.h).
struct TK_ColorDialogHooks {
  // True with the chosen colour in color (which holds the start colour).
  std::function<bool(int32_t& color)> ChooseColor;
};
TK_ColorDialogHooks K_SetColorDialogHooks(const TK_ColorDialogHooks& hooks);
const TK_ColorDialogHooks& K_ColorDialogHooks();
