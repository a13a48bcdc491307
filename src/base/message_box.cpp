// The program-wide message box: caption and kind mapped onto the platform
// message interface.
#include "base/message_box.h"

#include <string>

#include "platform/files.h"
#include "platform/messages.h"

void K_ShowMessage(std::string_view Text, std::string_view Caption, int32_t Kind, int32_t HelpContext) {
  std::string caption(Caption);
  if (caption.empty()) caption = p3::ChangeFileExt(p3::ExtractFileName(p3::ExeFileName()), "");
  p3::TMsgDlgType type = Kind == K_msInfo ? p3::mtInformation : Kind == K_msError ? p3::mtError : p3::mtWarning;
  p3::CaptionMessageDlg(caption, Text, type, p3::mbOK, HelpContext < 0 ? -1 : HelpContext, p3::mrOk);
}
