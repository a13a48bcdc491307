// The map editor's global objects.
#include "draw/map_editor_state.h"

#include "platform/datetime.h"
#include "tree/objects.h"

TN_MEGlobObj* N_MEGlobObj = nullptr;
TN_StateString* N_StateString = nullptr;

TN_MEGlobObj::TN_MEGlobObj() : MacroProc(std::make_unique<TK_MRProcess>()) {
  ClipboardDir = new TN_UDBase;
  ClipboardDir->ObjName = "ClipboardDir";
  ClipboardDir->RefCounter = 1;
  Protocol.Add("Application Started at " + p3::DateTimeToStr(p3::Now()));
  Protocol.Add("");
  HelpFilesCache.SetSorted(true);
}

TN_MEGlobObj::~TN_MEGlobObj() {
  TN_UDBase::ReleaseRef(ClipboardDir);
  for (int i = 0; i < HelpFilesCache.Count(); ++i)
    delete static_cast<p3::TStringList*>(HelpFilesCache.Objects(i));
}

TN_StateString::TN_StateString() { Timer.Start(); }

void TN_StateString::ShowString(const std::string& Text) {
  if (OnString) OnString(Prefix + Text);
}

void N_CreateMEGlobals() {
  if (!N_StateString) N_StateString = new TN_StateString;
  if (!N_MEGlobObj) N_MEGlobObj = new TN_MEGlobObj;
}

void N_FreeMEGlobals() {
  delete N_MEGlobObj;
  N_MEGlobObj = nullptr;
  delete N_StateString;
  N_StateString = nullptr;
}
